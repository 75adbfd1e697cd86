#pragma once

#include <algorithm>
#include <cmath>

namespace vesk
{

/** A lane value, or 1 (the neutral value) when it is missing or not finite. */
inline float laneValueOrOne (const float* lane, int k) noexcept
{
    return lane != nullptr && std::isfinite (lane[k]) ? lane[k] : 1.0f;
}

/** Shimmer mix weight of one bin: lane s (1 without a lane), amount already scaled by the matrix, at most 0.8. */
inline float shimmerMixWeight (const float* shimmerLane, int k, float smoothShimAmt, float amount) noexcept
{
    const float s = 1.0f + (laneValueOrOne (shimmerLane, k) - 1.0f) * smoothShimAmt;
    return std::min (s * amount, 0.8f);
}

/** Shimmer amount of one hop: the smoothed shimmer times the matrix offset, limited to 0..1. */
inline float shimmerAmount (float smoothShimmer, float shimModOffset) noexcept
{
    return std::clamp (smoothShimmer * std::clamp (1.0f + shimModOffset, 0.0f, 2.0f), 0.0f, 1.0f);
}

/** Level lane gain of one bin (1 without a lane). */
inline float levelLaneGain (const float* levelLane, int k, float smoothLvlAmt) noexcept
{
    return 1.0f + (laneValueOrOne (levelLane, k) - 1.0f) * smoothLvlAmt;
}

} // namespace vesk
