#pragma once

#include <cstdint>

namespace vesk
{

/** The shapes of the two LFOs, in the order of their choice lists. */
enum LfoShape : int32_t
{
    lfoSine = 0,
    lfoTriangle = 1,
    lfoRandom = 2,
    lfoSampleHold = 3
};

/** One step of the 32-bit linear congruential generator used for every random table. */
inline uint32_t lcgNext (uint32_t x) noexcept
{
    return x * 1664525u + 1013904223u;
}

/** Advances the generator and returns a value in -1 .. 1 from its upper bits. */
inline float lcgBipolar (uint32_t& state) noexcept
{
    state = lcgNext (state);
    return (float) (state >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
}

/** Advances the generator and returns a value in 0 .. 0.5 from its upper bits. */
inline float lcgHalfUnit (uint32_t& state) noexcept
{
    state = lcgNext (state);
    return (float) (state >> 9) * (1.0f / 16777216.0f);
}

/** Monotone cubic evaluation of a 128-point table at x in table units (0..127).
    Slopes are harmonic means of the neighbouring secants (zero at extrema), one-sided at both ends. */
float evalCurve128 (const float* values, float x) noexcept;

/** The value of an LFO of the given shape at phase (radians, 0..2 pi); wrapped tells that
    the phase passed 2 pi in this step. held, target and state are the LFO's random state. */
float lfoShapeValue (int32_t shape, float phase, bool wrapped, float* held, float* target, uint32_t* state) noexcept;

/** Amplitudes, frequencies (cycles across the curve) and phases of a smooth random curve made
    of six sinusoids; returns 1.6 pi divided by the sum of the amplitudes. */
float randomCurveParams (uint32_t seed, float base, float* amplitudes, float* frequencies, float* phases) noexcept;

/** Fills numValues points (bin 0 to the last bin) of a smooth random curve within -pi .. pi. */
void makeRandomCurve (float* out, int numValues, uint32_t seed, float base) noexcept;

/** Modified Bessel function of the first kind, order 0 (power series). */
double besselI0 (double x) noexcept;

/** besselI0 of the square root of x2 (x2 >= 0), for callers that hold the square. */
double besselI0OfSquare (double x2) noexcept;

} // namespace vesk
