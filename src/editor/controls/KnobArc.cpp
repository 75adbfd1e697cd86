/*
 * Draws and edits a quarter-circle arc at radius + 5 around the knob centre: hitTest accepts only
 * the arc's band, presses and drags set the value from the pointer angle through valueAt inside
 * one ParameterGesture, a double-click returns to the default, and paint shows the track, the fill
 * and, on hover, the value text.
 */
#include "KnobArc.h"

#include "editor/ContentViewRules.h"
#include "lookandfeel/VeskFonts.h"

namespace vesk::ui
{

namespace
{

constexpr float pi = juce::MathConstants<float>::pi;
constexpr float angleMargin = 0.18f;

juce::Path arcPath (float cx, float cy, float r, float from, float to)
{
    juce::Path path;
    path.addCentredArc (cx, cy, r, r, 0.0f, from, to, true);
    return path;
}
} // namespace

float KnobArc::valueAt (juce::Point<float> p) const noexcept
{
    // Angles run clockwise from straight up. Unmirrored, the arc spans π/4 (upper right) to 3π/4
    // (lower right), so a = 3π/4 gives 0 and a = π/4 gives 1; the mirrored arc spans -3π/4 to -π/4
    // on the left.
    const float a = std::atan2 (p.x - centreX, -(p.y - centreY));
    const float v = mirrored ? (a + 3.0f * pi / 4.0f) / (pi / 2.0f) : (3.0f * pi / 4.0f - a) / (pi / 2.0f);
    return juce::jlimit (0.0f, 1.0f, v);
}

bool KnobArc::hitTest (int x, int y)
{
    const float dx = (float) x - centreX, dy = (float) y - centreY;
    const float d = std::sqrt (dx * dx + dy * dy);
    // The band's half-width is 1.9 stroke widths plus 3.5 px; at radius 20 the stroke is 3, so
    // points from 15.8 to 34.2 px from the centre pass.
    const float band = juce::jmax (3.0f, 0.13f * radius) * 1.9f + 3.5f;

    if (d < radius + 5.0f - band || d > radius + 5.0f + band)
        return false;

    const float a = std::atan2 (dx, -dy);
    return mirrored ? (a >= -3.0f * pi / 4.0f - angleMargin && a <= -pi / 4.0f + angleMargin)
                    : (a >= pi / 4.0f - angleMargin && a <= 3.0f * pi / 4.0f + angleMargin);
}

void KnobArc::mouseDown (const juce::MouseEvent& e)
{
    if (parameter == nullptr)
        return;

    if (e.mods.isRightButtonDown())
    {
        // A right press only sets the flag, which keeps the following drags and the release from
        // editing.
        rightButtonDown = true;
        return;
    }

    // The press jumps the value to the pointer; a gesture already open is reused rather than begun
    // twice.
    if (! gesture.isOpen())
        gesture.begin (parameter);

    value = valueAt (e.position);
    gesture.set (value);
    repaint();
}

void KnobArc::mouseDrag (const juce::MouseEvent& e)
{
    if (parameter == nullptr || rightButtonDown || ! gesture.isOpen())
        return;

    value = valueAt (e.position);
    gesture.set (value);
    repaint();
}

void KnobArc::mouseUp (const juce::MouseEvent&)
{
    if (gesture.endAtRelease (rightButtonDown))
        repaint();
}

void KnobArc::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (parameter == nullptr || e.mods.isRightButtonDown() || rightButtonDown)
        return;

    // The reset closes an open drag's gesture, else it is a gesture of its own.
    const float def = parameter->getDefaultValue();
    ParameterGesture::setJoining (gesture, *parameter, def);
    gesture.end();
    // getDefaultValue is normalised, matching the 0..1 value used for drawing.
    value = def;
    repaint();
}

void KnobArc::paint (juce::Graphics& g)
{
    if (palette == nullptr || radius <= 1.0f)
        return;

    const auto& pal = *palette;
    const bool active = isMouseOverOrDragging();
    const float r = radius + 5.0f;
    const float w = juce::jmax (3.0f, 0.13f * radius);
    // s is the value-0 end and e the value-1 end, so the fill grows from s toward e.
    const float s = mirrored ? -3.0f * pi / 4.0f : 3.0f * pi / 4.0f;
    const float e = mirrored ? -pi / 4.0f : pi / 4.0f;
    const juce::PathStrokeType stroke (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    g.setColour (pal[PaletteSlot::controlTop].withAlpha (active ? 0.95f : 0.85f));
    g.strokePath (arcPath (centreX, centreY, r, s, e), stroke);

    const float mid = s + (e - s) / 2.0f;
    // A bipolar arc fills from its middle, where a small tick is also drawn.
    const float from = bipolar ? mid : s;
    const float to = s + (e - s) * juce::jlimit (0.0f, 1.0f, value);

    // A near-empty fill is not stroked, so no dot shows at its origin.
    if (std::abs (to - from) > 0.01f)
    {
        g.setColour (pal.withAlphaByte (PaletteSlot::ink, 250));
        g.strokePath (arcPath (centreX, centreY, r, from, to), stroke);
    }

    if (bipolar)
    {
        g.setColour (pal.withAlphaByte (PaletteSlot::ink, 128));
        const float sx = std::sin (mid), sy = -std::cos (mid);
        g.drawLine (centreX + (r - w) * sx, centreY + (r - w) * sy, centreX + (r + w) * sx, centreY + (r + w) * sy, 1.2f);
    }

    if (active && parameter != nullptr)
    {
        // While hovered or dragged, a 60×16 box 22 px above the knob's top shows the parameter's
        // value text.
        const juce::Rectangle<float> box (centreX - 30.0f, centreY - radius - 22.0f, 60.0f, 16.0f);
        g.setColour (vesk::scaledRgb (pal[PaletteSlot::background], 20.0f / 27.0f).withAlpha ((juce::uint8) 247));
        g.fillRoundedRectangle (box, 5.0f);
        g.setColour (pal.withAlphaByte (PaletteSlot::highlight, 140));
        g.drawRoundedRectangle (box, 5.0f, 1.0f);
        g.setColour (pal.withAlphaByte (PaletteSlot::ink, 242));
        g.setFont (VeskFonts::plain (11.0f));
        g.drawText (parameter->getCurrentValueAsText(), box, juce::Justification::centred, true);
    }
}

} // namespace vesk::ui
