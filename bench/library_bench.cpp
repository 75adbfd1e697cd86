// The preset library at size: 20,000 user presets (10,000 in the presets folder itself, 10,000 in
// 100 folders) and 10,000 favourites, in a temporary HOME. Prints wall-clock times of what the
// user waits for: the browser opening (first and again), a step of the preset arrows, and the
// save dialog's look at the disk (when it opens and when SAVE is clicked).
//
// Usage: library_bench [presets]   (run under a display, e.g. xvfb-run, for the browser figures)
// Targets on a quiet machine: the browser opens in under 1 s; a step or the save dialog's disk
// check takes under 100 ms.

#include "lookandfeel/SkinPalette.h"
#include "model/AppDataFolder.h"
#include "model/Favourites.h"
#include "model/PathGuard.h"
#include "model/PresetLibrary.h"
#include "panels/PresetBrowserModel.h"
#include "panels/PresetLibraryCache.h"
#include "panels/PresetPanel.h"
#include "panels/PresetStepping.h"
#include "processor/TavrinAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using vesk::PresetPanel;
using vesk::skinPaletteFor;

namespace
{
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// For an even count this takes the upper of the two middle values (index 2 of 4), and an empty
// vector gives 0.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

template <typename Fn>
double timeMs (Fn&& fn)
{
    const auto start = nowMs();
    fn();
    return nowMs() - start;
}

// Author names cycle through 37 values, and "covers" gains speed for multiples of 3 and story for
// multiples of 5; for example, i = 15 gives "delay,speed,story". Forty PARAM lines follow the META
// element.
juce::String presetText (int i)
{
    // What the browser reads of a preset is its head: the META element, then the state begins.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VESKPRESET version=\"2\">\r\n  <META author=\"Bench " + juce::String (i % 37)
           + "\" covers=\"delay" + juce::String (i % 3 == 0 ? ",speed" : "") + juce::String (i % 5 == 0 ? ",story" : "")
           + "\"/>\r\n  <PARAMS program=\"0\" presetKind=\"0\">\r\n"
           + juce::String::repeatedString ("    <PARAM id=\"x\" value=\"0.5\"/>\r\n", 40) + "  </PARAMS>\r\n</VESKPRESET>\r\n";
}

// Sets the presets folder and every subfolder, found recursively without following symlinks, to
// one time an hour in the past.
void backdate (const juce::File& presets)
{
    const auto past = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    presets.setLastModificationTime (past);

    for (const auto& folder : presets.findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no))
        folder.setLastModificationTime (past);
}
} // namespace

int main (int argc, char** argv)
{
    // A given count is raised to at least 200; a non-numeric argument makes atoi return 0, so it
    // becomes 200.
    const int total = argc > 1 ? juce::jmax (200, std::atoi (argv[1])) : 20000;

    // mkdtemp replaces the XXXXXX in place, writing through the string's buffer, and creates the
    // folder.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-library-bench-XXXXXX").getFullPathName().toStdString();

    if (::mkdtemp (pattern.data()) == nullptr)
        return 1;

    // HOME points at the new folder and the XDG variables are cleared before JUCE or the processor
    // is created below.
    const juce::File home (pattern);
    ::setenv ("HOME", pattern.c_str(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("XDG_DATA_HOME");

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI gui;
        auto processor = std::make_unique<TavrinAudioProcessor>(); // installs the pack
        const auto presets = vesk::presetsFolder();
        juce::StringArray names;

        std::printf ("writing %d presets and %d favourites in %s ...\n", total, total / 2, pattern.c_str());

        for (int i = 0; i < total; ++i)
        {
            // The first half goes in the presets folder itself as "Top i"; the rest go in folder i
            // % 100. With 20,000 presets, i = 10007 gives "Folder 7/Preset 10007".
            const auto name = i < total / 2 ? "Top " + juce::String (i) : "Folder " + juce::String (i % 100) + "/Preset " + juce::String (i);
            const auto file = presets.getChildFile (name + ".xml");
            file.getParentDirectory().createDirectory();
            // The stream lives for one pass of the loop, so each file is closed before the next is
            // written.
            juce::FileOutputStream out (file);
            out.writeText (presetText (i), false, false, nullptr);
            names.add (name);
        }

        juce::StringArray favourites;

        // The favourites are the odd-indexed names (1, 3, 5, …); i * 2 + 1 stays below total
        // because i < total / 2.
        for (int i = 0; i < total / 2; ++i)
            favourites.add ("U:" + names[i * 2 + 1]);

        vesk::appDataFolder().getChildFile ("favourites.txt").replaceWithText (favourites.joinIntoString ("\r\n"));
        backdate (presets);

        // The panel figures below are taken only when a primary display exists.
        const bool withDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
        const auto palette = skinPaletteFor (1);
        vesk::PresetLibraryCache cache;
        // The counters are reset just before the first open, so the counts printed come from that
        // open alone.
        auto& counters = vesk::pathGuardCounters();

        // The browser opening: the data side alone, then the whole panel.
        counters.reset();
        // Unlike the reopen timings, the first open also selects the initial side row.
        const auto firstOpen = timeMs ([&]
                                       {
            processor->library().loadFavourites();
            cache.refresh();
            vesk::PresetBrowserModel model (processor->library(), cache);
            model.buildEntries();
            model.buildSideList();
            model.setSelectedSide (model.initialSideRow());
            model.applyFilter ({}); });
        std::printf ("browser data, first open:          %8.1f ms  (%d files checked, %d meta reads, %d folders resolved)\n",
                     firstOpen,
                     counters.filesChecked.load(),
                     cache.metaReads(),
                     counters.rootResolutions.load());

        std::vector<double> reopen;

        for (int i = 0; i < 5; ++i)
            reopen.push_back (timeMs ([&]
                                      {
                processor->library().loadFavourites();
                cache.refresh();
                vesk::PresetBrowserModel model (processor->library(), cache);
                model.buildEntries();
                model.buildSideList();
                model.applyFilter ({}); }));

        std::printf ("browser data, open again:          %8.1f ms  (median of 5)\n", median (reopen));

        {
            std::vector<double> favouritesLoad, refresh, entries, sides, filter;

            // Each stage is timed alone on a new model that shares the already-filled cache, so
            // the medians show where the reopen time goes.
            for (int i = 0; i < 5; ++i)
            {
                vesk::PresetBrowserModel model (processor->library(), cache);
                favouritesLoad.push_back (timeMs ([&]
                                                  { processor->library().loadFavourites(); }));
                refresh.push_back (timeMs ([&]
                                           { cache.refresh(); }));
                entries.push_back (timeMs ([&]
                                           { model.buildEntries(); }));
                sides.push_back (timeMs ([&]
                                         { model.buildSideList(); }));
                filter.push_back (timeMs ([&]
                                          { model.applyFilter ({}); }));
            }

            std::printf ("  of which: favourites %0.1f, library check %0.1f, entries %0.1f, side rows %0.1f, filter %0.1f ms\n",
                         median (favouritesLoad),
                         median (refresh),
                         median (entries),
                         median (sides),
                         median (filter));
        }

        // Each timing builds and destroys a whole panel; it uses its own cache, so the first open
        // is not warmed by the cache used above.
        if (withDisplay)
        {
            vesk::PresetLibraryCache panelCache;
            const auto panelFirst = timeMs ([&]
                                            { PresetPanel panel (&processor->library(), &processor->parameterServices(), &palette, {}, {}, &panelCache); });
            std::vector<double> panelAgain;

            for (int i = 0; i < 5; ++i)
                panelAgain.push_back (timeMs ([&]
                                              { PresetPanel panel (&processor->library(), &processor->parameterServices(), &palette, {}, {}, &panelCache); }));

            std::printf ("browser panel, first open:         %8.1f ms\n", panelFirst);
            std::printf ("browser panel, open again:         %8.1f ms  (median of 5)   target < 1000 ms\n", median (panelAgain));
        }
        else
        {
            std::printf ("browser panel: no display (run under xvfb-run for these figures)\n");
        }

        {
            std::vector<double> listing, scanning;

            for (int i = 0; i < 5; ++i)
            {
                listing.push_back (timeMs ([&]
                                           { (void) vesk::listFilesInside (presets, ".xml", true); }));
                scanning.push_back (timeMs ([&]
                                            { (void) vesk::scanPresetFiles(); }));
            }

            std::printf ("listing the library: %0.1f ms for the folders, %0.1f ms with names and order\n", median (listing), median (scanning));
        }

        // The arrows: inside a folder of 100, and through the browser's list of every entry.
        processor->library().clearPresetBrowseList();
        // With 20,000 presets, preset 10007 is in folder 10007 % 100 = 7, so the steps start
        // inside that folder; the name matches only when total / 2 is a multiple of 100.
        processor->library().loadUserPreset ("Folder 7/Preset " + juce::String (total / 2 + 7));
        vesk::PresetLibraryCache stepCache;
        std::vector<double> folderSteps, listSteps;

        // stepCache is fresh here, so the first step may carry its filling, and that first figure
        // is printed apart from the median.
        for (int i = 0; i < 21; ++i)
            folderSteps.push_back (timeMs ([&]
                                           { vesk::stepPreset (processor->library(), stepCache, 1); }));

        {
            // Building the browser's entries on the same cache comes before the second series of
            // steps, which is meant to move through the list of every entry.
            vesk::PresetBrowserModel model (processor->library(), stepCache);
            stepCache.refresh();
            model.buildEntries();
            model.buildSideList();
            model.setSelectedSide (0);
            model.applyFilter ({});
        }

        for (int i = 0; i < 21; ++i)
            listSteps.push_back (timeMs ([&]
                                         { vesk::stepPreset (processor->library(), stepCache, 1); }));

        std::printf ("arrow step in a folder:            %8.1f ms  (median of 21, first %0.1f)   target < 100 ms\n", median (folderSteps), folderSteps.front());
        std::printf ("arrow step through the ALL list:   %8.1f ms  (median of 21)   target < 100 ms\n", median (listSteps));

        // A preset added from outside: the next step lists the library again.
        presets.getChildFile ("Folder 7/Added.xml").replaceWithText (presetText (1));
        // The outside change is one new file in folder 7, written just before this single timed
        // step.
        const auto changedStep = timeMs ([&]
                                         { vesk::stepPreset (processor->library(), stepCache, 1); });
        std::printf ("arrow step after an outside change: %7.1f ms  (lists again, remakes the browse list)\n", changedStep);

        // The save dialog: the names of the presets folder when it opens, the one name at SAVE.
        backdate (presets);
        std::vector<double> opening, saving;
        int listed = 0;

        // listed keeps the count from the last run; all five runs list the same folder.
        for (int i = 0; i < 5; ++i)
            opening.push_back (timeMs ([&]
                                       { listed = vesk::listTopLevelPresetNames().size(); }));

        // Names checked are "Top 0" to "Top 260"; with the default count all of them exist, but
        // with 200 presets only Top 0 to Top 99 do, so from i = 8 the check is for a missing file.
        for (int i = 0; i < 21; ++i)
            saving.push_back (timeMs ([&]
                                      { (void) vesk::userPresetFile ("Top " + juce::String (i * 13)).existsAsFile(); }));

        std::printf ("save dialog, names when it opens:  %8.1f ms  (%d names, median of 5)   target < 100 ms\n", median (opening), listed);
        std::printf ("save dialog, check at SAVE:        %8.3f ms  (median of 21)   target < 100 ms\n", median (saving));

        // Favourites: every browser entry is looked up once per side list.
        vesk::FavouritesList list;
        list.load();
        // Every preset name is looked up once; half of them (the odd-indexed ones) are favourites.
        const auto lookups = timeMs ([&]
                                     {
            for (const auto& name : names)
                (void) list.isFavourite (true, name); });
        std::printf ("favourite lookups, %d:          %8.1f ms  (%d key comparisons)\n", names.size(), lookups, list.keyComparisons());

        // The processor is released while the GUI initialiser is still alive, before the scope
        // closes.
        processor.reset();
    }

    // The temporary HOME and everything written into it are removed.
    home.deleteRecursively();
    return result;
}
