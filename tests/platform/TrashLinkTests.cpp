// The trash when the user's folders are links: to another folder of the same drive, or to
// another drive (a fake one, told apart by the device lookup, and a real one where the machine
// has a second file system the test may write to).

#include "platform/Platform.h"
#include "platform/Trash.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#if JUCE_LINUX || JUCE_BSD
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;
namespace trash = vesk::platform::trash;

namespace
{
// The user's numeric id as decimal text, used as the suffix of the per-user top trash names
// .Trash-<uid> and .Trash/<uid>.
juce::String uidText()
{
    return juce::String ((juce::uint64)::getuid());
}

juce::File homeTrash (const test::ScopedTempHome& home)
{
    return home.folder().getChildFile (".local/share/Trash");
}

// Creates the target folder and the link's parent, then the link itself. A failed assertion
// returns only from this helper, so the calling test keeps running.
void makeLink (const juce::File& target, const juce::File& link)
{
    ASSERT_TRUE (link.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.createDirectory());
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
}

// lstat does not follow the link, so this is true only for the link itself, not for what it points
// to.
bool isLink (const juce::File& f)
{
    struct stat info
    {
    };
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

/** The real devices, except that everything at or below driveTop counts as a second drive. */
trash::DeviceLookup secondDriveAt (const juce::File& driveTop)
{
    // Wraps the real lookup: a folder that cannot be looked up still fails, and only a successful
    // lookup can have its device replaced.
    return [driveTop] (const juce::File& folder, dev_t& device)
    {
        if (! trash::deviceOf (folder, device))
            return false;

        // Paths are compared as written, not resolved, so the tests build driveTop from
        // trash::resolvedFolder to match the resolved paths passed in.
        if (folder == driveTop || folder.isAChildOf (driveTop))
            device = (dev_t) 0x7f7f7f7f;

        return true;
    };
}

juce::String recordPath (const juce::File& trashFolder, const juce::String& name)
{
    const auto lines = juce::StringArray::fromLines (trashFolder.getChildFile ("info").getChildFile (name + ".trashinfo").loadFileAsString());
    // The record's second line holds Path=...; for a missing record that line is empty, and so is
    // the result.
    return lines[1].fromFirstOccurrenceOf ("Path=", false, false);
}
} // namespace

TEST (TrashLinks, TheDriveTopIsFoundFromTheResolvedPath)
{
    test::ScopedTempFolder temp;
    // The temporary folder is resolved first, so every path below it compares equal to what
    // resolvedFolder returns, even when the temporary folder lies behind a link.
    const auto root = trash::resolvedFolder (temp.folder());
    const auto drive = root.getChildFile ("drive");
    ASSERT_TRUE (drive.getChildFile ("a/b").createDirectory());
    const auto lookup = secondDriveAt (drive);

    // The top is the highest folder still on the lookup's device: from drive/a/b it climbs to
    // drive, whose parent reports a different device.
    EXPECT_EQ (trash::driveTopOf (drive.getChildFile ("a/b"), lookup), drive);
    EXPECT_EQ (trash::driveTopOf (drive, lookup), drive);
    // A folder that does not exist has no top and gives the empty File.
    EXPECT_EQ (trash::driveTopOf (drive.getChildFile ("missing"), lookup), juce::File());

    // A link to the drive resolves onto it; the unresolved path would stop at the link.
    makeLink (drive.getChildFile ("a"), root.getChildFile ("home/.config"));
    // Resolving follows the .config link and gives drive/a/b, whose top is then found on the
    // second drive.
    const auto resolved = trash::resolvedFolder (root.getChildFile ("home/.config/b"));
    EXPECT_EQ (resolved, drive.getChildFile ("a/b"));
    EXPECT_EQ (trash::driveTopOf (resolved, lookup), drive);
    EXPECT_EQ (trash::resolvedFolder (root.getChildFile ("home/.config/missing")), juce::File());

    // On the machine's own drives the top is a folder above, on the same device.
    dev_t device {}, topDevice {};
    // With the real device lookup, the top of the temporary folder is either that folder or a
    // folder above it on the same device.
    const auto top = trash::driveTopOf (root, trash::deviceOf);
    ASSERT_TRUE (trash::deviceOf (root, device));
    ASSERT_TRUE (trash::deviceOf (top, topDevice));
    EXPECT_EQ (device, topDevice);
    EXPECT_TRUE (root == top || root.isAChildOf (top));
}

TEST (TrashLinks, UserFoldersLinkedOnTheSameDriveUseTheHomeTrash)
{
    struct Case
    {
        const char* what;
        const char* linked; // below HOME, made a link to a folder elsewhere on the drive
        const char* presetFolder; // below HOME
    };

    const Case cases[] = {
        { "~/.config linked", ".config", ".config/Vesk/Presets" },
        { "Presets linked", ".config/Vesk/Presets", ".config/Vesk/Presets" },
        { "~/.local/share linked before any trash exists", ".local/share", ".config/Vesk/Presets" },
        { "~/.local linked before any trash exists", ".local", ".config/Vesk/Presets" },
    };

    // Each case gets a fresh home and a fresh link target, so no trash from an earlier case is
    // left over.
    for (const auto& c : cases)
    {
        test::ScopedTempHome home;
        test::ScopedTempFolder elsewhere;
        // The link target lies in another temporary folder, which the test expects to be on the
        // same drive as the home.
        makeLink (elsewhere.folder().getChildFile ("target"), home.folder().getChildFile (c.linked));

        const auto folder = home.folder().getChildFile (c.presetFolder);
        ASSERT_TRUE (folder.createDirectory()) << c.what;
        const auto file = folder.getChildFile ("Warm.xml");
        ASSERT_TRUE (file.replaceWithText ("mine")) << c.what;

        juce::String reason;
        ASSERT_TRUE (platform::moveToTrash (file, &reason)) << c.what << ": " << reason;
        EXPECT_FALSE (file.exists()) << c.what;
        EXPECT_EQ (homeTrash (home).getChildFile ("files/Warm.xml").loadFileAsString(), "mine") << c.what;
        // The record keeps the path through the link, under HOME, not the resolved target.
        EXPECT_EQ (recordPath (homeTrash (home), "Warm.xml"), file.getFullPathName()) << c.what;
        // The link stays a link; the trash was made behind it.
        EXPECT_TRUE (isLink (home.folder().getChildFile (c.linked))) << c.what;
    }
}

TEST (TrashLinks, AFileOnAnotherDriveGoesToThatDrivesTopTrash)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& driveTop)> prepare;
        const char* trashBelowTop; // where the file is expected, "" for the home trash
    };

    const auto uid = uidText();
    const Case cases[] = {
        { "nothing there yet", [] (const juce::File&) {}, nullptr },
        { "the administrator's shared trash", [] (const juce::File& top)
          {
              ASSERT_TRUE (top.getChildFile (".Trash").createDirectory());
              // 01777 gives read, write and execute to everyone plus the sticky bit. The next case
              // leaves the sticky bit off, and its .Trash is passed over for .Trash-<uid>.
              ASSERT_EQ (::chmod (top.getChildFile (".Trash").getFullPathName().toRawUTF8(), 01777), 0);
          },
          "shared" },
        { "a shared trash without the sticky bit is not used", [] (const juce::File& top)
          { ASSERT_TRUE (top.getChildFile (".Trash").createDirectory()); },
          nullptr },
    };

    for (const auto& c : cases)
    {
        test::ScopedTempHome home;
        test::ScopedTempFolder temp;
        const auto drive = trash::resolvedFolder (temp.folder()).getChildFile ("drive");
        ASSERT_TRUE (drive.createDirectory());
        c.prepare (drive);
        // ~/.config becomes a link into drive/dotfiles/config, which secondDriveAt reports as a
        // device of its own.
        makeLink (drive.getChildFile ("dotfiles/config"), home.folder().getChildFile (".config"));

        const auto folder = home.folder().getChildFile (".config/Vesk/Presets/Pads");
        ASSERT_TRUE (folder.createDirectory());
        const auto file = folder.getChildFile ("Warm.xml");
        ASSERT_TRUE (file.replaceWithText ("mine"));

        juce::String reason;
        // The home trash and the device lookup are passed in, so the drive can count as a second
        // one without a real second file system.
        ASSERT_TRUE (trash::moveToTrash (file, homeTrash (home), secondDriveAt (drive), &reason)) << c.what << ": " << reason;
        EXPECT_FALSE (file.exists()) << c.what;

        // A case with a trash name expects drive/.Trash/<uid>; a null one expects the per-user
        // drive/.Trash-<uid>.
        const auto expected = c.trashBelowTop != nullptr ? drive.getChildFile (".Trash").getChildFile (uid) : drive.getChildFile (".Trash-" + uid);
        EXPECT_EQ (expected.getChildFile ("files/Warm.xml").loadFileAsString(), "mine") << c.what;
        // Named from the drive's top, as the file lies there.
        EXPECT_EQ (recordPath (expected, "Warm.xml"), "dotfiles/config/Vesk/Presets/Pads/Warm.xml") << c.what;
        // The home trash is not even created when a top trash takes the file.
        EXPECT_FALSE (homeTrash (home).exists()) << c.what;
    }
}

TEST (TrashLinks, ATopTrashThatIsALinkOrAFileIsNeverUsed)
{
    const auto uid = uidText();

    for (const auto* what : { "link", "file", "shared link" })
    {
        test::ScopedTempHome home;
        test::ScopedTempFolder temp;
        const auto drive = trash::resolvedFolder (temp.folder()).getChildFile ("drive");
        const auto decoy = trash::resolvedFolder (temp.folder()).getChildFile ("decoy");
        ASSERT_TRUE (drive.getChildFile ("presets").createDirectory());
        ASSERT_TRUE (decoy.createDirectory());

        // Three decoys: .Trash-<uid> as a link, .Trash-<uid> as a regular file, or .Trash as a
        // link with .Trash-<uid> blocked by a file. In each, no top trash can be used.
        if (juce::String (what) == "link")
            makeLink (decoy, drive.getChildFile (".Trash-" + uid));
        else if (juce::String (what) == "file")
            ASSERT_TRUE (drive.getChildFile (".Trash-" + uid).replaceWithText ("not a folder"));
        else
        {
            makeLink (decoy, drive.getChildFile (".Trash"));
            ASSERT_TRUE (drive.getChildFile (".Trash-" + uid).replaceWithText ("not a folder"));
        }

        // The presets folder links onto the second drive, so the file lies on the drive whose
        // trashes are unusable.
        makeLink (drive.getChildFile ("presets"), home.folder().getChildFile (".config/Vesk/Presets"));
        const auto file = home.folder().getChildFile (".config/Vesk/Presets/Warm.xml");
        ASSERT_TRUE (file.replaceWithText ("mine"));

        // The rules then allow the home trash: the file is copied there and removed.
        juce::String reason;
        ASSERT_TRUE (trash::moveToTrash (file, homeTrash (home), secondDriveAt (drive), &reason)) << what << ": " << reason;
        EXPECT_FALSE (file.exists()) << what;
        EXPECT_EQ (homeTrash (home).getChildFile ("files/Warm.xml").loadFileAsString(), "mine") << what;
        EXPECT_EQ (recordPath (homeTrash (home), "Warm.xml"), file.getFullPathName()) << what;
        // The decoy stays empty, so nothing was written through any of the links.
        EXPECT_EQ (decoy.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << what;
    }
}

TEST (TrashLinks, WithNoTrashAnywhereTheFileIsKept)
{
    const auto uid = uidText();
    test::ScopedTempHome home;
    test::ScopedTempFolder temp;
    const auto drive = trash::resolvedFolder (temp.folder()).getChildFile ("drive");
    ASSERT_TRUE (drive.getChildFile ("presets").createDirectory());
    // A file blocks the drive's per-user trash, and the drive has no shared .Trash.
    ASSERT_TRUE (drive.getChildFile (".Trash-" + uid).replaceWithText ("not a folder"));
    makeLink (drive.getChildFile ("presets"), home.folder().getChildFile ("Presets"));

    const auto file = home.folder().getChildFile ("Presets/Warm.xml");
    ASSERT_TRUE (file.replaceWithText ("mine"));

    // No home trash either (a file where it should be).
    ASSERT_TRUE (homeTrash (home).getParentDirectory().createDirectory());
    ASSERT_TRUE (homeTrash (home).replaceWithText ("not a folder"));
    juce::String reason;
    // With both trashes blocked the call fails, and the file stays where it was.
    EXPECT_FALSE (trash::moveToTrash (file, homeTrash (home), secondDriveAt (drive), &reason));
    EXPECT_EQ (reason, "no trash folder on its drive: a file is where its folder should be");
    EXPECT_EQ (file.loadFileAsString(), "mine");

    // Nor when there is no user folder at all; and a link is never copied across.
    EXPECT_FALSE (trash::moveToTrash (file, juce::File(), secondDriveAt (drive), &reason));
    EXPECT_EQ (file.loadFileAsString(), "mine");

    // Removing the blocker makes the home trash usable, so only the link rule can stop the next
    // move.
    ASSERT_TRUE (homeTrash (home).deleteFile());
    const auto linked = home.folder().getChildFile ("Presets/Linked.xml");
    // Linked.xml becomes a link to Warm.xml, inside the same linked presets folder on the second
    // drive.
    ASSERT_TRUE (file.createSymbolicLink (linked, false));
    // Reaching the home trash would mean copying across drives, which a link never is; the link
    // stays and nothing is copied.
    EXPECT_FALSE (trash::moveToTrash (linked, homeTrash (home), secondDriveAt (drive), &reason));
    EXPECT_TRUE (isLink (linked));
    EXPECT_FALSE (homeTrash (home).getChildFile ("files/Linked.xml").exists());
}

TEST (TrashLinks, ConfigLinkedToARealSecondDrive)
{
    // A file system of its own that the test may write to (a tmpfs, usually).
    test::ScopedTempHome home;
    dev_t homeDevice {};
    // The home's device, used to tell a second file system apart.
    ASSERT_TRUE (trash::deviceOf (home.folder(), homeDevice));
    juce::File drive;

    for (const auto* candidate : { "/dev/shm", "/run/shm" })
    {
        dev_t device {};
        const juce::File folder (candidate);

        // A candidate needs a device other than the home's and write access; the first one that
        // meets both is used.
        if (trash::deviceOf (folder, device) && device != homeDevice && ::access (candidate, W_OK) == 0)
        {
            drive = trash::resolvedFolder (folder);
            break;
        }
    }

    if (drive == juce::File())
        GTEST_SKIP() << "no second file system this test may write to (/dev/shm is missing, read-only or on the same drive)";

    // The top is found with the real device lookup, as platform::moveToTrash itself works on real
    // devices.
    const auto top = trash::driveTopOf (drive, trash::deviceOf);
    // Random names keep runs apart from each other and from other files on the shared file system.
    const auto dotfiles = drive.getChildFile ("vesk-dotfiles-" + juce::Uuid().toString());
    makeLink (dotfiles, home.folder().getChildFile (".config"));
    const auto folder = home.folder().getChildFile (".config/Vesk/Presets");
    ASSERT_TRUE (folder.createDirectory());
    const auto name = "Warm-" + juce::Uuid().toString() + ".xml";
    const auto file = folder.getChildFile (name);
    ASSERT_TRUE (file.replaceWithText ("mine"));

    const auto topTrash = top.getChildFile (".Trash-" + uidText());
    // Remembered so the cleanup below removes the top trash only when this test created it.
    const auto topTrashWasThere = topTrash.exists();

    juce::String reason;
    // The public call, with the real devices and the temporary home; where the file landed is
    // looked up afterwards.
    const auto moved = platform::moveToTrash (file, &reason);

    // Where it went (the drive's top trash, or the home trash when the top cannot take one).
    juce::File trashFolder;
    // The candidates are checked in turn. If none holds the file, trashFolder stays empty and the
    // reads below find nothing.
    for (const auto& candidate : { top.getChildFile (".Trash").getChildFile (uidText()), top.getChildFile (".Trash-" + uidText()), homeTrash (home) })
        if (candidate.getChildFile ("files").getChildFile (name).existsAsFile())
            trashFolder = candidate;

    // The contents and record are read and everything removed before the assertions, so a failing
    // assertion leaves nothing behind on the shared file system.
    const auto kept = trashFolder.getChildFile ("files").getChildFile (name).loadFileAsString();
    const auto record = recordPath (trashFolder, name);
    trashFolder.getChildFile ("files").getChildFile (name).deleteFile();
    trashFolder.getChildFile ("info").getChildFile (name + ".trashinfo").deleteFile();
    dotfiles.deleteRecursively();

    // A trash folder made for the test goes again (while nothing else was put in it).
    if (! topTrashWasThere)
        for (const auto* below : { "files", "info", "" })
            ::rmdir (topTrash.getChildFile (below).getFullPathName().toRawUTF8());

    ASSERT_TRUE (moved) << reason;
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (kept, "mine");

    // Only a top trash records the path relative to the drive's top; the home trash record holds
    // an absolute path.
    if (trashFolder != homeTrash (home))
    {
        // E.g. <dotfiles folder>/Vesk/Presets/Warm-<uuid>.xml, taken relative to the top.
        EXPECT_EQ (record, dotfiles.getRelativePathFrom (top) + "/Vesk/Presets/" + name);
    }
}
#endif
