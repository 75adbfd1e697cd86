/*
 * Loads the two embedded typefaces once and hands out fonts built on them. Each weight is loaded
 * from its embedded resource and then wrapped in a FallbackTypeface that uses the character map
 * read from the same resource. The font helpers return the wrapped typefaces and use the
 * platform's default font of that weight when a resource is missing.
 */
#include "VeskFonts.h"

#include "FontFallback.h"
#include "resources/EmbeddedResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{

namespace
{

// Null when the resource is absent or empty, so every caller must allow for a null typeface.
juce::Typeface::Ptr loadTypeface (const char* resourceName)
{
    int size = 0;
    auto* data = getNamedResource (resourceName, size);

    if (data == nullptr || size <= 0)
        return {};

    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

/** The embedded typeface, wrapped so that a character it has no glyph for (a name typed in
    another script) is drawn with an installed font that has one. Where the font's character
    map cannot be read, the embedded typeface itself. */
juce::Typeface::Ptr withFallback (juce::Typeface::Ptr embedded, const char* resourceName)
{
    if (embedded == nullptr)
        return {};

    // The resource is looked up again because the coverage is read from the raw font data, not
    // from the loaded typeface; a non-positive size is passed on as 0.
    int size = 0;
    auto* data = getNamedResource (resourceName, size);
    auto coverage = CharacterCoverage::fromFontData (data, size > 0 ? (size_t) size : 0);

    if (coverage.isEmpty())
        return embedded;

    // Each character the embedded font lacks is looked up through FontFallback, which keeps its
    // answers.
    return new FallbackTypeface (embedded, std::move (coverage), [] (juce::juce_wchar c)
                                 { return FontFallback::typefaceFor (c); });
}

// Members are initialised in declaration order, so the two wrappers are built after, and from, the
// plain typefaces above them; putting them first would wrap null typefaces.
struct EmbeddedTypefaces
{
    juce::Typeface::Ptr regular = loadTypeface (VeskFonts::regularResourceName);
    juce::Typeface::Ptr semiBold = loadTypeface (VeskFonts::boldResourceName);
    juce::Typeface::Ptr regularWithFallback = withFallback (regular, VeskFonts::regularResourceName);
    juce::Typeface::Ptr semiBoldWithFallback = withFallback (semiBold, VeskFonts::boldResourceName);
};

const EmbeddedTypefaces& embeddedTypefaces()
{
    // Created on first use, kept until the program ends.
    static const EmbeddedTypefaces typefaces;
    return typefaces;
}

} // namespace

juce::Typeface::Ptr VeskFonts::getTypeface (bool bold)
{
    const auto& faces = embeddedTypefaces();
    return bold ? faces.semiBoldWithFallback : faces.regularWithFallback;
}

juce::Typeface::Ptr VeskFonts::getEmbeddedTypeface (bool bold)
{
    const auto& faces = embeddedTypefaces();
    return bold ? faces.semiBold : faces.regular;
}

juce::Font VeskFonts::font (float height, bool bold, float extraKerning)
{
    // A height of zero or below becomes 0.1, in both the embedded and the default-font path.
    height = juce::jmax (0.1f, height);

    if (auto typeface = getTypeface (bold))
        return juce::Font (typeface).withHeight (height).withExtraKerningFactor (extraKerning);

    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain).withExtraKerningFactor (extraKerning);
}

juce::Font VeskFonts::monospaced (float height, bool bold)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), juce::jmax (0.1f, height),
                       bold ? juce::Font::bold : juce::Font::plain);
}

juce::Typeface::Ptr VeskFonts::typefaceForDefaultFamily (const juce::Font& f)
{
    if (f.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
        return {};

    return getTypeface (f.isBold());
}

juce::Font VeskFonts::withEmbeddedTypeface (const juce::Font& f)
{
    if (f.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
        return f;

    auto typeface = getTypeface (f.isBold());

    if (typeface == nullptr)
        return f;

    // The typeface carries the weight. Height, kerning, horizontal scale and underline are copied
    // over; nothing else of the old font is.
    auto result = juce::Font (typeface).withHeight (f.getHeight()).withExtraKerningFactor (f.getExtraKerningFactor());
    result.setHorizontalScale (f.getHorizontalScale());
    result.setUnderline (f.isUnderlined());
    return result;
}

void VeskFonts::apply (juce::Label& label, float height, bool bold, float extraKerning)
{
    label.setFont (font (height, bold, extraKerning));
}

void VeskFonts::apply (juce::TextEditor& editor, float height, bool bold)
{
    const auto f = font (height, bold);
    editor.setFont (f);
    // setFont alone only affects text typed afterwards; applyFontToAllText restyles the text
    // already held and, with true, the current font as well.
    editor.applyFontToAllText (f, true);
}

} // namespace vesk
