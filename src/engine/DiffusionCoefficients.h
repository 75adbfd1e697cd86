#pragma once

#include "MathConstants.h"

#include <algorithm>
#include <array>

namespace vesk
{

/** What the diffusion derives from the rate and two seeded random curves alone: each line's allpass
    coefficient per bin and the damping toward high frequencies. One copy serves every engine of the order
    and rate (EngineBinMaps). */
template <int NumBins>
struct DiffusionCoefficients
{
    static constexpr int numLines = 3;

    std::array<std::array<float, (size_t) NumBins>, (size_t) numLines> coef {};
    std::array<float, (size_t) NumBins> damp {};

    /** randomCurveA/B hold NumBins values each; fftSize is the transform's (2 (NumBins - 1)). */
    void compute (double sampleRate, const float* randomCurveA, const float* randomCurveB) noexcept
    {
        constexpr float centres[numLines] = { 0.6f, -0.52f, 0.44f };
        constexpr int fftSize = 2 * (NumBins - 1);

        for (int l = 0; l < numLines; ++l)
        {
            const float* curve = l == 1 ? randomCurveB : randomCurveA;

            for (int k = 0; k < NumBins; ++k)
                coef[(size_t) l][(size_t) k] = std::clamp (curve[k] / (float) pi * 0.1f + centres[l], -0.66f, 0.66f);
        }

        for (int k = 0; k < NumBins; ++k)
        {
            const double f = (double) k * sampleRate / (double) fftSize;
            damp[(size_t) k] = (float) (1.0 - 0.3 * f * f / (f * f + 3.6e7));
        }
    }
};

} // namespace vesk
