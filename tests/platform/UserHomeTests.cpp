// The user's environment checked before any path is built from it: the framework expands "~"
// from HOME unchecked, and on bytes that are not UTF-8 it overruns its buffers (AddressSanitizer
// catches the overrun at every such lookup).

#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#if JUCE_LINUX || JUCE_BSD
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesk;

namespace
{
const juce::File::SpecialLocationType userFolders[] = { juce::File::userHomeDirectory, juce::File::userDocumentsDirectory, juce::File::userMusicDirectory, juce::File::userMoviesDirectory, juce::File::userPicturesDirectory, juce::File::userDesktopDirectory, juce::File::userApplicationDataDirectory };

/** Runs work in a child process; true when it returned normally with status 0. */
template <typename Work>
bool runsCleanlyInChild (Work&& work)
{
    const auto child = ::fork();

    if (child == 0)
    {
        ::alarm (30);
        ::_exit (work() ? 0 : 1);
    }

    int status = 0;
    ::waitpid (child, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace

TEST (UserHome, AnEnvironmentThatIsNotUsableLeavesNoUserFolder)
{
    test::ScopedTempHome realHome; // the folders below are made in it
    const auto base = realHome.folder().getFullPathName().toStdString();

    // A home named in Latin-1 that exists: not UTF-8, so no user folder either.
    const auto latin1 = base + "/caf\xe9";
    ASSERT_EQ (::mkdir (latin1.c_str(), 0700), 0);

    struct Case
    {
        const char* what;
        std::string home; // "-" unsets HOME
        const char* configHome;
        const char* dataHome;
        const char* problem;
    };

    const Case cases[] = {
        { "overlong zeros", "/tmp/x/\xc0\x80\xc0\x80"
                            "abcdefgh",
          nullptr,
          nullptr,
          "HOME is not UTF-8 text" },
        { "an overlong zero amid letters", "/tmp/x/o\xc0\x80xyzw", nullptr, nullptr, "HOME is not UTF-8 text" },
        { "a Latin-1 home that exists", latin1, nullptr, nullptr, "HOME is not UTF-8 text" },
        { "a surrogate", base + "/\xed\xa0\x80", nullptr, nullptr, "HOME is not UTF-8 text" },
        { "a cut sequence at the end", base + "/\xe2\x82", nullptr, nullptr, "HOME is not UTF-8 text" },
        { "a relative home", "home/user", nullptr, nullptr, "HOME is not an absolute path" },
        { "an empty home", "", nullptr, nullptr, "HOME is not an absolute path" },
        { "XDG_CONFIG_HOME not UTF-8", base, "/tmp/conf\xff", nullptr, "XDG_CONFIG_HOME is not UTF-8 text" },
        { "XDG_DATA_HOME not UTF-8, even relative", base, nullptr, "d\xe9", "XDG_DATA_HOME is not UTF-8 text" },
    };

    const auto survivor = realHome.folder().getChildFile ("keep.xml");
    ASSERT_TRUE (survivor.replaceWithText ("mine"));

    for (const auto& c : cases)
    {
        test::ScopedEnvironmentVariable home ("HOME", c.home == "-" ? nullptr : c.home.c_str());
        test::ScopedEnvironmentVariable config ("XDG_CONFIG_HOME", c.configHome);
        test::ScopedEnvironmentVariable data ("XDG_DATA_HOME", c.dataHome);

        EXPECT_EQ (platform::userFolderProblem(), c.problem) << c.what;
        EXPECT_EQ (platform::userHomeFolder(), juce::File()) << c.what;
        EXPECT_EQ (platform::userDataHome(), juce::File()) << c.what;
        EXPECT_EQ (platform::appDataRoot(), juce::File()) << c.what;

        for (const auto type : userFolders)
            EXPECT_EQ (platform::specialLocation (type), juce::File()) << c.what << ", folder " << (int) type;

        // Nothing is trashed (or deleted) without a user folder.
        juce::String reason;
        EXPECT_FALSE (platform::moveToTrash (survivor, &reason)) << c.what;
        EXPECT_EQ (reason, "there is no user folder: " + juce::String (c.problem)) << c.what;
        EXPECT_EQ (survivor.loadFileAsString(), "mine") << c.what;
    }

    // The Latin-1 home got nothing.
    for (const auto* below : { "/.config", "/.local" })
        EXPECT_NE (::access ((latin1 + below).c_str(), F_OK), 0) << below;

    ::rmdir (latin1.c_str());
}

TEST (UserHome, UsableEnvironmentsGiveTheirFolders)
{
    test::ScopedTempHome realHome;
    const auto home = realHome.folder().getChildFile (juce::CharPointer_UTF8 ("Jos\xc3\xa9 M\xc3\xbcller"));
    ASSERT_TRUE (home.createDirectory());
    const auto homeBytes = home.getFullPathName().toStdString();
    const auto dataBytes = realHome.folder().getChildFile ("data").getFullPathName().toStdString();

    struct Case
    {
        const char* what;
        const char* dataHome;
        juce::File expectedData;
    };

    const Case cases[] = {
        { "no XDG_DATA_HOME", nullptr, home.getChildFile (".local/share") },
        { "an empty one", "", home.getChildFile (".local/share") },
        { "a relative one is passed over", "data", home.getChildFile (".local/share") },
        { "an absolute one", dataBytes.c_str(), realHome.folder().getChildFile ("data") },
    };

    for (const auto& c : cases)
    {
        test::ScopedEnvironmentVariable homeVariable ("HOME", homeBytes.c_str());
        test::ScopedEnvironmentVariable data ("XDG_DATA_HOME", c.dataHome);

        EXPECT_EQ (platform::userFolderProblem(), "") << c.what;
        EXPECT_EQ (platform::userHomeFolder(), home) << c.what;
        EXPECT_EQ (platform::userDataHome(), c.expectedData) << c.what;
        EXPECT_EQ (platform::appDataRoot(), home.getChildFile (".config")) << c.what;
        EXPECT_EQ (platform::specialLocation (juce::File::userHomeDirectory), home) << c.what;
        EXPECT_EQ (platform::specialLocation (juce::File::userMusicDirectory), home.getChildFile ("Music")) << c.what;
    }

    // Without HOME, the account's home folder (as the framework takes it).
    test::ScopedEnvironmentVariable noHome ("HOME", nullptr);
    const auto account = platform::userHomeFolder();
    EXPECT_TRUE (account.getFullPathName().startsWithChar ('/')) << account.getFullPathName();
    EXPECT_EQ (platform::userFolderProblem(), "");
}

TEST (UserHome, TheFrameworksFontListNeverReadsAnUnusableHome)
{
    // In a process of its own, since the framework lists the fonts once per process: the list is
    // handed over, with nothing below the home, and the framework lists the fonts from it.
    EXPECT_TRUE (runsCleanlyInChild ([]
                                     {
                                         ::unsetenv ("JUCE_FONT_PATH");
                                         ::setenv ("HOME", "/tmp/x/\xc0\x80\xc0\x80" "abcdefgh", 1);
                                         platform::keepFrameworkFontsOffUserFolders();

                                         juce::Font::findAllTypefaceNames();
                                         const auto* given = std::getenv ("JUCE_FONT_PATH");
                                         return given != nullptr && *given != 0 && std::string (given).find ('~') == std::string::npos; }));

    // A usable home is left to the framework.
    test::ScopedTempHome realHome;
    EXPECT_TRUE (runsCleanlyInChild ([home = realHome.folder().getFullPathName().toStdString()]
                                     {
                                         ::unsetenv ("JUCE_FONT_PATH");
                                         ::setenv ("HOME", home.c_str(), 1);
                                         platform::keepFrameworkFontsOffUserFolders();
                                         return std::getenv ("JUCE_FONT_PATH") == nullptr; }));
}
#endif
