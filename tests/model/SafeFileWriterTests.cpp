/*
 * Tests the file helpers the libraries share: whole-file replacement through a hidden temporary
 * file, capped reads, line splitting, checks on relative and archive paths, letter-case matching
 * of extensions, listings that report when they go stale, and removal of stale temporary files.
 * Failures are forced rather than simulated: ScopedFileSizeLimit lowers the process file-size
 * limit so a write stops part-way, and ScopedReadOnlyFolder removes write permission, dropping
 * root to another user since root ignores the bits. Both undo their changes in their destructors,
 * so results are read after their scope ends. countChildren counts hidden entries too, so a
 * leftover temporary file shows up as an extra child.
 */
#include "model/Favourites.h"
#include "model/PathGuard.h"
#include "model/PresetLibrary.h"
#include "model/PresetPackInstaller.h"
#include "model/SafeFileWriter.h"
#include "model/StoryShapeFiles.h"
#include "model/UserSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

using namespace vesk;

namespace
{
/** Limits the size of any file this process writes (honoured for root too), so a write
    fails part-way as on a full disk. */
class ScopedFileSizeLimit
{
public:
    // The previous limits are saved first so the destructor can put them back; only the soft limit
    // is lowered and the hard one is kept.
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        // SIGXFSZ would end the process when a write passes the limit; ignoring it makes the write
        // fail with an error instead, which the writer must report.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        // ok is false when the limit could not be set, and the tests assert it so they cannot pass
        // for the wrong reason.
        ok = ::setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }

    // The limit and the signal handler are both restored so later tests run as before.
    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool ok = false;

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

/** Makes a folder read-only to this process: its permission bits, and for root (which
    permission bits do not stop) the effective user "nobody" while the object lives. */
class ScopedReadOnlyFolder
{
public:
    // Each parent up to and including the temporary directory is opened to 0755 so the other user
    // can reach the folder; the loop also stops at the filesystem root.
    explicit ScopedReadOnlyFolder (const juce::File& folderToLock)
        : folder (folderToLock)
    {
        // Everyone may pass through the folders above it.
        for (auto f = folder.getParentDirectory(); f.getFullPathName().startsWith (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName()) && f != f.getParentDirectory(); f = f.getParentDirectory())
            ::chmod (f.getFullPathName().toRawUTF8(), 0755);

        ::chmod (folder.getFullPathName().toRawUTF8(), 0555);

        // Root ignores permission bits, so it switches its effective user as the class comment
        // says; switched records whether that worked so the destructor knows to switch back.
        if (::geteuid() == 0)
            switched = ::seteuid (65534) == 0;
    }

    // Root is restored before the chmod, since the folder was created before the switch and the
    // switched user may not change its mode.
    ~ScopedReadOnlyFolder()
    {
        if (switched)
            (void) ::seteuid (0);

        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    }

    /** False when the folder could not be made read-only (root without a user to switch to). */
    bool isReadOnly() const { return ::geteuid() != 0; }

private:
    juce::File folder;
    bool switched = false;
};

// Visible entries are counted with hidden ones skipped, then dot-named entries found by the .*
// pattern are added, so a hidden temporary file beside the target raises the count.
int countChildren (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*")
           + folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size();
}
} // namespace

// Two writes of different lengths leave only the second text and a single child, so no temporary
// file stays behind.
TEST (SafeFileWriter, ReplacesWholeAndLeavesNoTemporaryFile)
{
    test::ScopedTempFolder tmp;
    const auto target = tmp.folder().getChildFile ("a.txt");
    ASSERT_TRUE (writeTextFileAtomically (target, "first"));
    ASSERT_TRUE (writeTextFileAtomically (target, "second, longer"));
    EXPECT_EQ (target.loadFileAsString(), "second, longer");
    EXPECT_EQ (countChildren (tmp.folder()), 1);

    // An empty text still replaces the file, leaving it at size 0.
    ASSERT_TRUE (writeTextFileAtomically (target, {}));
    EXPECT_EQ (target.getSize(), 0);
}

TEST (SafeFileWriter, AFailedWriteKeepsTheOldFileAndReportsFailure)
{
    test::ScopedTempFolder tmp;
    const auto target = tmp.folder().getChildFile ("preset.xml");
    ASSERT_TRUE (writeTextFileAtomically (target, "old content"));

    const auto big = juce::String::repeatedString ("0123456789", 20000); // 200 KB

    {
        ScopedFileSizeLimit limit (4096);
        ASSERT_TRUE (limit.ok);
        // Under the 4096-byte limit the 200 KB write fails and reports false, leaving the old text
        // and no partial temporary file.
        EXPECT_FALSE (writeTextFileAtomically (target, big));
    }

    EXPECT_EQ (target.loadFileAsString(), "old content");
    EXPECT_EQ (countChildren (tmp.folder()), 1);

    // The framework's own replace reports success here and leaves a truncated file,
    // which is why the libraries do not use it.
    const auto other = tmp.folder().getChildFile ("other.xml");
    ASSERT_TRUE (writeTextFileAtomically (other, "old content"));
    bool frameworkResult = false;

    {
        ScopedFileSizeLimit limit (4096);
        frameworkResult = other.replaceWithText (big);
    }

    // The framework call returned true though the file no longer holds the full text.
    EXPECT_TRUE (frameworkResult);
    EXPECT_NE (other.loadFileAsString(), big);
}

TEST (SafeFileWriter, TargetOccupiedByAFolderOrMissingParentFails)
{
    test::ScopedTempFolder tmp;
    const auto occupied = tmp.folder().getChildFile ("x.xml");
    ASSERT_TRUE (occupied.createDirectory());
    ASSERT_TRUE (occupied.getChildFile ("keep").replaceWithText ("k"));

    // A folder at the target path is not replaced: the write fails and the folder and its file
    // stay.
    EXPECT_FALSE (writeTextFileAtomically (occupied, "data"));
    EXPECT_TRUE (occupied.isDirectory());
    EXPECT_EQ (occupied.getChildFile ("keep").loadFileAsString(), "k");
    EXPECT_EQ (countChildren (tmp.folder()), 1);

    // A missing parent folder is not created, and an empty File fails too.
    EXPECT_FALSE (writeTextFileAtomically (tmp.folder().getChildFile ("missing/y.xml"), "data"));
    EXPECT_FALSE (tmp.folder().getChildFile ("missing").exists());
    EXPECT_FALSE (writeTextFileAtomically (juce::File(), "data"));
}

TEST (SafeFileWriter, ReadsAreCapped)
{
    test::ScopedTempFolder tmp;
    const auto f = tmp.folder().getChildFile ("f.bin");
    juce::MemoryBlock data (1000, true);
    ASSERT_TRUE (f.replaceWithData (data.getData(), data.getSize()));

    juce::MemoryBlock out;
    // A file exactly at the cap is read whole; at one byte over, 1000 bytes against a cap of 999,
    // the read fails and leaves out empty.
    EXPECT_TRUE (readFileCapped (f, 1000, out));
    EXPECT_EQ (out.getSize(), 1000u);
    EXPECT_FALSE (readFileCapped (f, 999, out));
    EXPECT_EQ (out.getSize(), 0u);
    // A folder or a missing file fails the same way.
    EXPECT_FALSE (readFileCapped (tmp.folder(), 1000, out));
    EXPECT_FALSE (readFileCapped (tmp.folder().getChildFile ("none"), 1000, out));

    juce::String text;
    // Six bytes, three leading bytes then abc; the text read is abc, so those three bytes are not
    // kept.
    ASSERT_TRUE (f.replaceWithData ("\xEF\xBB\xBF"
                                    "abc",
                                    6));
    EXPECT_TRUE (readTextFileCapped (f, 100, text));
    EXPECT_EQ (text, "abc");
}

TEST (SafeFileWriter, LineSplittingAndCrLf)
{
    // CRLF, LF and a lone CR each end one line; a trailing break yields a final empty line.
    EXPECT_EQ (splitLines ("a\r\nb\nc\rd"), juce::StringArray ({ "a", "b", "c", "d" }));
    EXPECT_EQ (splitLines ("a\n"), juce::StringArray ({ "a", "" }));
    // Lone LFs become CRLF while an existing CRLF is left as it is, not doubled.
    EXPECT_EQ (withCrLfLineEnds ("a\nb\r\nc"), "a\r\nb\r\nc");
}

TEST (PathGuard, RefusesEverythingThatCouldLeaveTheFolder)
{
    test::ScopedTempFolder tmp;
    const auto folder = tmp.folder().getChildFile ("Presets");

    // Refused: empty, parent and current-folder segments, absolute and home paths, hidden
    // segments, empty segments from a double or trailing slash, backslash separators and a line
    // break.
    const char* refused[] = { "", "..", "../x", "a/../../x", "a/..", "/etc/passwd", "~/x", "~x", ".hidden", "a/.hidden", "a//b", "a/", "./a", "a\\..\\x", "a/./b", "line\nbreak" };

    for (auto* path : refused)
    {
        EXPECT_FALSE (isSafeRelativePath (path)) << path;
        // resolveInside returns an empty File for every path the check refuses.
        EXPECT_EQ (resolveInside (folder, path, ".xml"), juce::File()) << path;
    }

    // No file has a path longer than the system takes (and a path of thousands of segments
    // would cost the framework's checks a copy of the path for each).
    const auto longest = juce::String::repeatedString ("a/", 2047) + "bc";
    const auto tooLong = juce::String::repeatedString ("a/", 2048) + "b";
    ASSERT_EQ (longest.getNumBytesAsUTF8(), maxRelativePathBytes);
    EXPECT_TRUE (isSafeRelativePath (longest));
    EXPECT_FALSE (isSafeRelativePath (tooLong));
    EXPECT_EQ (resolveInside (folder, tooLong, ".xml"), juce::File());

    // The limit counts bytes, and every byte up to it is checked as text.
    const auto cafes = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 2048);
    EXPECT_TRUE (isSafeRelativePath (cafes));
    EXPECT_FALSE (isSafeRelativePath (cafes + "a"));
    // a/ plus 4093 b is 4095 bytes and passes; one added raw byte makes 4096, within the limit,
    // yet it is refused, so the refusal comes from the bytes themselves.
    const auto brokenEnd = "a/" + juce::String::repeatedString ("b", 4093);
    EXPECT_TRUE (isSafeRelativePath (brokenEnd));
    const auto brokenBytes = brokenEnd.toStdString() + "\xe9";
    EXPECT_FALSE (isSafeRelativePath (juce::String (juce::CharPointer_UTF8 (brokenBytes.data()), juce::CharPointer_UTF8 (brokenBytes.data() + brokenBytes.size()))));

    // Accepted: a tilde or dots inside a name, a dot before a suffix, and nested or spaced
    // segments.
    const char* accepted[] = { "x", "Pads/Warm", "VESK SPEED/Tape Halt", "a/~b", "a..b", "x.y" };

    for (auto* path : accepted)
    {
        const auto f = resolveInside (folder, path, ".xml");
        EXPECT_TRUE (f.isAChildOf (folder)) << path;
        // Each result lies inside the folder and is named by the path's last segment plus the
        // extension.
        EXPECT_EQ (f.getFileName(), juce::String (path).fromLastOccurrenceOf ("/", false, false) + ".xml");
    }

    // With an empty folder nothing resolves.
    EXPECT_EQ (resolveInside (juce::File(), "x", ".xml"), juce::File());
}

TEST (PathGuard, ArchiveEntriesNeedAFolderAndLegalSegments)
{
    // Refused: an entry with no folder, an absolute path, a doubled slash, parent segments,
    // segments starting with ._ or ~, and names holding a colon, a question mark, a quote or a
    // backslash.
    const char* refused[] = { "top.xml", "/abs/x.xml", "a//x.xml", "../x.xml", "a/../x.xml", "a/._x.xml", "~a/x.xml", "a/~x.xml", "a:b/x.xml", "a/x?.xml", "a/\"q\".xml", "a\\x.xml" };

    for (auto* name : refused)
        EXPECT_FALSE (isSafeArchiveEntryPath (name)) << name;

    // Accepted entries sit in at least one folder; spaces are allowed.
    EXPECT_TRUE (isSafeArchiveEntryPath ("VESK SPEED/Tape Halt.xml"));
    EXPECT_TRUE (isSafeArchiveEntryPath ("a/b/c.xml"));
}

TEST (SafeFileWriter, AFailedWriteSaysWhy)
{
    test::ScopedTempFolder tmp;
    const auto target = tmp.folder().getChildFile ("Warm.xml");
    ASSERT_TRUE (writeTextFileAtomically (target, "old"));
    juce::String reason;

    {
        // Each failure leaves a reason in the string; past the size limit it is file too large.
        ScopedFileSizeLimit limit (4096);
        ASSERT_TRUE (limit.ok);
        EXPECT_FALSE (writeTextFileAtomically (target, juce::String::repeatedString ("x", 100000), &reason));
    }

    EXPECT_EQ (reason, "file too large");

    const auto occupied = tmp.folder().getChildFile ("Folder.xml");
    ASSERT_TRUE (occupied.createDirectory());
    EXPECT_FALSE (writeTextFileAtomically (occupied, "new", &reason));
    EXPECT_EQ (reason, "a folder of that name is in the way");

    // 252 n's plus .xml make 256 bytes, over the 255-byte name limit, so the write fails with file
    // name too long.
    EXPECT_FALSE (writeTextFileAtomically (tmp.folder().getChildFile (juce::String::repeatedString ("n", 252) + ".xml"), "new", &reason));
    EXPECT_EQ (reason, "file name too long");

    {
        // Write permission is removed only inside this block; the reason and the old text are
        // checked after the folder is writable again.
        ScopedReadOnlyFolder readOnly (tmp.folder());
        ASSERT_TRUE (readOnly.isReadOnly());
        EXPECT_FALSE (writeTextFileAtomically (target, "new", &reason));
    }

    EXPECT_EQ (reason, "permission denied");
    EXPECT_EQ (target.loadFileAsString(), "old");
    // couldNotWriteMessage quotes the file name before the reason.
    EXPECT_EQ (couldNotWriteMessage ("Warm.xml", reason), "Could not write \"Warm.xml\": permission denied");
}

TEST (SafeFileWriter, SavedNamesLeaveRoomForTheTemporaryFile)
{
    // "." + name + "_temp" + 8 hex digits + extension must fit in 255 bytes.
    EXPECT_EQ (maxSavedNameBytes (".xml"), 237);
    EXPECT_EQ (maxSavedNameBytes (".story"), 235);
    EXPECT_EQ (maxSavedNameBytes (".shape"), 235);

    test::ScopedTempFolder tmp;
    // 79 repeats of a three-byte character make 237 bytes, the longest name allowed with .xml.
    const auto longest = juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 79); // 237 bytes

    for (int i = 0; i < 20; ++i) // the temporary name's hex part varies in length
        EXPECT_TRUE (writeTextFileAtomically (tmp.folder().getChildFile (longest + ".xml"), "x" + juce::String (i)));
}

TEST (PathGuard, TheExtensionMatchesInAnyLetterCase)
{
    test::ScopedTempFolder tmp;
    const auto folder = tmp.folder();
    // Files whose extensions differ only in letter case, a folder with such an extension and a
    // nested file give resolveInside and findFilesInside a choice to make.
    ASSERT_TRUE (folder.getChildFile ("Upper.XML").replaceWithText ("u"));
    ASSERT_TRUE (folder.getChildFile ("Both.xml").replaceWithText ("lower"));
    ASSERT_TRUE (folder.getChildFile ("Both.Xml").replaceWithText ("mixed"));
    ASSERT_TRUE (folder.getChildFile ("Dir.XML").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Pads").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Pads/Deep.xMl").replaceWithText ("d"));

    struct Case
    {
        const char* path;
        const char* fileName;
    };

    const Case cases[] = {
        { "Upper", "Upper.XML" }, // the file that exists
        { "Both", "Both.xml" }, // the extension as given wins
        { "Dir", "Dir.xml" }, // a folder is no preset
        { "Missing", "Missing.xml" }, // nothing there: as given
        { "Pads/Deep", "Deep.xMl" },
        { "upper", "upper.xml" }, // the name itself keeps its letter case
    };

    for (const auto& c : cases)
    {
        // resolveInside picks an existing file whose extension matches in any case, prefers the
        // extension as given when several exist, ignores folders, keeps the name's own case and
        // falls back to the given extension; the parent is always the path's own folder.
        const auto f = resolveInside (folder, c.path, ".xml");
        EXPECT_EQ (f.getFileName(), c.fileName) << c.path;
        EXPECT_EQ (f.getParentDirectory(), folder.getChildFile (c.path).getParentDirectory()) << c.path;
    }

    juce::StringArray listed;

    // The recursive listing holds every letter-case variant and the nested file but not the folder
    // Dir.XML.
    for (const auto& f : findFilesInside (folder, ".xml", true))
        listed.add (f.getRelativePathFrom (folder));

    // sort (false) compares with case, so Both.Xml comes before Both.xml because X sorts before x.
    listed.sort (false);
    EXPECT_EQ (listed, juce::StringArray ({ "Both.Xml", "Both.xml", "Pads/Deep.xMl", "Upper.XML" }));
}

TEST (PathGuard, AListingStaysCurrentUntilAFolderOfItChanges)
{
    test::ScopedTempFolder tmp;
    const auto folder = tmp.folder().getChildFile ("Presets");
    ASSERT_TRUE (folder.getChildFile ("Pads/Deep").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Pads/Warm.xml").replaceWithText ("w"));

    // Folders last changed an hour ago: a listing of them can be trusted at once.
    const auto backdate = [&]
    {
        // Setting every listed folder an hour back makes each time stamp older than the listing,
        // so the listing can count as current.
        const auto past = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);

        folder.setLastModificationTime (past);

        for (const auto& f : folder.findChildFiles (juce::File::findDirectories, true))
            f.setLastModificationTime (past);
    };

    backdate();
    // The listing holds the one file and the three folders it walked: Presets, Pads and Pads/Deep.
    auto listing = listFilesInside (folder, ".xml", true);
    EXPECT_EQ (listing.files.size(), 1);
    EXPECT_EQ ((int) listing.folders.size(), 3);
    EXPECT_TRUE (isListingCurrent (listing));

    // A file changed in place keeps the names: still current.
    ASSERT_TRUE (folder.getChildFile ("Pads/Warm.xml").appendText ("more"));
    EXPECT_TRUE (isListingCurrent (listing));

    // Each change adds, removes or renames an entry in a listed folder: a new file, its deletion,
    // a rename, a new folder and a folder moved away.
    const std::function<void()> changes[] = {
        [&]
        { EXPECT_TRUE (folder.getChildFile ("Pads/Deep/New.xml").replaceWithText ("n")); },
        [&]
        { EXPECT_TRUE (folder.getChildFile ("Pads/Deep/New.xml").deleteFile()); },
        [&]
        { EXPECT_TRUE (folder.getChildFile ("Pads/Warm.xml").moveFileTo (folder.getChildFile ("Pads/Hot.xml"))); },
        [&]
        { EXPECT_TRUE (folder.getChildFile ("Other").createDirectory()); },
        [&]
        { EXPECT_TRUE (folder.getChildFile ("Pads").moveFileTo (tmp.folder().getChildFile ("Moved"))); },
    };

    for (size_t i = 0; i < std::size (changes); ++i)
    {
        // Each change starts from a fresh, backdated listing, so only that change can make it
        // stale.
        backdate();
        listing = listFilesInside (folder, ".xml", true);
        ASSERT_TRUE (isListingCurrent (listing)) << i;
        changes[i]();
        EXPECT_FALSE (isListingCurrent (listing)) << i;
    }

    // A folder changed just before it was listed may change again within the same time
    // stamp: such a listing is never trusted.
    ASSERT_TRUE (folder.getChildFile ("Fresh.xml").replaceWithText ("f"));
    EXPECT_FALSE (isListingCurrent (listFilesInside (folder, ".xml", true)));

    // A folder that appears or goes away.
    test::ScopedTempFolder other;
    const auto missing = other.folder().getChildFile ("Presets");
    // A listing of a missing folder stays current until the folder appears.
    const auto none = listFilesInside (missing, ".xml", true);
    EXPECT_TRUE (isListingCurrent (none));
    ASSERT_TRUE (missing.createDirectory());
    EXPECT_FALSE (isListingCurrent (none));
}

TEST (SafeFileWriter, TemporaryFileNamesOfATarget)
{
    // A temporary name of this target is a dot, the exact stem Warm Pad, _temp, hex digits and the
    // exact extension.
    const auto target = juce::File ("/library/Presets/Warm Pad.xml");

    struct Case
    {
        const char* name;
        bool temporary;
    };

    // In these cases one to nine lowercase hex digits pass, optionally followed by _ and digits;
    // no digits, non-hex or uppercase letters, ten digits, a bare trailing _, another case of stem
    // or extension, another stem, or anything after the extension are refused.
    const Case cases[] = {
        { ".Warm Pad_temp1a2b3c4d.xml", true },
        { ".Warm Pad_temp0.xml", true },
        { ".Warm Pad_tempabc2.xml", true }, // the framework's number after a taken name
        { ".Warm Pad_temp1a2b3c4d5.xml", true },
        { ".Warm Pad_temp12_2.xml", true },
        { "Warm Pad_temp1a2b.xml", false }, // not hidden
        { ".Warm Pad_temp.xml", false },
        { ".Warm Pad_temp1A2B.xml", false },
        { ".Warm Pad_tempxyz.xml", false },
        { ".Warm Pad_temp1a2b3c4d5e.xml", false },
        { ".Warm Pad_temp12_.xml", false },
        { ".Warm Pad_temp1a2b.XML", false },
        { ".Warm Pad_temp1a2b.xml.bak", false },
        { ".Warm Pad_temp1a2b", false },
        { ".warm pad_temp1a2b.xml", false },
        { ".Warm_temp1a2b.xml", false },
        { ".Warm Pad 2_temp1a2b.xml", false },
        { ".Warm Pad.xml", false },
        { "Warm Pad.xml", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isTemporaryFileNameOf (target, c.name), c.temporary) << c.name;

    // The same rule holds for another stem and extension, and a temporary name of a different file
    // does not match.
    EXPECT_TRUE (isTemporaryFileNameOf (juce::File ("/a/ui.settings"), ".ui_temp5f.settings"));
    EXPECT_FALSE (isTemporaryFileNameOf (juce::File ("/a/ui.settings"), ".favourites_temp5f.txt"));
}

TEST (SafeFileWriter, AWriteRemovesOnlyItsTargetsStaleTemporaryFiles)
{
    test::ScopedTempFolder tmp;
    const auto folder = tmp.folder().getChildFile ("Presets");
    ASSERT_TRUE (folder.createDirectory());
    // stale lies 30 seconds past the staleTemporaryFileSeconds threshold, so age alone settles
    // whether a file counts as stale.
    const auto stale = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (staleTemporaryFileSeconds + 30);
    // An old file outside the folder that a link inside will point to; the cleanup must leave both
    // the link and this file alone.
    const auto outside = tmp.folder().getChildFile ("outside.txt");
    ASSERT_TRUE (outside.replaceWithText ("keep"));
    ASSERT_TRUE (outside.setLastModificationTime (stale));
    const auto make = [&] (const juce::String& name, bool old)
    {
        const auto f = folder.getChildFile (name);
        EXPECT_TRUE (f.replaceWithText ("partial"));

        if (old)
        {
            EXPECT_TRUE (f.setLastModificationTime (stale));
        }

        return f;
    };

    // removed holds stale names matching Warm.xml's pattern; kept holds names differing in stem,
    // hex part, hiding, temp marker or extension, all equally old.
    const juce::StringArray removed { ".Warm_temp1a2b3c4d.xml", ".Warm_temp5.xml", ".Warm_tempff_2.xml" };
    const juce::StringArray kept { ".Other_temp1a2b.xml", ".Warm_tempzz.xml", "Warm_temp1a2b.xml", ".Warm.xml", ".Warm_temp1a2b.story" };

    for (const auto& name : removed)
        make (name, true);

    for (const auto& name : kept)
        make (name, true);

    // A fresh one may belong to a write under way; a link or a folder of that name is not ours.
    make (".Warm_temp77.xml", false);
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile (".Warm_temp88.xml"), true));
    ASSERT_TRUE (folder.getChildFile (".Warm_temp99.xml").createDirectory());

    // One write of Warm.xml runs the cleanup of its own old temporary files in the same folder.
    ASSERT_TRUE (writeTextFileAtomically (folder.getChildFile ("Warm.xml"), "preset"));

    for (const auto& name : removed)
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;

    for (const auto& name : kept)
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;

    EXPECT_TRUE (folder.getChildFile (".Warm_temp77.xml").existsAsFile());
    EXPECT_TRUE (folder.getChildFile (".Warm_temp88.xml").isSymbolicLink());
    EXPECT_EQ (outside.loadFileAsString(), "keep");
    EXPECT_TRUE (folder.getChildFile (".Warm_temp99.xml").isDirectory());
    EXPECT_EQ (folder.getChildFile ("Warm.xml").loadFileAsString(), "preset");
}

TEST (SafeFileWriter, EveryLibraryWriterRemovesTheStaleTemporaryFilesOfItsFile)
{
    test::ScopedTempHome home;
    const auto folder = home.appDataFolder();
    // Leftovers are dated 30 seconds past the threshold so each counts as stale.
    const auto stale = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (staleTemporaryFileSeconds + 30);

    struct Case
    {
        const char* what;
        const char* leftOver; // below the application-data folder
        std::function<void()> write;
    };

    const float values[3] = { 0.1f, 0.5f, 0.9f };
    StoryFileData story;
    story.count = 1;

    // The skin index and default author both write ui.settings, the favourites list writes
    // favourites.txt, and presets, stories, shapes and pack installs write under their own
    // folders, each case placing a matching leftover beside its file.
    const Case cases[] = {
        { "skin", ".ui_temp3f2a.settings", []
          { saveSkinIndex (2); } },
        { "author", ".ui_temp3f2b.settings", []
          { setDefaultAuthor ("Ann"); } },
        { "favourites", ".favourites_temp1c.txt", []
          {
              FavouritesList favourites;
              favourites.toggleFavourite (false, "Synced Throw");
          } },
        { "preset", "Presets/.Warm_temp9e8d7c6b.xml", []
          { EXPECT_EQ (writePresetFile ("Warm", juce::ValueTree ("PARAMS"), {}, false), "Warm"); } },
        { "story", "Stories/.Tale_temp42.story", [&story]
          { EXPECT_TRUE (writeStoryFile ("Tale", story)); } },
        { "shape", "Shapes/.Ramp_tempa1.shape", [&values]
          { EXPECT_TRUE (saveShapeFile ("Ramp", values, 3, 0.0f, 1.0f)); } },
        { "preset pack", "Presets/VESK SPEED/.Tape Wow_temp5b.xml", []
          { EXPECT_TRUE (installPresetPacks().recorded); } },
    };

    // Each leftover is created, made stale, and then the writer runs; the leftover must be gone
    // afterwards.
    for (const auto& c : cases)
    {
        const auto leftOver = folder.getChildFile (c.leftOver);
        ASSERT_TRUE (leftOver.getParentDirectory().createDirectory());
        ASSERT_TRUE (leftOver.replaceWithText ("partial"));
        ASSERT_TRUE (leftOver.setLastModificationTime (stale));

        c.write();
        EXPECT_FALSE (leftOver.exists()) << c.what;
    }
}
