#pragma once

#include "model/LaneTypes.h"
#include "model/LaneUploadTarget.h"
#include "model/Storyboard.h"
#include "processor/DisplayBlock.h"
#include "processor/LaneRingWriter.h"
#include "processor/LiveDisplayFeed.h"
#include "processor/RunningArrangement.h"
#include "processor/TreeParameters.h"

#include <atomic>

namespace vesk
{

/** The document model's way into the engines: the lane model's writers (LaneUploadTarget) and the
    storyboard's tables (StoryTarget). The processor owns it beside what it writes and hands it to its
    lane model, storyboard and undo history. */
class EngineUploads final : public LaneUploadTarget,
                            public StoryTarget
{
public:
    /** blocksRun tells whether a block ran since the last preparation (lane writes are then held to
        one per ring and tick); rateOfPreparation is the rate the engines were prepared at. The
        storyboard is made after this object (its lane model calls the writers while it is made) and
        is attached once it exists; until then the story calls render nothing and do nothing. */
    EngineUploads (RunningArrangement& runningArrangement, LaneRingWriter& ringWriter, const std::atomic<bool>& blocksRun,
                   const double& rateOfPreparation, const LiveDisplayFeed& displayFeed, const DisplayBlock& displayBlock,
                   TreeParameters& treeParameters) noexcept
        : arrangement (runningArrangement), laneWriter (ringWriter), audioRunning (blocksRun), sampleRate (rateOfPreparation),
          liveDisplay (displayFeed), display (displayBlock), parameters (treeParameters)
    {
    }

    /** The storyboard the story calls go to (it must outlive this object's use). */
    void attachStoryboard (Storyboard& storyboard) noexcept { story = &storyboard; }

    //==============================================================================
    // LaneUploadTarget: the lane model's writers (the caller holds the lane lock)

    void publishLaneCurve (Lane lane, const float* workCurve1025) override;
    void clearLaneCurve (Lane lane) override;
    void requestSpeedReset() override;
    void uploadDelaySlot2048 (int slot, const float* values1025) override;
    void uploadDelaySlot1024 (int slot, const float* values513) override;
    void uploadDelaySlot512 (int slot, const float* values257) override;
    void uploadDelaySide (int side, const float* workCurve1025) override;
    double getLaneSampleRate() const override { return sampleRate; }
    bool copyActiveInputSpectrum (float* out128) const override { return liveDisplay.copyActiveInputSpectrum (out128); }
    std::atomic<float>* getLaneParameterPointer (ParamId id) override { return parameters.rawValue (id); }
    void setParameterPlainValue (ParamId id, float plainValue) override { parameters.setParameterPlainValue (id, plainValue); }
    bool renderStoryLane (Lane lane, float* out, int count) override { return story != nullptr && story->renderPlayingLane (lane, out, count); }
    void refreshEditedStep() override
    {
        if (story != nullptr)
            story->refreshEditedStep();
    }
    void endStepEdit (bool pushUndo) override
    {
        if (story != nullptr)
            story->endStepEdit (pushUndo);
    }

    //==============================================================================
    // StoryTarget

    float getStoryPosition() const noexcept override { return display.storyPosition.load (std::memory_order_relaxed); }
    /** Points every engine at a story Delay table (128 x 128) or at none. */
    void publishStoryDelayTable (const float* table) noexcept override;
    void publishStorySpeedTable (const float* table) noexcept override;
    bool isStoryTableInUse (const float* table) const noexcept override;

private:
    RunningArrangement& arrangement;
    LaneRingWriter& laneWriter;
    const std::atomic<bool>& audioRunning;
    const double& sampleRate;
    const LiveDisplayFeed& liveDisplay;
    const DisplayBlock& display;
    TreeParameters& parameters;
    Storyboard* story = nullptr;

    JUCE_DECLARE_NON_COPYABLE (EngineUploads)
};

} // namespace vesk
