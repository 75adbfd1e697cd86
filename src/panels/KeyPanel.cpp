#include "KeyPanel.h"

KeyPanel::KeyPanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse)
    : VeskPanel (processorToUse, paletteToUse)
{
    setSize (248, 300);
}

KeyPanel::~KeyPanel() = default;

void KeyPanel::paint (juce::Graphics& g)
{
    paintPlaceholder (g, "KEY");
}
