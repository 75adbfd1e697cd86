#include "canvas/PixelLines.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Destination pixels whose four channels run through every value at different rates. */
std::vector<juce::PixelARGB> destinationPixels (int count)
{
    std::vector<juce::PixelARGB> pixels ((size_t) count);

    for (int k = 0; k < count; ++k)
        pixels[(size_t) k].setARGB ((juce::uint8) k, (juce::uint8) (255 - k), (juce::uint8) (k * 7), (juce::uint8) (k * 13 + 5));

    return pixels;
}

bool samePixels (const std::vector<juce::PixelARGB>& a, const std::vector<juce::PixelARGB>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].getNativeARGB() != b[i].getNativeARGB())
            return false;

    return true;
}
} // namespace

TEST (PixelLines, BlendLineGivesPixelBlendForEveryAlphaAndChannelValue)
{
    // Every source alpha over every destination channel value, with a premultiplied colour and
    // one whose channels exceed its alpha (the sum then saturates); lines that start off a
    // vector's boundary and end with a part of one.
    for (int alpha = 0; alpha < 256; ++alpha)
    {
        juce::PixelARGB premultiplied, saturating;
        premultiplied.setARGB ((juce::uint8) alpha, (juce::uint8) alpha, (juce::uint8) (alpha / 2), 0);
        saturating.setARGB ((juce::uint8) alpha, 255, 128, 7);

        for (const auto colour : { premultiplied, saturating })
        {
            for (const int start : { 0, 1, 3 })
            {
                auto expected = destinationPixels (256 + 7);
                auto actual = expected;

                for (size_t i = (size_t) start; i < expected.size(); ++i)
                    expected[i].blend (colour);

                vesk::blendLine (actual.data() + start, colour, (int) actual.size() - start);
                ASSERT_TRUE (samePixels (expected, actual)) << "alpha " << alpha << ", start " << start;
            }
        }
    }
}

TEST (PixelLines, CopyingRgbToArgbGivesOpaquePixelsOfTheSameColour)
{
    // Rows of every short width (the vector part and what it leaves), each the last row of its image (the copy must not read past it).
    for (int width = 1; width <= 21; ++width)
    {
        juce::Image rgb (juce::Image::RGB, width, 2, false);

        for (int x = 0; x < width; ++x)
            for (int y = 0; y < 2; ++y)
                rgb.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 40 + y), (juce::uint8) (200 - x), (juce::uint8) (x * 17 + 3)));

        const juce::Image::BitmapData src (rgb, juce::Image::BitmapData::readOnly);
        std::vector<juce::PixelARGB> expected ((size_t) width), actual ((size_t) width);

        for (int x = 0; x < width; ++x)
        {
            expected[(size_t) x].setARGB (0, 1, 2, 3);
            expected[(size_t) x].blend (*reinterpret_cast<const juce::PixelRGB*> (src.getPixelPointer (x, 1)));
        }

        vesk::copyRgbToArgb (actual.data(), src.getLinePointer (1), width);
        EXPECT_TRUE (samePixels (expected, actual)) << "width " << width;
        EXPECT_EQ (actual.back().getAlpha(), 255);
    }
}
