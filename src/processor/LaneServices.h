#pragma once

#include "model/LaneEdits.h"
#include "model/UndoHistory.h"

namespace vesk
{

/** The lanes and their undo history as the editor sees them: the lane queries, renders and edits
    (LaneEdits) and the history's snapshots, undo and redo (CurveHistory). The uploads, the lane
    records, the lock and the parameter recording are not reachable from here.
    LaneDocument implements it (with the LaneModel and UndoHistory it owns).

    Message thread. */
class LaneServices
{
public:
    virtual ~LaneServices() = default;

    virtual LaneEdits& getLaneModel() noexcept = 0;
    virtual const LaneEdits& getLaneModel() const noexcept = 0;
    virtual CurveHistory& getUndoHistory() noexcept = 0;
    virtual const CurveHistory& getUndoHistory() const noexcept = 0;
};

} // namespace vesk
