// Whole-processor figures: processBlock per arrangement (FFT size, Multi-Res, output stage), with the
// factory start program and with every feature on, as a share of real time; the engine-table timer tick
// and a change of FFT size on the message thread. Prints figures; asserts nothing.
// Runs with a HOME of its own, so the preset pack the processor installs lands in a temporary folder.

#include "processor/TavrinAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point t0)
{
    return std::chrono::duration<double> (Clock::now() - t0).count();
}

void setPlain (TavrinAudioProcessor& p, const char* id, float value)
{
    if (auto* param = p.getParameterTree().getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void switchEverythingOn (TavrinAudioProcessor& p)
{
    const std::pair<const char*, float> settings[] = {
        { "feedback", 0.8f },
        { "shimmer", 0.7f },
        { "width", 2.5f },
        { "spread", 0.6f },
        { "stereomorph", 2.0f },
        { "monoguard", 2.0f },
        { "transwidth", 3.0f },
        { "duck", 0.5f },
        { "throw", 0.5f },
        { "motion", 0.5f },
        { "drive", 0.7f },
        { "diffuse", 0.6f },
        { "drift", 0.5f },
        { "morph", 0.5f },
        { "mod_lfo1_pan", 0.5f },
        { "mod_lfo2_wid", 0.5f },
        { "keylock", 0.8f },
        { "keyAuto", 1.0f },
        { "tailplay", 0.6f },
        { "revmix", 0.5f },
        { "eq1Dyn", 3.0f },
        { "monofreq", 2.0f },
        { "stereomode", 2.0f },
        { "revside", 1.0f },
    };

    for (const auto& s : settings)
        setPlain (p, s.first, s.second);
}

struct Arrangement
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    bool everything;
};

void runArrangement (const Arrangement& a, double rate, int block)
{
    TavrinAudioProcessor p;

    if (a.everything)
        switchEverythingOn (p);

    for (const auto& s : a.settings)
        setPlain (p, s.first, s.second);

    p.prepareToPlay (rate, block);
    p.timerCallback();
    p.openEditorCount.store (1);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    uint32_t seed = 12345u;
    const int blocks = (int) (10.0 * rate / block); // ten seconds of audio
    double busy = 0.0, worst = 0.0;

    for (int i = 0; i < blocks; ++i)
    {
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < block; ++j)
            {
                seed = seed * 1664525u + 1013904223u;
                buffer.setSample (c, j, ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.5f);
            }

        if (i % 8 == 0)
            p.timerCallback();

        const auto t0 = Clock::now();
        p.processBlock (buffer, midi);
        const double s = secondsSince (t0);
        busy += s;
        worst = std::max (worst, s);
    }

    const double audioSeconds = (double) blocks * block / rate;
    std::printf ("  %-34s %6.2f %% of real time, worst block %6.2f %% of its duration, latency %d\n", a.name, 100.0 * busy / audioSeconds, 100.0 * worst / (block / rate), p.getLatencySamples());
}
} // namespace

int main()
{
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-bench-", {}, false);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    {
        juce::ScopedJuceInitialiser_GUI juceInit;

        const Arrangement arrangements[] = {
            { "2048, start program", {}, false },
            { "1024, start program", { { "fftSize", 1.0f } }, false },
            { "512, start program", { { "fftSize", 2.0f } }, false },
            { "Multi-Res, start program", { { "fftSize", 3.0f } }, false },
            { "2048, Limiter 4x", { { "clipmode", 1.0f }, { "osmode", 1.0f } }, false },
            { "2048, everything on", {}, true },
            { "Multi-Res, Limiter 4x, everything", { { "fftSize", 3.0f }, { "clipmode", 1.0f }, { "osmode", 1.0f } }, true },
        };

        for (double rate : { 48000.0, 96000.0 })
        {
            std::printf ("processBlock, stereo, 512-sample blocks at %.0f Hz (editor open):\n", rate);

            for (const auto& a : arrangements)
                runArrangement (a, rate, 512);
        }

        TavrinAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        p.timerCallback();

        auto t0 = Clock::now();
        const int ticks = 200;

        for (int i = 0; i < ticks; ++i)
            p.timerCallback();

        std::printf ("timer tick with nothing changed: %.2f us\n", 1.0e6 * secondsSince (t0) / ticks);

        t0 = Clock::now();

        for (int i = 0; i < 20; ++i)
        {
            setPlain (p, "eqPhase", (float) ((i + 1) % 2));
            p.timerCallback();
        }

        std::printf ("timer tick rebuilding the EQ of all six engines: %.2f ms\n", 1.0e3 * secondsSince (t0) / 20);

        t0 = Clock::now();

        for (int i = 0; i < 10; ++i)
        {
            setPlain (p, "fftSize", i % 2 == 0 ? 3.0f : 0.0f);
            p.timerCallback();
        }

        std::printf ("FFT size change (2048 <-> Multi-Res) on the message thread: %.2f ms\n",
                     1.0e3 * secondsSince (t0) / 10);
    }

    home.deleteRecursively();
    return 0;
}
