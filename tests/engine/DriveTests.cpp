#include "engine/Drive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using namespace vesk;

const double offset = driveOffsetValue();

double shaper (double x) { return std::tanh (2.0 * (x + (double) driveBias)) - offset; }

TEST (DriveAntiderivatives, KnownValuesAndDerivatives)
{
    const double c = std::tanh (0.2);
    EXPECT_NEAR (tanhAntiderivative1 (-0.1, c), 0.1 * c, 1e-9);
    EXPECT_NEAR (tanhAntiderivative2 (-0.1, c), -0.005 * c, 1e-13); // Li2 (1/2) = pi^2/12 - ln^2 2 / 2 cancels the other terms
    EXPECT_NEAR (tanhAntiderivative1 (-0.1, c), 0.0197375, 1e-7);
    EXPECT_NEAR (tanhAntiderivative2 (-0.1, c), -0.00098688, 1e-8);

    // dA2/dx = A1 and dA1/dx = f, by central differences, across the range the drive reaches.
    const double h = 1e-4;
    for (double x : { -60.0, -7.5, -1.3, -0.35, -0.1, -0.02, 0.0, 0.013, 0.4, 2.2, 9.0, 64.0 })
    {
        const double d2 = (tanhAntiderivative2 (x + h, c) - tanhAntiderivative2 (x - h, c)) / (2 * h);
        const double d1 = (tanhAntiderivative1 (x + h, c) - tanhAntiderivative1 (x - h, c)) / (2 * h);
        EXPECT_NEAR (d2, tanhAntiderivative1 (x, c), 1e-7 * std::max (1.0, std::abs (x))) << x;
        EXPECT_NEAR (d1, std::tanh (2.0 * (x + 0.1f)) - c, 1e-7) << x;
    }

    // Finite far beyond any reachable input.
    for (double x : { -1e6, 1e6, 400.0, -400.0 })
    {
        EXPECT_TRUE (std::isfinite (tanhAntiderivative1 (x, c)));
        EXPECT_TRUE (std::isfinite (tanhAntiderivative2 (x, c)));
    }
}

TEST (DriveAntiderivatives, BatchEqualsOneAtATimeBitForBit)
{
    // The batch may run on wider vector units; it must round exactly as the single call does.
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> spread (-80.0, 80.0);
    std::vector<double> x (509);

    for (auto& v : x)
        v = spread (rng) * std::pow (10.0, (double) (rng() % 7) - 4.0);

    x[0] = 0.0;
    x[1] = -0.1;
    x[2] = -1.0e6;

    std::vector<double> first (x.size()), second (x.size());
    tanhAntiderivativesBatch (x.data(), offset, first.data(), second.data(), (int) x.size());

    for (size_t i = 0; i < x.size(); ++i)
    {
        double a1, a2;
        tanhAntiderivatives (x[i], offset, a1, a2);
        EXPECT_EQ (first[i], a1) << x[i];
        EXPECT_EQ (second[i], a2) << x[i];
    }
}

TEST (Drive, SilenceStaysExactlyZero)
{
    EXPECT_EQ (shaper (0.0), 0.0); // the offset is computed in the precision of the shaper

    for (float a : { 1.0e-4f, 0.3f, 1.0f })
    {
        DriveStage d;
        d.prepare (48000.0);
        d.reset();
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (d.process (0.0f, a), 0.0f) << a << " " << i;
    }
}

TEST (Drive, BelowThresholdPassesBitExact)
{
    DriveStage d;
    d.prepare (44100.0);
    d.reset();
    std::mt19937 gen (5);
    std::uniform_real_distribution<float> dist (-3.0f, 3.0f);
    for (int i = 0; i < 1000; ++i)
    {
        const float w = dist (gen);
        ASSERT_EQ (d.process (w, 0.99e-4f), w);
    }
    EXPECT_TRUE (std::isnan (d.process (std::nanf (""), 0.0f))); // untouched, even a NaN
}

TEST (Drive, SettledDcValues)
{
    struct Case
    {
        float a, w;
        double expected;
    };
    for (const auto c : { Case { 1.0f, 0.5f, 0.2005438 }, Case { 0.5f, 0.5f, 0.4087264 }, Case { 1.0f, -1.0f, -0.2993437 } })
    {
        DriveStage d;
        d.prepare (48000.0);
        d.reset();
        float y = 0.0f;
        for (int i = 0; i < 2000; ++i)
            y = d.process (c.w, c.a);
        EXPECT_NEAR (y, c.expected, 2e-6) << c.a << " " << c.w;
        const double p = 3.0 * c.a + 1.0;
        EXPECT_NEAR (y, c.w + c.a * ((std::tanh (2.0 * (p * c.w + 0.1)) - std::tanh (0.2)) / p - c.w), 2e-6);
    }
}

// Small signals: the second-order scheme is a three-tap mean of the linearised shaper (gain f'(0)),
// followed by the 9 kHz tone filter, each blended with the clean signal by the drive amount.
TEST (Drive, SmallSignalResponseMatchesTheLinearisedStage)
{
    const double fs = 48000.0;
    const double k = 2.0 / std::pow (std::cosh (0.2), 2.0);
    const double tc = 1.0 - std::exp (-2.0 * 3.141592653589793 * 9000.0 / fs);

    for (float a : { 0.5f, 1.0f })
        for (double f : { 997.0, 2995.0, 7001.0, 11995.0, 19995.0 })
        {
            DriveStage d;
            d.prepare (fs);
            d.reset();
            const double amp = 1.0e-3;
            const double w = 2.0 * 3.141592653589793 * f / fs;
            std::complex<double> acc = 0.0;
            const int settle = 4800, n = 48000;
            for (int i = 0; i < settle + n; ++i)
            {
                const double y = d.process ((float) (amp * std::sin (w * i)), a);
                if (i >= settle)
                    acc += y * std::polar (1.0, -w * i);
            }
            const double measured = 2.0 * std::abs (acc) / n / amp;

            const std::complex<double> z = std::polar (1.0, -w);
            const auto shaped = (1.0 - a) + a * k * z * (1.0 + 2.0 * std::cos (w)) / 3.0;
            const auto tone = (1.0 - a) + a * tc / (1.0 - (1.0 - tc) * z);
            EXPECT_NEAR (measured, std::abs (shaped * tone), 0.005 * std::abs (shaped * tone)) << a << " " << f;
        }
}

TEST (Drive, FiniteAndBoundedUpToPlusFortyDb)
{
    std::mt19937 gen (11);
    for (float a : { 0.05f, 0.4f, 1.0f })
        for (float level : { 1.0f, 10.0f, 100.0f })
        {
            DriveStage d;
            d.prepare (44100.0);
            d.reset();
            std::uniform_real_distribution<float> noise (-level, level);
            for (int i = 0; i < 20000; ++i)
            {
                const float w = (i / 5000) % 2 == 0 ? noise (gen) : level * std::sin (0.003f * i);
                const float y = d.process (w, a);
                ASSERT_TRUE (std::isfinite (y));
                // The shaped part stays within the shaper's range over the pre-gain; the clean part within the level.
                ASSERT_LE (std::abs (y), 1.2f * a / (3.0f * a + 1.0f) + (1.0f - a) * level + 1e-3f)
                    << a << " " << level << " " << i;
            }
        }
}

TEST (Drive, NonFiniteSampleLeavesStateUsable)
{
    DriveStage d;
    d.prepare (48000.0);
    d.reset();
    d.process (0.3f, 1.0f);
    d.process (std::numeric_limits<float>::infinity(), 1.0f);
    d.process (std::nanf (""), 1.0f);
    float y = 0.0f;
    for (int i = 0; i < 5000; ++i)
        y = d.process (0.5f, 1.0f);
    EXPECT_NEAR (y, 0.2005438, 2e-6);
}

// Near the peaks of a slow, heavily driven waveform the shaper is flat, so the anti-aliased value must equal
// f(x1) up to rounding. The divided differences of the second antiderivative (which grows like x^2) lose
// precision when the inputs' spacing is compared with a fixed threshold; the relative threshold keeps the
// error far below audibility.
TEST (Drive, PrecisionNearPeaksAtHighGain)
{
    for (double amplitude : { 4.0, 16.0, 64.0 })
    {
        TanhAdaa adaa;
        adaa.reset (offset);
        const double fs = 48000.0, f = 2.0;
        double worst = 0.0;
        double prev = 0.0;
        for (int i = 0; i < (int) (fs / f); ++i)
        {
            const double x0 = amplitude * std::sin (2.0 * 3.141592653589793 * f * i / fs);
            const double v = adaa.process (x0, offset);
            if (std::abs (prev) > 0.5 * amplitude)
                worst = std::max (worst, std::abs (v - shaper (prev)));
            prev = x0;
        }
        // The shaped value has a peak of about 1: -80 dB relative is 1e-4. Require far better.
        EXPECT_LT (worst, 1e-5) << amplitude;
    }
}

float noise (std::mt19937& gen, float range) { return std::uniform_real_distribution<float> (-range, range) (gen); }

// The engine prepares each hop's drive samples ahead (prepareAhead) and drives them a run at a time
// (processRun); that must give what process() gives sample by sample, through every case of the
// anti-aliaser: silence, steps, near-equal and repeated values, signed zeros, non-finite samples, amount
// changes, a reset halfway and runs longer than what was prepared.
TEST (Drive, PreparedRunsEqualProcessingSampleBySample)
{
    constexpr int ringSize = 512, hop = 128, hops = 40;

    // Each case maps the sample index (and the two samples before) to the next ring sample.
    struct Case
    {
        const char* name;
        float (*signal) (int i, float previous, float beforePrevious, std::mt19937& gen);
    };

    const Case cases[] = {
        { "noise", [] (int, float, float, std::mt19937& gen) { return noise (gen, 1.0f); } },
        { "loud", [] (int i, float, float, std::mt19937& gen) { return 60.0f * std::sin (0.01f * (float) i) + noise (gen, 1.0f); } },
        // Silences and bursts repeating every 131 samples, so their edges fall on every place in a hop.
        { "silence and bursts", [] (int i, float, float, std::mt19937& gen) { return i % 131 < 61 ? 0.0f : noise (gen, 0.5f); } },
        // Just before, at and just after each hop's start, a repeat of the sample before or the one before that.
        { "repeats at hop edges", [] (int i, float previous, float beforePrevious, std::mt19937& gen)
          {
              if (i % 128 != (126 + (i / 128) % 5) % 128)
                  return noise (gen, 1.0f);
              return (i / 640) % 2 == 0 ? previous : beforePrevious;
          } },
        { "steps and near-equal values", [] (int i, float, float, std::mt19937&) { return (i / 37) % 3 == 0 ? 0.3f : 0.3f + 2.0e-6f * (float) (i % 5); } },
        { "signed zeros and tiny values", [] (int i, float, float, std::mt19937&) { return i % 3 == 0 ? -0.0f : (i % 3 == 1 ? 0.0f : 1.0e-30f * (float) (i % 7)); } },
        { "non-finite samples", [] (int i, float, float, std::mt19937& gen)
          {
              if (i % 97 == 13)
                  return std::numeric_limits<float>::quiet_NaN();
              if (i % 131 == 7)
                  return -std::numeric_limits<float>::infinity();
              return noise (gen, 2.0f);
          } },
    };

    for (const auto& c : cases)
        for (int variant = 0; variant < 4; ++variant)
        {
            std::mt19937 gen (3);
            DriveStage ref, run;
            ref.prepare (48000.0);
            run.prepare (48000.0);
            ref.reset();
            run.reset();
            std::vector<float> ring ((size_t) ringSize, 0.0f);
            int sample = 0;

            for (int h = 0; h < hops; ++h)
            {
                const int start = (h * hop) % ringSize;
                float a = h % 5 == 4 ? 1.0f : 0.55f;

                for (int j = 0; j < hop; ++j, ++sample)
                    ring[(size_t) (start + j)] = c.signal (sample, ring[(size_t) ((start + j + ringSize - 1) % ringSize)], ring[(size_t) ((start + j + ringSize - 2) % ringSize)], gen);

                // Variant 3 prepares fewer samples than the hop consumes.
                run.prepareAhead (ring.data(), ringSize, start, variant == 3 ? hop / 2 : hop, a);

                std::vector<float> y ((size_t) hop), expected ((size_t) hop);

                for (int j = 0; j < hop; ++j)
                    y[(size_t) j] = expected[(size_t) j] = 0.01f * (float) j;

                // Runs of uneven length; variant 1 changes the amount halfway, variant 2 resets both halfway.
                const int pieces[] = { 1, 7, 20, 36, 64 };
                int done = 0;

                for (int n : pieces)
                {
                    if (done == hop / 2 && variant == 1)
                        a = 0.3f;

                    if (done == hop / 2 && variant == 2)
                    {
                        ref.reset();
                        run.reset();
                    }

                    const float* w = ring.data() + start + done;
                    run.processRun (w, y.data() + done, n, a);

                    for (int j = done; j < done + n; ++j)
                    {
                        const float x = ring[(size_t) (start + j)];
                        expected[(size_t) j] = expected[(size_t) j] + ref.process (x, a) - x;
                    }

                    done += n;
                }

                ASSERT_EQ (done, hop);

                for (int j = 0; j < hop; ++j)
                {
                    const float e = expected[(size_t) j], g = y[(size_t) j];
                    ASSERT_TRUE ((std::isnan (e) && std::isnan (g)) || std::memcmp (&e, &g, sizeof (float)) == 0)
                        << c.name << ", variant " << variant << ", hop " << h << ", sample " << j << ": " << e << " vs " << g;
                }
            }
        }
}

} // namespace
