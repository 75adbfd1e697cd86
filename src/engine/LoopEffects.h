#pragma once

#include "CutReverseTables.h"
#include "FastTrig.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace vesk
{

/** tanh (x) / x for x >= 0, without a library call (relative error about 3e-7). */
inline float tanhOverX (float x) noexcept
{
    const float z = x * x;
    const float series = 1.0f + z * (-1.0f / 3.0f + z * (2.0f / 15.0f + z * (-17.0f / 315.0f + z * (62.0f / 2835.0f + z * (-1382.0f / 155925.0f)))));
    const float e = fastExp (-2.0f * x);
    const float closed = (1.0f - e) / ((1.0f + e) * (x > 0.0f ? x : 1.0f));
    return x < 0.3f ? series : closed;
}

/** In-loop drive of a write-back bin: |V| becomes N tanh (g |V| / N) / g with g = 3 drive + 1. */
inline void driveBin (float& re, float& im, float driveGain, float invFftSize) noexcept
{
    const float m = std::sqrt (re * re + im * im) * invFftSize;
    const float scale = m > 1.0e-9f ? tanhOverX (driveGain * m) : 1.0f;
    re *= scale;
    im *= scale;
}

/** The drive over a whole spectrum (a loop the compiler can vectorise). */
inline void driveBins (float* re, float* im, int numBins, float driveGain, float invFftSize) noexcept
{
    for (int k = 0; k < numBins; ++k)
        driveBin (re[k], im[k], driveGain, invFftSize);
}

/** A lane value, or 1 (the neutral value) when it is missing or not finite. */
inline float laneValueOrOne (const float* lane, int k) noexcept
{
    return lane != nullptr && std::isfinite (lane[k]) ? lane[k] : 1.0f;
}

/** Shimmer mix weight of one bin: lane s (1 without a lane), amount already scaled by the matrix, at most 0.8. */
inline float shimmerMixWeight (const float* shimmerLane, int k, float smoothShimAmt, float amount) noexcept
{
    const float s = 1.0f + (laneValueOrOne (shimmerLane, k) - 1.0f) * smoothShimAmt;
    return std::min (s * amount, 0.8f);
}

/** Shimmer amount of one hop: the smoothed shimmer times the matrix offset, limited to 0..1. */
inline float shimmerAmount (float smoothShimmer, float shimModOffset) noexcept
{
    return std::clamp (smoothShimmer * std::clamp (1.0f + shimModOffset, 0.0f, 2.0f), 0.0f, 1.0f);
}

/** Level lane gain of one bin (1 without a lane). */
inline float levelLaneGain (const float* levelLane, int k, float smoothLvlAmt) noexcept
{
    return 1.0f + (laneValueOrOne (levelLane, k) - 1.0f) * smoothLvlAmt;
}

/** The low/high cut weights: the target built when a cut frequency changes, and the weights applied,
    which snap to the target when a cut is switched on and glide toward it afterwards. */
template <int Order>
class CutWeightStage
{
public:
    static constexpr int fftSize = 1 << Order;
    static constexpr int numBins = fftSize / 2 + 1;

    /** Rebuilds the target when either frequency differs from the cache (NaN counts as different). */
    void updateIfChanged (double sampleRate, float lowHz, float highHz) noexcept
    {
        if (! (lowHz == cacheLo) || ! (highHz == cacheHi))
            rebuild (sampleRate, lowHz, highHz);
    }

    void rebuild (double sampleRate, float lowHz, float highHz) noexcept
    {
        buildCutWeights (target.data(), fftSize, sampleRate, lowHz, highHz);
        cacheLo = lowHz;
        cacheHi = highHz;
    }

    void invalidateCache() noexcept { cacheLo = cacheHi = -1.0f; }

    void reset() noexcept { ready = false; }

    /** Per hop; returns true when the cut is applied in this hop. */
    bool prepareHop (float lowHz, float highHz, float smoothCoef) noexcept
    {
        const bool on = lowHz > 20.5f || highHz < 19990.0f;

        if (! on)
        {
            ready = false;
            return false;
        }

        if (! ready)
        {
            weights = target;
            ready = true;
        }
        else
        {
            for (int k = 0; k < numBins; ++k)
                weights[(size_t) k] += (target[(size_t) k] - weights[(size_t) k]) * smoothCoef;
        }

        return true;
    }

    std::array<float, (size_t) numBins> target {};
    std::array<float, (size_t) numBins> weights {};
    bool ready = false;
    float cacheLo = -1.0f;
    float cacheHi = -1.0f;
};

/** Spectral sweep: a Gaussian bump on the log-frequency axis that raises the bins near the sweep
    position and lowers the others, with a loudness correction applied one hop later. */
class SpectralSweep
{
public:
    void reset() noexcept { norm = 1.0f; }

    void beginHop (float sweepPosition, float smoothMotion) noexcept
    {
        position = sweepPosition;
        motion = smoothMotion;
        sum1 = sum2 = 0.0;
    }

    /** crossover is the crossover weight of the bin (1 without a table). */
    void applyBin (float& re, float& im, float crossover, float nyquistLogPos) noexcept
    {
        const float p = (re * re + im * im) * crossover * crossover;
        const float v = (nyquistLogPos - position) * 7.692308f;
        const float e = fastExp (-0.5f * v * v);
        const float h = (2.0f * e - 1.0f) * motion + 1.0f;
        sum1 += (double) p;
        sum2 += (double) (h * h * p);
        const float g = h * norm;
        re *= g;
        im *= g;
    }

    /** applyBin() of n bins in a pass that vectorises; crossover may be null (weight 1), a non-finite weight
        counts as 1. power and weighted are n floats of scratch. The sums are taken in partial sums, which
        differ from the running sums of applyBin() only in double rounding. */
    void applyAll (float* __restrict re, float* __restrict im, const float* __restrict crossover, const float* __restrict nyquistLogPos, int n, float* __restrict power, float* __restrict weighted) noexcept
    {
        const float pos = position, mot = motion, nm = norm;

        // One loop with the crossover weights and one without, neither with a branch inside.
        const auto pass = [&] (auto withCrossover)
        {
            for (int k = 0; k < n; ++k)
            {
                float x = 1.0f;

                if constexpr (decltype (withCrossover)::value)
                    x = std::isfinite (crossover[k]) ? crossover[k] : 1.0f;

                const float p = (re[k] * re[k] + im[k] * im[k]) * x * x;
                const float v = (nyquistLogPos[k] - pos) * 7.692308f;
                const float e = fastExp (-0.5f * v * v);
                const float h = (2.0f * e - 1.0f) * mot + 1.0f;
                power[k] = p;
                weighted[k] = h * h * p;
                const float g = h * nm;
                re[k] *= g;
                im[k] *= g;
            }
        };

        if (crossover != nullptr)
            pass (std::true_type {});
        else
            pass (std::false_type {});

        double s1[4] = {}, s2[4] = {};
        int k = 0;

        for (; k + 3 < n; k += 4)
            for (int j = 0; j < 4; ++j)
            {
                s1[j] += (double) power[k + j];
                s2[j] += (double) weighted[k + j];
            }

        for (; k < n; ++k)
        {
            s1[0] += (double) power[k];
            s2[0] += (double) weighted[k];
        }

        sum1 += (s1[0] + s1[1]) + (s1[2] + s1[3]);
        sum2 += (s2[0] + s2[1]) + (s2[2] + s2[3]);
    }

    void endHop (bool motionOn, float smoothCoef) noexcept
    {
        if (motionOn)
        {
            const auto n = (float) (sum2 > 1.0e-12 ? std::sqrt (sum1 / sum2) : 1.0);
            norm = std::isfinite (n) ? std::clamp (n, 0.5f, 2.0f) : 1.0f;
        }
        else
        {
            norm += (1.0f - norm) * smoothCoef;
        }
    }

    float norm = 1.0f;

private:
    float position = 0.5f;
    float motion = 0.0f;
    double sum1 = 0.0, sum2 = 0.0;
};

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

    PhaseDrift() noexcept
    {
        // Jump-ahead of the generator: the state after k + 1 steps is jumpMul[k] x state + jumpAdd[k].
        uint32_t mul = 1u, add = 0u;

        for (int k = 0; k < numBins; ++k)
        {
            mul = mul * 1664525u;
            add = add * 1664525u + 1013904223u;
            jumpMul[(size_t) k] = mul;
            jumpAdd[(size_t) k] = add;
        }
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

    void applyBin (int k, float& re, float& im) noexcept
    {
        constexpr float pi = 3.14159265358979323846f;
        const auto uk = (size_t) k;
        seed = seed * 1664525u + 1013904223u;
        const float r = (float) (seed >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
        const float cap = std::min ((float) k * amount, 2.5f);
        const float v = std::clamp (velocity[uk] + r * cap * scale - velocity[uk] * step, -cap, cap);
        velocity[uk] = v;
        float ph = phase[uk] + v;

        if (ph > pi)
            ph -= 2.0f * pi;
        else if (ph < -pi)
            ph += 2.0f * pi;

        phase[uk] = ph;
        float s, c;
        fastSinCos (ph, s, c);
        const float nr = re * c - im * s;
        im = im * c + re * s;
        re = nr;
    }

    /** The drift of every bin in one pass: the same result as applyBin for k = 0 .. numBins - 1 in turn. */
    void applyAll (float* __restrict re, float* __restrict im) noexcept
    {
        constexpr float pi = 3.14159265358979323846f;
        const uint32_t s0 = seed;

        for (int k = 0; k < numBins; ++k)
        {
            const auto uk = (size_t) k;
            const uint32_t sk = jumpMul[uk] * s0 + jumpAdd[uk];
            const float r = (float) (int32_t) (sk >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
            const float capRaw = (float) k * amount;
            const float cap = capRaw < 2.5f ? capRaw : 2.5f;
            float v = velocity[uk] + r * cap * scale - velocity[uk] * step;
            v = v > cap ? cap : (v < -cap ? -cap : v);
            velocity[uk] = v;
            float ph = phase[uk] + v;
            ph = ph > pi ? ph - 2.0f * pi : (ph < -pi ? ph + 2.0f * pi : ph);
            phase[uk] = ph;
            float s, c;
            fastSinCos (ph, s, c);
            const float nr = re[k] * c - im[k] * s;
            im[k] = im[k] * c + re[k] * s;
            re[k] = nr;
        }

        seed = jumpMul[(size_t) numBins - 1] * s0 + jumpAdd[(size_t) numBins - 1];
    }

    float smoothDrift = 0.0f;
    float amount = 0.0f;
    float step = 0.0f;
    float scale = 0.0f;
    uint32_t seed = 0x51ED1234u;
    std::array<float, (size_t) numBins> velocity {};
    std::array<float, (size_t) numBins> phase {};

private:
    std::array<uint32_t, (size_t) numBins> jumpMul {}, jumpAdd {};
};

} // namespace vesk
