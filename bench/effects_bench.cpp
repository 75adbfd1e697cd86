// Cost of the spectral engine with every in-loop effect active and every table published, per order and
// for the 2048 + 512 pair that Multi-Res runs. 48 kHz stereo noise, blocks of 512 and 64 samples.

#include "engine/SpectralFrameEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr double sampleRate = 48000.0;
// Read once at start-up: when VESK_BENCH_SECONDS is set its number gives the measured seconds of
// audio per run, otherwise 20. The "dump" mode also uses it as the length of its output.
const double secondsPerRun = std::getenv ("VESK_BENCH_SECONDS") != nullptr ? std::atof (std::getenv ("VESK_BENCH_SECONDS")) : 20.0;
constexpr double warmUpSeconds = 1.0;

/** CPU time of this thread: what the engine costs, without the time other processes take the core. */
double threadSeconds() noexcept
{
    timespec t {};
    // CLOCK_THREAD_CPUTIME_ID counts only the time this thread spent on a core. Seconds and
    // nanoseconds are folded into one double.
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// seconds is thread CPU time, while the three block figures come from steady_clock wall time
// around each call. A block that is pre-empted by another process can therefore raise maxBlock
// without raising seconds.
struct Result
{
    double seconds = 0.0; // thread CPU time of the measured part
    double meanBlock = 0.0, p999Block = 0.0, maxBlock = 0.0; // fractions of the block period
};

template <typename Process>
Result measure (int blockSize, Process&& process)
{
    // Denormals are flushed for the whole run, so decaying feedback tails stay on the fast
    // arithmetic path.
    juce::ScopedNoDenormals noDenormals;
    // At the default 20 s this is 960000 measured samples after 48000 warm-up samples.
    const auto total = (size_t) (secondsPerRun * sampleRate);
    const auto warmUp = (size_t) (warmUpSeconds * sampleRate);

    // Warm-up and measured audio lie back to back in one buffer. process overwrites each block in
    // place, but every later block still starts as the noise generated here.
    std::vector<float> left (total + warmUp), right (total + warmUp);
    // A fixed seed gives every run and every variant the same input.
    uint32_t seed = 7u;

    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.25f * vesk::lcgBipolar (seed);
        right[i] = 0.25f * vesk::lcgBipolar (seed);
    }

    std::vector<double> blockTimes;
    // Room is reserved for every measured block up front, so the vector does not grow while blocks
    // are being timed.
    blockTimes.reserve (total / (size_t) blockSize + 1);
    double sum = 0.0, cpuStart = 0.0;

    for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
    {
        // The last block may be short. At 512 samples, 1008000 samples end in a block of 384; at
        // 64 samples they divide evenly.
        const auto n = (int) std::min ((size_t) blockSize, left.size() - start);

        // The CPU clock starts before the block that straddles the end of the warm-up. At
        // 512-sample blocks that is the block starting at 47616, one block before the first timed
        // one.
        if (start < warmUp && start + (size_t) blockSize >= warmUp)
            cpuStart = threadSeconds();

        const auto t0 = Clock::now();
        process (left.data() + start, right.data() + start, n);
        const double dt = std::chrono::duration<double> (Clock::now() - t0).count();

        // Only blocks starting at or after the warm-up are kept. At 512 samples and 20 s the first
        // one starts at 48128, which gives 1875 timed blocks.
        if (start >= warmUp)
        {
            blockTimes.push_back (dt);
            sum += dt;
        }
    }

    // A block period is 512 / 48000 = 10.67 ms, or 1.33 ms at 64 samples.
    const double period = (double) blockSize / sampleRate;
    // Sorting lets the percentile be read by index and the maximum from the last element.
    std::sort (blockTimes.begin(), blockTimes.end());

    Result r;
    r.seconds = threadSeconds() - cpuStart;
    r.meanBlock = sum / (double) blockTimes.size() / period;
    // The index is truncated and then clamped to the last element. With 1875 blocks, 1875 * 0.999
    // = 1873.1 gives index 1873, the second-longest block.
    r.p999Block = blockTimes[std::min (blockTimes.size() - 1, (size_t) ((double) blockTimes.size() * 0.999))] / period;
    r.maxBlock = blockTimes.back() / period;
    return r;
}

/** Every in-loop effect on, the stereo stage in use. */
vesk::EngineParams everythingOn()
{
    // Starts from the EngineParams defaults. speedAmt keeps its default here, and makeEngine
    // publishes the speed ring and story speed table only while it is above 0; the "speed lane"
    // variant sets it to 0.
    vesk::EngineParams p;
    p.mix = 0.7f;
    p.feedback = 0.8f;
    p.delayMs = 350.0f;
    p.shimmer = 1.0f;
    p.shimmerRatio = 2.0f;
    p.formantRatio = 1.0f;
    p.width = 2.0f;
    p.spread = 1.0f;
    p.stereoMorph = 0.7f;
    p.monoGuard = 0.7f;
    p.transWidth = 0.75f;
    p.duck = 1.0f;
    p.throwAmt = 0.5f;
    p.motion = 1.0f;
    p.drive = 1.0f;
    p.diffuse = 1.0f;
    p.drift = 1.0f;
    p.morph = 0.5f;
    p.modMatrix[0] = 0.3f; // LFO1 -> delay
    p.modMatrix[9] = 0.3f; // LFO2 -> shimmer
    p.modMatrix[17] = 0.5f; // ENV -> level
    p.keyLock = 1.0f;
    p.keyGlide = 0.3f;
    p.tailPlay = 1.0f;
    p.heldNoteLevel[0] = 0.8f;
    p.heldNoteLevel[7] = 0.6f;
    p.storyActive = 1;
    p.loCutHz = 60.0f;
    p.hiCutHz = 12000.0f;
    p.eqGainDb[0] = 4.0f;
    p.eqGainDb[1] = -6.0f;
    p.eqGainDb[2] = 3.0f;
    p.eqDynDb[1] = -9.0f;
    p.revMix = 1.0f;
    p.revLengthBeats = 1.0f;
    p.speedMode = 0;
    p.speedGears = 1;
    p.speedSync = 1;
    p.speedPhysics = 0.5f;
    p.freezePadLevel[0] = 0.5f;
    return p;
}

// Fills 128 * 128 values from base up to base + 0.3 * 127/128. Because 37 and 128 share no factor,
// each run of 128 entries takes all 128 steps once. For example, i = 1 gives base + 0.3 * 37/128,
// about base + 0.087.
std::vector<float> storyTable (float base)
{
    std::vector<float> t (128 * 128);

    for (size_t i = 0; i < t.size(); ++i)
        t[i] = base + 0.3f * (float) ((i * 37) % 128) / 128.0f;

    return t;
}

template <int Order>
std::unique_ptr<vesk::SpectralFrameEngine<Order>> makeEngine (float channelSign, const vesk::EngineParams& p, const std::vector<float>& storyDelay, const std::vector<float>& storySpeed)
{
    auto e = std::make_unique<vesk::SpectralFrameEngine<Order>>();
    e->prepare (sampleRate, 4.0);
    // The copy carries this engine's channelSign, so the p shared by both channels is left
    // unchanged.
    auto q = p;
    q.channelSign = channelSign;
    e->setParams (q);

    // Writes every element of the ring's next slot through fn, then publishes it. The slot must be
    // complete before publish, because publish is what makes the slot the one in use.
    auto publish = [] (auto& ring, auto fn)
    {
        auto& slot = ring.nextSlot();

        for (size_t k = 0; k < slot.size(); ++k)
            slot[k] = fn (k);

        ring.publish();
    };

    // B is taken from the engine type, so the same lambdas fit every order.
    const auto B = (size_t) vesk::SpectralFrameEngine<Order>::numBins;
    // delayA rises from 0.2 at bin 0 toward 0.8 and delayB falls from 0.8 toward 0.3. At k = B/2
    // they are 0.5 and 0.55.
    publish (e->binTableRing (vesk::BinTableRing::delayA), [B] (size_t k)
             { return 0.2f + 0.6f * (float) k / (float) B; });
    publish (e->binTableRing (vesk::BinTableRing::delayB), [B] (size_t k)
             { return 0.8f - 0.5f * (float) k / (float) B; });
    publish (e->binTableRing (vesk::BinTableRing::feedback), [] (size_t k)
             { return k % 7 == 0 ? 0.6f : 0.95f; });
    publish (e->binTableRing (vesk::BinTableRing::level), [] (size_t)
             { return 0.9f; });
    // Bins below B/8 get a crossover of 1, all others 0.5.
    publish (e->binTableRing (vesk::BinTableRing::crossover), [B] (size_t k)
             { return k < B / 8 ? 1.0f : 0.5f; });
    publish (e->binTableRing (vesk::BinTableRing::shimmer), [] (size_t)
             { return 0.8f; });
    // The speed table runs from -2 at bin 0 to just under 2 at the top bin.
    if (p.speedAmt > 0.0f)
        publish (e->binTableRing (vesk::BinTableRing::speed), [B] (size_t k)
                 { return -2.0f + 4.0f * (float) k / (float) B; });
    publish (e->binTableRing (vesk::BinTableRing::pan), [] (size_t)
             { return 0.6f; });
    publish (e->binTableRing (vesk::BinTableRing::mod), [] (size_t)
             { return 0.7f; });
    publish (e->binTableRing (vesk::BinTableRing::width), [] (size_t)
             { return 0.8f; });
    publish (e->binTableRing (vesk::BinTableRing::lr), [] (size_t)
             { return 0.65f; });
    e->writeStereoBandTable (120.0f, 0.5f);
    e->writeReverseSplitTable (800.0f, 0);
    e->writeStereoModeTable (1);
    e->writeScaleMap (0, 1, 2.0);
    e->writeNoteMap ((1 << 0) | (1 << 7));
    // Both EQ tables are built from p's own EQ settings, so the "eq" variant's zeroed gains reach
    // the tables as well as the parameters.
    e->writeEqTable (p.eqFreq, p.eqGainDb, p.eqType, p.eqSlope, false);
    e->writeDynamicEqTable (p.eqType, p.eqFreq, p.eqSlope, p.eqDynDb);
    // Both story tables are passed as pointers into vectors that the Pair owns.
    e->publishStoryDelayTable (storyDelay.data());
    if (p.speedAmt > 0.0f)
        e->publishStorySpeedTable (storySpeed.data());

    // A captured freeze slot plays at the pad level above.
    std::vector<float> warm (8192);
    uint32_t seed = 3u;

    // 8192 samples of noise give the engine history before the capture. The output kept in warm is
    // not used.
    for (auto& v : warm)
        v = e->processSample (0.25f * vesk::lcgBipolar (seed));

    // Slot 0 is the one whose pad level everythingOn sets to 0.5.
    e->captureFreezeSlot (0);
    return e;
}

/** A stereo pair driven as the processor does: setParams per block, then the joint stereo path when
    the stereo stage is needed, else each engine over its channel. */
template <int Order>
struct Pair
{
    // Members are built in declaration order, so storyDelay and storySpeed exist before makeEngine
    // reads them.
    explicit Pair (const vesk::EngineParams& p)
        : params (p), storyDelay (storyTable (0.3f)), storySpeed (storyTable (0.4f)), left (makeEngine<Order> (1.0f, p, storyDelay, storySpeed)), right (makeEngine<Order> (-1.0f, p, storyDelay, storySpeed))
    {
        // The right engine's stereo LFO starts at phase 1.0, the left at its own starting phase.
        right->setStereoLfoPhase (1.0f);
    }

    void process (float* l, float* r, int n) noexcept
    {
        // Parameters are set again on every block, as the processor does. Both engines get the
        // same values except channelSign (+1 left, -1 right).
        auto q = params;
        q.channelSign = 1.0f;
        left->setParams (q);
        q.channelSign = -1.0f;
        right->setParams (q);

        // Only the left engine is asked; both hold the same parameters apart from channelSign.
        // Both setParams calls must come before this check.
        if (left->needsStereoStage())
        {
            // One joint call processes both engines over both channels in place. The return keeps
            // the per-sample loop from running over the same samples a second time.
            vesk::SpectralFrameEngine<Order>::processStereo (*left, *right, l, r, n);
            return;
        }

        // Without the stereo stage, each engine processes its own channel one sample at a time.
        for (int i = 0; i < n; ++i)
        {
            l[i] = left->processSample (l[i]);
            r[i] = right->processSample (r[i]);
        }
    }

    vesk::EngineParams params;
    std::vector<float> storyDelay, storySpeed;
    std::unique_ptr<vesk::SpectralFrameEngine<Order>> left, right;
};

struct MultiRes
{
    explicit MultiRes (const vesk::EngineParams& p)
        : large (p), small (p) {}

    void process (float* l, float* r, int n) noexcept
    {
        // The small pair gets copies of the input, because the large pair then overwrites l and r
        // in place. n must not exceed the 4096 samples of smallL and smallR.
        std::copy (l, l + n, smallL.begin());
        std::copy (r, r + n, smallR.begin());
        large.process (l, r, n);
        small.process (smallL.data(), smallR.data(), n);

        for (int i = 0; i < n; ++i)
        {
            // Each sample of the small pair's output is written into a 1536-slot ring. The pointer
            // then advances and reads the oldest slot back, which is silence until the ring has
            // wrapped once. That delayed output is added to the large pair's output.
            alignL[(size_t) alignPos] = smallL[(size_t) i];
            alignR[(size_t) alignPos] = smallR[(size_t) i];
            alignPos = (alignPos + 1) % 1536;
            l[i] += alignL[(size_t) alignPos];
            r[i] += alignR[(size_t) alignPos];
        }
    }

    Pair<11> large;
    Pair<9> small;
    std::vector<float> smallL = std::vector<float> (4096), smallR = std::vector<float> (4096);
    std::vector<float> alignL = std::vector<float> (1536), alignR = std::vector<float> (1536);
    int alignPos = 0;
};

template <typename Run>
void run (const char* name, int blockSize, const vesk::EngineParams& p)
{
    Run engine (p);
    // measure builds the noise and times the blocks; the lambda forwards each block to the engine
    // under test.
    const auto r = measure (blockSize, [&engine] (float* l, float* rr, int n)
                            { engine.process (l, rr, n); });
    // ms/s is CPU milliseconds per second of audio, and x is the real-time factor. For example, 2
    // s of CPU over 20 s of audio prints 100.00 ms/s and 10.0x.
    std::printf ("%-10s %5d | %8.2f ms/s %7.1fx | %6.4f %6.4f %6.4f\n", name, blockSize, 1000.0 * r.seconds / secondsPerRun, secondsPerRun / r.seconds, r.meanBlock, r.p999Block, r.maxBlock);
}

/** One engine driven a block at a time (irregular blocks) through a few settings that change while it
    runs: the default program, a moving mix, delay, curve and tilt with the low-latency path switching,
    one Delay table for every bin under a crossover, and the drive. Its output is appended to out. */
template <int Order>
void dumpPlainEngine (int scenario, std::vector<float>& out)
{
    auto e = std::make_unique<vesk::SpectralFrameEngine<Order>>();
    // The engine is prepared without setParams; the parameters first reach it in the block loop.
    e->prepare (sampleRate, 2.0);
    vesk::EngineParams p;
    const auto B = (size_t) vesk::SpectralFrameEngine<Order>::numBins;

    // Scenario 2 gives every bin a delay table value of 0.5 in both rings and a crossover in three
    // bands.
    if (scenario == 2)
    {
        auto& a = e->binTableRing (vesk::BinTableRing::delayA).nextSlot();
        std::fill (a.begin(), a.end(), 0.5f);
        e->binTableRing (vesk::BinTableRing::delayA).publish();
        auto& b = e->binTableRing (vesk::BinTableRing::delayB).nextSlot();
        std::fill (b.begin(), b.end(), 0.5f);
        e->binTableRing (vesk::BinTableRing::delayB).publish();
        auto& x = e->binTableRing (vesk::BinTableRing::crossover).nextSlot();

        // Bins below B/6 get 1, bins from B/6 to B/5 get 0.01, and the rest get 1.0e-5.
        for (size_t k = 0; k < B; ++k)
            x[k] = k < B / 6 ? 1.0f : (k < B / 5 ? 0.01f : 1.0e-5f);

        e->binTableRing (vesk::BinTableRing::crossover).publish();
        p.feedback = 0.5f;
    }

    if (scenario == 3)
    {
        p.drive = 0.8f;
        p.feedback = 0.4f;
    }

    // The block sizes cycle through these six, 1872 samples per cycle, so block edges fall at
    // uneven places against the hops.
    const int blockSizes[] = { 512, 37, 64, 1000, 3, 256 };
    // 3 s gives 144000 samples per engine and scenario.
    const auto total = (size_t) (3.0 * sampleRate);
    std::vector<float> x (total);
    // A different seed per scenario gives each scenario its own noise.
    uint32_t seed = 11u + (uint32_t) scenario;

    for (auto& v : x)
        v = 0.25f * vesk::lcgBipolar (seed);

    size_t start = 0;

    for (int round = 0; start < total; ++round)
    {
        if (scenario == 1)
        {
            // Each setting flips on its own period: mix every 10 rounds, curve every 15, tilt
            // every 20 and delay every 25. The low-latency path is on in rounds 7-13, 28-34 and so
            // on (round / 7 % 3 == 1).
            p.mix = (round / 10) % 2 == 0 ? 0.3f : 0.8f;
            p.feedback = 0.6f;
            p.delayMs = (round / 25) % 2 == 0 ? 250.0f : 700.0f;
            p.curve = (round / 15) % 2 == 0 ? 2.0f : 0.7f;
            p.tilt = (round / 20) % 2 == 0 ? 1.0f : -0.4f;
            e->setLowLatency ((round / 7) % 3 == 1);
        }

        // The drive switches between 0.8 and off every 30 rounds.
        if (scenario == 3)
            p.drive = (round / 30) % 2 == 0 ? 0.8f : 0.0f;

        e->setParams (p);
        // The final block is clipped to the samples left.
        const auto n = std::min (total - start, (size_t) blockSizes[round % 6]);
        e->processBlock (x.data() + start, (int) n);
        start += n;
    }

    // x has been processed in place, so the output is appended.
    out.insert (out.end(), x.begin(), x.end());
}

} // namespace

/** One effect switched off, for the cost breakdown. */
struct Variant
{
    const char* name;
    // Changes a copy of the everything-on parameters.
    void (*apply) (vesk::EngineParams&);
};

// None of the lambdas capture anything, so each converts to the plain function pointer that apply
// holds.
const Variant variants[] = {
    { "shimmer", [] (vesk::EngineParams& p)
      { p.shimmer = 0.0f; } },
    { "speed lane", [] (vesk::EngineParams& p)
      { p.speedAmt = 0.0f; } },
    { "reverse", [] (vesk::EngineParams& p)
      { p.revMix = 0.0f; } },
    { "diffusion", [] (vesk::EngineParams& p)
      { p.diffuse = 0.0f; } },
    { "drift", [] (vesk::EngineParams& p)
      { p.drift = 0.0f; } },
    { "drive", [] (vesk::EngineParams& p)
      { p.drive = 0.0f; } },
    { "sweep", [] (vesk::EngineParams& p)
      { p.motion = 0.0f; } },
    { "duck+throw", [] (vesk::EngineParams& p)
      { p.duck = 0.0f; p.throwAmt = 0.0f; } },
    { "key+tail", [] (vesk::EngineParams& p)
      { p.keyLock = 0.0f; p.tailPlay = 0.0f; } },
    { "cuts", [] (vesk::EngineParams& p)
      { p.loCutHz = 20.0f; p.hiCutHz = 20000.0f; } },
    { "eq", [] (vesk::EngineParams& p)
      { for (int b = 0; b < 3; ++b) { p.eqGainDb[b] = 0.0f; p.eqDynDb[b] = 0.0f; } } },
    { "stereo", [] (vesk::EngineParams& p)
      { p.width = 1.0f; p.spread = p.stereoMorph = p.monoGuard = p.transWidth = 0.0f; } },
    { "freeze pad", [] (vesk::EngineParams& p)
      { p.freezePadLevel[0] = 0.0f; } },
};

/** Multi-Res at 512-sample blocks with each effect switched off in turn: the saving is its cost. */
void breakdown()
{
    const auto all = everythingOn();
    MultiRes full (all);
    // The baseline is measured first. Each variant then builds a fresh MultiRes and runs on the
    // same seeded input.
    const auto base = measure (512, [&full] (float* l, float* r, int n)
                               { full.process (l, r, n); });
    std::printf ("Multi-Res, 512-sample blocks: everything on %.2f ms/s\n", 1000.0 * base.seconds / secondsPerRun);

    for (const auto& v : variants)
    {
        auto p = all;
        v.apply (p);
        MultiRes engine (p);
        const auto r = measure (512, [&engine] (float* l, float* rr, int n)
                                { engine.process (l, rr, n); });
        // The saving is the baseline's CPU minus the variant's, per second of audio. It can come
        // out negative if the run without the effect takes longer.
        std::printf ("  without %-11s %8.2f ms/s  (saves %6.2f ms/s)\n", v.name, 1000.0 * r.seconds / secondsPerRun, 1000.0 * (base.seconds - r.seconds) / secondsPerRun);
    }
}

int main (int argc, char** argv)
{
    // The first argument picks the mode: breakdown, dump, dump-plain or multires. With no
    // recognised argument the full table runs.
    if (argc > 1 && std::string (argv[1]) == "breakdown")
    {
        breakdown();
        return 0;
    }

    // The output of a few seconds of Multi-Res with everything on, as raw floats (left, right
    // interleaved), for comparing two builds sample by sample.
    if (argc > 2 && std::string (argv[1]) == "dump")
    {
        // The length follows secondsPerRun, so two builds compared this way must use the same
        // VESK_BENCH_SECONDS.
        MultiRes engine (everythingOn());
        const auto total = (size_t) (secondsPerRun * sampleRate);
        std::vector<float> left (total), right (total), out (2 * total);
        uint32_t seed = 7u;

        for (size_t i = 0; i < total; ++i)
        {
            left[i] = 0.25f * vesk::lcgBipolar (seed);
            right[i] = 0.25f * vesk::lcgBipolar (seed);
        }

        // VESK_BENCH_PERTURB moves the first input sample by one unit in the last place: how far apart
        // two runs drift from a difference of float rounding alone.
        if (std::getenv ("VESK_BENCH_PERTURB") != nullptr)
            left[0] = std::nextafter (left[0], 1.0f);

        // Fixed 512-sample blocks, with the last one clipped to the samples left.
        for (size_t start = 0; start < total; start += 512)
            engine.process (left.data() + start, right.data() + start, (int) std::min ((size_t) 512, total - start));

        // The interleaved layout is left, right per frame, so out holds 2 * total floats.
        for (size_t i = 0; i < total; ++i)
        {
            out[2 * i] = left[i];
            out[2 * i + 1] = right[i];
        }

        // The floats are written raw in the machine's byte order. If the file cannot be opened
        // nothing is written, and the program still returns 0.
        if (auto* f = std::fopen (argv[2], "wb"))
        {
            std::fwrite (out.data(), sizeof (float), out.size(), f);
            std::fclose (f);
        }

        return 0;
    }

    // The same for single engines of every size outside Multi-Res (dumpPlainEngine).
    if (argc > 2 && std::string (argv[1]) == "dump-plain")
    {
        std::vector<float> out;

        // The output goes scenario by scenario, each holding orders 9, 10 and 11 in turn: 12
        // stretches of 144000 floats.
        for (int scenario = 0; scenario < 4; ++scenario)
        {
            dumpPlainEngine<9> (scenario, out);
            dumpPlainEngine<10> (scenario, out);
            dumpPlainEngine<11> (scenario, out);
        }

        if (auto* f = std::fopen (argv[2], "wb"))
        {
            std::fwrite (out.data(), sizeof (float), out.size(), f);
            std::fclose (f);
        }

        return 0;
    }

    if (argc > 1 && std::string (argv[1]) == "multires")
    {
        // Only the Multi-Res pair, at 512-sample blocks.
        run<MultiRes> ("2048+512", 512, everythingOn());
        return 0;
    }

    const auto p = everythingOn();
    std::printf ("Spectral engine with everything on (shimmer, speed lane in Loop with gears and sync, reverse, diffusion,\n"
                 "drift, drive, sweep, duck, throw, key lock and play-the-tail, cuts, EQ with dynamic band, stereo stage,\n"
                 "a freeze pad, every ring and both story tables published). %.0f Hz stereo noise, %.0f s per run.\n",
                 sampleRate,
                 secondsPerRun);
    std::printf ("ms/s = processing time per second of audio; x = real-time factor;\n"
                 "block times as a fraction of the block period: mean, 99.9th percentile, max.\n"
                 "floor: none, absolute figures (engine_bench compares with a bare STFT).\n\n");
    std::printf ("%-10s %5s | %-22s | %-20s\n", "size", "block", "everything on", "mean   p99.9  max");

    // Each block size runs all four setups; every run builds new engines.
    for (int blockSize : { 512, 64 })
    {
        run<Pair<9>> ("512", blockSize, p);
        run<Pair<10>> ("1024", blockSize, p);
        run<Pair<11>> ("2048", blockSize, p);
        run<MultiRes> ("2048+512", blockSize, p);
    }

    return 0;
}
