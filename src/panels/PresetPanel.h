#pragma once

#include "VeskPanel.h"

#include <functional>

/** The preset browser popover (its controls are built in a later step). */
class PresetPanel : public VeskPanel
{
public:
    PresetPanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse, std::function<void()> newOnLoaded, std::function<void()> newOnSave);
    ~PresetPanel() override;

    void paint (juce::Graphics&) override;

    /** Called after a preset was loaded, after REVERT and after a delete. */
    std::function<void()> onLoaded;
    /** Called by SAVE. */
    std::function<void()> onSave;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};
