#pragma once

#include "VeskPanel.h"

#include <functional>

/** The engine panel popover (its controls are built in a later step). */
class EnginePanel : public VeskPanel,
                   public juce::Timer
{
public:
    EnginePanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse);
    ~EnginePanel() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnginePanel)
};
