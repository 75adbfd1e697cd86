#include "editor/LogoView.h"
#include "resources/EmbeddedResources.h"

#include <gtest/gtest.h>

using vesk::ui::LogoView;

TEST (LogoView, SizeFromThePngHeader)
{
    int size = 0;
    const auto* logo = getNamedResource ("korvi_logo_png", size);
    ASSERT_NE (logo, nullptr);
    EXPECT_EQ (LogoView::pngSize (logo, size), juce::Point<int> (1963, 1720));

    juce::MemoryBlock bytes (logo, 24);
    EXPECT_EQ (LogoView::pngSize (bytes.getData(), 24), juce::Point<int> (1963, 1720));
    EXPECT_EQ (LogoView::pngSize (bytes.getData(), 23), juce::Point<int>()); // cut short
    EXPECT_EQ (LogoView::pngSize (nullptr, 100), juce::Point<int>());

    static_cast<char*> (bytes.getData())[1] = 'X'; // not a PNG signature
    EXPECT_EQ (LogoView::pngSize (bytes.getData(), 24), juce::Point<int>());

    juce::MemoryBlock zero (logo, 24);
    std::memset (static_cast<char*> (zero.getData()) + 16, 0, 4); // no width
    EXPECT_EQ (LogoView::pngSize (zero.getData(), 24), juce::Point<int>());
}

TEST (LogoView, PaintsWhatAnImageComponentWithTheDecodedLogoPaints)
{
    int size = 0;
    const auto* logo = getNamedResource ("korvi_logo_png", size);
    ASSERT_NE (logo, nullptr);

    LogoView view;
    view.setSource (logo, size);
    view.setBounds (0, 0, 39, 34);

    juce::ImageComponent reference;
    reference.setImage (juce::ImageFileFormat::loadFrom (logo, (size_t) size), juce::RectanglePlacement::centred);
    reference.setBounds (view.getBounds());

    const auto render = [] (juce::Component& c, float scale)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (39.0f * scale), juce::roundToInt (34.0f * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        c.paintEntireComponent (g, true);
        return image;
    };

    for (const float scale : { 1.0f, 2.0f, 1.0f })
    {
        SCOPED_TRACE (scale);
        const auto expected = render (reference, scale);
        const auto decoded = render (view, scale); // a new size: drawn from the decoded file
        const auto kept = render (view, scale); // then from the copy at this size
        int lit = 0;

        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
            {
                ASSERT_EQ (decoded.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << " " << y;
                ASSERT_EQ (kept.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << " " << y;
                lit += expected.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
            }

        EXPECT_GT (lit, expected.getWidth() * expected.getHeight() / 8); // the logo is there
    }

    // Without a file nothing is drawn.
    LogoView empty;
    empty.setBounds (0, 0, 39, 34);
    const auto blank = render (empty, 1.0f);
    EXPECT_EQ (blank.getPixelAt (20, 17).getAlpha(), 0);
}
