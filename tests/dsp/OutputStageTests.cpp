/*
 * Exercises the output stage: its latency reporting, the bypass delay line with its crossfade, the
 * oversampled Limiter and soft Clip, the output gain and the meters. StageFixture holds one stage
 * prepared once, and its runStage applies the gain and then the Limiter or Clip. Each bypass test
 * calls the stage in the same order: processBypassLine first, then the gain and output stage
 * unless the mode is full, then applyCrossfade. The meter tests call measureInput, measureOutput,
 * captureScope and updateDspLoad, some on stages that were never prepared, and check the atomics
 * in stage.meters.
 */
#include "dsp/OutputStage.h"

#include "NoiseSignal.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <limits>
#include <vector>

using vesk::OutputStage;
using vesk::test::noiseAt;

namespace
{
// Default rate for the fixture and for every test that does not loop over rates; the expected
// sample counts below assume it.
constexpr double rate = 44100.0;
// Added to the stage latency to give the total the tests compare with. At 44.1 kHz: Clip 2x gives
// 2048 + 4 = 2052; Limiter 2x adds the 88-sample look-ahead, giving 2140; 4x gives 2048 + 61 =
// 2109; Limiter 4x gives 2197.
constexpr int fftLatency = 2048;

// Pairs a prepared stage with the block size and channel count it was prepared for, so runStage
// passes the same channel count the stage expects.
struct StageFixture
{
    OutputStage stage;
    int blockSize;
    int channels;

    // The sixth argument of prepare is passed false here, so the stage does not start in bypass.
    // PreparedWithBypassOnStartsFullyBypassed passes true.
    StageFixture (bool limiter, bool fourX, int block = 512, int numChannels = 2, float outputDb = 0.0f, double sr = rate)
        : blockSize (block), channels (numChannels)
    {
        stage.prepare (sr, block, numChannels, limiter, fourX, false, outputDb);
    }

    /** The output stage alone: gain, oversampled Limiter / Clip. */
    void runStage (juce::AudioBuffer<float>& buffer, bool limitOn, float outputDb = 0.0f)
    {
        // The gain runs before the Limiter or Clip. A -100 dB setting therefore already yields
        // silence on entry, and non-finite samples are already zero when the oversampler sees
        // them.
        stage.applyOutputGain (buffer, channels, outputDb);
        stage.processOutputStage (buffer, channels, limitOn);
    }
};

// Gives every channel the same value, so a test can read any sample and know what was written
// there.
juce::AudioBuffer<float> constantBlock (int channels, int n, float value)
{
    juce::AudioBuffer<float> b (channels, n);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, n);

    return b;
}
} // namespace

//==============================================================================
TEST (OutputStage, OversamplerLatenciesAreIntegerAndIndependentOfRateAndChannels)
{
    // Only the rate and channel count vary. The oversampler latencies, 4 samples for 2x and 61 for
    // 4x, must not change with them.
    for (auto sr : { 44100.0, 48000.0, 96000.0 })
    {
        for (int ch : { 1, 2 })
        {
            OutputStage stage;
            stage.prepare (sr, 256, ch, false, false, false, 0.0f);
            EXPECT_EQ (stage.getOversamplerLatency (false), 4) << sr << " Hz, " << ch << " ch";
            EXPECT_EQ (stage.getOversamplerLatency (true), 61) << sr << " Hz, " << ch << " ch";
        }
    }
}

TEST (OutputStage, LookAheadIsTwoMillisecondsRounded)
{
    struct Case
    {
        double sr;
        int expected;
    };

    // Look-ahead is 2 ms rounded: 44100 × 0.002 = 88.2 gives 88 and 22050 gives 44.1, so 44. At
    // 100 Hz the product is 0.2, yet 1 is expected, so the look-ahead never drops below one
    // sample.
    for (auto c : { Case { 44100.0, 88 }, Case { 48000.0, 96 }, Case { 96000.0, 192 }, Case { 22050.0, 44 }, Case { 100.0, 1 } })
    {
        OutputStage stage;
        stage.prepare (c.sr, 64, 2, true, false, false, 0.0f);
        EXPECT_EQ (stage.getLookAhead(), c.expected) << c.sr;
    }
}

TEST (OutputStage, ReportedLatencyForEveryModeAndFactor)
{
    struct Case
    {
        bool limiter, fourX;
        int expected;
    };

    // Each expected total is 2048 plus the oversampler latency (4 or 61) plus the 88-sample
    // look-ahead when the Limiter is on.
    const Case cases[] = { { false, false, 2052 }, { true, false, 2140 }, { false, true, 2109 }, { true, true, 2197 } };

    for (const auto& c : cases)
    {
        // Straight from preparation ...
        OutputStage prepared;
        prepared.prepare (rate, 512, 2, c.limiter, c.fourX, false, 0.0f);
        EXPECT_EQ (prepared.getStageLatency() + fftLatency, c.expected) << c.limiter << c.fourX;

        // ... and after switching at run time from the opposite settings.
        OutputStage switched;
        // The run-time switch has to reach the same latency as direct preparation.
        // prepareOversampler4x is called before setOversampling4x, because the next test shows
        // that selecting 4x before it is built is refused.
        switched.prepare (rate, 512, 2, ! c.limiter, ! c.fourX, false, 0.0f);
        switched.setLimiterMode (c.limiter);
        switched.prepareOversampler4x();
        switched.setOversampling4x (c.fourX);
        EXPECT_EQ (switched.getStageLatency() + fftLatency, c.expected) << c.limiter << c.fourX;

        // The bypass line is sized for the largest total, 2197, in every mode. A later switch of
        // mode or factor then never needs a larger line.
        EXPECT_GE (prepared.getBypassCapacity(), 2197);
    }
}

// The 4x oversampler is built only where it runs: prepared for 2x, a stage reports the 4x latency all the
// same, refuses to select a 4x it has not built, and once built on demand plays as a stage prepared for
// 4x, sample for sample, in both modes.
TEST (OutputStage, FourTimesOversamplerBuiltOnDemandPlaysAsOnePreparedWithIt)
{
    for (bool limiter : { false, true })
    {
        StageFixture reference (limiter, true);
        StageFixture onDemand (limiter, false);
        // The 4x latency and the bypass capacity are reported even before the 4x oversampler
        // exists.
        EXPECT_EQ (onDemand.stage.getOversamplerLatency (true), reference.stage.getOversamplerLatency (true));
        EXPECT_EQ (onDemand.stage.getBypassCapacity(), reference.stage.getBypassCapacity());

        onDemand.stage.setOversampling4x (true);
        // Selecting 4x before prepareOversampler4x has no effect.
        EXPECT_FALSE (onDemand.stage.is4xSelected());

        onDemand.stage.prepareOversampler4x();
        onDemand.stage.setOversampling4x (true);
        ASSERT_TRUE (onDemand.stage.is4xSelected());
        EXPECT_EQ (onDemand.stage.getStageLatency(), reference.stage.getStageLatency());

        // A fixed seed keeps the run repeatable. Samples span about ±1.2, so both the Limiter and
        // the Clip act on some of them.
        juce::Random random (17);

        for (int b = 0; b < 12; ++b)
        {
            juce::AudioBuffer<float> a (2, 512);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    a.setSample (c, i, 2.4f * (random.nextFloat() - 0.5f));

            juce::AudioBuffer<float> other (a);
            reference.runStage (a, true);
            onDemand.runStage (other, true);

            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (0, std::memcmp (a.getReadPointer (c), other.getReadPointer (c), 512 * sizeof (float))) << limiter << " block " << b;
        }
    }
}

//==============================================================================
TEST (OutputStage, BypassFadesOverFortySixMsOntoTheLatencyAlignedInput)
{
    for (auto sr : { 44100.0, 48000.0 })
    {
        const int blockSize = 512;
        StageFixture f (false, false, blockSize, 2, 0.0f, sr);
        // Setting the line to the total latency lines up the dry signal with the processed one. In
        // full bypass the output is then the input delayed by exactly this much.
        const int latency = f.stage.getStageLatency() + fftLatency;
        f.stage.setBypassLength (latency);

        // At 44.1 kHz, 0.046 × 44100 = 2028.6 rounds to 2029 samples; at 48 kHz the fade is 2208
        // samples.
        const int fadeSamples = (int) std::lround (0.046 * sr);
        EXPECT_EQ (f.stage.getCrossfadeSamples(), fadeSamples);

        const int bypassFrom = 4 * blockSize;
        // Bypass is on for blocks 4 to 11. The remaining twelve blocks leave room for the fade in,
        // the full stretch and the complete fade back out.
        const int bypassUntil = bypassFrom + 8 * blockSize;
        int fadeStart = -1, fadeEnd = -1, t0 = 0;
        double previousPosition = 0.0;
        float worstAlignedError = 0.0f;

        for (int block = 0; block < 24; ++block, t0 += blockSize)
        {
            const bool bypassOn = t0 >= bypassFrom && t0 < bypassUntil;
            juce::AudioBuffer<float> buffer (2, blockSize);

            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < blockSize; ++j)
                    buffer.setSample (c, j, noiseAt (t0 + j, c));

            const auto mode = f.stage.processBypassLine (buffer, 2, bypassOn);

            if (mode == OutputStage::BypassMode::full)
            {
                // Full bypass: the block keeps its input for the engines, then the output is exactly
                // the input delayed by the reported latency.
                for (int c = 0; c < 2; ++c)
                    for (int j = 0; j < blockSize; ++j)
                        ASSERT_EQ (buffer.getSample (c, j), noiseAt (t0 + j, c)) << "t " << t0 + j;

                // Clearing makes the processed path silent, so whatever applyCrossfade leaves is
                // the delayed dry signal alone.
                buffer.clear();
                f.runStage (buffer, false);
                f.stage.applyCrossfade (buffer, 2, bypassOn);

                for (int c = 0; c < 2; ++c)
                    for (int j = 0; j < blockSize; ++j)
                        ASSERT_EQ (buffer.getSample (c, j), noiseAt (t0 + j - latency, c)) << "t " << t0 + j;

                continue;
            }

            // The engines' stand-in produces silence, so the output is the dry part of the fade alone.
            buffer.clear();
            f.runStage (buffer, false);
            f.stage.applyCrossfade (buffer, 2, bypassOn);

            // In normal mode the dry part is absent and the silent buffer stays silent. The only
            // check is that normal mode happens outside the bypass window.
            if (mode == OutputStage::BypassMode::normal)
            {
                EXPECT_TRUE (t0 < bypassFrom || t0 >= bypassUntil);
                continue;
            }

            // Crossfading: walk the position sample by sample as the fade does.
            for (int j = 0; j < blockSize; ++j)
            {
                const double target = bypassOn ? 1.0 : 0.0;
                const double step = 1.0 / (0.046 * sr);
                double pos = previousPosition < target ? juce::jmin (target, previousPosition + step)
                                                       : juce::jmax (target, previousPosition - step);

                if (std::abs (pos - target) < 1.0e-9)
                    pos = target;

                if (pos != previousPosition && fadeStart < 0 && bypassOn)
                    fadeStart = t0 + j;

                if (pos == 1.0 && previousPosition < 1.0)
                    fadeEnd = t0 + j;

                previousPosition = pos;
                const auto dryGain = (float) std::sin (pos * juce::MathConstants<double>::halfPi);

                for (int c = 0; c < 2; ++c)
                {
                    // Before the line has filled, the aligned input is zero, because the line
                    // starts silent.
                    const float aligned = t0 + j - latency >= 0 ? noiseAt (t0 + j - latency, c) : 0.0f;
                    worstAlignedError = juce::jmax (worstAlignedError, std::abs (buffer.getSample (c, j) - dryGain * aligned));
                }
            }

            // The stage's own position at the end of each block has to match the modelled one.
            EXPECT_NEAR (f.stage.getCrossfadePosition(), (float) previousPosition, 1.0e-6f);
        }

        EXPECT_LT (worstAlignedError, 1.0e-6f) << sr;
        EXPECT_EQ (fadeStart, bypassFrom) << sr;
        // Counting start and end inclusively, the fade lasts exactly fadeSamples samples and
        // begins on the first sample of the bypass window.
        EXPECT_EQ (fadeEnd - fadeStart + 1, fadeSamples) << sr;
        EXPECT_EQ (f.stage.getCrossfadePosition(), 0.0f) << "fades back after bypass is released";
    }
}

// While playing normally the line keeps the newest input, however its length compares with a block
// (shorter, equal, longer, wrapping mid-block): the fade into bypass starts on the input delayed by
// exactly the line's length.
TEST (OutputStage, TheFadeIntoBypassStartsOnTheInputDelayedByTheLinesLength)
{
    const int blockSize = 512;

    // Line lengths 37, 512, 700 and 1500 are shorter than a block, equal to it, longer than it and
    // longer than two blocks. Bypass starts only on the fifth block, at t0 = 2048, so even the
    // 1500-sample line is full of real input.
    for (int length : { 37, 512, 700, 1500 })
    {
        StageFixture f (false, false, blockSize);
        f.stage.setBypassLength (length);
        const double step = 1.0 / (0.046 * rate);
        float worstError = 0.0f;
        int t0 = 0;

        for (int block = 0; block < 5; ++block, t0 += blockSize)
        {
            const bool bypassOn = block == 4;
            juce::AudioBuffer<float> buffer (2, blockSize);

            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < blockSize; ++j)
                    buffer.setSample (c, j, noiseAt (t0 + j, c));

            // The first bypassed block crossfades. Every earlier block plays normally while still
            // writing into the line.
            ASSERT_EQ (f.stage.processBypassLine (buffer, 2, bypassOn), bypassOn ? OutputStage::BypassMode::crossfading : OutputStage::BypassMode::normal);

            if (! bypassOn)
                continue;

            buffer.clear();
            f.stage.applyCrossfade (buffer, 2, true);

            for (int j = 0; j < blockSize; ++j)
            {
                // The position advances before the first sample is written, so sample j carries
                // gain sin((j + 1) × step × π/2). Sample 0 gets sin(π/2 / 2028.6) rather than
                // zero.
                const auto dryGain = (float) std::sin ((double) (j + 1) * step * juce::MathConstants<double>::halfPi);

                for (int c = 0; c < 2; ++c)
                    worstError = juce::jmax (worstError, std::abs (buffer.getSample (c, j) - dryGain * noiseAt (t0 + j - length, c)));
            }
        }

        EXPECT_LT (worstError, 1.0e-6f) << "line of " << length;
    }
}

TEST (OutputStage, FadeBackToProcessedOutputEndsInNormalMode)
{
    // A 256-sample block with the 2029-sample fade at 44.1 kHz. The line length 300 only has to
    // exceed zero here, since the signal is a constant.
    StageFixture f (false, false, 256);
    f.stage.setBypassLength (300);
    const int fade = f.stage.getCrossfadeSamples();

    auto run = [&] (bool bypassOn)
    {
        // Full mode skips the output stage and the crossfade, as the caller is expected to.
        auto buffer = constantBlock (2, 256, 0.25f);
        const auto mode = f.stage.processBypassLine (buffer, 2, bypassOn);

        if (mode != OutputStage::BypassMode::full)
        {
            f.runStage (buffer, false);
            f.stage.applyCrossfade (buffer, 2, bypassOn);
        }

        return mode;
    };

    EXPECT_EQ (run (false), OutputStage::BypassMode::normal);
    EXPECT_EQ (run (true), OutputStage::BypassMode::crossfading);

    int blocks = 1;
    while (run (true) == OutputStage::BypassMode::crossfading)
        ++blocks;

    // (2029 + 255) / 256 = 8. The block in which the position reaches 1 still reports crossfading,
    // and only the next one is full.
    EXPECT_EQ (blocks, (fade + 255) / 256);
    EXPECT_EQ (run (true), OutputStage::BypassMode::full);
    // Releasing bypass from full starts the fade back on the very next block.
    EXPECT_EQ (run (false), OutputStage::BypassMode::crossfading);

    while (run (false) == OutputStage::BypassMode::crossfading)
    {
    }

    // The fade back ends at position 0, and the block after it reports normal.
    EXPECT_EQ (f.stage.getCrossfadePosition(), 0.0f);
    EXPECT_EQ (run (false), OutputStage::BypassMode::normal);
}

TEST (OutputStage, PreparedWithBypassOnStartsFullyBypassed)
{
    OutputStage stage;
    // With the sixth argument true the stage begins in full bypass with no fade. The line starts
    // silent, so the first output sample is 0 even though the input is 0.5.
    stage.prepare (rate, 128, 2, false, false, true, 0.0f);
    stage.setBypassLength (2052);
    auto buffer = constantBlock (2, 128, 0.5f);
    EXPECT_EQ (stage.processBypassLine (buffer, 2, true), OutputStage::BypassMode::full);
    stage.applyCrossfade (buffer, 2, true);
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f) << "the line starts silent";
}

TEST (OutputStage, GrowingLatencyNeverReplaysStaleSamples)
{
    StageFixture f (false, false, 64);

    auto feed = [&] (float value, int blocks, float& maxSeen)
    {
        for (int b = 0; b < blocks; ++b)
        {
            auto buffer = constantBlock (2, 64, value);
            ASSERT_EQ (f.stage.processBypassLine (buffer, 2, true), OutputStage::BypassMode::full);
            f.stage.applyCrossfade (buffer, 2, true);

            for (int j = 0; j < 64; ++j)
                maxSeen = juce::jmax (maxSeen, buffer.getSample (0, j));
        }
    };

    // Fill a long line with a marker, shrink it, then grow it again.
    OutputStage& s = f.stage;
    // Re-prepared with bypass on, so every block the lambda feeds is in full mode and the ASSERT
    // in it holds.
    s.prepare (rate, 64, 2, false, false, true, 0.0f);
    float ignored = 0.0f;
    s.setBypassLength (1000);
    // 1280 samples of 5.0 fill the 1000-sample line. After the shrink to 100, four blocks write
    // 256 samples of 1.0. The line then grows to 400, past where those writes reached.
    feed (5.0f, 20, ignored);
    s.setBypassLength (100);
    feed (1.0f, 4, ignored);
    s.setBypassLength (400);

    float maxSeen = 0.0f;
    feed (1.0f, 10, maxSeen);
    // Any 5.0 left in the region the grown line reads would show up here as a maximum above 1.
    EXPECT_EQ (maxSeen, 1.0f) << "the marker written before the shrink must not come back";
}

TEST (OutputStage, ShrinkingLatencyStartsTheBypassLineFromSilence)
{
    // In full bypass the output is the input delayed by the line's length. After the latency shrinks
    // the output is silence until the new line has filled, then the input delayed by the new length:
    // never a sample written at the old length.
    struct Case
    {
        int from, to;
    };

    for (const auto c : { Case { 1000, 100 }, Case { 300, 299 }, Case { 2048, 1 } })
    {
        StageFixture f (false, false, 64);
        OutputStage& s = f.stage;
        s.prepare (rate, 64, 2, false, false, true, 0.0f);
        s.setBypassLength (c.from);

        int t = 0;
        int shrunkAt = -1;
        int mismatches = 0;

        for (int block = 0; block < 60; ++block)
        {
            if (block == 40)
            {
                s.setBypassLength (c.to);
                shrunkAt = t;
            }

            juce::AudioBuffer<float> buffer (2, 64);

            // Each sample holds its own time plus one, and the right channel adds 0.5. A zero
            // output therefore means silence, and any other value names the exact sample it came
            // from.
            for (int j = 0; j < 64; ++j)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, j, (float) (t + j + 1) + 0.5f * (float) ch);

            ASSERT_EQ (s.processBypassLine (buffer, 2, true), OutputStage::BypassMode::full);
            s.applyCrossfade (buffer, 2, true);

            for (int j = 0; j < 64; ++j, ++t)
            {
                // Only the blocks from the shrink on are checked.
                if (shrunkAt < 0)
                    continue;

                for (int ch = 0; ch < 2; ++ch)
                {
                    // Output at t should be the input from t − to, or silence if that input came
                    // before the shrink. For 1000 → 100 shrunk at t = 2560, output at 2600 is 0,
                    // and at 2660 it is 2561.
                    const int source = t - c.to;
                    const float expected = source >= shrunkAt ? (float) (source + 1) + 0.5f * (float) ch : 0.0f;

                    if (buffer.getSample (ch, j) != expected)
                        ++mismatches;
                }
            }
        }

        EXPECT_EQ (mismatches, 0) << c.from << " -> " << c.to;
    }
}

TEST (OutputStage, UnpreparedStageLeavesTheBufferAlone)
{
    OutputStage stage;
    auto buffer = constantBlock (2, 32, 0.7f);
    // An unprepared stage reports normal and changes no sample in any of the three calls.
    EXPECT_EQ (stage.processBypassLine (buffer, 2, true), OutputStage::BypassMode::normal);
    stage.processOutputStage (buffer, 2, true);
    stage.applyCrossfade (buffer, 2, true);

    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 32; ++j)
            EXPECT_EQ (buffer.getSample (c, j), 0.7f);
}

//==============================================================================
TEST (OutputStage, LimiterHoldsConstantFullScaleAtTheCeiling)
{
    for (bool fourX : { false, true })
    {
        StageFixture f (true, fourX);
        float settled = 0.0f, highest = 0.0f;

        // 200 blocks give the gain time to settle on a constant input.
        for (int b = 0; b < 200; ++b)
        {
            auto buffer = constantBlock (2, 512, 1.0f);
            f.runStage (buffer, true);

            for (int c = 0; c < 2; ++c)
                highest = juce::jmax (highest, buffer.findMinMax (c, 0, 512).getEnd());

            settled = buffer.getSample (1, 511);
        }

        // The ceiling is 0.98 both for the settled output and for any output sample, with either
        // factor. The gain meter settles at 0.98 as well.
        EXPECT_NEAR (settled, 0.98f, 1.0e-3f) << fourX;
        EXPECT_LE (highest, 0.98f) << fourX;
        EXPECT_NEAR (f.stage.meters.limiterGain.load(), 0.98f, 1.0e-3f) << fourX;
    }
}

TEST (OutputStage, LimiterReducesGainOnlyAboveTheCeiling)
{
    struct Case
    {
        float level;
        float expectedGain;
    };

    // The settled gain is min(1, 0.98 / level): 0.5 and 0.9 give 1, 1.96 gives 0.5 and 4.0 gives
    // 0.245.
    for (auto c : { Case { 0.5f, 1.0f }, Case { 0.9f, 1.0f }, Case { 1.96f, 0.5f }, Case { 4.0f, 0.245f } })
    {
        StageFixture f (true, false);

        for (int b = 0; b < 200; ++b)
        {
            auto buffer = constantBlock (2, 512, c.level);
            f.runStage (buffer, true);
        }

        EXPECT_NEAR (f.stage.meters.limiterGain.load(), c.expectedGain, 2.0e-3f) << c.level;
    }
}

TEST (OutputStage, LimiterOffStillDelaysByTheLookAheadAndKeepsUnityGain)
{
    // Both stages run at 2x with limit off. The Limiter's only difference from Clip mode should
    // then be its look-ahead delay.
    StageFixture limiter (true, false);
    StageFixture clip (false, false);
    const int lookAhead = limiter.stage.getLookAhead();
    std::vector<float> outLimiter, outClip;

    for (int b = 0; b < 8; ++b)
    {
        juce::AudioBuffer<float> a (2, 512), c (2, 512);

        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < 512; ++j)
                a.setSample (ch, j, 1.5f * noiseAt (b * 512 + j, ch));

        c.makeCopyOf (a);
        limiter.runStage (a, false);
        clip.runStage (c, false);

        for (int j = 0; j < 512; ++j)
        {
            outLimiter.push_back (a.getSample (0, j));
            outClip.push_back (c.getSample (0, j));
        }
    }

    float worst = 0.0f, loudest = 0.0f;

    for (size_t j = (size_t) lookAhead; j < outLimiter.size(); ++j)
    {
        // Limiter output at j is compared with Clip output at j − lookAhead, within 1e-5.
        worst = juce::jmax (worst, std::abs (outLimiter[j] - outClip[j - (size_t) lookAhead]));
        loudest = juce::jmax (loudest, std::abs (outLimiter[j]));
    }

    EXPECT_LT (worst, 1.0e-5f);
    EXPECT_GT (loudest, 1.0f) << "no ceiling while limit is off";
    EXPECT_EQ (limiter.stage.meters.limiterGain.load(), 1.0f);

    // Before the look-ahead has filled, the Limiter outputs silence.
    for (int j = 0; j < lookAhead; ++j)
        EXPECT_EQ (outLimiter[(size_t) j], 0.0f);
}

TEST (OutputStage, SoftClipKnee)
{
    struct Case
    {
        float in, expected, tolerance;
    };

    // The cases fit identity up to magnitude 0.8 and 0.8 + 0.2 × tanh((x − 0.8) / 0.2) above it.
    // For 0.9 that is tanh(0.5); for 2.0, tanh(6) gives about 0.99999; large inputs approach 1.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f },
        { 0.5f, 0.5f, 0.0f },
        { 0.8f, 0.8f, 0.0f },
        { -0.8f, -0.8f, 0.0f },
        { 0.9f, 0.8f + 0.2f * std::tanh (0.5f), 1.0e-6f },
        { 2.0f, 0.99999f, 1.0e-5f },
        { -2.0f, -0.99999f, 1.0e-5f },
        { 100.0f, 1.0f, 1.0e-6f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (vesk::softClipSample (c.in), c.expected, c.tolerance) << c.in;
}

TEST (OutputStage, ClipModeNeverExceedsFullScaleAndLimitOffPassesPeaks)
{
    for (bool fourX : { false, true })
    {
        for (bool limitOn : { true, false })
        {
            StageFixture f (false, fourX);
            float highest = 0.0f;

            for (int b = 0; b < 16; ++b)
            {
                juce::AudioBuffer<float> buffer (2, 512);

                for (int c = 0; c < 2; ++c)
                    for (int j = 0; j < 512; ++j)
                        buffer.setSample (c, j, 3.0f * std::sin (0.05f * (float) (b * 512 + j) + (float) c));

                f.runStage (buffer, limitOn);

                for (int c = 0; c < 2; ++c)
                    highest = juce::jmax (highest, buffer.getMagnitude (c, 0, 512));
            }

            // With limit on, the Clip keeps every output at or below 1. With limit off, peaks
            // above 2.5 pass through.
            if (limitOn)
                EXPECT_LE (highest, 1.0f) << fourX;
            else
                EXPECT_GT (highest, 2.5f) << fourX;

            EXPECT_EQ (f.stage.meters.limiterGain.load(), 1.0f) << "Clip mode leaves the limiter gain alone";
        }
    }
}

TEST (OutputStage, ModeSwitchResetsTheLimiter)
{
    StageFixture f (true, false);

    for (int b = 0; b < 20; ++b)
    {
        auto buffer = constantBlock (2, 512, 3.0f);
        // A constant 3.0 drives the gain to about 0.98 / 3 ≈ 0.33, below the 0.5 checked next.
        f.runStage (buffer, true);
    }

    ASSERT_LT (f.stage.meters.limiterGain.load(), 0.5f);
    f.stage.prepareOversampler4x();
    // Switching the factor resets the Limiter: the gain meter returns to 1 at once.
    f.stage.setOversampling4x (true);
    EXPECT_EQ (f.stage.meters.limiterGain.load(), 1.0f);

    // A reset ring: the first look-ahead's worth of output is silent again.
    auto buffer = constantBlock (2, 512, 0.5f);
    f.runStage (buffer, true);
    // The look-ahead ring was cleared by the reset, so the first output sample is silent again.
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (f.stage.meters.limiterGain.load(), 1.0f);
}

//==============================================================================
TEST (OutputStage, OutputAtMinus100dBIsExactSilence)
{
    for (bool limiter : { false, true })
    {
        for (bool limitOn : { false, true })
        {
            // The stage is prepared at -100 dB, so no ramp from another gain precedes the silence.
            StageFixture f (limiter, false, 512, 2, -100.0f);

            for (int b = 0; b < 6; ++b)
            {
                juce::AudioBuffer<float> buffer (2, 512);

                for (int c = 0; c < 2; ++c)
                    for (int j = 0; j < 512; ++j)
                        buffer.setSample (c, j, 2.0f * noiseAt (b * 512 + j, c));

                f.runStage (buffer, limitOn, -100.0f);

                for (int c = 0; c < 2; ++c)
                    for (int j = 0; j < 512; ++j)
                        ASSERT_EQ (buffer.getSample (c, j), 0.0f);
            }
        }
    }
}

TEST (OutputStage, OutputGainRampsLinearlyOverOneBlock)
{
    OutputStage stage;
    // Prepared at 0 dB, so the first block ramps from unity.
    stage.prepare (rate, 100, 2, false, false, false, 0.0f);
    const float halfDb = 20.0f * std::log10 (0.5f);

    auto buffer = constantBlock (2, 100, 1.0f);
    stage.applyOutputGain (buffer, 2, halfDb);

    for (int j = 0; j < 100; ++j)
        EXPECT_NEAR (buffer.getSample (1, j), 1.0f - 0.5f * (float) j / 100.0f, 1.0e-6f);

    buffer = constantBlock (2, 100, 1.0f);
    stage.applyOutputGain (buffer, 2, halfDb);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.5f, 1.0e-6f);
    EXPECT_NEAR (buffer.getSample (0, 99), 0.5f, 1.0e-6f);

    EXPECT_EQ (vesk::gainFromDb (-100.0f), 0.0f);
    EXPECT_EQ (vesk::gainFromDb (-150.0f), 0.0f);
    // Just above -100 dB the gain follows the usual 10^(dB/20).
    EXPECT_NEAR (vesk::gainFromDb (-99.9f), std::pow (10.0f, -99.9f / 20.0f), 1.0e-9f);
}

TEST (OutputStage, InterleavedStagesEachKeepTheirOwnSteadyGain)
{
    // Two stages at different, held gains, their blocks taking turns (as two instances on one thread):
    // every block of each has exactly its own gain, never the other's.
    const float dBs[] = { -6.0f, 3.5f, -99.0f, std::numeric_limits<float>::quiet_NaN() };

    for (size_t first = 0; first < std::size (dBs); ++first)
    {
        for (size_t second = 0; second < std::size (dBs); ++second)
        {
            const float dB[2] = { dBs[first], dBs[second] };
            OutputStage stages[2];

            for (int s = 0; s < 2; ++s)
                stages[s].prepare (rate, 16, 2, false, false, false, dB[s]);

            for (int block = 0; block < 6; ++block)
            {
                const int s = block % 2;
                auto buffer = constantBlock (2, 16, 0.75f);
                stages[s].applyOutputGain (buffer, 2, dB[s]);
                const float expected = 0.75f * vesk::gainFromDb (dB[s]);

                for (int c = 0; c < 2; ++c)
                    for (int j = 0; j < 16; j += 5)
                        ASSERT_EQ (buffer.getSample (c, j), expected) << dB[0] << " / " << dB[1] << " dB, block " << block;
            }
        }
    }
}

TEST (OutputStage, NonFiniteSamplesBecomeZeroAfterTheGain)
{
    OutputStage stage;
    stage.prepare (rate, 8, 2, false, false, false, 0.0f);
    auto buffer = constantBlock (2, 8, 0.5f);
    buffer.setSample (0, 2, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 5, std::numeric_limits<float>::infinity());
    stage.applyOutputGain (buffer, 2, 0.0f);
    // The NaN and the infinity become zero; a finite neighbour keeps its value at 0 dB.
    EXPECT_EQ (buffer.getSample (0, 2), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 5), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f);
}

//==============================================================================
TEST (OutputStage, MetersOnKnownSignals)
{
    constexpr int n = 1024; // 16 whole periods of a 64-sample sine
    struct Case
    {
        const char* name;
        float leftAmp, rightAmp;
        int channels;
        float peak, rms;
    };

    // An amplitude-a sine has RMS a/√2 over whole periods. The right-at-half case averages squares
    // over channels: (0.125 + 0.03125) / 2.
    const float s = std::sqrt (0.5f);
    const Case cases[] = {
        { "stereo sine 0.5", 0.5f, 0.5f, 2, 0.5f, 0.5f * s },
        { "right at half", 0.5f, 0.25f, 2, 0.5f, std::sqrt ((0.125f + 0.03125f) / 2.0f) },
        { "mono sine", 0.8f, 0.0f, 1, 0.8f, 0.8f * s },
        { "silent", 0.0f, 0.0f, 2, 0.0f, 0.0f },
        { "no channels", 0.5f, 0.5f, 0, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (2, n);

        for (int j = 0; j < n; ++j)
        {
            const float v = std::sin (juce::MathConstants<float>::twoPi * (float) j / 64.0f + 0.3f);
            buffer.setSample (0, j, c.leftAmp * v);
            buffer.setSample (1, j, c.rightAmp * v);
        }

        OutputStage stage;
        stage.measureInput (buffer, n, c.channels);
        // The 0.3 phase offset means no sample lands exactly on a crest, hence the looser peak
        // tolerance.
        EXPECT_NEAR (stage.meters.inputPeak.load(), c.peak, 2.0e-3f) << c.name;
        EXPECT_NEAR (stage.meters.inputRms.load(), c.rms, 1.0e-5f) << c.name;

        stage.measureOutput (buffer, n, c.channels);
        // measureOutput on the same buffer must report the same peak as measureInput.
        EXPECT_EQ (stage.meters.outputPeak.load(), stage.meters.inputPeak.load());
    }
}

TEST (OutputStage, ClearedBufferMetersZero)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    ASSERT_TRUE (buffer.hasBeenCleared());

    OutputStage stage;
    // The meters are preset to 1 so the test shows that a cleared buffer writes zeros and does not
    // just leave them alone.
    stage.meters.outputPeak = 1.0f;
    stage.meters.outputRms = 1.0f;
    stage.measureOutput (buffer, 64, 2);
    EXPECT_EQ (stage.meters.outputPeak.load(), 0.0f);
    EXPECT_EQ (stage.meters.outputRms.load(), 0.0f);
}

TEST (OutputStage, CorrelationOfKnownChannelPairs)
{
    constexpr int n = 1024;
    struct Case
    {
        const char* name;
        int channels;
        float rightSign;
        bool rightQuadrature;
        float leftAmp;
        float expected;
    };

    const Case cases[] = {
        { "identical", 2, 1.0f, false, 0.5f, 1.0f },
        { "opposite", 2, -1.0f, false, 0.5f, -1.0f },
        { "quadrature", 2, 1.0f, true, 0.5f, 0.0f },
        { "silent", 2, 1.0f, false, 0.0f, 1.0f },
        { "mono", 1, -1.0f, false, 0.5f, 1.0f },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (c.channels, n);

        for (int j = 0; j < n; ++j)
        {
            const float ph = juce::MathConstants<float>::twoPi * (float) j / 64.0f;
            buffer.setSample (0, j, c.leftAmp * std::sin (ph));

            if (c.channels > 1)
                buffer.setSample (1, j, c.rightSign * c.leftAmp * (c.rightQuadrature ? std::cos (ph) : std::sin (ph)));
        }

        OutputStage stage;
        // The preset value proves the meter is written in every case.
        stage.meters.correlation = 0.123f;
        stage.captureScope (buffer, n, c.channels);
        EXPECT_NEAR (stage.meters.correlation.load(), c.expected, 1.0e-5f) << c.name;
    }
}

TEST (OutputStage, ScopeTakesAtMost512PointsPerBlock)
{
    struct Case
    {
        int n, expectedPoints, step;
    };

    // The step is ceil(n / 512): 4096 gives step 8 and 512 points; 1000 gives step 2 and 500
    // points; 513 gives step 2 and 257 points. Blocks of 512 or fewer take every sample.
    for (auto c : { Case { 4096, 512, 8 }, Case { 512, 512, 1 }, Case { 100, 100, 1 }, Case { 1000, 500, 2 }, Case { 513, 257, 2 } })
    {
        juce::AudioBuffer<float> buffer (2, c.n);

        for (int j = 0; j < c.n; ++j)
        {
            buffer.setSample (0, j, (float) j);
            buffer.setSample (1, j, (float) -j);
        }

        OutputStage stage;
        // The scope ring has 2048 entries, so starting at 2040 makes every case wrap.
        stage.meters.scopeWriteIndex = 2040; // wraps at 2048
        stage.captureScope (buffer, c.n, 2);
        EXPECT_EQ (stage.meters.scopeWriteIndex.load(), (2040 + c.expectedPoints) % 2048) << c.n;

        for (int p = 0; p < c.expectedPoints; ++p)
        {
            const auto index = (size_t) ((2040 + p) % 2048);
            ASSERT_EQ (stage.meters.scopeLeft[index].load(), (float) (p * c.step)) << c.n;
            ASSERT_EQ (stage.meters.scopeRight[index].load(), (float) -(p * c.step)) << c.n;
        }
    }

    OutputStage stage;
    juce::AudioBuffer<float> empty (2, 16);
    stage.captureScope (empty, 0, 2);
    // An empty block writes no points and leaves the index at 0.
    EXPECT_EQ (stage.meters.scopeWriteIndex.load(), 0);
}

TEST (OutputStage, DspLoadSmoothsAndPeakOnlyRises)
{
    OutputStage stage;
    stage.prepare (48000.0, 480, 2, false, false, false, 0.0f);
    const double blockSeconds = 480.0 / 48000.0;

    // Half a block's time is 50% load. The smoothed load starts at 0 and moves 5% of the way: 0.05
    // × 50 = 2.5. The peak takes the full 50.
    stage.updateDspLoad (0.5 * blockSeconds, 480);
    EXPECT_NEAR (stage.meters.dspLoad.load(), 2.5f, 1.0e-4f);
    EXPECT_NEAR (stage.meters.dspPeak.load(), 50.0f, 1.0e-3f);

    stage.updateDspLoad (0.1 * blockSeconds, 480);
    // At 10% load the smoothed value moves to 2.5 + (10 − 2.5) × 0.05 = 2.875. The peak holds 50,
    // because it only rises.
    EXPECT_NEAR (stage.meters.dspLoad.load(), 2.5f + (10.0f - 2.5f) * 0.05f, 1.0e-4f);
    EXPECT_NEAR (stage.meters.dspPeak.load(), 50.0f, 1.0e-3f);

    stage.updateDspLoad (1.0, 0);
    EXPECT_NEAR (stage.meters.dspPeak.load(), 50.0f, 1.0e-3f) << "an empty block changes nothing";
}
