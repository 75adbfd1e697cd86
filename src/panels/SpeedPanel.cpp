#include "SpeedPanel.h"

SpeedPanel::SpeedPanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse)
    : VeskPanel (processorToUse, paletteToUse)
{
    setSize (380, 185);
}

SpeedPanel::~SpeedPanel() = default;

void SpeedPanel::paint (juce::Graphics& g)
{
    paintPlaceholder (g, "SPEED");
}
