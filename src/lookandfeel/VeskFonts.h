#pragma once

#include <juce_graphics/juce_graphics.h>

namespace juce
{
class Label;
class TextEditor;
}

namespace vesk
{

/** The interface's typefaces: the embedded IBM Plex Sans Regular and SemiBold, loaded on first
    use and kept until the program ends.

    Every font the interface draws with comes from here: paint calls, the look and feel's font
    getters, Labels and TextEditors. A juce::Font naming the default sans-serif family is resolved
    through the process-wide default look and feel, which is not ours, so never build interface
    fonts from a family name, and never call boldened() or withStyle() on a font from here (that
    drops the embedded typeface): ask for the bold font instead.

    Message thread only. */
struct VeskFonts
{
    /** IBM Plex Sans at this height (a juce::Font height), SemiBold when bold, with extra kerning
        as a proportion of the height. Falls back to the default sans-serif font of that weight when
        the typeface could not be loaded. */
    static juce::Font font (float height, bool bold = false, float extraKerning = 0.0f);

    static juce::Font plain (float height, float extraKerning = 0.0f) { return font (height, false, extraKerning); }
    static juce::Font bold (float height, float extraKerning = 0.0f) { return font (height, true, extraKerning); }

    /** The default monospaced font of the system (value read-outs). */
    static juce::Font monospaced (float height, bool bold = false);

    /** The interface's typeface of that weight: the embedded one, drawing each character it has
        no glyph for with an installed font that has one (characters no installed font has keep
        the embedded font's box). Null when the embedded resource is missing. */
    static juce::Typeface::Ptr getTypeface (bool bold);

    /** The embedded typeface alone, without the fallback (reports the same name and style).
        Never draw with a font made from it: JUCE's glyph cache tells fonts apart by name, not by
        typeface. */
    static juce::Typeface::Ptr getEmbeddedTypeface (bool bold);

    /** For a font of the default sans-serif family, the embedded typeface of its weight (SemiBold for
        bold); null for other families or when that typeface is missing. */
    static juce::Typeface::Ptr typefaceForDefaultFamily (const juce::Font&);

    /** A font of the default sans-serif family turned into the embedded typeface with the same
        height, weight and kerning; any other font is returned unchanged. */
    static juce::Font withEmbeddedTypeface (const juce::Font&);

    /** Sets a Label's font. */
    static void apply (juce::Label&, float height, bool bold = false, float extraKerning = 0.0f);

    /** Sets a TextEditor's font, for the text it holds and the text typed later. */
    static void apply (juce::TextEditor&, float height, bool bold = false);

    /** The resource names of the two typefaces. */
    static constexpr const char* regularResourceName = "IBMPlexSansRegular_ttf";
    static constexpr const char* boldResourceName = "IBMPlexSansSemiBold_ttf";
};

} // namespace vesk
