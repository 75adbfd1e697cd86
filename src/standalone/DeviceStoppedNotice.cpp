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
    setDevice ({}, false);
}

void DeviceStoppedNotice::setDevice (const juce::String& deviceText, bool stillAway)
{
    const auto device = deviceText.isNotEmpty() ? "The audio device " + deviceText : juce::String ("The audio device");
    const auto seconds = juce::String (AudioDeviceWatch::retryIntervalMs / 1000);
    const auto text = device + (stillAway ? " is still not back." : " stopped.") + " Vesk tries to start it again every " + seconds + " seconds.";

    if (text != message)
    {
        message = text;
        setTitle (message);
        repaint();
    }
}

void DeviceStoppedNotice::refreshSkin()
{
    if (palette().skinId != paintedSkin)
        repaint();
}

juce::Rectangle<int> DeviceStoppedNotice::getButtonBounds() const
{
    return getLocalBounds().withTrimmedBottom (1).removeFromRight (96).reduced (6, 4);
}

void DeviceStoppedNotice::paint (juce::Graphics& g)
{
    const auto pal = palette();
    paintedSkin = pal.skinId;

    auto area = getLocalBounds();
    g.fillAll (pal[PaletteSlot::body]);
    g.setColour (pal[PaletteSlot::separator]);
    g.fillRect (area.removeFromBottom (1));

    // A warning mark, then the message.
    area.removeFromLeft (8);
    const auto mark = area.removeFromLeft (18).withSizeKeepingCentre (18, 18).toFloat();
    g.setColour (pal[PaletteSlot::warning]);
    g.fillEllipse (mark);
    g.setColour (juce::Colours::white);
    g.setFont (VeskFonts::bold (14.0f));
    g.drawText ("!", mark, juce::Justification::centred, false);

    const auto button = getButtonBounds();
    area.removeFromLeft (8);
    area.setRight (button.getX() - 8);
    g.setColour (pal[PaletteSlot::ink]);
    g.setFont (VeskFonts::plain (14.0f));
    g.drawFittedText (message, area, juce::Justification::centredLeft, 1, 0.9f);

    const auto box = button.toFloat();
    g.setColour (buttonDown ? pal[PaletteSlot::activeFill] : buttonHovered ? pal[PaletteSlot::boxFill].brighter (0.2f)
                                                                           : pal[PaletteSlot::boxFill]);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (pal[PaletteSlot::boxOutline]);
    g.drawRoundedRectangle (box.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (buttonDown ? pal[PaletteSlot::inkOnLight] : pal[PaletteSlot::ink]);
    g.setFont (VeskFonts::bold (13.0f));
    g.drawText ("Retry now", button, juce::Justification::centred, false);
}

void DeviceStoppedNotice::mouseMove (const juce::MouseEvent& e)
{
    const auto over = getButtonBounds().contains (e.getPosition());

    if (over != buttonHovered)
    {
        buttonHovered = over;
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
    buttonDown = getButtonBounds().contains (e.getPosition());
    repaint (getButtonBounds());
}

void DeviceStoppedNotice::mouseUp (const juce::MouseEvent& e)
{
    const auto clicked = buttonDown && getButtonBounds().contains (e.getPosition());
    buttonDown = false;
    repaint (getButtonBounds());

    if (clicked && onRetry != nullptr)
        onRetry();
}

} // namespace vesk::standalone
