/*
 * Draws a one-line notice bar holding a warning mark, a message and a "Retry now" button, all
 * sized by a scale factor. setDevice builds the message from the device name and its state and
 * repaints only when the text changes. The palette callback is asked on each paint, and
 * refreshSkin repaints when the skin differs from the one last painted. The button is not a child
 * component: getButtonBounds is the one geometry shared by paint and the mouse handlers. Those
 * handlers track hover and press and call onRetry on a release inside the button that followed a
 * press inside it.
 */
#include "DeviceStoppedNotice.h"

#include "lookandfeel/VeskFonts.h"
#include "processor/StandaloneAudioDevices.h"

namespace vesk::standalone
{

DeviceStoppedNotice::DeviceStoppedNotice (std::function<SkinPalette()> paletteSource, std::function<void()> retry)
    : palette (std::move (paletteSource))
    , onRetry (std::move (retry))
{
    setOpaque (true);
    // Fills message with the generic device text, so the bar never paints empty.
    setDevice ({}, false, false);
}

void DeviceStoppedNotice::setDevice (const juce::String& deviceText, bool stillAway, bool neverStarted)
{
    const auto device = deviceText.isNotEmpty() ? "The audio device " + deviceText : juce::String ("The audio device");
    // Whole seconds of AudioDeviceWatch::retryIntervalMs, so a 2500 ms interval would read as 2.
    const auto seconds = juce::String (AudioDeviceWatch::retryIntervalMs / 1000);
    // neverStarted takes precedence over stillAway.
    const auto state = neverStarted ? " did not start." : (stillAway ? " is still not back." : " stopped.");
    const auto text = device + state + " Vesk tries to start it again every " + seconds + " seconds.";

    // The text is also the component's title; unchanged text skips the repaint.
    if (text != message)
    {
        message = text;
        setTitle (message);
        repaint();
    }
}

void DeviceStoppedNotice::refreshSkin()
{
    // Compares with the skin of the last paint, so repeated calls repaint only after a skin
    // change.
    if (palette().skinId != paintedSkin)
        repaint();
}

void DeviceStoppedNotice::setScale (float editorScale)
{
    // Never smaller than the framework's own notice bar beside it.
    const auto s = juce::jlimit (1.0f, 2.0f, editorScale);

    // An editor at 0.85 gives a scale of 1 and one at 2.4 gives 2; an unchanged value skips the
    // repaint.
    if (s != scale)
    {
        scale = s;
        repaint();
    }
}

int DeviceStoppedNotice::getPreferredHeight() const noexcept
{
    // At scale 1.5 the bar is roundToInt (30 * 1.5) = 45 px high.
    return juce::roundToInt ((float) designHeight * scale);
}

juce::Rectangle<int> DeviceStoppedNotice::getButtonBounds() const
{
    const auto px = [this] (float v)
    { return juce::roundToInt (v * scale); };
    // The right 96 scaled px above the 1 px separator, inset by 6 px sideways and 4 px vertically.
    // At scale 1 with a 30 px bar, the button is 84 by 21.
    return getLocalBounds().withTrimmedBottom (1).removeFromRight (px (96.0f)).reduced (px (6.0f), px (4.0f));
}

void DeviceStoppedNotice::paint (juce::Graphics& g)
{
    const auto pal = palette();
    // Recorded for refreshSkin.
    paintedSkin = pal.skinId;

    const auto px = [this] (float v)
    { return juce::roundToInt (v * scale); };
    auto area = getLocalBounds();
    g.fillAll (pal[PaletteSlot::body]);
    g.setColour (pal[PaletteSlot::separator]);
    // The bottom pixel row is the separator, the same row getButtonBounds trims.
    g.fillRect (area.removeFromBottom (1));

    // A warning mark, then the message.
    area.removeFromLeft (px (8.0f));
    const auto markSize = px (18.0f);
    const auto mark = area.removeFromLeft (markSize).withSizeKeepingCentre (markSize, markSize).toFloat();
    g.setColour (pal[PaletteSlot::warning]);
    g.fillEllipse (mark);
    g.setColour (juce::Colours::white);
    g.setFont (VeskFonts::bold (14.0f * scale));
    g.drawText ("!", mark, juce::Justification::centred, false);

    const auto button = getButtonBounds();
    area.removeFromLeft (px (8.0f));
    // The text ends 8 px left of the button; drawFittedText keeps it to one line and squeezes it
    // to no less than 90% of its width.
    area.setRight (button.getX() - px (8.0f));
    g.setColour (pal[PaletteSlot::ink]);
    g.setFont (VeskFonts::plain (14.0f * scale));
    g.drawFittedText (message, area, juce::Justification::centredLeft, 1, 0.9f);

    const auto box = button.toFloat();
    const auto corner = 4.0f * scale;
    // Pressed takes precedence over hovered.
    g.setColour (buttonDown ? pal[PaletteSlot::activeFill] : buttonHovered ? pal[PaletteSlot::boxFill].brighter (0.2f)
                                                                           : pal[PaletteSlot::boxFill]);
    g.fillRoundedRectangle (box, corner);
    g.setColour (pal[PaletteSlot::boxOutline]);
    g.drawRoundedRectangle (box.reduced (0.5f), corner, 1.0f);
    g.setColour (buttonDown ? pal[PaletteSlot::inkOnLight] : pal[PaletteSlot::ink]);
    g.setFont (VeskFonts::bold (13.0f * scale));
    g.drawText ("Retry now", button, juce::Justification::centred, false);
}

void DeviceStoppedNotice::mouseMove (const juce::MouseEvent& e)
{
    const auto over = getButtonBounds().contains (e.getPosition());

    if (over != buttonHovered)
    {
        buttonHovered = over;
        // Only the button area is repainted, since nothing else changes with hover.
        repaint (getButtonBounds());
    }
}

void DeviceStoppedNotice::mouseExit (const juce::MouseEvent&)
{
    buttonHovered = false;
    repaint (getButtonBounds());
}

void DeviceStoppedNotice::mouseDown (const juce::MouseEvent& e)
{
    // A press outside the button clears buttonDown, so a drag onto the button does not count as a
    // click.
    buttonDown = getButtonBounds().contains (e.getPosition());
    repaint (getButtonBounds());
}

void DeviceStoppedNotice::mouseUp (const juce::MouseEvent& e)
{
    // A click needs both the press and the release inside the button; releasing outside cancels
    // it.
    const auto clicked = buttonDown && getButtonBounds().contains (e.getPosition());
    buttonDown = false;
    repaint (getButtonBounds());

    // The state is reset and repainted before onRetry runs, since the callback may change the
    // message.
    if (clicked && onRetry != nullptr)
        onRetry();
}

} // namespace vesk::standalone
