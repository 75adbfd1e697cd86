/*
 * Draws a fixed set of symbol characters as filled vector paths instead of font glyphs, and
 * measures and draws a single line of text that mixes them with ordinary characters. Each symbol's
 * shape is built in the unit square by unitSymbol and scaled into the largest square centred in
 * the target area. Text containing a symbol is split into runs, plain text or one symbol, each
 * with its width. drawText lays the runs out on one baseline, trims them to an ellipsis when asked
 * and draws symbols and text glyphs; symbol-free text goes straight to the font and Graphics.
 */
#include "VeskGlyphs.h"

#include <cmath>

namespace vesk
{

namespace
{

using juce::Path;

// Centre (0.5, 0.54) with outer radius 0.5 puts the top point at y 0.04 and the lower points near
// 0.94, so the star sits about the middle; innerRatio scales the inner radius, 0.42 giving 0.21.
Path star (float innerRatio)
{
    Path p;
    p.addStar ({ 0.5f, 0.54f }, 5, 0.5f * innerRatio, 0.5f);
    return p;
}

// drawSymbol only fills paths, so an outline is turned into the area of its stroke; beveled joins
// keep sharp corners from sticking out as mitre spikes.
Path strokedOutline (const Path& source, float thickness)
{
    Path result;
    juce::PathStrokeType (thickness, juce::PathStrokeType::beveled).createStrokedPath (result, source);
    return result;
}

// Joins the points in order and closes back to the first.
Path polygon (std::initializer_list<juce::Point<float>> points)
{
    Path p;
    bool first = true;

    for (auto point : points)
    {
        if (first)
            p.startNewSubPath (point);
        else
            p.lineTo (point);

        first = false;
    }

    p.closeSubPath();
    return p;
}

Path warningPath()
{
    // The triangle is stroked rather than filled, and the bar and dot of the exclamation mark are
    // then added as filled shapes inside it.
    Path triangle = polygon ({ { 0.5f, 0.06f }, { 0.96f, 0.9f }, { 0.04f, 0.9f } });

    Path p;
    juce::PathStrokeType (0.09f, juce::PathStrokeType::curved).createStrokedPath (p, triangle);
    p.addRoundedRectangle (0.455f, 0.34f, 0.09f, 0.31f, 0.03f);
    p.addEllipse (0.45f, 0.7f, 0.1f, 0.1f);
    return p;
}

Path eighthNotePath()
{
    Path p;
    Path head;
    // The head is built around the origin so the rotation of -0.4 radians turns it in place before
    // it moves to (0.36, 0.8), at the stem's foot.
    head.addEllipse (-0.2f, -0.13f, 0.4f, 0.26f);
    head.applyTransform (juce::AffineTransform::rotation (-0.4f).translated (0.36f, 0.8f));
    p.addPath (head);

    // Stem from x 0.5 to 0.575 and y 0.06 to 0.82; the flag below starts at its top.
    p.addRectangle (0.5f, 0.06f, 0.075f, 0.76f);

    Path flag;
    flag.startNewSubPath (0.5f, 0.06f);
    flag.lineTo (0.575f, 0.06f);
    flag.quadraticTo (0.62f, 0.26f, 0.8f, 0.36f);
    flag.quadraticTo (0.96f, 0.5f, 0.84f, 0.72f);
    flag.quadraticTo (0.86f, 0.5f, 0.575f, 0.42f);
    flag.lineTo (0.5f, 0.42f);
    flag.closeSubPath();
    p.addPath (flag);
    return p;
}

Path pencilPath()
{
    // Drawn lying along the x axis, tip at the left, then turned to point down-left.
    Path p;
    p.addPath (polygon ({ { 0.0f, 0.0f }, { 0.2f, -0.11f }, { 0.2f, 0.11f } }));
    p.addRectangle (0.24f, -0.11f, 0.54f, 0.22f);
    p.addRoundedRectangle (0.82f, -0.11f, 0.18f, 0.22f, 0.04f);
    // With y pointing down, a rotation of -45 degrees lifts the body up and to the right, leaving
    // the tip at the lower left.
    p.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::pi * 0.25f));

    // The rotated shape is centred on the origin, scaled so its longer side is 0.92 and moved to
    // the middle of the unit square, leaving 0.04 on each side along that side.
    const auto b = p.getBounds();
    p.applyTransform (juce::AffineTransform::translation (-b.getCentreX(), -b.getCentreY())
                          .scaled (0.92f / juce::jmax (b.getWidth(), b.getHeight()))
                          .translated (0.5f, 0.5f));
    return p;
}

/** The symbol's shape in the unit square (y down). */
Path unitSymbol (juce::juce_wchar c)
{
    switch (c)
    {
        case VeskGlyphs::blackStar: return star (0.42f);
        case VeskGlyphs::whiteStar:
        {
            Path outline;
            outline.addStar ({ 0.5f, 0.54f }, 5, 0.42f * 0.42f, 0.42f);
            return strokedOutline (outline, 0.085f);
        }
        case VeskGlyphs::warningSign: return warningPath();
        case VeskGlyphs::blackDiamond: return polygon ({ { 0.5f, 0.06f }, { 0.92f, 0.5f }, { 0.5f, 0.94f }, { 0.08f, 0.5f } });
        case VeskGlyphs::smallDownTriangle: return polygon ({ { 0.2f, 0.36f }, { 0.8f, 0.36f }, { 0.5f, 0.74f } });
        case VeskGlyphs::smallRightTriangle: return polygon ({ { 0.31f, 0.2f }, { 0.69f, 0.5f }, { 0.31f, 0.8f } });
        case VeskGlyphs::rightTriangle: return polygon ({ { 0.14f, 0.06f }, { 0.9f, 0.5f }, { 0.14f, 0.94f } });
        case VeskGlyphs::blackSquare:
        {
            Path p;
            p.addRectangle (0.12f, 0.12f, 0.76f, 0.76f);
            return p;
        }
        case VeskGlyphs::eighthNote: return eighthNotePath();
        case VeskGlyphs::pencil: return pencilPath();
        // A non-symbol gives an empty path, which getSymbolPath turns into an empty result.
        default: return {};
    }
}

/** Side of a symbol's square in a line of text: about the cap height. */
float symbolSize (const juce::Font& font) { return font.getAscent() * 0.74f; }

/** Horizontal room a symbol takes in a line of text. */
float symbolAdvance (juce::juce_wchar c, const juce::Font& font)
{
    // With an ascent of 10 the square is 7.4 wide; the two small triangles advance 6.66 and every
    // other symbol 8.58.
    const auto s = symbolSize (font);
    const bool narrow = c == VeskGlyphs::smallDownTriangle || c == VeskGlyphs::smallRightTriangle;
    return s * (narrow ? 0.9f : 1.16f);
}

// Either text, with symbol 0, or a single symbol, with text empty; width is the horizontal room
// the run takes.
struct Run
{
    juce::String text;
    juce::juce_wchar symbol = 0;
    float width = 0.0f;
};

// Consecutive ordinary characters gather into one text run that is measured as a whole. Each
// symbol ends the pending run and becomes its own, so a letter, a symbol and a letter give three
// runs.
juce::Array<Run> splitIntoRuns (const juce::String& text, const juce::Font& font)
{
    juce::Array<Run> runs;
    juce::String pending;

    auto flush = [&]
    {
        if (pending.isNotEmpty())
            runs.add ({ pending, 0, font.getStringWidthFloat (pending) });

        pending.clear();
    };

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (VeskGlyphs::isSymbol (c))
        {
            flush();
            runs.add ({ {}, c, symbolAdvance (c, font) });
        }
        else
        {
            pending += juce::String::charToString (c);
        }
    }

    // Adds the text after the last symbol.
    flush();
    return runs;
}

float totalWidth (const juce::Array<Run>& runs)
{
    float w = 0.0f;

    for (auto& r : runs)
        w += r.width;

    return w;
}

} // namespace

bool VeskGlyphs::isSymbol (juce::juce_wchar c) noexcept
{
    switch (c)
    {
        case blackStar:
        case whiteStar:
        case warningSign:
        case blackDiamond:
        case smallDownTriangle:
        case smallRightTriangle:
        case rightTriangle:
        case blackSquare:
        case eighthNote:
        case pencil:
            return true;
        default:
            return false;
    }
}

bool VeskGlyphs::containsSymbol (const juce::String& text) noexcept
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (isSymbol (p.getAndAdvance()))
            return true;

    return false;
}

juce::Array<juce::juce_wchar> VeskGlyphs::getSymbols()
{
    return { blackStar, whiteStar, warningSign, blackDiamond, smallDownTriangle,
             smallRightTriangle, rightTriangle, blackSquare, eighthNote, pencil };
}

// The shape keeps its aspect: a 20 by 10 area gives a 10 by 10 square centred in it. An unknown
// character or an area without width or height gives an empty path.
juce::Path VeskGlyphs::getSymbolPath (juce::juce_wchar c, juce::Rectangle<float> area)
{
    auto p = unitSymbol (c);

    if (p.isEmpty() || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return {};

    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    const auto square = juce::Rectangle<float> (side, side).withCentre (area.getCentre());
    p.applyTransform (juce::AffineTransform::scale (side).translated (square.getX(), square.getY()));
    return p;
}

void VeskGlyphs::drawSymbol (juce::Graphics& g, juce::juce_wchar c, juce::Rectangle<float> area)
{
    auto p = getSymbolPath (c, area);

    if (! p.isEmpty())
        g.fillPath (p);
}

float VeskGlyphs::getStringWidth (const juce::Font& font, const juce::String& text)
{
    // Text with no symbol is measured by the font alone, exactly as it would be without this
    // class.
    if (! containsSymbol (text))
        return font.getStringWidthFloat (text);

    return totalWidth (splitIntoRuns (text, font));
}

void VeskGlyphs::drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                           juce::Rectangle<float> area, juce::Justification justification, bool useEllipsis)
{
    if (text.isEmpty())
        return;

    // Symbol-free text keeps the ordinary Graphics::drawText, with its own ellipsis and layout.
    if (! containsSymbol (text))
    {
        g.setFont (font);
        g.drawText (text, area, justification, useEllipsis);
        return;
    }

    auto runs = splitIntoRuns (text, font);
    auto width = totalWidth (runs);

    if (useEllipsis && width > area.getWidth())
    {
        const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
        const auto ellipsisWidth = font.getStringWidthFloat (ellipsis);

        // Drop characters from the end until the rest and the ellipsis fit.
        while (! runs.isEmpty() && totalWidth (runs) + ellipsisWidth > area.getWidth())
        {
            auto& last = runs.getReference (runs.size() - 1);

            // Symbol runs and one-character runs are removed whole; a longer text run loses one
            // character and is measured again.
            if (last.symbol != 0 || last.text.length() <= 1)
            {
                runs.removeLast();
            }
            else
            {
                last.text = last.text.dropLastCharacters (1);
                last.width = font.getStringWidthFloat (last.text);
            }
        }

        // The ellipsis joins a trailing text run and is measured with it. After a symbol, or when
        // nothing is left, it becomes a run of its own, which alone may still be wider than the
        // area.
        if (! runs.isEmpty() && runs.getLast().symbol == 0)
        {
            auto& last = runs.getReference (runs.size() - 1);
            last.text += ellipsis;
            last.width = font.getStringWidthFloat (last.text);
        }
        else
        {
            runs.add ({ ellipsis, 0, ellipsisWidth });
        }

        width = totalWidth (runs);
    }

    float x = area.getX();

    // Without the horizontally centred or right flag the line starts at the left edge; a line
    // wider than the area gets a negative offset when centred or right-aligned.
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x += (area.getWidth() - width) * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        x += area.getWidth() - width;

    const auto lineHeight = font.getHeight();
    float top = area.getY();

    if (justification.testFlags (juce::Justification::verticallyCentred))
        top += (area.getHeight() - lineHeight) * 0.5f;
    else if (justification.testFlags (juce::Justification::bottom))
        top += area.getHeight() - lineHeight;

    // All runs share this baseline; each symbol's square stands on it, centred in its advance.
    const auto baseline = top + font.getAscent();
    const auto side = symbolSize (font);

    // Text runs are collected and drawn in one call after the loop, so symbols are painted before
    // the text; both use the fill already set on g.
    juce::GlyphArrangement glyphs;

    for (auto& run : runs)
    {
        if (run.symbol != 0)
            drawSymbol (g, run.symbol, { x + (run.width - side) * 0.5f, baseline - side, side, side });
        else
            glyphs.addLineOfText (font, run.text, x, baseline);

        x += run.width;
    }

    glyphs.draw (g);
}

} // namespace vesk
