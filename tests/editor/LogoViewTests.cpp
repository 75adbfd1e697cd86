#include "editor/LogoView.h"
#include "resources/EmbeddedResources.h"

#include <gtest/gtest.h>

using vesk::ui::LogoView;

namespace
{
/** A component painted as a window at this device-pixel scale would paint it. */
juce::Image render (juce::Component& c, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale), juce::roundToInt ((float) c.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, true);
    return image;
}

juce::Image filled (juce::Colour colour, int width = 1963, int height = 1720)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}
} // namespace

TEST (LogoView, PaintsWhatAnImageComponentWithTheSameImagePaints)
{
    int size = 0;
    const auto* file = getNamedResource ("korvi_logo_png", size);
    ASSERT_NE (file, nullptr);
    const auto logo = juce::ImageCache::getFromMemory (file, size);
    ASSERT_TRUE (logo.isValid());

    LogoView view;
    view.setImage (logo, juce::RectanglePlacement::centred);
    view.setBounds (0, 0, 39, 34);

    juce::ImageComponent reference;
    reference.setImage (logo, juce::RectanglePlacement::centred);
    reference.setBounds (view.getBounds());

    for (const float scale : { 1.0f, 2.0f, 1.0f })
    {
        SCOPED_TRACE (scale);
        const auto expected = render (reference, scale);
        const auto made = render (view, scale); // a new size: drawn from the image, the copy made
        const auto kept = render (view, scale); // then from the copy
        int lit = 0;

        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
            {
                ASSERT_EQ (made.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << " " << y;
                ASSERT_EQ (kept.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << " " << y;
                lit += expected.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
            }

        EXPECT_GT (lit, expected.getWidth() * expected.getHeight() / 8); // the logo is there
    }

    // Without an image nothing is drawn.
    LogoView empty;
    empty.setBounds (0, 0, 39, 34);
    EXPECT_EQ (render (empty, 1.0f).getPixelAt (20, 17).getAlpha(), 0);
}

TEST (LogoView, EverySizeIsDrawnFromTheImageItHolds)
{
    // Stand-ins of one colour show which image a paint drew from.
    LogoView view;
    view.setImage (filled (juce::Colours::red), juce::RectanglePlacement::centred);
    view.setBounds (0, 0, 39, 34);

    for (const float scale : { 1.0f, 2.0f, 1.5f, 1.0f })
    {
        const auto image = render (view, scale);
        EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2), juce::Colours::red) << scale;
    }

    // A new image or a new placement at the same size: the copy is made again.
    const auto square = filled (juce::Colours::blue, 100, 100);
    view.setImage (square, juce::RectanglePlacement::centred);
    auto image = render (view, 1.0f);
    EXPECT_EQ (image.getPixelAt (19, 17), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (0, 17).getAlpha(), 0); // centred: a margin at the sides

    view.setImage (square, juce::RectanglePlacement::stretchToFit);
    image = render (view, 1.0f);
    EXPECT_EQ (image.getPixelAt (0, 17), juce::Colours::blue);
}
