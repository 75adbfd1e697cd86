#pragma once

#include "lookandfeel/VeskFonts.h"
#include "lookandfeel/VeskGlyphs.h"

namespace vesk
{

/** Text helpers of the canvas painters: every font comes from the shared font helper and every
    text goes through the glyph helper, which draws the symbols the typeface lacks as paths. */
inline juce::Font canvasFont (float height, bool bold = false, float extraKerning = 0.0f)
{
    return VeskFonts::font (height, bold, extraKerning);
}

/** A text with non-ASCII characters, given as UTF-8 bytes. */
inline juce::String canvasSymbolText (const char* utf8)
{
    return juce::String::fromUTF8 (utf8);
}

/** One line of text in the current colour; cut with an ellipsis when too long. */
inline void drawCanvasText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                            juce::Justification justification, bool useEllipsis = true)
{
    VeskGlyphs::drawText (g, text, font, area, justification, useEllipsis);
}

} // namespace vesk
