#pragma once

#include "model/LaneModel.h"
#include "model/LaneTypes.h"
#include "model/SpinLock.h"
#include "model/Storyboard.h"
#include "model/UndoHistory.h"
#include "processor/LaneServices.h"

namespace vesk
{

/** The document the processor edits: the lane model, the storyboard and the undo history, wired to
    each other and to the engines' uploads, and the lane services the editor takes over them. The
    processor owns it and reads it from its timer, its preparation and the audio callback (the
    ...ForAudio queries: atomics only).

    Message thread, except where a function says otherwise. */
class LaneDocument final : public LaneServices
{
public:
    /** laneTarget and storyTarget take the uploads; the lane model holds laneLock and the storyboard
        storyLock by reference; the history sets parameters through parameterTarget. The storyboard
        looks its parameters up through laneTarget here; storyTarget and parameterTarget may be made
        after this object (neither is called before it is complete). */
    LaneDocument (LaneUploadTarget& laneTarget, StoryTarget& storyTarget, SpinLock& laneLock, SpinLock& storyLock, UndoTarget& parameterTarget);

    //==============================================================================
    // LaneServices: the nine lanes, node curves, generators, the Delay lane and the undo history

    LaneModel& getLaneModel() noexcept override { return laneModel; }
    const LaneModel& getLaneModel() const noexcept override { return laneModel; }
    UndoHistory& getUndoHistory() noexcept override { return undoHistory; }
    const UndoHistory& getUndoHistory() const noexcept override { return undoHistory; }

    //==============================================================================
    /** Uploads every drawn lane for a preparation and forgets the Delay lane's pending upload; the
        caller holds the lane lock. */
    void uploadDrawnLanesForPrepare();
    /** The storyboard's glide check: the timer's (false) or, while the host renders offline, the
        audio callback's (true). */
    void checkStoryGlide (bool onAudioThread);
    void refreshMorphedLanes();

    // The audio thread's reads: atomics only.
    bool isLaneDrawnForAudio (Lane lane) const noexcept;
    bool isStoryPlayingForAudio() const noexcept;
    int getStoryBarsForAudio() const noexcept;

    //==============================================================================
    // Made in this order: each refers to those before it (the storyboard to the history too).
    LaneModel laneModel;
    Storyboard storyboard;
    UndoHistory undoHistory;

    JUCE_DECLARE_NON_COPYABLE (LaneDocument)
};

} // namespace vesk
