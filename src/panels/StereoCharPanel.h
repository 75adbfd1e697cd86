#pragma once

#include "VeskPanel.h"

#include <functional>

/** The stereo character panel popover (its controls are built in a later step). */
class StereoCharPanel : public VeskPanel,
                       public juce::Timer
{
public:
    StereoCharPanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse);
    ~StereoCharPanel() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoCharPanel)
};
