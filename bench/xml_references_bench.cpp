// What documents full of references ("&amp;") take to load: the named documents (one attribute
// of 400,000 "&amp;" in a state, a preset and the standalone application's settings file), and
// the slowest ones the reference limits still accept. A state is loaded as the host loads it
// (setStateInformation), a preset as the browser loads it, a settings file as the standalone
// application opens it (the check, then the framework's properties reader and its device setup).
// Target on a quiet machine: every document loads in under 100 ms. Prints figures (median of
// three) and the load average; asserts nothing. Runs with a HOME of its own.

#include "BenchSupport.h"
#include "model/OutsideXml.h"
#include "processor/StandaloneSettings.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/StateDocuments.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using vesk::test::presetAround;
using vesk::test::stateBlockOf;
using vesk::test::stateOf;
using vesk::test::stateWith;

double medianMsOf3 (const std::function<void()>& work)
{
    std::vector<double> times;

    for (int i = 0; i < 3; ++i)
    {
        const auto t0 = Clock::now();
        work();
        times.push_back (std::chrono::duration<double, std::milli> (Clock::now() - t0).count());
    }

    return vesk::bench::median (times);
}

juce::String repeated (const char* unit, int times)
{
    return juce::String::repeatedString (unit, times);
}

void print (const char* what, const juce::String& text, bool accepted, double ms)
{
    std::printf ("%-66s %8.2f MB  %-9s %8.1f ms\n", what, (double) text.getNumBytesAsUTF8() / 1.0e6, accepted ? "loaded" : "refused", ms);
}

/** A settings file holding the VALUE elements given. */
juce::String settingsWith (const juce::String& values)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}
} // namespace

int main()
{
    auto home = vesk::bench::useTemporaryHome();

    if (auto* f = std::fopen ("/proc/loadavg", "r"))
    {
        char line[128] = {};

        if (std::fgets (line, sizeof (line), f) != nullptr)
            std::printf ("load average: %s", line);

        std::fclose (f);
    }

    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        auto p = std::make_unique<TavrinAudioProcessor>();
        p->prepareToPlay (48000.0, 512);
        const auto own = stateOf (*p);

        // The slowest the limits accept: references at the end of a long value (each copies the
        // value read so far), the most references in one value, the most in a document.
        const auto costBoundRefs = 256;
        const auto longValue = repeated ("v", (int) (vesk::maxOutsideXmlReferenceCost / costBoundRefs) - 5 * costBoundRefs) + repeated ("&amp;", costBoundRefs);

        struct Case
        {
            const char* what;
            juce::String text;
        };

        const Case states[] = {
            { "state: one attribute of 400,000 &amp;", stateWith (*p, "presetKind=\"1\" presetUser=\"" + repeated ("&amp;", 400000) + "\"") },
            { "state: the longest path, of 4096 &amp;", stateWith (*p, "presetKind=\"1\" presetUser=\"" + repeated ("&amp;", 4096) + "\"") },
            { "state: 1 MB value ending in 256 references (cost limit)", stateWith (*p, {}, "zz=\"" + longValue + "\"") },
            { "state: 8,192 references in one value", stateWith (*p, {}, "zz=\"" + repeated ("&#9;", vesk::maxOutsideXmlReferencesPerAttribute) + "\"") },
            { "state: 32,768 references in text", stateWith (*p, {}, {}, "<T>" + repeated ("&amp;", vesk::maxOutsideXmlReferences) + "</T>") },
        };

        std::printf ("States (setStateInformation):\n");

        for (const auto& c : states)
        {
            const auto block = stateBlockOf (c.text);
            const auto ms = medianMsOf3 ([&]
                                         { p->setStateInformation (block.getData(), (int) block.getSize()); });
            print (c.what, c.text, vesk::isAcceptableOutsideXml (c.text), ms);
        }

        std::printf ("Presets (loadUserPreset):\n");
        const auto plain = vesk::test::stateTextOf (own);
        const Case presets[] = {
            { "preset: one attribute of 400,000 &amp; (author)", presetAround (plain).replace ("author=\"x\"", "author=\"" + repeated ("&amp;", 400000) + "\"") },
            { "preset: 1 MB author ending in 256 references (cost limit)", presetAround (plain).replace ("author=\"x\"", "author=\"" + longValue + "\"") },
        };

        const auto presetFolder = home.getChildFile (".config/Vesk/Presets");
        presetFolder.createDirectory();

        for (const auto& c : presets)
        {
            presetFolder.getChildFile ("Bench.xml").replaceWithText (c.text, false, false, nullptr);
            bool loaded = false;
            const auto ms = medianMsOf3 ([&]
                                         { loaded = p->library().loadUserPreset ("Bench"); });
            print (c.what, c.text, loaded, ms);
        }

        std::printf ("Standalone settings files (the check, then the framework's reader and device setup):\n");
        const auto name = juce::String::repeatedString ("&amp;&lt;", 127);
        const auto setup = "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"" + name + "\" audioInputDeviceName=\"" + name
                           + "\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"512\"/>";
        const Case settings[] = {
            { "settings: one attribute of 400,000 &amp;", settingsWith ("<VALUE name=\"lastStateFile\" val=\"" + repeated ("&amp;", 400000) + "\"/>\n") },
            { "settings: device setup of 400,000 &amp;", settingsWith ("<VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"" + repeated ("&amp;", 400000) + "\"/></VALUE>\n") },
            { "settings: device setup escaped in its value, the longest path", settingsWith ("<VALUE name=\"audioSetup\" val=\"" + setup.replace ("&", "&amp;").replace ("<", "&lt;").replace ("\"", "&quot;") + "\"/>\n<VALUE name=\"lastStateFile\" val=\"" + repeated ("&amp;", 4096) + "\"/>\n") },
            { "settings: 1 MB value ending in 256 references (cost limit)", settingsWith ("<VALUE name=\"lastStateFile\" val=\"" + longValue + "\"/>\n") },
        };

        const auto settingsFile = home.getChildFile (".config/Vesk.settings");

        for (const auto& c : settings)
        {
            bool loaded = false;
            const auto ms = medianMsOf3 ([&]
                                         {
                                             settingsFile.getParentDirectory().getChildFile ("Vesk.settings.refused").deleteFile();
                                             settingsFile.replaceWithText (c.text, false, false, nullptr);
                                             const auto check = vesk::standalone::checkStandaloneSettingsFile (settingsFile);
                                             loaded = check == vesk::standalone::SettingsFileCheck::accepted;

                                             if (loaded)
                                             {
                                                 juce::PropertiesFile::Options options;
                                                 juce::PropertiesFile properties (settingsFile, options);
                                                 properties.getXmlValue ("audioSetup");
                                             } });
            print (c.what, c.text, loaded, ms);
        }

        p.reset();
    }

    home.deleteRecursively();
    return 0;
}
