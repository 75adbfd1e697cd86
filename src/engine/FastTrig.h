#pragma once

#include <cstdint>
#include <cstring>

namespace vesk
{

/** Sine and cosine of x in single precision without a library call, so that loops over bins can be
    vectorised. Cody-Waite reduction by pi/2 in three parts and minimax-style Taylor polynomials on
    [-pi/4, pi/4]: absolute error below 2e-7 for |x| up to about 1e5 rad. */
inline void fastSinCos (float x, float& s, float& c) noexcept
{
    constexpr float twoOverPi = 0.636619772367581343f;
    constexpr float p1 = 1.5703125f; // pi/2 split in three parts
    constexpr float p2 = 4.83751296997070312e-4f;
    constexpr float p3 = 7.54978995489188216e-8f;

    const float jf = x * twoOverPi;
    // Round to nearest without a library call (|jf| < 2^22).
    const float rounded = (jf + 12582912.0f) - 12582912.0f;
    const auto q = (int32_t) rounded;
    const float r = ((x - rounded * p1) - rounded * p2) - rounded * p3;
    const float r2 = r * r;

    const float sr = r + r * r2 * (-1.6666654611e-1f + r2 * (8.3321608736e-3f + r2 * -1.9515295891e-4f));
    const float cr = 1.0f - 0.5f * r2 + r2 * r2 * (4.166664568298827e-2f + r2 * (-1.388731625493765e-3f + r2 * 2.443315711809948e-5f));

    // Quadrant: 0 (s, c), 1 (c, -s), 2 (-s, -c), 3 (-c, s).
    const bool swap = (q & 1) != 0;
    const float sv = swap ? cr : sr;
    const float cv = swap ? sr : cr;
    s = (q & 2) != 0 ? -sv : sv;
    c = ((q + 1) & 2) != 0 ? -cv : cv;
}

inline float fastCos (float x) noexcept
{
    float s, c;
    fastSinCos (x, s, c);
    return c;
}

} // namespace vesk
