/*
 * Builds and links the lane model, storyboard and undo history, then passes the processor's
 * preparation, timer and audio-thread calls to them.
 */
#include "LaneDocument.h"

namespace vesk
{

LaneDocument::LaneDocument (LaneUploadTarget& laneTarget, StoryTarget& storyTarget, SpinLock& laneLock, SpinLock& storyLock, UndoTarget& parameterTarget)
    : laneModel (laneTarget, laneLock)
    , storyboard (laneModel, laneTarget, storyTarget, storyLock)
    , undoHistory (laneModel, laneTarget, parameterTarget, storyboard)
{
    // Lane defaults are set by the lane model's construction.
    storyboard.setUndoHistory (undoHistory);
    storyboard.bindParameters();
}

void LaneDocument::uploadDrawnLanesForPrepare()
{
    laneModel.uploadDrawnLanes();
    // The upload just covered the Delay lane, so its dirty flag is cleared rather than sent again.
    laneModel.getState().delay.dirty.exchange (0);
}

void LaneDocument::checkStoryGlide (bool onAudioThread)
{
    storyboard.checkStoryGlide (onAudioThread);
}

void LaneDocument::refreshMorphedLanes()
{
    laneModel.refreshMorphedLanes();
}

bool LaneDocument::isLaneDrawnForAudio (Lane lane) const noexcept
{
    return laneModel.isLaneDrawn (lane);
}

bool LaneDocument::isStoryPlayingForAudio() const noexcept
{
    return storyboard.playing.load (std::memory_order_relaxed) != 0;
}

int LaneDocument::getStoryBarsForAudio() const noexcept
{
    return storyboard.bars.load (std::memory_order_relaxed);
}

} // namespace vesk
