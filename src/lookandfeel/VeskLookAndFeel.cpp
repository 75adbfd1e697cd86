/*
 * Paints buttons, tick boxes, combo boxes, sliders, tooltips, bubbles and call-out boxes from the
 * skin palette, choosing a look for each component from flags in its properties such as "seg",
 * "toolChip", "vfader" or "hero". Overrides that draw need palette to be set: when it is null,
 * drawBubble, getTooltipBounds, drawTooltip and drawCallOutBoxBackground fall back to
 * LookAndFeel_V4, and the other drawing overrides paint nothing. Helpers in the anonymous
 * namespace read properties, derive colours and build shapes. Text goes through
 * VeskGlyphs::drawText, so symbols the typeface lacks still show. getTooltipBounds and drawTooltip
 * build the same text layout, so the measured box fits the drawn text.
 */
#include "VeskLookAndFeel.h"

#include "VeskFonts.h"
#include "VeskGlyphs.h"

#include <cmath>

namespace vesk
{

namespace
{

using juce::Colour;
namespace Colours = juce::Colours;
using juce::Graphics;
using juce::Rectangle;

constexpr float pi = juce::MathConstants<float>::pi;

// Reads a property as a bool. An unset property is a void var, which converts to false, so a flag
// that was never set means off.
bool flag (const juce::Component& c, const char* name) { return (bool) c.getProperties()[name]; }
// Unlike flag, this tells an unset property apart from one set to 0, so each caller picks its own
// fallback. segActive uses -1 to mean "follow the toggle state".
int intProperty (const juce::Component& c, const char* name, int fallback)
{
    const auto& v = c.getProperties()[name];
    return v.isVoid() ? fallback : (int) v;
}

// black takes alpha as 0 to 1 and blackByte takes it as 0 to 255. For example, blackByte (26) is
// about 10% black.
Colour black (float alpha) { return Colours::black.withAlpha (alpha); }
Colour blackByte (int alphaByte) { return Colours::black.withAlpha ((juce::uint8) alphaByte); }
Colour white (float alpha) { return Colours::white.withAlpha (alpha); }

/** Each colour channel multiplied by num/den and truncated, alpha kept. */
Colour scaledChannels (Colour c, int num, int den)
{
    // The multiply happens in int before the cast, so nothing overflows. Example with 20/27: a
    // channel of 200 gives 4000 / 27 = 148.1, truncated to 148.
    return Colour ((juce::uint8) (c.getRed() * num / den), (juce::uint8) (c.getGreen() * num / den),
                   (juce::uint8) (c.getBlue() * num / den), c.getAlpha());
}

/** Each channel moved toward white: 255 - (255 - c) x 0.952381, alpha kept. */
Colour lightenedTowardWhite (Colour c)
{
    // Example: 100 becomes 255 - 155 x 0.952381 = 107.4, rounded to 107. 0 becomes 12.1, rounded
    // to 12. 255 stays 255, so white never changes.
    auto lift = [] (juce::uint8 v) { return (juce::uint8) juce::roundToInt (255.0 - (255.0 - v) * 0.952381); };
    return Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

/** A rectangle with sizes limited to 0. */
Rectangle<float> rect (float x, float y, float w, float h) { return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) }; }

// Both fill and outline helpers set the colour on g and leave it set, so a caller that draws
// afterwards must set its own colour.
void fillRounded (Graphics& g, Rectangle<float> r, float corner, Colour c)
{
    g.setColour (c);
    g.fillRoundedRectangle (r, corner);
}

// The stroke is centred on the rectangle's edge, which is why callers outline the "inner"
// rectangle, inset half a pixel from the filled body, so a 1 px line lands on the body's edge
// pixels.
void outlineRounded (Graphics& g, Rectangle<float> r, float corner, Colour c, float thickness = 1.0f)
{
    g.setColour (c);
    g.drawRoundedRectangle (r, corner, thickness);
}

// Splits the "segLabels" property on '|'. For example, "Low|Mid|High" gives three captions. The
// quote set is empty, so quote characters are kept as ordinary text.
juce::StringArray segmentCaptions (const juce::Component& c)
{
    return juce::StringArray::fromTokens (c.getProperties()["segLabels"].toString(), "|", {});
}

// Each caption is centred in its own segment, inset 1 px top and bottom like the body. Example:
// width 92 with 3 segments gives segmentWidth 30, so segment 2 starts at x = 61 and is 30 wide.
void drawSegmentCaptions (Graphics& g, const juce::Component& button, int segments, float segmentWidth,
                          int active, const juce::Font& font, Colour activeColour, Colour otherColour)
{
    const auto captions = segmentCaptions (button);
    const auto h = (float) button.getHeight();

    // Only min(segments, captions) captions are drawn. Extra captions are ignored, and segments
    // without a caption stay blank.
    for (int i = 0; i < juce::jmin (segments, captions.size()); ++i)
    {
        const Rectangle<int> area (juce::roundToInt (1.0f + (float) i * segmentWidth), 1,
                                   juce::jmax (0, juce::roundToInt (segmentWidth)), juce::jmax (0, juce::roundToInt (h - 2.0f)));
        g.setColour (i == active ? activeColour : otherColour);
        VeskGlyphs::drawText (g, captions[i], font, area, juce::Justification::centred);
    }
}

// Example: angle 0 gives (cx, cy - radius), straight up. Angle pi/2 gives (cx + radius, cy), to
// the right.
juce::Point<float> pointOnCircle (float cx, float cy, float radius, float angle)
{
    // Angles run clockwise from 12 o'clock.
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

// The path is a single segment with rounded caps, so knob pointers have round ends.
void strokeLine (Graphics& g, juce::Point<float> a, juce::Point<float> b, float thickness)
{
    juce::Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

/** The tooltip's widest line before it wraps. */
constexpr float tooltipMaxWidth = 320.0f;

} // namespace

//==============================================================================
void paintBevelledBody (Graphics& g, const SkinPalette& p, Rectangle<float> r)
{
    // Draws a 1 px light line near the top and a 1 px dark line at the bottom. Both are inset 3 px
    // at each side so they stay inside the 3 px corners.
    fillRounded (g, r, 3.0f, p.withAlphaByte (PaletteSlot::labelInk, 235));
    g.setColour (Colours::white.withAlpha ((juce::uint8) 31));
    g.fillRect (rect (r.getX() + 3.0f, r.getY() + 0.6f, r.getWidth() - 6.0f, 1.0f));
    g.setColour (blackByte (46));
    g.fillRect (rect (r.getX() + 3.0f, r.getBottom() - 1.0f, r.getWidth() - 6.0f, 1.0f));
}

// A downward V, 5.2 wide and 3 tall, centred on (cx, cy), stroked with rounded ends.
void paintChevron (Graphics& g, float cx, float cy, Colour c)
{
    juce::Path p;
    p.startNewSubPath (cx - 2.6f, cy - 1.5f);
    p.lineTo (cx, cy + 1.5f);
    p.lineTo (cx + 2.6f, cy - 1.5f);
    g.setColour (c);
    g.strokePath (p, juce::PathStrokeType (1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// The first line becomes a bold title in ink and the rest a plain body in secondary ink. Text
// without a line break is drawn all plain in ink. The width is clamped to at least 1, so a
// squeezed box still gets a layout.
juce::TextLayout layoutTooltipText (const juce::String& text, const SkinPalette& p, float width)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);

    // Only the first line break splits title from body. Any later breaks stay inside the body.
    const auto lineBreak = text.indexOfChar ('\n');

    if (lineBreak >= 0)
    {
        // The line break opens the body: at the end of the title it would count as a word and
        // wrap the title at a width just wide enough for it.
        const auto title = text.substring (0, lineBreak).trimCharactersAtEnd ("\r");
        s.append (title, VeskFonts::bold (10.5f, 0.06f), p[PaletteSlot::ink]);
        s.append ("\n" + text.substring (lineBreak + 1), VeskFonts::plain (9.5f), p[PaletteSlot::secondaryInk]);
    }
    else
    {
        s.append (text, VeskFonts::plain (9.5f), p[PaletteSlot::ink]);
    }

    juce::TextLayout layout;
    layout.createLayout (s, juce::jmax (1.0f, width));
    return layout;
}

// Puts the box on the side of the pointer away from the parent's centre. Example: parent 0 to 1000
// wide, box 200 wide. A pointer at x = 700 gives x = 488; at x = 300 it gives x = 324.
// constrainedWithin then moves the box inside the parent, and shrinks it when it is larger than
// the parent.
juce::Rectangle<int> placeTooltipBox (juce::Point<int> boxSize, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    const auto w = boxSize.x, h = boxSize.y;
    const auto centre = parentArea.getCentre();

    const auto x = screenPos.x > centre.x ? screenPos.x - w - 12 : screenPos.x + 24;
    const auto y = screenPos.y > centre.y ? screenPos.y - h - 6 : screenPos.y + 6;

    return Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

// The background is darkened to 20/27 of each channel and drawn at alpha byte 247. For example, a
// channel of 200 becomes 148. The bubble, the tooltip and the call-out box all share this fill and
// outline.
Colour popoverSurfaceFill (const SkinPalette& p) { return scaledChannels (p[PaletteSlot::background], 20, 27).withAlpha ((juce::uint8) 247); }
Colour popoverSurfaceOutline (const SkinPalette& p) { return p.withAlphaByte (PaletteSlot::highlight, 140); }

// A negative segActive falls back to the toggle state: toggled picks the last segment, otherwise
// the first. The result is clamped to a valid index. Example with 3 segments: -1 and toggled gives
// 2; 7 gives 2; a segmentCount of 0 gives 0.
int activeSegmentIndex (int segActive, bool toggled, int segmentCount) noexcept
{
    if (segmentCount <= 0)
        return 0;

    const auto active = segActive < 0 ? (toggled ? segmentCount - 1 : 0) : segActive;
    return juce::jlimit (0, segmentCount - 1, active);
}

//==============================================================================
juce::Typeface::Ptr VeskLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // When VeskFonts gives no typeface for the font, the base class resolves it.
    if (auto typeface = VeskFonts::typefaceForDefaultFamily (font))
        return typeface;

    return LookAndFeel_V4::getTypefaceForFont (font);
}

// Flags are checked in a fixed order and the first match wins: ghost, stepper, toolChip, seg >= 2,
// menu, action, danger, sw, pill, combolike, then a plain hover wash. Because toolChip comes
// before the seg check, a segmented tool chip gets its own bevelled look. Because seg comes before
// menu and the rest, any button with two or more segments draws as a segmented control.
void VeskLookAndFeel::drawButtonBackground (Graphics& g, juce::Button& button, const Colour&,
                                            bool highlighted, bool down)
{
    if (palette == nullptr)
        return;

    const auto& p = *palette;
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const auto body = rect (1.0f, 1.0f, w - 2.0f, h - 2.0f);
    // Inset half a pixel more than body, so 1 px outlines cover the body's edge pixels.
    const auto inner = rect (1.5f, 1.5f, w - 3.0f, h - 3.0f);
    const auto base = flag (button, "onCanvas") ? p[PaletteSlot::ink] : p[PaletteSlot::labelInk];
    const auto toggled = button.getToggleState();
    const auto segments = intProperty (button, "seg", 0);

    // A ghost button gets no background at all. drawButtonText still draws its text.
    if (flag (button, "ghost"))
        return;

    if (flag (button, "stepper"))
    {
        // The corner is half the body height, capped at 8. For example, h = 24 gives 11, which is
        // capped to 8.
        const auto corner = juce::jmin ((h - 2.0f) / 2.0f, 8.0f);
        fillRounded (g, body, corner, highlighted ? lightenedTowardWhite (p[PaletteSlot::activeFill]) : p[PaletteSlot::activeFill]);

        // Pressing lays translucent black over the fill instead of swapping the colour, so the
        // hovered and plain fills both darken the same way.
        if (down)
            fillRounded (g, body, corner, blackByte (26));

        return;
    }

    if (flag (button, "toolChip"))
    {
        // A single chip is bevelled when down or toggled, gets a faint wash on hover, and
        // otherwise has nothing behind its text.
        if (segments < 2)
        {
            if (down || toggled)
                paintBevelledBody (g, p, body);
            else if (highlighted)
                fillRounded (g, body, 3.0f, p.withAlpha (PaletteSlot::labelInk, 0.1f));

            return;
        }

        const auto active = activeSegmentIndex (intProperty (button, "segActive", -1), toggled, segments);
        // Example: a width of 92 with 3 segments gives s = 30, so the active body for segment 1
        // starts at x = 31.
        const auto s = (w - 2.0f) / (float) segments;
        fillRounded (g, body, 3.0f, blackByte (20));
        paintBevelledBody (g, p, rect (1.0f + (float) active * s, 1.0f, s, h - 2.0f));
        drawSegmentCaptions (g, button, segments, s, active, VeskFonts::bold (9.0f),
                             p.isDark ? p[PaletteSlot::inkOnLight] : p[PaletteSlot::ink], p.withAlphaByte (PaletteSlot::labelInk, 166));
        return;
    }

    if (segments >= 2)
    {
        const auto active = activeSegmentIndex (intProperty (button, "segActive", -1), toggled, segments);
        const auto s = (w - 2.0f) / (float) segments;
        const auto corner = (h - 2.0f) / 2.0f;

        fillRounded (g, body, corner, black (0.1f));
        // The active segment uses the same full corner, so it has round ends even in a middle
        // segment.
        fillRounded (g, rect (1.0f + (float) active * s, 1.0f, s, h - 2.0f), corner, p[PaletteSlot::activeFill]);
        outlineRounded (g, inner, corner, base.withAlpha (0.38f));

        g.setColour (base.withAlpha (0.22f));
        // segments - 1 dividers are drawn, each 1 px wide and centred on a segment boundary, inset
        // 3.5 px at top and bottom. Three segments give two dividers.
        for (int i = 1; i < segments; ++i)
            g.fillRect (rect (1.0f + (float) i * s - 0.5f, 3.5f, 1.0f, h - 7.0f));

        // Segmented captions are drawn here, and drawButtonText returns early for seg >= 2, so the
        // text is never drawn twice.
        drawSegmentCaptions (g, button, segments, s, active, VeskFonts::bold (7.5f), p[PaletteSlot::inkOnLight], base.withAlpha ((juce::uint8) 230));
        return;
    }

    if (flag (button, "menu"))
    {
        fillRounded (g, body, 4.0f, black (highlighted ? 0.12f : 0.08f));
        outlineRounded (g, inner, 4.0f, p.withAlpha (PaletteSlot::labelInk, 0.3f));
        // The chevron sits 9 px from the right edge. drawButtonText takes up to 12 px off the
        // right of a menu button's text area to keep clear of it.
        paintChevron (g, w - 9.0f, (h - 2.0f) / 2.0f + 1.0f, p.withAlpha (PaletteSlot::labelInk, 0.7f));
        return;
    }

    if (flag (button, "action"))
    {
        fillRounded (g, body, 4.0f, down ? p.withAlpha (PaletteSlot::boxFill, 0.55f) : black (highlighted ? 0.16f : 0.1f));
        outlineRounded (g, inner, 4.0f, p.withAlpha (PaletteSlot::boxOutline, 0.35f));
        return;
    }

    if (flag (button, "danger"))
    {
        // Example: h = 24 gives 21 x 0.24 = 5.04, capped to 3.5. h = 14 gives 2.64.
        const auto corner = juce::jmin ((h - 3.0f) * 0.24f, 3.5f);
        juce::Path shape;
        shape.addRoundedRectangle (inner, corner);

        g.setGradientFill (juce::ColourGradient::vertical (p[PaletteSlot::controlTop], inner.getY(), p[PaletteSlot::controlBottom], inner.getBottom()));
        g.fillPath (shape);
        fillRounded (g, rect (3.0f, 2.6f, w - 6.0f, 1.0f), 0.5f, p.withAlpha (PaletteSlot::controlBottom, 0.22f));

        auto outlineAlpha = 0.55f;

        // Hover and press darken the shape with translucent controlBottom, more when pressed, and
        // raise the outline alpha from 0.55 to 0.9.
        if (highlighted || down)
        {
            g.setColour (p.withAlpha (PaletteSlot::controlBottom, down ? 0.24f : 0.12f));
            g.fillPath (shape);
            outlineAlpha = 0.9f;
        }

        g.setColour (p.withAlpha (PaletteSlot::controlBottom, outlineAlpha));
        g.strokePath (shape, juce::PathStrokeType (1.0f));
        return;
    }

    if (flag (button, "sw"))
    {
        outlineRounded (g, inner, (h - 2.0f) / 2.0f, p.withAlpha (PaletteSlot::labelInk, 0.78f));

        // The knob is 13 px shorter than the body, so h = 25 gives r = 5. Buttons 15 px tall or
        // less get r = 0 and draw no visible knob.
        const auto r = juce::jmax (0.0f, ((h - 2.0f) - 13.0f) / 2.0f);
        const auto cy = (h - 2.0f) / 2.0f + 1.0f;

        if (toggled)
        {
            const auto on = button.findColour (juce::TextButton::textColourOnId);
            // The knob sits at the right when on and at the left when off. Example: w = 50 and r =
            // 5 give cx = 38 when on and cx = 12 when off.
            const auto cx = (w - 1.0f) - (r + 6.0f);

            // Two wider, fainter discs are drawn under the solid knob, at 1.7x and 1.3x its
            // radius, to give it a glow.
            for (auto [scale, alpha] : { std::pair { 1.7f, 0.16f }, std::pair { 1.3f, 0.3f } })
            {
                g.setColour (on.withMultipliedAlpha (alpha));
                g.fillEllipse (cx - r * scale, cy - r * scale, 2.0f * r * scale, 2.0f * r * scale);
            }

            g.setColour (on);
            g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
        }
        else
        {
            const auto cx = r + 7.0f;
            g.setColour (p.withAlpha (PaletteSlot::labelInk, 0.55f));
            g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
        }

        return;
    }

    if (flag (button, "pill"))
    {
        const auto corner = (h - 2.0f) / 2.0f;

        if (toggled)
        {
            fillRounded (g, body, corner, p[PaletteSlot::activeFill]);
            g.setColour (white (0.2f));
            // The light and dark lines run only between the rounded ends: their width is w - 2 - 2
            // x corner, clamped to 0 by rect.
            g.fillRect (rect (corner + 1.0f, 1.6f, w - 2.0f - 2.0f * corner, 1.0f));
            g.setColour (black (0.12f));
            g.fillRect (rect (corner + 1.0f, h - 2.6f, w - 2.0f - 2.0f * corner, 1.0f));
            outlineRounded (g, inner, corner, p[PaletteSlot::activeFill].darker (0.05f));
        }
        else
        {
            if (highlighted)
                fillRounded (g, body, corner, base.withAlpha (0.1f));

            outlineRounded (g, inner, corner, base.withAlpha (0.72f));
        }

        return;
    }

    if (flag (button, "combolike"))
    {
        // The corner is capped at 13. The arrow spans w - 16 to w - 10, which lies in the 24 px
        // that drawButtonText keeps free of text.
        fillRounded (g, body, juce::jmin ((h - 2.0f) / 2.0f, 13.0f), highlighted ? p[PaletteSlot::activeFill].brighter (0.05f) : p[PaletteSlot::activeFill]);

        juce::Path arrow;
        arrow.startNewSubPath (w - 16.0f, h / 2.0f - 1.8f);
        arrow.lineTo (w - 13.0f, h / 2.0f + 1.8f);
        arrow.lineTo (w - 10.0f, h / 2.0f - 1.8f);
        g.setColour (p[PaletteSlot::inkOnLight]);
        g.strokePath (arrow, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    // Any other button has no resting background and only shows a wash on hover or press.
    if (highlighted || down)
        fillRounded (g, body, 6.0f, p.withAlpha (PaletteSlot::boxFill, down ? 0.55f : 0.3f));
}

// The height argument is ignored. drawButtonText also calls this, so the font choice here and the
// text drawing stay in step.
juce::Font VeskLookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    if (flag (button, "combolike"))
        return VeskFonts::plain (11.0f);

    if (flag (button, "stepper"))
        return VeskFonts::bold (16.0f);

    return VeskFonts::bold (9.0f, 0.06f);
}

// Dispatches text drawing in step with drawButtonBackground: combolike text first, nothing for seg
// >= 2, then plain buttons, and tool chips last.
void VeskLookAndFeel::drawButtonText (Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    if (palette == nullptr)
        return;

    const auto& p = *palette;
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const auto text = button.getButtonText();
    const auto segments = intProperty (button, "seg", 0);

    if (flag (button, "combolike"))
    {
        const auto colour = button.findColour (juce::TextButton::textColourOffId);
        const auto font = getTextButtonFont (button, button.getHeight());
        const auto sub = button.getProperties()["comboSub"].toString();
        const auto area = rect (0.0f, 0.0f, w - 24.0f, h - 2.0f);

        // When "comboSub" is set, it is drawn before the main text with a separator. When the two
        // together don't fit, the code falls through and draws the main text alone.
        if (sub.isNotEmpty())
        {
            const auto subFont = VeskFonts::plain (10.0f);
            const auto subText = sub + juce::String::fromUTF8 (" \xc2\xb7 ");
            const auto subWidth = VeskGlyphs::getStringWidth (subFont, subText);
            const auto mainWidth = VeskGlyphs::getStringWidth (font, text);

            if (subWidth + mainWidth <= area.getWidth())
            {
                // The pair is centred as one run, offset by 10. Example: area width 100, sub 30
                // and main 50 give x = 10 + 10 = 20, and the main text starts at 50.
                const auto x = 10.0f + (area.getWidth() - subWidth - mainWidth) * 0.5f;
                // Both parts share the baseline of the main text, centred vertically in the area.
                const auto baseline = (area.getHeight() - font.getHeight()) * 0.5f + font.getAscent();

                g.setColour (colour.withMultipliedAlpha (0.62f));
                VeskGlyphs::drawText (g, subText, subFont, rect (x, baseline - subFont.getAscent(), subWidth + 1.0f, subFont.getHeight()),
                                      juce::Justification::topLeft);
                g.setColour (colour);
                VeskGlyphs::drawText (g, text, font, rect (x + subWidth, baseline - font.getAscent(), mainWidth + 1.0f, font.getHeight()),
                                      juce::Justification::topLeft);
                return;
            }
        }

        g.setColour (colour);

        // A name too long for the field ends with an ellipsis inside the body's straight part,
        // never cut against its rounded left end.
        const auto corner = juce::jmin ((h - 2.0f) / 2.0f, 13.0f);

        // Example: h = 26 gives corner 12. Text that fits within the area minus 24 is centred in
        // the full area. Otherwise the left 12 px are trimmed and the text is cut with an
        // ellipsis.
        if (VeskGlyphs::getStringWidth (font, text) <= area.getWidth() - 2.0f * corner)
            VeskGlyphs::drawText (g, text, font, area, juce::Justification::centred);
        else
            VeskGlyphs::drawText (g, text, font, area.withTrimmedLeft (corner), juce::Justification::centred, true);

        return;
    }

    if (segments >= 2)
        return;

    if (! flag (button, "toolChip"))
    {
        // Stepper text is raised by 2 px.
        auto area = rect (0.0f, flag (button, "stepper") ? -2.0f : 0.0f, w, h);

        // jmin keeps a button narrower than 12 px from getting a negative width.
        if (flag (button, "menu"))
            area.removeFromRight (juce::jmin (12.0f, w));

        auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                 : juce::TextButton::textColourOffId);

        // Danger buttons ignore the button's text colours and use the palette warning colour,
        // fully opaque on hover or press.
        if (flag (button, "danger"))
            colour = p.withAlpha (PaletteSlot::warning, highlighted || down ? 1.0f : 0.9f);

        g.setColour (colour);
        VeskGlyphs::drawText (g, text, getTextButtonFont (button, button.getHeight()), area, juce::Justification::centred);
        return;
    }

    // Tool chip text is strong when down or toggled (inkOnLight on dark palettes, ink otherwise)
    // and dimmed label ink otherwise, brighter on hover.
    if (down || button.getToggleState())
        g.setColour (p.isDark ? p[PaletteSlot::inkOnLight] : p[PaletteSlot::ink]);
    else
        g.setColour (p.withAlpha (PaletteSlot::labelInk, highlighted ? 0.95f : 0.65f));

    VeskGlyphs::drawText (g, text, VeskFonts::bold (9.0f, 0.06f), rect (0.0f, 0.0f, w, h), juce::Justification::centred);
}

// The tick is a dot covering the middle 40% of the box with a darker halo 1.5 px wider. Example: a
// 14 px box gives a 5.6 px dot and an 8.6 px halo. Hover lightens the box fill.
void VeskLookAndFeel::drawTickBox (Graphics& g, juce::Component&, float x, float y, float w, float h,
                                   bool ticked, bool, bool highlighted, bool)
{
    if (palette == nullptr)
        return;

    const auto& p = *palette;
    const auto box = rect (x + 1.0f, y + 1.0f, w - 2.0f, h - 2.0f);

    fillRounded (g, box, 3.0f, highlighted ? lightenedTowardWhite (p[PaletteSlot::boxFill]) : p[PaletteSlot::boxFill]);
    outlineRounded (g, rect (x + 1.5f, y + 1.5f, w - 3.0f, h - 3.0f), 3.0f, ticked ? p.withAlphaByte (PaletteSlot::accent, 204) : p[PaletteSlot::boxOutline]);

    if (ticked)
    {
        const auto dot = box.reduced (box.getWidth() * 0.3f, box.getHeight() * 0.3f);
        g.setColour (p.withAlphaByte (PaletteSlot::ink, 64));
        g.fillEllipse (dot.expanded (1.5f));
        g.setColour (p[PaletteSlot::accent]);
        g.fillEllipse (dot);
    }
}

void VeskLookAndFeel::drawBubble (Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                                  const Rectangle<float>& body)
{
    if (palette == nullptr)
    {
        LookAndFeel_V4::drawBubble (g, bubble, tip, body);
        return;
    }

    // A pointer 10 wide at its base (the framework takes half the base width).
    juce::Path shape;
    // The maximum area is the body joined with a 1x1 rectangle at the tip, so the tip always lies
    // inside the area addBubble works in.
    shape.addBubble (body, body.getUnion (Rectangle<float> (tip.x, tip.y, 1.0f, 1.0f)), tip, 5.0f, 5.0f);

    g.setColour (popoverSurfaceFill (*palette));
    g.fillPath (shape);
    g.setColour (popoverSurfaceOutline (*palette));
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

juce::Font VeskLookAndFeel::getPopupMenuFont() { return VeskFonts::plain (12.0f); }

void VeskLookAndFeel::drawPopupMenuSectionHeader (Graphics& g, const Rectangle<int>& area, const juce::String& sectionName)
{
    // The base draws the header with getPopupMenuFont().boldened(), which loses the embedded typeface.
    g.setFont (VeskFonts::bold (12.0f));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The header is inset 12 px on the left, 16 px narrower than the row, and placed bottom-left
    // within the top 80% of the row. For example, a 30 px row gives a 24 px text box.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

// While the popup is open, the fill darkens and the outline and chevron strengthen. The
// arrow-button geometry arguments are ignored, and the chevron sits 8 px from the right.
void VeskLookAndFeel::drawComboBox (Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    if (palette == nullptr)
        return;

    const auto& p = *palette;
    const auto w = (float) width, h = (float) height;
    const auto active = box.isPopupActive();

    fillRounded (g, rect (0.5f, 0.5f, w - 1.0f, h - 1.0f), 4.0f, black (active ? 0.12f : 0.08f));
    outlineRounded (g, rect (1.0f, 1.0f, w - 2.0f, h - 2.0f), 4.0f, p.withAlpha (PaletteSlot::labelInk, active ? 0.6f : 0.3f));
    paintChevron (g, w - 8.0f, h / 2.0f, p.withAlpha (PaletteSlot::labelInk, active ? 1.0f : 0.7f));
}

juce::Font VeskLookAndFeel::getComboBoxFont (juce::ComboBox&) { return VeskFonts::plain (11.0f); }

void VeskLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label starts at x = 2 and leaves room on the right for the chevron. jmax keeps tiny
    // boxes from getting negative sizes.
    label.setBounds (2, 1, juce::jmax (0, box.getWidth() - 16), juce::jmax (0, box.getHeight() - 2));
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centred);
}

juce::Font VeskLookAndFeel::getLabelFont (juce::Label& label)
{
    return VeskFonts::withEmbeddedTypeface (label.getFont());
}

juce::Font VeskLookAndFeel::getAlertWindowTitleFont() { return VeskFonts::bold (18.0f); }
juce::Font VeskLookAndFeel::getAlertWindowMessageFont() { return VeskFonts::plain (15.0f); }
juce::Font VeskLookAndFeel::getAlertWindowFont() { return VeskFonts::plain (13.0f); }

// Only sliders flagged vfader or crossfader are custom-drawn. All others go to the base class,
// even when palette is null.
void VeskLookAndFeel::drawLinearSlider (Graphics& g, int xi, int yi, int wi, int hi, float pos, float minPos,
                                        float maxPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto vfader = flag (slider, "vfader");
    const auto crossfader = flag (slider, "crossfader");

    if (! vfader && ! crossfader)
    {
        LookAndFeel_V4::drawLinearSlider (g, xi, yi, wi, hi, pos, minPos, maxPos, style, slider);
        return;
    }

    if (palette == nullptr)
        return;

    const auto& p = *palette;
    const auto x = (float) xi, y = (float) yi, w = (float) wi, h = (float) hi;

    if (vfader)
    {
        const auto u = x + w / 2.0f;
        const auto t0 = y + 4.0f, t1 = y + h - 4.0f;
        const auto c = (t0 + t1) / 2.0f;
        // pos is a pixel position along the track, clamped to the track ends. Example: y = 0 and h
        // = 108 give t0 = 4, t1 = 104 and centre 54. pos = 30 gives a value bar from 30 to 54,
        // growing up from the centre.
        const auto v = juce::jlimit (juce::jmin (t0, t1), juce::jmax (t0, t1), pos);

        // The track and value bar are at least 1 px tall, so a squeezed fader still shows them.
        const auto track = rect (u - 2.5f, t0, 5.0f, juce::jmax (t1 - t0, 1.0f));
        fillRounded (g, track, 2.5f, p.withAlphaByte (PaletteSlot::controlBottom, 166));
        outlineRounded (g, track, 2.5f, p.withAlphaByte (PaletteSlot::controlShadow, 128));
        fillRounded (g, rect (u - 2.5f, juce::jmin (v, c), 5.0f, juce::jmax (std::abs (c - v), 1.0f)), 2.5f, p.withAlphaByte (PaletteSlot::valueBar, 235));

        g.setColour (p.withAlphaByte (PaletteSlot::labelInk, 217));
        g.fillRect (rect (u - 6.0f, c - 0.5f, 12.0f, 1.0f));

        // The thumb is 14 x 7, centred on the clamped position, so it can hang 3.5 px past the
        // track ends.
        const auto thumb = rect (u - 7.0f, v - 3.5f, 14.0f, 7.0f);
        fillRounded (g, thumb, 3.0f, p[PaletteSlot::knobIndicator]);
        outlineRounded (g, thumb, 3.0f, p.withAlphaByte (PaletteSlot::controlBottom, 178));
        return;
    }

    // The track stops 10 px short of each side, leaving room for the "A" and "B" labels in 9 px
    // boxes at the edges.
    const auto a = x + 10.0f, b = x + w - 10.0f;
    const auto cy = y + h / 2.0f;

    fillRounded (g, rect (a, cy - 1.5f, juce::jmax (b - a, 1.0f), 3.0f), 1.5f, p.withAlphaByte (PaletteSlot::labelInk, 140));

    g.setColour (p.withAlphaByte (PaletteSlot::labelInk, 217));
    const auto labelFont = VeskFonts::bold (8.5f);
    VeskGlyphs::drawText (g, "A", labelFont, Rectangle<int> (juce::roundToInt (x - 1.0f), juce::roundToInt (cy - 7.0f), 9, 14),
                          juce::Justification::centred);
    VeskGlyphs::drawText (g, "B", labelFont, Rectangle<int> (juce::roundToInt (x + w - 8.0f), juce::roundToInt (cy - 7.0f), 9, 14),
                          juce::Justification::centred);

    const auto thumbX = juce::jlimit (juce::jmin (a, b), juce::jmax (a, b), pos);
    // The thumb height is 16, capped at h - 2 and never negative. For example, h = 12 gives 10.
    const auto k = juce::jmax (0.0f, juce::jmin (16.0f, h - 2.0f));

    // The shadow is drawn before the thumb, so the thumb covers all but its soft edge.
    juce::DropShadow (p.withAlphaByte (PaletteSlot::controlShadow, 89), 4, { 0, 2 })
        .drawForRectangle (g, { juce::roundToInt (thumbX - 5.5f), juce::roundToInt (cy - k / 2.0f), 11, juce::roundToInt (k) });

    const auto thumb = rect (thumbX - 5.5f, cy - k / 2.0f, 11.0f, k);
    fillRounded (g, thumb, 3.0f, p[PaletteSlot::activeFill]);
    outlineRounded (g, thumb, 3.0f, p[PaletteSlot::thumbOutline]);
    g.setColour (p.withAlphaByte (PaletteSlot::inkOnLight, 140));
    // The centre grip line is inset 3 px from the thumb's top and bottom.
    g.fillRect (rect (thumbX - 0.6f, cy - k / 2.0f + 3.0f, 1.2f, k - 6.0f));
}

void VeskLookAndFeel::drawRotarySlider (Graphics& g, int xi, int yi, int wi, int hi, float pos,
                                        float startAngle, float endAngle, juce::Slider& slider)
{
    if (palette == nullptr)
        return;

    const auto& p = *palette;
    const auto hero = flag (slider, "hero");
    // Hero knobs keep a 6 px margin, others 4 px. side is the smaller dimension, so the knob stays
    // round in a non-square area.
    const auto m = hero ? 6.0f : 4.0f;
    const auto area = rect ((float) xi + m, (float) yi + m, (float) wi - 2.0f * m, (float) hi - 2.0f * m);
    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    const auto cx = area.getCentreX(), cy = area.getCentreY();
    const auto R = side / 2.0f;
    // Example: start -2.4, end 2.4 and pos 0.5 give angle 0, so the pointer points straight up, as
    // pointOnCircle measures angles.
    const auto angle = startAngle + pos * (endAngle - startAngle);
    const auto hot = slider.isMouseOverOrDragging();

    if (flag (slider, "knobGhost"))
    {
        // The ghost knob is a flat disc with only a pointer. It is skipped when its radius is 3 or
        // less.
        const auto n = R - (hero ? 6.5f : 4.5f);

        if (n <= 3.0f)
            return;

        g.setColour (p.withAlphaByte (PaletteSlot::controlBottom, 140));
        g.fillEllipse (cx - n, cy - n, 2.0f * n, 2.0f * n);
        g.setColour (scaledChannels (p[PaletteSlot::controlBottom], 10, 13).withAlpha ((juce::uint8) 128));
        g.drawEllipse (cx - n, cy - n, 2.0f * n, 2.0f * n, 1.0f);
        g.setColour (p.withAlphaByte (PaletteSlot::knobPointer, 217));
        strokeLine (g, pointOnCircle (cx, cy, 0.14f * n, angle), pointOnCircle (cx, cy, 0.82f * n, angle), hero ? 2.6f : 1.9f);
        return;
    }

    // q is the radius of the ring of dots and b the disc radius. Example: a 48 px square without
    // hero gives area 40, R = 20, q = 19 and b = 15.
    const auto q = R - (hero ? 1.5f : 1.0f);
    const auto b = q - (hero ? 6.0f : 4.0f);

    if (b < 3.0f)
        return;

    juce::Path disc;
    disc.addEllipse (cx - b, cy - b, 2.0f * b, 2.0f * b);

    // The shadow is drawn first so the disc covers it.
    juce::DropShadow (p.withAlpha (PaletteSlot::controlShadow, hero ? 0.4f : 0.32f), hero ? 8 : 5, { 0, hero ? 4 : 3 }).drawForPath (g, disc);

    g.setGradientFill (juce::ColourGradient::vertical (p[PaletteSlot::controlTop], cy - b, p[PaletteSlot::controlBottom], cy + b));
    g.fillPath (disc);
    g.setColour (scaledChannels (p[PaletteSlot::controlBottom], 20, 29));
    g.strokePath (disc, juce::PathStrokeType (1.0f));

    juce::Path highlight;
    // An arc from -0.4 pi to 0.4 pi, 144 degrees centred on 12 o'clock, lights the top of the
    // disc. It brightens while the slider is hovered or dragged.
    highlight.addCentredArc (cx, cy, b - 0.6f, b - 0.6f, 0.0f, -0.4f * pi, 0.4f * pi, true);
    g.setColour (p.withAlpha (PaletteSlot::knobHighlight, hot ? (hero ? 0.95f : 0.85f) : (hero ? 0.55f : 0.42f)));
    g.strokePath (highlight, juce::PathStrokeType (hero ? 1.8f : 1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto z = hero ? 1.7f : 1.25f;
    g.setColour (p.withAlphaByte (PaletteSlot::knobPointer, 115));

    // Eleven dots, i = 0 to 10, mark the range in equal steps, including both ends.
    for (int i = 0; i <= 10; ++i)
    {
        const auto dot = pointOnCircle (cx, cy, q, startAngle + (float) i * (endAngle - startAngle) / 10.0f);
        g.fillEllipse (dot.x - z, dot.y - z, 2.0f * z, 2.0f * z);
    }

    g.setColour (p[PaletteSlot::knobIndicator]);
    // The pointer runs from 12% to 82% of the disc radius and thickens by 0.4 while hovered or
    // dragged.
    strokeLine (g, pointOnCircle (cx, cy, 0.12f * b, angle), pointOnCircle (cx, cy, 0.82f * b, angle),
                (hero ? 3.2f : 2.2f) + (hot ? 0.4f : 0.0f));
}

juce::Font VeskLookAndFeel::getSliderPopupFont (juce::Slider&) { return VeskFonts::plain (11.0f); }

int VeskLookAndFeel::getSliderPopupPlacement (juce::Slider&) { return juce::BubbleComponent::above; }

juce::Rectangle<int> VeskLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                        juce::Rectangle<int> parentArea)
{
    if (palette == nullptr)
        return LookAndFeel_V4::getTooltipBounds (tipText, screenPos, parentArea);

    // The padding of 22 and 12 matches drawTooltip's insets of 11 and 6. Example: a 180.2 x 25.6
    // layout gives a 203 x 38 box.
    const auto layout = layoutTooltipText (tipText, *palette, tooltipMaxWidth);
    const auto tw = (int) std::ceil (layout.getWidth()), th = (int) std::ceil (layout.getHeight());
    return placeTooltipBox ({ tw + 22, th + 12 }, screenPos, parentArea);
}

void VeskLookAndFeel::drawTooltip (Graphics& g, const juce::String& text, int width, int height)
{
    if (palette == nullptr)
    {
        LookAndFeel_V4::drawTooltip (g, text, width, height);
        return;
    }

    const auto w = (float) width, h = (float) height;
    const auto box = rect (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    fillRounded (g, box, 5.0f, popoverSurfaceFill (*palette));
    outlineRounded (g, box, 5.0f, popoverSurfaceOutline (*palette));

    // The layout getTooltipBounds measured, when the box holds it (the box is sized from it);
    // a box squeezed by a small parent lays the text out at its own width.
    auto layout = layoutTooltipText (text, *palette, tooltipMaxWidth);

    // A box that placeTooltipBox shrank to fit the parent is narrower than the layout, so the text
    // is wrapped again at the box's inner width.
    if (std::ceil (layout.getWidth()) > w - 22.0f)
        layout = layoutTooltipText (text, *palette, w - 22.0f);

    layout.draw (g, rect (11.0f, 6.0f, w - 22.0f, h - 12.0f));
}

void VeskLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, Graphics& g, const juce::Path& path, juce::Image& cachedImage)
{
    if (palette == nullptr)
    {
        LookAndFeel_V4::drawCallOutBoxBackground (box, g, path, cachedImage);
        return;
    }

    // The framework supplies the outline path, and it gets the same popover fill and outline as
    // the bubble and the tooltip.
    g.setColour (popoverSurfaceFill (*palette));
    g.fillPath (path);
    g.setColour (popoverSurfaceOutline (*palette));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

} // namespace vesk
