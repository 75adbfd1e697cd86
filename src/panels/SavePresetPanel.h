#pragma once

#include "VeskPanel.h"

#include <functional>

/** The naming dialog shown before a preset, a story or a shape is saved (its fields are built in a
    later step). It saves nothing itself: onSave receives the typed name and author (both empty for
    CANCEL). It gets no processor. */
class SavePresetPanel : public VeskPanel
{
public:
    SavePresetPanel (const SkinPalette* paletteToUse, const juce::String& newKindTitle, const juce::String& defaultName,
                     const juce::StringArray& newExistingNames,
                     std::function<void (juce::String name, juce::String author)> newOnSave,
                     bool newHasAuthor, const juce::String& author);
    ~SavePresetPanel() override;

    void paint (juce::Graphics&) override;

    juce::String kindTitle, kindLower;
    std::function<void (juce::String name, juce::String author)> onSave;
    juce::StringArray existingNames;
    bool hasAuthor = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetPanel)
};
