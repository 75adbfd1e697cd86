/*
 * Computes the shapes the lane tools write: periodic and random generator shapes in -1..1, their
 * lane values around 0.5 scaled by depth, the GENERATE menu's presets and tables, the TRANSFORM
 * operations and the factory curves. Each function only writes the table it is given. The random
 * shapes draw from generatorRandom, so one seed always gives the same curve. Positions run 0..1
 * over a 128-point table, with point i at i / 127.
 */
#include "model/LaneGenerator.h"

#include "model/FiniteClamp.h"

#include <cmath>

namespace vesk
{

namespace
{
// 2π as a float, used by Sine and by the factory humps.
constexpr float twoPi = 6.2831855f;

int clampInt (int v, int lo, int hi) noexcept { return v < lo ? lo : (v > hi ? hi : v); }

/** floor of a finite float, limited to what an int holds. */
int floorToInt (float v, int lo, int hi) noexcept
{
    const float f = std::floor (v);

    // The negated test also sends NaN to lo, because every comparison with NaN is false.
    if (! (f >= (float) lo))
        return lo;

    // Values at or above hi return before the cast, so the cast never sees a float outside int
    // range.
    if (f >= (float) hi)
        return hi;

    return (int) f;
}
} // namespace

float generatorRandom (uint32_t seed, int k) noexcept
{
    // Each k moves the seed by a multiple of the constant; the three xorshift steps (13, 17, 5)
    // then mix the bits.
    uint32_t h = seed - (uint32_t) k * 1640531535u;
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
    // The low 24 bits, 0..16777215, are divided by their maximum to give 0..1 and then mapped to
    // -1..1: 0 gives -1 and 16777215 gives 1.
    return (float) (h & 0xFFFFFFu) / 16777215.0f * 2.0f - 1.0f;
}

float evaluateGeneratorShape (int shape, int cycles, float x, uint32_t seed) noexcept
{
    // Periodic shapes take at least one cycle. p is the position in cycles and f its fraction:
    // cycles 3 and x 0.5 give p 1.5 and f 0.5.
    const int n = cycles > 1 ? cycles : 1;
    const float c = clampUnit (x);
    const float p = (float) n * c;
    const float f = p - std::floor (p);

    switch (shape)
    {
        case shapeTriangle:
            // Starts at the top: f 0 gives 1, f 0.5 gives -1, and f near 1 climbs back toward 1.
            return std::abs (f - 0.5f) * 4.0f - 1.0f;

        case shapeRampUp:
            return 2.0f * f - 1.0f;

        case shapeRampDown:
            return 1.0f - 2.0f * f;

        case shapeSquare:
            return f < 0.5f ? -1.0f : 1.0f;

        case shapeSmoothRandom:
        {
            // s + 1 random points, numbered 0..s, sit at multiples of 1 / s and are joined
            // linearly. With cycles 4 and x 0.3, q is 1.2 and k is 1, so the value lies 20% of the
            // way from point 1 to point 2. At x 1, k is 4 and both ends read point 4.
            const int s = clampInt (cycles, 1, 32);
            const float q = (float) s * c;
            const int k = floorToInt (q, 0, s);
            const float a = generatorRandom (seed, k);
            const float b = generatorRandom (seed, k + 1 < s ? k + 1 : s);
            return a + (b - a) * (q - (float) k);
        }

        case shapeStairs:
        {
            // g levels run from -1 to 1, and 0.9999 keeps x = 1 on the last step. With cycles 4, x
            // 0.5 gives j 2 and value 2 * 2 / 3 - 1 = 0.333; x 1 gives j 3 and value 1.
            const int g = cycles > 2 ? cycles : 2;
            const float j = std::floor (std::fmin (c, 0.9999f) * (float) g);
            return 2.0f * j / (float) (g - 1) - 1.0f;
        }

        case shapeSampleHold:
        {
            const int g = clampInt (cycles, 2, 64);
            // Each step has one random value. The limit g - 1 keeps x = 1 in the last step instead
            // of starting a new one.
            const int k = floorToInt ((float) g * c, 0, g - 1);
            return generatorRandom (seed, k);
        }

        case shapeSine:
        default:
            // Minus cosine starts each cycle at -1, so at full depth the lane value starts at 0.
            return -std::cos (twoPi * p);
    }
}

float generatorLaneValue (const LaneGenerator& generator, float x) noexcept
{
    const float depth = clampUnit (generator.depth);
    // Depth scales the swing around 0.5: depth 0.5 with shape value -1 gives 0.25.
    return clampUnit (0.5f + depth * 0.5f * evaluateGeneratorShape (generator.shape, generator.cycles, x, generator.seed));
}

int generatorForPreset (int index, int& cycles) noexcept
{
    switch (index)
    {
        case 0:
            cycles = 1;
            return shapeRampUp;
        case 1:
            cycles = 1;
            return shapeRampDown;
        case 2:
            cycles = 1;
            return shapeTriangle;
        case 3:
            cycles = 1;
            return shapeSine;
        case 4:
            cycles = 2;
            return shapeSine;
        case 5:
            cycles = 4;
            return shapeStairs;
        case 6:
            cycles = 4;
            return shapeSmoothRandom;
        case 7:
            cycles = 2;
            return shapeSquare;
        case 8:
            cycles = 8;
            return shapeSampleHold;
        default:
            cycles = 1;
            return shapeSine;
    }
}

void generateLaneTable (float* table, int index, uint32_t seed, const float* points) noexcept
{
    if (table == nullptr)
        return;

    for (int i = 0; i < laneTableSize; ++i)
    {
        // Uses the lanes' positions, with point 127 at x 1. An index outside 0..8 leaves the
        // identity ramp v = x.
        const float x = (float) i / 127.0f;
        float v = x;

        switch (index)
        {
            case 0:
                v = x;
                break;
            case 1:
                v = 1.0f - x;
                break;
            case 2:
                v = std::abs (x - 0.5f) * 2.0f;
                break;
            case 3:
                v = 0.5f + 0.5f * evaluateGeneratorShape (shapeSine, 1, x, seed);
                break;
            case 4:
                v = 0.5f + 0.5f * evaluateGeneratorShape (shapeSine, 2, x, seed);
                break;
            case 5:
                // Four levels: 0, 1/3, 2/3 and 1. The 0.999 keeps x = 1 on the top level.
                v = std::floor (std::fmin (x, 0.999f) * 4.0f) / 3.0f;
                break;

            case 6:
            {
                // The nine points sit at eighths of the lane and are joined linearly. k + 1 is
                // held at 8, so x = 1 reads the last point.
                const float q = 8.0f * x;
                const int k = floorToInt (q, 0, 8);
                const float a = points != nullptr ? points[k] : 0.0f;
                const float b = points != nullptr ? points[k + 1 < 8 ? k + 1 : 8] : 0.0f;
                v = a + (b - a) * (q - (float) k);
                break;
            }

            case 7:
                // These two cases are clamped to 0..1 here.
                v = clampUnit (0.5f + 0.5f * evaluateGeneratorShape (shapeSquare, 2, x, seed));
                break;
            case 8:
                v = clampUnit (0.5f + 0.5f * evaluateGeneratorShape (shapeSampleHold, 8, x, seed));
                break;
            default:
                break;
        }

        table[i] = v;
    }
}

void transformLaneTable (float* out, const float* in, int op) noexcept
{
    // A shared table is refused because mirroring, smoothing and simplifying read in at other
    // indices than the one being written.
    if (out == nullptr || in == nullptr || out == in)
        return;

    float sum = 0.0f;

    for (int i = 0; i < laneTableSize; ++i)
        sum += in[i];

    // The mean of the 128 points is the pivot for the contrast ops 2 and 3.
    const float mean = sum * (1.0f / 128.0f);

    float simple[6] {};

    for (int j = 0; j < 6; ++j)
        simple[j] = in[clampInt ((int) std::lround ((float) j / 5.0f * 127.0f), 0, 127)];

    for (int i = 0; i < laneTableSize; ++i)
    {
        const float v = in[i];
        const float x = (float) i / 127.0f;

        switch (op)
        {
            case 0:
                out[i] = 1.0f - v;
                break;
            case 1:
                out[i] = in[127 - i];
                break;
            case 2:
                out[i] = (v - mean) * 0.5f + mean;
                break;
            case 3:
                out[i] = (v - mean) * 2.0f + mean;
                break;
            case 4:
                // Tilts by up to 0.15 each way: point 0 drops 0.15 and point 127 rises 0.15. Op 5
                // does the reverse.
                out[i] = v + (x - 0.5f) * 0.3f;
                break;
            case 5:
                out[i] = v - (x - 0.5f) * 0.3f;
                break;
            case 6:
                out[i] = v + 0.1f;
                break;
            case 7:
                out[i] = v - 0.1f;
                break;
            case 8:
                // A 1-2-1 smoothing. At each end the point's own value stands in for the missing
                // neighbour.
                out[i] = 0.25f * in[i > 0 ? i - 1 : 0] + 0.5f * v + 0.25f * in[i < 127 ? i + 1 : 127];
                break;

            case 9:
            {
                // q runs 0..5 and picks the segment between two of the six samples; k1 held at 5
                // keeps the last point on the last sample.
                const float q = 5.0f * (float) i / 127.0f;
                const int k = floorToInt (q, 0, 5);
                const int k1 = k + 1 < 5 ? k + 1 : 5;
                out[i] = simple[k] + (simple[k1] - simple[k]) * (q - (float) k);
                break;
            }

            default:
                out[i] = v;
                break;
        }
    }
}

void fillFactoryCurve (float* table, int type, float amount) noexcept
{
    if (table == nullptr)
        return;

    const float a = clampUnit (amount);

    for (int i = 0; i < laneTableSize; ++i)
    {
        const float x = (float) i / 127.0f;
        float s;

        switch (type)
        {
            case 1:
                s = std::abs (2.0f * x - 1.0f);
                break;
            case 2:
                // Steps up through 0, 1/3 and 2/3 over the lane's quarters.
                s = std::floor (4.0f * x) / 3.0f;
                break;
            case 3:
                // Three cycles of a raised cosine: zero at x 0, 1/3, 2/3 and 1, with peaks of 1 in
                // between.
                s = (1.0f - std::cos (3.0f * twoPi * x)) * 0.5f;
                break;

            case 4:
            {
                // A bell centred at 0.5 with width 0.1: x 0.6 gives exp (-0.5) ≈ 0.61.
                const float z = (x - 0.5f) / 0.1f;
                s = std::exp (-0.5f * z * z);
                break;
            }

            case 5:
                s = x;
                break;
            default:
                s = 1.0f - x;
                break;
        }

        table[i] = clampUnit (a * s);
    }
}

} // namespace vesk
