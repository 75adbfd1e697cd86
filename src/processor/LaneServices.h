#pragma once

#include "model/LaneModel.h"
#include "model/UndoHistory.h"

namespace vesk
{

/** The lanes and their undo history: the lane model (curves, nodes, generators, the Delay lane)
    and the history of curve snapshots and parameter edits. TavrinAudioProcessor implements it.

    Message thread. */
class LaneServices
{
public:
    virtual ~LaneServices() = default;

    virtual LaneModel& getLaneModel() noexcept = 0;
    virtual const LaneModel& getLaneModel() const noexcept = 0;
    virtual UndoHistory& getUndoHistory() noexcept = 0;
    virtual const UndoHistory& getUndoHistory() const noexcept = 0;
};

} // namespace vesk
