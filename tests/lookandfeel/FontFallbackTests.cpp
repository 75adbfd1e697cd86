#include "lookandfeel/FontFallback.h"
#include "lookandfeel/SkinPalette.h"
#include "lookandfeel/VeskFonts.h"
#include "lookandfeel/VeskLookAndFeel.h"
#include "resources/EmbeddedResources.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

using vesk::CharacterCoverage;
using vesk::FallbackTypeface;
using vesk::FontFallback;
using vesk::skinPaletteFor;
using vesk::VeskFonts;
using vesk::VeskLookAndFeel;

namespace
{

constexpr juce::juce_wchar ideograph = 0x97f3; // a CJK ideograph, not in the embedded font
constexpr juce::juce_wchar blackStar = 0x2605; // typed into a name, not in the embedded font
constexpr juce::juce_wchar nowhere = 0x10fffd; // private use: no installed font has it

juce::String repeated (juce::juce_wchar c, int times)
{
    juce::String s;
    for (int i = 0; i < times; ++i)
        s += juce::String::charToString (c);
    return s;
}

CharacterCoverage embeddedCoverage()
{
    int size = 0;
    auto* data = getNamedResource (VeskFonts::regularResourceName, size);
    return CharacterCoverage::fromFontData (data, (size_t) size);
}

/** A typeface of one glyph: a box of its own shape for c, one unit wide. */
juce::Typeface::Ptr oneGlyphTypeface (juce::juce_wchar c)
{
    auto* typeface = new juce::CustomTypeface();
    typeface->setCharacteristics ("One Glyph", "Regular", 0.8f, ' ');
    juce::Path shape;
    shape.addRectangle (0.1f, -0.5f, 0.3f, 0.5f);
    typeface->addGlyph (c, shape, 1.0f);
    return typeface;
}

/** The embedded regular typeface with a fallback that has only the ideograph; counts requests. */
struct OneGlyphFallback
{
    juce::Typeface::Ptr fallback = oneGlyphTypeface (ideograph);
    std::map<juce::juce_wchar, int> asked;
    juce::Typeface::Ptr primary = VeskFonts::getEmbeddedTypeface (false);
    FallbackTypeface typeface { primary, embeddedCoverage(), [this] (juce::juce_wchar c)
                                {
                                    ++asked[c];
                                    return c == ideograph ? fallback : juce::Typeface::Ptr();
                                } };
};

/** The ink of a component's rendering: whether each pixel differs from the first one. */
juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 2.0f);
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

} // namespace

TEST (FontFallback, TextTheEmbeddedFontCoversIsMeasuredAndDrawnByItAlone)
{
    OneGlyphFallback f;
    ASSERT_NE (f.primary, nullptr);

    const auto text = juce::String::fromUTF8 ("Warm Pad 12 \xc2\xb7 A\xe2\x86\x92"
                                              "B \xe2\x80\xa6\ttab\nline");
    juce::Array<int> glyphs, primaryGlyphs;
    juce::Array<float> offsets, primaryOffsets;
    f.typeface.getGlyphPositions (text, glyphs, offsets);
    f.primary->getGlyphPositions (text, primaryGlyphs, primaryOffsets);

    EXPECT_EQ (glyphs, primaryGlyphs);
    EXPECT_EQ (offsets, primaryOffsets);
    EXPECT_EQ (f.typeface.getStringWidth (text), f.primary->getStringWidth (text));
    EXPECT_TRUE (f.asked.empty()); // line breaks and tabs never look for another font

    juce::Path outline, primaryOutline;
    f.typeface.getOutlineForGlyph ('W', outline);
    f.primary->getOutlineForGlyph ('W', primaryOutline);
    EXPECT_EQ (outline.getBounds(), primaryOutline.getBounds());

    EXPECT_EQ (f.typeface.getName(), "IBM Plex Sans");
    EXPECT_EQ (f.typeface.getStyle(), "Regular");
    EXPECT_EQ (f.typeface.getAscent(), f.primary->getAscent());
}

TEST (FontFallback, MissingCharactersComeFromTheFallbackInRuns)
{
    OneGlyphFallback f;
    const auto text = "A" + repeated (ideograph, 2) + "B";

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    f.typeface.getGlyphPositions (text, glyphs, offsets);

    ASSERT_EQ (glyphs.size(), 4);
    ASSERT_EQ (offsets.size(), 5);
    EXPECT_EQ (glyphs[0], 'A');
    EXPECT_EQ (glyphs[1], (int) ideograph);
    EXPECT_EQ (glyphs[3], 'B');

    const auto widthA = f.primary->getStringWidth ("A");
    EXPECT_FLOAT_EQ (offsets[1], widthA);
    EXPECT_FLOAT_EQ (offsets[2], widthA + 1.0f); // the fallback's advance
    EXPECT_FLOAT_EQ (offsets[3], widthA + 2.0f);
    EXPECT_FLOAT_EQ (offsets[4], widthA + 2.0f + f.primary->getStringWidth ("B"));
    EXPECT_FLOAT_EQ (f.typeface.getStringWidth (text), offsets[4]);

    // The glyph is the fallback's shape, asked for once.
    juce::Path outline;
    ASSERT_TRUE (f.typeface.getOutlineForGlyph ((int) ideograph, outline));
    EXPECT_EQ (outline.getBounds(), juce::Rectangle<float> (0.1f, -0.5f, 0.3f, 0.5f));
    EXPECT_EQ (f.asked[ideograph], 1);
    EXPECT_TRUE (f.typeface.usesFallback (ideograph));

    // A character no fallback has keeps the embedded font's missing-glyph box.
    juce::Path box, primaryBox;
    f.typeface.getOutlineForGlyph ((int) nowhere, box);
    f.primary->getOutlineForGlyph ((int) nowhere, primaryBox);
    EXPECT_FALSE (f.typeface.usesFallback (nowhere));
    EXPECT_EQ (box.getBounds(), primaryBox.getBounds());

    std::unique_ptr<juce::EdgeTable> edges (f.typeface.getEdgeTableForGlyph ((int) ideograph, juce::AffineTransform::scale (20.0f), 20.0f));
    ASSERT_NE (edges, nullptr);
    EXPECT_EQ (edges->getMaximumBounds().withWidth (0), juce::Rectangle<int> (1, -10, 0, 10)); // the fallback's shape, scaled
}

TEST (FontFallback, InstalledFontsDrawNamesInOtherScripts)
{
    VeskLookAndFeel laf;
    auto palette = skinPaletteFor (1);
    laf.setPalette (&palette);

    for (const auto c : { ideograph, blackStar })
    {
        const auto hex = juce::String::toHexString ((int) c);

        if (FontFallback::typefaceFor (c) == nullptr)
        {
            std::cout << "no installed font has U+" << hex << ": skipped\n";
            continue;
        }

        SCOPED_TRACE ("U+" + hex.toStdString());

        // The interface typeface draws it with the installed font, not the embedded box.
        juce::Path drawn, box;
        VeskFonts::getTypeface (false)->getOutlineForGlyph ((int) c, drawn);
        VeskFonts::getEmbeddedTypeface (false)->getOutlineForGlyph ((int) c, box);
        EXPECT_NE (drawn.getBounds(), box.getBounds());

        // Where names typed by the user are drawn: a name field, the preset name, a label.
        // Each renders the character differently from one no font has (the box).
        const auto name = repeated (c, 3);
        const auto boxes = repeated (nowhere, 3);

        juce::TextEditor field;
        field.setLookAndFeel (&laf);
        field.setBounds (0, 0, 120, 24);
        VeskFonts::apply (field, 12.0f);
        field.setText (name);
        const auto fieldWithName = render (field);
        field.setText (boxes);
        EXPECT_GT (differingPixels (fieldWithName, render (field)), 20) << "name field";

        juce::TextButton presetName;
        presetName.setLookAndFeel (&laf);
        presetName.getProperties().set ("combolike", true);
        presetName.setColour (juce::TextButton::textColourOffId, palette[17]);
        presetName.setBounds (0, 0, 228, 30);
        presetName.setButtonText (name);
        const auto buttonWithName = render (presetName);
        presetName.setButtonText (boxes);
        EXPECT_GT (differingPixels (buttonWithName, render (presetName)), 20) << "preset name";

        juce::Label label ({}, name);
        label.setLookAndFeel (&laf);
        label.setBounds (0, 0, 120, 20);
        VeskFonts::apply (label, 12.0f);
        const auto labelWithName = render (label);
        label.setText (boxes, juce::dontSendNotification);
        EXPECT_GT (differingPixels (labelWithName, render (label)), 20) << "label";

        field.setLookAndFeel (nullptr);
        presetName.setLookAndFeel (nullptr);
        label.setLookAndFeel (nullptr);
    }

    // Where no installed font has a character (private use), the embedded box stays.
    if (FontFallback::typefaceFor (nowhere) != nullptr)
        return;

    juce::Path drawn, box;
    VeskFonts::getTypeface (false)->getOutlineForGlyph ((int) nowhere, drawn);
    VeskFonts::getEmbeddedTypeface (false)->getOutlineForGlyph ((int) nowhere, box);
    EXPECT_EQ (drawn.getBounds(), box.getBounds());
}
