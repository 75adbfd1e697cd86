#pragma once

#include "FastTrig.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

/** A view of a frame-major spectral history (frames x bins, re and im separate) with the row the
    current hop writes. */
struct SpectralHistoryView
{
    const float* re = nullptr;
    const float* im = nullptr;
    int frames = 0;
    int bins = 0;
    int writePos = 0;

    /** The row `delay` hops before the one written now; delay is 0 .. frames - 1. */
    int rowAt (int delay) const noexcept
    {
        const int r = writePos - delay;
        return r < 0 ? r + frames : r;
    }
};

/** Bin k at a fractional delay (1 .. frames - 1 hops) before the turn by the fraction's phase: linear
    between the two rows around it, with the older row advanced by one hop's phase. The fraction goes to frac. */
inline void readHistoryRows (const SpectralHistoryView& h, int k, float delay, float advCos, float advSin, float& outRe, float& outIm, float& frac) noexcept
{
    const auto i = (int) delay;
    const float f = delay - (float) i;
    const auto r1 = (size_t) h.rowAt (i) * (size_t) h.bins + (size_t) k;
    const auto r2 = (size_t) h.rowAt (std::min (h.frames - 1, i + 1)) * (size_t) h.bins + (size_t) k;

    const float x1r = h.re[r1], x1i = h.im[r1];
    const float x2r0 = h.re[r2], x2i0 = h.im[r2];
    const float x2r = x2r0 * advCos - x2i0 * advSin;
    const float x2i = x2i0 * advCos + x2r0 * advSin;
    outRe = x1r + (x2r - x1r) * f;
    outIm = x1i + (x2i - x1i) * f;
    frac = f;
}

/** Reads bin k at a fractional delay (1 .. frames - 1 hops): readHistoryRows() turned back by the
    fraction's phase. */
inline void readHistoryFractional (const SpectralHistoryView& h, int k, float delay, float advance, float advCos, float advSin, float& outRe, float& outIm) noexcept
{
    float yr, yi, f;
    readHistoryRows (h, k, delay, advCos, advSin, yr, yi, f);
    float s, c;
    fastSinCos (f * advance, s, c);
    outRe = yr * c + yi * s;
    outIm = yi * c - yr * s;
}

/** Reads bin k at a whole-hop delay, conjugated (material played backwards). */
inline void readHistoryConjugated (const SpectralHistoryView& h, int k, float delay, float& outRe, float& outIm) noexcept
{
    const auto row = (size_t) h.rowAt ((int) delay) * (size_t) h.bins + (size_t) k;
    outRe = h.re[row];
    outIm = -h.im[row];
}

} // namespace vesk
