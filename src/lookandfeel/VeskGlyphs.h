#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{

/** Symbols the interface shows that the embedded typeface has no glyph for, drawn as paths.

    JUCE 7 has no glyph fallback: a character the font lacks is drawn as an empty box. Text that
    may hold one of these symbols is drawn with drawText(), which sets ordinary characters with the
    given font and each symbol as a path of the text's colour, sized to the font. Build the
    strings from UTF-8 (juce::String::fromUTF8) or with the code point constants below.

    Message thread only (they draw). */
struct VeskGlyphs
{
    static constexpr juce::juce_wchar blackStar = 0x2605;          // filled star (favourite)
    static constexpr juce::juce_wchar whiteStar = 0x2606;          // outlined star (not a favourite)
    static constexpr juce::juce_wchar warningSign = 0x26a0;        // triangle with an exclamation mark
    static constexpr juce::juce_wchar blackDiamond = 0x25c6;       // filled diamond
    static constexpr juce::juce_wchar smallDownTriangle = 0x25be;  // small triangle pointing down
    static constexpr juce::juce_wchar smallRightTriangle = 0x25b8; // small triangle pointing right
    static constexpr juce::juce_wchar rightTriangle = 0x25b6;      // play triangle
    static constexpr juce::juce_wchar blackSquare = 0x25a0;        // stop square
    static constexpr juce::juce_wchar eighthNote = 0x266a;         // musical note
    static constexpr juce::juce_wchar pencil = 0x270e;             // lower right pencil

    /** True for the symbols above, which this helper draws as paths. */
    static bool isSymbol (juce::juce_wchar) noexcept;

    /** True when text holds at least one of the symbols. */
    static bool containsSymbol (const juce::String& text) noexcept;

    /** Every symbol this helper draws. */
    static juce::Array<juce::juce_wchar> getSymbols();

    /** A one-character string of the code point. */
    static juce::String toString (juce::juce_wchar c) { return juce::String::charToString (c); }

    /** The filled outline of a symbol fitted and centred in the square inside area; empty for a
        character that is not one of the symbols. */
    static juce::Path getSymbolPath (juce::juce_wchar, juce::Rectangle<float> area);

    /** Fills a symbol fitted into area with the current colour of g. */
    static void drawSymbol (juce::Graphics&, juce::juce_wchar, juce::Rectangle<float> area);

    /** The width of a line of text set in font, symbols included. */
    static float getStringWidth (const juce::Font&, const juce::String& text);

    /** Draws one line of text, symbols included, with the current colour of g, placed in area by
        justification. When it is too wide and useEllipsis is true, the end is cut and "..." appended
        (the ellipsis character); otherwise the text overflows the area. */
    static void drawText (juce::Graphics&, const juce::String& text, const juce::Font&, juce::Rectangle<float> area,
                          juce::Justification, bool useEllipsis = false);

    /** Integer-rectangle form of drawText. */
    static void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                          juce::Rectangle<int> area, juce::Justification justification, bool useEllipsis = false)
    {
        drawText (g, text, font, area.toFloat(), justification, useEllipsis);
    }
};

} // namespace vesk
