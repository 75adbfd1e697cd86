#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace vesk::test
{

/** The relative luminance of a colour's sRGB channels (alpha ignored), 0 to 1. */
inline double relativeLuminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };

    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

/** The contrast ratio of two colours, 1 (none) to 21 (black on white). */
inline double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** The largest contrast between the pixels of two images at the same place inside area: how far
    what one image has and the other lacks stands out from what lies behind it. */
inline double strongestContrast (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    double best = 1.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::max (best, contrastRatio (a.getPixelAt (x, y), b.getPixelAt (x, y)));

    return best;
}

} // namespace vesk::test
