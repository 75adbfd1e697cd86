/*
 * Implements the panel base: detach() shuts a panel down in a fixed order (timer, bindings,
 * services, palette) and only once, and paintPanelButton() draws a rounded text button in palette
 * colours.
 */
#include "VeskPanel.h"

#include "lookandfeel/VeskFonts.h"

namespace vesk
{

VeskPanel::VeskPanel (const SkinPalette* paletteToUse)
    : palette (paletteToUse)
{
}

VeskPanel::~VeskPanel() = default;

void VeskPanel::detach()
{
    // A second call returns here, so releaseBindings() and dropServices() each run at most once
    // per panel.
    if (detached)
        return;

    // Only panels that also derive from juce::Timer have a timer to stop; for any other panel the
    // cast yields null.
    if (auto* timer = dynamic_cast<juce::Timer*> (this))
        timer->stopTimer();

    releaseBindings();
    dropServices();
    palette = nullptr;
    detached = true;
}

void VeskPanel::paintPanelButton (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool enabled, bool active, juce::Colour colour) const
{
    const auto& p = *palette;

    if (active)
        g.setColour (colour.withAlpha ((juce::uint8) 230));
    else
        g.setColour (juce::Colours::black.withAlpha (enabled ? 0.12f : 0.05f));
    g.fillRoundedRectangle (area, 3.0f);

    g.setColour (p.withAlpha (PaletteSlot::boxOutline, enabled ? 0.4f : 0.2f));
    g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);

    g.setColour (active ? p[PaletteSlot::inkOnLight] : p.withAlpha (PaletteSlot::ink, enabled ? 0.9f : 0.35f));
    g.setFont (VeskFonts::bold (9.0f));
    g.drawText (text, area, juce::Justification::centred, false);
}

} // namespace vesk
