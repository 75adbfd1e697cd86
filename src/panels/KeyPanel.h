#pragma once

#include "VeskPanel.h"

#include <functional>

/** The key panel popover (its controls are built in a later step). */
class KeyPanel : public VeskPanel,
                public juce::Timer
{
public:
    KeyPanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse);
    ~KeyPanel() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyPanel)
};
