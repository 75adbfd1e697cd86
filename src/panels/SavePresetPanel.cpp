#include "SavePresetPanel.h"

SavePresetPanel::SavePresetPanel (const SkinPalette* paletteToUse, const juce::String& newKindTitle, const juce::String&,
                                  const juce::StringArray& newExistingNames,
                                  std::function<void (juce::String, juce::String)> newOnSave,
                                  bool newHasAuthor, const juce::String&)
    : VeskPanel (nullptr, paletteToUse),
      kindTitle (newKindTitle),
      kindLower (newKindTitle.toLowerCase()),
      onSave (std::move (newOnSave)),
      existingNames (newExistingNames),
      hasAuthor (newHasAuthor)
{
    setSize (340, hasAuthor ? 196 : 152);
}

SavePresetPanel::~SavePresetPanel() = default;

void SavePresetPanel::paint (juce::Graphics& g)
{
    paintPlaceholder (g, "SAVE " + kindTitle);
}
