// Cost of the spectral engine against a bare STFT pass-through with the same window, hop and FFT
// (the engine's own RealFft).
// 48 kHz stereo, blocks of 512 and 64 samples, each order and the 2048 + 512 pair that Multi-Res runs.

#include "BenchSupport.h"

#include "engine/SpectralFrameEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
// Unlike effects_bench, the length here is fixed at 20 s and takes no environment setting.
constexpr double sampleRate = 48000.0;
constexpr double secondsPerRun = 20.0;
constexpr double warmUpSeconds = 1.0;

using vesk::bench::BareStft;

struct Result
{
    // The total here is the sum of wall-clock block times, not thread CPU time, so time lost to
    // other processes counts.
    double seconds = 0.0; // processing time of the measured part
    double meanBlock = 0.0, p999Block = 0.0, maxBlock = 0.0; // fractions of the block period
};

/** Runs process (left, right, count) over stereo noise in blocks and times every block. */
template <typename Process>
Result measure (int blockSize, Process&& process)
{
    juce::ScopedNoDenormals noDenormals;
    const auto total = (size_t) (secondsPerRun * sampleRate);
    const auto warmUp = (size_t) (warmUpSeconds * sampleRate);

    std::vector<float> left (total + warmUp), right (total + warmUp);
    // measure rebuilds the same seeded noise on every call, so the floor and the engine process
    // identical input.
    uint32_t seed = 1u;

    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.25f * vesk::lcgBipolar (seed);
        right[i] = 0.25f * vesk::lcgBipolar (seed);
    }

    std::vector<double> blockTimes;
    blockTimes.reserve (total / (size_t) blockSize + 1);
    double sum = 0.0;

    for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
    {
        // With 1008000 samples the last 512-sample block holds 384 samples; at 64 samples the
        // blocks divide evenly.
        const auto n = (int) std::min ((size_t) blockSize, left.size() - start);
        const auto t0 = Clock::now();
        process (left.data() + start, right.data() + start, n);
        const double dt = std::chrono::duration<double> (Clock::now() - t0).count();

        // The first 48000 samples are processed but neither timed into sum nor kept.
        if (start >= warmUp)
        {
            blockTimes.push_back (dt);
            sum += dt;
        }
    }

    const double period = (double) blockSize / sampleRate;
    std::sort (blockTimes.begin(), blockTimes.end());

    Result r;
    r.seconds = sum;
    r.meanBlock = sum / (double) blockTimes.size() / period;
    // With 15000 blocks of 64 samples, 15000 * 0.999 = 14985 picks the 15th-longest block.
    r.p999Block = blockTimes[std::min (blockTimes.size() - 1, (size_t) ((double) blockTimes.size() * 0.999))] / period;
    r.maxBlock = blockTimes.back() / period;
    return r;
}

template <int Order>
std::unique_ptr<vesk::SpectralFrameEngine<Order>> makeEngine (float channelSign, const vesk::EngineParams& p)
{
    auto e = std::make_unique<vesk::SpectralFrameEngine<Order>>();
    // This engine gets parameters only; unlike effects_bench, no bin tables, maps or freeze slot
    // are published.
    e->prepare (sampleRate, 4.0);
    auto q = p;
    q.channelSign = channelSign;
    e->setParams (q);
    return e;
}

/** A stereo engine pair of one order, driven as the processor does: setParams per block, then each
    engine over its channel. */
template <int Order>
struct EngineChannelPair
{
    explicit EngineChannelPair (const vesk::EngineParams& p)
        : params (p), left (makeEngine<Order> (1.0f, p)), right (makeEngine<Order> (-1.0f, p))
    {
        right->setStereoLfoPhase (1.0f);
    }

    // Each engine's processBlock runs over its own channel; the joint stereo path is never taken
    // here.
    void process (float* l, float* r, int n) noexcept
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
struct BarePair
{
    BarePair()
    {
        // A prepared engine of the same order is the source both BareStft instances are built
        // from. It lives only until this constructor returns.
        auto prepared = std::make_unique<vesk::SpectralFrameEngine<Order>>();
        prepared->prepare (sampleRate, 0.0);
        left = std::make_unique<BareStft<Order>> (*prepared);
        right = std::make_unique<BareStft<Order>> (*prepared);
    }

    void process (float* l, float* r, int n) noexcept
    {
        left->processBlock (l, n);
        right->processBlock (r, n);
    }

    std::unique_ptr<BareStft<Order>> left, right;
};

/** Multi-Res: the 2048-point and the 512-point pair on the same input, the smaller one delayed by 1536
    samples to line up, outputs summed. */
template <typename Large, typename Small>
struct MultiRes
{
    // The same arguments, none or one set of parameters, build both the large and the small pair.
    template <typename... Args>
    explicit MultiRes (Args&&... args)
        : large (args...), small (args...)
    {
    }

    void process (float* l, float* r, int n) noexcept
    {
        // The copy must come before large.process, which overwrites l and r in place. n must not
        // exceed 4096.
        std::copy (l, l + n, smallL.begin());
        std::copy (r, r + n, smallR.begin());
        large.process (l, r, n);
        small.process (smallL.data(), smallR.data(), n);

        for (int i = 0; i < n; ++i)
        {
            // Each sample of the small pair's output is written into a 1536-slot ring. The pointer
            // then advances and reads the oldest slot, which is silence until the ring has
            // wrapped. That delayed output is added to the large output.
            alignL[(size_t) alignPos] = smallL[(size_t) i];
            alignR[(size_t) alignPos] = smallR[(size_t) i];
            alignPos = (alignPos + 1) % 1536;
            l[i] += alignL[(size_t) alignPos];
            r[i] += alignR[(size_t) alignPos];
        }
    }

    Large large;
    Small small;
    std::vector<float> smallL = std::vector<float> (4096), smallR = std::vector<float> (4096);
    std::vector<float> alignL = std::vector<float> (1536), alignR = std::vector<float> (1536);
    int alignPos = 0;
};

void printRow (const char* name, int blockSize, const Result& floor, const Result& engine)
{
    const double audioSeconds = secondsPerRun;
    // The ratio is engine seconds over floor seconds. For example, a 0.5 s floor and a 2 s engine
    // print 4.00x.
    std::printf ("%-10s %5d | %8.3f ms/s %7.1fx | %8.3f ms/s %7.1fx | %5.2fx | %6.4f %6.4f %6.4f\n",
                 name,
                 blockSize,
                 1000.0 * floor.seconds / audioSeconds,
                 audioSeconds / floor.seconds,
                 1000.0 * engine.seconds / audioSeconds,
                 audioSeconds / engine.seconds,
                 engine.seconds / floor.seconds,
                 engine.meanBlock,
                 engine.p999Block,
                 engine.maxBlock);
}

template <typename Floor, typename EngineRun>
void run (const char* name, int blockSize)
{
    // Default-constructed parameters, so the engine runs its default program.
    vesk::EngineParams defaults;
    Floor floor;
    EngineRun engine (defaults);

    // The floor is measured first, then the engine, one after the other on the same thread and the
    // same input.
    const auto f = measure (blockSize, [&floor] (float* l, float* r, int n)
                            { floor.process (l, r, n); });
    const auto e = measure (blockSize, [&engine] (float* l, float* r, int n)
                            { engine.process (l, r, n); });
    printRow (name, blockSize, f, e);
}

// Has no constructor taking arguments, so run's default construction builds both BarePairs with
// none.
struct BareMultiRes : MultiRes<BarePair<11>, BarePair<9>>
{
};

struct EngineMultiRes : MultiRes<EngineChannelPair<11>, EngineChannelPair<9>>
{
    // Passes p on to both EngineChannelPairs through MultiRes's forwarding constructor.
    explicit EngineMultiRes (const vesk::EngineParams& p)
        : MultiRes (p)
    {
    }
};

template <int Order>
double resetSeconds (double rate)
{
    auto e = std::make_unique<vesk::SpectralFrameEngine<Order>>();
    e->prepare (rate, 4.0);
    // The first reset is untimed, so the mean covers only repeated calls on an engine that has
    // already been reset once.
    e->reset();
    const auto t0 = Clock::now();

    for (int i = 0; i < 20; ++i)
        e->reset();

    // Wall time of the 20 calls divided by 20, in seconds.
    return std::chrono::duration<double> (Clock::now() - t0).count() / 20.0;
}

} // namespace

int main()
{
    std::printf ("Spectral engine cost, %.0f Hz stereo, %.0f s of noise per run, default engine parameters.\n",
                 sampleRate,
                 secondsPerRun);
    // The two printf calls state what the floor is and how both are driven. The table columns
    // follow the fields printed by printRow.
    std::printf ("floor = bare STFT pass-through (same Kaiser window, hop N/4, the engine's own FFT (RealFft), overlap-add),\n"
                 "both driven a block at a time as the processor drives the engines.\n");
    std::printf ("ms/s = processing time per second of audio; x = real-time factor; ratio = engine / floor;\n");
    std::printf ("block times of the engine as a fraction of the block period: mean, 99.9th percentile, max.\n\n");
    std::printf ("%-10s %5s | %-22s | %-22s | %6s | %-20s\n", "size", "block", "floor", "engine", "ratio", "mean   p99.9  max");

    for (int blockSize : { 512, 64 })
    {
        run<BarePair<9>, EngineChannelPair<9>> ("512", blockSize);
        run<BarePair<10>, EngineChannelPair<10>> ("1024", blockSize);
        run<BarePair<11>, EngineChannelPair<11>> ("2048", blockSize);
        run<BareMultiRes, EngineMultiRes> ("2048+512", blockSize);
    }

    std::printf ("\nreset() on the audio thread (zeroes the histories), mean of 20 calls:\n");

    // Reset is timed at 48 kHz and at 192 kHz for every order, each on a freshly prepared engine.
    for (double rate : { 48000.0, 192000.0 })
    {
        std::printf ("  %6.0f Hz: 512 %.3f ms, 1024 %.3f ms, 2048 %.3f ms\n",
                     rate,
                     1000.0 * resetSeconds<9> (rate),
                     1000.0 * resetSeconds<10> (rate),
                     1000.0 * resetSeconds<11> (rate));
    }

    return 0;
}
