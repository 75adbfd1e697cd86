/*
 * A drag-to-edit text read-out of a parameter. A left press opens a gesture, vertical dragging
 * sets the value relative to the value at the press, and release ends the gesture. A double-click
 * resets the parameter to its default, and a right press passes the screen point to onRightClick.
 * shownValue keeps the last normalised value seen, so refresh() repaints only when the parameter
 * has moved.
 */
#include "ShimIntervalField.h"

#include "lookandfeel/VeskFonts.h"

namespace vesk::ui
{

void ShimIntervalField::refresh()
{
    if (parameter == nullptr)
        return;

    if (const float v = parameter->getValue(); ! juce::approximatelyEqual (v, shownValue))
    {
        shownValue = v;
        repaint();
    }
}

void ShimIntervalField::mouseDown (const juce::MouseEvent& e)
{
    if (parameter == nullptr)
        return;

    // Cleared on every press, so an earlier right press cannot keep blocking the drags of a later
    // left press.
    rightButtonDown = false;

    if (e.mods.isRightButtonDown())
    {
        rightButtonDown = true;

        if (onRightClick != nullptr)
            onRightClick (localPointToGlobal (e.getPosition()));

        return;
    }

    // Each drag sets the value from this start plus the total offset, so steps never accumulate
    // rounding.
    dragStartValue = parameter->getValue();

    if (! gesture.isOpen())
        gesture.begin (parameter);

    repaint();
}

void ShimIntervalField::mouseDrag (const juce::MouseEvent& e)
{
    if (parameter == nullptr || rightButtonDown || ! gesture.isOpen())
        return;

    // Offsets are whole pixels, and upward is negative, so moving up raises the value: 10 px up
    // gives +0.043 normalised, or +0.011 with Shift held.
    const float dy = (float) juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    const float step = e.mods.isShiftDown() ? 0.0011f : 0.0043f;
    gesture.set (dragStartValue - dy * step);
    // The value is read back rather than taken from the computed one, so the cache matches what
    // the parameter actually holds.
    shownValue = parameter->getValue();
    repaint();
}

void ShimIntervalField::mouseUp (const juce::MouseEvent&)
{
    if (! gesture.endAtRelease (rightButtonDown))
        return;

    if (parameter != nullptr)
        shownValue = parameter->getValue();

    repaint();
}

void ShimIntervalField::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (parameter == nullptr || e.mods.isRightButtonDown())
        return;

    // The reset closes an open drag's gesture, else it is a gesture of its own.
    ParameterGesture::setJoining (gesture, *parameter, parameter->getDefaultValue());
    // Ends the gesture in both cases: a drag's gesture that the reset joined, or the reset's own.
    gesture.end();
    shownValue = parameter->getValue();
    repaint();
}

void ShimIntervalField::paint (juce::Graphics& g)
{
    if (palette == nullptr)
        return;

    const auto& pal = *palette;
    const bool hovered = isMouseOverOrDragging();
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (pal[PaletteSlot::controlTop].withAlpha (hovered ? 0.5f : 0.2f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    g.setColour (pal[PaletteSlot::labelInk].withAlpha (hovered ? 0.4f : 0.16f));
    // The half-pixel inset keeps the 1 px stroke inside the bounds, and jmax keeps the size from
    // going negative.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 3.0f, 1.0f);
    g.setColour (pal[PaletteSlot::labelInk].withAlpha (hovered ? 1.0f : 0.8f));
    g.setFont (VeskFonts::bold (9.5f));
    g.drawText (parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String(), getLocalBounds(),
                juce::Justification::centred, true);
}

} // namespace vesk::ui
