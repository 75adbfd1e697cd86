#pragma once

// Bin-at-a-time forms of the engine's whole-spectrum stages, written plainly: the reference the
// vectorised passes are compared with.

#include "engine/MathConstants.h"
#include "engine/PhaseDrift.h"
#include "engine/ReverseStage.h"
#include "engine/SpectralDiffusion.h"

#include <algorithm>
#include <cmath>

namespace vesk::test
{

/** The phase drift of bin k; call for k = 0 .. numBins - 1 in turn. */
template <int Order>
void driftBin (PhaseDrift<Order>& d, int k, float& re, float& im) noexcept
{
    const auto uk = (size_t) k;
    d.seed = d.seed * 1664525u + 1013904223u;
    const float r = (float) (d.seed >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
    const float cap = std::min ((float) k * d.amount, 2.5f);
    const float v = std::clamp (d.velocity[uk] + r * cap * d.scale - d.velocity[uk] * d.step, -cap, cap);
    d.velocity[uk] = v;
    float ph = d.phase[uk] + v;

    if (ph > piF)
        ph -= 2.0f * piF;
    else if (ph < -piF)
        ph += 2.0f * piF;

    d.phase[uk] = ph;
    float s, c;
    fastSinCos (ph, s, c);
    const float nr = re * c - im * s;
    im = im * c + re * s;
    re = nr;
}

/** The diffusion of write-back bin k through the three lines in turn; mixAmount is lowRise[k] x diffuse. */
template <int Order>
void diffuseBin (SpectralDiffusion<Order>& d, int k, float& re, float& im, float mixAmount) noexcept
{
    constexpr auto numBins = (size_t) SpectralDiffusion<Order>::numBins;
    const auto uk = (size_t) k;
    float xr = re, xi = im;

    for (size_t l = 0; l < (size_t) SpectralDiffusion<Order>::numLines; ++l)
    {
        const float a = std::clamp (d.oscillator[l] + d.getCoefficients().coef[l][uk], -0.84f, 0.84f);
        const auto j = (size_t) d.writePos[l] * numBins + uk;
        const float dr = d.getCoefficients().damp[uk] * d.linesRe[l][j];
        const float di = d.getCoefficients().damp[uk] * d.linesIm[l][j];
        const float vr = xr - a * dr;
        const float vi = xi - a * di;
        d.linesRe[l][j] = std::isfinite (vr) ? vr : 0.0f;
        d.linesIm[l][j] = std::isfinite (vi) ? vi : 0.0f;
        xr = a * vr + dr;
        xi = a * vi + di;
    }

    re += (xr - re) * mixAmount;
    im += (xi - im) * mixAmount;
}

/** The reverse read of bin k: both heads counted from base (1, or the bin's whole delay), clamped to the
    oldest row, weighted, a backward head conjugated. */
inline void reverseReadBin (const float* binDelay, bool total, const ReverseHead& a, const ReverseHead& b, int revLengthFrames, const SpectralHistoryView& h, int k, float& re, float& im) noexcept
{
    re = 0.0f;
    im = 0.0f;

    for (const ReverseHead* head : { &a, &b })
    {
        const int base = total ? 1 : (int) binDelay[k];
        const int add = head->forward ? revLengthFrames - 1 : 2 * head->offset;
        const auto at = h.at (std::min (base + add, h.frames - 1), k);
        re += head->weight * h.data[at];
        im += head->weight * ((head->forward ? 1.0f : -1.0f) * h.data[at + 1]);
    }
}

} // namespace vesk::test
