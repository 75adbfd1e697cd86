#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace vesk
{

/** A choice value as an index: rounded to the nearest integer and clamped to lo..hi (lo for non-finite values). */
inline int choiceIndex (float value, int lo, int hi) noexcept
{
    if (! std::isfinite (value))
        return lo;

    return juce::jlimit (lo, hi, (int) std::lround (value));
}

} // namespace vesk
