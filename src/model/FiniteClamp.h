#pragma once

#include <cmath>

namespace vesk
{

/** Clamps v to lo..hi after making it finite: NaN becomes 0 (then clamped), an infinity
    goes to the bound on its side. Every value entering a lane table, a node or a generator
    passes through here, so no NaN ever reaches a segment search or an engine. */
inline float clampFinite (float v, float lo, float hi) noexcept
{
    if (std::isnan (v))
        v = 0.0f;

    return v < lo ? lo : (v > hi ? hi : v);
}

/** clampFinite to 0..1. */
inline float clampUnit (float v) noexcept { return clampFinite (v, 0.0f, 1.0f); }

/** v when finite, else 0. */
inline float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

} // namespace vesk
