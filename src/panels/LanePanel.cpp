#include "LanePanel.h"

LanePanel::LanePanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse, int newSelectedRow, std::function<void (int)> newOnPick)
    : VeskPanel (processorToUse, paletteToUse),
      selectedRow (newSelectedRow), onPick (std::move (newOnPick))
{
    setSize (318, 205);
}

LanePanel::~LanePanel() = default;

void LanePanel::paint (juce::Graphics& g)
{
    paintPlaceholder (g, "MORE LANES");
}
