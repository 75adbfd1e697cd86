/*
 * Checks the editor's drawing rules as pure functions of plain inputs, each against worked
 * numbers: status and caption strings, gain-reduction bar geometry, hairline width, an unsharp
 * mask and a seeded grain image. The last two tests paint the whole content component through
 * EditorFixture. They first set simpleView to false and call applyView, then check that the grain
 * image is cached per scale and that the wordmark ink follows the bypass parameter.
 */
#include "ContentTestSupport.h"

#include "editor/ContentPaintRules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using vesk::test::EditorFixture;

namespace
{
// The separator that the status texts put between their parts, built from UTF-8 bytes with a space
// on either side; tests below split on it.
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
}

TEST (ContentPaint, EngineStatusText)
{
    // The first part follows the float argument alone (1 gives 1024, 0 gives 2048, 2 gives 512),
    // while the milliseconds are the integer samples over the rate: 1024 / 48000 × 1000 = 21.3333,
    // and 512 gives 10.6667.
    EXPECT_EQ (vesk::engineStatusText (false, 1.0f, 1024, 48000.0), "1024" + dot + "21.3333 MS");
    EXPECT_EQ (vesk::engineStatusText (false, 0.0f, 512, 48000.0), "2048" + dot + "10.6667 MS");
    EXPECT_EQ (vesk::engineStatusText (false, 2.0f, 0, 48000.0), "512" + dot + "0 MS");
    // 441 samples at the fallback 44100 Hz is exactly 10 ms; a negative rate on the next line
    // falls back the same way.
    EXPECT_EQ (vesk::engineStatusText (false, 3.7f, 441, 0.0), "MULTI" + dot + "10 MS"); // 0 Hz counts as 44100
    EXPECT_EQ (vesk::engineStatusText (false, 9.0f, 441, -1.0), "MULTI" + dot + "10 MS");
    // Bypass replaces the whole text, whatever the other arguments are.
    EXPECT_EQ (vesk::engineStatusText (true, 1.0f, 1024, 48000.0), "BYPASSED");
}

TEST (ContentPaint, MeterCaptionText)
{
    // The hold maps linearly to dB as hold × 54 − 48, capped at 6: 0.5 gives 27 − 48 = −21.0, 0.01
    // gives −47.46 shown as −47.5, and 3.0 is capped at 6.0. Tiny, negative and NaN holds read
    // −inf.
    const std::pair<float, const char*> cases[] = { { 0.0f, "-inf" }, { 0.005f, "-inf" }, { 0.01f, "-47.5" }, { 0.5f, "-21.0" }, { 1.0f, "6.0" }, { 3.0f, "6.0" }, { -1.0f, "-inf" }, { NAN, "-inf" },
                                                    // Peaks just under 0 dB round to 0.0, never "-0.0".
                                                    { 48.0f / 54.0f - 0.0009f, "0.0" },
                                                    { 48.0f / 54.0f - 0.0005f, "0.0" },
                                                    { 48.0f / 54.0f, "0.0" },
                                                    { 48.0f / 54.0f + 0.0009f, "0.0" },
                                                    { 47.9f / 54.0f, "-0.1" } };

    // The hold is streamed so a failing case names its input.
    for (const auto& [hold, text] : cases)
        EXPECT_EQ (vesk::meterCaptionText (hold), text) << hold;
}

TEST (ContentPaint, StereoStatusJoinsTheActiveParts)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    auto& tree = p.getParameterTree();

    // With all four stereo parameters at zero, no part is active and the text is empty.
    for (const char* id : { "stereomode", "monofreq", "monoguard", "transwidth" })
        vesk::test::setPlain (p, id, 0.0f);

    EXPECT_EQ (vesk::stereoStatusText (p.parameterServices()), "");

    vesk::test::setPlain (p, "monoguard", 1.0f);
    EXPECT_EQ (vesk::stereoStatusText (p.parameterServices()), "GRD");

    vesk::test::setPlain (p, "stereomode", 1.0f);
    vesk::test::setPlain (p, "monofreq", 1.0f);
    vesk::test::setPlain (p, "transwidth", 1.0f);
    // Replacing the separator with a single character lets fromTokens split the text into its
    // parts.
    const auto parts = juce::StringArray::fromTokens (vesk::stereoStatusText (p.parameterServices()).replace (dot, "|"), "|", "");
    ASSERT_EQ (parts.size(), 4) << vesk::stereoStatusText (p.parameterServices());
    EXPECT_EQ (parts[0], tree.getParameter ("stereomode")->getCurrentValueAsText().toUpperCase());
    // The mono-frequency part begins with "<" and carries no space, so it stays one token.
    EXPECT_TRUE (parts[1].startsWith ("<"));
    EXPECT_FALSE (parts[1].containsChar (' '));
    EXPECT_EQ (parts[2], "GRD");
    EXPECT_EQ (parts[3], "TR");
}

TEST (ContentPaint, GainReductionGeometry)
{
    // A 9 × 54 bar area; 12 dB spans its full height, 4.5 px per dB.
    const juce::Rectangle<float> r (959.0f, 621.0f, 9.0f, 54.0f);
    EXPECT_TRUE (vesk::gainReductionBar (r, false, 6.0f).isEmpty()); // CLIP mode
    // Reductions this small, and NaN, draw no bar.
    EXPECT_TRUE (vesk::gainReductionBar (r, true, 0.05f).isEmpty());
    EXPECT_TRUE (vesk::gainReductionBar (r, true, NAN).isEmpty());
    // 0.2 dB would be 0.9 px on the 12 dB scale, yet the bar is 2 px tall.
    EXPECT_FLOAT_EQ (vesk::gainReductionBar (r, true, 0.2f).getHeight(), 2.0f);
    EXPECT_FLOAT_EQ (vesk::gainReductionBar (r, true, 6.0f).getHeight(), 27.0f);
    // 30 dB is past the 12 dB scale, so the bar fills the whole 54 px.
    EXPECT_FLOAT_EQ (vesk::gainReductionBar (r, true, 30.0f).getHeight(), 54.0f);
    // The bar hangs from the top edge of the area.
    EXPECT_FLOAT_EQ (vesk::gainReductionBar (r, true, 6.0f).getY(), 621.0f);
    // 3 dB × 4.5 px = 13.5 below the top, 621 + 13.5 = 634.5; 12 dB lands on the bottom edge, 675.
    EXPECT_FLOAT_EQ (vesk::gainReductionY (r, 3.0f), 634.5f);
    EXPECT_FLOAT_EQ (vesk::gainReductionY (r, 12.0f), 675.0f);
}

TEST (ContentPaint, HairlineIsOneDevicePixel)
{
    EXPECT_FLOAT_EQ (vesk::hairlineWidth (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (vesk::hairlineWidth (2.0f), 1.0f);
    // At scale 1.25, a width of 0.8 units is one device pixel.
    EXPECT_FLOAT_EQ (vesk::hairlineWidth (1.25f), 0.8f);
    EXPECT_FLOAT_EQ (vesk::hairlineWidth (0.1f), 2.0f); // raised to 0.5
}

TEST (ContentPaint, UnsharpMaskSharpensAnEdgeAndLeavesOtherImagesAlone)
{
    // A 4 × 3 mask with alpha 200 in columns 2 and 3 and zero in columns 0 and 1, giving one
    // vertical edge.
    juce::Image img (juce::Image::SingleChannel, 4, 3, true);
    for (int y = 0; y < 3; ++y)
        for (int x = 2; x < 4; ++x)
            img.setPixelAt (x, y, juce::Colour (0xff000000 | 0u).withAlpha ((juce::uint8) 200));

    // Each pixel moves away from its blurred value by the amount times the difference, so x2 gets
    // 0.5 × (200 − 150) and x1 gets 0.5 × (0 − 50).
    vesk::unsharpMask (img, 0.5f);
    // Row blur: x1 = (0 + 0 + 200) / 4 = 50, x2 = (0 + 400 + 200) / 4 = 150; columns are equal.
    EXPECT_EQ (img.getPixelAt (0, 1).getAlpha(), 0);
    EXPECT_EQ (img.getPixelAt (1, 1).getAlpha(), 0);   // 0 + round (-25) clamped
    EXPECT_EQ (img.getPixelAt (2, 1).getAlpha(), 225); // 200 + round (25)
    EXPECT_EQ (img.getPixelAt (3, 1).getAlpha(), 200);

    juce::Image tiny (juce::Image::SingleChannel, 2, 2, true);
    tiny.setPixelAt (0, 0, juce::Colours::white);
    // A 2 × 2 image is left as it was, even at full amount.
    vesk::unsharpMask (tiny, 1.0f);
    EXPECT_EQ (tiny.getPixelAt (0, 0).getAlpha(), 255);

    juce::Image argb (juce::Image::ARGB, 4, 4, true);
    argb.setPixelAt (1, 1, juce::Colours::red);
    // ARGB images are not sharpened: the red pixel comes back unchanged.
    vesk::unsharpMask (argb, 1.0f);
    EXPECT_EQ (argb.getPixelAt (1, 1), juce::Colours::red);
}

TEST (ContentPaint, GrainIsEveryPixelOfItsSeedAsSetPixelColourWritesIt)
{
    // The grain as juce::Random and one setPixelColour a pixel make it, byte for byte, at the sizes
    // of scale 1 and 2 among others.
    const auto reference = [] (int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        // One generator is seeded once and takes two draws per pixel, row by row with x innermost,
        // so any change to the loop order changes every pixel after the first.
        juce::Random random (vesk::grainSeed);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // The difference of two uniform draws lies in (−1, 1); its size sets the alpha and
                // its sign picks white or black.
                const float d = random.nextFloat() - random.nextFloat();
                const auto a = (juce::uint8) juce::jlimit (0, 255, (int) std::round (std::abs (d) * 0.06f * 255.0f));
                data.setPixelColour (x, y, (d >= 0.0f ? juce::Colours::white : juce::Colours::black).withAlpha (a));
            }

        return image;
    };

    // 1080 × 700 and 2160 × 1400 are the editor at scales 1 and 2; 1 × 1 and 3 × 300 cover the
    // smallest and narrowest images.
    for (const auto& [w, h] : { std::pair { 1, 1 }, { 37, 5 }, { 1080, 700 }, { 2160, 1400 }, { 3, 300 } })
    {
        const auto expected = reference (w, h);
        const auto grain = vesk::buildGrain (w, h);
        ASSERT_EQ (grain.getFormat(), juce::Image::ARGB);
        ASSERT_EQ (grain.getBounds(), expected.getBounds());
        const juce::Image::BitmapData a (grain, juce::Image::BitmapData::readOnly), b (expected, juce::Image::BitmapData::readOnly);
        int translucent = 0;

        for (int y = 0; y < h; ++y)
        {
            // Only the w × pixelStride bytes of each row are compared, so any padding at the end
            // of a line is left out.
            ASSERT_EQ (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (w * a.pixelStride)), 0) << w << "x" << h << " row " << y;

            for (int x = 0; x < w; ++x)
                translucent += a.getPixelColour (x, y).getAlpha() > 0 ? 1 : 0;
        }

        // Only images of more than 100 pixels must have most pixels visible; a few small ones
        // could all round to zero alpha.
        if (w * h > 100)
        {
            EXPECT_GT (translucent, w * h / 2) << w << "x" << h; // grain, not a blank image
        }
    }
}

TEST (ContentPaint, GrainComesFromItsSeed)
{
    const auto a = vesk::buildGrain (8, 4);
    const auto b = vesk::buildGrain (8, 4);
    ASSERT_TRUE (a.isValid());
    // A zero width gives a null image rather than an empty valid one.
    EXPECT_TRUE (vesk::buildGrain (0, 4).isNull());

    // Pixel (0, 0) must take the first two draws of a generator seeded with this value.
    juce::Random r (1592639215);
    const float d = r.nextFloat() - r.nextFloat();
    const auto alpha = juce::roundToInt (std::abs (d) * 0.06f * 255.0f);
    EXPECT_EQ (a.getPixelAt (0, 0).getAlpha(), alpha);
    // A white pixel is bright and a black one is not, so brightness above 0.5 matches a
    // non-negative d.
    EXPECT_EQ (a.getPixelAt (0, 0).getBrightness() > 0.5f, d >= 0.0f);

    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            EXPECT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y));
            // The alpha is at most 0.06 × 255 = 15.3, which rounds to 15; 16 leaves a margin.
            EXPECT_LE (a.getPixelAt (x, y).getAlpha(), 16);
        }
}

TEST (ContentPaint, HelpCardsAndTexts)
{
    EXPECT_EQ (vesk::helpCardBounds ({ 0, 0, 125, 95 }).getWidth(), 117);
    // The card is centred on the area: 165 + 170 / 2 = 250 and 78 + 44 / 2 = 100. The narrow area
    // above gets a card 8 narrower than itself.
    EXPECT_EQ (vesk::helpCardBounds ({ 100, 50, 300, 100 }), juce::Rectangle<int> (165, 78, 170, 44));
    EXPECT_TRUE (vesk::helpTextFor ("LANE").isNotEmpty());
    // Some areas have no help text and get an empty string.
    EXPECT_TRUE (vesk::helpTextFor ("CANVAS").isEmpty());
    EXPECT_TRUE (vesk::helpTextFor ("OUTPUT").startsWith ("Final trim"));
}

TEST (ContentPaint, GrainIsBuiltOncePerScale)
{
    EditorFixture f;
    auto& c = f.content();
    c.simpleView = false;
    c.applyView();

    auto render = [&c] (float scale) {
        // The image is the editor size times the scale, and the transform maps content units onto
        // it.
        juce::Image img (juce::Image::ARGB, juce::roundToInt (1080 * scale), juce::roundToInt (700 * scale), true);
        juce::Graphics g (img);
        g.addTransform (juce::AffineTransform::scale (scale));
        c.paintEntireComponent (g, true);
        return img;
    };

    render (1.0f);
    ASSERT_TRUE (c.grainImage.isValid());
    EXPECT_EQ (c.grainImage.getWidth(), 1080);
    // The pixel pointer is kept so the next render can show the grain was reused and not rebuilt.
    const auto* firstPixels = c.grainImage.getPixelData();
    render (1.0f);
    EXPECT_EQ (c.grainImage.getPixelData(), firstPixels); // not rebuilt
    render (2.0f);
    // A new scale rebuilds the grain at the device size, 1080 × 2.
    EXPECT_EQ (c.grainImage.getWidth(), 2160);
}

TEST (ContentPaint, StatusTextAndBypassedWordmark)
{
    EditorFixture f;
    auto& c = f.content();
    c.simpleView = false;
    c.applyView();
    // With the timer stopped, only the explicit paints below draw the content.
    c.stopTimer();

    auto render = [&c] {
        juce::Image img (juce::Image::ARGB, 1080, 700, true);
        juce::Graphics g (img);
        c.paint (g);
        return img;
    };

    // The wordmark is filled with slot 5, or slot 6 when bypassed: find its most opaque pixel.
    auto wordmarkInk = [&c] (const juce::Image& img) {
        juce::Colour best;
        int bestDistance = 1 << 30;
        // The wordmark rectangle's top-left pixel is taken as the background colour.
        const auto bg = img.getPixelAt (c.wordmarkRect.getX(), c.wordmarkRect.getY());
        for (int y = c.wordmarkRect.getY(); y < c.wordmarkRect.getBottom(); ++y)
            for (int x = c.wordmarkRect.getX(); x < c.wordmarkRect.getRight(); ++x)
            {
                const auto p = img.getPixelAt (x, y);
                // d is minus the red and green distance from the background, so the smallest d is
                // the pixel that stands out most; blue is not weighed. Every d is at most 0, so
                // the first pixel always replaces the 1 << 30 start.
                const int d = -std::abs (p.getRed() - bg.getRed()) - std::abs (p.getGreen() - bg.getGreen());
                if (d < bestDistance)
                {
                    bestDistance = d;
                    best = p;
                }
            }
        return best;
    };

    const auto normal = wordmarkInk (render());
    vesk::test::setPlain (*f.processor, "bypass", 1.0f);
    const auto bypassed = wordmarkInk (render());
    // A tolerance of 3 per channel allows for antialiasing over the background.
    const auto near = [] (juce::Colour a, juce::Colour b) {
        return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
               && std::abs (a.getBlue() - b.getBlue()) <= 3;
    };
    EXPECT_TRUE (near (normal, c.palette[5])) << normal.toDisplayString (true);
    EXPECT_TRUE (near (bypassed, c.palette[6])) << bypassed.toDisplayString (true);
}
