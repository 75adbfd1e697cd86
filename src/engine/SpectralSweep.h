#pragma once

#include "FastTrig.h"
#include "WideVectors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace vesk
{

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

    /** The sweep of n bins in a pass that vectorises: each bin is scaled by its bump height h times the
        correction; the powers before and after (crossover weight squared, 1 without a table or for a non-finite
        weight) are summed in double for endHop. power and weighted are n floats of scratch. */
    VESK_WIDE_CLONES void applyAll (float* __restrict re, float* __restrict im, const float* __restrict crossover, const float* __restrict nyquistLogPos, int n, float* __restrict power, float* __restrict weighted) noexcept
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

} // namespace vesk
