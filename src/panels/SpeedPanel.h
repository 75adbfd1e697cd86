#pragma once

#include "VeskPanel.h"

#include <functional>

/** The speed panel popover (its controls are built in a later step). */
class SpeedPanel : public VeskPanel,
                  public juce::Timer
{
public:
    SpeedPanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse);
    ~SpeedPanel() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeedPanel)
};
