#pragma once

#include "MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

/** Upper edge of the reverse split's transition: split + max(3 bins, 0.7 split). */
inline float reverseSplitUpperEdge (float splitHz, double sampleRate, int fftSize) noexcept
{
    return std::max ((float) (3.0 * sampleRate / (double) fftSize), 0.7f * splitHz) + splitHz;
}

/** Reverse share above the split at f: 0 up to splitHz, 1 from upperHz, a raised cosine between. */
inline float reverseSplitWeight (float f, float splitHz, float upperHz) noexcept
{
    if (f <= splitHz)
        return 0.0f;

    if (f >= upperHz)
        return 1.0f;

    const float e = 1.0f / std::max (upperHz - splitHz, 1.0e-6f);
    return 0.5f - 0.5f * std::cos ((f - splitHz) * piF * e);
}

/** Low/high cut weight of every bin (fftSize/2 + 1 entries): the squared first-order high-pass at lowHz
    times the squared first-order low-pass at highHz; a cut at 20.5 Hz or below / 19990 Hz or above is off. */
void buildCutWeights (float* out, int fftSize, double sampleRate, float lowHz, float highHz) noexcept;

/** Reverse split weight of every bin (fftSize/2 + 1 entries): a raised-cosine rise from splitHz over
    max(3 bins, 0.7 splitHz). side 0 lets the reverse act above the split, side 1 below it. */
void buildReverseSplitTable (float* out, int fftSize, double sampleRate, float splitHz, int side) noexcept;

} // namespace vesk
