#pragma once

#include "VeskPanel.h"

#include <functional>

/** The more-lanes panel popover (its controls are built in a later step). */
class LanePanel : public VeskPanel
{
public:
    LanePanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse, int newSelectedRow, std::function<void (int)> newOnPick);
    ~LanePanel() override;

    void paint (juce::Graphics&) override;

    /** 0, 1 or 2 for the MOD, L/R OFFSET and WIDTH rows; -1 none. */
    int selectedRow = -1;
    std::function<void (int)> onPick;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LanePanel)
};
