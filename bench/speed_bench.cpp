// The speed targets of the whole processor, each printed as one figure against its limit:
//   throughput  "everything on" (EverythingOn.h), 48 kHz stereo, 512-sample blocks: real-time factor
//   blocks      99.9th percentile of a 64-sample block's CPU time, as a fraction of its period, in every
//               mode (2048, 1024, 512, Multi-Res; the start program and everything on) at 48 kHz and
//               with the start program at 96 kHz
//   lock        longest CPU time the message thread holds the callback lock in a reconfiguration or a
//               freeze-pad capture, while another thread plays the audio callback
//   memory      peak heap during prepareToPlay at 192 kHz against the settled heap after it; what a new
//               instance holds before any preparation (heap and resident pages, split by owner); then where
//               an instance's heap goes after its first prepare, for each FFT size at 48 and 192 kHz
//   floor       the default engine at 2048 points against the bare STFT floor (the engine's own FFT),
//               512-sample blocks, both measured in the same run
//   reconfigure longest time one timer tick holds the message thread while it applies a change of FFT
//               size, at 48, 96 and 192 kHz, while another thread plays the audio callback; and the
//               longest time from a change to the end of the first block of the new size
//   empty       an empty 64-sample block at 48 kHz: every effect off, no hop in the block, the editor
//               closed, with the bypass-parameter query the VST3 wrapper makes before every block; the
//               thread clock's own cost (a system call here, about a microsecond) is taken off
//   startup     a new processor and its first prepareToPlay (48 and 192 kHz, 512 samples), each in a process of
//               its own; once with the preset pack already installed and once on a first start; then
//               where the time goes (parameter layout, engines made and prepared per FFT size)
// Times are the CPU time of the thread that runs the code (audio thread for audio), median of five runs.
// "speed_bench [throughput|blocks|lock|memory|floor|reconfigure|empty|startup]" runs one of them; no
// argument runs all.
// "speed_bench instructions" runs the profiles below under callgrind and prints the instruction targets:
// the start program's processBlock at 64-sample blocks against 512 (<= 1.05x) and against the bare STFT
// floor pair (<= 3.6x). "speed_bench instructions-split" prints where the 64-sample blocks spend more than
// the 512-sample ones, function by function.
// "speed_bench profile [seconds]" plays everything on once ("profile-default [seconds]" the default
// 2048-point engine pair, "profile-floor [seconds]" the bare STFT pair it is compared with), for a
// profiler such as callgrind; it prints the CPU time. "profile-empty [seconds]" plays the empty
// 64-sample blocks ("callgrind --toggle-collect='TavrinAudioProcessor::processBlock*'" counts them).
// "profile-start [seconds] [block] [fftSize]" plays the start program without an editor, at 2048 points
// unless fftSize (the parameter's index: 1 for 1024, 2 for 512, 3 for Multi-Res) says otherwise; the
// engine profiles take a block size too (512 unless given).
// Runs with a HOME of its own, so the preset pack the processor installs lands in a temporary folder.

#include "BenchSupport.h"
#include "EverythingOn.h"
#include "MappedFilePages.h"

#include "engine/SpectralFrameEngine.h"
#include "processor/ParameterLayout.h"
#include "support/AllocationCounter.h"
#include "support/EngineAccess.h"
#include "support/ProcessorAccess.h"
#include "support/TreeHostProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__) && ! defined(VESK_ALLOCATOR_SANITIZED)
#include <dlfcn.h>

using vesk::test::ProcessorAccess;
#define VESK_SPEED_BENCH_HOOKS 1
#else
#define VESK_SPEED_BENCH_HOOKS 0
#endif

//==============================================================================
// The heap's figures come from the counting allocator this program links (support/AllocationCounter.h).
// Here: the CPU time the message thread holds the watched mutex.
namespace
{
std::atomic<void*> watchedMutex { nullptr };
pthread_t watchingThread {};
int watchedDepth = 0;
double holdStart = 0.0, longestHold = 0.0;
} // namespace

#if VESK_SPEED_BENCH_HOOKS
extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        using Fn = int (*) (pthread_mutex_t*);
        static Fn real = nullptr;

        if (real == nullptr)
            real = (Fn) dlsym (RTLD_NEXT, "pthread_mutex_lock");

        const int result = real (m);

        if (result == 0 && (void*) m == watchedMutex.load (std::memory_order_relaxed)
            && pthread_equal (pthread_self(), watchingThread) && watchedDepth++ == 0)
            holdStart = vesk::bench::threadSeconds();

        return result;
    }

    int pthread_mutex_unlock (pthread_mutex_t* m)
    {
        using Fn = int (*) (pthread_mutex_t*);
        static Fn real = nullptr;

        if (real == nullptr)
            real = (Fn) dlsym (RTLD_NEXT, "pthread_mutex_unlock");

        if ((void*) m == watchedMutex.load (std::memory_order_relaxed) && pthread_equal (pthread_self(), watchingThread)
            && watchedDepth > 0 && --watchedDepth == 0)
            longestHold = std::max (longestHold, vesk::bench::threadSeconds() - holdStart);

        return real (m);
    }
}
#endif

namespace
{
using vesk::bench::median;
using vesk::bench::threadSeconds;
using vesk::test::EngineAccess;

constexpr int runs = 5;

const char* modeNames[] = { "2048", "1024", "512", "Multi-Res" };

std::unique_ptr<TavrinAudioProcessor> makeProcessor (bool everything, float fftSize, double rate, int block)
{
    auto p = std::make_unique<TavrinAudioProcessor>();

    if (everything)
        vesk::bench::applyEverythingOn (*p, fftSize);
    else
        vesk::bench::setPlain (*p, "fftSize", fftSize);

    p->prepareToPlay (rate, block);
    p->timerCallback();
    ProcessorAccess::display (*p).openEditorCount.store (1); // meters, scope and display spectra run
    return p;
}

struct Noise
{
    uint32_t seed = 12345u;

    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int j = 0; j < buffer.getNumSamples(); ++j)
            {
                seed = seed * 1664525u + 1013904223u;
                buffer.setSample (c, j, ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.5f);
            }
    }
};

/** Plays seconds of noise through processBlock (after one second of warm-up) and returns the audio
    thread's CPU time of every block. The 16 ms timer runs between blocks, outside the measurement. */
std::vector<double> playBlocks (TavrinAudioProcessor& p, double rate, int block, double seconds)
{
    juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    Noise noise;
    const int warmUp = (int) (rate / block);
    const int blocks = (int) (seconds * rate / block);
    const int timerEvery = juce::jmax (1, (int) (0.016 * rate / block));
    std::vector<double> times;
    times.reserve ((size_t) blocks);

    for (int i = 0; i < warmUp + blocks; ++i)
    {
        noise.fill (buffer);

        if (i % timerEvery == 0)
            p.timerCallback();

        const double t0 = threadSeconds();
        p.processBlock (buffer, midi);
        const double t = threadSeconds() - t0;

        if (i >= warmUp)
            times.push_back (t);
    }

    return times;
}

//==============================================================================
void throughput()
{
    const double rate = 48000.0, seconds = 10.0;
    std::vector<double> costs;

    for (int r = 0; r < runs; ++r)
    {
        auto p = makeProcessor (true, 3.0f, rate, 512);
        double sum = 0.0;

        for (double t : playBlocks (*p, rate, 512, seconds))
            sum += t;

        costs.push_back (sum / seconds);
    }

    const double c = median (costs);
    std::printf ("throughput, everything on, 48000 Hz stereo, 512-sample blocks: %.1fx real time (%.2f %% of a core); "
                 "target >= 25x (<= 4 %%)\n",
                 1.0 / c,
                 100.0 * c);
}

double blockFigure (bool everything, int mode, double rate)
{
    std::vector<double> p999;

    for (int r = 0; r < runs; ++r)
    {
        auto p = makeProcessor (everything, (float) mode, rate, 64);
        p999.push_back (vesk::bench::percentile999 (playBlocks (*p, rate, 64, 20.0)) / (64.0 / rate));
    }

    return median (p999);
}

void blocks()
{
    std::printf ("64-sample blocks, 99.9th percentile of the block's CPU time as a fraction of its period (target <= 0.30):\n");
    double worst = 0.0;

    for (double rate : { 48000.0, 96000.0 })
    {
        for (bool everything : { false, true })
        {
            if (rate > 48000.0 && everything)
                continue;

            std::printf ("  %6.0f Hz %-14s", rate, everything ? "everything on" : "start program");

            for (int mode = 0; mode < 4; ++mode)
            {
                const double f = blockFigure (everything, mode, rate);
                worst = std::max (worst, f);
                std::printf ("  %s %.3f", modeNames[mode], f);
                std::fflush (stdout);
            }

            std::printf ("\n");
        }
    }

    std::printf ("  worst %.3f\n", worst);
}

//==============================================================================
/** Whether the running arrangement is the one "fftSize" = size asks for. */
bool arrangementIs (const TavrinAudioProcessor& p, float size)
{
    const bool multiResOn = size == 3.0f;
    return ProcessorAccess::arrangement (p).isMultiResRunning() == multiResOn && p.displayFeed().getActiveOrder() == (multiResOn ? 11 : 11 - (int) size);
}

/** Applies a changed setting as the timer does, ticking every 16 ms until a change of FFT size is in
    place (the new engines' storage may be prepared off the message thread). */
void applyChange (TavrinAudioProcessor& p, const char* id, float value)
{
    for (int tick = 0; tick < 200; ++tick)
    {
        ProcessorAccess::applyReconfigurationNow (p);

        if (std::strcmp (id, "fftSize") != 0 || arrangementIs (p, value))
            return;

        std::this_thread::sleep_for (std::chrono::milliseconds (16));
    }
}

//==============================================================================
/** Every reconfiguration the processor knows, and freeze-pad captures and clears, on this thread while
    another thread plays the audio callback. */
void lock()
{
#if VESK_SPEED_BENCH_HOOKS
    std::printf ("longest CPU time the message thread holds the callback lock (target <= 0.100 ms):\n");
    double worstAll = 0.0;

    for (double rate : { 48000.0, 96000.0, 192000.0 })
    {
        std::vector<double> reconfigure, pads;

        for (int r = 0; r < runs; ++r)
        {
            auto p = makeProcessor (true, 0.0f, rate, 512);
            std::atomic<bool> stop { false };

            std::thread audio ([&]
                               {
                                   juce::ScopedNoDenormals noDenormals;
                                   juce::AudioBuffer<float> buffer (2, 512);
                                   juce::MidiBuffer midi;
                                   Noise noise;

                                   while (! stop.load())
                                   {
                                       noise.fill (buffer);
                                       const juce::ScopedLock l (p->getCallbackLock());
                                       p->processBlock (buffer, midi);
                                   } });

            watchingThread = pthread_self();
            watchedMutex.store ((void*) &p->getCallbackLock());

            const std::pair<const char*, float> changes[] = {
                { "fftSize", 1.0f },
                { "fftSize", 2.0f },
                { "fftSize", 3.0f },
                { "xoverFreq", 2.0f },
                { "fftSize", 0.0f },
                { "latmode", 1.0f },
                { "clipmode", 0.0f },
                { "osmode", 0.0f },
                { "latmode", 0.0f },
                { "clipmode", 1.0f },
                { "osmode", 1.0f },
                { "fftSize", 3.0f },
                { "fftSize", 1.0f },
                { "fftSize", 2.0f },
                { "fftSize", 0.0f },
            };

            longestHold = 0.0;

            for (const auto& c : changes)
            {
                vesk::bench::setPlain (*p, c.first, c.second);
                applyChange (*p, c.first, c.second);
                std::this_thread::sleep_for (std::chrono::milliseconds (15));
            }

            reconfigure.push_back (longestHold);
            longestHold = 0.0;

            for (int pad = 0; pad < 6; ++pad)
            {
                p->audioControls().captureFreezePad (pad);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }

            p->audioControls().clearFreezePad (2);
            p->audioControls().clearAllFreezePads();
            pads.push_back (longestHold);

            watchedMutex.store (nullptr);
            stop.store (true);
            audio.join();
        }

        const double a = median (reconfigure), b = median (pads);
        worstAll = std::max ({ worstAll, a, b });
        std::printf ("  %6.0f Hz: reconfigurations %.3f ms, freeze pads %.3f ms\n", rate, 1.0e3 * a, 1.0e3 * b);
    }

    std::printf ("  longest %.3f ms\n", 1.0e3 * worstAll);
#else
    std::printf ("lock: not measured in a sanitizer build\n");
#endif
}

double loadAverage()
{
    double load[1] {};
    return getloadavg (load, 1) == 1 ? load[0] : -1.0;
}

//==============================================================================
/** The FFT-size changes the timer applies while another thread plays the audio callback: the longest
    single tick (wall clock and the message thread's CPU time), ticking every 16 ms until each change
    is in place, as the processor's own timer would. */
void reconfigure()
{
    std::printf ("longest timer tick that applies an FFT-size change, everything on, while the audio callback plays "
                 "(target <= 33 ms at 192000 Hz); the longest time from a change to the first block of the new size "
                 "(no later than before; load average %.2f):\n",
                 loadAverage());

    for (double rate : { 48000.0, 96000.0, 192000.0 })
    {
        std::vector<double> walls, cpus, sizeChanges, firstBlocks;

        for (int r = 0; r < runs; ++r)
        {
            auto p = makeProcessor (true, 0.0f, rate, 512);
            std::atomic<bool> stop { false };
            // The size asked for (-1: none) and when the first block of it ended (0: not yet).
            std::atomic<float> awaited { -1.0f };
            std::atomic<int64_t> firstBlockEnd { 0 };

            std::thread audio ([&]
                               {
                                   juce::ScopedNoDenormals noDenormals;
                                   juce::AudioBuffer<float> buffer (2, 512);
                                   juce::MidiBuffer midi;
                                   Noise noise;

                                   while (! stop.load())
                                   {
                                       noise.fill (buffer);
                                       {
                                           const juce::ScopedLock l (p->getCallbackLock());
                                           p->processBlock (buffer, midi);

                                           const float size = awaited.load();

                                           if (size >= 0.0f && firstBlockEnd.load() == 0 && arrangementIs (*p, size))
                                               firstBlockEnd.store (std::chrono::steady_clock::now().time_since_epoch().count());
                                       }
                                       std::this_thread::sleep_for (std::chrono::microseconds (500));
                                   } });

            // 2048 <-> Multi-Res first and last, the other sizes between.
            const float sizes[] = { 3.0f, 0.0f, 3.0f, 0.0f, 1.0f, 3.0f, 2.0f, 0.0f, 3.0f, 0.0f };
            double worstWall = 0.0, worstCpu = 0.0, worstChange = 0.0, worstFirstBlock = 0.0;

            for (float size : sizes)
            {
                firstBlockEnd.store (0);
                awaited.store (size);
                vesk::bench::setPlain (*p, "fftSize", size);
                const auto changeStart = std::chrono::steady_clock::now();

                for (int tick = 0; tick < 200; ++tick)
                {
                    const auto w0 = std::chrono::steady_clock::now();
                    const double c0 = threadSeconds();
                    p->timerCallback();
                    worstCpu = std::max (worstCpu, threadSeconds() - c0);
                    worstWall = std::max (worstWall, std::chrono::duration<double> (std::chrono::steady_clock::now() - w0).count());

                    if (arrangementIs (*p, size))
                        break;

                    std::this_thread::sleep_for (std::chrono::milliseconds (16));
                }

                worstChange = std::max (worstChange, std::chrono::duration<double> (std::chrono::steady_clock::now() - changeStart).count());
                std::this_thread::sleep_for (std::chrono::milliseconds (40));

                if (const auto end = firstBlockEnd.load(); end != 0)
                    worstFirstBlock = std::max (worstFirstBlock, std::chrono::duration<double> (std::chrono::steady_clock::duration (end) - changeStart.time_since_epoch()).count());

                awaited.store (-1.0f);
            }

            stop.store (true);
            audio.join();
            walls.push_back (worstWall);
            cpus.push_back (worstCpu);
            sizeChanges.push_back (worstChange);
            firstBlocks.push_back (worstFirstBlock);
        }

        std::printf ("  %6.0f Hz: longest tick %6.2f ms (CPU %6.2f ms); longest time from the change to its tick %6.1f ms, "
                     "to the first block of the new size %6.1f ms\n",
                     rate,
                     1.0e3 * median (walls),
                     1.0e3 * median (cpus),
                     1.0e3 * median (sizeChanges),
                     1.0e3 * median (firstBlocks));
    }
}

//==============================================================================
/** Every effect off: no shimmer, diffusion, drift, drive, reverse, key lock, ducking, throw, sweep,
    stereo character or cut; the delay with feedback and the output stage run as usual. */
std::unique_ptr<TavrinAudioProcessor> makeEmptyProcessor (float fftSize, double rate, int block)
{
    auto p = std::make_unique<TavrinAudioProcessor>();
    const std::pair<const char*, float> off[] = {
        { "fftSize", fftSize },
        { "shimmer", 0.0f },
        { "diffuse", 0.0f },
        { "drift", 0.0f },
        { "drive", 0.0f },
        { "revmix", 0.0f },
        { "keylock", 0.0f },
        { "tailplay", 0.0f },
        { "duck", 0.0f },
        { "throw", 0.0f },
        { "motion", 0.0f },
        { "width", 1.0f },
        { "spread", 0.0f },
        { "transwidth", 0.0f },
        { "monoguard", 0.0f },
        { "locut", 20.0f },
        { "hicut", 20000.0f },
    };

    for (const auto& s : off)
        vesk::bench::setPlain (*p, s.first, s.second);

    p->prepareToPlay (rate, block);
    p->timerCallback();
    return p;
}

/** What reading the thread clock twice costs by itself: the median of many back-to-back pairs. */
double clockPairCost()
{
    std::vector<double> pairs (20000);

    for (auto& d : pairs)
    {
        const double t0 = threadSeconds();
        d = threadSeconds() - t0;
    }

    return median (pairs);
}

/** CPU time of every block (bypass-parameter query and processBlock) over seconds of noise, less the
    clock's own cost (clockCost: what two readings of the clock cost by themselves). */
std::vector<double> playEmptyBlocks (TavrinAudioProcessor& p, double rate, double seconds, int block = 64, double clockCost = 0.0)
{
    juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    Noise noise;
    const int warmUp = (int) (rate / block);
    const int blocks = (int) (seconds * rate / block);
    const int timerEvery = juce::jmax (1, (int) (0.016 * rate / block));
    std::vector<double> times;
    times.reserve ((size_t) blocks);

    for (int i = 0; i < warmUp + blocks; ++i)
    {
        noise.fill (buffer);

        if (i % timerEvery == 0)
            p.timerCallback();

        const double t0 = threadSeconds();

        // The wrapper asks for the bypass parameter before every block.
        if (p.getBypassParameter() != nullptr)
            p.processBlock (buffer, midi);

        const double t = threadSeconds() - t0;

        if (i >= warmUp)
            times.push_back (t - clockCost);
    }

    return times;
}

void emptyBlock()
{
    const double clockCost = clockPairCost();

    std::printf ("empty 64-sample block at 48000 Hz (every effect off, editor closed), CPU time less the clock's own cost\n"
                 "(%.2f us for two readings). Hops fall every 512 samples at 2048 points, every 128 samples for\n"
                 "Multi-Res's 512-point pair (and every 512 for its 2048-point pair, never in the same block), so\n"
                 "blocks are grouped by their place in the 512-sample cycle: \"no hop\" is the median block of the\n"
                 "quietest place, which holds no hop; \"median\" is the median of all blocks (for Multi-Res a block\n"
                 "with a 512-point hop). The fixed cost of a block is the mean 64-sample block less an eighth of\n"
                 "the mean 512-sample block:\n",
                 1.0e6 * clockCost);

    for (int mode : { 0, 3 })
    {
        std::vector<double> quiet, medians, means, fixedCosts;

        for (int r = 0; r < runs; ++r)
        {
            auto mean = [] (const std::vector<double>& times)
            {
                double sum = 0.0;

                for (double t : times)
                    sum += t;

                return sum / (double) times.size();
            };

            auto p = makeEmptyProcessor ((float) mode, 48000.0, 512);
            const auto times = playEmptyBlocks (*p, 48000.0, 5.0, 64, clockCost);
            const double long512 = mean (playEmptyBlocks (*p, 48000.0, 5.0, 512, clockCost));

            // Blocks eight apart hold the same place in the cycle.
            constexpr int places = 8;
            double quietest = std::numeric_limits<double>::max();

            for (int place = 0; place < places; ++place)
            {
                std::vector<double> atPlace;

                for (size_t i = (size_t) place; i < times.size(); i += places)
                    atPlace.push_back (times[i]);

                quietest = std::min (quietest, median (atPlace));
            }

            quiet.push_back (quietest);
            medians.push_back (median (times));
            means.push_back (mean (times));
            fixedCosts.push_back (mean (times) - long512 / 8.0);
        }

        std::printf ("  %-9s no hop %6.2f us (with the clock %6.2f); median %6.2f us; mean 64-sample block (hops included) %6.2f us, of which fixed %6.2f us\n",
                     modeNames[mode],
                     1.0e6 * median (quiet),
                     1.0e6 * (median (quiet) + clockCost),
                     1.0e6 * median (medians),
                     1.0e6 * median (means),
                     1.0e6 * median (fixedCosts));
    }
}

//==============================================================================
/** In a process of its own: a new processor and its first prepareToPlay, printed as four numbers in
    seconds (instance wall clock and CPU time, preparation wall clock and CPU time). */
int startupChild (double rate)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto w0 = std::chrono::steady_clock::now();
    const double c0 = threadSeconds();
    auto p = std::make_unique<TavrinAudioProcessor>();
    const double c1 = threadSeconds();
    const auto w1 = std::chrono::steady_clock::now();
    p->prepareToPlay (rate, 512);
    const double c2 = threadSeconds();
    const auto w2 = std::chrono::steady_clock::now();

    std::printf ("%.6f %.6f %.6f %.6f\n",
                 std::chrono::duration<double> (w1 - w0).count(),
                 c1 - c0,
                 std::chrono::duration<double> (w2 - w1).count(),
                 c2 - c1);
    return 0;
}

/** Whether an engine leaves most history pages to its owner (as the processor's do); older engines
    back them all when they size them. */
template <typename Engine, typename = void>
struct BacksHistoriesLater : std::false_type
{
};

template <typename Engine>
struct BacksHistoriesLater<Engine, std::void_t<decltype (std::declval<Engine&>().backHistoriesLater)>> : std::true_type
{
};

/** In a process of its own: the parts of a start-up measured one after another, each as CPU time in
    seconds: the parameter layout; per FFT size two engines made (with the process's FFT plans of
    that size) and prepared at the rate, once with histories (the size in use, as the processor
    prepares them) and once without (the other sizes); then a whole processor and its first prepare,
    which find the plans made. */
int startupSplitChild (double rate)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    std::vector<double> parts;
    double t = threadSeconds();

    auto lap = [&parts, &t]
    {
        const double now = threadSeconds();
        parts.push_back (now - t);
        t = now;
    };

    {
        auto layout = vesk::createParameterLayout();
        lap();
    }

    auto enginePair = [&] (auto* tag)
    {
        using Engine = std::remove_pointer_t<decltype (tag)>;
        auto a = std::make_unique<Engine>(), b = std::make_unique<Engine>();

        if constexpr (BacksHistoriesLater<Engine>::value)
            a->backHistoriesLater = b->backHistoriesLater = true;

        lap();
        a->prepare (rate, 4.0, true);
        b->prepare (rate, 4.0, true);
        lap();
        a->prepare (rate, 4.0, false);
        b->prepare (rate, 4.0, false);
        lap();
    };

    enginePair ((vesk::SpectralFrameEngine<11>*) nullptr);
    enginePair ((vesk::SpectralFrameEngine<10>*) nullptr);
    enginePair ((vesk::SpectralFrameEngine<9>*) nullptr);

    auto p = std::make_unique<TavrinAudioProcessor>();
    lap();
    p->prepareToPlay (rate, 512);
    lap();

    for (double part : parts)
        std::printf ("%.6f ", part);

    std::printf ("\n");
    return 0;
}

struct StartupTimes
{
    std::vector<double> instanceWall, instanceCpu, prepareWall, prepareCpu, totalWall, totalCpu;
};

bool runStartupChild (StartupTimes& times, double rate)
{
    juce::ChildProcess child;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    if (! child.start (juce::StringArray { exe, "startup-child", juce::String (rate) }, juce::ChildProcess::wantStdOut))
        return false;

    const auto lines = juce::StringArray::fromLines (child.readAllProcessOutput());
    child.waitForProcessToFinish (60000);
    const auto out = juce::StringArray::fromTokens (lines[0].trim(), " ", "");

    if (out.size() != 4)
        return false;

    const double iw = out[0].getDoubleValue(), ic = out[1].getDoubleValue();
    const double pw = out[2].getDoubleValue(), pc = out[3].getDoubleValue();
    times.instanceWall.push_back (iw);
    times.instanceCpu.push_back (ic);
    times.prepareWall.push_back (pw);
    times.prepareCpu.push_back (pc);
    times.totalWall.push_back (iw + pw);
    times.totalCpu.push_back (ic + pc);
    return true;
}

void printStartup (const char* what, const StartupTimes& t)
{
    std::printf ("  %-22s instance %6.1f ms (CPU %6.1f), first prepare %6.1f ms (CPU %6.1f), together %6.1f ms (CPU %6.1f)\n",
                 what,
                 1.0e3 * median (t.instanceWall),
                 1.0e3 * median (t.instanceCpu),
                 1.0e3 * median (t.prepareWall),
                 1.0e3 * median (t.prepareCpu),
                 1.0e3 * median (t.totalWall),
                 1.0e3 * median (t.totalCpu));
}

void startupAt (double rate)
{
    std::printf ("a new processor and its first prepareToPlay at %.0f Hz, 512 samples, each in a fresh process "
                 "(target: together <= 100 ms; load average %.2f):\n",
                 rate,
                 loadAverage());

    // The first run installs the preset pack into this HOME; the measured ones find it installed.
    StartupTimes installed, firstStart, ignored;
    runStartupChild (ignored, rate);

    for (int r = 0; r < runs; ++r)
        if (! runStartupChild (installed, rate))
            std::printf ("  (a run failed)\n");

    const juce::String home (std::getenv ("HOME"));

    for (int r = 0; r < 3; ++r)
    {
        auto fresh = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-bench-first-", {}, false);
        fresh.createDirectory();
        ::setenv ("HOME", fresh.getFullPathName().toRawUTF8(), 1);
        runStartupChild (firstStart, rate);
        fresh.deleteRecursively();
    }

    ::setenv ("HOME", home.toRawUTF8(), 1);
    printStartup ("pack installed:", installed);
    printStartup ("first start (installs):", firstStart);

    // Where the time goes, the parts measured one after another in a process of their own (CPU time).
    const char* partNames[] = { "parameter layout",
                                "2048 pair made (FFT plans)",
                                "2048 pair prepared with histories",
                                "2048 pair prepared without",
                                "1024 pair made (FFT plans)",
                                "1024 pair prepared with histories",
                                "1024 pair prepared without",
                                "512 pair made (FFT plans)",
                                "512 pair prepared with histories",
                                "512 pair prepared without",
                                "then a processor made",
                                "and prepared" };
    constexpr int numParts = (int) std::size (partNames);
    std::vector<std::vector<double>> split ((size_t) numParts);
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    for (int r = 0; r < runs; ++r)
    {
        juce::ChildProcess child;

        if (! child.start (juce::StringArray { exe, "startup-split-child", juce::String (rate) }, juce::ChildProcess::wantStdOut))
            continue;

        const auto out = juce::StringArray::fromTokens (child.readAllProcessOutput().trim(), " \n", "");
        child.waitForProcessToFinish (60000);

        if (out.size() == numParts)
            for (int i = 0; i < numParts; ++i)
                split[(size_t) i].push_back (out[i].getDoubleValue());
    }

    if (split[0].empty())
    {
        std::printf ("  (the split runs failed)\n");
        return;
    }

    std::printf ("  where it goes, CPU time of parts run one after another in a fresh process (median of %d):\n", (int) split[0].size());

    for (int i = 0; i < numParts; ++i)
        std::printf ("    %-36s %6.1f ms\n", partNames[i], 1.0e3 * median (split[(size_t) i]));
}

#if VESK_SPEED_BENCH_HOOKS
/** An engine's share of its hop scratch (a pair's two engines share one set). */
template <typename Engine>
double hopScratchShare (const Engine& e)
{
    const auto& owner = EngineAccess::scratchOwner (e);
    return (double) sizeof (*owner) / (double) std::max (1L, owner.use_count());
}

/** Bytes of the engine object itself in its table rings, freeze slots and display spectra; the rest of
    it is per-bin state, maps and work arrays. */
template <typename Engine>
void addEngineObject (const Engine& e, double& rings, double& freeze, double& display, double& rest)
{
    using vesk::TableRing;
    const double ringBytes = (double) (sizeof (EngineAccess::ringSlotStorage (e)) + sizeof (TableRing<typename Engine::BinTable>) * 13 + sizeof (TableRing<typename Engine::StereoModeTable>)
                                       + sizeof (TableRing<typename Engine::BinIndexTable>) * 2 + sizeof (TableRing<typename Engine::ComplexBinTable>) + sizeof (TableRing<typename Engine::DynEqTable>));
    // The freeze slots' spectra are made at the first capture, on the heap.
    const auto* spectra = EngineAccess::freezeSpectra (e).load();
    const double freezeBytes = spectra != nullptr ? (double) sizeof (*spectra) : 0.0;
    // The two display spectra and the hop's two accumulators for them (a float a point each).
    const double displayBytes = (double) (sizeof (e.getInputSpectrum()) + sizeof (e.getOutputSpectrum()) + 2 * sizeof (float) * Engine::numDisplayPoints);
    rings += ringBytes;
    freeze += freezeBytes;
    display += displayBytes;
    rest += (double) sizeof (Engine) - ringBytes - displayBytes + hopScratchShare (e);
}

/** Bytes of an engine's histories and diffusion lines; with outsideHeap, only where they lie in pages of
    their own (mapped outside the counted heap). */
template <typename Engine>
void addEngineHeap (Engine& e, double& histories, double& diffusion, bool outsideHeap = false)
{
    using Storage = std::remove_reference_t<decltype (EngineAccess::inputHist (e))>;
    constexpr bool inHeap = std::is_same_v<typename Storage::allocator_type, std::allocator<float>>;

    if (outsideHeap && inHeap)
        return;

    histories += (double) (EngineAccess::inputHist (e).capacity() + EngineAccess::tailHist (e).capacity()) * sizeof (float);

    for (int line = 0; line < 2 * vesk::SpectralDiffusion<Engine::order>::numLines; ++line)
        diffusion += (double) EngineAccess::diffusion (e).lineStorage (line).capacity() * sizeof (float);
}

/** The bytes of a processor's engine storage that lie outside the counted heap. */
double storageOutsideHeap (TavrinAudioProcessor& p)
{
    double histories = 0.0, diffusion = 0.0;
    ProcessorAccess::arrangement (p).engines.forEach ([&] (auto& e)
                                          { addEngineHeap (e, histories, diffusion, true); });
    return histories + diffusion;
}

/** Resident bytes of the process (pages backed), from /proc/self/statm; 0 where it cannot be read. */
double residentBytes()
{
    long pages = 0, resident = 0;

    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (f);
    }

    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

/** Bytes of engine objects an instance holds (the pairs it has made). */
double engineObjectBytes (TavrinAudioProcessor& p)
{
    double bytes = 0.0;
    ProcessorAccess::arrangement (p).engines.forEach ([&bytes] (auto& e)
                                          { bytes += (double) sizeof (e) + hopScratchShare (e); });
    return bytes;
}

/** Resident bytes of the pages that hold [p, p + bytes) (mincore: anonymous pages count once touched). */
double residentPagesOf (const void* p, size_t bytes)
{
    if (p == nullptr || bytes == 0)
        return 0.0;

    const auto page = (uintptr_t) sysconf (_SC_PAGESIZE);
    const auto first = (uintptr_t) p & ~(page - 1);
    const auto last = ((uintptr_t) p + bytes + page - 1) & ~(page - 1);
    std::vector<unsigned char> in ((last - first) / page);

    if (mincore ((void*) first, last - first, in.data()) != 0)
        return 0.0;

    double resident = 0.0;

    for (auto v : in)
        resident += (v & 1) != 0 ? (double) page : 0.0;

    return resident;
}

/** Resident bytes of a processor's engine objects, and of their histories and diffusion lines. */
void residentEngineBytes (TavrinAudioProcessor& p, double& objects, double& storage)
{
    std::vector<const void*> scratchCounted; // a pair's engines share their hop scratch
    ProcessorAccess::arrangement (p).engines.forEach ([&] (auto& e)
                                          {
                                              objects += residentPagesOf (&e, sizeof (e));
                                              const auto& scratch = EngineAccess::scratchOwner (e);

                                              if (std::find (scratchCounted.begin(), scratchCounted.end(), (const void*) scratch.get()) == scratchCounted.end())
                                              {
                                                  scratchCounted.push_back (scratch.get());
                                                  objects += residentPagesOf (scratch.get(), sizeof (*scratch));
                                              }
                                              storage += residentPagesOf (EngineAccess::inputHist (e).data(), EngineAccess::inputHist (e).capacity() * sizeof (float));
                                              storage += residentPagesOf (EngineAccess::tailHist (e).data(), EngineAccess::tailHist (e).capacity() * sizeof (float));

                                              for (int line = 0; line < 2 * vesk::SpectralDiffusion<std::decay_t<decltype (e)>::order>::numLines; ++line)
                                              {
                                                  auto& l = EngineAccess::diffusion (e).lineStorage (line);
                                                  storage += residentPagesOf (l.data(), l.capacity() * sizeof (float));
                                              } });
}

/** Resident bytes of the process's mappings of code and read-only data (file mappings without write
    access), from /proc/self/smaps. */
double residentCodeBytes()
{
    double bytes = 0.0;
    bool code = false;

    if (auto* f = std::fopen ("/proc/self/smaps", "r"))
    {
        char line[512];

        while (std::fgets (line, sizeof (line), f) != nullptr)
        {
            unsigned long from = 0, to = 0;
            char perms[8] {};
            unsigned long offset = 0, inode = 0;
            char dev[16] {};

            if (std::sscanf (line, "%lx-%lx %7s %lx %15s %lu", &from, &to, perms, &offset, dev, &inode) == 6)
                code = inode != 0 && perms[1] != 'w';
            else if (code && std::strncmp (line, "Rss:", 4) == 0)
                bytes += 1024.0 * std::strtod (line + 4, nullptr);
        }

        std::fclose (f);
    }

    return bytes;
}

/** In a process of its own (memory-resident-child): the resident memory beyond the process before any
    instance, with one instance, with a second, and after the first one's preparation at 48 kHz (2048
    points) once the storage builder has backed its histories, then of that the engine objects, their
    histories and diffusion lines, and code and read-only data; in MiB on one line. */
int memoryResidentChild()
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    constexpr double mib = 1024.0 * 1024.0;
    const double host = residentBytes();
    const double hostCode = residentCodeBytes();
    const auto hostFiles = vesk::bench::residentFilePages();
    auto first = std::make_unique<TavrinAudioProcessor>();
    const double one = residentBytes();
    const auto constructedFiles = vesk::bench::residentFilePages();
    auto second = std::make_unique<TavrinAudioProcessor>();
    const double two = residentBytes();
    second = nullptr;

    first->prepareToPlay (48000.0, 512);
    first->timerCallback();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int b = 0; b < 100; ++b)
    {
        buffer.clear();
        first->processBlock (buffer, midi);
    }

    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    const double prepared = residentBytes();
    double objects = 0.0, storage = 0.0;
    residentEngineBytes (*first, objects, storage);
    const double code = residentCodeBytes();
    const auto preparedFiles = vesk::bench::residentFilePages();
    std::printf ("%.3f %.3f %.3f %.3f %.3f %.3f\n", (one - host) / mib, (two - one) / mib, (prepared - host) / mib, objects / mib, storage / mib, (code - hostCode) / mib);
    std::printf ("    the first instance's resident file pages, made (above the process before it):\n");
    vesk::bench::printResidentFileGrowth (hostFiles, constructedFiles, "      ");
    std::printf ("    and after its prepare and audio:\n");
    vesk::bench::printResidentFileGrowth (hostFiles, preparedFiles, "      ");
    return 0;
}

/** The heap the parameter objects take: the parameter tree of the layout in a processor that holds
    nothing else. */
double parameterObjectBytes()
{
    const long long before = vesk::test::heapFigures().bytesInUse;
    auto host = std::make_unique<vesk::test::TreeHostProcessor> (vesk::createParameterLayout());
    return (double) (vesk::test::heapFigures().bytesInUse - before);
}

/** What a new instance holds before any preparation: the heap in use beyond what the process held before
    it, split by owner, and, in a fresh process, its resident memory, before and after its first prepare. */
void memoryBeforePrepare()
{
    const auto mib = [] (double bytes)
    { return bytes / (1024.0 * 1024.0); };

    const double parameterBytes = parameterObjectBytes();

    std::vector<std::unique_ptr<TavrinAudioProcessor>> kept;
    std::printf ("an instance before its first prepare (MiB): heap in use beyond the process before it, split: engine objects "
                 "made, the rest of the processor object, parameter objects (the tree alone), the rest (model, undo, lanes, "
                 "shared FFT plans)\n");

    for (const char* which : { "first", "second" })
    {
        const long long heap0 = vesk::test::heapFigures().bytesInUse;
        kept.push_back (std::make_unique<TavrinAudioProcessor>());
        const double heap = (double) (vesk::test::heapFigures().bytesInUse - heap0);
        const double engineBytes = engineObjectBytes (*kept.back());
        const double processorRest = (double) sizeof (TavrinAudioProcessor) - (double) sizeof (vesk::EngineSet);
        const double rest = heap - engineBytes - processorRest - parameterBytes;

        std::printf ("  %-6s heap %5.2f: engines %5.2f, processor %4.2f, parameters %4.2f, rest %5.2f\n",
                     which,
                     mib (heap),
                     mib (engineBytes),
                     mib (processorRest),
                     mib (parameterBytes),
                     mib (rest));
    }

    kept.clear();

    // Resident memory needs a process of its own: the allocator keeps pages a process freed.
    juce::ChildProcess child;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    if (! child.start (juce::StringArray { exe, "memory-resident-child" }, juce::ChildProcess::wantStdOut))
        return;

    const auto lines = juce::StringArray::fromLines (child.readAllProcessOutput());
    child.waitForProcessToFinish (60000);
    const auto out = juce::StringArray::fromTokens (lines[0].trim(), " ", "");

    if (out.size() != 6)
        return;

    const double one = out[0].getDoubleValue(), two = out[1].getDoubleValue(), prepared = out[2].getDoubleValue();
    std::printf ("  resident in a fresh process: a new instance %.2f MiB (target <= 4 MiB: %s), a second %.2f MiB; after the "
                 "first one's prepare at 48000 Hz, 2048 points, histories backed: %.2f MiB (target <= 18 MiB: %s)\n",
                 one,
                 one <= 4.0 ? "met" : "NOT met",
                 two,
                 prepared,
                 prepared <= 18.0 ? "met" : "NOT met");
    const double objects = out[3].getDoubleValue(), storage = out[4].getDoubleValue(), code = out[5].getDoubleValue();
    std::printf ("    of which resident: histories and diffusion lines %.2f, engine objects %.2f, code and read-only data "
                 "%.2f (mapped files; shared between instances), the rest %.2f MiB\n",
                 storage,
                 objects,
                 code,
                 prepared - storage - objects - code);

    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].isNotEmpty())
            std::printf ("%s\n", lines[i].toRawUTF8());
}

/** Where an instance's memory goes after its first prepare, for each FFT size at 48 and 192 kHz: the
    heap in use for the processor beyond what the process held before it, split by owner. */
void memorySplit()
{
    const auto mib = [] (double bytes)
    { return bytes / (1024.0 * 1024.0); };

    const double parameterBytes = parameterObjectBytes();

    std::printf ("an instance's memory after its first prepare (heap in use, MiB): histories, diffusion lines, engine table rings, "
                 "freeze slots, other engine state (per-bin maps and work arrays), output stage, display (scope, spectra), "
                 "parameter objects (the tree alone), the rest (model, undo, lanes, FFT buffers), total\n");

    std::printf ("  the processor object %.2f MiB, of which its six engines %.2f MiB (2048: %.2f each, 1024: %.2f, 512: %.2f)\n",
                 mib ((double) sizeof (TavrinAudioProcessor)),
                 mib ((double) sizeof (vesk::EngineSet)),
                 mib ((double) sizeof (vesk::EngineSet::Engine2048)),
                 mib ((double) sizeof (vesk::EngineSet::Engine1024)),
                 mib ((double) sizeof (vesk::EngineSet::Engine512)));

    for (double rate : { 48000.0, 192000.0 })
        for (int mode = 0; mode < 4; ++mode)
        {
            const long long before = vesk::test::heapFigures().bytesInUse;
            auto p = std::make_unique<TavrinAudioProcessor>();
            vesk::bench::setPlain (*p, "fftSize", (float) mode);
            p->prepareToPlay (rate, 512);
            p->timerCallback();

            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            for (int b = 0; b < 20; ++b)
            {
                buffer.clear();
                p->processBlock (buffer, midi);
            }

            const double total = (double) (vesk::test::heapFigures().bytesInUse - before) - (double) buffer.getNumChannels() * 512 * sizeof (float)
                                 + storageOutsideHeap (*p);
            double histories = 0.0, diffusion = 0.0, rings = 0.0, freeze = 0.0, display = 0.0, engineRest = 0.0;
            auto& engines = ProcessorAccess::arrangement (*p).engines;
            engines.forEach ([&] (auto& e)
                             {
                                 addEngineObject (e, rings, freeze, display, engineRest);
                                 addEngineHeap (e, histories, diffusion); });

            // The output stage: its object and what its preparation allocates, measured apart.
            double outputBytes = 0.0;
            {
                const long long b0 = vesk::test::heapFigures().bytesInUse;
                auto stage = std::make_unique<vesk::OutputStage>();
                stage->prepare (rate, 512, 2, false, false, false, 0.0f);
                outputBytes = (double) (vesk::test::heapFigures().bytesInUse - b0);
            }

            const double scope = (double) (sizeof (ProcessorAccess::outputStage (*p).meters.scopeLeft) * 2);
            display += scope;
            outputBytes -= scope;
            const double rest = total - histories - diffusion - rings - freeze - display - engineRest - outputBytes - parameterBytes;

            std::printf ("  %6.0f Hz %-9s histories %5.1f, diffusion %4.1f, rings %4.1f, freeze %4.1f, engine state %4.1f, "
                         "output %4.1f, display %4.2f, parameters %4.2f, rest %4.1f, total %5.1f\n",
                         rate,
                         modeNames[mode],
                         mib (histories),
                         mib (diffusion),
                         mib (rings),
                         mib (freeze),
                         mib (engineRest),
                         mib (outputBytes),
                         mib (display),
                         mib (parameterBytes),
                         mib (rest),
                         mib (total));
        }
}
#endif

void startup()
{
    for (double rate : { 48000.0, 192000.0 })
        startupAt (rate);
}

//==============================================================================
void memory()
{
#if VESK_SPEED_BENCH_HOOKS
    std::printf ("heap during prepareToPlay at 192000 Hz, peak against the settled size (target <= 1.30x):\n");
    double worst = 0.0;
    const auto mib = [] (long long bytes)
    { return (double) bytes / (1024.0 * 1024.0); };

    for (int mode = 0; mode < 4; ++mode)
    {
        auto p = std::make_unique<TavrinAudioProcessor>();
        vesk::bench::setPlain (*p, "fftSize", (float) mode);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // First preparation, a second one at the same rate, and one coming from 48 kHz.
        const double rates[] = { 192000.0, 192000.0, 48000.0, 192000.0 };
        std::printf ("  %-9s", modeNames[mode]);

        for (int i = 0; i < 4; ++i)
        {
            vesk::test::resetHeapPeak();
            p->prepareToPlay (rates[i], 512);
            // Storage in pages of its own is not in the heap's figures: the old is freed before the new
            // is made, so it adds its settled size to the peak too.
            const long long outside = (long long) storageOutsideHeap (*p);
            const long long peak = vesk::test::heapFigures().peakBytes + outside;

            p->timerCallback();

            for (int b = 0; b < 50; ++b)
            {
                buffer.clear();
                p->processBlock (buffer, midi);
            }

            const long long settled = vesk::test::heapFigures().bytesInUse + outside;

            if (rates[i] < 192000.0)
                continue;

            const double ratio = (double) peak / (double) settled;
            worst = std::max (worst, ratio);
            std::printf ("  %.1f / %.1f MiB = %.2fx", mib (peak), mib (settled), ratio);
        }

        std::printf ("\n");
    }

    std::printf ("  worst %.2fx\n", worst);
    memoryBeforePrepare();
    memorySplit();
#else
    std::printf ("memory: not measured in a sanitizer build\n");
#endif
}

//==============================================================================
// The pairs' process() stays out of line, so a profiler can count exactly it (callgrind
// --toggle-collect='*Pair<11>::process*').
template <int Order>
struct EnginePair
{
    EnginePair()
    {
        for (auto* e : { &left, &right })
        {
            *e = std::make_unique<vesk::SpectralFrameEngine<Order>>();
            (*e)->prepare (48000.0, 4.0);
        }

        right->setStereoLfoPhase (1.0f);
    }

    __attribute__ ((noinline)) void process (float* l, float* r, int n) noexcept
    {
        auto q = params;
        q.channelSign = 1.0f;
        left->setParams (q);
        q.channelSign = -1.0f;
        right->setParams (q);
        left->processBlock (l, n);
        right->processBlock (r, n);
    }

    vesk::EngineParams params;
    std::unique_ptr<vesk::SpectralFrameEngine<Order>> left, right;
};

template <int Order>
struct FloorPair
{
    FloorPair()
    {
        auto prepared = std::make_unique<vesk::SpectralFrameEngine<Order>>();
        prepared->prepare (48000.0, 0.0);
        left = std::make_unique<vesk::bench::BareStft<Order>> (*prepared);
        right = std::make_unique<vesk::bench::BareStft<Order>> (*prepared);
    }

    __attribute__ ((noinline)) void process (float* l, float* r, int n) noexcept
    {
        left->processBlock (l, n);
        right->processBlock (r, n);
    }

    std::unique_ptr<vesk::bench::BareStft<Order>> left, right;
};

template <typename Pair>
double engineSeconds (Pair& pair, double seconds, int block)
{
    juce::ScopedNoDenormals noDenormals;
    const auto n = (size_t) (seconds * 48000.0);
    std::vector<float> l (n), r (n);
    uint32_t seed = 1u;

    for (size_t i = 0; i < n; ++i)
    {
        l[i] = 0.25f * vesk::lcgBipolar (seed);
        r[i] = 0.25f * vesk::lcgBipolar (seed);
    }

    const double t0 = threadSeconds();

    for (size_t start = 0; start + (size_t) block <= n; start += (size_t) block)
        pair.process (l.data() + start, r.data() + start, block);

    return threadSeconds() - t0;
}

void floor()
{
    // The default program holds its delays still, so the engine's first pass reuses what it derived
    // from them; with LFO 1 on the delay every bin's delay moves every hop and nothing is reused.
    vesk::EngineParams moving;
    moving.modMatrix[0] = 0.5f; // LFO 1 -> delay
    std::vector<double> ratios, floors, engines, movingRatios;

    for (int r = 0; r < runs; ++r)
    {
        FloorPair<11> bare;
        EnginePair<11> engine, modulated;
        modulated.params = moving;
        engineSeconds (bare, 1.0, 512);
        engineSeconds (engine, 1.0, 512);
        engineSeconds (modulated, 1.0, 512);
        const double f = engineSeconds (bare, 10.0, 512);
        const double e = engineSeconds (engine, 10.0, 512);
        const double m = engineSeconds (modulated, 10.0, 512);
        floors.push_back (f / 10.0);
        engines.push_back (e / 10.0);
        ratios.push_back (e / f);
        movingRatios.push_back (m / f);
    }

    std::printf ("default engine at 2048 points, 48000 Hz stereo, 512-sample blocks: %.2f ms/s against the floor's %.2f ms/s "
                 "= %.2fx (target <= 2.50x)\n"
                 "  floor: bare STFT pass-through with the engine's own window, hop, FFT (RealFft) and overlap-add;\n"
                 "  both driven a block at a time, as the processor drives the engines\n"
                 "  (not a target) the same with LFO 1 on the delay, every bin's delay moving every hop: %.2fx\n",
                 1.0e3 * median (engines),
                 1.0e3 * median (floors),
                 median (ratios),
                 median (movingRatios));
}
/** One run without repetitions, for a profiler: "all" is everything on, "default" the default 2048
    engine pair, "floor" the bare STFT pair it is compared with. */
void profile (const std::string& what, double seconds, int block, float fftSize)
{
    double t = 0.0;

    if (what == "empty")
    {
        auto p = makeEmptyProcessor (0.0f, 48000.0, 64);

        for (double b : playEmptyBlocks (*p, 48000.0, seconds))
            t += b;
    }
    else if (what == "default")
    {
        EnginePair<11> engine;
        t = engineSeconds (engine, seconds, block);
    }
    else if (what == "floor")
    {
        FloorPair<11> bare;
        t = engineSeconds (bare, seconds, block);
    }
    else if (what == "start")
    {
        // The start program (at 2048 points unless fftSize says otherwise) without an editor, as a host
        // plays it.
        auto p = makeProcessor (false, fftSize, 48000.0, block);
        ProcessorAccess::display (*p).openEditorCount.store (0);

        for (double b : playBlocks (*p, 48000.0, block, seconds))
            t += b;
    }
    else
    {
        auto p = makeProcessor (true, 3.0f, 48000.0, 512);

        for (double b : playBlocks (*p, 48000.0, 512, seconds))
            t += b;
    }

    const char* name = what == "default" ? "default 2048 engine pair"
                       : what == "floor" ? "bare STFT floor pair"
                       : what == "empty" ? "empty 64-sample blocks"
                       : what == "start" ? (fftSize == 0.0f ? "start program at 2048 points" : "start program at another FFT size")
                                         : "everything on";
    std::printf ("%s, %.1f s of audio, %d-sample blocks: %.3f s of CPU time\n", name, seconds, block, t);
}

/** Instructions callgrind counts in what toggle names (a function pattern) while this program runs a
    profile; -1 when valgrind could not run it. */
long long countInstructions (const std::string& self, const std::string& toggle, const std::string& arguments)
{
    const auto log = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-callgrind-", ".log", false);
    const std::string command = "valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='" + toggle + "' --log-file="
                                + log.getFullPathName().toStdString() + " " + self + " " + arguments + " > /dev/null";
    long long count = -1;

    if (std::system (command.c_str()) == 0)
        for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
            if (line.contains ("Collected :"))
                count = line.fromFirstOccurrenceOf ("Collected :", false, false).trim().getLargeIntValue();

    log.deleteFile();
    return count;
}

/** The instruction targets, counted by callgrind (independent of the load): the start program's
    processBlock at 64-sample blocks against 512, and at 512 against the bare STFT floor pair. */
void instructions (const std::string& self)
{
    const double seconds = 10.0; // the start program's profile plays one more second of warm-up first
    const auto block64 = countInstructions (self, "TavrinAudioProcessor::processBlock*", "profile-start 10 64");
    const auto block512 = countInstructions (self, "TavrinAudioProcessor::processBlock*", "profile-start 10 512");
    const auto floor = countInstructions (self, "*FloorPair<11>::process*", "profile-floor 10 512");

    if (block64 < 0 || block512 < 0 || floor < 0)
    {
        std::printf ("instructions: valgrind could not run the profiles\n");
        return;
    }

    const double per64 = (double) block64 / (seconds + 1.0), per512 = (double) block512 / (seconds + 1.0);
    const double perFloor = (double) floor / seconds;
    std::printf ("instructions per second of audio (callgrind), start program at 2048 points, 48000 Hz stereo, no editor:\n"
                 "  processBlock at 64-sample blocks %.1f M, at 512 %.1f M: %.3fx (target <= 1.05x)\n"
                 "  processBlock at 512 against the bare STFT floor pair (%.1f M): %.2fx (target <= 3.60x)\n",
                 per64 / 1.0e6,
                 per512 / 1.0e6,
                 per64 / per512,
                 perFloor / 1.0e6,
                 per512 / perFloor);
}

/** Each function's own instructions (callgrind_annotate's names, without the object) while this
    program runs a profile under callgrind; empty when valgrind could not run it. */
std::map<std::string, long long> instructionsByFunction (const std::string& self, const std::string& toggle, const std::string& arguments)
{
    const auto out = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-callgrind-", ".out", false);
    const std::string path = out.getFullPathName().toStdString();
    const std::string command = "valgrind --tool=callgrind --callgrind-out-file=" + path + " --toggle-collect='" + toggle + "' " + self + " " + arguments
                                + " > /dev/null 2>&1";
    std::map<std::string, long long> split;

    if (std::system (command.c_str()) == 0)
    {
        if (auto* annotate = popen (("callgrind_annotate --inclusive=no --threshold=100 " + path + " 2>/dev/null").c_str(), "r"))
        {
            char line[8192];

            // "  64,737,750 (19.69%)  ???:vesk::Stage::run(float*, int) [/path/to/program]"
            while (std::fgets (line, sizeof (line), annotate) != nullptr)
            {
                const auto text = juce::String (line).trim();

                if (text.isEmpty() || ! juce::CharacterFunctions::isDigit (text[0]) || ! text.contains ("%)") || text.endsWith ("PROGRAM TOTALS"))
                    continue;

                auto name = text.fromFirstOccurrenceOf ("%)", false, false).trim();
                name = name.startsWith ("???:") ? name.substring (4) : name;
                name = name.endsWithChar (']') ? name.upToLastOccurrenceOf (" [", false, false) : name;
                split[name.toStdString()] += text.upToFirstOccurrenceOf (" ", false, false).removeCharacters (",").getLargeIntValue();
            }

            pclose (annotate);
        }
    }

    out.deleteFile();
    return split;
}

/** Where the start program's processBlock spends more at 64-sample blocks than at 512: each function's
    own instructions per second of audio at both, and their difference per block of 64. */
void instructionsSplit (const std::string& self)
{
    const double seconds = 11.0; // ten seconds and the second of warm-up the profile plays first
    const auto at64 = instructionsByFunction (self, "TavrinAudioProcessor::processBlock*", "profile-start 10 64");
    const auto at512 = instructionsByFunction (self, "TavrinAudioProcessor::processBlock*", "profile-start 10 512");

    if (at64.empty() || at512.empty())
    {
        std::printf ("instructions-split: valgrind could not run the profiles\n");
        return;
    }

    struct Row
    {
        std::string name;
        long long a = 0, b = 0;
    };

    std::vector<Row> rows;
    long long total64 = 0, total512 = 0;

    for (const auto& [name, count] : at64)
    {
        const auto other = at512.find (name);
        rows.push_back ({ name, count, other != at512.end() ? other->second : 0 });
        total64 += count;
    }

    for (const auto& [name, count] : at512)
    {
        total512 += count;

        if (at64.count (name) == 0)
            rows.push_back ({ name, 0, count });
    }

    std::sort (rows.begin(), rows.end(), [] (const Row& x, const Row& y)
               { return x.a - x.b > y.a - y.b; });

    // The extra blocks of 64 in a second of audio at 48 kHz: 750 against 93.75 blocks of 512.
    const double extraBlocks = 48000.0 / 64.0 - 48000.0 / 512.0;
    std::printf ("processBlock's own instructions per second of audio (callgrind), start program, 48000 Hz: 64-sample blocks against 512\n"
                 "  %12s %12s %12s %10s  function\n",
                 "at 64",
                 "at 512",
                 "difference",
                 "per block");

    auto print = [&] (const std::string& name, long long a, long long b)
    {
        std::printf ("  %12.0f %12.0f %12.0f %10.1f  %s\n", (double) a / seconds, (double) b / seconds, (double) (a - b) / seconds, (double) (a - b) / seconds / extraBlocks, name.c_str());
    };

    long long restA = 0, restB = 0;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (i < 30)
            print (rows[i].name.substr (0, 110), rows[i].a, rows[i].b);
        else
        {
            restA += rows[i].a;
            restB += rows[i].b;
        }
    }

    print ("(the rest)", restA, restB);
    print ("(all)", total64, total512);
}
} // namespace

int main (int argc, char** argv)
{
    const std::string which = argc > 1 ? argv[1] : "all";

    // Started by the startup figure, in the HOME its parent chose.
    if (which == "startup-child")
        return startupChild (argc > 2 ? std::atof (argv[2]) : 48000.0);

    if (which == "startup-split-child")
        return startupSplitChild (argc > 2 ? std::atof (argv[2]) : 48000.0);

#if VESK_SPEED_BENCH_HOOKS
    if (which == "memory-resident-child")
        return memoryResidentChild();
#endif

    auto home = vesk::bench::useTemporaryHome();

    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        if (which == "profile" || which == "profile-default" || which == "profile-floor" || which == "profile-empty" || which == "profile-start")
        {
            profile (which == "profile" ? "all" : which.substr (8), argc > 2 ? std::atof (argv[2]) : 2.0, argc > 3 ? std::atoi (argv[3]) : 512, argc > 4 ? juce::jlimit (0.0f, 3.0f, (float) std::atof (argv[4])) : 0.0f);
            home.deleteRecursively();
            return 0;
        }

        if (which == "instructions-split")
        {
            instructionsSplit (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString());
            home.deleteRecursively();
            return 0;
        }

        if (which == "instructions")
        {
            instructions (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString());
            home.deleteRecursively();
            return 0;
        }

        std::printf ("Speed targets (CPU time of the thread that runs the code, median of %d runs)\n", runs);

        if (which == "all" || which == "throughput")
            throughput();

        if (which == "all" || which == "floor")
            floor();

        if (which == "all" || which == "lock")
            lock();

        if (which == "all" || which == "memory")
            memory();

        if (which == "all" || which == "reconfigure")
            reconfigure();

        if (which == "all" || which == "empty")
            emptyBlock();

        if (which == "all" || which == "startup")
            startup();

        if (which == "all" || which == "blocks")
            blocks();
    }

    home.deleteRecursively();
    return 0;
}
