// Whole-processor figures: processBlock per arrangement (FFT size, Multi-Res, output stage), with the
// factory start program and with every feature on, as a share of real time; the engine-table timer tick
// and a change of FFT size on the message thread. Prints figures; asserts nothing.
// "processor_bench reconfigure" prints only the longest callback-lock wait during reconfigurations.
// Runs with a HOME of its own, so the preset pack the processor installs lands in a temporary folder.

#include "EverythingOn.h"

#include "processor/TavrinAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point t0)
{
    return std::chrono::duration<double> (Clock::now() - t0).count();
}

using vesk::bench::setPlain;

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
        vesk::bench::applyEverythingOn (p, 0.0f);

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

/** Changes FFT size, latency mode, output stage and oversampling on this thread while another thread
    plays the audio callback, and returns the longest time that thread waited for the callback lock. */
double longestCallbackLockWait (double rate, int block)
{
    TavrinAudioProcessor p;
    p.prepareToPlay (rate, block);
    p.timerCallback();

    std::atomic<bool> stop { false };
    std::atomic<double> worstWait { 0.0 };

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, block);
                           juce::MidiBuffer midi;

                           while (! stop.load())
                           {
                               buffer.clear();
                               const auto t0 = Clock::now();
                               const juce::ScopedLock lock (p.getCallbackLock());
                               const double waited = secondsSince (t0);

                               if (waited > worstWait.load())
                                   worstWait.store (waited);

                               p.processBlock (buffer, midi);
                           } });

    const std::pair<const char*, float> changes[] = {
        { "fftSize", 1.0f },
        { "fftSize", 2.0f },
        { "fftSize", 3.0f },
        { "xoverFreq", 2.0f },
        { "fftSize", 0.0f },
        { "latmode", 1.0f },
        { "clipmode", 1.0f },
        { "osmode", 1.0f },
        { "latmode", 0.0f },
        { "clipmode", 0.0f },
        { "osmode", 0.0f },
        { "fftSize", 3.0f },
        { "fftSize", 1.0f },
        { "fftSize", 0.0f },
    };

    for (int round = 0; round < 3; ++round)
    {
        for (const auto& c : changes)
        {
            setPlain (p, c.first, c.second);
            p.applyReconfigurationNow();
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }

    stop.store (true);
    audio.join();
    return worstWait.load();
}
} // namespace

int main (int argc, char** argv)
{
    // "processor_bench reconfigure" prints only the callback-lock figure.
    const bool reconfigureOnly = argc > 1 && std::strcmp (argv[1], "reconfigure") == 0;

    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-bench-", {}, false);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    {
        juce::ScopedJuceInitialiser_GUI juceInit;

        if (reconfigureOnly)
        {
            std::printf ("longest wait of the audio thread for the callback lock during reconfigurations at 96000 Hz: %.3f ms\n",
                         1.0e3 * longestCallbackLockWait (96000.0, 512));
            home.deleteRecursively();
            return 0;
        }

        const Arrangement arrangements[] = {
            { "2048, start program", {}, false },
            { "1024, start program", { { "fftSize", 1.0f } }, false },
            { "512, start program", { { "fftSize", 2.0f } }, false },
            { "Multi-Res, start program", { { "fftSize", 3.0f } }, false },
            { "2048, Limiter 4x", { { "clipmode", 1.0f }, { "osmode", 1.0f } }, false },
            { "2048, everything on", {}, true },
            { "everything on (Multi-Res, Limiter 4x)", { { "fftSize", 3.0f } }, true },
        };

        for (double rate : { 48000.0, 96000.0 })
        {
            std::printf ("processBlock, stereo, 512-sample blocks at %.0f Hz (editor open); floor: none, share of real time:\n", rate);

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

        // The audio thread waits for the callback lock while a reconfiguration holds it.
        std::printf ("longest wait of the audio thread for the callback lock during reconfigurations at 96000 Hz: %.3f ms\n",
                     1.0e3 * longestCallbackLockWait (96000.0, 512));
    }

    home.deleteRecursively();
    return 0;
}
