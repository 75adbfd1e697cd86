/*
 * Tests for the phase-vocoder shimmer and the per-bin advance helper. FrameSource windows a test
 * signal and computes its spectrum by a direct transform every N/4 samples. ShimmerRig passes each
 * spectrum to one PhaseVocoderShimmer and keeps its output spectrum. Because the shimmer keeps
 * phase and magnitude history between calls, each test feeds frames in hop order and checks the
 * output after several hops. The tests cover unison, octave up and down, flat and silent input,
 * and a short path for spectra silent above some bin, which must match the full computation in
 * outputs and internal state.
 */
#include "engine/DspHelpers.h"
#include "engine/PhaseVocoderShimmer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace vesk;

constexpr double pi = 3.14159265358979323846;

/** Frames of a test signal, windowed and transformed every N/4 samples like the engine's hop. */
template <int Order>
struct FrameSource
{
    // For Order 10, N = 1024 samples and B = 513 bins of the real spectrum.
    static constexpr int N = 1 << Order;
    static constexpr int B = N / 2 + 1;

    explicit FrameSource (std::function<double (int)> signalFn)
        : signal (std::move (signalFn)), frame (N), re (B), im (B)
    {
        // This is a symmetric Hann window, because the divisor is N - 1. It is zero at both ends.
        for (int i = 0; i < N; ++i)
            window.push_back (0.5 - 0.5 * std::cos (2.0 * pi * i / (N - 1)));
    }

    /** The next frame's spectrum, by a direct transform (numpy's rfft convention). */
    void next()
    {
        // The frame covers samples start .. start + N - 1, so frames overlap by three quarters.
        for (int i = 0; i < N; ++i)
            frame[(size_t) i] = window[(size_t) i] * signal (start + i);

        for (int k = 0; k < B; ++k)
        {
            double sr = 0.0, si = 0.0;

            for (int i = 0; i < N; ++i)
            {
                // The product k·i is reduced modulo N in 64-bit integers before it becomes an
                // angle. This keeps the argument in (-2π, 0], so cos and sin stay accurate at high
                // bins. The minus sign gives the forward transform, e^(-j...).
                const double a = -2.0 * pi * (double) ((int64_t) k * i % N) / N;
                sr += frame[(size_t) i] * std::cos (a);
                si += frame[(size_t) i] * std::sin (a);
            }

            re[(size_t) k] = (float) sr;
            im[(size_t) k] = (float) si;
        }

        // The hop is N/4 samples, for example 512 for Order 11. The phase-step checks below use
        // that number.
        start += N / 4;
    }

    std::function<double (int)> signal;
    std::vector<double> window, frame;
    std::vector<float> re, im;
    int start = 0;
};

template <int Order>
struct ShimmerRig
{
    static constexpr int B = (1 << Order) / 2 + 1;

    // Every bin's damping and weighting entry starts at 1. The shimmer is reset before its first
    // process call.
    ShimmerRig()
        : highDamp (B, 1.0f), lowWeight (B, 1.0f), outRe (B), outIm (B) { shimmer->reset(); }

    void run (const std::vector<float>& re, const std::vector<float>& im, float ratio, float formant = 1.0f)
    {
        // The output spectrum is overwritten on every call, so it holds only the latest hop.
        shimmer->process (re.data(), im.data(), ratio, formant, highDamp.data(), lowWeight.data(), 0.15f, outRe.data(), outIm.data());
    }

    float outMag (int k) const { return std::hypot (outRe[(size_t) k], outIm[(size_t) k]); }

    std::unique_ptr<PhaseVocoderShimmer<Order>> shimmer = std::make_unique<PhaseVocoderShimmer<Order>>();
    std::vector<float> highDamp, lowWeight, outRe, outIm;
};

TEST (BinAdvance, CosSinAreExactQuarterTurnsAndDoNotDrift)
{
    // B = 1025 bins, as for a 2048-point transform.
    constexpr int B = 1025;
    std::vector<float> adv (B), c (B), s (B);
    fillBinAdvance (adv.data(), c.data(), s.data(), B);

    // The advance per hop is k·π/2 radians, which is 2πk·(N/4)/N. For example, bin 1 gets π/2 and
    // bin 1024 gets 512π.
    EXPECT_FLOAT_EQ (adv[1], (float) (pi / 2));
    EXPECT_FLOAT_EQ (adv[1024], (float) (pi * 512));

    for (int k = 0; k < B; ++k)
    {
        // c² + s² equals 1 exactly, not nearly. This holds only if every cos and sin is exactly 0
        // or ±1.
        EXPECT_EQ (c[(size_t) k] * c[(size_t) k] + s[(size_t) k] * s[(size_t) k], 1.0f);
        EXPECT_NEAR (c[(size_t) k], std::cos (pi * 0.5 * k), 1e-9);
        EXPECT_NEAR (s[(size_t) k], std::sin (pi * 0.5 * k), 1e-9);
    }

    // A freeze-slot style rotation, hop after hop, comes back to the exact start value every 4 hops.
    for (int k : { 1, 2, 3, 1023, 1024 })
    {
        // With c and s exactly 0 or ±1, each rotation only swaps and negates the parts. After
        // 100000 hops, a multiple of 4, the values are back to the start bit for bit.
        float re = 0.37f, im = -0.81f;

        for (int hop = 0; hop < 100000; ++hop)
        {
            const float r = re * c[(size_t) k] - im * s[(size_t) k];
            im = im * c[(size_t) k] + re * s[(size_t) k];
            re = r;
        }

        EXPECT_EQ (re, 0.37f) << k;
        EXPECT_EQ (im, -0.81f) << k;
    }
}

TEST (Shimmer, UnisonKeepsAStationarySinusoid)
{
    constexpr int Order = 10;
    // 40.3 bins lies between bin centres. The phase of peak bin 40 must therefore follow the true
    // frequency, 2π·40.3/4 per hop, not the bin's own advance.
    const double freqBins = 40.3;
    FrameSource<Order> src ([&] (int n)
                            { return 0.5 * std::sin (2.0 * pi * freqBins * n / 1024.0 + 0.3); });
    ShimmerRig<Order> rig;

    double prevOutPhase = 0.0, prevInPhase = 0.0;

    for (int hop = 0; hop < 24; ++hop)
    {
        src.next();
        rig.run (src.re, src.im, 1.0f, 1.0f);

        // Magnitudes are untouched at unison with the formants in place.
        for (int k = 0; k < 1024 / 2 + 1; ++k)
            ASSERT_NEAR (rig.outMag (k), std::hypot (src.re[(size_t) k], src.im[(size_t) k]), 1e-4f * (1.0f + rig.outMag (k))) << k;

        const double inPhase = std::atan2 (src.im[40], src.re[40]);
        const double outPhase = std::atan2 (rig.outIm[40], rig.outRe[40]);

        // Hops 0 and 1 only record phases. The comparison of per-hop steps starts once earlier
        // phases exist.
        if (hop >= 2)
        {
            // The peak bin advances by the measured frequency: the same per-hop phase step as the input.
            const double dIn = std::remainder (inPhase - prevInPhase, 2.0 * pi);
            const double dOut = std::remainder (outPhase - prevOutPhase, 2.0 * pi);
            EXPECT_NEAR (std::remainder (dOut - dIn, 2.0 * pi), 0.0, 1e-3) << hop;
        }

        prevInPhase = inPhase;
        prevOutPhase = outPhase;
    }
}

template <int Order>
int peakBin (const ShimmerRig<Order>& rig)
{
    // Ties keep the lower bin, because only a strictly larger magnitude replaces the best bin.
    int best = 0;

    for (int k = 1; k < (1 << Order) / 2 + 1; ++k)
        if (rig.outMag (k) > rig.outMag (best))
            best = k;

    return best;
}

TEST (Shimmer, OctaveUpMovesTheEnergyToTwiceTheFrequency)
{
    // Order 11 gives N = 2048 and a hop of 512. The bin width is 48000/2048 = 23.4375 Hz, so 440
    // Hz sits near bin 18.8 and 880 Hz near bin 37.5.
    constexpr int Order = 11;
    const double fs = 48000.0, f0 = 440.0;
    FrameSource<Order> src ([&] (int n)
                            { return 0.5 * std::sin (2.0 * pi * f0 * n / fs); });
    ShimmerRig<Order> rig;

    for (int hop = 0; hop < 12; ++hop)
    {
        src.next();
        rig.run (src.re, src.im, 2.0f, 2.0f);
    }

    const double binHz = fs / 2048.0;
    // The tolerance is just over one bin width.
    EXPECT_NEAR (peakBin (rig) * binHz, 2.0 * f0, binHz * 1.01);

    // Energy below 1.5 f0 is small compared with the energy near 2 f0.
    double low = 0.0, high = 0.0;

    for (int k = 0; k < 1025; ++k)
    {
        const double e = (double) rig.outMag (k) * rig.outMag (k);
        (k * binHz < 1.5 * f0 ? low : high) += e;
    }

    EXPECT_LT (low, 1e-3 * high);

    // The resynthesised frequency is twice the input: the peak's phase steps by 2 f0 per hop.
    const int p = peakBin (rig);
    const double before = std::atan2 (rig.outIm[(size_t) p], rig.outRe[(size_t) p]);
    src.next();
    rig.run (src.re, src.im, 2.0f, 2.0f);
    const double after = std::atan2 (rig.outIm[(size_t) p], rig.outRe[(size_t) p]);
    // The expected step is 2π·880·512/48000 ≈ 59.0 rad. remainder wraps the difference into [-π,
    // π] before comparing.
    const double expectedStep = 2.0 * pi * (2.0 * f0) * 512.0 / fs;
    EXPECT_NEAR (std::remainder (after - before - expectedStep, 2.0 * pi), 0.0, 1e-2);
}

TEST (Shimmer, OctaveDownEmptiesTheTopHalf)
{
    constexpr int Order = 9;
    FrameSource<Order> src ([] (int n)
                            { return std::sin (0.37 * n) + 0.5 * std::sin (2.1 * n + 1.0); });
    ShimmerRig<Order> rig;

    for (int hop = 0; hop < 6; ++hop)
    {
        src.next();
        rig.run (src.re, src.im, 0.5f, 0.5f);
    }

    // The bins must be exactly zero, not just small: at ratio 0.5, nothing in the top half of the
    // output is filled.
    for (int k = 129; k <= 256; ++k)
        EXPECT_EQ (rig.outMag (k), 0.0f) << k;
}

TEST (Shimmer, FlatSpectrumHasNoPeaksAndStaysFinite)
{
    constexpr int Order = 9;
    ShimmerRig<Order> rig;
    // Real 1 and imaginary 0 in every bin give equal magnitudes, so no bin stands above its
    // neighbours.
    std::vector<float> re (257, 1.0f), im (257, 0.0f);

    for (int hop = 0; hop < 4; ++hop)
        rig.run (re, im, 1.5f, 4.0f);

    for (int k = 0; k < 257; ++k)
        EXPECT_TRUE (std::isfinite (rig.outRe[(size_t) k]) && std::isfinite (rig.outIm[(size_t) k]));

    // Silence in, silence out.
    std::vector<float> zero (257, 0.0f);
    // After four hops of flat input, an all-zero frame must still give exact zeros, whatever
    // history the shimmer holds.
    rig.run (zero, zero, 2.0f, 1.0f);

    for (int k = 0; k < 257; ++k)
        EXPECT_EQ (rig.outMag (k), 0.0f);
}

template <typename T>
bool sameBits (const T* a, const T* b, size_t n)
{
    // Comparing bytes is stricter than ==. 0.0 against -0.0 counts as a difference, and so do NaNs
    // with different payloads.
    return std::memcmp (a, b, n * sizeof (T)) == 0;
}

/** Spectra silent from a bin up (as the 2048-point engines hand over under Multi-Res) take a short path
    that must give the outputs and the state of the whole computation bit for bit, hop after hop, while
    the silent band, the ratios, transients and peakless spectra change. */
template <int Order>
void checkSilentTopMatchesWholeComputation()
{
    constexpr int B = (1 << Order) / 2 + 1;

    enum Kind
    {
        noise, // peaks everywhere below the silent band
        loud, // a jump in level: the transient path
        flat // equal magnitudes: no peak at all
    };

    struct Step
    {
        int top; // first silent bin
        float ratio, formant;
        Kind kind;
    };

    // top is the first silent bin. B leaves every bin sounding, 0 silences all, 1 keeps only bin
    // 0, and B - 1 silences only the last bin.
    const Step steps[] = {
        { B, 1.0f, 1.0f, noise },
        { B / 3, 1.0f, 1.0f, noise },
        { B / 3, 1.0f, 1.0f, noise },
        { B / 3, 2.0f, 1.0f, noise },
        { B / 2, 1.5f, 1.0f, noise }, // the band grows into bins that were silent
        { B / 5, 1.5f, 1.26f, noise }, // and shrinks
        { B / 5, 1.5f, 1.26f, loud },
        { B / 4, 0.7f, 1.0f, noise },
        { B / 4, 0.5f, 0.8f, noise },
        { 0, 1.0f, 1.0f, noise }, // all silent
        { B / 3, 1.0f, 1.0f, flat },
        { B / 3, 1.0f, 1.0f, noise },
        { B - 1, 3.0f, 1.0f, noise },
        { 1, 1.0f, 1.0f, noise },
        { B / 3, 1.0f, 1.0f, noise },
        { B / 3, 1.0f, 1.0f, noise },
    };

    ShimmerRig<Order> shortPath, whole;
    // The rig with the short path disabled is the reference the other rig must match.
    whole.shimmer->skipSilentTop = false;

    for (int k = 0; k < B; ++k)
        shortPath.highDamp[(size_t) k] = whole.highDamp[(size_t) k] = 1.0f - 0.5f * (float) k / (float) B;

    // One seed runs through all steps and rounds, so every hop draws fresh values.
    uint32_t seed = 11u;
    std::vector<float> re (B), im (B);

    // Three passes over the table start each later pass with state left by the previous pass's
    // last steps.
    for (int round = 0; round < 3; ++round)
    {
        for (size_t s = 0; s < std::size (steps); ++s)
        {
            const auto& step = steps[s];
            SCOPED_TRACE (testing::Message() << "round " << round << ", step " << s);
            const float level = step.kind == loud ? 50.0f : 1.0f;

            for (int k = 0; k < B; ++k)
            {
                const bool silent = k >= step.top;
                // Random draws are taken only for sounding, non-flat bins. Both rigs then get the
                // same arrays, so the draw count does not affect the comparison.
                re[(size_t) k] = silent ? 0.0f : (step.kind == flat ? 1.0f : level * lcgBipolar (seed));
                im[(size_t) k] = silent || step.kind == flat ? 0.0f : level * lcgBipolar (seed);
            }

            shortPath.run (re, im, step.ratio, step.formant);
            whole.run (re, im, step.ratio, step.formant);

            ASSERT_TRUE (sameBits (shortPath.outRe.data(), whole.outRe.data(), B));
            ASSERT_TRUE (sameBits (shortPath.outIm.data(), whole.outIm.data(), B));
            // Internal state is compared as well as outputs. A state difference that does not show
            // yet in this hop's output would change later hops.
            ASSERT_TRUE (sameBits (shortPath.shimmer->synthPhase.data(), whole.shimmer->synthPhase.data(), B));
            ASSERT_TRUE (sameBits (shortPath.shimmer->prevPhase.data(), whole.shimmer->prevPhase.data(), B));
            ASSERT_TRUE (sameBits (shortPath.shimmer->prevMag.data(), whole.shimmer->prevMag.data(), B));
            ASSERT_TRUE (sameBits (&shortPath.shimmer->fluxAverage, &whole.shimmer->fluxAverage, 1));
        }
    }
}

TEST (Shimmer, SilentTopGivesTheWholeComputationBitForBit)
{
    // Order 9 has 257 bins and Order 11 has 1025, so the check covers two band sizes.
    checkSilentTopMatchesWholeComputation<9>();
    checkSilentTopMatchesWholeComputation<11>();
}

} // namespace
