#include "engine/DspHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vesk
{
namespace
{

constexpr float pi = 3.14159265358979323846f;

std::array<float, 128> squareRamp()
{
    std::array<float, 128> v {};

    for (int i = 0; i < 128; ++i)
        v[(size_t) i] = ((float) i / 127.0f) * ((float) i / 127.0f);

    return v;
}

TEST (EvalCurve128, HitsTablePointsAndClampsOutsideTheTable)
{
    auto v = squareRamp();
    v[40] = 0.9f; // a local maximum among rising points

    for (int i = 0; i <= 127; ++i)
        EXPECT_FLOAT_EQ (evalCurve128 (v.data(), (float) i), v[(size_t) i]) << "at " << i;

    EXPECT_FLOAT_EQ (evalCurve128 (v.data(), -3.0f), v[0]);
    EXPECT_FLOAT_EQ (evalCurve128 (v.data(), 127.0f), v[127]);
    EXPECT_FLOAT_EQ (evalCurve128 (v.data(), 500.0f), v[127]);
}

TEST (EvalCurve128, ReadsNothingOutsideItsTable)
{
    // The table between guards that would poison any value read from them, even one weighted by 0.
    constexpr float poison = std::numeric_limits<float>::quiet_NaN();
    std::array<float, 128 + 4> guarded {};
    guarded.fill (poison);
    const auto v = squareRamp();
    std::copy (v.begin(), v.end(), guarded.begin() + 2);
    const float* table = guarded.data() + 2;

    const float ends[] = { -3.0f, 0.0f, 0.25f, 1.0f, 125.5f, 126.0f, 126.75f, 127.0f, 127.5f, 500.0f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    for (float x : ends)
        EXPECT_TRUE (std::isfinite (evalCurve128 (table, x))) << "at " << x;

    EXPECT_EQ (evalCurve128 (table, 0.0f), v[0]);
    EXPECT_EQ (evalCurve128 (table, 126.0f), v[126]);
    EXPECT_EQ (evalCurve128 (table, 127.0f), v[127]);
    EXPECT_EQ (evalCurve128 (table, 500.0f), v[127]);
}

TEST (EvalCurve128, MatchesTheMonotoneCubicOnASquareRamp)
{
    const auto v = squareRamp();
    EXPECT_NEAR (evalCurve128 (v.data(), 10.5f), 0.0068354784f, 1.0e-8f);
    EXPECT_NEAR (evalCurve128 (v.data(), 126.5f), 0.9921492f, 1.0e-6f);
}

TEST (EvalCurve128, FlatLinearAndPeakSegmentsDoNotOvershoot)
{
    std::array<float, 128> v {};

    for (int i = 0; i < 128; ++i)
        v[(size_t) i] = 0.25f + 0.004f * (float) i; // straight line

    v[60] = v[61] = v[62] = 0.5f; // a flat run inside it
    v[90] = 0.95f; // a peak: neighbours 0.61 and 0.614

    for (float x = 0.0f; x <= 127.0f; x += 0.125f)
    {
        const float y = evalCurve128 (v.data(), x);

        if (x > 0.0f && x < 58.0f)
        {
            EXPECT_NEAR (y, 0.25f + 0.004f * x, 1.0e-6f) << "linear at " << x;
        }

        if (x >= 60.0f && x <= 62.0f)
        {
            EXPECT_FLOAT_EQ (y, 0.5f) << "flat at " << x;
        }

        if (x >= 89.0f && x <= 91.0f)
        {
            EXPECT_LE (y, 0.95f) << "no overshoot at " << x;
        }
    }
}

TEST (LfoShapeValue, SineTriangleAndUnknownShapes)
{
    float held = 0.0f, target = 0.0f;
    uint32_t state = 1u;

    EXPECT_NEAR (lfoShapeValue (lfoTriangle, pi * 0.5f, false, &held, &target, &state), 1.0f, 1.0e-6f);
    EXPECT_NEAR (lfoShapeValue (lfoTriangle, pi, false, &held, &target, &state), 0.0f, 1.0e-6f);
    EXPECT_NEAR (lfoShapeValue (lfoTriangle, 1.5f * pi, false, &held, &target, &state), -1.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (lfoShapeValue (lfoSine, 1.0f, false, &held, &target, &state), std::sin (1.0f));
    EXPECT_FLOAT_EQ (lfoShapeValue (7, 1.0f, false, &held, &target, &state), std::sin (1.0f));
    EXPECT_EQ (state, 1u); // no draws for these shapes
}

TEST (LfoShapeValue, SampleAndHoldDrawsOnlyWhenWrapped)
{
    float held = 0.0f, target = 0.0f;
    uint32_t state = 0x9E3779B9u;

    const float first = lfoShapeValue (lfoSampleHold, 0.1f, true, &held, &target, &state);
    EXPECT_NEAR (first, -0.4780017f, 1.0e-7f);
    EXPECT_EQ (state, 0x42D0D7C4u);

    for (float phase = 0.2f; phase < 6.2f; phase += 0.5f)
        EXPECT_FLOAT_EQ (lfoShapeValue (lfoSampleHold, phase, false, &held, &target, &state), first);

    EXPECT_NE (lfoShapeValue (lfoSampleHold, 0.05f, true, &held, &target, &state), first);
}

TEST (LfoShapeValue, RandomGlidesFromHeldToTargetAcrossTheCycle)
{
    float held = 0.0f, target = 0.0f;
    uint32_t state = 0xB5297A4Du;

    lfoShapeValue (lfoRandom, 0.0f, true, &held, &target, &state);
    EXPECT_FLOAT_EQ (held, 0.0f);
    EXPECT_NEAR (target, 0.8108472f, 1.0e-7f);

    EXPECT_FLOAT_EQ (lfoShapeValue (lfoRandom, 0.0f, false, &held, &target, &state), 0.0f);
    EXPECT_NEAR (lfoShapeValue (lfoRandom, 3.1415927f, false, &held, &target, &state), 0.5f * target, 1.0e-6f);
    EXPECT_NEAR (lfoShapeValue (lfoRandom, 6.2831855f, false, &held, &target, &state), target, 1.0e-6f);

    // The next wrap starts from the reached value.
    const float reached = target;
    lfoShapeValue (lfoRandom, 0.0f, true, &held, &target, &state);
    EXPECT_FLOAT_EQ (held, reached);
}

TEST (BesselI0, KnownValues)
{
    EXPECT_DOUBLE_EQ (besselI0 (0.0), 1.0);
    EXPECT_NEAR (besselI0 (8.0), 427.56411572180474, 1.0e-9);
    EXPECT_NEAR (besselI0 (1.0), 1.2660658777520082, 1.0e-14);

    // The window's form, given the square, is the same series.
    EXPECT_EQ (besselI0OfSquare (64.0), besselI0 (8.0));
    EXPECT_NEAR (besselI0OfSquare (1.0), 1.2660658777520082, 1.0e-14);
}

TEST (RandomCurves, SeededValuesAreReproducedAtEverySize)
{
    for (int numValues : { 257, 513, 1025 })
    {
        std::vector<float> a ((size_t) numValues);
        makeRandomCurve (a.data(), numValues, 662151603u, 1.0f);
        const int last = numValues - 1;

        EXPECT_NEAR (a[0], -1.603413f, 2.0e-6f);
        EXPECT_NEAR (a[(size_t) (last / 4)], 0.405506f, 2.0e-6f);
        EXPECT_NEAR (a[(size_t) (last / 2)], 0.872020f, 2.0e-6f);
        EXPECT_NEAR (a[(size_t) last], 1.446885f, 2.0e-6f);

        for (auto v : a)
            EXPECT_LE (std::abs (v), pi);
    }

    std::array<float, 257> b {};
    makeRandomCurve (b.data(), 257, 0xA5C3F17Bu, 1.5f);
    EXPECT_NEAR (b[0], -2.053609f, 2.0e-6f);
}

TEST (RandomCurves, CurveParametersAndScale)
{
    float a[6], f[6], p[6];
    EXPECT_NEAR (randomCurveParams (1592594996u, 1.0f, a, f, p), 1.2585710f, 1.0e-6f);

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_GE (f[i], 1.0f + (float) i);
        EXPECT_LT (f[i], 1.5f + (float) i);
        EXPECT_GE (a[i], 0.5f);
        EXPECT_LT (a[i], 0.75f);
        EXPECT_GE (p[i], -pi);
        EXPECT_LE (p[i], 0.0f);
    }

    EXPECT_NEAR (randomCurveParams (3007250449u, 1.5f, a, f, p), 1.3211589f, 1.0e-6f);
}

} // namespace
} // namespace vesk
