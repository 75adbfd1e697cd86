// ui.settings and favourites.txt shared by several instances and processes.

#include "model/AppDataFolder.h"
#include "model/Favourites.h"
#include "model/PresetLibrary.h"
#include "model/SafeFileWriter.h"
#include "model/UserFileLock.h"
#include "model/UserSettings.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/MessageQueue.h"
#include "support/ReplacingWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vesk;

namespace
{
/** The second processes of a test, started from the helper program in one mode each; they begin
    their changes together when go() makes the file they wait for. */
class HelperProcesses
{
public:
    explicit HelperProcesses (const juce::File& folder)
        : goFile (folder.getChildFile ("go")) {}

    void start (juce::StringArray arguments)
    {
        arguments.insert (0, VESK_USER_FILES_HELPER);
        arguments.insert (2, goFile.getFullPathName());
        auto process = std::make_unique<juce::ChildProcess>();
        ASSERT_TRUE (process->start (arguments, juce::ChildProcess::wantStdErr)) << arguments.joinIntoString (" ");
        processes.push_back (std::move (process));
    }

    void go() { ASSERT_TRUE (goFile.create()); }

    /** Waits for every process; true when each stored all its changes. */
    bool finishedWell()
    {
        bool well = true;

        for (auto& process : processes)
        {
            const auto finished = process->waitForProcessToFinish (120000) && process->getExitCode() == 0;

            if (! finished)
                ADD_FAILURE() << "a helper failed: " << process->readAllProcessOutput();

            well = finished && well;
        }

        return well;
    }

private:
    juce::File goFile;
    std::vector<std::unique_ptr<juce::ChildProcess>> processes;
};

std::set<juce::String> favouriteKeysInFile()
{
    FavouritesList list;
    list.load();
    const auto keys = list.keys();
    return { keys.begin(), keys.end() };
}

/** Preset files prefix + 0 ... count - 1 (empty), so that they can be starred. */
void makePresets (const juce::String& prefix, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const auto file = ensurePresetsFolder().getChildFile (prefix + juce::String (i) + ".xml");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.create());
    }
}

/** Waits for a processor's changes of the user's files and takes their results in. */
void settle (TavrinAudioProcessor& p)
{
    p.library().waitForUserFileChanges();
    test::dispatchMessages();
}
} // namespace

TEST (SharedUserFiles, ReadsOverlappingAnotherWritersReplacesLeaveTheFilesWritable)
{
    test::ScopedTempHome home;
    forgetUnreadableFiles();
    ASSERT_TRUE (ensureAppDataFolder());
    const auto settings = uiSettingsFile();
    const auto favourites = favouritesFile();
    ASSERT_TRUE (settings.replaceWithText ("skin=1"));
    ASSERT_TRUE (favourites.replaceWithText ("F:A"));

    {
        test::ReplacingWriter settingsWriter (settings, "skin=1\r\npacks=5", "skin=2\r\npacks=5");
        test::ReplacingWriter favouritesWriter (favourites, "F:A", "F:A\r\nF:B");

        for (int reads = 0; reads < 4000 || settingsWriter.replacements() < 1000 || favouritesWriter.replacements() < 1000; ++reads)
        {
            const auto skin = loadSkinIndex();
            ASSERT_TRUE (skin == 1 || skin == 2) << skin;
            FavouritesList list;
            ASSERT_TRUE (list.isFavourite (false, "A"));

            if (reads > 1000000)
                break;
        }
    }

    // Nothing was remembered as unreadable: later changes land.
    EXPECT_TRUE (mayRewriteFile (settings));
    EXPECT_TRUE (mayRewriteFile (favourites));
    EXPECT_TRUE (writeUiSetting ("skin", "4"));
    EXPECT_EQ (loadSkinIndex(), 4);

    FavouritesList list;
    list.toggleFavourite (false, "C");
    EXPECT_TRUE (favourites.loadFileAsString().endsWith ("F:C"));
    forgetUnreadableFiles();
}

TEST (SharedUserFiles, TwoProcessesStarringThreeHundredKeysEachKeepAllSixHundred)
{
    test::ScopedTempHome home;
    HelperProcesses helpers (home.folder());
    helpers.start ({ "favourites", "A ", "300" });
    helpers.start ({ "favourites", "B ", "300" });
    helpers.go();
    ASSERT_TRUE (helpers.finishedWell());

    const auto keys = favouriteKeysInFile();
    EXPECT_EQ (keys.size(), 600u);

    for (const auto* prefix : { "F:A ", "F:B " })
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (keys.count (prefix + juce::String (i)), 1u) << prefix << i;
}

TEST (SharedUserFiles, TwoInstancesOnTwoThreadsKeepEveryStar)
{
    // Two lists of one process, each changed from a thread of its own, as two instances whose
    // changes are stored by different threads.
    test::ScopedTempHome home;
    makePresets ("Other/", 300);
    makePresets ("This/", 300);
    std::atomic<int> failed { 0 };
    const auto star = [&failed] (const char* prefix)
    {
        FavouritesList list;

        for (int i = 0; i < 300; ++i)
            list.toggleFavourite (true, prefix + juce::String (i), [&failed] (const UserFileWrite& write)
                                  {
                                      if (! write.saved)
                                          ++failed; });
    };

    std::thread other (star, "Other/");
    star ("This/");
    other.join();

    EXPECT_EQ (failed.load(), 0);
    const auto keys = favouriteKeysInFile();
    EXPECT_EQ (keys.size(), 600u);

    for (const auto* prefix : { "U:Other/", "U:This/" })
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (keys.count (prefix + juce::String (i)), 1u) << prefix << i;
}

TEST (SharedUserFiles, ASettingsLastWriterWinsAndNoOlderValueComesBack)
{
    // Two processes store rising values under keys of their own; this one reads the file all the
    // while. A writer that wrote back a file read before the other's change would bring an older
    // value of the other's key back.
    test::ScopedTempHome home;
    ASSERT_TRUE (ensureAppDataFolder());
    HelperProcesses helpers (home.folder());
    helpers.start ({ "setting", "first", "300" });
    helpers.start ({ "setting", "second", "300" });
    helpers.go();

    std::map<juce::String, int> highest;
    int olderValues = 0;

    for (int reads = 0; reads < 20000; ++reads)
    {
        for (const auto* key : { "first", "second" })
        {
            const auto value = readUiSetting (key).getIntValue();

            if (value < highest[key])
                ++olderValues;

            highest[key] = juce::jmax (highest[key], value);
        }

        if (highest["first"] == 300 && highest["second"] == 300)
            break;
    }

    ASSERT_TRUE (helpers.finishedWell());
    EXPECT_EQ (olderValues, 0);
    EXPECT_EQ (readUiSetting ("first"), "300");
    EXPECT_EQ (readUiSetting ("second"), "300");
}

TEST (SharedUserFiles, ChangesAreStoredWhenTheLockFileCannotBeMade)
{
    // Something else where the lock file would be: the changes of this process are stored unlocked.
    test::ScopedTempHome home;
    ASSERT_TRUE (ensureAppDataFolder());
    ASSERT_TRUE (userFilesLockFile().createDirectory());

    std::thread other ([]
                       {
                           for (int i = 0; i < 100; ++i)
                               writeUiSetting ("other" + juce::String (i), "1"); });

    FavouritesList list;

    for (int i = 0; i < 100; ++i)
        list.toggleFavourite (false, "Key " + juce::String (i));

    other.join();
    EXPECT_EQ (favouriteKeysInFile().size(), 100u);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (readUiSetting ("other" + juce::String (i)), "1") << i;

    EXPECT_TRUE (userFilesLockFile().isDirectory());
}

TEST (SharedUserFiles, TwoProcessorsStarInTheBackgroundAndKeepEveryStar)
{
    test::ScopedTempHome home;
    auto first = std::make_unique<TavrinAudioProcessor>();
    auto second = std::make_unique<TavrinAudioProcessor>();
    int saved = 0;

    for (int i = 0; i < 100; ++i)
    {
        for (auto* p : { first.get(), second.get() })
        {
            const auto name = (p == first.get() ? "First " : "Second ") + juce::String (i);
            p->library().toggleFavourite (false, name, [&saved] (const UserFileWrite& result)
                                          { saved += result.saved ? 1 : 0; });

            // Shown at once, before it is stored.
            ASSERT_TRUE (p->library().isFavourite (false, name)) << name;
        }
    }

    settle (*first);
    settle (*second);
    EXPECT_EQ (saved, 200);
    EXPECT_EQ (favouriteKeysInFile().size(), 200u);

    // Each list follows the file again: a change reads what the other instance stored.
    first->library().toggleFavourite (false, "First 0");
    settle (*first);
    EXPECT_FALSE (first->library().isFavourite (false, "First 0"));
    EXPECT_TRUE (first->library().isFavourite (false, "Second 99"));
}

TEST (SharedUserFiles, AProcessorGoneWithChangesQueuedStoresThemAndNothingArrivesLate)
{
    test::ScopedTempHome home;
    makePresets ("Pads/", 50);
    bool told = false;

    {
        auto p = std::make_unique<TavrinAudioProcessor>();

        for (int i = 0; i < 50; ++i)
            p->library().toggleFavourite (true, "Pads/" + juce::String (i), [&told] (const UserFileWrite&)
                                          { told = true; });

        p->library().storeSkinIndex (3, [&told] (const UserFileWrite&)
                                     { told = true; });
    }

    // Stored by the time the processor was gone; the results were dropped with it.
    EXPECT_EQ (favouriteKeysInFile().size(), 50u);
    EXPECT_EQ (loadSkinIndex(), 3);
    test::dispatchMessages();
    EXPECT_FALSE (told);
}

TEST (SharedUserFiles, AChangeThatCannotBeStoredIsUndoneOnScreenAndSaysWhy)
{
    test::ScopedTempHome home;
    forgetUnreadableFiles();
    ASSERT_TRUE (ensureAppDataFolder());
    ASSERT_TRUE (favouritesFile().createDirectory());
    ASSERT_TRUE (uiSettingsFile().createDirectory());

    auto p = std::make_unique<TavrinAudioProcessor>();
    juce::String starFailure, skinFailure;
    p->library().toggleFavourite (false, "Synced Throw", [&starFailure] (const UserFileWrite& result)
                                  { starFailure = result.failure; });
    p->library().storeSkinIndex (2, [&skinFailure] (const UserFileWrite& result)
                                 { skinFailure = result.failure; });
    EXPECT_TRUE (p->library().isFavourite (false, "Synced Throw"));

    settle (*p);
    EXPECT_FALSE (p->library().isFavourite (false, "Synced Throw"));
    EXPECT_EQ (starFailure, "\"favourites.txt\" cannot be read");
    EXPECT_EQ (skinFailure, "\"ui.settings\" cannot be read");
    EXPECT_TRUE (favouritesFile().isDirectory());
    forgetUnreadableFiles();
}

TEST (SharedUserFiles, TwoProcessesSavingStarringAndDeletingTheSameNamesLeaveNoStarOfAGonePreset)
{
    test::ScopedTempHome home;
    ASSERT_TRUE (ensurePresetsFolder().isDirectory());
    HelperProcesses helpers (home.folder());
    helpers.start ({ "presets", "1", "3" });
    helpers.start ({ "presets", "2", "3" });
    helpers.go();
    ASSERT_TRUE (helpers.finishedWell());

    for (const auto& key : favouriteKeysInFile())
    {
        ASSERT_TRUE (key.startsWith ("U:Name ")) << key;
        EXPECT_TRUE (userPresetFile (key.substring (2)).existsAsFile()) << key << " is starred but gone";
    }

    // A preset saved again under a name whose preset is gone comes back without a star.
    int gone = 0;

    for (int i = 0; i < 100; ++i)
    {
        const auto name = "Name " + juce::String (i);

        if (userPresetFile (name).existsAsFile())
            continue;

        ++gone;
        ASSERT_EQ (writePresetFile (name, juce::ValueTree ("PARAMS"), {}, false), name);
        FavouritesList list;
        EXPECT_FALSE (list.isFavourite (true, name)) << name;
    }

    EXPECT_GT (gone, 0);
}

TEST (SharedUserFiles, FirstStartsUnderLoadNeverTakeTheSettingsForUnreadable)
{
    // Sixteen first starts at once, each in a folder of its own: "packs" stored 200 times while
    // another thread reads the skin all the while, as the pack installation and the editor do. The
    // file appears and is replaced under the readers; none may take it for unreadable (which would
    // refuse every later change of it). Here, this process does the same in its folder, with four
    // readers.
    test::ScopedTempHome home;
    forgetUnreadableFiles();
    HelperProcesses helpers (home.folder());

    for (int i = 0; i < 16; ++i)
        helpers.start ({ "first", home.folder().getChildFile ("home " + juce::String (i)).getFullPathName(), "200" });

    std::atomic<bool> writing { true };
    std::vector<std::thread> readers;

    for (int i = 0; i < 4; ++i)
        readers.emplace_back ([&writing]
                              {
                                  while (writing.load())
                                      loadSkinIndex(); });

    helpers.go();

    // One writer, as the pack installation is: the reads meet its replaces, and no other writer of
    // this process competes for the lock (that is not what this checks).
    juce::StringArray failures;

    for (int i = 1; i <= 200; ++i)
    {
        juce::String reason;

        if (! writeUiSetting ("packs", juce::String (i), &reason))
            failures.add (reason);
    }

    writing = false;

    for (auto& t : readers)
        t.join();

    EXPECT_TRUE (helpers.finishedWell());
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
    EXPECT_TRUE (mayRewriteFile (uiSettingsFile()));
    EXPECT_TRUE (saveSkinIndex (2));
    EXPECT_EQ (loadSkinIndex(), 2);
    forgetUnreadableFiles();
}

TEST (SharedUserFiles, TwoProcessesKeepEveryStarWhileTheLockFileIsRemovedAgainAndAgain)
{
    test::ScopedTempHome home;
    ASSERT_TRUE (ensureAppDataFolder());
    const auto lockPath = userFilesLockFile().getFullPathName().toStdString();
    HelperProcesses helpers (home.folder());
    helpers.start ({ "favourites", "A ", "300" });
    helpers.start ({ "favourites", "B ", "300" });

    std::atomic<bool> removing { true };
    std::thread remover ([&removing, &lockPath]
                         {
                             while (removing.load())
                             {
                                 ::unlink (lockPath.c_str());
                                 std::this_thread::sleep_for (std::chrono::microseconds (200));
                             } });

    helpers.go();
    const auto well = helpers.finishedWell();
    removing = false;
    remover.join();
    ASSERT_TRUE (well);

    const auto keys = favouriteKeysInFile();
    EXPECT_EQ (keys.size(), 600u);
}

TEST (SharedUserFiles, ChangesQueuedWhenTheProcessEndsAreStored)
{
    // A host that ends its process with a plug-in's library alive: what is queued is stored.
    test::ScopedTempHome home;
    ASSERT_TRUE (ensureAppDataFolder());
    HelperProcesses helpers (home.folder());
    helpers.start ({ "exit", "10" });
    helpers.go();
    ASSERT_TRUE (helpers.finishedWell());

    const auto keys = favouriteKeysInFile();
    EXPECT_EQ (keys.size(), 10u);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (keys.count ("F:Exit " + juce::String (i)), 1u) << i;
}

TEST (SharedUserFiles, AProcessEndingWhileAnotherProgramHoldsTheLockEndsWithinOneWait)
{
    test::ScopedTempHome home;
    ASSERT_TRUE (ensureAppDataFolder());
    const auto fd = ::open (userFilesLockFile().getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::flock (fd, LOCK_EX), 0);

    HelperProcesses helpers (home.folder());
    helpers.start ({ "exit", "10" });
    const auto start = std::chrono::steady_clock::now();
    helpers.go();
    ASSERT_TRUE (helpers.finishedWell());
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    ::close (fd);

    EXPECT_LT (seconds, 4.0);
    EXPECT_TRUE (favouriteKeysInFile().empty());
}
