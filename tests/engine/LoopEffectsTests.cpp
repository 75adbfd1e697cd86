/*
 * Tests the loop's per-bin stages: drive limiting, phase drift, shimmer and level lane weights,
 * spectral sweep, spectral diffusion and the reverse stage. Several tests run a whole-spectrum
 * pass beside the bin-by-bin functions in namespace test and require equal bits, equal state such
 * as the drift seed, and NaNs in the same places. Each compared path gets its own stage, made with
 * make_unique and prepared before use; each hop calls beginHop or advance before applyAll. One
 * test checks that passes limited to a lower live band match the whole pass while the band above
 * is silent.
 */
#include "BinOracles.h"

#include "engine/DspHelpers.h"
#include "engine/LoopDrive.h"
#include "engine/LoopLaneWeights.h"
#include "engine/PhaseDrift.h"
#include "engine/ReverseStage.h"
#include "engine/SpectralSweep.h"
#include "engine/SpectralDiffusion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using namespace vesk;

TEST (LoopDrive, LimitsLargeBinsAndKeepsSmallOnes)
{
    const float n = 2048.0f;
    float re = n, im = 0.0f;
    // The expected value equals tanh(4)/4: a bin of normalised magnitude 1 is cut to about a
    // quarter at drive 4.
    driveBin (re, im, 4.0f, 1.0f / n);
    EXPECT_NEAR (re / n, 0.249832f, 1e-6f);

    re = 0.006f * n;
    im = 0.008f * n; // |V| = 0.01 N
    driveBin (re, im, 4.0f, 1.0f / n);
    // A bin of normalised magnitude 0.01 keeps its magnitude within 1e-5 and its phase, since the
    // drive barely acts on it.
    EXPECT_NEAR (std::hypot (re, im) / n, 0.01f, 1e-5f);
    EXPECT_NEAR (std::atan2 (im, re), std::atan2 (0.008f, 0.006f), 1e-6f);

    re = im = 0.0f;
    // A zero bin stays zero, with no division by its magnitude.
    driveBin (re, im, 4.0f, 1.0f / n);
    EXPECT_EQ (re, 0.0f);
    EXPECT_EQ (im, 0.0f);
}

TEST (LoopDrive, TanhOverXMatchesTheLibrary)
{
    for (float x = 0.0f; x < 20.0f; x += 0.001f)
    {
        // The reference uses 1, the limit of tanh(x)/x at 0; the loop checks 20000 points with
        // relative tolerance.
        const double expected = x > 0.0f ? std::tanh ((double) x) / (double) x : 1.0;
        ASSERT_NEAR (tanhOverX (x), expected, 4e-7 * expected) << x;
    }
}

TEST (PhaseDrift, WholeSpectrumPassEqualsBinByBin)
{
    auto a = std::make_unique<PhaseDrift<10>>();
    auto b = std::make_unique<PhaseDrift<10>>();

    for (auto* d : { a.get(), b.get() })
    {
        // A hop of 256 samples at 48 kHz.
        d->prepare (256.0 / 48000.0);
        d->reset();
    }

    std::vector<float> re1 (513), im1 (513), re2 (513), im2 (513);

    for (int hop = 0; hop < 50; ++hop)
    {
        for (int k = 0; k < 513; ++k)
        {
            re1[(size_t) k] = re2[(size_t) k] = std::sin (0.1f * (float) (k + hop));
            im1[(size_t) k] = im2[(size_t) k] = std::cos (0.37f * (float) k);
        }

        a->beginHop (0.8f, 0.2f);
        b->beginHop (0.8f, 0.2f);

        for (int k = 0; k < 513; ++k)
            test::driftBin (*a, k, re1[(size_t) k], im1[(size_t) k]);

        // One whole pass must give the same bits and leave the same seed as 513 calls on single
        // bins.
        b->applyAll (re2.data(), im2.data());

        ASSERT_EQ (re1, re2) << hop;
        ASSERT_EQ (im1, im2) << hop;
        ASSERT_EQ (a->seed, b->seed);
    }
}

TEST (ShimmerMix, AtMostEightyPercent)
{
    const float lane[3] = { 0.0f, 0.5f, 1.0f };
    EXPECT_FLOAT_EQ (shimmerMixWeight (nullptr, 0, 1.0f, shimmerAmount (1.0f, 1.0f)), 0.8f);
    EXPECT_FLOAT_EQ (shimmerMixWeight (nullptr, 0, 1.0f, shimmerAmount (0.5f, 0.0f)), 0.5f);
    // A lane value of 0.5 halves the weight: 0.5 becomes 0.25.
    EXPECT_FLOAT_EQ (shimmerMixWeight (lane, 1, 1.0f, shimmerAmount (0.5f, 0.0f)), 0.25f);
    EXPECT_FLOAT_EQ (shimmerMixWeight (lane, 0, 0.5f, shimmerAmount (1.0f, 0.0f)), 0.5f);
    EXPECT_FLOAT_EQ (shimmerAmount (0.5f, -2.0f), 0.0f);
}

TEST (LaneTables, NonFiniteEntriesCountAsNeutral)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float lane[2] = { nan, std::numeric_limits<float>::infinity() };
    // NaN and infinite lane entries give a gain of exactly 1.
    EXPECT_EQ (levelLaneGain (lane, 0, 1.0f), 1.0f);
    EXPECT_EQ (levelLaneGain (lane, 1, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ (shimmerMixWeight (lane, 0, 1.0f, 0.5f), 0.5f);

    auto stage = std::make_unique<ReverseStage<9>>();
    std::vector<float> split (257, nan);
    stage->prepareHop (true, split.data(), 0.5f);
    stage->prepareHop (true, split.data(), 0.5f);
    // An all-NaN split table leaves the weight at 1.
    EXPECT_EQ (stage->splitWeights[3], 1.0f);
}

TEST (SpectralSweep, RaisesTheSweepPositionAndNormalisesNextHop)
{
    SpectralSweep sweep;
    sweep.reset();
    sweep.beginHop (0.5f, 1.0f);

    // Bin 0 at the position (h = 2), bin 1 3.85 sd away (nearly muted).
    float re[2] = { 1.0f, 1.0f }, im[2] = { 0.0f, 0.0f }, power[2], weighted[2];
    const float logPos[2] = { 0.5f, 1.0f };
    sweep.applyAll (re, im, nullptr, logPos, 2, power, weighted);
    EXPECT_FLOAT_EQ (re[0], 2.0f);
    const float far = re[1];
    EXPECT_LT (std::abs (far), 0.01f);

    sweep.endHop (true, 0.3f);
    // Input power was 1 + 1 = 2 and output power 4 + far², so the next hop's correction brings the
    // power back to 2.
    EXPECT_NEAR (sweep.norm, std::sqrt (2.0 / (4.0 + far * far)), 1e-5);

    // Motion off: the correction glides back to 1.
    sweep.endHop (false, 0.3f);
    // With motion off, the previous norm of about 0.7071 moves 30 % of the way to 1, about 0.795.
    EXPECT_NEAR (sweep.norm, 0.7071f + (1.0f - 0.7071f) * 0.3f, 1e-3f);
}

TEST (PhaseDrift, VelocityIsCappedPerBin)
{
    auto drift = std::make_unique<PhaseDrift<11>>();
    // A hop of 512 samples at 44.1 kHz.
    drift->prepare (512.0 / 44100.0);
    drift->reset();
    drift->smoothDrift = 1.0f;
    float largest = 0.0f;

    for (int hop = 0; hop < 2000; ++hop)
    {
        ASSERT_TRUE (drift->beginHop (1.0f, 0.1f));

        std::vector<float> re (1025, 1.0f), im (1025, 0.0f);
        drift->applyAll (re.data(), im.data());

        for (int k = 0; k < 1025; ++k)
        {
            // Drift only rotates phase, so each unit bin keeps magnitude 1 within 1e-5.
            ASSERT_NEAR (std::hypot (re[(size_t) k], im[(size_t) k]), 1.0f, 1e-5f);
            // The phase stays wrapped within ±π, the bound being π rounded to float.
            ASSERT_LE (std::abs (drift->phase[(size_t) k]), 3.14159275f);
        }

        // Bin 10's bound is far tighter than bin 500's, so the velocity cap differs by bin.
        ASSERT_LE (std::abs (drift->velocity[10]), 0.18140001f);
        largest = std::max (largest, std::abs (drift->velocity[10]));
        ASSERT_LE (std::abs (drift->velocity[500]), 2.5f);
    }

    // Bin 0 never gets any velocity.
    EXPECT_EQ (drift->velocity[0], 0.0f);
    EXPECT_GT (largest, 0.05f); // it does wander

    // Off and settled: no drift.
    drift->smoothDrift = 0.0f;
    // With smoothing and amount both at 0, beginHop reports no drift to apply.
    EXPECT_FALSE (drift->beginHop (0.0f, 0.1f));
}

TEST (SpectralDiffusion, LengthsAndLowBinsUntouched)
{
    std::vector<float> curve (1025, 0.0f);
    auto diff9 = std::make_unique<SpectralDiffusion<9>>();
    diff9->prepare (44100.0, curve.data(), curve.data());
    EXPECT_EQ (diff9->length, (std::array<int, 3> { 7, 11, 18 }));

    auto diff11 = std::make_unique<SpectralDiffusion<11>>();
    diff11->prepare (192000.0, curve.data(), curve.data());
    EXPECT_EQ (diff11->length, (std::array<int, 3> { 8, 12, 20 }));
    // Preparing again at a lower rate replaces the lengths.
    diff11->prepare (44100.0, curve.data(), curve.data());
    EXPECT_EQ (diff11->length, (std::array<int, 3> { 2, 3, 5 }));
    EXPECT_TRUE (diff11->isPrepared());

    // With a mix weight of 0 the bin (1) is untouched; with 1 an impulse (bin 5) is smeared over later hops,
    // losslessly apart from the damping (allpass stages).
    std::vector<float> mixWeight (1025, 0.0f);
    mixWeight[5] = 1.0f;
    double energy = 0.0;

    for (int hop = 0; hop < 400; ++hop)
    {
        // advance runs once per hop, before applyAll.
        diff11->advance (0.35f);
        std::vector<float> re (1025, 0.0f), im (1025, 0.0f);
        re[5] = hop == 0 ? 1.0f : 0.0f;
        re[1] = 0.3f;
        im[1] = -0.2f;
        diff11->applyAll (re.data(), im.data(), mixWeight.data(), 1.0f);
        energy += (double) re[5] * re[5] + (double) im[5] * im[5];

        // Exact equality: a mix weight of 0 leaves the bin's bits as they were.
        ASSERT_EQ (re[1], 0.3f);
        ASSERT_EQ (im[1], -0.2f);
    }

    EXPECT_NEAR (energy, 1.0, 0.02); // bin 5 at 107 Hz: damping is negligible
}

TEST (SpectralDiffusion, WholeSpectrumPassEqualsBinByBin)
{
    std::vector<float> curveA (513), curveB (513), rise (513);

    for (int k = 0; k < 513; ++k)
    {
        curveA[(size_t) k] = std::sin (0.05f * (float) k) * 3.0f;
        curveB[(size_t) k] = std::cos (0.03f * (float) k) * 3.0f;
        rise[(size_t) k] = std::min (1.0f, (float) k / 20.0f);
    }

    auto a = std::make_unique<SpectralDiffusion<10>>();
    auto b = std::make_unique<SpectralDiffusion<10>>();
    a->prepare (48000.0, curveA.data(), curveB.data());
    b->prepare (48000.0, curveA.data(), curveB.data());

    std::vector<float> re1 (513), im1 (513), re2 (513), im2 (513);

    for (int hop = 0; hop < 60; ++hop)
    {
        for (int k = 0; k < 513; ++k)
        {
            re1[(size_t) k] = re2[(size_t) k] = hop < 3 ? std::sin (0.2f * (float) (k * (hop + 1))) : 0.0f;
            // Hop 1 puts infinity in every imaginary part, so both paths must handle non-finite
            // input alike and clear it from the lines.
            im1[(size_t) k] = im2[(size_t) k] = hop == 1 ? std::numeric_limits<float>::infinity() : 0.1f;
        }

        a->advance (0.5f);
        b->advance (0.5f);

        for (int k = 0; k < 513; ++k)
            test::diffuseBin (*a, k, re1[(size_t) k], im1[(size_t) k], rise[(size_t) k] * 0.7f);

        b->applyAll (re2.data(), im2.data(), rise.data(), 0.7f);

        for (int k = 0; k < 513; ++k)
        {
            // NaN never equals NaN, so NaNs at the same place count as a match.
            ASSERT_TRUE (re1[(size_t) k] == re2[(size_t) k] || (std::isnan (re1[(size_t) k]) && std::isnan (re2[(size_t) k]))) << hop << " " << k;
            ASSERT_TRUE (im1[(size_t) k] == im2[(size_t) k] || (std::isnan (im1[(size_t) k]) && std::isnan (im2[(size_t) k]))) << hop << " " << k;
        }

        // Nothing non-finite stays in the lines.
        for (const auto& line : b->linesIm)
            for (auto v : line)
                ASSERT_TRUE (std::isfinite (v));
    }
}

// Under Multi-Res the 2048-point engines run diffusion and drift only over their live bins; the write-back
// above them is silent. Over a silent top the shorter pass must give what the whole pass gives, and a
// shrinking band must not leave echoes in the lines for when it widens again.
TEST (LiveBinsOnly, DiffusionAndDriftOverTheLowBinsMatchTheWholePass)
{
    constexpr int bins = 513;
    std::vector<float> curveA (bins), curveB (bins), rise (bins, 1.0f);

    for (int k = 0; k < bins; ++k)
    {
        curveA[(size_t) k] = std::sin (0.05f * (float) k) * 3.0f;
        curveB[(size_t) k] = std::cos (0.03f * (float) k) * 3.0f;
    }

    auto whole = std::make_unique<SpectralDiffusion<10>>();
    auto part = std::make_unique<SpectralDiffusion<10>>();
    auto driftWhole = std::make_unique<PhaseDrift<10>>();
    auto driftPart = std::make_unique<PhaseDrift<10>>();

    for (auto* d : { whole.get(), part.get() })
        d->prepare (48000.0, curveA.data(), curveB.data());

    for (auto* d : { driftWhole.get(), driftPart.get() })
    {
        d->prepare (256.0 / 48000.0);
        d->reset();
    }

    // Live band: 200 bins, all bins for a while, then 120, then 200 again.
    const auto liveAt = [] (int hop) { return hop < 20 ? 200 : (hop < 30 ? bins : (hop < 31 ? 120 : 200)); };

    for (int hop = 0; hop < 60; ++hop)
    {
        const int live = liveAt (hop);
        std::vector<float> re1 (bins, 0.0f), im1 (bins, 0.0f);

        for (int k = 0; k < live; ++k)
        {
            re1[(size_t) k] = std::sin (0.2f * (float) (k * (hop + 1)));
            im1[(size_t) k] = 0.1f * std::cos (0.7f * (float) k);
        }

        auto re2 = re1, im2 = im1;
        whole->advance (0.5f);
        part->advance (0.5f);
        driftWhole->beginHop (0.8f, 0.2f);
        driftPart->beginHop (0.8f, 0.2f);
        whole->applyAll (re1.data(), im1.data(), rise.data(), 0.7f);
        // The trailing argument limits the pass to bins below live.
        part->applyAll (re2.data(), im2.data(), rise.data(), 0.7f, live);
        driftWhole->applyAll (re1.data(), im1.data());
        driftPart->applyAll (re2.data(), im2.data(), live);

        // The seed must advance the same way whatever the live band.
        ASSERT_EQ (driftWhole->seed, driftPart->seed);

        for (int k = 0; k < bins; ++k)
        {
            // Left alone above the live band (the whole pass turns its zeros into zeros).
            const float expectedRe = k < live ? re1[(size_t) k] : 0.0f, expectedIm = k < live ? im1[(size_t) k] : 0.0f;

            // Bins 120 to 199 were out of the band at hop 30, so from hop 31 they are checked only
            // for being finite.
            if (hop >= 31 && k >= 120 && k < 200)
            {
                // These bins left the band for a hop: the whole pass still holds their echo, the
                // shorter one starts them from silence.
                ASSERT_TRUE (std::isfinite (re2[(size_t) k]));
                continue;
            }

            ASSERT_EQ (re2[(size_t) k], expectedRe) << hop << " " << k;
            ASSERT_EQ (im2[(size_t) k], expectedIm) << hop << " " << k;
        }

        if (hop == 30)
        {
            // The lines above the band that just shrank are clear.
            for (const auto* lines : { &part->linesRe, &part->linesIm })
                for (const auto& line : *lines)
                    for (size_t row = 0; row < line.size(); row += bins)
                        for (int k = 120; k < bins; ++k)
                            ASSERT_EQ (line[row + (size_t) k], 0.0f) << row << " " << k;
        }
    }
}

TEST (ReverseHeads, WeightsSumToOneAndBackwardHeadWalks)
{
    ReverseHead a, b;
    const int frames = 128, raw = 128;
    int previousOffset = -1;

    for (int step = 0; step < 512; ++step)
    {
        // The position is in beats with 128 frames to a beat, so each step moves one frame.
        const double pos = step / 128.0; // len 1 beat, one frame per step
        computeReverseHeads (pos, 1.0f, 0, frames, raw, a, b);
        EXPECT_NEAR (a.weight + b.weight, 1.0f, 1e-6f);
        // In mode 0 both heads play backward.
        EXPECT_FALSE (a.forward || b.forward);

        if (step % 128 != 0 && previousOffset >= 0)
        {
            // Within a period the backward head's offset grows by one frame per step; steps on a
            // multiple of 128 start a new period and are skipped.
            EXPECT_EQ (a.offset, previousOffset + 1) << step;
        }

        previousOffset = a.offset;
    }

    // Reflect: the second half of the period plays forward.
    computeReverseHeads (1.5, 1.0f, 1, frames, raw, a, b);
    EXPECT_TRUE (a.forward);
    computeReverseHeads (0.5, 1.0f, 1, frames, raw, a, b);
    EXPECT_FALSE (a.forward);
}

TEST (ReverseStage, ReadsConjugatedRowsAndMixes)
{
    constexpr int bins = 257, frames = 40;
    std::vector<float> history ((size_t) bins * frames * 2);

    for (int r = 0; r < frames; ++r)
        for (int k = 0; k < bins; ++k)
        {
            // Each row's real part is its row number and its imaginary part 1, so the output shows
            // which row each head read and whether it was conjugated.
            history[(size_t) (r * bins + k) * 2] = (float) r;
            history[(size_t) (r * bins + k) * 2 + 1] = 1.0f;
        }

    auto stage = std::make_unique<ReverseStage<9>>();
    stage->reset();
    stage->revLengthFrames = 10;
    stage->prepareHop (true, nullptr, 0.5f);

    ReverseHead a { 3, 0.75f, false }, b { 0, 0.25f, true };
    stage->readAll (nullptr, true, a, b, { history.data(), frames, bins, 20 });

    // Backward head: offset 1 + 6 = 7 -> row 13, conjugated; forward head: 1 + 10 - 1 = 10 -> row 10.
    EXPECT_FLOAT_EQ (stage->reverseRe()[4], 0.75f * 13.0f + 0.25f * 10.0f);
    // Conjugating the backward head's row makes its imaginary 1 count as -1: -0.75 + 0.25 = -0.5.
    EXPECT_FLOAT_EQ (stage->reverseIm()[4], -0.75f + 0.25f);

    float yr = 2.0f, yi = 0.0f;
    stage->mixInto (4, yr, yi, 1.0f, 0); // Blend at 1 replaces
    EXPECT_FLOAT_EQ (yr, stage->reverseRe()[4]);
    yr = 2.0f;
    yi = 0.0f;
    stage->mixInto (4, yr, yi, 1.0f, 1); // Layer adds
    EXPECT_FLOAT_EQ (yr, stage->reverseRe()[4] + 2.0f);

    // A split table snaps in, then glides back to 1 after it is withdrawn and stops applying when settled.
    std::vector<float> split (bins, 0.0f);
    // An all-zero split table takes effect at once, with no glide in.
    stage->prepareHop (true, split.data(), 0.5f);
    EXPECT_TRUE (stage->applySplit);
    EXPECT_EQ (stage->splitWeights[4], 0.0f);

    // After 40 hops without a table the weights have glided back to 1 and the split is no longer
    // applied.
    for (int hop = 0; hop < 40; ++hop)
        stage->prepareHop (true, nullptr, 0.5f);

    EXPECT_FALSE (stage->applySplit);
}

TEST (ReverseStage, WholeSpectrumReadEqualsBinByBin)
{
    // Distinct values everywhere (signed zeros too), delays that reach past the oldest row, the write
    // row near the start so rows wrap, and head pairs of every direction.
    constexpr int bins = 257, frames = 23;
    std::vector<float> history ((size_t) bins * frames * 2);
    uint32_t seed = 5u;

    for (auto& v : history)
        v = lcgBipolar (seed);

    for (size_t i = 0; i < history.size(); i += 97)
        history[i] = -0.0f;

    std::vector<float> delays (bins);

    for (int k = 0; k < bins; ++k)
        delays[(size_t) k] = 1.0f + (float) ((k * 7) % 25) + 0.5f * (float) (k % 2);

    const ReverseHead heads[][2] = { { { 3, 0.75f, false }, { 0, 0.25f, true } },
                                     { { 0, 1.0f, true }, { 5, 0.0f, false } },
                                     { { 9, 0.4f, false }, { 2, 0.6f, false } },
                                     { { 1, -0.0f, true }, { 4, 1.0f, true } } };

    for (const auto& pair : heads)
        for (const bool total : { false, true })
            for (const int live : { bins, 40, 20 })
            {
                auto stage = std::make_unique<ReverseStage<9>>();
                stage->revLengthFrames = 7;
                // Write row 2 lies near the start, so reads behind it wrap to the end of the
                // history.
                const SpectralHistoryView view { history.data(), frames, bins, 2 };
                stage->readAll (delays.data(), total, pair[0], pair[1], view, live);

                for (int k = 0; k < live; ++k)
                {
                    float re, im;
                    test::reverseReadBin (delays.data(), total, pair[0], pair[1], 7, view, k, re, im);
                    const float got[] = { stage->reverseRe()[(size_t) k], stage->reverseIm()[(size_t) k] }, want[] = { re, im };
                    // memcmp compares bits, so 0.0 against -0.0 or differing NaNs fail where ==
                    // would not.
                    ASSERT_EQ (std::memcmp (got, want, sizeof (got)), 0) << k << " total " << total << ": " << got[0] << " " << got[1] << " want " << want[0] << " " << want[1];
                }
            }
}

} // namespace
