#include "VeskPanel.h"

#include "lookandfeel/VeskFonts.h"

VeskPanel::VeskPanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse)
    : processor (processorToUse), palette (paletteToUse)
{
}

VeskPanel::~VeskPanel() = default;

void VeskPanel::detach()
{
    if (detached)
        return;

    if (auto* timer = dynamic_cast<juce::Timer*> (this))
        timer->stopTimer();

    releaseBindings();
    processor = nullptr;
    palette = nullptr;
    detached = true;
}

void VeskPanel::paintPlaceholder (juce::Graphics& g, const juce::String& title) const
{
    if (palette == nullptr)
        return;

    g.setColour ((*palette)[5]);
    g.setFont (VeskFonts::bold (11.0f, 0.06f));
    g.drawText (title, getLocalBounds().reduced (12, 10), juce::Justification::topLeft, true);
}
