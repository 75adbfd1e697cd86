// Soak run: renders minutes of audio at offline speed through the whole processor while a simulated
// host and editor automate every parameter at random block boundaries, switch FFT size, latency mode,
// output stage and bus layout, draw lanes, play storyboards, capture and play freeze pads and send MIDI.
// It checks, all the time:
//   - no output sample is ever non-finite (NaN and infinities are also fed in now and then);
//   - no output sample runs away (above 1e5), and no engine holds a non-finite value in its state
//     (the processor zeroes non-finite output, so a poisoned engine would otherwise only fall silent);
//   - with the Limiter running and "limit" on (and no bypass crossfade) no output sample is above 0.98;
//   - processBlock allocates and frees nothing (global operator new/delete and the C allocator are
//     replaced by counting versions, counting only around processBlock on this thread), but for what an
//     offline block builds itself for a change it applies (see OfflineBuilds);
//   - processBlock never waits for a lock (a watchdog ends the run when a block does not return; the
//     single-thread mode holds the processor's spin locks around some blocks, as a busy editor would);
//   - the heap in use and the number of live allocations (every thread) do not grow between a sample
//     after a warm-up and one at the end. Resident memory is printed but not checked: it follows the
//     pages the allocator keeps (its arenas and caches), not what the program holds.
// Usage: soak [seconds of audio, default 600] [seed, default 1] [sample rate, default 48000]
//             [prepared block size, default 512] [--threaded]. Exits 1 on any violation, 3 when a block hangs.
//        soak --check-memory: checks the memory check itself (figures of known outcome, a leak made on purpose).
//        soak --check-allocation-rule: checks the rule on allocations inside processBlock on a processor
//        (offline blocks that build something and blocks that build nothing).
// By default one thread plays host, timer and editor in turn, so a seed reproduces a run exactly;
// --threaded renders on an audio thread of its own while this thread runs the timer and the editor's work.
//
// Ceiling tolerance: the Limiter works on the up-sampled signal and the down-sampling filters can ring
// above its 0.98 target, but the stage clamps every sample to +-0.98 after down-sampling, with the same
// float constant. The bound is therefore exact: tolerance 0. The summary counts the samples that sit on
// the ceiling, which is where that clamp caught filter ripple or look-ahead misses.

#include "processor/TavrinAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/EngineAccess.h"
#include "support/ProcessorAccess.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Allocation counting: this program counts operator new and the C allocator (support/AllocationCounter.h).
// Only the thread that switches counting on is counted, so the JUCE timer thread and the watchdog
// never disturb the figures. Under AddressSanitizer or ThreadSanitizer the C allocator stays the
// sanitizer's: only operator new is counted there and the memory figures are skipped.
#if defined(__GLIBC__) && ! defined(VESK_ALLOCATOR_SANITIZED)
#include <execinfo.h>
#include <malloc.h>
#include <unistd.h>

using vesk::test::ProcessorAccess;
#define VESK_SOAK_GLIBC 1
#else
#define VESK_SOAK_GLIBC 0
#endif

namespace
{
// With VESK_SOAK_TRACE=n in the environment, the call stacks of the first n counted events of blocks
// that break the rule on allocations are printed: each block keeps the stacks of its first few events
// (in memory of its own, so keeping them allocates nothing) and prints them when it turns out to be one.
std::atomic<int> traceBudget { 0 };

struct TracedEvent
{
    vesk::test::AllocationKind kind;
    int depth;
    void* frames[24];
};

constexpr int tracedEventsPerBlock = 8;
TracedEvent tracedEvents[tracedEventsPerBlock];
std::atomic<int> tracedEventCount { 0 };

void traceCountedEvent (vesk::test::AllocationKind kind, bool counted, std::size_t)
{
#if VESK_SOAK_GLIBC
    // Only the rendering thread counts, one block at a time.
    if (! counted || traceBudget.load (std::memory_order_relaxed) <= 0)
        return;

    const int index = tracedEventCount.fetch_add (1);

    if (index >= tracedEventsPerBlock)
        return;

    auto& event = tracedEvents[index];
    event.kind = kind;
    event.depth = backtrace (event.frames, 24);
#else
    juce::ignoreUnused (kind, counted);
#endif
}

/** Before a block: nothing kept. */
void clearTracedEvents() noexcept { tracedEventCount.store (0); }

/** After a block that broke the rule: the stacks it kept, while the budget lasts. */
void printTracedEvents()
{
#if VESK_SOAK_GLIBC
    static const char* const names[] = { "operator new", "operator delete", "C allocation", "free" };
    const int count = std::min (tracedEventCount.load(), tracedEventsPerBlock);

    for (int i = 0; i < count && traceBudget.load() > 0; ++i)
    {
        traceBudget.fetch_sub (1);
        const auto& event = tracedEvents[i];
        const char* what = names[(int) event.kind];
        ::write (2, what, std::strlen (what));
        ::write (2, " inside processBlock:\n", 22);
        backtrace_symbols_fd (event.frames, event.depth, 2);
    }
#endif
}

void countAllocations (bool on) noexcept { vesk::test::countAllocationsOnThisThread (on); }

long allocationEvents() noexcept { return vesk::test::countedAllocations().events(); }

//==============================================================================
// Memory figures

struct MemorySample
{
    double residentMiB = -1.0;
    double heapInUseMiB = -1.0;
    long liveBlocks = -1; // allocations not yet freed, every thread
};

MemorySample sampleMemory()
{
    MemorySample m;

#if VESK_SOAK_GLIBC
    // Hand freed pages back first, so the figures follow live memory rather than the allocator's caches.
    malloc_trim (0);
    const auto info = mallinfo2();
    m.heapInUseMiB = (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
    m.liveBlocks = vesk::test::heapFigures().liveBlocks;

    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        long size = 0, resident = 0;

        if (std::fscanf (f, "%ld %ld", &size, &resident) == 2)
            m.residentMiB = (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);

        std::fclose (f);
    }
#endif

    return m;
}

constexpr double heapSlackMiB = 2.0;
constexpr long liveBlockSlack = 1000;

/** What the program holds, between two samples: the heap in use and the live allocations. Resident
    memory also counts the pages the allocator keeps for later (a thread's arena, freed chunks it
    has not handed back), which grow and shrink with the order of frees on two threads: it is
    printed, not checked. */
std::vector<juce::String> memoryGrowth (const MemorySample& before, const MemorySample& after)
{
    std::vector<juce::String> found;

    if (before.heapInUseMiB >= 0.0 && after.heapInUseMiB - before.heapInUseMiB > heapSlackMiB)
        found.push_back ("heap in use grew by " + juce::String (after.heapInUseMiB - before.heapInUseMiB, 2) + " MiB");

    if (before.liveBlocks >= 0 && after.liveBlocks - before.liveBlocks > liveBlockSlack)
        found.push_back ("live allocations grew by " + juce::String (after.liveBlocks - before.liveBlocks));

    return found;
}

/** soak --check-memory: the memory check on figures of known outcome, and on a leak made here. */
bool checkMemoryCheck()
{
    struct Case
    {
        const char* name;
        MemorySample before, after;
        size_t expected;
    };

    const Case cases[] = {
        { "resident grew while the heap fell (the allocator kept pages)", { 60.0, 54.3, 3800 }, { 65.5, 53.3, 3790 }, 0 },
        { "heap grew", { 60.0, 50.0, 3800 }, { 60.0, 52.5, 3800 }, 1 },
        { "live allocations grew", { 60.0, 50.0, 3800 }, { 60.0, 50.1, 3800 + liveBlockSlack + 1 }, 1 },
        { "no figures (sanitizer builds)", {}, { 99.0, 99.0, 99999 }, 0 },
    };

    bool ok = true;

    for (const auto& c : cases)
    {
        const auto found = memoryGrowth (c.before, c.after);
        const bool right = found.size() == c.expected;
        ok = ok && right;
        std::printf ("%-62s %zu finding(s)%s\n", c.name, found.size(), right ? "" : "  WRONG");
    }

#if VESK_SOAK_GLIBC
    // A leak of small blocks: the heap hardly grows, the count of live allocations does.
    const auto before = sampleMemory();
    std::vector<std::unique_ptr<char[]>> kept;

    for (long i = 0; i <= liveBlockSlack + 100; ++i)
        kept.push_back (std::make_unique<char[]> (32));

    const bool leakFound = memoryGrowth (before, sampleMemory()).size() == 1;
    kept.clear();
    kept.shrink_to_fit();
    const bool freedClean = memoryGrowth (before, sampleMemory()).empty();
    std::printf ("%-62s %s\n", "a leak of small blocks is found, and gone once freed", leakFound && freedClean ? "yes" : "NO");
    ok = ok && leakFound && freedClean;
#endif

    std::printf ("%s\n", ok ? "PASS" : "FAIL");
    return ok;
}

//==============================================================================
// Watchdog: a processBlock that does not return within the limit is waiting for something.

std::atomic<int64_t> blockStartMs { 0 };
std::atomic<const char*> heldLockName { nullptr };
std::atomic<bool> watchdogRunning { true };
constexpr int64_t watchdogLimitMs = 30000;

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

void watchdog()
{
    while (watchdogRunning.load())
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        const int64_t start = blockStartMs.load();

        if (start != 0 && nowMs() - start > watchdogLimitMs)
        {
            const char* lock = heldLockName.load();
            std::fprintf (stderr, "FAIL: processBlock has not returned for %lld s (held by the message thread: %s) - it waits for a lock or loops\n", (long long) (watchdogLimitMs / 1000), lock != nullptr ? lock : "nothing");
            std::fflush (stderr);
            std::_Exit (3);
        }
    }
}

//==============================================================================
class SoakPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);

        if (hasTempo)
            info.setBpm (bpm);

        if (hasPpq)
            info.setPpqPosition (ppq);

        return info;
    }

    bool hasPosition = true, hasTempo = true, hasPpq = true, playing = true;
    double bpm = 120.0, ppq = 0.0;
};

/** The host's input: one kind of signal per scene, with now and then a non-finite sample. */
class SignalSource
{
public:
    enum Kind
    {
        silence,
        sine,
        sweep,
        noise,
        clicks,
        chords,
        dcAndNoise,
        square,
        loudNoise,
        tinyNoise,
        numKinds
    };

    void choose (std::mt19937& rng, double rate)
    {
        std::uniform_real_distribution<double> u (0.0, 1.0);
        kind = (Kind) std::uniform_int_distribution<int> (0, numKinds - 1) (rng);
        frequency = 30.0 * std::pow (500.0, u (rng));
        amplitude = 0.05 + 0.95 * u (rng);
        sweepRate = std::pow (2.0, (u (rng) - 0.5) * 8.0) / rate; // octaves per sample
        clickPeriod = 50 + (int) (u (rng) * rate);
        sampleRate = rate;
    }

    float next (int channel, uint32_t& seed)
    {
        seed = seed * 1664525u + 1013904223u;
        const float white = (float) (seed >> 8) / 8388608.0f - 1.0f;
        const double offset = channel == 0 ? 0.0 : 0.9;

        switch (kind)
        {
            case silence:
                return 0.0f;
            case sine:
                return (float) (amplitude * std::sin (phase + offset));
            case sweep:
                return (float) (amplitude * std::sin (phase + offset));
            case noise:
                return (float) amplitude * white;
            case clicks:
                return (counter % clickPeriod) == 0 ? (float) amplitude : 0.0f;
            case chords:
            {
                const double env = std::exp (-(double) (counter % 24000) / (0.3 * sampleRate));
                return (float) (amplitude * env * (0.5 * std::sin (phase + offset) + 0.3 * std::sin (1.5 * phase) + 0.2 * std::sin (2.0 * phase + offset)));
            }
            case dcAndNoise:
                return (float) (0.5 * amplitude) + 0.1f * white;
            case square:
                return std::sin (phase + offset) >= 0.0 ? 1.0f : -1.0f;
            case loudNoise:
                return 4.0f * white;
            case tinyNoise:
                return 1.0e-38f * white;
            case numKinds:
            default:
                break;
        }

        return 0.0f;
    }

    void advance()
    {
        ++counter;
        phase += juce::MathConstants<double>::twoPi * frequency / sampleRate;

        if (kind == sweep)
        {
            frequency *= std::exp2 (sweepRate);

            if (frequency > 20000.0 || frequency < 20.0)
                sweepRate = -sweepRate;
        }

        if (phase > 1.0e6)
            phase = std::fmod (phase, juce::MathConstants<double>::twoPi);
    }

private:
    Kind kind = sine;
    double frequency = 220.0, amplitude = 0.5, phase = 0.0, sweepRate = 0.0, sampleRate = 48000.0;
    int clickPeriod = 1000;
    int64_t counter = 0;
};

//==============================================================================
enum Layout
{
    layoutStereo,
    layoutStereoSidechain,
    layoutMono,
    layoutMonoSidechain,
    numLayouts
};

const char* engineName (int index)
{
    static const char* names[] = { "2048 L", "2048 R", "1024 L", "1024 R", "512 L", "512 R" };
    return names[juce::jlimit (0, 5, index)];
}

const char* layoutName (int layout)
{
    static const char* names[] = { "stereo", "stereo + sidechain", "mono", "mono + sidechain" };
    return names[juce::jlimit (0, numLayouts - 1, layout)];
}

enum Coverage
{
    covFft2048,
    covFft1024,
    covFft512,
    covMultiRes,
    covLowLatency,
    covLimiter,
    covClip,
    cov4x,
    covOffline,
    covSidechain,
    covMono,
    covShimmer,
    covDrive,
    covDiffuse,
    covFreeze,
    covReverse,
    covKeyLock,
    covDrawnLanes,
    covStoryPlaying,
    covPadPlaying,
    covEditorOpen,
    covBypassCrossfade,
    covHeldLock,
    covCeilingChecked,
    covEverything,
    numCoverage
};

const char* coverageName (int c)
{
    static const char* names[] = { "FFT 2048",
                                   "FFT 1024",
                                   "FFT 512",
                                   "Multi-Res",
                                   "low latency",
                                   "Limiter",
                                   "Clip",
                                   "4x oversampling",
                                   "offline (non-realtime) blocks",
                                   "sidechain bus",
                                   "mono bus",
                                   "shimmer",
                                   "drive",
                                   "diffusion",
                                   "freeze",
                                   "reverse",
                                   "key lock",
                                   "drawn lanes",
                                   "storyboard playing",
                                   "freeze pad notes",
                                   "editor open",
                                   "bypass crossfade",
                                   "a processor lock held",
                                   "limiter ceiling checked",
                                   "everything at once" };
    return names[c];
}

//==============================================================================
// Allocations inside processBlock. While the host renders offline, the block applies every change
// itself (the timer's work, so that the render sees it in time) and builds what the change needs
// there: the engine pairs and histories of a change of FFT size, the 4x oversampler on a switch to it,
// an engine's shimmer or Speed lane state when the shimmer or a Speed table first reaches it, and the
// work arrays (with the transform's plan, once in the process) of an engine's EQ table writer when it
// writes its first shaped table (the table writer is the block while the host renders offline). The
// rule allows the allocations of an offline block that built one of these and nothing else; a
// real-time block never allocates. It compares what was built just before and just after the block,
// so a change the timer applied between blocks (the threaded mode) is not taken for the block's; one
// the timer makes during an offline block (a shimmer state, pairs) excuses that block as well.

struct OfflineBuilds
{
    int order = 0;
    bool multiRes = false, fourX = false;
    int engines = 0, shimmerStates = 0, speedLaneStates = 0, eqWriters = 0;
};

OfflineBuilds offlineBuildsOf (TavrinAudioProcessor& p)
{
    OfflineBuilds b;
    auto& arrangement = vesk::test::ProcessorAccess::arrangement (p);
    b.order = arrangement.engines.getActiveOrder();
    b.multiRes = arrangement.isMultiResRunning();
    b.fourX = vesk::test::ProcessorAccess::outputStage (p).is4xSelected();
    arrangement.engines.forEach (
        [&b] (auto& e)
        {
            ++b.engines;
            b.shimmerStates += e.hasShimmerState() ? 1 : 0;
            b.speedLaneStates += e.hasSpeedLaneState() ? 1 : 0;
            b.eqWriters += vesk::test::EngineAccess::eqScratch (e) != nullptr ? 1 : 0;
        });
    return b;
}

/** Whether a block that left before as after built something of its own. */
bool builtSomething (const OfflineBuilds& before, const OfflineBuilds& after) noexcept
{
    return after.order != before.order || after.multiRes != before.multiRes || (after.fourX && ! before.fourX) || after.engines > before.engines
           || after.shimmerStates > before.shimmerStates || after.speedLaneStates > before.speedLaneStates || after.eqWriters > before.eqWriters;
}

/** Whether allocation events inside a block break the rule. */
bool breaksAllocationRule (long events, bool offline, const OfflineBuilds& before, const OfflineBuilds& after) noexcept
{
    return events > 0 && ! (offline && builtSomething (before, after));
}

/** soak --check-allocation-rule: the rule on blocks of known outcome, and on a processor's blocks that
    build something offline, or nothing. */
bool checkAllocationRule()
{
    bool ok = true;

    const auto report = [&ok] (const char* name, bool right, const juce::String& detail)
    {
        ok = ok && right;
        std::printf ("%-66s %s%s\n", name, detail.toRawUTF8(), right ? "" : "  WRONG");
    };

    // The rule alone.
    OfflineBuilds twoX;
    twoX.order = 11;
    twoX.engines = 2;
    auto fourX = twoX, newOrder = twoX, shimmerMade = twoX, eqWriterMade = twoX;
    fourX.fourX = true;
    newOrder.order = 10;
    newOrder.engines = 4;
    shimmerMade.shimmerStates = 1;
    eqWriterMade.eqWriters = 1;

    struct RuleCase
    {
        const char* name;
        long events;
        bool offline;
        const OfflineBuilds &before, &after;
        bool breaks;
    };

    const RuleCase ruleCases[] = {
        { "no allocation", 0, false, twoX, twoX, false },
        { "offline, nothing built", 3, true, twoX, twoX, true },
        { "offline, a switch to 4x", 40, true, twoX, fourX, false },
        { "offline, a switch to 2x (builds nothing)", 3, true, fourX, twoX, true },
        { "offline, a new FFT size and its pairs", 90, true, twoX, newOrder, false },
        { "offline, an engine's shimmer state", 5, true, twoX, shimmerMade, false },
        { "offline, an engine's EQ work arrays", 300, true, twoX, eqWriterMade, false },
        { "real time, an engine's EQ work arrays", 300, false, twoX, eqWriterMade, true },
        { "real time, a switch to 4x", 40, false, twoX, fourX, true },
        { "real time, a new FFT size", 90, false, twoX, newOrder, true },
    };

    for (const auto& c : ruleCases)
    {
        const bool breaks = breaksAllocationRule (c.events, c.offline, c.before, c.after);
        report (c.name, breaks == c.breaks, breaks ? "breaks the rule" : "allowed");
    }

    // A processor's blocks, counted as the soak counts them. Each step changes something, renders six
    // blocks (more than a table tick and a 2048-point hop) and says whether they allocate and whether
    // the rule allows that.
    auto p = std::make_unique<TavrinAudioProcessor>();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    const auto setPlain = [&p] (const char* id, float plain)
    {
        auto* param = p->getParameterTree().getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };

    setPlain ("fftSize", 0.0f);
    setPlain ("osmode", 0.0f);
    setPlain ("shimmer", 0.0f);
    setPlain ("eq1Gain", 0.0f);
    p->prepareToPlay (48000.0, 512);
    p->timerCallback();

    const auto render = [&] (bool offline)
    {
        p->setNonRealtime (offline);
        buffer.clear();
        const auto before = offlineBuildsOf (*p);
        const long events0 = allocationEvents();
        countAllocations (true);
        p->processBlock (buffer, midi);
        countAllocations (false);
        const long events = allocationEvents() - events0;
        return std::make_pair (events, breaksAllocationRule (events, offline, before, offlineBuildsOf (*p)));
    };

    for (int i = 0; i < 8; ++i)
        render (false);

    struct Step
    {
        const char* name;
        const char* parameter; // set to value before the block (nullptr: nothing)
        float value;
        bool offline, allocates, fourXAfter;
    };

    const Step steps[] = {
        { "offline blocks, nothing to build", nullptr, 0.0f, true, false, false },
        { "offline blocks, a switch to 4x at the same FFT size", "osmode", 1.0f, true, true, true },
        { "offline blocks, the shimmer up on engines without its state", "shimmer", 0.5f, true, true, true },
        { "offline blocks, the first shaped EQ table", "eq1Gain", 6.0f, true, true, true },
        { "offline blocks, another shaped EQ table", "eq1Gain", -3.0f, true, false, true },
        { "offline blocks, an FFT size not run before", "fftSize", 1.0f, true, true, true },
        { "offline blocks, a switch back to 2x", "osmode", 0.0f, true, false, false },
        { "real-time blocks, a switch to 4x the timer applied", "osmode", 1.0f, false, false, true },
    };

    for (const auto& step : steps)
    {
        if (! step.offline)
            p->prepareToPlay (48000.0, 512); // drops the 4x while 2x runs

        if (step.parameter != nullptr)
            setPlain (step.parameter, step.value);

        if (! step.offline)
        {
            p->setNonRealtime (false);
            p->timerCallback();
        }

        long events = 0;
        bool breaks = false;

        for (int i = 0; i < 6; ++i)
        {
            const auto [blockEvents, blockBreaks] = render (step.offline);
            events += blockEvents;
            breaks = breaks || blockBreaks;
        }

        const bool runs4x = vesk::test::ProcessorAccess::outputStage (*p).is4xSelected();
        report (step.name, (events > 0) == step.allocates && ! breaks && runs4x == step.fourXAfter, juce::String (events) + " event(s), " + (breaks ? "breaks the rule" : "allowed"));
    }

    p->releaseResources();
    p.reset();
    std::printf ("%s\n", ok ? "PASS" : "FAIL");
    return ok;
}

struct Violation
{
    std::string what;
    int count = 0;
};

//==============================================================================
class Soak
{
public:
    Soak (double secondsToRun, uint32_t seedToUse, double rate, int blockSize, bool useTwoThreads)
        : sampleRate (rate), maxBlock (blockSize), threaded (useTwoThreads), seconds (secondsToRun), rng (seedToUse), audioRng (seedToUse + 1u), seedValue (seedToUse)
    {
        for (size_t c = 0; c < noiseSeeds.size(); ++c)
            noiseSeeds[c] = seedToUse * 2654435761u + 977u * (uint32_t) c + 1u;

        processor = std::make_unique<TavrinAudioProcessor>();
        auto& p = *processor;

        for (auto* param : p.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
                params.push_back ({ withId, withId->paramID });

        for (auto& e : params)
            e.kind = kindOf (e.id);

        p.setPlayHead (&playHead);
        midi.ensureSize (4096);
        buffer.setSize (4, maxBlock * 2);
        setLayout (layoutStereo);
    }

    ~Soak()
    {
        processor->setPlayHead (nullptr);
        processor.reset();
    }

    int run()
    {
        const auto wall0 = std::chrono::steady_clock::now();

        // Warm-up: every arrangement, both oversamplers, every layout, a full undo history and a
        // full storyboard, so that everything that is allocated once has been allocated.
        std::printf ("soak: %.0f s of audio at %.0f Hz, prepared for %d-sample blocks, seed %u, %s\n", seconds, sampleRate, maxBlock, seedUsed(), threaded ? "audio and message threads" : "one thread (reproducible)");
        warmUp();
        settleForMeasurement();
        const auto before = sampleMemory();

        const int64_t total = (int64_t) (seconds * sampleRate);
        int64_t rendered = 0;
        nextScene (true);

        if (threaded)
        {
            rendered = runThreaded (total);
        }
        else
        {
            while (rendered < total)
            {
                if (samplesToSceneEnd <= 0)
                {
                    checkEngineState();
                    nextScene (false);
                }

                const int n = chooseBlockSize();
                renderBlock (n, true);
                rendered += n;
                samplesToSceneEnd -= n;
            }
        }

        checkEngineState();
        const double measuredSeconds = (double) rendered / sampleRate;
        settleForMeasurement();
        const auto after = sampleMemory();
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall0).count();

        checkMemory (before, after);
        checkCoverage();
        printSummary (measuredSeconds, wall, before, after);
        return violations.empty() ? 0 : 1;
    }

private:
    enum ParamKind
    {
        ordinary,
        arrangement, // fftSize, latmode, clipmode, osmode, xoverFreq: switched by reconfiguration events
        bypassParam,
        freezeParam,
        limitParam
    };

    struct ParamEntry
    {
        juce::AudioProcessorParameterWithID* param = nullptr;
        juce::String id;
        ParamKind kind = ordinary;
    };

    static ParamKind kindOf (const juce::String& id)
    {
        if (id == "fftSize" || id == "latmode" || id == "clipmode" || id == "osmode" || id == "xoverFreq")
            return arrangement;

        if (id == "bypass")
            return bypassParam;

        if (id == "freeze")
            return freezeParam;

        if (id == "limit")
            return limitParam;

        return ordinary;
    }

    uint32_t seedUsed() const { return seedValue; }

    /** The audio thread renders while this (message) thread runs the timer, the editor's work and the
        scene changes; a scene change pauses the audio thread, as a host stops processing to change
        its settings. Returns the samples rendered. */
    int64_t runThreaded (int64_t total)
    {
        audioRendered.store (0);
        audioDone.store (false);

        std::thread audio (
            [this, total]
            {
                audioThreadId = std::this_thread::get_id();

                while (audioRendered.load() < total)
                {
                    if (pauseRequested.load())
                    {
                        audioPaused.store (true);

                        while (pauseRequested.load())
                            std::this_thread::sleep_for (std::chrono::microseconds (50));

                        audioPaused.store (false);
                        continue;
                    }

                    const int n = chooseBlockSize();
                    renderBlock (n, true);
                    audioRendered.fetch_add (n);
                }

                audioDone.store (true);
            });

        const int64_t tick = (int64_t) (0.016 * sampleRate);
        int64_t nextTickAt = tick;
        int64_t sceneEndAt = samplesToSceneEnd;

        while (! audioDone.load())
        {
            const int64_t done = audioRendered.load();

            if (done >= sceneEndAt)
            {
                pauseRequested.store (true);

                while (! audioPaused.load() && ! audioDone.load())
                    std::this_thread::sleep_for (std::chrono::microseconds (20));

                if (! audioDone.load())
                {
                    checkEngineState();
                    nextScene (false);
                    sceneEndAt = audioRendered.load() + samplesToSceneEnd;
                }

                pauseRequested.store (false);

                while (audioPaused.load())
                    std::this_thread::sleep_for (std::chrono::microseconds (20));
            }
            else if (done >= nextTickAt)
            {
                timerTick();
                nextTickAt += tick * (processor->isNonRealtime() ? 6 : 1);
            }
            else
            {
                std::this_thread::sleep_for (std::chrono::microseconds (20));
            }
        }

        audio.join();
        audioThreadId = {};
        return audioRendered.load();
    }

    /** The message thread's generator, or the audio thread's own one in the threaded mode. */
    std::mt19937& random() { return std::this_thread::get_id() == audioThreadId ? audioRng : rng; }
    double uniform() { return std::uniform_real_distribution<double> (0.0, 1.0) (random()); }
    int randomInt (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random()); }
    bool chance (double probability) { return uniform() < probability; }

    //==============================================================================
    // Host actions

    /** Sets a parameter as the host's automation does: on the audio thread, just before the block. */
    void hostSet (juce::AudioProcessorParameter* param, float normalised)
    {
        countAllocations (true);
        const long events0 = allocationEvents();
        param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
        automationAllocations += allocationEvents() - events0;
        countAllocations (false);
        ++automationWrites;
    }

    void hostSetPlain (const char* id, float plain)
    {
        if (auto* param = processor->getParameterTree().getParameter (id))
            hostSet (param, param->convertTo0to1 (plain));
    }

    float randomValueFor (const ParamEntry& e, bool featureOn)
    {
        auto* param = e.param;

        if (featureOn)
            return (float) (0.1 + 0.9 * uniform());

        const double r = uniform();

        if (r < 0.35)
            return param->getDefaultValue();

        if (r < 0.45)
            return chance (0.5) ? 0.0f : 1.0f;

        return (float) uniform();
    }

    void setLayout (int layout)
    {
        auto& p = *processor;
        juce::AudioProcessor::BusesLayout l;
        const bool mono = layout == layoutMono || layout == layoutMonoSidechain;
        const bool side = layout == layoutStereoSidechain || layout == layoutMonoSidechain;
        const auto main = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        l.inputBuses.add (main);
        l.inputBuses.add (side ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
        l.outputBuses.add (main);

        p.releaseResources();

        if (! p.setBusesLayout (l))
        {
            addViolation (juce::String ("the processor refused the bus layout ") + layoutName (layout));
            return;
        }

        currentLayout = layout;
        p.prepareToPlay (sampleRate, maxBlock);
        p.timerCallback();
    }

    void reconfigure (int fft)
    {
        hostSetPlain ("fftSize", (float) fft);
        hostSetPlain ("latmode", chance (0.35) ? 1.0f : 0.0f);
        hostSetPlain ("clipmode", chance (0.55) ? 1.0f : 0.0f);
        hostSetPlain ("osmode", chance (0.5) ? 1.0f : 0.0f);
        hostSetPlain ("xoverFreq", (float) randomInt (0, 3));
    }

    int nextFftSize()
    {
        // Shuffled cycles of the four sizes, so that every size runs within any four switches.
        if (fftCycle.empty())
        {
            fftCycle = { 0, 1, 2, 3 };
            std::shuffle (fftCycle.begin(), fftCycle.end(), rng);
        }

        const int fft = fftCycle.back();
        fftCycle.pop_back();
        return fft;
    }

    void nextScene (bool first)
    {
        ++sceneIndex;
        samplesToSceneEnd = (int64_t) ((1.5 + 4.5 * uniform()) * sampleRate);
        const bool everything = sceneIndex % 3 == 0;

        // Bus layout: a new one every second scene, cycling through all four.
        if (! first && sceneIndex % 2 == 0)
            setLayout ((currentLayout + 1) % numLayouts);

        // Realtime or offline rendering for this scene.
        processor->setNonRealtime (sceneIndex % 4 == 2 || chance (0.1));

        // Arrangement.
        reconfigure (nextFftSize());

        if (everything)
            hostSetPlain ("clipmode", 1.0f);

        // Every other parameter.
        for (auto& e : params)
        {
            switch (e.kind)
            {
                case ordinary:
                    hostSet (e.param, randomValueFor (e, everything && ! isNeutralWhenHigh (e.id)));
                    break;
                case freezeParam:
                    hostSet (e.param, chance (everything ? 0.5 : 0.2) ? 1.0f : 0.0f);
                    break;
                case limitParam:
                    hostSet (e.param, everything || chance (0.75) ? 1.0f : 0.0f);
                    break;
                case bypassParam:
                    hostSet (e.param, 0.0f);
                    break;
                case arrangement:
                default:
                    break;
            }
        }

        if (everything)
        {
            // Key lock and the mix and gains in a range where every effect is heard.
            hostSetPlain ("mix", (float) (0.3 + 0.7 * uniform()));
            hostSetPlain ("wetGain", (float) (-6.0 + 18.0 * uniform()));
            hostSetPlain ("output", (float) (-6.0 + 18.0 * uniform()));
        }

        // Parameters that ramp over the whole scene, as drawn host automation does.
        ramps.clear();

        for (int i = 0; i < 6; ++i)
        {
            const auto& e = params[(size_t) randomInt (0, (int) params.size() - 1)];

            if (e.kind == ordinary)
                ramps.push_back ({ e.param, e.param->getValue(), (float) uniform(), samplesToSceneEnd });
        }

        source.choose (rng, sampleRate);
        sideSource.choose (rng, sampleRate);

        // Transport.
        playHead.hasPosition = ! chance (0.1);
        playHead.hasTempo = ! chance (0.1);
        playHead.hasPpq = ! chance (0.1);
        playHead.bpm = chance (0.1) ? (chance (0.5) ? 10.0 : 600.0) : 40.0 + 200.0 * uniform();

        if (chance (0.3))
            playHead.playing = ! playHead.playing;

        if (chance (0.2))
            playHead.ppq = uniform() * 64.0;

        if (everything)
        {
            // Drawn lanes and a playing storyboard of a few steps.
            for (auto lane : vesk::slottedLanes)
                if (chance (0.6))
                    editLane (lane);

            while (processor->getStoryboard().getStoryStepCount() < 3)
            {
                editLane (vesk::Lane::delay);
                if (processor->getStoryboard().addStep() < 0)
                    break;
            }

            processor->getStoryboard().setStoryArm (vesk::Lane::delay, true);
            processor->getStoryboard().setStoryPlaying (true);
            ProcessorAccess::display (*processor).openEditorCount.store (1);
        }
    }

    /** Parameters whose high values switch an effect off rather than on. */
    static bool isNeutralWhenHigh (const juce::String& id)
    {
        return id == "hicut" || id == "resetOnStop";
    }

    int chooseBlockSize()
    {
        const double r = uniform();

        if (r < 0.002)
            return 0; // hosts do call with empty blocks

        if (r < 0.01)
            return maxBlock + randomInt (1, maxBlock); // longer than prepared: the processor slices it

        if (r < 0.05)
            return randomInt (1, 8);

        if (r < 0.45)
            return 1 << randomInt (5, 9);

        return randomInt (1, maxBlock);
    }

    //==============================================================================
    // Message-thread actions: the processor's 16 ms timer and what the editor does meanwhile

    void timerTick()
    {
        auto& p = *processor;
        ++timerTicks;

        if (chance (0.05))
            editorGesture();

        if (chance (0.03))
            editLane (vesk::allLanes[(size_t) randomInt (0, 8)]);

        if (chance (0.02))
            storyAction();

        if (chance (0.01))
            p.audioControls().captureFreezePad (randomInt (0, 5));

        if (chance (0.002))
            p.audioControls().clearFreezePad (randomInt (0, 5));

        if (chance (0.0005))
            p.audioControls().clearAllFreezePads();

        if (chance (0.01))
            p.laneDocument().getUndoHistory().undo();

        if (chance (0.005))
            p.laneDocument().getUndoHistory().redo();

        if (chance (0.002))
            ProcessorAccess::display (p).resetRequested.store (1);

        if (chance (0.005))
            ProcessorAccess::display (p).openEditorCount.store (ProcessorAccess::display (p).openEditorCount.load() > 0 ? 0 : 1);

        if (chance (0.0008))
            p.setCurrentProgram (randomInt (0, p.getNumPrograms() - 1));

        if (chance (0.0008))
        {
            juce::MemoryBlock state;
            p.getStateInformation (state);
            p.setStateInformation (state.getData(), (int) state.getSize());
        }

        p.timerCallback();

        // The editor's 33 ms tick uploads the lanes it changed.
        if (timerTicks % 2 == 0)
            p.laneDocument().getLaneModel().flushDirtyLanes();
    }

    void editorGesture()
    {
        const auto& e = params[(size_t) randomInt (0, (int) params.size() - 1)];

        // "limit" stays with the host: with two threads an edit during a block would make the ceiling
        // check read a value the block did not use.
        if (e.kind == bypassParam || e.kind == arrangement || e.kind == limitParam)
            return;

        e.param->beginChangeGesture();
        e.param->setValueNotifyingHost (randomValueFor (e, false));
        e.param->endChangeGesture();
    }

    void editLane (vesk::Lane lane)
    {
        auto& p = *processor;
        auto& lanes = p.laneDocument().getLaneModel();
        p.laneDocument().getUndoHistory().pushUndoSnapshot();

        switch (randomInt (0, 11))
        {
            case 0:
            {
                float table[vesk::laneTableSize];
                const double a = uniform(), b = uniform() * 12.0, c = uniform() * 6.28;

                for (int i = 0; i < vesk::laneTableSize; ++i)
                    table[i] = (float) (0.5 + 0.5 * a * std::sin (b * i / 127.0 + c));

                lanes.setLaneTable (lane, table);
                break;
            }
            case 1:
            {
                const int from = randomInt (0, vesk::laneTableSize - 1);
                const float v = (float) uniform();

                for (int i = from; i < juce::jmin (vesk::laneTableSize, from + 20); ++i)
                    lanes.brushLane (lane, i, v, 0.5f);

                break;
            }
            case 2:
                lanes.generateLane (lane, randomInt (0, 8));
                break;
            case 3:
                lanes.transformLane (lane, randomInt (0, 9));
                break;
            case 4:
                lanes.setLaneGenerator (lane, randomInt (1, 16), (float) uniform());
                break;
            case 5:
                lanes.captureMorphTarget (lane);
                break;
            case 6:
                lanes.clearMorphTarget (lane);
                break;
            case 7:
                p.laneDocument().getUndoHistory().resetLane (lane);
                break;
            case 8:
                lanes.setDelaySplit (! lanes.isDelaySplit());
                lanes.setDelayEditSide (randomInt (0, 1));
                break;
            case 9:
                lanes.followSpectrum (lane);
                break;
            case 10:
            {
                lanes.setNodesMode (lane, true);
                const int i = lanes.insertNode (lane, (float) uniform(), (float) uniform());

                if (i >= 0 && chance (0.5))
                    lanes.moveNode (lane, i, (float) uniform(), (float) uniform());

                break;
            }
            default:
                lanes.setNodesMode (lane, false);
                break;
        }
    }

    void storyAction()
    {
        auto& p = *processor;
        const int steps = p.getStoryboard().getStoryStepCount();

        switch (randomInt (0, 9))
        {
            case 0:
            case 1:
                editLane (chance (0.5) ? vesk::Lane::delay : vesk::Lane::speed);
                p.getStoryboard().addStep();
                break;
            case 2:
                if (steps > 0)
                    p.getStoryboard().deleteStep (randomInt (0, steps - 1));
                break;
            case 3:
                if (steps > 1)
                    p.getStoryboard().moveStep (randomInt (0, steps - 1), randomInt (0, steps - 1));
                break;
            case 4:
                p.getStoryboard().setStoryArm (chance (0.5) ? vesk::Lane::delay : vesk::Lane::speed, chance (0.7));
                break;
            case 5:
                p.getStoryboard().setStoryBars (randomInt (1, 8));
                break;
            case 6:
                p.getStoryboard().setStoryPlaying (! p.getStoryboard().isPlaying());
                break;
            case 7:
                if (steps > 0 && ! p.getStoryboard().isPlaying())
                    p.getStoryboard().beginStepEdit (randomInt (0, steps - 1));
                else
                    p.getStoryboard().clearEditedStep();
                break;
            case 8:
                p.getStoryboard().applyLaneToAllSteps (chance (0.5) ? vesk::Lane::delay : vesk::Lane::speed);
                break;
            default:
                if (chance (0.2))
                    p.getStoryboard().clearStoryboard();
                break;
        }
    }

    //==============================================================================
    // One block

    void fillMidi()
    {
        midi.clear();

        if (chance (0.08))
        {
            const bool pad = chance (0.4);
            const int note = pad ? randomInt (24, 29) : randomInt (30, 100);
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) randomInt (1, 127)), 0);
            heldNotes.push_back (note);
        }

        if (! heldNotes.empty() && chance (0.06))
        {
            const auto i = (size_t) randomInt (0, (int) heldNotes.size() - 1);
            // A note-on with velocity 0 is a note-off too.
            if (chance (0.3))
                midi.addEvent (juce::MidiMessage::noteOn (1, heldNotes[i], (juce::uint8) 0), 0);
            else
                midi.addEvent (juce::MidiMessage::noteOff (1, heldNotes[i]), 0);

            heldNotes.erase (heldNotes.begin() + (long) i);
        }

        if (chance (0.003))
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (1, chance (0.5) ? 123 : 120, 0), 0);
            heldNotes.clear();
        }

        if (heldNotes.size() > 40)
            heldNotes.clear();
    }

    void fillInput (int n, int channels, int mainChannels)
    {
        for (int j = 0; j < n; ++j)
        {
            for (int c = 0; c < channels; ++c)
            {
                const bool isMain = c < mainChannels;
                buffer.setSample (c, j, (isMain ? source : sideSource).next (isMain ? c : c - mainChannels, noiseSeeds[(size_t) c]));
            }

            source.advance();
            sideSource.advance();
        }

        if (n > 0 && chance (0.004))
        {
            const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
            buffer.setSample (randomInt (0, channels - 1), randomInt (0, n - 1), bad[randomInt (0, 2)]);
            ++nonFiniteInputs;
        }
    }

    void renderBlock (int n, bool measure)
    {
        auto& p = *processor;
        const bool mono = currentLayout == layoutMono || currentLayout == layoutMonoSidechain;
        const bool side = currentLayout == layoutStereoSidechain || currentLayout == layoutMonoSidechain;
        const int mainChannels = mono ? 1 : 2;
        const int channels = mainChannels + (side ? 2 : 0);
        const auto& raw = ProcessorAccess::getRawParameters (p);

        // The processor's timer (16 ms) and the editor between blocks; offline renders run faster
        // than real time, so the timer comes less often there.
        samplesToTimer -= n;

        if (! threaded && samplesToTimer <= 0)
        {
            samplesToTimer += (int) (0.016 * sampleRate) * (p.isNonRealtime() ? 6 : 1);
            timerTick();
        }

        // Host automation at this block boundary: ramps, random jumps, bypass.
        for (auto& r : ramps)
        {
            if (r.remaining <= 0)
                continue;

            const float t = juce::jlimit (0.0f, 1.0f, (float) n / (float) r.remaining);
            r.value += (r.target - r.value) * t;
            r.remaining -= n;
            hostSet (r.param, r.value);
        }

        if (chance (0.3))
        {
            for (int k = randomInt (1, 3); --k >= 0;)
            {
                const auto& e = params[(size_t) randomInt (0, (int) params.size() - 1)];

                if (e.kind == ordinary || e.kind == limitParam || (e.kind == freezeParam && chance (0.2)))
                    hostSet (e.param, randomValueFor (e, false));
            }
        }

        if (bypassSamplesLeft > 0)
        {
            bypassSamplesLeft -= n;

            if (bypassSamplesLeft <= 0)
                hostSetPlain ("bypass", 0.0f);
        }
        else if (chance (0.0015))
        {
            bypassSamplesLeft = (int64_t) ((0.02 + 1.5 * uniform()) * sampleRate);
            hostSetPlain ("bypass", 1.0f);
        }

        // Transport.
        if (chance (0.002))
            playHead.playing = ! playHead.playing;

        if (chance (0.001))
            playHead.ppq = uniform() * 16.0; // a loop jump

        if (playHead.playing)
            playHead.ppq += (double) n / sampleRate * playHead.bpm / 60.0;

        fillMidi();
        buffer.setSize (channels, n, false, false, true);
        fillInput (n, channels, mainChannels);

        // The wrapper's callback lock is held around the block; the checks read the processor under it too.
        const auto waitStart = std::chrono::steady_clock::now();
        const juce::ScopedLock callbackLock (p.getCallbackLock());
        const double waited = std::chrono::duration<double> (std::chrono::steady_clock::now() - waitStart).count();
        worstCallbackLockWait = std::max (worstCallbackLockWait, waited);

        // What must hold for this block.
        const bool bypassOn = raw.on (vesk::ParamId::bypass);
        const bool limitOn = raw.on (vesk::ParamId::limit);
        const bool limiterBefore = ProcessorAccess::outputStage (p).isLimiterMode();
        const bool crossfadeIdle = ProcessorAccess::outputStage (p).getCrossfadePosition() == 0.0f;
        const int orderBefore = p.displayFeed().getActiveOrder();
        const bool multiResBefore = ProcessorAccess::arrangement (p).isMultiResRunning();
        const bool offline = p.isNonRealtime();
        const auto buildsBefore = offlineBuildsOf (p);

        // Now and then the message thread is inside one of the processor's locks during the block.
        vesk::SpinLock* held = nullptr;

        if (! threaded && chance (0.02))
        {
            const int which = randomInt (0, 3);
            vesk::SpinLock* locks[] = { &ProcessorAccess::reconfigurationLock (p), &ProcessorAccess::engineSettingsLock (p), &ProcessorAccess::laneLock (p), &ProcessorAccess::storyLock (p) };
            static const char* names[] = { "reconfiguration lock", "engine-settings lock", "lane lock", "story lock" };
            held = locks[which];
            held->enter();
            heldLockName.store (names[which]);
        }

        // With two threads, the message thread holds them now and then by itself.
        const bool lockHeldAtStart = held != nullptr || ProcessorAccess::reconfigurationLock (p).isHeld() || ProcessorAccess::engineSettingsLock (p).isHeld()
                                     || ProcessorAccess::laneLock (p).isHeld() || ProcessorAccess::storyLock (p).isHeld();

        blockStartMs.store (nowMs());
        const long events0 = allocationEvents();
        clearTracedEvents();
        countAllocations (true);
        p.processBlock (buffer, midi);
        countAllocations (false);
        const long events = allocationEvents() - events0;
        blockStartMs.store (0);

        if (held != nullptr)
        {
            held->exit();
            heldLockName.store (nullptr);
        }

        const auto buildsAfter = offlineBuildsOf (p);

        if (breaksAllocationRule (events, offline, buildsBefore, buildsAfter))
        {
            printTracedEvents();
            addViolation (juce::String ("processBlock allocated or freed memory (") + (offline ? "offline" : "realtime") + " block, " + layoutName (currentLayout) + ", FFT order " + juce::String (orderBefore) + (multiResBefore ? " Multi-Res" : "") + ")", (int) events);
        }
        else
        {
            offlineBuildAllocations += events;
        }

        if (! measure)
            return;

        // Output checks.
        const int outChannels = mainChannels;
        const bool checkCeiling = limitOn && raw.on (vesk::ParamId::limit) && limiterBefore && ProcessorAccess::outputStage (p).isLimiterMode() && ! bypassOn && crossfadeIdle && n <= maxBlock;

        for (int c = 0; c < outChannels; ++c)
        {
            const float* d = buffer.getReadPointer (c);

            for (int j = 0; j < n; ++j)
            {
                const float x = d[j];

                if (! std::isfinite (x))
                {
                    addViolation ("non-finite output sample");
                    continue;
                }

                const float a = std::abs (x);
                peakOut = std::max (peakOut, a);

                if (a > 1.0e5f)
                    addViolation ("output ran away (above 1e5)");

                if (checkCeiling)
                {
                    ++ceilingSamplesChecked;

                    if (a > ceiling)
                    {
                        addViolation ("output above the limiter ceiling 0.98");
                        worstOverCeiling = std::max (worstOverCeiling, a);
                    }
                    else if (a == ceiling)
                    {
                        ++ceilingHits;
                    }
                }
            }
        }

        // Coverage.
        auto cover = [this, n] (int c, bool on)
        {
            if (on)
                coverageSamples[(size_t) c] += n;
        };

        const bool running = ! bypassOn;
        const int order = p.displayFeed().getActiveOrder();
        const bool multi = ProcessorAccess::arrangement (p).isMultiResRunning();
        bool anyDrawn = false;

        for (auto lane : vesk::slottedLanes)
            anyDrawn = anyDrawn || p.laneDocument().getLaneModel().isLaneDrawn (lane);

        const bool shimmerOn = running && raw.read (vesk::ParamId::shimmer) > 0.0f;
        const bool driveOn = running && raw.read (vesk::ParamId::drive) > 0.0f;
        const bool diffuseOn = running && raw.read (vesk::ParamId::diffuse) > 0.0f;
        const bool reverseOn = running && raw.read (vesk::ParamId::revmix) > 0.0f;
        const bool keyLockOn = running && raw.read (vesk::ParamId::keylock) > 0.0f;
        const bool storyOn = running && p.getStoryboard().isPlaying();

        cover (covFft2048, running && ! multi && order == 11);
        cover (covFft1024, running && ! multi && order == 10);
        cover (covFft512, running && ! multi && order == 9);
        cover (covMultiRes, running && multi);
        cover (covLowLatency, running && ProcessorAccess::arrangement (p).lowLatencyRunning && ! multi);
        cover (covLimiter, running && ProcessorAccess::outputStage (p).isLimiterMode());
        cover (covClip, running && ! ProcessorAccess::outputStage (p).isLimiterMode() && limitOn);
        cover (cov4x, running && ProcessorAccess::outputStage (p).is4xSelected());
        cover (covOffline, offline);
        cover (covSidechain, side);
        cover (covMono, mono);
        cover (covShimmer, shimmerOn);
        cover (covDrive, driveOn);
        cover (covDiffuse, diffuseOn);
        cover (covFreeze, running && raw.on (vesk::ParamId::freeze));
        cover (covReverse, reverseOn);
        cover (covKeyLock, keyLockOn);
        cover (covDrawnLanes, running && anyDrawn);
        cover (covStoryPlaying, storyOn);
        bool padHeld = false;

        for (int note : heldNotes)
            padHeld = padHeld || (note >= 24 && note <= 29 && p.audioControls().isFreezePadFilled (note - 24));

        cover (covPadPlaying, padHeld);
        cover (covEditorOpen, ProcessorAccess::display (p).openEditorCount.load() > 0);
        cover (covBypassCrossfade, ! crossfadeIdle || (bypassOn && ProcessorAccess::outputStage (p).getCrossfadePosition() < 1.0f));
        cover (covHeldLock, lockHeldAtStart);
        cover (covCeilingChecked, checkCeiling);
        cover (covEverything, shimmerOn && driveOn && diffuseOn && reverseOn && keyLockOn && anyDrawn && storyOn);

        renderedSamples += n;
        ++blocks;
    }

    //==============================================================================
    /** The processor zeroes non-finite output, so a NaN that got into an engine's state would only be
        heard as silence: look for one in the state itself. */
    void checkEngineState()
    {
        auto& p = *processor;
        int index = 0;
        ProcessorAccess::arrangement (p).engines.forEach (
            [this, &index] (auto& e)
            {
                const char* bad = e.nonFiniteStatePart();

                if (bad != nullptr)
                    addViolation (juce::String ("non-finite value in the state of engine ") + engineName (index) + ": " + bad);

                ++index;
            });
    }

    //==============================================================================
    void warmUp()
    {
        auto& p = *processor;

        for (int i = 0; i < 70; ++i)
            p.laneDocument().getUndoHistory().pushUndoSnapshot();

        for (int i = 0; i < vesk::maxStorySteps + 1; ++i)
        {
            editLane (i % 2 == 0 ? vesk::Lane::delay : vesk::Lane::speed);
            p.getStoryboard().addStep();
        }

        for (int layout : { layoutStereoSidechain, layoutMono, layoutMonoSidechain, layoutStereo })
        {
            setLayout (layout);

            for (int fft = 0; fft < 4; ++fft)
            {
                for (int os = 0; os < 2; ++os)
                {
                    nextScene (true);
                    hostSetPlain ("fftSize", (float) fft);
                    hostSetPlain ("osmode", (float) os);
                    tickUntilSettled();

                    for (int64_t done = 0; done < (int64_t) (0.25 * sampleRate);)
                    {
                        const int n = chooseBlockSize();
                        renderBlock (n, false);
                        done += n;
                    }
                }
            }
        }

        // The warm-up's scenes are not counted: start the figures afresh.
        std::fill (coverageSamples.begin(), coverageSamples.end(), 0);
        renderedSamples = 0;
        blocks = 0;
        sceneIndex = 0;
    }

    /** The same arrangement at both memory samples: stereo, Multi-Res, Limiter at 4x, lanes and
        storyboard as they are, a second of audio so that everything has settled. */
    void settleForMeasurement()
    {
        auto& p = *processor;

        if (currentLayout != layoutStereo)
            setLayout (layoutStereo);

        p.setNonRealtime (false);
        hostSetPlain ("bypass", 0.0f);
        bypassSamplesLeft = 0;
        hostSetPlain ("fftSize", 3.0f);
        hostSetPlain ("latmode", 0.0f);
        hostSetPlain ("clipmode", 1.0f);
        hostSetPlain ("osmode", 1.0f);
        tickUntilSettled();
        p.laneDocument().getUndoHistory().getEditRecorder().clearPendingEdits();

        for (int i = 0; i < (int) sampleRate / maxBlock; ++i)
            renderBlock (maxBlock, false);

        tickUntilSettled();
    }

    /** Timer ticks until a change of FFT size has landed and the storage it gave up is freed: the
        engines' storage is built and freed on a thread of the processor's own. */
    void tickUntilSettled()
    {
        auto& p = *processor;
        p.timerCallback();

        for (int i = 0; i < 60000 && (ProcessorAccess::isReconfigurationPending (p) || ProcessorAccess::isEngineStorageBusy (p)); ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            p.timerCallback();
        }
    }

    //==============================================================================
    void addViolation (const juce::String& what, int count = 1)
    {
        const auto key = what.toStdString();
        const std::lock_guard<std::mutex> guard (violationLock);

        for (auto& v : violations)
        {
            if (v.what == key)
            {
                v.count += count;
                return;
            }
        }

        violations.push_back ({ key, count });
        std::printf ("  FAIL at %.3f s (block %lld, scene %d): %s\n", (double) renderedSamples.load() / sampleRate, (long long) blocks.load(), sceneIndex.load(), key.c_str());
    }

    void checkMemory (const MemorySample& before, const MemorySample& after)
    {
        for (const auto& found : memoryGrowth (before, after))
            addViolation (found);
    }

    /** A long run that never reached a feature tests less than it claims; a short one may miss some. */
    void checkCoverage()
    {
        for (int c = 0; c < numCoverage; ++c)
        {
            if (coverageSamples[(size_t) c] != 0)
                continue;

            if (seconds >= coverageRequiredFromSeconds)
                addViolation (juce::String ("never exercised: ") + coverageName (c));
            else
                std::printf ("  note: never exercised in this short run: %s\n", coverageName (c));
        }
    }

    void printSummary (double audioSeconds, double wallSeconds, const MemorySample& before, const MemorySample& after)
    {
        std::printf ("\nrendered %.1f s of audio in %lld blocks and %d scenes, %.1f s wall time (%.1fx real time)\n", audioSeconds, (long long) blocks.load(), sceneIndex.load(), wallSeconds, audioSeconds / juce::jmax (wallSeconds, 1.0e-9));
        std::printf ("host automation: %lld parameter writes (%ld allocation events on that path), %d non-finite input samples fed in\n", (long long) automationWrites, automationAllocations, nonFiniteInputs);
        std::printf ("timer ticks: %lld; longest wait for the wrapper's callback lock before a block: %.3f ms%s\n", (long long) timerTicks, 1000.0 * worstCallbackLockWait, threaded ? " (the message thread takes it to reconfigure and to capture pads)" : "");
        std::printf ("coverage (seconds of audio):\n");

        for (int c = 0; c < numCoverage; ++c)
            std::printf ("  %-32s %8.1f\n", coverageName (c), (double) coverageSamples[(size_t) c] / sampleRate);

        std::printf ("peak output sample: %.3f\n", peakOut);
        std::printf ("limiter ceiling: %lld samples checked against 0.98 (tolerance 0: the stage clamps after down-sampling), %lld on the ceiling", (long long) ceilingSamplesChecked, (long long) ceilingHits);

        if (worstOverCeiling > 0.0f)
            std::printf (", worst %.6f", worstOverCeiling);

        std::printf ("\nallocation events inside processBlock: offline builds %ld (allowed: pairs, histories, the 4x oversampler, shimmer, Speed lane and EQ writer states), elsewhere %s\n", offlineBuildAllocations, hasViolationStarting ("processBlock allocated") ? "SOME (see above)" : "0");
        std::printf ("memory after warm-up -> end: heap in use %.2f -> %.2f MiB (slack %.1f), live allocations %ld -> %ld (slack %ld); resident %.2f -> %.2f MiB (not checked)\n", before.heapInUseMiB, after.heapInUseMiB, heapSlackMiB, before.liveBlocks, after.liveBlocks, liveBlockSlack, before.residentMiB, after.residentMiB);

        if (violations.empty())
        {
            std::printf ("PASS\n");
            return;
        }

        std::printf ("FAIL:\n");

        for (const auto& v : violations)
            std::printf ("  %s (x%d)\n", v.what.c_str(), v.count);
    }

    bool hasViolationStarting (const char* prefix) const
    {
        for (const auto& v : violations)
            if (v.what.rfind (prefix, 0) == 0)
                return true;

        return false;
    }

    //==============================================================================
    struct Ramp
    {
        juce::AudioProcessorParameter* param;
        float value, target;
        int64_t remaining;
    };

    const double sampleRate;
    const int maxBlock;
    const bool threaded;
    static constexpr float ceiling = 0.98f;
    static constexpr double coverageRequiredFromSeconds = 120.0;

    double seconds;
    std::mt19937 rng, audioRng;
    std::thread::id audioThreadId {};
    std::atomic<bool> pauseRequested { false }, audioPaused { false }, audioDone { false };
    std::atomic<int64_t> audioRendered { 0 };
    std::mutex violationLock;
    uint32_t seedValue = 0;
    std::array<uint32_t, 4> noiseSeeds {};
    std::unique_ptr<TavrinAudioProcessor> processor;
    std::vector<ParamEntry> params;
    SoakPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    SignalSource source, sideSource;
    std::vector<int> heldNotes;
    std::vector<int> fftCycle;
    std::vector<Ramp> ramps;

    int currentLayout = layoutStereo;
    std::atomic<int> sceneIndex { 0 };
    int64_t samplesToSceneEnd = 0;
    int samplesToTimer = 0;
    int64_t bypassSamplesLeft = 0;
    int64_t timerTicks = 0;

    // figures
    std::atomic<int64_t> renderedSamples { 0 }, blocks { 0 };
    int64_t automationWrites = 0;
    long automationAllocations = 0, offlineBuildAllocations = 0;
    int nonFiniteInputs = 0;
    float peakOut = 0.0f, worstOverCeiling = 0.0f;
    double worstCallbackLockWait = 0.0;
    int64_t ceilingSamplesChecked = 0, ceilingHits = 0;
    std::array<int64_t, numCoverage> coverageSamples {};
    std::vector<Violation> violations;
};
} // namespace

int main (int argc, char** argv)
{
    double seconds = 600.0, rate = 48000.0;
    uint32_t seed = 1;
    int block = 512;
    bool ok = true, threaded = false;
    std::vector<const char*> numbers;

    if (argc == 2 && std::strcmp (argv[1], "--check-memory") == 0)
        return checkMemoryCheck() ? 0 : 1;

    const bool checkRule = argc == 2 && std::strcmp (argv[1], "--check-allocation-rule") == 0;

    for (int i = 1; i < argc && ! checkRule; ++i)
    {
        if (std::strcmp (argv[i], "--threaded") == 0)
            threaded = true;
        else
            numbers.push_back (argv[i]);
    }

    if (numbers.size() > 0)
    {
        char* end = nullptr;
        seconds = std::strtod (numbers[0], &end);
        ok = end != numbers[0] && seconds > 0.0 && seconds <= 1.0e6;
    }

    if (numbers.size() > 1)
        seed = (uint32_t) std::strtoul (numbers[1], nullptr, 10);

    if (numbers.size() > 2)
    {
        rate = std::strtod (numbers[2], nullptr);
        ok = ok && rate >= 8000.0 && rate <= 384000.0;
    }

    if (numbers.size() > 3)
    {
        block = std::atoi (numbers[3]);
        ok = ok && block >= 16 && block <= 8192;
    }

    if (! ok || numbers.size() > 4)
    {
        std::fprintf (stderr, "usage: soak [seconds of audio, default 600] [seed, default 1] [sample rate, default 48000] [prepared block size, default 512] [--threaded]\n");
        return 2;
    }

    if (const char* trace = std::getenv ("VESK_SOAK_TRACE"))
    {
        traceBudget.store (std::atoi (trace));
#if VESK_SOAK_GLIBC
        // The first backtrace loads the unwinder, which allocates: here, not inside a block.
        void* frame[1];
        backtrace (frame, 1);
#endif
        vesk::test::setAllocationObserver (traceCountedEvent);
    }

    // The processor installs the factory preset pack into the user folder: give it a fresh one.
    // mkdtemp picks and creates the name in one step, so soak runs in parallel never share it.
    auto homePattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-soak-XXXXXX").getFullPathName().toStdString();

    if (::mkdtemp (homePattern.data()) == nullptr)
        return 2;

    const juce::File home { juce::String (homePattern) };
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    int result = 0;
    std::thread guard (watchdog);

    {
        juce::ScopedJuceInitialiser_GUI juceInit;

        if (checkRule)
        {
            result = checkAllocationRule() ? 0 : 1;
        }
        else
        {
            auto soak = std::make_unique<Soak> (seconds, seed, rate, block, threaded);
            result = soak->run();
        }
    }

    watchdogRunning.store (false);
    guard.join();
    home.deleteRecursively();
    return result;
}
