#pragma once

#include "VeskPanel.h"

#include <functional>

/** The storyboard panel popover (its controls are built in a later step). */
class StoryPanel : public VeskPanel,
                  public juce::Timer
{
public:
    StoryPanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse, std::function<bool()> newIsSpeedLaneShown, std::function<void()> newOnSaveStory, std::function<void (juce::Rectangle<int>)> newOnLoadStoryMenu, std::function<void()> newOnStepEditStarted);
    ~StoryPanel() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override {}

    std::function<bool()> isSpeedLaneShown;
    std::function<void()> onSaveStory;
    std::function<void (juce::Rectangle<int>)> onLoadStoryMenu;
    std::function<void()> onStepEditStarted;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StoryPanel)
};
