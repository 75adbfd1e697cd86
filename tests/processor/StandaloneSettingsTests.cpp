#include "model/OutsideXml.h"
#include "processor/StandaloneSettings.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/ReplacingWriter.h"
#include "support/StateDocuments.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

#include <chrono>
#include <cstring>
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

    // An overlong form, which the framework would take for text and copy past its buffers.
    test::ScopedTempHome home;
    const auto file = home.folder().getChildFile (".config/Vesk.settings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    const std::string overlong = "<PROPERTIES><VALUE name=\"windowX\" val=\"1\xc0\xb0\"/></PROPERTIES>";
    ASSERT_TRUE (file.replaceWithData (overlong.data(), overlong.size()));
    juce::File aside;
    EXPECT_EQ (standalone::checkStandaloneSettingsFile (file, &aside), SettingsFileCheck::movedAside);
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

TEST (StandaloneSettings, AFileAnotherInstanceIsReplacingIsReadAndOnlyARefusedOneIsMovedAside)
{
    test::ScopedTempHome home;
    const auto folder = home.folder().getChildFile (".config");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Vesk.settings");
    const std::string good = written, other = juce::String (written).replace ("\"10\"", "\"20\"").toStdString();
    ASSERT_TRUE (file.replaceWithData (good.data(), good.size()));

    {
        // Two good versions saved over each other: each check reads one of them.
        test::ReplacingWriter writer (file, good, other);

        for (int checks = 0; checks < 3000 || writer.replacements() < 1000; ++checks)
        {
            ASSERT_EQ (standalone::checkStandaloneSettingsFile (file), SettingsFileCheck::accepted) << "check " << checks;

            if (checks > 1000000)
                break;
        }
    }

    EXPECT_FALSE (folder.getChildFile ("Vesk.settings.refused").exists());

    // A good and a refused version: what is moved aside is always a refused one. The refused one
    // sometimes stays a moment, as a real save does; replaced without a pause it may never stand
    // still for a whole check on a busy machine.
    const std::string refused = "<STATE/>";
    int movedAside = 0;

    {
        test::ReplacingWriter writer (file, good, refused, std::chrono::milliseconds (2));

        for (int checks = 0; movedAside < 20 && checks < 200000; ++checks)
        {
            juce::File aside;

            if (standalone::checkStandaloneSettingsFile (file, &aside) == SettingsFileCheck::movedAside)
            {
                ++movedAside;
                ASSERT_EQ (aside.loadFileAsString().toStdString(), refused) << aside.getFileName();
            }
        }
    }

    EXPECT_GT (movedAside, 0);
}

namespace
{
/** A settings file holding the VALUE elements given. */
juce::String settingsWith (const juce::String& values)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

/** A VALUE whose "val" attribute holds text, escaped as the framework's writer escapes it. */
juce::String valueElement (const juce::String& name, const juce::String& text)
{
    juce::XmlElement value ("VALUE");
    value.setAttribute ("name", name);
    value.setAttribute ("val", text);
    return value.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) + "\n";
}

/** A device setup as the framework's device manager writes one, with every device name as given
    and midiInputs inputs enabled. */
std::unique_ptr<juce::XmlElement> deviceSetup (const juce::String& name, int midiInputs)
{
    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    setup->setAttribute ("deviceType", "ALSA");
    setup->setAttribute ("audioOutputDeviceName", name);
    setup->setAttribute ("audioInputDeviceName", name);
    setup->setAttribute ("audioDeviceRate", 48000.0);
    setup->setAttribute ("audioDeviceBufferSize", 512);
    setup->setAttribute ("audioDeviceInChans", "11");
    setup->setAttribute ("audioDeviceOutChans", "11");

    for (int i = 0; i < midiInputs; ++i)
        setup->createNewChildElement ("MIDIINPUT")->setAttribute ("identifier", "hw:" + juce::String (i) + ",0,0");

    setup->setAttribute ("defaultMidiOutput", name);
    setup->setAttribute ("defaultMidiOutputDevice", name);
    return setup;
}

SettingsFileCheck checkText (const test::ScopedTempHome& home, const juce::MemoryBlock& bytes, juce::File* aside = nullptr)
{
    const auto file = home.folder().getChildFile (".config/Vesk.settings");
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return standalone::checkStandaloneSettingsFile (file, aside);
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** Bytes as they are, UTF-8 or not. */
juce::MemoryBlock bytesOf (juce::CharPointer_UTF8 bytes)
{
    return juce::MemoryBlock (bytes.getAddress(), std::strlen (bytes.getAddress()));
}
} // namespace

TEST (StandaloneSettings, ValuesTheFrameworkReadsAsXmlOrAsAStateAreCheckedToo)
{
    const auto nestedInValue = [] (int depth)
    { return valueElement ("audioSetup", juce::String::repeatedString ("<a>", depth)); };

    // An attribute holding characters the writer escapes: the framework writes a value's element
    // back as text and parses that.
    const auto rawMarkup = juce::String::repeatedString ("<", maxOutsideXmlReferencesPerAttribute + 1);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        SettingsFileCheck expected;
    };

    const Case cases[] = {
        { "a device setup nested 30,000 levels in its value", bytesOf (settingsWith (nestedInValue (30000))), SettingsFileCheck::movedAside },
        { "one nested 200,000 levels", bytesOf (settingsWith (nestedInValue (200000))), SettingsFileCheck::movedAside },
        { "a device setup of 400,000 references", bytesOf (settingsWith ("<VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"" + juce::String::repeatedString ("&amp;", 400000) + "\"/></VALUE>\n")), SettingsFileCheck::movedAside },
        { "nesting in any other value, which a save parses", bytesOf (settingsWith (valueElement ("windowX", " \n" + juce::String::repeatedString ("<a>", 30000)))), SettingsFileCheck::movedAside },
        { "a device setup that becomes too many references as text", bytesOf (settingsWith ("<VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"" + rawMarkup + "\"/></VALUE>\n")), SettingsFileCheck::movedAside },
        { "a plug-in state of a negative size", bytesOf (settingsWith (valueElement ("filterState", "-1.AAAA"))), SettingsFileCheck::movedAside },
        { "a plug-in state of 2 GB", bytesOf (settingsWith (valueElement ("filterState", "2000000000.AAAA"))), SettingsFileCheck::movedAside },
        { "bytes that are not UTF-8", bytesOf (juce::CharPointer_UTF8 ("<PROPERTIES><VALUE name=\"windowX\" val=\"1\xff\"/></PROPERTIES>")), SettingsFileCheck::movedAside },
        { "a path with markup characters", bytesOf (settingsWith (valueElement ("lastStateFile", "/home/u/a<b>&c.state"))), SettingsFileCheck::accepted },
        { "XML of another kind in a value", bytesOf (settingsWith (valueElement ("other", "<x a=\"1\"><y/></x>"))), SettingsFileCheck::accepted },
        { "a plug-in state without a size", bytesOf (settingsWith (valueElement ("filterState", "AAAA"))), SettingsFileCheck::accepted },
        { "an empty plug-in state", bytesOf (settingsWith (valueElement ("filterState", "0."))), SettingsFileCheck::accepted },
        { "a byte-order mark", bytesOf (juce::CharPointer_UTF8 ("\xef\xbb\xbf<PROPERTIES><VALUE name=\"windowX\" val=\"10\"/></PROPERTIES>")), SettingsFileCheck::accepted },
    };

    for (const auto& c : cases)
    {
        test::ScopedTempHome home;
        juce::File aside;
        EXPECT_EQ (checkText (home, c.bytes, &aside), c.expected) << c.name;

        if (c.expected == SettingsFileCheck::movedAside)
        {
            juce::MemoryBlock kept;
            EXPECT_TRUE (aside.loadFileAsData (kept) && kept == c.bytes) << c.name << ": the user's file is kept";
        }
    }
}

TEST (StandaloneSettings, TheLargestFilesTheFrameworkWritesAreRead)
{
    test::ScopedTempHome home;
    const auto file = home.folder().getChildFile (".config/Vesk.settings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    // Device names of 255 characters (the longest a sound system gives is far shorter) and a last
    // state file of 4096, written entirely of characters the writer escapes, 32 MIDI inputs, and
    // the plug-in state of a processor naming the longest preset path.
    const auto name = juce::String::repeatedString ("&<", 127) + "&";
    const auto path = "/" + juce::String::repeatedString ("&<", 2047) + "/";
    const auto setup = deviceSetup (name, 32);

    auto processor = std::make_unique<TavrinAudioProcessor>();
    auto state = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (test::stateOf (*processor).getData(), (int) test::stateOf (*processor).getSize()));
    state.setProperty ("presetKind", 1, nullptr);
    state.setProperty ("presetUser", juce::String::repeatedString ("&", 4096), nullptr);
    juce::MemoryBlock pluginState;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), pluginState);

    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile settings (file, options);
        settings.setValue ("audioSetup", setup.get());
        settings.setValue ("shouldMuteInput", true);
        settings.setValue ("filterState", pluginState.toBase64Encoding());
        settings.setValue ("lastStateFile", path);
        settings.setValue ("windowX", 10);
        ASSERT_TRUE (settings.save());
    }

    EXPECT_EQ (standalone::checkStandaloneSettingsFile (file), SettingsFileCheck::accepted);

    // The device setup escaped into its value, as a value the framework cannot parse is kept.
    const auto setupText = setup->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    ASSERT_TRUE (isAcceptableOutsideXml (setupText));
    const auto escaped = settingsWith (valueElement ("audioSetup", setupText) + valueElement ("lastStateFile", path));
    ASSERT_TRUE (file.replaceWithText (escaped, false, false, nullptr));
    EXPECT_EQ (standalone::checkStandaloneSettingsFile (file), SettingsFileCheck::accepted);

    // And the framework reads them as written.
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (file, options);
    const auto read = settings.getXmlValue ("audioSetup");
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (read->isEquivalentTo (setup.get(), false));
    EXPECT_EQ (settings.getValue ("lastStateFile"), path);
}
