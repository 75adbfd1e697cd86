/*
 * Adapts a Storyboard to the StoryServices interface, so callers that hold only the interface
 * still reach the storyboard's steps, arms, bars and playback. Every inline member forwards
 * straight to the storyboard and keeps no state of its own. The three file members are declared
 * here and defined out of line, and need the lane model and the parameter services that the
 * constructor also takes. The references are protected, so a subclass that replaces the file
 * behaviour keeps the same storyboard, lanes and parameters.
 */
#pragma once

#include "model/LaneModel.h"
#include "model/Storyboard.h"
#include "processor/ParameterServices.h"
#include "processor/StoryServices.h"

namespace vesk
{

/** The story services over a storyboard: every step, arm and playback call is the storyboard's own;
    the files go through the model's story and shape files, with "glide", "tilt" and "curve" read and
    written through the parameter services. Subclasses may record the files instead (a test's). */
class StoryboardServices : public StoryServices
{
public:
    // Holds references only, so the board, lanes and parameters must outlive this object.
    StoryboardServices (Storyboard& board, const LaneModel& lanes, ParameterServices& parameters);

    int getStoryStepCount() const noexcept override { return storyboard.getStoryStepCount(); }
    int getEditedStoryStep() const noexcept override { return storyboard.getEditedStoryStep(); }
    // Returns the storyboard's steps member itself by reference, so the caller sees later edits
    // without calling again.
    const StorySteps& getStorySteps() const noexcept override { return storyboard.steps; }
    int addStep() override { return storyboard.addStep(); }
    void deleteStep (int step) override { storyboard.deleteStep (step); }
    void moveStep (int from, int to) override { storyboard.moveStep (from, to); }
    void applyLaneToAllSteps (Lane lane) override { storyboard.applyLaneToAllSteps (lane); }
    void beginStepEdit (int step) override { storyboard.beginStepEdit (step); }
    // pushUndo is passed through unchanged; whether the finished edit reaches the undo history is
    // left to the storyboard.
    void endStepEdit (bool pushUndo) override { storyboard.endStepEdit (pushUndo); }
    void clearEditedStep() override { storyboard.clearEditedStep(); }
    void clearStoryboard() override { storyboard.clearStoryboard(); }
    void renderStepDelayCurve (int step, float* out, int count) const override { storyboard.renderStepDelayCurve (step, out, count); }
    void renderStepSpeedCurve (int step, float* out, int count) const override { storyboard.renderStepSpeedCurve (step, out, count); }

    bool isStoryArmed (Lane lane) const noexcept override { return storyboard.isStoryArmed (lane); }
    bool isAnyStoryArmed() const noexcept override { return storyboard.isAnyStoryArmed(); }
    void setStoryArm (Lane lane, bool on) override { storyboard.setStoryArm (lane, on); }
    int getStoryBars() const noexcept override { return storyboard.getStoryBars(); }
    void setStoryBars (int bars) override { storyboard.setStoryBars (bars); }
    bool isStoryPlaying() const noexcept override { return storyboard.isPlaying(); }
    void setStoryPlaying (bool shouldPlay) override { storyboard.setStoryPlaying (shouldPlay); }
    // tablesValid is an atomic integer, so any nonzero value counts as valid. The load uses the
    // default sequentially consistent ordering.
    bool areStoryTablesValid() const noexcept override { return storyboard.tablesValid.load() != 0; }

    bool loadStory (const juce::String& name) override;
    bool saveStory (const juce::String& name, juce::String* failureReason = nullptr) override;
    bool saveShape (const juce::String& name, const float* values, int count, juce::String* failureReason = nullptr) override;

protected:
    Storyboard& storyboard;
    const LaneModel& laneModel;
    ParameterServices& parameterServices;
};

} // namespace vesk
