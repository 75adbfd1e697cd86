#include "EnginePanel.h"

EnginePanel::EnginePanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse)
    : VeskPanel (processorToUse, paletteToUse)
{
    setSize (320, 236);
}

EnginePanel::~EnginePanel() = default;

void EnginePanel::paint (juce::Graphics& g)
{
    paintPlaceholder (g, "ENGINE");
}
