/*
 * Records and replays edits to the lane curves and to parameters as two deques of UndoEntry, and
 * captures and restores the full CurveSnapshot that curve entries hold. Parameter gestures arrive
 * through the recorder and reach the undo stack only when flushPendingParameterEdits runs, which
 * every push, undo and redo does first. undo and redo share step: a snapshot entry swaps the
 * current curve state onto the other stack before restoring, and a parameter entry moves across
 * unchanged and replays its old or new values. Restoring writes tables and flags under the lane
 * lock, sets "tilt" and "curve" outside it, and then uploads the lanes under the lock again.
 */
#include "model/UndoHistory.h"

#include "model/FiniteClamp.h"
#include "model/LaneModel.h"
#include "model/NodeCurve.h"
#include "model/ParameterIds.h"
#include "model/Storyboard.h"

#include <cmath>

namespace vesk
{

namespace
{
/** Copies a table, every value made finite and clamped to 0..1 (values in range keep their bits). */
void copyClamped (LaneTable& destination, const LaneTable& source) noexcept
{
    // Runs over destination's size; both tables are LaneTable, so source has the same length.
    for (size_t i = 0; i < destination.size(); ++i)
        destination[i] = clampUnit (source[i]);
}

NodeCurve sanitisedCopy (const NodeCurve& source) noexcept
{
    NodeCurve c = source;
    c.sanitise();
    return c;
}

LaneGenerator sanitisedCopy (const LaneGenerator& source) noexcept
{
    LaneGenerator g = source;
    g.depth = clampUnit (g.depth);
    // A generator needs at least one cycle; 0 or a negative count becomes 1.
    g.cycles = g.cycles < 1 ? 1 : g.cycles;
    // Any non-zero flag becomes 1, so stored flags stay 0 or 1.
    g.active = g.active != 0 ? 1 : 0;
    return g;
}
} // namespace

//==============================================================================
LaneTable& CurveSnapshot::live (Lane lane) noexcept
{
    switch (lane)
    {
        case Lane::feedback:
            return feedbackLive;
        case Lane::pan:
            return panLive;
        case Lane::level:
            return levelLive;
        case Lane::shimmer:
            return shimmerLive;
        case Lane::mod:
            return modLive;
        case Lane::lr:
            return lrLive;
        case Lane::width:
            return widthLive;
        case Lane::speed:
            return speedLive;
        case Lane::delay:
        // Lane::delay and any value not listed fall through to the Delay tables, which is how
        // allLanes loops reach delayLive here.
        default:
            return delayLive;
    }
}

const LaneTable& CurveSnapshot::live (Lane lane) const noexcept
{
    // Reuses the non-const switch; it only picks a member and writes nothing.
    return const_cast<CurveSnapshot*> (this)->live (lane);
}

LaneTable& CurveSnapshot::morphTarget (Lane lane) noexcept
{
    switch (lane)
    {
        case Lane::feedback:
            return feedbackMorphTarget;
        case Lane::pan:
            return panMorphTarget;
        case Lane::level:
            return levelMorphTarget;
        case Lane::shimmer:
            return shimmerMorphTarget;
        case Lane::mod:
            return modMorphTarget;
        case Lane::lr:
            return lrMorphTarget;
        case Lane::width:
            return widthMorphTarget;
        case Lane::speed:
            return speedMorphTarget;
        case Lane::delay:
        default:
            return delayMorphTarget;
    }
}

const LaneTable& CurveSnapshot::morphTarget (Lane lane) const noexcept
{
    return const_cast<CurveSnapshot*> (this)->morphTarget (lane);
}

int CurveSnapshot::drawnSlotOfLane (Lane lane) noexcept
{
    const auto slot = slotOfLane (lane);
    // Delay has no storage slot and takes index 0; a lane in slot 0 gets 1, slot 7 gets 8, filling
    // the 9 entries of drawn.
    return slot.has_value() ? 1 + toIndex (*slot) : 0;
}

void copyLaneFromSnapshot (CurveSnapshot& destination, const CurveSnapshot& source, Lane lane) noexcept
{
    // Lanes after Delay keep all their state in tables and arrays indexed by lane (l) or drawn
    // slot (d); Delay also owns the right side, split, tilt, curve and generatorSide.
    if (lane != Lane::delay)
    {
        const auto l = (size_t) toIndex (lane);
        const auto d = (size_t) CurveSnapshot::drawnSlotOfLane (lane);
        destination.live (lane) = source.live (lane);
        destination.morphTarget (lane) = source.morphTarget (lane);
        // drawn is indexed by drawn slot and not by lane, so d differs from l here.
        destination.drawn[d] = source.drawn[d];
        destination.hasMorphTarget[l] = source.hasMorphTarget[l];
        destination.nodes[l] = source.nodes[l];
        destination.generators[l] = source.generators[l];
        return;
    }

    destination.delayLive = source.delayLive;
    destination.delayMorphTarget = source.delayMorphTarget;
    destination.delayRight = source.delayRight;
    destination.drawn[0] = source.drawn[0];
    destination.hasMorphTarget[0] = source.hasMorphTarget[0];
    destination.tilt = source.tilt;
    destination.curve = source.curve;
    destination.split = source.split;
    destination.nodes[0] = source.nodes[0];
    destination.delayRightNodes = source.delayRightNodes;
    destination.generators[0] = source.generators[0];
    destination.generatorSide = source.generatorSide;
}

namespace
{
bool sameGenerator (const LaneGenerator& a, const LaneGenerator& b) noexcept
{
    return a.shape == b.shape && a.cycles == b.cycles && a.depth == b.depth && a.active == b.active && a.seed == b.seed;
}
} // namespace

bool sameCurveState (const CurveSnapshot& a, const CurveSnapshot& b) noexcept
{
    // allLanes includes Delay, whose live and morph-target tables come through the default branch
    // of live() and morphTarget().
    for (auto lane : allLanes)
        if (a.live (lane) != b.live (lane) || a.morphTarget (lane) != b.morphTarget (lane))
            return false;

    if (a.delayRight != b.delayRight || a.split != b.split || a.drawn != b.drawn || a.tilt != b.tilt || a.curve != b.curve
        || a.hasMorphTarget != b.hasMorphTarget || a.generatorSide != b.generatorSide || a.editedStep != b.editedStep
        || a.storyVersion != b.storyVersion || ! sameNodeCurve (a.delayRightNodes, b.delayRightNodes))
        return false;

    for (size_t lane = 0; lane < 9; ++lane)
        if (! sameNodeCurve (a.nodes[lane], b.nodes[lane]) || ! sameGenerator (a.generators[lane], b.generators[lane]))
            return false;

    return true;
}

ParameterChange UndoEntry::getParameterChange (int i) const noexcept
{
    // Valid indices run from 0 to moreChanges.size(): 0 is the entry's own change and i reads
    // moreChanges[i - 1]. Snapshot entries have no changes.
    if (kind != parameterEntry || i < 0 || i > (int) moreChanges.size())
        return {};

    return i == 0 ? ParameterChange { parameterIndex, oldValue, newValue } : moreChanges[(size_t) i - 1];
}

UndoEntry makeSnapshotUndoEntry (const CurveSnapshot& snapshot)
{
    UndoEntry e;
    e.kind = UndoEntry::snapshotEntry;
    e.snapshot = snapshot;
    return e;
}

UndoEntry makeParameterUndoEntry (int parameterIndex, float oldValue, float newValue)
{
    UndoEntry e;
    e.kind = UndoEntry::parameterEntry;
    e.parameterIndex = parameterIndex;
    e.oldValue = oldValue;
    e.newValue = newValue;
    return e;
}

//==============================================================================
UndoHistory::UndoHistory (LaneModel& lanes, LaneUploadTarget& laneTarget, UndoTarget& undoOwner, Storyboard& story)
    : laneModel (lanes), target (laneTarget), owner (undoOwner), storyboard (story)
{
}

float UndoHistory::plainParameter (bool tilt) const
{
    if (! parametersLookedUp)
    {
        // Looked up once and cached in mutable members, so captures from a const method do not
        // repeat the lookup.
        tiltParameter = target.getLaneParameterPointer (ParamId::tilt);
        curveParameter = target.getLaneParameterPointer (ParamId::curve);
        parametersLookedUp = true;
    }

    const float fallback = tilt ? 0.0f : 1.0f;
    const auto* p = tilt ? tiltParameter : curveParameter;

    if (p == nullptr)
        return fallback;

    const float v = p->load (std::memory_order_relaxed);
    // A missing parameter or a non-finite value gives the default: 0 for tilt, 1 for curve.
    return std::isfinite (v) ? v : fallback;
}

//==============================================================================
void UndoHistory::flushPendingParameterEdits()
{
    // Each queued edit goes through pushParameterEdit in arrival order, so the grouping rules
    // apply to them.
    recorder.takeEdits ([this] (const RecordedParameterEdit& e)
                        { pushParameterEdit (e.parameterIndex, e.oldValue, e.newValue, e.group); });
}

void UndoHistory::pushEntry (UndoEntry&& entry)
{
    // Any push counts as a change of the stacks, and a new entry always drops the redo history.
    ++changeCount;
    undoStack.push_back (std::move (entry));

    // Keeps at most maxEntries (64); the 65th push drops the oldest entry.
    while ((int) undoStack.size() > maxEntries)
        undoStack.pop_front();

    redoStack.clear();
}

void UndoHistory::pushParameterEdit (int parameterIndex, float oldValue, float newValue, uint32_t group)
{
    // Joining happens only when the newest entry is a parameter entry from the same non-zero
    // group; group 0 always starts a new entry.
    if (group != 0 && ! undoStack.empty() && undoStack.back().kind == UndoEntry::parameterEntry
        && undoStack.back().gestureGroup == group)
    {
        auto& entry = undoStack.back();
        // A joined change is still a new edit: it clears the redo stack and bumps changeCount
        // without adding an entry.
        redoStack.clear();
        ++changeCount;

        if (entry.parameterIndex == parameterIndex)
        {
            // Only newValue moves; the first oldValue stays, so undo returns to the value from
            // before the whole gesture.
            entry.newValue = newValue;
            return;
        }

        for (auto& c : entry.moreChanges)
        {
            if (c.parameterIndex == parameterIndex)
            {
                c.newValue = newValue;
                return;
            }
        }

        // A parameter new to the gesture is appended, keeping moreChanges in the order the gesture
        // wrote them.
        entry.moreChanges.push_back ({ parameterIndex, oldValue, newValue });
        return;
    }

    auto entry = makeParameterUndoEntry (parameterIndex, oldValue, newValue);
    entry.gestureGroup = group;
    pushEntry (std::move (entry));
}

void UndoHistory::pushUndoSnapshot()
{
    // Pending parameter edits enter first, so they sit below this snapshot in the order they
    // happened.
    flushPendingParameterEdits();

    UndoEntry entry;
    entry.kind = UndoEntry::snapshotEntry;
    captureCurveSnapshot (entry.snapshot);
    pushEntry (std::move (entry));
}

void UndoHistory::pushUndoSnapshot (const CurveSnapshot& before)
{
    flushPendingParameterEdits();
    // before must still match the current curves, since undoing this entry restores exactly it.
    pushEntry (makeSnapshotUndoEntry (before));
}

uint32_t UndoHistory::makeGroup() noexcept
{
    // 0 means no group, so the counter skips it on wrap: after 0xFFFFFFFF the next id is 1.
    if (++lastGroup == 0)
        ++lastGroup;

    return lastGroup;
}

void UndoHistory::step (std::deque<UndoEntry>& from, std::deque<UndoEntry>& to, bool applyOld)
{
    // Pending edits become the newest undo entry before popping, so undo reverts them first; their
    // push also clears the redo stack, so a redo right after finds nothing.
    flushPendingParameterEdits();

    if (from.empty())
        return;

    ++changeCount;
    UndoEntry entry = std::move (from.back());
    from.pop_back();

    if (entry.kind == UndoEntry::parameterEntry)
    {
        // Undo puts the changes back newest first, redo applies them in their order.
        std::vector<ParameterChange> changes;
        // The changes are copied out because entry is moved onto the other stack before they are
        // applied.
        changes.reserve (1 + entry.moreChanges.size());

        for (int i = 0; i < entry.getNumParameterChanges(); ++i)
            changes.push_back (entry.getParameterChange (i));

        // A parameter entry holds both old and new values, so the same entry serves undo and redo
        // without change.
        to.push_back (std::move (entry));
        // While paused, the writes of applyParameterFromHistory are not recorded as new edits.
        const ParameterEditRecorder::ScopedPause pause (recorder);

        if (applyOld)
            for (auto c = changes.rbegin(); c != changes.rend(); ++c)
                owner.applyParameterFromHistory (c->parameterIndex, c->oldValue);
        else
            for (const auto& c : changes)
                owner.applyParameterFromHistory (c.parameterIndex, c.newValue);

        return;
    }

    UndoEntry current;
    current.kind = UndoEntry::snapshotEntry;
    // The current state goes onto the other stack before the restore, so the opposite step can
    // bring it back.
    captureCurveSnapshot (current.snapshot);
    to.push_back (std::move (current));
    restoreCurveSnapshot (entry.snapshot);
}

void UndoHistory::undo()
{
    step (undoStack, redoStack, true);
}

void UndoHistory::redo()
{
    step (redoStack, undoStack, false);
}

const UndoEntry* UndoHistory::getUndoEntry (int i) const noexcept
{
    return i >= 0 && i < (int) undoStack.size() ? &undoStack[(size_t) i] : nullptr;
}

void UndoHistory::clearStacks() noexcept
{
    ++changeCount;
    undoStack.clear();
    redoStack.clear();
}

//==============================================================================
void UndoHistory::captureCurveSnapshot (CurveSnapshot& s) const
{
    const auto& state = laneModel.getState();

    s.delayLive = state.delay.live;
    s.delayMorphTarget = state.delay.morphTarget;

    for (auto lane : slottedLanes)
    {
        const auto& c = state.curves (lane);
        s.live (lane) = c.live;
        s.morphTarget (lane) = c.morphTarget;
        s.hasMorphTarget[(size_t) toIndex (lane)] = c.hasMorphTarget;
        s.drawn[(size_t) CurveSnapshot::drawnSlotOfLane (lane)] = c.drawn.load();
    }

    s.delayRight = state.delay.right;
    s.split = state.delay.split;
    s.drawn[0] = state.delay.drawn.load();
    s.tilt = plainParameter (true);
    s.curve = plainParameter (false);
    s.hasMorphTarget[0] = state.delay.hasMorphTarget;

    for (size_t lane = 0; lane < 9; ++lane)
        s.nodes[lane] = state.nodeCurves[lane];

    s.delayRightNodes = state.nodeCurves[LaneState::rightNodeCurve];
    s.generatorSide = state.delay.generatorSide;
    s.editedStep = storyboard.editedStep.load();
    s.storyVersion = storyboard.storyVersion;

    for (size_t lane = 0; lane < 9; ++lane)
        s.generators[lane] = state.generators[lane];
}

void UndoHistory::restoreCurveSnapshot (const CurveSnapshot& s)
{
    // The lane lock covers every lane write, not only the uploads: an offline render reads the
    // lanes on the audio thread (the story lock nests inside it). "tilt" and "curve" notify the
    // host, so they are written between the two locked parts: after the tables, before the
    // uploads (an uploaded Delay table always meets the modifiers it was stored with).
    restoreLaneData (s);
    // Set between the two locked halves; these parameters notify the host, and the uploads
    // afterwards see the restored values.
    target.setParameterPlainValue (ParamId::tilt, s.tilt);
    target.setParameterPlainValue (ParamId::curve, s.curve);
    uploadRestoredLanes (s);
}

void UndoHistory::restoreLaneData (const CurveSnapshot& s)
{
    const SpinLock::ScopedLock lanes (laneModel.getLaneLock());
    auto& state = laneModel.getState();
    auto& delay = state.delay;

    // Right side, split (never while the story plays) and the edit side.
    copyClamped (delay.right, s.delayRight);
    // The stored split is applied only while the storyboard is not playing; otherwise split is 0.
    delay.split = s.split != 0 && ! storyboard.isPlaying() ? 1 : 0;
    // editSide keeps its own value and is only pinned to 0 or 1; a snapshot does not hold it.
    delay.editSide = delay.editSide == 1 ? 1 : 0;

    // The other tables, the node curves and the generator side.
    copyClamped (delay.live, s.delayLive);
    copyClamped (delay.morphTarget, s.delayMorphTarget);

    for (auto lane : slottedLanes)
    {
        auto& c = state.curves (lane);
        copyClamped (c.live, s.live (lane));
        copyClamped (c.morphTarget, s.morphTarget (lane));
    }

    for (size_t lane = 0; lane < 9; ++lane)
        state.nodeCurves[lane] = sanitisedCopy (s.nodes[lane]);

    state.nodeCurves[LaneState::rightNodeCurve] = sanitisedCopy (s.delayRightNodes);
    delay.generatorSide = s.generatorSide == 1 ? 1 : 0;

    // Bumped after the tables and node curves are in place, before the generators and flags.
    laneModel.bumpCurveVersion();

    // Generators and flags.
    for (size_t lane = 0; lane < 9; ++lane)
        state.generators[lane] = sanitisedCopy (s.generators[lane]);

    delay.hasMorphTarget = s.hasMorphTarget[0] != 0 ? 1 : 0;
    // Flags are normalised to 0 or 1 whatever byte the snapshot held.
    delay.drawn.store (s.drawn[0] != 0 ? 1 : 0);

    for (auto lane : slottedLanes)
    {
        auto& c = state.curves (lane);
        c.hasMorphTarget = s.hasMorphTarget[(size_t) toIndex (lane)] != 0 ? 1 : 0;
        c.drawn.store (s.drawn[(size_t) CurveSnapshot::drawnSlotOfLane (lane)] != 0 ? 1 : 0);
    }
}

void UndoHistory::uploadRestoredLanes (const CurveSnapshot& s)
{
    const SpinLock::ScopedLock lanes (laneModel.getLaneLock());
    auto& state = laneModel.getState();
    auto& delay = state.delay;

    // Uploads in storage order: Delay, Feedback, Level, Pan, Shimmer, Mod, L/R, Width, Speed. A lane
    // that is not drawn is withdrawn from the engines (the Delay lane's two rings included).
    if (delay.drawn.load() != 0)
        laneModel.uploadDelayLane();
    else
        target.clearLaneCurve (Lane::delay);

    for (auto slot : allLaneSlots)
    {
        const auto lane = laneOfSlot (slot);

        if (state.curves (slot).drawn.load() != 0)
        {
            laneModel.uploadLane (lane);
        }
        else
        {
            target.clearLaneCurve (lane);

            // Clearing the Speed lane also asks for a speed reset.
            if (lane == Lane::speed)
                target.requestSpeedReset();
        }
    }

    // The dirty flags are reset because every lane was just uploaded or cleared from the restored
    // state.
    delay.dirty.exchange (0);

    for (auto& c : state.lanes)
        c.dirty.exchange (0);

    {
        const SpinLock::ScopedLock story (storyboard.storyLock);
        const int e = s.editedStep;
        // The edited step survives only when the storyboard version is unchanged, the step is
        // within stepCount and split is off; with editedStep 3 and stepCount 3 it becomes -1.
        const bool keep = s.storyVersion == storyboard.storyVersion && e >= 0 && e < storyboard.stepCount.load() && delay.split == 0;
        storyboard.editedStep.store (keep ? e : -1);
    }

    // Runs after the story lock is released.
    storyboard.refreshEditedStep();

    if (storyboard.isPlaying())
        storyboard.clearEditedStep();
}

//==============================================================================
void UndoHistory::storeLoadedSnapshot()
{
    captureCurveSnapshot (loadedSnapshot);
    loadedSnapshotStored = true;
}

void UndoHistory::resetLane (Lane lane)
{
    // Without a stored snapshot there is no loaded state, so the lane goes to its default.
    if (! loadedSnapshotStored)
    {
        resetLaneToDefault (lane);
        return;
    }

    // The current state is captured and only the one lane is overwritten from the loaded snapshot,
    // so every other lane keeps its current curves through the full restore.
    CurveSnapshot s;
    captureCurveSnapshot (s);
    copyLaneFromSnapshot (s, loadedSnapshot, lane);
    restoreCurveSnapshot (s);
}

void UndoHistory::resetLaneToDefault (Lane lane)
{
    if (lane != Lane::delay)
    {
        // Other lanes are reset under the lane lock here; the Delay lane goes through
        // resetDelayLane without taking it in this method.
        const SpinLock::ScopedLock lanes (laneModel.getLaneLock());
        laneModel.resetLane (lane);
        return;
    }

    laneModel.resetDelayLane();
}

} // namespace vesk
