#include "processor/StandaloneSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;
using standalone::SettingsFileCheck;

namespace
{
juce::String nested (int depth)
{
    juce::String open, close;
    open.preallocateBytes ((size_t) depth * 4);
    close.preallocateBytes ((size_t) depth * 5);

    for (int i = 0; i < depth; ++i)
    {
        open << "<a>";
        close << "</a>";
    }

    return "<PROPERTIES>" + open + close + "</PROPERTIES>";
}

const char* const written = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"windowX\" val=\"10\"/>\n"
                            "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\"/>\n  </VALUE>\n</PROPERTIES>\n";
} // namespace

TEST (StandaloneSettings, FilesOfTheFormTheApplicationWritesAreReadOthersAreMovedAside)
{
    struct Case
    {
        const char* name;
        juce::String text;
        SettingsFileCheck expected;
    };

    const Case cases[] = {
        { "as written", written, SettingsFileCheck::accepted },
        { "empty", "", SettingsFileCheck::accepted },
        { "white space", " \r\n", SettingsFileCheck::accepted },
        { "recursive entity", "<?xml version=\"1.0\"?><!DOCTYPE P [<!ENTITY a \"&a;\">]><PROPERTIES><VALUE name=\"x\" val=\"&a;\"/></PROPERTIES>", SettingsFileCheck::movedAside },
        { "200,000 nested elements", nested (200000), SettingsFileCheck::movedAside },
        { "another document element", "<STATE><VALUE name=\"x\" val=\"1\"/></STATE>", SettingsFileCheck::movedAside },
        { "the framework's compressed binary form", "CPRP\x01\x02", SettingsFileCheck::movedAside },
        { "not XML", "windowX=10", SettingsFileCheck::movedAside },
        { "unterminated", "<PROPERTIES><VALUE name=\"x\"", SettingsFileCheck::movedAside },
    };

    for (const auto& c : cases)
    {
        test::ScopedTempHome home;
        const auto file = home.folder().getChildFile (".config/Vesk.settings");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (c.text, false, false, nullptr));

        juce::File aside;
        EXPECT_EQ (standalone::checkStandaloneSettingsFile (file, &aside), c.expected) << c.name;

        if (c.expected == SettingsFileCheck::accepted)
        {
            EXPECT_TRUE (file.loadFileAsString() == c.text) << c.name;
            EXPECT_EQ (aside, juce::File()) << c.name;
        }
        else
        {
            EXPECT_FALSE (file.exists()) << c.name;
            EXPECT_EQ (aside, file.getSiblingFile ("Vesk.settings.refused")) << c.name;
            EXPECT_TRUE (aside.loadFileAsString() == c.text) << c.name << ": the user's file is kept";
        }
    }
}

TEST (StandaloneSettings, MissingFoldersOversizedFilesLinksAndEarlierRefusals)
{
    test::ScopedTempHome home;
    const auto folder = home.folder().getChildFile (".config");
    const auto file = folder.getChildFile ("Vesk.settings");

    // Nothing there: nothing to do, and nothing is created.
    EXPECT_EQ (standalone::checkStandaloneSettingsFile (file), SettingsFileCheck::missing);
    EXPECT_FALSE (folder.exists());
    ASSERT_TRUE (folder.createDirectory());

    // Larger than the cap, although well formed.
    juce::String big ("<PROPERTIES><VALUE name=\"filterState\" val=\"");
    big << juce::String::repeatedString ("A", (int) standalone::maxStandaloneSettingsBytes) << "\"/></PROPERTIES>";
    ASSERT_TRUE (file.replaceWithText (big, false, false, nullptr));
    EXPECT_EQ (standalone::checkStandaloneSettingsFile (file), SettingsFileCheck::movedAside);

    // A second refusal keeps the first one too.
    ASSERT_TRUE (file.replaceWithText ("<!DOCTYPE x>", false, false, nullptr));
    juce::File aside;
    EXPECT_EQ (standalone::checkStandaloneSettingsFile (file, &aside), SettingsFileCheck::movedAside);
    EXPECT_EQ (aside, folder.getChildFile ("Vesk.settings.refused-2"));
    EXPECT_EQ (folder.getChildFile ("Vesk.settings.refused").getSize(), (juce::int64) big.getNumBytesAsUTF8());

    // A link that leads nowhere (a write would follow it out of the folder) is moved aside; one to
    // a device too.
    ASSERT_EQ (::symlink ("/nonexistent/elsewhere", file.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (standalone::checkStandaloneSettingsFile (file, &aside), SettingsFileCheck::movedAside);
    EXPECT_EQ (aside, folder.getChildFile ("Vesk.settings.refused-3"));
    ASSERT_EQ (::symlink ("/dev/zero", file.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (standalone::checkStandaloneSettingsFile (file), SettingsFileCheck::movedAside);

    // A link to a good file is read where it leads.
    const auto real = folder.getChildFile ("real.settings");
    ASSERT_TRUE (real.replaceWithText (written));
    ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (standalone::checkStandaloneSettingsFile (file), SettingsFileCheck::accepted);
    ASSERT_TRUE (file.deleteFile());

    // A folder by that name is left alone; the application cannot use it.
    ASSERT_TRUE (file.createDirectory());
    EXPECT_EQ (standalone::checkStandaloneSettingsFile (file), SettingsFileCheck::unusable);
    EXPECT_TRUE (file.isDirectory());
}

TEST (StandaloneSettings, APipeIsMovedAsideWithoutBeingOpened)
{
    test::ScopedTempHome home;
    const auto folder = home.folder().getChildFile (".config");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Vesk.settings");
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

    // Opening the pipe for reading would wait for a writer: the check runs on a thread of its own,
    // and a writer is connected if it has not returned in time, so the test itself never hangs.
    auto check = std::async (std::launch::async, [file]
                             { return standalone::checkStandaloneSettingsFile (file); });

    if (check.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        const int writer = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        check.wait();

        if (writer >= 0)
            ::close (writer);

        FAIL() << "the check opened the pipe and waited for a writer";
    }

    EXPECT_EQ (check.get(), SettingsFileCheck::movedAside);
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (folder.getChildFile ("Vesk.settings.refused").exists());
}
