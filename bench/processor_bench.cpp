// Whole-processor figures: processBlock per arrangement (FFT size, Multi-Res, output stage), with the
// factory start program and with every feature on, as a share of real time; the engine-table timer tick
// and a change of FFT size on the message thread. Prints figures; asserts nothing.
// "processor_bench reconfigure" prints only the longest callback-lock wait during reconfigurations;
// "processor_bench reset" only what an engine reset (transport stop, editor request) costs per block.
// "processor_bench dump FILE" writes the output of the whole processor through changes of FFT size,
// crossover and output stage as raw floats (left, right interleaved), for comparing two builds.
// Runs with a HOME of its own, so the preset pack the processor installs lands in a temporary folder.

#include "BenchSupport.h"
#include "EverythingOn.h"

#include "processor/TavrinAudioProcessor.h"
#include "support/ProcessorAccess.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

using vesk::test::ProcessorAccess;

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point t0)
{
    return std::chrono::duration<double> (Clock::now() - t0).count();
}

using vesk::bench::setPlain;

/** Whether the running arrangement is the one "fftSize" = size asks for. */
bool arrangementIs (TavrinAudioProcessor& p, float size)
{
    const bool multiResOn = size == 3.0f;
    return ProcessorAccess::arrangement (p).isMultiResRunning() == multiResOn && p.displayFeed().getActiveOrder() == (multiResOn ? 11 : 11 - (int) size);
}

/** Sets a parameter and runs the timer's reconfiguration (every 16 ms) until a change of FFT size is
    in place: the new engines' storage is built off the message thread. Returns the longest tick. */
double applyChange (TavrinAudioProcessor& p, const char* id, float value)
{
    setPlain (p, id, value);
    double longest = 0.0;

    for (int tick = 0; tick < 500; ++tick)
    {
        const auto t0 = Clock::now();
        p.timerCallback();
        longest = std::max (longest, secondsSince (t0));

        if (std::strcmp (id, "fftSize") != 0 || arrangementIs (p, value))
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (16));
    }

    return longest;
}

struct Arrangement
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    bool everything;
};

void runArrangement (const Arrangement& a, double rate, int block)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;

    if (a.everything)
        vesk::bench::applyEverythingOn (p, 0.0f);

    for (const auto& s : a.settings)
        setPlain (p, s.first, s.second);

    p.prepareToPlay (rate, block);
    p.timerCallback();
    ProcessorAccess::display (p).openEditorCount.store (1);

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
    // On the heap: main's frame already holds a processor of several megabytes.
    auto owner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *owner;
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
            applyChange (p, c.first, c.second);
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }

    stop.store (true);
    audio.join();
    return worstWait.load();
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

struct BlockTimes
{
    int blocks = 0;
    double worst = 0.0, total = 0.0;
    std::vector<double> all;

    void add (double seconds)
    {
        ++blocks;
        worst = std::max (worst, seconds);
        total += seconds;
        all.push_back (seconds);
    }

    double meanMicros() const { return blocks > 0 ? 1.0e6 * total / blocks : 0.0; }

    /** The q-quantile (0..1) in microseconds. */
    double quantileMicros (double q) const
    {
        if (all.empty())
            return 0.0;

        auto sorted = all;
        std::sort (sorted.begin(), sorted.end());
        return 1.0e6 * sorted[(size_t) std::min ((double) sorted.size() - 1.0, q * (double) sorted.size())];
    }
};

/** A reset's cost per 64-sample block: the engines fall silent at once and their histories are
    zeroed a bounded piece per block. Prints the reset work alone (what it adds to a block), the
    whole processBlock while the reset runs, and the same engines reset at once as before. */
void benchEngineReset (double rate, bool multiResOn)
{
    constexpr int block = 64;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    setPlain (p, "feedback", 0.9f);

    if (multiResOn)
        setPlain (p, "fftSize", 3.0f);

    p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    uint32_t seed = 1;

    auto run = [&] (int blocks, BlockTimes* times)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < block; ++j)
                {
                    seed = seed * 1664525u + 1013904223u;
                    buffer.setSample (c, j, 0.25f * ((float) (seed >> 8) / 8388608.0f - 1.0f));
                }

            const double t0 = threadCpuSeconds();
            p.processBlock (buffer, midi);

            if (times != nullptr)
                times->add (threadCpuSeconds() - t0);
        }
    };

    const int warmUp = (int) (2.0 * rate / block);
    run (warmUp, nullptr);

    // The reset work alone, as the audio callback does it each block (between the blocks the
    // engines keep running, so caches hold what they would).
    BlockTimes work;
    ProcessorAccess::arrangement (p).engines.forEachRunning ([] (auto& e)
                                                 { e.beginReset(); });

    for (bool done = false; ! done;)
    {
        size_t budget = vesk::RunningArrangement::resetFloatsPerBlock;
        const double t0 = threadCpuSeconds();
        done = true;
        ProcessorAccess::arrangement (p).engines.forEach ([&budget, &done] (auto& e)
                                              {
                             if (e.isResetting() && ! e.continueReset (budget))
                                 done = false; });
        work.add (threadCpuSeconds() - t0);
    }

    // The whole block while a reset runs (engines silent), then running again.
    run (warmUp, nullptr);
    BlockTimes during, after;
    ProcessorAccess::display (p).resetRequested.store (1);

    while (during.blocks == 0 || ProcessorAccess::arrangement (p).stagedResetState != 0)
        run (1, &during);

    run (during.blocks, &after);

    // Before: each engine reset at once inside one block.
    BlockTimes whole;
    ProcessorAccess::arrangement (p).engines.forEachRunning ([&whole] (auto& e)
                                                 {
                               const double t0 = threadCpuSeconds();
                               e.reset();
                               whole.add (threadCpuSeconds() - t0); });

    const double period = 1.0e6 * block / rate;
    std::printf ("  %6.0f Hz, %-9s added per block by the reset: median %5.1f us, 99 %% %5.1f us, worst %6.1f us over %4d blocks "
                 "(%.0f ms silent); processBlock while resetting: 99 %% %6.1f us (running: 99 %% %6.1f us); "
                 "before, one engine reset inside one block: %7.1f us (period %.0f us)\n",
                 rate,
                 multiResOn ? "Multi-Res" : "2048",
                 work.quantileMicros (0.5),
                 work.quantileMicros (0.99),
                 1.0e6 * work.worst,
                 work.blocks,
                 1.0e3 * during.blocks * block / rate,
                 during.quantileMicros (0.99),
                 after.quantileMicros (0.99),
                 1.0e6 * whole.worst,
                 period);
}

void benchEngineResets()
{
    std::printf ("engine reset in pieces, stereo, 64-sample blocks (CPU time of this thread):\n");

    for (double rate : { 48000.0, 192000.0 })
        for (bool multiResOn : { false, true })
            benchEngineReset (rate, multiResOn);
}
/** Everything on at 48 kHz, irregular blocks, an FFT-size change (with crossover and output-stage changes
    now and then) every 0.3 s of audio, each applied between two blocks: the timer ticks until it is in
    place before the next block runs, so the output does not depend on how long a change takes. */
void dumpProcessor (const char* path)
{
    const double rate = 48000.0;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    vesk::bench::applyEverythingOn (p, 0.0f);
    p.prepareToPlay (rate, 512);
    p.timerCallback();

    const float sizes[] = { 3.0f, 1.0f, 3.0f, 2.0f, 0.0f, 3.0f, 0.0f, 2.0f, 3.0f, 1.0f, 0.0f };
    const int blockSizes[] = { 512, 64, 37, 256, 500, 3, 128 };
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::vector<float> out;
    uint32_t seed = 4242u;
    int sinceChange = 0, change = 0, block = 0;

    for (int rendered = 0; rendered < (int) (3.6 * rate);)
    {
        if (sinceChange >= (int) (0.3 * rate) && change < (int) std::size (sizes))
        {
            const float size = sizes[change];
            setPlain (p, "fftSize", size);

            if (change % 3 == 1)
                setPlain (p, "xoverFreq", (float) (change % 4));

            if (change % 4 == 2)
                setPlain (p, "clipmode", (float) ((change / 4) % 2));

            for (int tick = 0; tick < 20000; ++tick)
            {
                p.timerCallback();

                if (arrangementIs (p, size))
                    break;

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            sinceChange = 0;
            ++change;
        }
        else if (block % 30 == 0)
        {
            p.timerCallback();
        }

        const int n = blockSizes[block % (int) std::size (blockSizes)];
        buffer.setSize (2, n, false, false, true);

        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < n; ++j)
            {
                seed = seed * 1664525u + 1013904223u;
                buffer.setSample (c, j, ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.5f);
            }

        p.processBlock (buffer, midi);

        for (int j = 0; j < n; ++j)
        {
            out.push_back (buffer.getSample (0, j));
            out.push_back (buffer.getSample (1, j));
        }

        rendered += n;
        sinceChange += n;
        ++block;
    }

    if (auto* f = std::fopen (path, "wb"))
    {
        std::fwrite (out.data(), sizeof (float), out.size(), f);
        std::fclose (f);
    }
}
} // namespace

int main (int argc, char** argv)
{
    // "processor_bench reconfigure" prints only the callback-lock figure, "reset" only the reset's.
    const bool reconfigureOnly = argc > 1 && std::strcmp (argv[1], "reconfigure") == 0;
    const bool resetOnly = argc > 1 && std::strcmp (argv[1], "reset") == 0;
    const bool dumpOnly = argc > 2 && std::strcmp (argv[1], "dump") == 0;

    auto home = vesk::bench::useTemporaryHome();

    {
        juce::ScopedJuceInitialiser_GUI juceInit;

        if (dumpOnly)
        {
            dumpProcessor (argv[2]);
            home.deleteRecursively();
            return 0;
        }

        if (resetOnly)
        {
            benchEngineResets();
            home.deleteRecursively();
            return 0;
        }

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
            { "2048, start program, bypassed", { { "bypass", 1.0f } }, false },
            { "Multi-Res, start program, bypassed", { { "fftSize", 3.0f }, { "bypass", 1.0f } }, false },
            { "everything on (Multi-Res, Limiter 4x), bypassed", { { "fftSize", 3.0f }, { "bypass", 1.0f } }, true },
        };

        for (double rate : { 48000.0, 96000.0 })
        {
            std::printf ("processBlock, stereo, 512-sample blocks at %.0f Hz (editor open); floor: none, share of real time:\n", rate);

            for (const auto& a : arrangements)
                runArrangement (a, rate, 512);
        }

        auto pOwner = std::make_unique<TavrinAudioProcessor>();
        auto& p = *pOwner;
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

        double longestTick = 0.0;

        for (int i = 0; i < 10; ++i)
            longestTick = std::max (longestTick, applyChange (p, "fftSize", i % 2 == 0 ? 3.0f : 0.0f));

        std::printf ("FFT size change (2048 <-> Multi-Res) at 48000 Hz, longest timer tick on the message thread: %.2f ms\n",
                     1.0e3 * longestTick);

        // The audio thread waits for the callback lock while a reconfiguration holds it.
        std::printf ("longest wait of the audio thread for the callback lock during reconfigurations at 96000 Hz: %.3f ms\n",
                     1.0e3 * longestCallbackLockWait (96000.0, 512));

        benchEngineResets();
    }

    home.deleteRecursively();
    return 0;
}
