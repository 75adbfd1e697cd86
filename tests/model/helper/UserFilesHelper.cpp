// A second process for the tests of the files that several processes change. HOME comes from the
// test that starts it. Each mode waits until the file named by its first argument exists, so that
// the processes of a test start their changes together, and exits with 0 when every change it
// made was stored.
//
//   favourites GO PREFIX COUNT     stars COUNT keys "F:" + PREFIX + i, one list for all (one instance)
//   setting GO KEY COUNT           stores KEY = 1, 2 ... COUNT in ui.settings
//   count GO FILE LOCKFILE COUNT   COUNT times, holding the lock of LOCKFILE: FILE's number + 1
//   churn GO LOCKFILE MILLISECONDS takes the lock of LOCKFILE again and again for MILLISECONDS,
//                                  holding it 20 ms each time
//   presets GO SEED ROUNDS         ROUNDS times over the user presets "Name 0" ... "Name 99", in an
//                                  order of its own (SEED): saves, stars or deletes each, at random
//   exit GO COUNT                  stars COUNT keys "F:Exit " + i in a library left alive, and
//                                  ends the process at once (exit), as a host may
//   first GO HOME COUNT            a first start in HOME of its own: "packs" stored COUNT times
//                                  while another thread reads "skin" all the while; exits with 0
//                                  when ui.settings was never taken for unreadable and a skin
//                                  stored afterwards reads back

#include "model/AppDataFolder.h"
#include "model/Favourites.h"
#include "model/PresetLibrary.h"
#include "model/SafeFileWriter.h"
#include "model/UserSettings.h"
#include "platform/FileLock.h"
#include "processor/UserLibrary.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <thread>
#include <utility>

namespace
{
void waitFor (const juce::File& go)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (! go.exists() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::microseconds (200));
}

int starFavourites (const juce::String& prefix, int count)
{
    vesk::FavouritesList list;
    int failed = 0;

    for (int i = 0; i < count; ++i)
        list.toggleFavourite (false, prefix + juce::String (i), [&failed] (const vesk::UserFileWrite& write)
                              {
                                  if (! write.saved)
                                      ++failed; });

    return failed == 0 ? 0 : 1;
}

int storeSetting (const juce::String& key, int count)
{
    for (int i = 1; i <= count; ++i)
    {
        juce::String reason;

        if (! vesk::writeUiSetting (key, juce::String (i), &reason))
        {
            std::fprintf (stderr, "%s = %d not stored: %s\n", key.toRawUTF8(), i, reason.toRawUTF8());
            return 1;
        }
    }

    return 0;
}

/** Saves, stars and deletes the same names as other processes do. A star of a preset that is gone
    or a delete of one is refused, as it should be; only a save that fails is a failure. */
int saveStarAndDeletePresets (int seed, int rounds)
{
    constexpr int names = 100;
    vesk::FavouritesList list;
    juce::Random random (seed);
    const juce::ValueTree state ("PARAMS");
    int order[names];

    for (int i = 0; i < names; ++i)
        order[i] = i;

    for (int round = 0; round < rounds; ++round)
    {
        for (int i = names - 1; i > 0; --i)
            std::swap (order[i], order[random.nextInt (i + 1)]);

        for (const auto i : order)
        {
            const auto name = "Name " + juce::String (i);

            switch (random.nextInt (3))
            {
                case 0:
                    if (vesk::writePresetFile (name, state, {}, false) != name)
                        return 1;
                    break;

                case 1:
                {
                    vesk::TextFileLines lines;
                    bool read = false;
                    vesk::FavouritesList::storeChange ({ "U:" + name, true, {} }, lines, read);
                    break;
                }

                default:
                    vesk::deleteUserPreset (name, list);
                    break;
            }
        }
    }

    return 0;
}

[[noreturn]] void exitWithChangesQueued (int count)
{
    auto* library = new vesk::UserLibrary(); // never deleted

    for (int i = 0; i < count; ++i)
        library->toggleFavourite (false, "Exit " + juce::String (i), {});

    std::exit (0);
}

int firstStart (const juce::String& home, int count)
{
    ::setenv ("HOME", home.toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    std::atomic<bool> writing { true };
    std::thread reader ([&writing]
                        {
                            while (writing.load())
                                vesk::loadSkinIndex(); });

    int failed = 0;

    for (int i = 1; i <= count; ++i)
    {
        juce::String reason;

        if (! vesk::writeUiSetting ("packs", juce::String (i), &reason))
        {
            std::fprintf (stderr, "packs = %d not stored: %s\n", i, reason.toRawUTF8());
            ++failed;
        }
    }

    writing = false;
    reader.join();

    const auto settings = vesk::uiSettingsFile();

    if (! vesk::mayRewriteFile (settings))
    {
        std::fprintf (stderr, "ui.settings taken for unreadable\n");
        return 1;
    }

    if (failed > 0 || ! vesk::saveSkinIndex (3) || vesk::loadSkinIndex() != 3)
    {
        std::fprintf (stderr, "%d of %d stores failed, or the skin did not read back\n", failed, count);
        return 1;
    }

    return 0;
}

int countUnderLock (const juce::File& file, const juce::File& lockFile, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const vesk::platform::ScopedFileLock lock (lockFile, 20000);

        if (lock.getState() != vesk::platform::FileLockState::held)
            return 1;

        // A plain read and a write in place: only the lock keeps two counters apart.
        const auto value = file.loadFileAsString().getIntValue();
        auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "w");

        if (out == nullptr)
            return 1;

        std::fprintf (out, "%d", value + 1);
        std::fclose (out);
    }

    return 0;
}
} // namespace

int churnLock (const juce::File& lockFile, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    while (std::chrono::steady_clock::now() < end)
    {
        const vesk::platform::ScopedFileLock lock (lockFile, 20000);

        if (lock.getState() != vesk::platform::FileLockState::held)
            return 1;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return 0;
}

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: see the top of UserFilesHelper.cpp\n");
        return 2;
    }

    const juce::String mode (argv[1]);
    waitFor (juce::File (juce::String (argv[2])));

    if (mode == "exit")
        exitWithChangesQueued (std::atoi (argv[3]));

    if (argc < 5)
        return 2;

    if (mode == "favourites")
        return starFavourites (juce::String (argv[3]), std::atoi (argv[4]));

    if (mode == "setting")
        return storeSetting (juce::String (argv[3]), std::atoi (argv[4]));

    if (mode == "presets")
        return saveStarAndDeletePresets (std::atoi (argv[3]), std::atoi (argv[4]));

    if (mode == "first")
        return firstStart (juce::String (argv[3]), std::atoi (argv[4]));

    if (mode == "churn")
        return churnLock (juce::File (juce::String (argv[3])), std::atoi (argv[4]));

    if (mode == "count" && argc >= 6)
        return countUnderLock (juce::File (juce::String (argv[3])), juce::File (juce::String (argv[4])), std::atoi (argv[5]));

    return 2;
}
