#include "StereoCharPanel.h"

StereoCharPanel::StereoCharPanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse)
    : VeskPanel (processorToUse, paletteToUse)
{
    setSize (320, 120);
}

StereoCharPanel::~StereoCharPanel() = default;

void StereoCharPanel::paint (juce::Graphics& g)
{
    paintPlaceholder (g, "STEREO CHARACTER");
}
