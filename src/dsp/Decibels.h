#pragma once

#include <cmath>

namespace vesk
{

/** 10^(dB/20), 0 at -100 dB and below (and for NaN). */
inline float gainFromDb (float dB) noexcept
{
    return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
}

} // namespace vesk
