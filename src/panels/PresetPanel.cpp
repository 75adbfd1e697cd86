#include "PresetPanel.h"

PresetPanel::PresetPanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse, std::function<void()> newOnLoaded, std::function<void()> newOnSave)
    : VeskPanel (processorToUse, paletteToUse),
      onLoaded (std::move (newOnLoaded)), onSave (std::move (newOnSave))
{
    setSize (560, 368);
}

PresetPanel::~PresetPanel() = default;

void PresetPanel::paint (juce::Graphics& g)
{
    paintPlaceholder (g, "PRESETS");
}
