#pragma once

#include "MathConstants.h"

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

    // Quadrant: 0 (s, c), 1 (c, -s), 2 (-s, -c), 3 (-c, s); the swap and the signs as bit masks.
    uint32_t sb, cb;
    std::memcpy (&sb, &sr, sizeof (sb));
    std::memcpy (&cb, &cr, sizeof (cb));
    const uint32_t swap = 0u - ((uint32_t) q & 1u);
    const uint32_t sv = (sb & ~swap) | (cb & swap);
    const uint32_t cv = (cb & ~swap) | (sb & swap);
    const uint32_t so = sv ^ (((uint32_t) q & 2u) << 30);
    const uint32_t co = cv ^ ((((uint32_t) q + 1u) & 2u) << 30);
    std::memcpy (&s, &so, sizeof (s));
    std::memcpy (&c, &co, sizeof (c));
}

inline float bitsToFloat (int32_t i) noexcept
{
    float f;
    std::memcpy (&f, &i, sizeof (f));
    return f;
}

inline int32_t floatToBits (float f) noexcept
{
    int32_t i;
    std::memcpy (&i, &f, sizeof (i));
    return i;
}

/** e^x in single precision without a library call (relative error about 2e-7); x is limited to
    -87 .. 88, so the result is always a normal float. */
inline float fastExp (float x) noexcept
{
    x = x < -87.0f ? -87.0f : (x > 88.0f ? 88.0f : x);
    const float n = (x * 1.44269504088896341f + 12582912.0f) - 12582912.0f;
    const float r = (x - n * 0.693359375f) - n * -2.12194440e-4f;
    const float p = ((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r + 4.1665795894e-2f) * r
                     + 1.6666665459e-1f)
                        * r
                    + 5.0000001201e-1f;
    const float e = p * r * r + r + 1.0f;
    return e * bitsToFloat (((int32_t) n + 127) << 23);
}

/** Natural logarithm of a positive normal float without a library call (absolute error about 1e-7). */
inline float fastLog (float x) noexcept
{
    const int32_t bits = floatToBits (x);
    int32_t e = ((bits >> 23) & 0xff) - 126;
    float m = bitsToFloat ((bits & 0x007fffff) | 0x3f000000); // 0.5 .. 1
    const bool small = m < 0.707106781186547524f;
    e = small ? e - 1 : e;
    m = small ? m + m - 1.0f : m - 1.0f;
    const float z = m * m;
    float y = ((((((((7.0376836292e-2f * m - 1.1514610310e-1f) * m + 1.1676998740e-1f) * m - 1.2420140846e-1f) * m
                   + 1.4249322787e-1f)
                      * m
                  - 1.6668057665e-1f)
                     * m
                 + 2.0000714765e-1f)
                    * m
                - 2.4999993993e-1f)
                   * m
               + 3.3333331174e-1f)
              * m * z;
    const auto fe = (float) e;
    y += -2.12194440e-4f * fe;
    y += -0.5f * z;
    return m + y + 0.693359375f * fe;
}

/** atan2 (y, x) in single precision without a library call (absolute error about 2e-7); 0 for (0, 0). */
inline float fastAtan2 (float y, float x) noexcept
{
    const float ax = x < 0.0f ? -x : x;
    const float ay = y < 0.0f ? -y : y;
    const bool swap = ay > ax;
    const float num = swap ? ax : ay;
    const float den = swap ? ay : ax;
    const float t = num / (den > 0.0f ? den : 1.0f); // 0 .. 1 (0 for the origin)

    // Reduce to |t'| <= tan (pi/8).
    const bool big = t > 0.4142135623730950f;
    const float u = big ? (t - 1.0f) / (t + 1.0f) : t;
    const float z = u * u;
    float a = (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * u + u;
    a = big ? a + 0.25f * piF : a;
    a = swap ? 0.5f * piF - a : a;
    a = x < 0.0f ? piF - a : a;
    return y < 0.0f ? -a : a;
}

/** floor (x) for |x| below 2^31, without a library call. */
inline float fastFloor (float x) noexcept
{
    const auto t = (float) (int32_t) x;
    return t > x ? t - 1.0f : t;
}

inline float fastCos (float x) noexcept
{
    float s, c;
    fastSinCos (x, s, c);
    return c;
}

} // namespace vesk
