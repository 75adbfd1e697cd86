#pragma once

namespace vesk
{

/** pi, and its single-precision forms for the per-bin loops. */
inline constexpr double pi = 3.14159265358979323846;
inline constexpr float piF = 3.14159265358979323846f;
inline constexpr float halfPiF = 1.57079632679489661923f;
inline constexpr float twoPiF = 6.2831853071795864f;

} // namespace vesk
