/*
 * Tests UserLibrary, which shows changes to favourites, the skin index and the default author at
 * once, stores them on a background worker under a lock file, and reports each result through a
 * callback on the message thread. Each test runs inside a ScopedTempHome, so the user files are
 * its own. settle waits for the worker and then dispatches messages, so the callbacks have run by
 * the time a test checks them. OtherProgramsLock takes the lock file from its own descriptor, the
 * way another process would. The tests cover the first pack install, storing and silence when the
 * library is destroyed, undoing a failed change, timeouts under a held lock, and a lock path that
 * is not a regular file.
 */
#include "model/AppDataFolder.h"
#include "model/Favourites.h"
#include "model/SafeFileWriter.h"
#include "model/UserFileLock.h"
#include "model/UserSettings.h"
#include "processor/UserLibrary.h"
#include "support/MessageQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vesk;

namespace
{
// Waits for the worker before dispatching, because results are posted as messages only after their
// store finishes; dispatching first would find nothing queued.
void settle (UserLibrary& library)
{
    library.waitForChanges();
    test::dispatchMessages();
}

/** The lock of the user's files held as another program holds it: locked on a descriptor of its
    own, until release. */
class OtherProgramsLock
{
public:
    // O_CREAT makes the lock file if it is missing. A flock lock belongs to its own open file, so
    // this descriptor conflicts with the library's even within one process.
    OtherProgramsLock()
        : descriptor (::open (userFilesLockFile().getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        // LOCK_NB makes the attempt fail at once if the lock is already held, leaving holds()
        // false instead of blocking the test.
        locked = descriptor >= 0 && ::flock (descriptor, LOCK_EX | LOCK_NB) == 0;
    }

    ~OtherProgramsLock() { release(); }

    bool holds() const noexcept { return locked; }

    // Closing the descriptor drops the flock. Setting it to -1 makes a later call, such as the
    // destructor's after an explicit release, do nothing.
    void release()
    {
        if (descriptor >= 0)
            ::close (descriptor);

        descriptor = -1;
        locked = false;
    }

private:
    // -1 when open failed or after release; otherwise the open lock file.
    int descriptor;
    bool locked = false;
};

// Elapsed wall time in seconds as a double, for comparing against limits such as 3.5.
double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

// First block: the pack install is only ordered, since no message is dispatched, yet a preset scan
// still returns presets, so the scan waits for the pack. Second block: a library destroyed before
// the install ran still leaves a non-empty Presets folder.
TEST (UserLibrary, APresetScanWaitsForThePackAndALibraryGoneUnstartedInstallsIt)
{
    {
        test::ScopedTempHome home;
        UserLibrary library; // its installation is ordered, not run: no message was dispatched
        EXPECT_FALSE (library.scanPresets().isEmpty());
    }

    {
        test::ScopedTempHome home;
        const auto presets = home.appDataFolder().getChildFile ("Presets");
        {
            UserLibrary library;
        }
        EXPECT_TRUE (presets.isDirectory());
        EXPECT_GT (presets.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

// Changes show as soon as they are made; the stores run on the worker and their callbacks only run
// once messages are dispatched.
TEST (UserLibrary, ChangesShowAtOnceAndAreStoredInTheBackground)
{
    test::ScopedTempHome home;
    const auto preset = home.appDataFolder().getChildFile ("Presets/Pads/Glass.xml");
    ASSERT_TRUE (preset.getParentDirectory().createDirectory());
    ASSERT_TRUE (preset.create());
    UserLibrary library;
    const auto storedAuthor = getDefaultAuthor();
    int reported = 0;
    juce::String failures;
    // failures collects both the failure text and the unlocked reason, so staying empty means
    // every store was saved under the lock.
    const auto done = [&] (const UserFileWrite& result)
    {
        ++reported;
        failures += result.failure + result.unlockedReason;
    };

    // No author has been set yet, so saves have no author to use.
    EXPECT_EQ (library.authorForSaves(), nullptr);
    library.toggleFavourite (true, "Pads/Glass", done);
    library.storeSkinIndex (4, done);
    // The surrounding spaces are trimmed, as the reads of "Ada" below show.
    library.setDefaultAuthor (" Ada ");

    // Shown before anything is stored; the results come on the message thread.
    EXPECT_TRUE (library.isFavourite (true, "Pads/Glass"));
    EXPECT_EQ (library.defaultAuthor(), "Ada");
    ASSERT_NE (library.authorForSaves(), nullptr);
    EXPECT_EQ (*library.authorForSaves(), "Ada");
    library.waitForChanges();
    // The worker has finished, but its results are still queued as messages, so no callback has
    // run.
    EXPECT_EQ (reported, 0);

    test::dispatchMessages();
    // Two callbacks: the favourite and the skin index. The author change takes none.
    EXPECT_EQ (reported, 2);
    EXPECT_EQ (failures, "");
    // The author stored before this test differs from "Ada", so reading "Ada" back proves the
    // store changed it.
    EXPECT_NE (storedAuthor, "Ada");
    EXPECT_EQ (getDefaultAuthor(), "Ada");
    EXPECT_EQ (loadSkinIndex(), 4);

    FavouritesList file;
    file.load();
    // A user favourite is stored with the prefix "U:" before its path.
    EXPECT_EQ (file.keys(), juce::StringArray ("U:Pads/Glass"));

    // A second toggle of the same key removes it, and the favourites file is left empty.
    library.toggleFavourite (true, "Pads/Glass", done);
    settle (library);
    EXPECT_FALSE (library.isFavourite (true, "Pads/Glass"));
    file.load();
    EXPECT_TRUE (file.keys().isEmpty());
}

// Twenty-one changes queued, then the library is destroyed: its destructor still stores them all,
// but dispatching afterwards runs none of the callbacks.
TEST (UserLibrary, ALibraryGoneWithChangesQueuedStoresThemAndReportsNothing)
{
    test::ScopedTempHome home;
    bool told = false;

    {
        UserLibrary library;

        for (int i = 0; i < 20; ++i)
            library.toggleFavourite (false, "Program " + juce::String (i), [&told] (const UserFileWrite&)
                                     { told = true; });

        library.storeSkinIndex (2, [&told] (const UserFileWrite&)
                                { told = true; });
    }

    FavouritesList file;
    file.load();
    EXPECT_EQ (file.keys().size(), 20);
    EXPECT_EQ (loadSkinIndex(), 2);
    test::dispatchMessages();
    EXPECT_FALSE (told);
}

// The favourites file's path is made a folder, so it cannot be read. The favourite is shown at
// first and withdrawn once the store fails, and the callback gives the reason.
TEST (UserLibrary, AChangeThatCannotBeStoredIsUndoneAndSaysWhy)
{
    test::ScopedTempHome home;
    forgetUnreadableFiles();
    ASSERT_TRUE (ensureAppDataFolder());
    ASSERT_TRUE (favouritesFile().createDirectory());
    UserLibrary library;
    juce::String failure;

    library.toggleFavourite (false, "Synced Throw", [&failure] (const UserFileWrite& result)
                             { failure = result.failure; });
    EXPECT_TRUE (library.isFavourite (false, "Synced Throw"));

    settle (library);
    EXPECT_FALSE (library.isFavourite (false, "Synced Throw"));
    EXPECT_EQ (failure, "\"favourites.txt\" cannot be read");
    forgetUnreadableFiles();
}

// With the lock held elsewhere, six queued changes must all fail and be reported. The first one
// waits, and the rest fail without waiting, so the total stays under 3.5 seconds.
TEST (UserLibrary, ALockAnotherProgramHoldsHoldsUpOnlyTheFirstOfTheChangesQueued)
{
    test::ScopedTempHome home;
    UserLibrary library;
    // Waiting for the pack first keeps its own store from being the change that waits on the lock.
    library.waitForPack(); // it stores its version under the lock too
    OtherProgramsLock other;
    ASSERT_TRUE (other.holds());

    std::vector<UserFileWrite> results;
    const auto collect = [&results] (const UserFileWrite& result)
    { results.push_back (result); };

    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < 5; ++i)
        library.toggleFavourite (false, "Program " + juce::String (i), collect);

    library.storeSkinIndex (2, collect);
    library.waitForChanges();
    const auto waited = secondsSince (start);
    test::dispatchMessages();

    // The first change waits its full time; the others, made before that ran out, fail at once
    // (not after two seconds each, twelve in all), each one told.
    EXPECT_LT (waited, 3.5);
    ASSERT_EQ (results.size(), 6u);

    for (const auto& result : results)
    {
        EXPECT_FALSE (result.saved);
        EXPECT_EQ (result.failure, "another program holds the settings lock");
    }

    // Each failed favourite is withdrawn from what the library shows.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (library.isFavourite (false, "Program " + juce::String (i))) << i;

    // A change made after that waits again, and is stored once the other program lets go.
    std::thread releaser ([&other]
                          {
                              std::this_thread::sleep_for (std::chrono::milliseconds (300));
                              other.release(); });
    library.toggleFavourite (false, "Later", collect);
    settle (library);
    releaser.join();

    ASSERT_EQ (results.size(), 7u);
    EXPECT_TRUE (results.back().saved) << results.back().failure;
    EXPECT_TRUE (library.isFavourite (false, "Later"));
    // The skin index of 2 failed above and was not stored later, so it reads back as -1.
    EXPECT_EQ (loadSkinIndex(), -1);
}

// Eleven changes queued under a held lock with empty callbacks. Destroying the library must return
// in under 2.5 seconds and store none of them.
TEST (UserLibrary, ClosingWhileAnotherProgramHoldsTheLockWaitsForOneChangeAtMost)
{
    test::ScopedTempHome home;
    auto library = std::make_unique<UserLibrary>();
    library->waitForPack();
    OtherProgramsLock other;
    ASSERT_TRUE (other.holds());

    for (int i = 0; i < 10; ++i)
        library->toggleFavourite (false, "Program " + juce::String (i), {});

    library->storeSkinIndex (2, {});

    const auto start = std::chrono::steady_clock::now();
    // The destructor runs here; the time it takes is what the check below bounds.
    library.reset();
    EXPECT_LT (secondsSince (start), 2.5); // one wait of two seconds, not eleven

    other.release();
    FavouritesList file;
    file.load();
    EXPECT_TRUE (file.keys().isEmpty());
    EXPECT_EQ (loadSkinIndex(), -1);
}

// For each case the lock path is made into something other than a regular file. Both changes must
// be saved, each carrying the same unlocked reason, and the path must be left as it was.
TEST (UserLibrary, ChangesStoredWithoutTheSettingsLockSaySo)
{
    // Something other than a file where the lock file belongs: the changes go ahead, guarded only
    // within this process, and each says so where it was made.
    const struct
    {
        // Shown in failure messages to tell the cases apart.
        const char* what;
        // Creates the non-file at the given lock path and returns whether it succeeded.
        std::function<bool (const juce::File&)> make;
    } cases[] = {
        { "folder", [] (const juce::File& f)
          { return f.createDirectory().wasOk(); } },
        { "named pipe", [] (const juce::File& f)
          { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "link", [] (const juce::File& f)
          { return f.getSiblingFile ("elsewhere").replaceWithText ("x") && f.getSiblingFile ("elsewhere").createSymbolicLink (f, true); } },
    };

    for (const auto& c : cases)
    {
        test::ScopedTempHome home;
        ASSERT_TRUE (ensureAppDataFolder());
        // If the case cannot create its kind of path here, the test stops with the case named.
        ASSERT_TRUE (c.make (userFilesLockFile())) << c.what;

        UserLibrary library;
        std::vector<UserFileWrite> results;
        const auto collect = [&results] (const UserFileWrite& result)
        { results.push_back (result); };

        library.toggleFavourite (false, "Synced Throw", collect);
        library.storeSkinIndex (3, collect);
        settle (library);

        ASSERT_EQ (results.size(), 2u) << c.what;

        for (const auto& result : results)
        {
            EXPECT_TRUE (result.saved) << c.what << ": " << result.failure;
            EXPECT_EQ (result.unlockedReason, "\".lock\" in the settings folder is not a file") << c.what;
        }

        EXPECT_TRUE (library.isFavourite (false, "Synced Throw")) << c.what;
        EXPECT_EQ (loadSkinIndex(), 3) << c.what;

        // Left as it was.
        struct stat after
        {
        };
        // lstat does not follow links, so the link case is checked as the link itself. It does not
        // look through to the regular file the link points at.
        ASSERT_EQ (::lstat (userFilesLockFile().getFullPathName().toRawUTF8(), &after), 0) << c.what;
        EXPECT_FALSE (S_ISREG (after.st_mode)) << c.what;
    }
}
