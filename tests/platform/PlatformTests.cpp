/*
 * Checks the platform layer's user-facing operations, each test under a temporary home so the real
 * user's folders are never touched. On Linux, moving to the trash is checked down to the record a
 * desktop reads back: the escaped path, the local deletion time, and a second name when two files
 * clash. The file manager is launched through a script put first on PATH, which logs each folder
 * it is asked to open. Zombie children are counted from /proc before and after, so any launch that
 * is never waited for shows up as a rise. ScopedEnvironment and the temporary homes restore the
 * environment when each test ends.
 */
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#if JUCE_LINUX
#include <unistd.h>
#endif

using namespace vesk;

namespace
{
/** Sets an environment variable for the lifetime of the object. */
struct ScopedEnvironment
{
    // Records whether the variable was set, and its old value, before overwriting it, so the
    // destructor can restore exactly the earlier state, including an unset variable.
    ScopedEnvironment (const char* nameToSet, const juce::String& value)
        : name (nameToSet)
    {
        if (const auto* old = std::getenv (name))
        {
            had = true;
            // Copied into a juce::String because the pointer that getenv returned may be
            // invalidated by the setenv below.
            previous = old;
        }

        ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironment()
    {
        // A variable that did not exist before is removed, not set to an empty value.
        if (had)
            ::setenv (name, previous.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    const char* name;
    juce::String previous;
    bool had = false;
};

juce::File homeTrash (const test::ScopedTempHome& home)
{
    return home.folder().getChildFile (".local/share/Trash");
}
} // namespace

TEST (Platform, AppDataRootFollowsHome)
{
    test::ScopedTempHome home;
    // The root is the .config folder of whatever HOME the test set, e.g. <temp home>/.config.
    EXPECT_EQ (platform::appDataRoot(), home.folder().getChildFile (".config"));
    // A lookup creates nothing.
    EXPECT_FALSE (home.folder().getChildFile (".config").exists());
}

TEST (Platform, MoveToTrashRemovesTheFileFromItsFolder)
{
    test::ScopedTempHome home;
    auto file = home.folder().getChildFile ("victim.xml");
    ASSERT_TRUE (file.replaceWithText ("x"));

    EXPECT_TRUE (platform::moveToTrash (file));
    EXPECT_FALSE (file.exists());

    // The home trash is expected at ~/.local/share/Trash, with the file kept under its own name in
    // the files folder.
    const auto trashed = homeTrash (home).getChildFile ("files/victim.xml");
    EXPECT_TRUE (trashed.existsAsFile());
}

TEST (Platform, MoveToTrashOfAMissingFileFails)
{
    test::ScopedTempHome home;
    juce::String reason;
    // The reason is filled only through the optional out-pointer, and a missing file gets exactly
    // this text.
    EXPECT_FALSE (platform::moveToTrash (home.folder().getChildFile ("nothing-here"), &reason));
    EXPECT_EQ (reason, "it does not exist");
}

#if JUCE_LINUX
TEST (Platform, MoveToTrashWritesTheRecordADesktopRestoresFrom)
{
    test::ScopedTempHome home;
    // The folder name holds a space, a percent sign and non-ASCII UTF-8 bytes, all of which the
    // record must escape.
    const auto folder = home.folder().getChildFile (juce::String::fromUTF8 ("My Presets/\xc3\xa9t\xc3\xa9 100%"));
    ASSERT_TRUE (folder.createDirectory());

    // Two files of one name: the second gets a name of its own, with its own record.

    for (int i = 0; i < 2; ++i)
    {
        const auto file = folder.getChildFile ("Warm Pad.xml");
        ASSERT_TRUE (file.replaceWithText ("preset " + juce::String (i)));
        const auto before = std::time (nullptr);
        ASSERT_TRUE (platform::moveToTrash (file));
        EXPECT_FALSE (file.exists());

        // A clash with a name already in the trash is resolved by inserting " 2" before the
        // extension, and the record is named after the new name.
        const auto name = i == 0 ? juce::String ("Warm Pad.xml") : juce::String ("Warm Pad 2.xml");
        EXPECT_EQ (homeTrash (home).getChildFile ("files").getChildFile (name).loadFileAsString(), "preset " + juce::String (i));

        const auto record = homeTrash (home).getChildFile ("info").getChildFile (name + ".trashinfo").loadFileAsString();
        const auto lines = juce::StringArray::fromLines (record);
        ASSERT_GE (lines.size(), 3) << record;
        EXPECT_EQ (lines[0], "[Trash Info]");

        // The original path, escaped as a URL path: the desktop restores it from this line.
        const auto expectedPath = home.folder().getFullPathName().replace (" ", "%20") + "/My%20Presets/%C3%A9t%C3%A9%20100%25/Warm%20Pad.xml";
        // Only spaces in the temporary home path are escaped here, so this expectation holds for
        // homes with no other reserved characters; below the home, each UTF-8 byte and the percent
        // sign appear as %XX.
        EXPECT_EQ (lines[1], "Path=" + expectedPath);

        // Local time, to the second, in the form YYYY-MM-DDThh:mm:ss.
        ASSERT_TRUE (lines[2].startsWith ("DeletionDate=")) << lines[2];
        const auto date = lines[2].fromFirstOccurrenceOf ("=", false, false);
        // 19 characters: 4 for the year, 2 each for month, day, hour, minute and second, plus the
        // two dashes, the T and the two colons.
        ASSERT_EQ (date.length(), 19) << date;
        std::tm parsed {};
        ASSERT_NE (::strptime (date.toRawUTF8(), "%Y-%m-%dT%H:%M:%S", &parsed), nullptr) << date;
        // strptime leaves tm_isdst unset; -1 lets mktime work out daylight saving itself, so the
        // result is not an hour off.
        parsed.tm_isdst = -1;
        // Read back as local time, the date must lie within 5 seconds of the moment just before
        // the move.
        EXPECT_NEAR ((double) std::mktime (&parsed), (double) before, 5.0);
        EXPECT_TRUE (record.endsWithChar ('\n'));
    }

    // Two files remain, so the second move did not overwrite the first.
    EXPECT_EQ (homeTrash (home).getChildFile ("files").getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST (Platform, MoveToTrashUsesTheDataHomeAndKeepsTheFileWhenTheTrashCannotBeUsed)
{
    test::ScopedTempHome home;
    const auto file = home.folder().getChildFile ("keep.xml");
    ASSERT_TRUE (file.replaceWithText ("mine"));

    {
        const auto dataHome = home.folder().getChildFile ("data");
        // With XDG_DATA_HOME set, the trash is made below it (data/Trash) instead of in
        // ~/.local/share.
        ScopedEnvironment xdg ("XDG_DATA_HOME", dataHome.getFullPathName());
        ASSERT_TRUE (platform::moveToTrash (file));
        EXPECT_TRUE (dataHome.getChildFile ("Trash/files/keep.xml").existsAsFile());
        EXPECT_TRUE (dataHome.getChildFile ("Trash/info/keep.xml.trashinfo").existsAsFile());
        // Puts the file back so the second half starts from the same file.
        ASSERT_TRUE (dataHome.getChildFile ("Trash/files/keep.xml").moveFileTo (file));
    }

    // The trash path is taken by a file: nothing is moved, nothing deleted, no record left.
    ASSERT_TRUE (homeTrash (home).getParentDirectory().createDirectory());
    // A regular file sits where the trash folder belongs, so the trash cannot be created.
    ASSERT_TRUE (homeTrash (home).replaceWithText ("not a folder"));

    juce::String reason;
    EXPECT_FALSE (platform::moveToTrash (file, &reason));
    EXPECT_TRUE (reason.isNotEmpty());
    EXPECT_EQ (file.loadFileAsString(), "mine");
    // Both the file and the blocking file keep their contents.
    EXPECT_EQ (homeTrash (home).loadFileAsString(), "not a folder");
}

namespace
{
/** Children of this process that ended and were never waited for. */
int zombieChildren()
{
    int count = 0;
    // Matched against each process's parent pid field.
    const auto self = (int) ::getpid();

    // Numeric entries of /proc are processes; each one's stat line is parsed for its state and its
    // parent.
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false, "[0-9]*"))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        // "pid (name) state ppid ..."; the name may hold spaces and brackets.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

        // After the last ")", "123 (a b) Z 456 ..." leaves "Z 456 ...": field 0 is the state, Z
        // for a process that ended but was never waited for, and field 1 is the parent pid.
        if (fields.size() >= 2 && fields[0] == "Z" && fields[1].getIntValue() == self)
            ++count;
    }

    return count;
}

/** A stand-in for xdg-open on PATH that notes every folder it was asked to open. */
struct FakeOpener
{
    test::ScopedTempFolder bin;
    juce::File log = bin.folder().getChildFile ("opened.txt");

    FakeOpener()
    {
        const auto script = bin.folder().getChildFile ("xdg-open");
        // The script appends its first argument to the log as one line. It is written with LF line
        // ends and no byte-order mark so /bin/sh can run it.
        EXPECT_TRUE (script.replaceWithText ("#!/bin/sh\necho \"$1\" >> '" + log.getFullPathName() + "'\n", false, false, "\n"));
        EXPECT_TRUE (script.setExecutePermission (true));
    }

    int openedCount() const
    {
        // Trimming drops the final newline, so the line count equals the number of calls; no log
        // yet means zero.
        return log.existsAsFile() ? juce::StringArray::fromLines (log.loadFileAsString().trim()).size() : 0;
    }
};
} // namespace

TEST (Platform, OpeningTheFileManagerLeavesNoProcessBehind)
{
    test::ScopedTempHome home;
    FakeOpener opener;
    // The script's folder comes first, so a search for xdg-open along PATH finds the script before
    // any installed opener.
    ScopedEnvironment path ("PATH", opener.bin.folder().getFullPathName() + ":/usr/bin:/bin");
    const auto folder = home.folder().getChildFile ("Presets");
    ASSERT_TRUE (folder.createDirectory());
    const auto zombiesBefore = zombieChildren();

    for (int i = 0; i < 3; ++i)
    {
        juce::String reason;
        EXPECT_TRUE (platform::openFolderInFileManager (folder, &reason)) << reason;
    }

    // Polls every 20 ms for up to 5 s, since the script may write its line after the call has
    // returned.
    for (int waited = 0; opener.openedCount() < 3 && waited < 5000; waited += 20)
        juce::Thread::sleep (20);

    EXPECT_EQ (opener.openedCount(), 3);
    const auto opened = folder.getFullPathName();
    EXPECT_EQ (opener.log.loadFileAsString().trim(), opened + "\n" + opened + "\n" + opened);

    // Gives ended children time to be reaped before counting; any of the three launches left
    // unwaited would add a zombie.
    juce::Thread::sleep (100);
    EXPECT_EQ (zombieChildren(), zombiesBefore);
}

TEST (Platform, OpeningTheFileManagerPassesOverPathFoldersThatAreNotUtf8)
{
    test::ScopedTempHome home;
    FakeOpener opener;
    // An entry that is not valid UTF-8, a relative entry and an empty entry come before the
    // script's folder, which has a trailing slash. The lookup must pass over the first three and
    // still find the script.
    const auto path = std::string ("/tmp/x/\xc0\x80\xc0\x80" "abcdefgh:relative/bin::") + opener.bin.folder().getFullPathName().toStdString() + "/";
    test::ScopedEnvironmentVariable pathVariable ("PATH", path.c_str());

    juce::String reason;
    EXPECT_TRUE (platform::openFolderInFileManager (home.folder(), &reason)) << reason;

    for (int waited = 0; opener.openedCount() < 1 && waited < 5000; waited += 20)
        juce::Thread::sleep (20);

    EXPECT_EQ (opener.log.loadFileAsString().trim(), home.folder().getFullPathName());
}

TEST (Platform, OpeningTheFileManagerSaysSoWhenNoneIsInstalled)
{
    test::ScopedTempHome home;
    test::ScopedTempFolder emptyBin;
    // PATH names only an empty folder, so no opener can be found.
    ScopedEnvironment path ("PATH", emptyBin.folder().getFullPathName());

    juce::String reason;
    EXPECT_FALSE (platform::openFolderInFileManager (home.folder(), &reason));
    EXPECT_TRUE (reason.startsWith ("no file manager is installed")) << reason;

    // A missing folder fails with a reason of its own, which overwrites the previous one.
    EXPECT_FALSE (platform::openFolderInFileManager (home.folder().getChildFile ("missing"), &reason));
    EXPECT_EQ (reason, "the folder does not exist");
}
#endif

TEST (Platform, MillisecondCounterAdvances)
{
    const auto start = platform::millisecondCounter();
    juce::Thread::sleep (20);
    const auto elapsed = platform::millisecondCounter() - start;
    // At least 15 ms after a 20 ms sleep leaves slack for timer granularity; staying under 5000
    // catches a counter that jumps or wraps.
    EXPECT_GE (elapsed, 15u);
    EXPECT_LT (elapsed, 5000u);
}
