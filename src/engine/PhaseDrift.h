#pragma once

#include "FastTrig.h"
#include "MathConstants.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace vesk
{

/** Jump-ahead of the drift's generator over numBins bins: the state after k + 1 steps is
    mul[k] x state + add[k]. */
template <int NumBins>
struct PhaseDriftJumps
{
    std::array<uint32_t, (size_t) NumBins> mul {}, add {};
};

template <int NumBins>
constexpr PhaseDriftJumps<NumBins> makePhaseDriftJumps() noexcept
{
    PhaseDriftJumps<NumBins> t {};
    uint32_t m = 1u, a = 0u;

    for (int k = 0; k < NumBins; ++k)
    {
        m = m * 1664525u;
        a = a * 1664525u + 1013904223u;
        t.mul[(size_t) k] = m;
        t.add[(size_t) k] = a;
    }

    return t;
}

/** One copy in read-only data for every drift of a size. */
template <int NumBins>
inline constexpr PhaseDriftJumps<NumBins> phaseDriftJumps = makePhaseDriftJumps<NumBins>();

/** Phase drift: a per-bin random walk of the phase velocity, capped by a bound that grows with the bin. */
template <int Order>
class PhaseDrift
{
public:
    static constexpr int fftSize = 1 << Order;
    static constexpr int numBins = fftSize / 2 + 1;

    void prepare (double hopSeconds) noexcept
    {
        step = (float) (hopSeconds / 11.0);
        scale = (float) (0.033 * std::sqrt (1000.0 * hopSeconds / 11.0));
    }

    void reset() noexcept
    {
        seed = 0x51ED1234u;
        velocity.fill (0.0f);
        phase.fill (0.0f);
    }

    /** Per hop: returns whether the drift runs in this hop. */
    bool beginHop (float driftParam, float smoothCoef) noexcept
    {
        const bool on = driftParam > 0.0f || smoothDrift > 1.0e-4f;
        smoothDrift += (driftParam - smoothDrift) * smoothCoef;
        amount = smoothDrift * smoothDrift * 20.0f * 9.07e-4f;
        return on;
    }

    /** The drift of bins 0 .. n - 1: bin k draws the (k + 1)-th value of the generator, moves its phase
        velocity by it (capped by k x amount, at most 2.5) and rotates the bin by its wrapped phase. Every
        bin's phase moves on, so bins from n on (left as they are) turn as before when they come back. */
    void applyAll (float* __restrict re, float* __restrict im, int n = numBins) noexcept
    {
        const uint32_t s0 = seed;
        n = std::clamp (n, 0, numBins);

        for (int k = 0; k < numBins; ++k)
        {
            const auto uk = (size_t) k;
            const uint32_t sk = jumps.mul[uk] * s0 + jumps.add[uk];
            const float r = (float) (int32_t) (sk >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
            const float capRaw = (float) k * amount;
            const float cap = capRaw < 2.5f ? capRaw : 2.5f;
            float v = velocity[uk] + r * cap * scale - velocity[uk] * step;
            v = v > cap ? cap : (v < -cap ? -cap : v);
            velocity[uk] = v;
            float ph = phase[uk] + v;
            ph = ph > piF ? ph - 2.0f * piF : (ph < -piF ? ph + 2.0f * piF : ph);
            phase[uk] = ph;
        }

        for (int k = 0; k < n; ++k)
        {
            float s, c;
            fastSinCos (phase[(size_t) k], s, c);
            const float nr = re[k] * c - im[k] * s;
            im[k] = im[k] * c + re[k] * s;
            re[k] = nr;
        }

        seed = jumps.mul[(size_t) numBins - 1] * s0 + jumps.add[(size_t) numBins - 1];
    }

    float smoothDrift = 0.0f;
    float amount = 0.0f;
    float step = 0.0f;
    float scale = 0.0f;
    uint32_t seed = 0x51ED1234u;
    std::array<float, (size_t) numBins> velocity {};
    std::array<float, (size_t) numBins> phase {};

private:
    static constexpr const auto& jumps = phaseDriftJumps<numBins>;
};

} // namespace vesk
