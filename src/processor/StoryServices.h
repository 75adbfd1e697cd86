#pragma once

#include "model/Storyboard.h"

#include <juce_core/juce_core.h>

namespace vesk
{

/** The storyboard as the user interface works it: its steps, arms, bars and playback, and the
    story and shape files. StoryboardServices implements it over the document's storyboard; no caller gets
    the storyboard itself.

    Message thread. */
class StoryServices
{
public:
    virtual ~StoryServices() = default;

    //==============================================================================
    // Steps

    virtual int getStoryStepCount() const noexcept = 0;
    /** The step being edited, or -1. */
    virtual int getEditedStoryStep() const noexcept = 0;
    /** The steps' curves and generators (read only; those beyond the step count are stale). */
    virtual const StorySteps& getStorySteps() const noexcept = 0;
    /** Adds a step from the current Delay and Speed lanes; its index, or -1 when full. */
    virtual int addStep() = 0;
    virtual void deleteStep (int step) = 0;
    virtual void moveStep (int from, int to) = 0;
    virtual void applyLaneToAllSteps (Lane lane) = 0;
    virtual void beginStepEdit (int step) = 0;
    virtual void endStepEdit (bool pushUndo) = 0;
    virtual void clearEditedStep() = 0;
    virtual void clearStoryboard() = 0;
    /** A step's Delay / Speed curve as count points (what its tile draws). */
    virtual void renderStepDelayCurve (int step, float* out, int count) const = 0;
    virtual void renderStepSpeedCurve (int step, float* out, int count) const = 0;

    //==============================================================================
    // Arms, bars and playback

    virtual bool isStoryArmed (Lane lane) const noexcept = 0;
    virtual bool isAnyStoryArmed() const noexcept = 0;
    virtual void setStoryArm (Lane lane, bool on) = 0;
    virtual int getStoryBars() const noexcept = 0;
    virtual void setStoryBars (int bars) = 0;
    virtual bool isStoryPlaying() const noexcept = 0;
    virtual void setStoryPlaying (bool shouldPlay) = 0;
    /** Whether the story tables were built (playback needs them). */
    virtual bool areStoryTablesValid() const noexcept = 0;

    //==============================================================================
    // Files

    /** Loads "Stories/<name>.story" into the storyboard; false when nothing changed. */
    virtual bool loadStory (const juce::String& name) = 0;
    /** Saves the storyboard as a story; false when nothing was saved (failureReason says why). */
    virtual bool saveStory (const juce::String& name, juce::String* failureReason = nullptr) = 0;
    /** Saves count values with the current "tilt" and "curve" as a shape; false when nothing was saved. */
    virtual bool saveShape (const juce::String& name, const float* values, int count, juce::String* failureReason = nullptr) = 0;
};

} // namespace vesk
