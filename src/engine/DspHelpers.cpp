/*
 * Numeric helpers: a monotone cubic lookup into 128-point tables, one LFO step whose random shapes
 * keep their state in caller-owned variables, a seeded curve of six sinusoids, and a power-series
 * Bessel I0.
 */
#include "DspHelpers.h"
#include "MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

namespace
{

float harmonicSlope (float a, float b) noexcept
{
    // Opposite-sign or zero secants mark an extremum, so the slope is set to zero to keep the
    // curve monotone; a = 1, b = 3 gives 1.5.
    if (a * b <= 0.0f)
        return 0.0f;

    return 2.0f * a * b / (a + b);
}
} // namespace

float evalCurve128 (const float* v, float x) noexcept
{
    float xc = 0.0f;

    if (x >= 0.0f)
        xc = std::min (x, 127.0f);

    // i stops at 126 so v[i + 1] exists: x = 127 gives i = 126 and t = 1, returning v[127]; a
    // negative or NaN x reads v[0].
    const int i = std::min ((int) xc, 126);
    const float t = xc - (float) i;

    const float d = v[i + 1] - v[i];
    const float dPrev = i >= 1 ? v[i] - v[i - 1] : 0.0f;
    const float dNext = i <= 125 ? v[i + 2] - v[i + 1] : 0.0f;

    const float m0 = i == 0 ? d : harmonicSlope (dPrev, d);
    const float m1 = i + 1 == 127 ? d : harmonicSlope (d, dNext);

    const float t2 = t * t;
    const float t3 = t2 * t;

    return (2.0f * t3 - 3.0f * t2 + 1.0f) * v[i] + (t3 - 2.0f * t2 + t) * m0
           + (3.0f * t2 - 2.0f * t3) * v[i + 1] + (t3 - t2) * m1;
}

float lfoShapeValue (int32_t shape, float phase, bool wrapped, float* held, float* target, uint32_t* state) noexcept
{
    switch (shape)
    {
        case lfoTriangle:
            return std::asin (std::sin (phase)) * 0.63661975f;

        case lfoRandom:
        {
            // On a wrap the old target becomes the start and a new one is drawn, so each cycle
            // glides between two random values.
            if (wrapped)
            {
                *held = *target;
                *target = lcgBipolar (*state);
            }

            const float p = phase / 6.2831855f;
            return *held + (*target - *held) * (p * p * (3.0f - 2.0f * p));
        }

        case lfoSampleHold:
            if (wrapped)
                *target = lcgBipolar (*state);

            return *target;

        default:
            return std::sin (phase);
    }
}

float randomCurveParams (uint32_t seed, float base, float* a, float* f, float* p) noexcept
{
    uint32_t x = seed;
    float sum = 0.0f;

    for (int i = 0; i < 6; ++i)
    {
        // Three draws per sinusoid, in this order; with lcgHalfUnit's 0..0.5, frequencies fall in
        // base + i .. base + i + 0.5 and amplitudes in 0.5..0.75.
        const float u1 = lcgHalfUnit (x);
        const float u2 = lcgHalfUnit (x);
        const float u3 = lcgHalfUnit (x);

        f[i] = base + (float) i + u1;
        a[i] = 0.5f + 0.5f * u2;
        p[i] = (2.0f * u3 - 1.0f) * (float) pi;
        sum += a[i];
    }

    return (float) (1.6 * pi) / std::max (sum, 1.0e-6f);
}

void makeRandomCurve (float* out, int numValues, uint32_t seed, float base) noexcept
{
    if (out == nullptr || numValues <= 0)
        return;

    float a[6], f[6], p[6];
    randomCurveParams (seed, base, a, f, p);

    double sum = 0.0;

    for (auto amp : a)
        sum += amp;

    // Each sine is within ±1, so |s| never exceeds the amplitude sum and g * s stays in -pi..pi.
    const double g = pi / std::max (sum, 1.0e-6);
    const int last = numValues - 1;

    for (int k = 0; k < numValues; ++k)
    {
        const double t = last > 0 ? (double) k / (double) last : 0.0;
        double s = 0.0;

        for (int i = 0; i < 6; ++i)
            s += (double) a[i] * std::sin (2.0 * pi * (double) f[i] * t + (double) p[i]);

        out[k] = (float) (g * s);
    }
}

double besselI0 (double x) noexcept
{
    return besselI0OfSquare (x * x);
}

double besselI0OfSquare (double x2) noexcept
{
    double term = 1.0;
    double sum = 1.0;

    for (int j = 1; j <= 63; ++j)
    {
        // term becomes (x2/4)^j / (j!)^2; the loop ends once a term no longer moves the sum at
        // double precision.
        term = term * x2 / (4.0 * (double) j * (double) j);
        sum += term;

        if (term < 1.0e-16 * sum)
            break;
    }

    return sum;
}

} // namespace vesk
