/*
 * Fills per-bin weight tables of fftSize/2 + 1 entries, with bin k at k × sampleRate / fftSize Hz.
 * The cut table multiplies the squared magnitudes of a one-pole high-pass and a one-pole low-pass.
 * The split table maps each bin through reverseSplitWeight.
 */
#include "CutReverseTables.h"
#include "MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

void buildCutWeights (float* out, int fftSize, double sampleRate, float lowHz, float highHz) noexcept
{
    // These are the same limits CutWeightStage::prepareHop uses to decide whether a cut is on. A
    // cut that is off contributes a factor of 1.
    const bool lowOn = lowHz > 20.5f;
    const bool highOn = highHz < 19990.0f;
    const double lo2 = (double) lowHz * (double) lowHz;
    const double hi2 = (double) highHz * (double) highHz;

    for (int k = 0; k <= fftSize / 2; ++k)
    {
        const double f = (double) k * sampleRate / (double) fftSize;
        const double f2 = f * f;
        double w = 1.0;

        if (lowOn)
            w *= (lo2 + f2) > 0.0 ? f2 / (lo2 + f2) : 0.0;

        if (highOn)
            w *= (hi2 + f2) > 0.0 ? hi2 / (hi2 + f2) : 1.0;

        out[k] = (float) w;
    }
}

void buildReverseSplitTable (float* out, int fftSize, double sampleRate, float splitHz, int side) noexcept
{
    // A non-finite split frequency is taken as 0, like a negative one.
    const float s = std::isfinite (splitHz) ? std::max (splitHz, 0.0f) : 0.0f;
    const float top = reverseSplitUpperEdge (s, sampleRate, fftSize);

    for (int k = 0; k <= fftSize / 2; ++k)
    {
        const auto f = (float) ((double) k * sampleRate / (double) fftSize);
        const float w = reverseSplitWeight (f, s, top);
        // Side 1 takes the complement, so the two sides sum to 1 in every bin. For example, at 48
        // kHz with fftSize 1024 and a split at 1000 Hz, the top edge is 1700 Hz and a bin at 1350
        // Hz weighs 0.5.
        out[k] = side == 1 ? 1.0f - w : w;
    }
}

} // namespace vesk
