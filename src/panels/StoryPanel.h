#pragma once

#include "VeskPanel.h"
#include "model/Storyboard.h"
#include "processor/LaneServices.h"
#include "processor/ParameterServices.h"

#include <array>
#include <functional>

namespace vesk
{

/** The story panel's height for a step count: one row of cards per five cells (the add card included). */
int storyPanelHeight (int stepCount) noexcept;

/** The GLIDE segment a "glide" value selects (0 STEP .. 4 GLIDE). */
int storyGlideSegment (float glide) noexcept;

/** The LOOP segment of a bar count (0 when it is not 1, 2, 4 or 8). */
int storyLoopSegment (int bars) noexcept;

/** What the story panel shows; a change repaints it. */
struct StoryPanelState
{
    int stepCount = 0, editedStep = -1, bars = 2, glideHundredths = 0;
    bool armDelay = false, armSpeed = false, speedLaneShown = false, delaySplit = false, playing = false, motionLock = false,
         tablesValid = false, libraryHasStories = false;

    bool operator== (const StoryPanelState& other) const noexcept;
    bool operator!= (const StoryPanelState& other) const noexcept { return ! operator== (other); }
};

/** The STORYBOARD popover: step cards with previews, glide and loop length, play, clear, save,
    load, copy to all steps, arm and the motion lock. */
class StoryPanel : public VeskPanel,
                  public juce::Timer
{
public:
    StoryPanel (vesk::Storyboard* story, vesk::LaneServices* lanes, vesk::ParameterServices* parameters, const SkinPalette* paletteToUse, std::function<bool()> newIsSpeedLaneShown, std::function<void()> newOnSaveStory, std::function<void (juce::Rectangle<int>)> newOnLoadStoryMenu, std::function<void()> newOnStepEditStarted);
    ~StoryPanel() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** Re-reads whether the story library has a story; called on events that may change it. */
    void refreshLibraryState();

    std::function<bool()> isSpeedLaneShown;
    std::function<void()> onSaveStory;
    std::function<void (juce::Rectangle<int>)> onLoadStoryMenu;
    std::function<void()> onStepEditStarted;

    bool clearArmed = false, allStepsArmed = false;

    struct Buttons
    {
        juce::Rectangle<float> play, clear, save, load, allSteps, arm, motionLock;
    };

    /** The rectangles of the last layout (for tests and hit-testing). */
    const Buttons& getButtons() const noexcept { return buttons; }
    juce::Rectangle<float> getStepCard (int i) const noexcept { return stepCards[(size_t) juce::jlimit (0, 15, i)]; }
    juce::Rectangle<float> getAddCard() const noexcept { return addCard; }
    juce::Rectangle<float> getGlideSegment (int i) const noexcept { return glideSegments[(size_t) juce::jlimit (0, 4, i)]; }
    juce::Rectangle<float> getLoopSegment (int i) const noexcept { return loopSegments[(size_t) juce::jlimit (0, 3, i)]; }

    vesk::StoryPanelState readState() const;

private:
    void dropServices() override;
    bool hasServices() const noexcept { return storyboard != nullptr && laneServices != nullptr && parameterServices != nullptr; }

    vesk::Storyboard* storyboard;
    vesk::LaneServices* laneServices;
    vesk::ParameterServices* parameterServices;
    void layOut (const vesk::StoryPanelState&);
    vesk::Lane currentLane() const;

    vesk::StoryPanelState shownState;
    bool hasShownState = false;
    bool libraryHasStories = false;
    std::array<float, 384> preview {};

    Buttons buttons;
    juce::Rectangle<float> addCard;
    std::array<juce::Rectangle<float>, 16> stepCards, deleteCrosses;
    std::array<juce::Rectangle<float>, 5> glideSegments;
    std::array<juce::Rectangle<float>, 4> loopSegments;
    juce::Rectangle<float> glideRow, loopRow;
    int paintedSteps = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StoryPanel)
};

} // namespace vesk
