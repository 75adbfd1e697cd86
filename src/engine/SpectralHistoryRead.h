#pragma once

#include "FastTrig.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

/** A view of a frame-major spectral history (frames x bins, each bin's real and imaginary parts
    side by side) with the row the current hop writes. After the frames rows comes a silent row (zeros,
    never written): until every row has been written once, the rows a read would wrap around to hold
    nothing yet, and it reads the silent row instead (wrapFloor = frames); from then on wrapFloor is 0. */
struct SpectralHistoryView
{
    const float* data = nullptr;
    int frames = 0;
    int bins = 0;
    int writePos = 0;
    int wrapFloor = 0;

    /** The row `delay` hops before the one written now; delay is 1 .. frames - 1. */
    int rowAt (int delay) const noexcept
    {
        const int r = writePos - delay;
        return r < 0 ? std::max (r + frames, wrapFloor) : r;
    }

    /** Index of the real part of bin k in the row `delay` hops back; the imaginary part follows it. */
    size_t at (int delay, int k) const noexcept { return ((size_t) rowAt (delay) * (size_t) bins + (size_t) k) * 2; }
};

/** Bin k at a fractional delay (1 .. frames - 1 hops) before the turn by the fraction's phase: linear
    between the two rows around it, with the older row advanced by one hop's phase. The fraction goes to frac. */
inline void readHistoryRows (const SpectralHistoryView& h, int k, float delay, float advCos, float advSin, float& outRe, float& outIm, float& frac) noexcept
{
    const auto i = (int) delay;
    const float f = delay - (float) i;
    const auto r1 = h.at (i, k);
    const auto r2 = h.at (std::min (h.frames - 1, i + 1), k);

    const float x1r = h.data[r1], x1i = h.data[r1 + 1];
    const float x2r0 = h.data[r2], x2i0 = h.data[r2 + 1];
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
    const auto at = h.at ((int) delay, k);
    outRe = h.data[at];
    outIm = -h.data[at + 1];
}

} // namespace vesk
