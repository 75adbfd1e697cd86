/*
 * Paints the MIX padlock in ink on a dark palette, in the midpoint of the control gradient on a
 * light one, and in black with no palette; hovering adds a faint wash, and the toggle state goes
 * to drawPadlock.
 */
#include "MixLockButton.h"

#include "uicommon/Padlock.h"

namespace vesk::ui
{

MixLockButton::MixLockButton()
    : juce::Button ("mixLock")
{
}

void MixLockButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    juce::Colour ink (0xff000000);

    if (palette != nullptr)
    {
        ink = palette->isDark ? (*palette)[PaletteSlot::ink] : (*palette)[PaletteSlot::controlTop].interpolatedWith ((*palette)[PaletteSlot::controlBottom], 0.5f);

        if (highlighted)
        {
            g.setColour (palette->withAlphaByte (PaletteSlot::highlight, 26));
            g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
        }
    }

    drawPadlock (g, getLocalBounds().toFloat(), ink, getToggleState());
}

} // namespace vesk::ui
