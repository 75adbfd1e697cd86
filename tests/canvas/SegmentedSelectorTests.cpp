/*
 * Paints paintSegmentedSelector into a 200 x 40 transparent image and checks the segment
 * rectangles it writes out. It also checks which palette slot fills the selected segment in each
 * style. With no labels or no room it must paint nothing and leave the caller's array unchanged.
 */
#include "canvas/SegmentedSelector.h"
#include "lookandfeel/SkinPalette.h"

#include <gtest/gtest.h>

using vesk::SkinPalette;
using vesk::skinPalette0;
using vesk::skinPalette1;

namespace
{
juce::Image paintSelector (const SkinPalette& palette, juce::Rectangle<float> area, const juce::StringArray& labels, int selected,
                           bool panelStyle, juce::Rectangle<float>* out)
{
    // Cleared to transparent so isBlank can tell whether anything at all was painted.
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    juce::Graphics g (image);
    vesk::paintSegmentedSelector (g, palette, area, labels, selected, panelStyle, 11.0f, out);
    return image;
}

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}
} // namespace

TEST (SegmentedSelector, StoresSegmentsAndFillsTheSelectedOne)
{
    const auto palette = skinPalette1();
    juce::Rectangle<float> segments[4];
    const auto image = paintSelector (palette, { 10, 5, 162, 24 }, { "1/16", "1/8", "1/4", "1/2" }, 2, false, segments);

    // The 162-wide area loses one unit at each side and two at top and bottom, leaving 160 / 4 =
    // 40 per segment. Segment 2 therefore starts at 11 + 2 * 40 = 91, and the last ends at 171.
    EXPECT_EQ (segments[0], juce::Rectangle<float> (11, 7, 40, 20));
    EXPECT_EQ (segments[2], juce::Rectangle<float> (91, 7, 40, 20));
    EXPECT_EQ (segments[3].getRight(), 171.0f);

    // The selected segment is filled with the canvas accent (slot 16), near the segment's edge
    // where no label is drawn.
    const auto fill = image.getPixelAt (93 + 8, 9);
    const auto accent = palette[16];
    // A tolerance of 12 per channel allows for antialiasing and blending at the sampled pixel.
    EXPECT_NEAR (fill.getRed(), accent.getRed(), 12);
    EXPECT_NEAR (fill.getGreen(), accent.getGreen(), 12);
    EXPECT_NEAR (fill.getBlue(), accent.getBlue(), 12);

    // Panel style takes the panels' accent (slot 42).
    const auto panel = paintSelector (palette, { 10, 5, 162, 24 }, { "A", "B", "C", "D" }, 0, true, nullptr);
    // (19, 9) lies inside segment 0, which spans 11..51, the selected one in this call.
    const auto panelFill = panel.getPixelAt (19, 9);
    EXPECT_NEAR (panelFill.getRed(), palette[42].getRed(), 12);
}

TEST (SegmentedSelector, DrawsNothingWithoutLabelsOrRoom)
{
    const auto palette = skinPalette0();
    juce::Rectangle<float> untouched[2] = { { 1, 2, 3, 4 }, { 1, 2, 3, 4 } };

    EXPECT_TRUE (isBlank (paintSelector (palette, { 10, 5, 160, 24 }, {}, 0, false, untouched)));
    // 1.5 units are too narrow for two segments; after both calls the out array must still hold
    // the values given.
    EXPECT_TRUE (isBlank (paintSelector (palette, { 10, 5, 1.5f, 24 }, { "A", "B" }, 0, false, untouched)));
    EXPECT_EQ (untouched[0], juce::Rectangle<float> (1, 2, 3, 4));

    // No selection: nothing filled with the accent, labels still drawn.
    const auto none = paintSelector (palette, { 10, 5, 162, 24 }, { "Off", "On" }, -1, false, nullptr);
    EXPECT_FALSE (isBlank (none));
    // (20, 9) is inside the first segment, exactly where a selection would have put the accent
    // fill.
    EXPECT_NE (none.getPixelAt (20, 9), palette[16]);
}
