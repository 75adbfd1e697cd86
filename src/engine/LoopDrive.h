#pragma once

#include "FastTrig.h"

#include <cmath>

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

} // namespace vesk
