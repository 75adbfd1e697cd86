// What files and states built to cost take to load: the host's state (setStateInformation) and the
// next save (getStateInformation), a preset, a shape, the favourites, the preset name's cleaning.
// Each case runs in a child process of its own, whose peak resident memory above its start is
// printed beside the times (median of three). Targets on a quiet machine: a 4 MB input loads in
// under 1 s and the next save takes under 50 ms. Prints figures; asserts nothing.
// Runs with a HOME of its own.

#include "BenchSupport.h"
#include "model/Favourites.h"
#include "model/OutsideXml.h"
#include "model/StoryShapeFiles.h"
#include "panels/PresetStepping.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/StateDocuments.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using vesk::test::stateBlockOf;
using vesk::test::stateOf;
using vesk::test::stateTextOf;
using vesk::test::stateWith;
using vesk::test::unknownAttributes;

// Measures wall-clock time on the steady clock, so time spent blocked or waiting counts as well as
// CPU work.
double secondsOf (const std::function<void()>& work)
{
    const auto t0 = Clock::now();
    work();
    return std::chrono::duration<double> (Clock::now() - t0).count();
}

// Runs the work three times and returns the middle time after sorting, so one slow run (such as a
// cold first one) cannot set the figure alone.
double medianOf3 (const std::function<void()>& work)
{
    std::vector<double> t { secondsOf (work), secondsOf (work), secondsOf (work) };
    std::sort (t.begin(), t.end());
    return t[1];
}

// Reads the second field of /proc/self/statm, the resident page count, and converts it to KiB; it
// returns 0 when the file cannot be opened or parsed.
long residentKiB()
{
    long pages = 0, resident = 0;

    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (f);
    }

    // Worked example: with 4096-byte pages the factor is 4, so 1,000 resident pages give 4,000
    // KiB.
    return resident * (sysconf (_SC_PAGESIZE) / 1024);
}

/** Runs work in a child process; prints its line and the child's peak resident memory above
    what it had when it started. */
void inChild (const char* what, size_t inputBytes, const std::function<std::string()>& work)
{
    // Flushing before the fork keeps lines printed so far ahead of this one and out of the child's
    // copy of the stdio buffer.
    std::fflush (stdout);
    int pipeFds[2];

    if (::pipe (pipeFds) != 0)
        return;

    const auto child = ::fork();

    if (child == 0)
    {
        ::close (pipeFds[0]);
        // The start is taken in the child before the work, so the printed figure is the peak above
        // what the forked copy already held.
        const auto start = residentKiB();
        const auto line = work();
        rusage usage {};
        ::getrusage (RUSAGE_SELF, &usage);
        // ru_maxrss is in KiB on Linux, so dividing by 1024 gives MiB; for example, a peak of
        // 600,000 KiB over a start of 200,000 KiB prints +390 MiB.
        const auto text = line + "; peak memory +" + std::to_string ((usage.ru_maxrss - start) / 1024) + " MiB";
        // The write result is ignored, and _exit follows so the child skips the copied JUCE
        // state's destructors and stdio flushing.
        [[maybe_unused]] const auto written = ::write (pipeFds[1], text.data(), text.size());
        ::_exit (0);
    }

    ::close (pipeFds[1]);
    std::string text;
    char buffer[512];

    // Reads until read returns 0; that end of file comes once the child exits, because the parent
    // has already closed its own write end.
    for (ssize_t got; (got = ::read (pipeFds[0], buffer, sizeof (buffer))) > 0;)
        text.append (buffer, (size_t) got);

    ::close (pipeFds[0]);
    int status = 0;
    ::waitpid (child, &status, 0);
    // The input size is printed in decimal MB (divided by 1e6), while the child's memory figure is
    // in MiB.
    std::printf ("%-58s %8.2f MB  %s\n", what, (double) inputBytes / 1.0e6, text.c_str());
}

std::string ms (double seconds)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%9.1f ms", seconds * 1.0e3);
    return text;
}
} // namespace

int main()
{
    // Presets and favourites are written under this temporary HOME, and it is removed at the end.
    auto home = vesk::bench::useTemporaryHome();

    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        auto p = std::make_unique<TavrinAudioProcessor>();
        // The processor is prepared once here; every case below loads its state into a forked copy
        // of it.
        p->prepareToPlay (48000.0, 512);

        // The processor's own saved state is the baseline, both for the "as written" case and for
        // the white-space padding.
        const auto own = stateTextOf (stateOf (*p));
        // The three helpers pass the extra text as the first, second or third text argument of
        // stateWith; the other arguments are left empty.
        const auto withRoot = [&p] (const juce::String& extra) { return stateWith (*p, extra); };
        const auto withCurve = [&p] (const juce::String& extra) { return stateWith (*p, {}, extra); };
        const auto beforeEnd = [&p] (const juce::String& extra) { return stateWith (*p, {}, {}, extra); };
        const auto repeated = [] (const char* text, size_t times) { return juce::String::repeatedString (text, (int) times); };

        // The long fields stay 200,000 bytes under the attribute-text limit, leaving room for the
        // rest of the document.
        const auto field = vesk::maxOutsideXmlAttributeTextBytes - 200000;

        struct StateCase
        {
            const char* what;
            juce::String text;
        };

        // The node-list case repeats the two-byte "0," field / 2 times, so it is as long as the
        // comma cases, and the white-space case pads the own state to exactly maxOutsideXmlBytes;
        // the "(refused)" cases go past the counts and sizes the others stay under.
        const StateCase states[] = {
            { "state: as written", own },
            { "state: lane table of commas (limit of attribute text)", withCurve ("fb=\"" + repeated (",", field) + "1\"") },
            { "state: node list of commas", withCurve ("nq0=\"" + repeated ("0,", field / 2) + "\"") },
            { "state: user preset path", withRoot ("presetKind=\"1\" presetUser=\"" + repeated ("a", field) + "\"") },
            { "state: unknown attributes filling the curve to 1,024", withCurve (unknownAttributes (1024 - 100)) },
            { "state: 16,000 unknown parameters", beforeEnd (repeated ("<PARAM id=\"unknown\" value=\"0.5\"/>", 16000)) },
            { "state: 4 MB of white space", own + repeated (" ", vesk::maxOutsideXmlBytes - (size_t) own.getNumBytesAsUTF8()) },
            { "state (refused): 100,000 attributes on the root", withRoot (unknownAttributes (100000)) },
            { "state (refused): 300,000 attributes on the curve", withCurve (unknownAttributes (300000)) },
            { "state (refused): 40 MB lane table of commas", withCurve ("fb=\"" + repeated (",", 40000000) + "1\"") },
        };

        std::printf ("Loads (median of three) and the save after them:\n");

        for (const auto& c : states)
        {
            // Because loads run in the forked child, the parent's processor never takes a case's
            // state, so every case starts from the same prepared processor.
            inChild (c.what, (size_t) c.text.getNumBytesAsUTF8(), [&]
                     {
                         const auto block = stateBlockOf (c.text);
                         const auto load = medianOf3 ([&] { p->setStateInformation (block.getData(), (int) block.getSize()); });
                         const auto save = medianOf3 ([&] { stateOf (*p); });
                         // The saved size is in decimal kB (bytes / 1000).
                         return "load " + ms (load) + ", next save " + ms (save) + ", saved " + std::to_string (stateOf (*p).getSize() / 1000) + " kB"; });
        }

        // A preset of the same kind, loaded from the browser.
        const auto presets = home.getChildFile (".config/Vesk/Presets");
        // The preset wraps the same lane table of commas as the state case above, so the preset
        // load and the state load can be set side by side.
        const auto preset = vesk::test::presetAround (withCurve ("fb=\"" + repeated (",", field) + "1\""));
        presets.createDirectory();

        if (! presets.getChildFile ("Big.xml").replaceWithText (preset, false, false, nullptr))
            std::printf ("could not write the preset\n");

        inChild ("preset: lane table of commas", (size_t) preset.getNumBytesAsUTF8(), [&]
                 {
                     bool loaded = true;
                     // The && keeps loaded false once any of the three runs fails.
                     const auto load = medianOf3 ([&] { loaded = p->library().loadUserPreset ("Big") && loaded; });
                     const auto save = medianOf3 ([&] { stateOf (*p); });
                     return std::string (loaded ? "" : "(not loaded) ") + "load " + ms (load) + ", next save " + ms (save); });

        // Shapes, favourites, the preset name.
        const auto shape = "0.5" + std::string (vesk::maxShapeValuesTextBytes - 8, ',') + "1";
        // The shape text is "0.5", then limit - 8 commas, then "1", making it limit - 4 bytes
        // long.
        inChild ("shape: a first line of commas at the limit", shape.size(), [&]
                 {
                     float out[128];
                     const juce::String text (shape);
                     return "parse " + ms (medianOf3 ([&] { vesk::parseShapeText (text, out, nullptr, nullptr); })); });

        std::string favourites;

        // Keys are joined with CRLF and spread over 97 folder names (i % 97), each with a distinct
        // preset number.
        for (int i = 0; i < 60003; ++i)
            favourites += (i > 0 ? "\r\n" : "") + ("U:Library/Folder " + std::to_string (i % 97) + "/Preset " + std::to_string (i));

        home.getChildFile (".config/Vesk/favourites.txt").replaceWithData (favourites.data(), favourites.size());
        inChild ("favourites: 60,003 keys", favourites.size(), [&]
                 {
                     vesk::FavouritesList list;
                     const auto load = medianOf3 ([&] { list.load(); });
                     const auto toggle = medianOf3 ([&] { list.toggleFavourite (false, "Synced Throw"); });
                     return "load " + ms (load) + ", star click " + ms (toggle); });

        // 1000000 / 9 is 111,111 repeats of the nine-byte "Warm\tPad ", giving 999,999 bytes with
        // a tab in each repeat.
        const auto name = repeated ("Warm\tPad ", 1000000 / 9);
        inChild ("preset name of 1 MB cleaned for display", (size_t) name.getNumBytesAsUTF8(), [&]
                 { return "clean " + ms (medianOf3 ([&]
                                                    { vesk::cleanDisplayText (name); })); });

        // The processor is released inside the block, while the JUCE initialiser is still alive.
        p.reset();
    }

    home.deleteRecursively();
    return 0;
}
