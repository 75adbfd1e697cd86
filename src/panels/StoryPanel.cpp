#include "StoryPanel.h"

StoryPanel::StoryPanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse, std::function<bool()> newIsSpeedLaneShown, std::function<void()> newOnSaveStory, std::function<void (juce::Rectangle<int>)> newOnLoadStoryMenu, std::function<void()> newOnStepEditStarted)
    : VeskPanel (processorToUse, paletteToUse),
      isSpeedLaneShown (std::move (newIsSpeedLaneShown)), onSaveStory (std::move (newOnSaveStory)), onLoadStoryMenu (std::move (newOnLoadStoryMenu)), onStepEditStarted (std::move (newOnStepEditStarted))
{
    setSize (296, 260);
}

StoryPanel::~StoryPanel() = default;

void StoryPanel::paint (juce::Graphics& g)
{
    paintPlaceholder (g, "STORY");
}
