#pragma once

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vesk
{

/** The ranges of the rows of engine/EngineFields.def: what setParams forces each field into. Each is
    a type of its own, so a field's clamp is chosen when it compiles. */
namespace engineRange
{
enum class Kind
{
    within, // a float clamped to lo..hi
    atLeast, // a float limited to lo and above
    finite, // a float that only needs to be finite
    beatPosition, // a running beat position: at least 0, taken from every block
    whole, // an integer clamped to lo..hi
    asIs // copied unchanged
};

struct Within
{
    static constexpr Kind kind = Kind::within;
    float lo, hi;
};

struct AtLeast
{
    static constexpr Kind kind = Kind::atLeast;
    float lo;
    static constexpr float hi = std::numeric_limits<float>::infinity();
};

struct Finite
{
    static constexpr Kind kind = Kind::finite;
    static constexpr float lo = -std::numeric_limits<float>::infinity();
    static constexpr float hi = std::numeric_limits<float>::infinity();
};

struct BeatPosition
{
    static constexpr Kind kind = Kind::beatPosition;
    static constexpr float lo = 0.0f;
    static constexpr float hi = std::numeric_limits<float>::infinity();
};

struct Whole
{
    static constexpr Kind kind = Kind::whole;
    int32_t lo, hi;
};

struct AsIs
{
    static constexpr Kind kind = Kind::asIs;
    static constexpr float lo = -std::numeric_limits<float>::infinity();
    static constexpr float hi = std::numeric_limits<float>::infinity();
};

constexpr Within within (float lo, float hi) noexcept { return { lo, hi }; }
constexpr AtLeast atLeast (float lo) noexcept { return { lo }; }
constexpr Finite finite() noexcept { return {}; }
constexpr BeatPosition beatPosition() noexcept { return {}; }
constexpr Whole whole (int32_t lo, int32_t hi) noexcept { return { lo, hi }; }
constexpr AsIs asIs() noexcept { return {}; }

//==============================================================================
// One value forced into its range; a float that is not finite takes its fallback (the default).

inline float clamp (float v, float fallback, Within r) noexcept
{
    return std::isfinite (v) ? std::clamp (v, r.lo, r.hi) : fallback;
}

inline float clamp (float v, float fallback, AtLeast r) noexcept
{
    return std::isfinite (v) ? std::max (v, r.lo) : fallback;
}

inline float clamp (float v, float fallback, Finite) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

inline float clamp (float v, float fallback, BeatPosition) noexcept
{
    return std::isfinite (v) ? std::max (v, 0.0f) : fallback;
}

inline int32_t clamp (int32_t v, int32_t, Whole r) noexcept
{
    return std::clamp (v, r.lo, r.hi);
}

template <typename T>
T clamp (T v, T, AsIs) noexcept
{
    return v;
}

/** A field (or each element of an array field) forced into its range. */
template <typename T, typename Range>
void clampField (T& field, const T& fallback, Range range) noexcept
{
    field = clamp (field, fallback, range);
}

template <typename T, size_t N, typename Range>
void clampField (T (&field)[N], const T (&fallback)[N], Range range) noexcept
{
    for (size_t i = 0; i < N; ++i)
        field[i] = clamp (field[i], fallback[i], range);
}
} // namespace engineRange

} // namespace vesk
