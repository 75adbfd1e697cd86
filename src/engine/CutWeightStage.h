#pragma once

#include "CutReverseTables.h"
#include "FastTrig.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk
{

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

} // namespace vesk
