// The user's files replaced whole keep what the user made of them: their permission bits, and
// for the settings and favourites a link to a file kept elsewhere (a dotfiles repository).

#include "model/AppDataFolder.h"
#include "model/Favourites.h"
#include "model/PresetLibrary.h"
#include "model/PresetPackInstaller.h"
#include "model/SafeFileWriter.h"
#include "model/Sha256.h"
#include "model/StoryShapeFiles.h"
#include "model/UserSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;

namespace
{
// stat follows links, so for a link it reports the mode of the file it leads to. Only the nine
// permission bits are kept, and -1 means stat failed.
int permissionsOf (const juce::File& file)
{
    struct stat info
    {
    };

    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}

// Writes the text with CRLF line endings, then sets the mode with chmod. This gives each file a
// known starting mode whatever the umask.
void writeFile (const juce::File& f, const juce::String& text, int permissions)
{
    ASSERT_TRUE (f.getParentDirectory().createDirectory());
    ASSERT_TRUE (f.replaceWithText (text, false, false, "\r\n"));
    ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), (mode_t) permissions), 0);
}

/** The hidden temporary files (of any write) in a folder. */
juce::StringArray temporaryFilesIn (const juce::File& folder)
{
    juce::StringArray names;

    // The search matches hidden names containing "_temp", the form built below as
    // ".name_temp1a.ext". Only the folder itself is searched, not its subfolders.
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".*_temp*"))
        names.add (f.getFileName());

    return names;
}

/** The writes of ui.settings and favourites.txt, each with the reason it gave when refused, and
    a reader of what the write stores. */
struct SharedFileWrite
{
    // The name of both the file in the application-data folder and the kept file it may link to.
    const char* fileName;
    // Performs one save and fills the string with the reason it gave when refused.
    std::function<bool (juce::String&)> write;
    // What the kept file must hold after the save, starting from "skin=1\r\nauthor=Jo".
    const char* contentAfter;
    std::function<bool()> readsWhatWasWritten;
};

// The skin save replaces the skin line and keeps the author line. The favourites save keeps both
// existing lines as keys and appends "F:Synced Throw".
const SharedFileWrite sharedFileWrites[] = {
    { "ui.settings", [] (juce::String& reason)
      { return saveSkinIndex (3, &reason); },
      "skin=3\r\nauthor=Jo",
      []
      { return loadSkinIndex() == 3; } },
    { "favourites.txt", [] (juce::String& reason)
      {
          FavouritesList list;
          bool saved = false;
          // The callback receives the UserFileWrite result. saved and failure are copied out of it
          // so the outer lambda can return them.
          list.toggleFavourite (false, "Synced Throw", [&] (const UserFileWrite& write)
                                {
                                    saved = write.saved;
                                    reason = write.failure; });
          return saved; },
      "skin=1\r\nauthor=Jo\r\nF:Synced Throw",
      []
      {
          // A fresh list reads the file again, so this checks what reached the disk.
          FavouritesList list;
          return list.isFavourite (false, "Synced Throw");
      } },
};
} // namespace

TEST (UserFilePermissions, AReplacedFileKeepsItsPermissionBits)
{
    test::ScopedTempFolder tmp;

    // The modes include read-only 0400 and executable 0755. Each must come through the replacement
    // unchanged.
    for (const auto permissions : { 0600, 0640, 0604, 0644, 0400, 0755 })
    {
        // The name carries the mode in octal, such as "file 640", so each case has a file of its
        // own.
        const auto target = tmp.folder().getChildFile ("file " + juce::String::formatted ("%o", permissions));
        writeFile (target, "old", permissions);
        juce::String reason;
        ASSERT_TRUE (writeTextFileAtomically (target, "new", &reason)) << reason;
        EXPECT_EQ (target.loadFileAsString(), "new");
        EXPECT_EQ (permissionsOf (target), permissions) << std::oct << permissions;
    }

    // None of the writes leaves a temporary file behind.
    EXPECT_TRUE (temporaryFilesIn (tmp.folder()).isEmpty());
}

TEST (UserFilePermissions, EveryWriterOfTheUsersFilesKeepsAPrivateFilePrivate)
{
    test::ScopedTempHome home;
    const auto folder = home.appDataFolder();
    const float values[3] = { 0.1f, 0.5f, 0.9f };
    StoryFileData story;
    story.count = 1;

    struct Case
    {
        const char* what;
        const char* file; // below the application-data folder
        std::function<void()> write;
    };

    // Each case is one writer of the user's files. The path is relative to the application-data
    // folder.
    const Case cases[] = {
        { "skin", "ui.settings", []
          { EXPECT_TRUE (saveSkinIndex (2)); } },
        { "author", "ui.settings", []
          { setDefaultAuthor ("Ann"); } },
        { "favourites", "favourites.txt", []
          {
              FavouritesList favourites;
              favourites.toggleFavourite (false, "Synced Throw");
          } },
        { "preset", "Presets/Warm.xml", []
          { EXPECT_EQ (writePresetFile ("Warm", juce::ValueTree ("PARAMS"), {}, false), "Warm"); } },
        { "story", "Stories/Tale.story", [&story]
          { EXPECT_TRUE (writeStoryFile ("Tale", story)); } },
        { "shape", "Shapes/Ramp.shape", [&values]
          { EXPECT_TRUE (saveShapeFile ("Ramp", values, 3, 0.0f, 1.0f)); } },
        { "preset pack", "Presets/Pack/A.xml", []
          {
              // "old" as a version of the pack shipped it: the pack's to update.
              const auto oldHash = sha256Hex ("old", 3).toStdString();
              // The shipped list gives "Pack/A.xml" the hash of "old", so the installer treats the
              // file on disk as the pack's own and replaces it.
              const std::vector<ShippedPackFile> shipped { { 1, "Pack/A.xml", oldHash.c_str() } };
              juce::ZipFile::Builder builder;
              // The archive holds "new" under the same path. The 9 is the compression level passed
              // to the builder.
              builder.addEntry (new juce::MemoryInputStream ("new", 3, true), 9, "Pack/A.xml", juce::Time::getCurrentTime());
              juce::MemoryOutputStream zip;
              builder.writeToStream (zip, nullptr);
              // written counts the files the installer replaced, one here.
              EXPECT_EQ (installPresetPackArchive (zip.getData(), zip.getDataSize(), shipped).written, 1);
          } },
    };

    // Every file starts as "old" with 0600. After its writer runs, the content must differ and the
    // mode must still be 0600.
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.file);
        writeFile (file, "old", 0600);
        c.write();
        EXPECT_NE (file.loadFileAsString(), "old") << c.what;
        EXPECT_EQ (permissionsOf (file), 0600) << c.what;
    }
}

TEST (LinkedUserFiles, SettingsAndFavouritesLinkedFromElsewhereStayLinkedAndTheFileTheyLeadToIsReplaced)
{
    for (const auto& w : sharedFileWrites)
    {
        for (const auto* how : { "absolute", "relative", "two links" })
        {
            test::ScopedTempHome home;
            forgetUnreadableFiles();
            ASSERT_TRUE (ensureAppDataFolder());
            const auto dotfiles = home.folder().getChildFile ("dotfiles/vesk");
            const auto kept = dotfiles.getChildFile (w.fileName);
            const auto link = home.appDataFolder().getChildFile (w.fileName);
            // The kept file starts private with settings text, which the favourites reader takes
            // as two keys.
            writeFile (kept, "skin=1\r\nauthor=Jo", 0600);

            if (juce::String (how) == "absolute")
            {
                ASSERT_TRUE (kept.createSymbolicLink (link, false));
            }
            else if (juce::String (how) == "relative")
            {
                // The relative target starts with "../". The writer must resolve it from the
                // link's folder, not from the working directory.
                const auto relative = kept.getRelativePathFrom (link.getParentDirectory());
                ASSERT_TRUE (relative.startsWith ("../"));
                ASSERT_EQ (::symlink (relative.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
            }
            else
            {
                // Two hops, the link to "between" and "between" to the kept file. The writer must
                // follow the whole chain.
                const auto between = home.folder().getChildFile ("between");
                ASSERT_TRUE (kept.createSymbolicLink (between, false));
                ASSERT_TRUE (between.createSymbolicLink (link, false));
            }

            // The link's own target text is saved so the test can check that the write leaves it
            // exactly as it was.
            const auto linkTarget = link.getNativeLinkedTarget();

            // Temporary files an earlier write left, beside the link and beside the file.
            const auto stale = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (staleTemporaryFileSeconds + 30);
            const auto leftBesideLink = home.appDataFolder().getChildFile ("." + link.getFileNameWithoutExtension() + "_temp1a" + link.getFileExtension());
            const auto leftBesideFile = dotfiles.getChildFile ("." + kept.getFileNameWithoutExtension() + "_temp2b" + kept.getFileExtension());

            for (const auto& left : { leftBesideLink, leftBesideFile })
            {
                ASSERT_TRUE (left.replaceWithText ("partial"));
                ASSERT_TRUE (left.setLastModificationTime (stale));
            }

            juce::String reason;
            // After the save, the link is still a link with the same target. The kept file holds
            // the new content with 0600, the reader sees it, and no temporary file remains beside
            // either.
            EXPECT_TRUE (w.write (reason)) << w.fileName << " " << how << ": " << reason;

            EXPECT_TRUE (link.isSymbolicLink()) << w.fileName << " " << how;
            EXPECT_EQ (link.getNativeLinkedTarget(), linkTarget) << w.fileName << " " << how;
            EXPECT_EQ (kept.loadFileAsString(), w.contentAfter) << w.fileName << " " << how;
            EXPECT_EQ (permissionsOf (kept), 0600) << w.fileName << " " << how;
            EXPECT_TRUE (w.readsWhatWasWritten()) << w.fileName << " " << how;
            EXPECT_TRUE (temporaryFilesIn (home.appDataFolder()).isEmpty()) << w.fileName << " " << how;
            EXPECT_TRUE (temporaryFilesIn (dotfiles).isEmpty()) << w.fileName << " " << how;
        }
    }

    forgetUnreadableFiles();
}

TEST (LinkedUserFiles, ALinkToAnythingButAFileIsRefusedAndLeftAsItIs)
{
    struct Kind
    {
        const char* what;
        // The words after "is" in the refusal, compared exactly below.
        const char* problem;
        std::function<void (const juce::File& link, const juce::File& place)> make;
    };

    const Kind kinds[] = {
        { "folder", "a link to a folder, not to a file", [] (const juce::File& link, const juce::File& place)
          {
              ASSERT_TRUE (place.createDirectory());
              ASSERT_TRUE (place.createSymbolicLink (link, false));
          } },
        { "named pipe", "a link to something that is not a file", [] (const juce::File& link, const juce::File& place)
          {
              ASSERT_EQ (::mkfifo (place.getFullPathName().toRawUTF8(), 0600), 0);
              ASSERT_TRUE (place.createSymbolicLink (link, false));
          } },
        { "nothing", "a link to nothing that exists", [] (const juce::File& link, const juce::File& place)
          { ASSERT_TRUE (place.createSymbolicLink (link, false)); } },
        { "circle", "a link that leads round in a circle", [] (const juce::File& link, const juce::File& place)
          {
              // Each call makes a link at its argument leading to the file it is called on. Here
              // "elsewhere" leads to the link, and the link leads back to "elsewhere".
              ASSERT_TRUE (link.createSymbolicLink (place, false));
              ASSERT_TRUE (place.createSymbolicLink (link, false));
          } },
    };

    for (const auto& w : sharedFileWrites)
    {
        for (const auto& kind : kinds)
        {
            test::ScopedTempHome home;
            forgetUnreadableFiles();
            ASSERT_TRUE (ensureAppDataFolder());
            const auto link = home.appDataFolder().getChildFile (w.fileName);
            const auto place = home.folder().getChildFile ("elsewhere");
            kind.make (link, place);
            const auto linkTarget = link.getNativeLinkedTarget();

            juce::String reason;
            EXPECT_FALSE (w.write (reason)) << w.fileName << " " << kind.what;
            // The reason is the quoted file name followed by " is " and the problem, e.g.
            // "\"ui.settings\" is a link to a folder, not to a file".
            EXPECT_EQ (reason, "\"" + juce::String (w.fileName) + "\" is " + kind.problem) << kind.what;
            EXPECT_TRUE (link.isSymbolicLink()) << w.fileName << " " << kind.what;
            EXPECT_EQ (link.getNativeLinkedTarget(), linkTarget) << w.fileName << " " << kind.what;
            EXPECT_TRUE (temporaryFilesIn (home.appDataFolder()).isEmpty()) << w.fileName << " " << kind.what;

            // The writer itself refuses it too, saying what the link leads to.
            const char byte = 'x';
            // Called directly with followIt, the writer gives the shorter "it is ..." form.
            // linkedFileProblem gives the problem alone.
            EXPECT_FALSE (writeFileAtomically (link, &byte, 1, &reason, LinkAtTarget::followIt)) << kind.what;
            EXPECT_EQ (reason, "it is " + juce::String (kind.problem)) << kind.what;
            EXPECT_EQ (linkedFileProblem (link), kind.problem) << kind.what;

            // The reader finds nothing there, and never opens the pipe (which would wait for a writer).
            auto read = std::async (std::launch::async, w.readsWhatWasWritten);

            if (read.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
            {
                // Opening the pipe for writing without blocking releases a reader stuck opening
                // it. read.wait() can then return and the test fails instead of hanging.
                const auto writer = ::open (place.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                read.wait();
                ::close (writer);
                FAIL() << w.fileName << ": the reader opened the pipe";
            }

            // For every kind, the reader reports that it found nothing written.
            EXPECT_FALSE (read.get()) << w.fileName << " " << kind.what;

            if (juce::String (kind.what) == "folder")
            {
                // The folder the link leads to stays empty: no visible entry and no hidden
                // temporary file.
                EXPECT_EQ (place.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles) + temporaryFilesIn (place).size(), 0);
            }
            else if (juce::String (kind.what) == "nothing")
            {
                // The writer did not create the missing file the link leads to.
                EXPECT_FALSE (place.exists());
            }
        }
    }

    forgetUnreadableFiles();
}
