#include "engine/CutReverseTables.h"
#include "engine/CutWeightStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace vesk;

TEST (CutWeights, EdgeCases)
{
    std::vector<float> w (257);

    // 48 kHz / 512: bin width 93.75 Hz.
    buildCutWeights (w.data(), 512, 48000.0, 20.5f, 19990.0f);
    for (auto v : w)
        EXPECT_EQ (v, 1.0f);

    buildCutWeights (w.data(), 512, 48000.0, 93.75f, 20000.0f);
    EXPECT_EQ (w[0], 0.0f);
    EXPECT_NEAR (w[1], 0.5f, 1e-7f);
    EXPECT_NEAR (w[10], 100.0f / 101.0f, 1e-6f);

    buildCutWeights (w.data(), 512, 48000.0, 20.0f, 9375.0f);
    EXPECT_EQ (w[0], 1.0f);
    EXPECT_NEAR (w[100], 0.5f, 1e-7f);
    EXPECT_NEAR (w[200], 0.2f, 1e-7f);

    // Both cuts multiply.
    buildCutWeights (w.data(), 512, 48000.0, 93.75f, 9375.0f);
    EXPECT_NEAR (w[1], 0.5f * (1.0f / 1.0001f), 1e-6f);

    // A non-finite frequency switches that cut off instead of poisoning the table.
    buildCutWeights (w.data(), 512, 48000.0, std::numeric_limits<float>::quiet_NaN(), 20000.0f);
    for (auto v : w)
        EXPECT_EQ (v, 1.0f);
}

TEST (CutWeights, StageSnapsOnThenGlides)
{
    CutWeightStage<9> stage;
    stage.updateIfChanged (48000.0, 93.75f, 20000.0f);
    EXPECT_TRUE (stage.prepareHop (93.75f, 20000.0f, 0.25f));
    EXPECT_EQ (stage.weights[1], stage.target[1]); // snapped

    stage.updateIfChanged (48000.0, 20.0f, 20000.0f); // off: target 1
    EXPECT_FALSE (stage.prepareHop (20.0f, 20000.0f, 0.25f));

    stage.updateIfChanged (48000.0, 187.5f, 20000.0f);
    EXPECT_TRUE (stage.prepareHop (187.5f, 20000.0f, 0.25f));
    EXPECT_NEAR (stage.weights[2], 0.5f, 1e-7f); // switched on again: snaps

    stage.updateIfChanged (48000.0, 93.75f, 20000.0f);
    stage.prepareHop (93.75f, 20000.0f, 0.25f);
    const float expected = 0.2f + (0.5f - 0.2f) * 0.25f; // bin 1 target 0.5 from 0.2 (=1/5)
    EXPECT_NEAR (stage.weights[1], expected, 1e-6f);

    // NaN compares as changed and rebuilds.
    stage.updateIfChanged (48000.0, std::numeric_limits<float>::quiet_NaN(), 20000.0f);
    EXPECT_TRUE (std::isnan (stage.cacheLo));
}

TEST (ReverseSplit, RaisedCosineFromTheSplit)
{
    for (int n : { 512, 1024, 2048 })
    {
        std::vector<float> hi ((size_t) n / 2 + 1), lo ((size_t) n / 2 + 1);
        buildReverseSplitTable (hi.data(), n, 48000.0, 800.0f, 0);
        buildReverseSplitTable (lo.data(), n, 48000.0, 800.0f, 1);

        float previous = 0.0f;

        for (int k = 0; k <= n / 2; ++k)
        {
            const double f = (double) k * 48000.0 / n;

            if (f <= 800.0)
            {
                EXPECT_EQ (hi[(size_t) k], 0.0f);
            }

            if (f >= 1360.0)
            {
                EXPECT_EQ (hi[(size_t) k], 1.0f);
            }

            EXPECT_GE (hi[(size_t) k], previous);
            previous = hi[(size_t) k];
            EXPECT_NEAR (lo[(size_t) k], 1.0f - hi[(size_t) k], 1e-7f);
        }
    }

    // 1080 Hz is the middle of the rise: bin 45 at 48 kHz / 2000 Hz grid is not available, use 43.2 kHz / 1024.
    std::vector<float> t (513);
    buildReverseSplitTable (t.data(), 1024, 44236.8, 800.0f, 0); // bin 25 = 1080 Hz
    EXPECT_NEAR (t[25], 0.5f, 1e-5f);
}

TEST (ReverseSplit, TransitionSpansAtLeastThreeBinsAndBadInputIsZero)
{
    std::vector<float> t (257);
    buildReverseSplitTable (t.data(), 512, 48000.0, 10.0f, 0); // top = 10 + 281.25
    EXPECT_EQ (t[0], 0.0f);
    EXPECT_GT (t[1], 0.0f);
    EXPECT_LT (t[3], 1.0f);
    EXPECT_EQ (t[4], 1.0f);

    std::vector<float> neg (257), zero (257), nan (257);
    buildReverseSplitTable (neg.data(), 512, 48000.0, -50.0f, 0);
    buildReverseSplitTable (zero.data(), 512, 48000.0, 0.0f, 0);
    buildReverseSplitTable (nan.data(), 512, 48000.0, std::numeric_limits<float>::quiet_NaN(), 0);
    EXPECT_EQ (neg, zero);
    EXPECT_EQ (nan, zero);
}

} // namespace
