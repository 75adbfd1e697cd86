// Files in the user folder that are not what they seem: named pipes, devices, folders, links to
// nowhere, files too large to read whole. No reader may block on them, and no writer may replace
// what it could not read.

#include "model/AppDataFolder.h"
#include "model/Favourites.h"
#include "model/PresetLibrary.h"
#include "model/PresetPackInstaller.h"
#include "model/SafeFileWriter.h"
#include "model/StoryShapeFiles.h"
#include "model/UserSettings.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vesk;

namespace
{
bool makePipe (const juce::File& f)
{
    f.getParentDirectory().createDirectory();
    return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0;
}

bool isPipe (const juce::File& f)
{
    struct stat info
    {
    };
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
}

void writeRaw (const juce::File& f, const std::string& bytes)
{
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
}

std::string rawText (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return std::string (static_cast<const char*> (m.getData()), m.getSize());
}

/** Watches the work that runs on the test thread while it lives. When the work has not ended
    within the time, it counts as hung: the watchdog then keeps opening the pipes for writing
    and closing them again, which frees a reader stuck in opening or reading one, so that the
    test fails instead of hanging the suite. */
class PipeWatchdog
{
public:
    PipeWatchdog (juce::Array<juce::File> pipesToFree, std::chrono::seconds limit)
        : pipes (std::move (pipesToFree)), thread ([this, limit]
                                                   {
                      std::unique_lock<std::mutex> lock (mutex);

                      if (wake.wait_for (lock, limit, [this] { return finished; }))
                          return;

                      hung = true;

                      while (! finished)
                      {
                          lock.unlock();

                          for (const auto& pipe : pipes)
                              if (const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                                  ::close (fd);

                          lock.lock();
                          wake.wait_for (lock, std::chrono::milliseconds (20), [this] { return finished; });
                      } })
    {
    }

    /** Ends the watch; true when the work ended within the time. */
    bool finishedInTime()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }

        wake.notify_all();

        if (thread.joinable())
            thread.join();

        return ! hung;
    }

    ~PipeWatchdog() { finishedInTime(); }

private:
    juce::Array<juce::File> pipes;
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::atomic<bool> hung { false };
    std::thread thread;
};
} // namespace

TEST (HostileFiles, NamedPipesAndDevicesInTheUserFolderReadAsUnreadableWithoutBlocking)
{
    test::ScopedTempHome home;
    forgetUnreadableFiles();
    const auto folder = home.appDataFolder();
    const juce::Array<juce::File> pipes {
        folder.getChildFile ("ui.settings"),
        folder.getChildFile ("favourites.txt"),
        folder.getChildFile ("Presets/Pipe.xml"),
        folder.getChildFile ("Stories/Pipe.story"),
        folder.getChildFile ("Shapes/Pipe.shape"),
        home.folder().getChildFile ("elsewhere"),
    };

    for (const auto& pipe : pipes)
        ASSERT_TRUE (makePipe (pipe)) << pipe.getFullPathName();

    // Links into a pipe and into a device.
    ASSERT_TRUE (home.folder().getChildFile ("elsewhere").createSymbolicLink (folder.getChildFile ("Presets/Link.xml"), true));
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder.getChildFile ("Shapes/Zero.shape"), true));

    PipeWatchdog watchdog (pipes, std::chrono::seconds (20));

    EXPECT_EQ (readUiSetting ("skin"), "");
    EXPECT_EQ (loadSkinIndex(), -1);
    EXPECT_EQ (getDefaultAuthor(), "");
    EXPECT_FALSE (isPresetPackInstalled());

    FavouritesList favourites;
    EXPECT_FALSE (favourites.isFavourite (false, "Synced Throw"));
    EXPECT_TRUE (favourites.isLoaded());

    for (auto* name : { "Pipe", "Link" })
    {
        EXPECT_EQ (readPresetMeta (name).author, "") << name;
        LoadedPreset preset;
        EXPECT_FALSE (readPresetFile (name, preset)) << name;
    }

    StoryFileData story;
    EXPECT_FALSE (readStoryFile ("Pipe", story));

    float shape[128];
    EXPECT_FALSE (loadShape ("Pipe", shape, nullptr, nullptr));
    EXPECT_FALSE (loadShape ("Zero", shape, nullptr, nullptr));

    // What could not be read is not written over either.
    EXPECT_FALSE (writeUiSetting ("skin", "2"));
    favourites.toggleFavourite (false, "Synced Throw");

    EXPECT_TRUE (watchdog.finishedInTime()) << "a reader blocked on a named pipe";

    for (const auto& pipe : pipes)
        EXPECT_TRUE (isPipe (pipe)) << pipe.getFullPathName();

    forgetUnreadableFiles();
}

TEST (HostileFiles, AProcessorIsConstructedWithANamedPipeForItsSettings)
{
    test::ScopedTempHome home;
    forgetUnreadableFiles();
    const auto settings = home.appDataFolder().getChildFile ("ui.settings");
    ASSERT_TRUE (makePipe (settings));

    {
        PipeWatchdog watchdog ({ settings }, std::chrono::seconds (60));
        auto p = std::make_unique<TavrinAudioProcessor>();
        p.reset();
        EXPECT_TRUE (watchdog.finishedInTime()) << "the constructor blocked on the settings file";
    }

    // The pack check found no readable record and installed the pack, but recorded nothing.
    EXPECT_TRUE (isPipe (settings));
    EXPECT_TRUE (home.appDataFolder().getChildFile ("Presets/VESK SPEED").isDirectory());
    forgetUnreadableFiles();
}

TEST (HostileFiles, ASettingsFileThatCannotBeReadWholeIsNeverRewritten)
{
    const auto oversized = "author=Jo\r\nskin=3\r\n" + std::string (maxLibraryFileBytes, 'x');

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        std::function<bool (const juce::File&)> unchanged;
    };

    // (A named pipe is among the files of the test above.)
    const Case cases[] = {
        { "larger than the read limit",
          [&] (const juce::File& f)
          { writeRaw (f, oversized); },
          [&] (const juce::File& f)
          { return rawText (f) == oversized; } },
        { "a link to nowhere",
          [] (const juce::File& f)
          {
              f.getParentDirectory().createDirectory();
              ASSERT_TRUE (f.getSiblingFile ("gone").createSymbolicLink (f, true));
          },
          [] (const juce::File& f)
          { return f.isSymbolicLink() && ! f.exists(); } },
        { "a folder",
          [] (const juce::File& f)
          { ASSERT_TRUE (f.createDirectory()); },
          [] (const juce::File& f)
          { return f.isDirectory(); } },
    };

    for (const auto& c : cases)
    {
        test::ScopedTempHome home;
        forgetUnreadableFiles();
        const auto settings = home.appDataFolder().getChildFile ("ui.settings");
        c.make (settings);

        EXPECT_FALSE (writeUiSetting ("packs", "5")) << c.what;
        setDefaultAuthor ("Someone else");
        saveSkinIndex (1);

        // The processor's pack check reads the record and would write it once the pack is in place.
        const auto result = installPresetPacks();
        EXPECT_FALSE (result.recorded) << c.what;
        EXPECT_EQ (result.installed, result.found) << c.what;

        EXPECT_TRUE (c.unchanged (settings)) << c.what;
    }

    // The failure is kept for the session: the file reads again once it is readable, but
    // nothing is written to it until the next start.
    test::ScopedTempHome home;
    forgetUnreadableFiles();
    const auto settings = home.appDataFolder().getChildFile ("ui.settings");
    writeRaw (settings, oversized);
    EXPECT_EQ (readUiSetting ("author"), "");
    writeRaw (settings, "author=Jo");
    EXPECT_EQ (readUiSetting ("author"), "Jo");
    EXPECT_FALSE (writeUiSetting ("skin", "2"));
    EXPECT_EQ (rawText (settings), "author=Jo");

    forgetUnreadableFiles();
    EXPECT_TRUE (writeUiSetting ("skin", "2"));
    EXPECT_EQ (rawText (settings), "author=Jo\r\nskin=2");
}

TEST (HostileFiles, ALargeFavouritesFileIsReadWholeAndKeptOnAChange)
{
    test::ScopedTempHome home;
    forgetUnreadableFiles();
    const auto file = home.appDataFolder().getChildFile ("favourites.txt");

    // 60,003 keys, 1.5 MB: more than anyone stars by hand, but a list the browser must show.
    std::string text;

    for (int i = 0; i < 60003; ++i)
        text += (i > 0 ? "\r\n" : "") + ("U:Library/Folder " + std::to_string (i % 97) + "/Preset " + std::to_string (i));

    ASSERT_GT (text.size(), (size_t) 1500000);
    writeRaw (file, text);

    FavouritesList favourites;
    EXPECT_TRUE (favourites.isFavourite (true, "Library/Folder 0/Preset 0"));
    EXPECT_TRUE (favourites.isFavourite (true, "Library/Folder " + juce::String (60002 % 97) + "/Preset 60002"));
    EXPECT_EQ (favourites.keys().size(), 60003);

    favourites.toggleFavourite (false, "Synced Throw");
    EXPECT_EQ (rawText (file), text + "\r\nF:Synced Throw");

    // A file beyond even that limit is neither shown nor replaced by a star click.
    const auto huge = std::string (maxFavouritesFileBytes, 'x') + "\r\nF:Synced Throw";
    writeRaw (file, huge);
    FavouritesList again;
    EXPECT_FALSE (again.isFavourite (false, "Synced Throw"));
    again.toggleFavourite (false, "Blue Hour");
    EXPECT_EQ (file.getSize(), (juce::int64) huge.size());
    forgetUnreadableFiles();
}

TEST (HostileFiles, ReadsTakeOnlyRegularFilesAndTellMissingFromUnreadable)
{
    test::ScopedTempFolder tmp;
    const auto regular = tmp.folder().getChildFile ("f.txt");
    writeRaw (regular, "abc");
    ASSERT_TRUE (regular.createSymbolicLink (tmp.folder().getChildFile ("link.txt"), true));
    ASSERT_TRUE (tmp.folder().getChildFile ("gone").createSymbolicLink (tmp.folder().getChildFile ("dangling"), true));
    ASSERT_TRUE (makePipe (tmp.folder().getChildFile ("pipe")));

    struct Case
    {
        const char* name;
        FileReadResult result;
    };

    const Case cases[] = {
        { "f.txt", FileReadResult::read },
        { "link.txt", FileReadResult::read },
        { "missing", FileReadResult::missing },
        { "missing/below", FileReadResult::missing },
        { "f.txt/below", FileReadResult::missing },
        { "dangling", FileReadResult::unreadable },
        { "pipe", FileReadResult::unreadable },
        { "", FileReadResult::unreadable }, // the folder itself
    };

    PipeWatchdog watchdog ({ tmp.folder().getChildFile ("pipe") }, std::chrono::seconds (20));

    for (const auto& c : cases)
    {
        const auto file = juce::String (c.name).isEmpty() ? tmp.folder() : tmp.folder().getChildFile (c.name);
        juce::MemoryBlock data;
        EXPECT_EQ (readWholeFile (file, 100, data), c.result) << c.name;
        EXPECT_EQ (data.getSize(), c.result == FileReadResult::read ? 3u : 0u) << c.name;
    }

    juce::MemoryBlock data;
    EXPECT_EQ (readWholeFile (juce::File ("/dev/null"), 100, data), FileReadResult::unreadable);
    EXPECT_EQ (readWholeFile (juce::File ("/dev/zero"), 100, data), FileReadResult::unreadable);
    EXPECT_EQ (readWholeFile (regular, 2, data), FileReadResult::unreadable);
    EXPECT_TRUE (readFileHead (regular, 2, data));
    EXPECT_EQ (data.toString(), "ab");
    EXPECT_FALSE (readFileHead (tmp.folder().getChildFile ("pipe"), 2, data));

    EXPECT_TRUE (watchdog.finishedInTime());
}
