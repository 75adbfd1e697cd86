/*
 * Pins down the lane generators and the table tools built on them: the seeded random source, the
 * nine generator shapes, the preset menu tables, the table transforms and the factory curves. Each
 * is checked against values computed here by hand or by a matching formula. The later cases run
 * the same functions through the lane model of a LaneFixture. They check that generating a lane
 * stores both a table and an attached generator, that rendering follows the generator until it is
 * detached, and that generator settings are clamped when they are stored.
 */
#include "support/LaneFakes.h"

#include "model/LaneGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace vesk;
using vesk::test::LaneFixture;

// Exact values for fixed seeds and indices catch any change to the random sequence, which would
// shift every random shape and saved seed.
TEST (GeneratorRandom, KnownValues)
{
    EXPECT_EQ (generatorRandom (0, 0), -1.0f);
    EXPECT_NEAR (generatorRandom (2463534242u, 0), -0.755451, 1.0e-6);
    EXPECT_NEAR (generatorRandom (2463534242u, 1), -0.439192, 1.0e-6);
    // A negative index gives the same value as index 0 with the seed moved on by three times the
    // constant, so negative indices stay defined.
    EXPECT_EQ (generatorRandom (77, -3), generatorRandom (77u + 3u * 1640531535u, 0));
}

// Each shape maps x in 0..1 to -1..1, with cycles repeats across the range and seed used only by
// the random shapes.
TEST (GeneratorShapes, ValuesAtStatedPositions)
{
    const uint32_t seed = 12345u;
    // r0 and r1 are the first two random values; the random shapes are expected to take their
    // levels from these.
    const float r0 = generatorRandom (seed, 0), r1 = generatorRandom (seed, 1);

    struct Case
    {
        int shape, cycles;
        float x, expected;
    };

    // Worked ramp case: with one cycle, x = 0.75 gives -1 + 2 * 0.75 = 0.5. Square with two cycles
    // is low in the first half of each cycle, so 0.2 (phase 0.4) is -1 and 0.3 (phase 0.6) is +1.
    const Case cases[] = {
        { shapeSine, 1, 0.0f, -1.0f },
        { shapeSine, 1, 0.5f, 1.0f },
        { shapeSine, 2, 0.25f, 1.0f },
        { shapeTriangle, 1, 0.0f, 1.0f },
        { shapeTriangle, 1, 0.5f, -1.0f },
        { shapeTriangle, 1, 0.25f, 0.0f },
        { shapeRampUp, 1, 0.0f, -1.0f },
        { shapeRampUp, 1, 0.75f, 0.5f },
        { shapeRampUp, 1, 1.0f, -1.0f }, // wraps at the end
        { shapeRampDown, 1, 0.25f, 0.5f },
        { shapeSquare, 2, 0.2f, -1.0f },
        { shapeSquare, 2, 0.3f, 1.0f },
        { shapeSmoothRandom, 1, 0.0f, r0 },
        { shapeSmoothRandom, 1, 1.0f, r1 },
        { shapeSmoothRandom, 1, 0.5f, 0.5f * (r0 + r1) },
        { shapeSmoothRandom, 40, 1.0f / 32.0f, r1 }, // limited to 32 segments
        { shapeStairs, 4, 0.0f, -1.0f },
        { shapeStairs, 4, 0.3f, -1.0f / 3.0f },
        { shapeStairs, 4, 0.6f, 1.0f / 3.0f },
        { shapeStairs, 4, 1.0f, 1.0f },
        { shapeStairs, 1, 0.7f, 1.0f }, // at least 2 levels
        { shapeSampleHold, 1, 0.49f, r0 }, // two steps
        { shapeSampleHold, 1, 0.5f, r1 },
        { shapeSampleHold, 1, 1.0f, r1 },
        { 99, 1, 0.0f, -1.0f }, // unknown shape: Sine
        { shapeRampUp, -3, 0.25f, -0.5f }, // cycles below 1 act as 1
        { shapeRampUp, 1, 7.0f, -1.0f }, // x clamped
    };

    for (auto c : cases)
        EXPECT_NEAR (evaluateGeneratorShape (c.shape, c.cycles, c.x, seed), c.expected, 1.0e-5f)
            << "shape " << c.shape << " cycles " << c.cycles << " x " << c.x;

    // A huge cycle count near the int limit must not overflow into NaN or infinity for any shape
    // index 0..8.
    for (int shape = 0; shape < 9; ++shape)
        EXPECT_TRUE (std::isfinite (evaluateGeneratorShape (shape, 2147483647, 0.999f, seed)));
}

// generateLaneTable fills 128 points in 0..1 for each menu index; indices -1 and 9 lie outside the
// menu and fall back to the plain rising ramp.
TEST (GenerateTables, EveryMenuEntry)
{
    const float points[9] = { 0.1f, 0.9f, 0.2f, 0.8f, 0.3f, 0.7f, 0.4f, 0.6f, 0.5f };

    auto expected = [&] (int index, int i) -> float
    {
        // Point i sits at x = i / 127, so point 0 is x = 0 and point 127 is x = 1.
        const float x = (float) i / 127.0f;

        switch (index)
        {
            case 0:
                return x;
            case 1:
                return 1.0f - x;
            case 2:
                return std::abs (x - 0.5f) * 2.0f;
            case 3:
                return 0.5f - 0.5f * std::cos (6.2831855f * x);
            case 4:
                return 0.5f - 0.5f * std::cos (2.0f * 6.2831855f * x);
            case 5:
                // Four levels 0, 1/3, 2/3 and 1; the fmin keeps x = 1 on the top level instead of
                // a fifth step.
                return std::floor (std::fmin (x, 0.999f) * 4.0f) / 3.0f;
            case 6:
            {
                // Nine points joined by eight straight segments; k is capped at 8 so that i = 127
                // (q = 8) returns points[8] = 0.5 without reading past the array.
                const float q = 8.0f * x;
                const int k = std::min ((int) q, 8);
                return points[k] + (points[std::min (k + 1, 8)] - points[k]) * (q - (float) k);
            }
            case 7:
                // Square in two cycles: low in the first and third quarters, high in the others,
                // and low again at the last point because x = 1 wraps back to phase 0.
                return x < 0.25f || (x >= 0.5f && x < 0.75f) || i == 127 ? 0.0f : 1.0f; // wraps at x = 1
            case 8:
                // Eight held steps drawn from seed 9, moved from -1..1 into 0..1; the step index
                // is capped at 7 so x = 1 stays on the last step.
                return 0.5f + 0.5f * generatorRandom (9u, std::min ((int) (8.0f * x), 7));
            default:
                return x;
        }
    };

    for (int index = -1; index <= 9; ++index)
    {
        float t[128];
        generateLaneTable (t, index, 9u, points);

        for (int i = 0; i < 128; ++i)
            ASSERT_NEAR (t[i], expected (index, i), 2.0e-6f) << "index " << index << " point " << i;
    }

    // A preset number selects a shape and writes its cycle count through the reference; an unknown
    // preset gives Sine with one cycle.
    int cycles = 0;
    EXPECT_EQ (generatorForPreset (5, cycles), shapeStairs);
    EXPECT_EQ (cycles, 4);
    EXPECT_EQ (generatorForPreset (8, cycles), shapeSampleHold);
    EXPECT_EQ (cycles, 8);
    EXPECT_EQ (generatorForPreset (42, cycles), shapeSine);
    EXPECT_EQ (cycles, 1);
}

// Menu 4 (two raised-cosine cycles) must render exactly its stored table, start at 0, and leave
// the lane drawn with a Sine generator attached.
TEST (GenerateLane, SineTwiceMatchesItsGeneratorAndRandomKeepsNinePoints)
{
    LaneFixture f;
    f.model.generateLane (Lane::feedback, 4);
    float rendered[128];
    f.model.renderFeedbackLane (rendered, 128);

    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (rendered[i], f.model.laneTable (Lane::feedback)[i]);

    EXPECT_NEAR (f.model.laneTable (Lane::feedback)[0], 0.0f, 1.0e-6f);
    EXPECT_EQ (f.model.getLaneGeneratorShape (Lane::feedback), shapeSine);
    EXPECT_TRUE (f.model.isLaneDrawn (Lane::feedback));

    // Menu 6 stores a SmoothRandom generator with four cycles and a fresh odd seed.
    f.model.generateLane (Lane::shimmer, 6);
    const auto& g = f.model.getState().generator (Lane::shimmer);
    EXPECT_EQ (g.shape, shapeSmoothRandom);
    EXPECT_EQ (g.cycles, 4);
    EXPECT_EQ (g.seed & 1u, 1u);

    // The table holds nine points joined linearly: inside the first segment it is a straight line.
    const float* t = f.model.laneTable (Lane::shimmer);
    // Each of the eight segments spans about 15.9 points, so indices 0, 4, 8 and 12 all lie on the
    // first segment and must fall on one line.
    EXPECT_NEAR (t[8] - t[0], 2.0f * (t[4] - t[0]), 1.0e-6f);
    EXPECT_NEAR (t[12] - t[0], 3.0f * (t[4] - t[0]), 1.0e-6f);

    float r[128];
    f.model.renderShimmerLane (r, 128);
    // While the generator is attached the render starts at its first random level mapped into
    // 0..1, not at the stored table.
    EXPECT_NEAR (r[0], 0.5f + 0.5f * generatorRandom (g.seed, 0), 1.0e-6f);

    // Once detached, the render falls back to the stored table point by point.
    f.model.detachLaneGenerator (Lane::shimmer);
    f.model.renderShimmerLane (r, 128);

    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR (r[i], t[i], 1.0e-6f);
}

// transformLaneTable writes 128 output points from the input table by operation number; -1 and 10
// are unknown and copy the input unchanged.
TEST (Transforms, EveryOperation)
{
    float in[128];

    // The input repeats seven levels between 0.3 and 0.7, so every operation below stays inside
    // 0..1 and nothing is clipped.
    for (int i = 0; i < 128; ++i)
        in[i] = 0.3f + 0.4f * (float) (i % 7) / 6.0f;

    const float mean = std::accumulate (in, in + 128, 0.0f) * (1.0f / 128.0f);
    // The six kept points of the simplify operation, spread about evenly over 0..127.
    const int simple[6] = { 0, 25, 51, 76, 102, 127 };

    for (int op = -1; op <= 10; ++op)
    {
        float out[128];
        transformLaneTable (out, in, op);

        for (int i = 0; i < 128; ++i)
        {
            const float x = (float) i / 127.0f;
            float e = in[i];

            switch (op)
            {
                case 0:
                    e = 1.0f - in[i];
                    break;
                case 1:
                    e = in[127 - i];
                    break;
                case 2:
                    // Operations 2 and 3 halve or double each point's distance from the table
                    // mean, so the mean stays put.
                    e = (in[i] - mean) * 0.5f + mean;
                    break;
                case 3:
                    e = (in[i] - mean) * 2.0f + mean;
                    break;
                case 4:
                    e = in[i] + (x - 0.5f) * 0.3f;
                    break;
                case 5:
                    e = in[i] - (x - 0.5f) * 0.3f;
                    break;
                case 6:
                    e = in[i] + 0.1f;
                    break;
                case 7:
                    e = in[i] - 0.1f;
                    break;
                case 8:
                    // The smoothing kernel is 1-2-1; at the ends the missing neighbour is replaced
                    // by the end point itself.
                    e = 0.25f * in[std::max (i - 1, 0)] + 0.5f * in[i] + 0.25f * in[std::min (i + 1, 127)];
                    break;
                case 9:
                {
                    // Worked case: i = 127 gives q = 5 and k = k1 = 5, so the last point equals
                    // in[127].
                    const float q = 5.0f * x;
                    const int k = std::min ((int) q, 5);
                    const int k1 = std::min (k + 1, 5);
                    e = in[simple[k]] + (in[simple[k1]] - in[simple[k]]) * (q - (float) k);
                    break;
                }
                default:
                    break;
            }

            ASSERT_NEAR (out[i], e, 1.0e-5f) << "op " << op << " point " << i;
        }
    }

    // SCALE - twice keeps the mean; the same table as input and output is refused.
    LaneFixture f;
    f.model.setLaneTable (Lane::level, in);
    // Scaling down twice leaves a quarter of each point's distance from the mean, as the next
    // check works out for point 3.
    f.model.transformLane (Lane::level, 2);
    f.model.transformLane (Lane::level, 2);
    const float* t = f.model.laneTable (Lane::level);
    EXPECT_NEAR (std::accumulate (t, t + 128, 0.0f) / 128.0f, mean, 1.0e-5f);
    EXPECT_NEAR (t[3], (in[3] - mean) * 0.25f + mean, 1.0e-5f);

    // SCALE + on a table spanning 0..1 clips at the commit.
    f.rampLane (Lane::level);
    f.model.transformLane (Lane::level, 3);
    EXPECT_EQ (f.model.laneTable (Lane::level)[0], 0.0f);
    EXPECT_EQ (f.model.laneTable (Lane::level)[127], 1.0f);
}

// fillFactoryCurve fills a table from a curve type and an amount; the cases below use amount 1
// unless they set one.
TEST (FactoryCurves, Shapes)
{
    float t[128];
    fillFactoryCurve (t, 2, 0.5f);
    EXPECT_NEAR (t[127], 0.6667f, 1.0e-4f);

    fillFactoryCurve (t, 2, 0.8f);
    EXPECT_EQ (t[0], 0.0f);
    EXPECT_NEAR (t[40], 0.2667f, 1.0e-4f);
    EXPECT_NEAR (t[70], 0.5333f, 1.0e-4f);
    EXPECT_NEAR (t[100], 0.8f, 1.0e-6f);
    EXPECT_EQ (t[127], 1.0f);

    struct Case
    {
        int type;
        int i;
        float expected;
    };

    const Case cases[] = {
        { 1, 0, 1.0f },
        { 1, 127, 1.0f },
        { 1, 32, std::abs (64.0f / 127.0f - 1.0f) },
        { 3, 0, 0.0f },
        { 3, 21, 0.5f * (1.0f - std::cos (6.0f * 3.14159265f * 21.0f / 127.0f)) },
        { 4, 0, std::exp (-12.5f) },
        { 4, 64, std::exp (-0.5f * std::pow ((64.0f / 127.0f - 0.5f) / 0.1f, 2.0f)) },
        { 5, 64, 64.0f / 127.0f },
        { 0, 0, 1.0f },
        { 6, 127, 0.0f },
        { -3, 64, 63.0f / 127.0f },
    };

    for (auto c : cases)
    {
        fillFactoryCurve (t, c.type, 1.0f);
        EXPECT_NEAR (t[c.i], c.expected, 1.0e-5f) << "type " << c.type;
    }

    // Amounts above 1 are clamped to 1, so the rising type 5 still ends at 1.
    fillFactoryCurve (t, 5, 7.0f); // amount clamped to 1
    EXPECT_EQ (t[127], 1.0f);
    // A NaN amount acts as 0 and leaves the end of the curve at 0.
    fillFactoryCurve (t, 5, std::nanf (""));
    EXPECT_EQ (t[127], 0.0f);
}

// setLaneGenerator clamps and stores cycles and depth, and getLaneGenerator reports whether a
// generator is attached.
TEST (LaneGenerators, SetPresetGetDetachAndHandles)
{
    LaneFixture f;

    struct Case
    {
        int cycles;
        float depth;
        int storedCycles;
        float storedDepth;
    };

    // Cycles are kept within 1..16 and depth within 0..1; a NaN depth is stored as 0.
    for (auto c : { Case { 0, 0.5f, 1, 0.5f }, Case { 20, 2.0f, 16, 1.0f }, Case { 7, -1.0f, 7, 0.0f }, Case { 3, std::nanf (""), 3, 0.0f } })
    {
        f.model.setLaneGenerator (Lane::mod, c.cycles, c.depth);
        int cycles = 0;
        float depth = -1.0f;
        EXPECT_TRUE (f.model.getLaneGenerator (Lane::mod, cycles, depth));
        EXPECT_EQ (cycles, c.storedCycles);
        EXPECT_EQ (depth, c.storedDepth);
        EXPECT_FALSE (f.model.isNodesMode (Lane::mod));
    }

    f.model.setLaneGenerator (Lane::mod, 1, 0.5f);
    // With depth 0.5 the two depth handles sit at 0.5 plus or minus half the depth.
    EXPECT_EQ (f.model.generatorDepthHandleY (Lane::mod, 0.3f, true), 0.75f);
    EXPECT_EQ (f.model.generatorDepthHandleY (Lane::mod, 0.3f, false), 0.25f);
    f.model.detachLaneGenerator (Lane::mod);
    // With no generator attached, the upper handle reads 1.
    EXPECT_EQ (f.model.generatorDepthHandleY (Lane::mod, 0.3f, true), 1.0f);

    // The preset only sets the generator.
    const auto before = f.model.getState().curves (Lane::pan).live;
    // Preset 8 attaches Sample and Hold with an odd seed but leaves the live table untouched and
    // the lane undrawn.
    f.model.setLaneGeneratorPreset (Lane::pan, 8);
    EXPECT_EQ (f.model.getLaneGeneratorShape (Lane::pan), shapeSampleHold);
    EXPECT_EQ (f.model.getState().generator (Lane::pan).seed & 1u, 1u);
    EXPECT_EQ (f.model.getState().curves (Lane::pan).live, before);
    EXPECT_FALSE (f.model.isLaneDrawn (Lane::pan));
}
