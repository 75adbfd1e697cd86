#pragma once

#include "model/LaneTypes.h"
#include "model/ParameterEditRecorder.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

namespace vesk
{

class LaneModel;
class LaneUploadTarget;
class Storyboard;

/** A fixed-size copy of all curve state: every lane table, the lane flags, "tilt" and
    "curve", the node curves, the generators and the storyboard's edited step and version. */
struct CurveSnapshot
{
    LaneTable delayLive {};
    LaneTable delayMorphTarget {};
    LaneTable feedbackLive {}, feedbackMorphTarget {};
    LaneTable levelLive {}, levelMorphTarget {};
    LaneTable panLive {}, panMorphTarget {};
    LaneTable shimmerLive {}, shimmerMorphTarget {};
    LaneTable modLive {}, modMorphTarget {};
    LaneTable lrLive {}, lrMorphTarget {};
    LaneTable widthLive {}, widthMorphTarget {};
    LaneTable speedLive {}, speedMorphTarget {};
    LaneTable delayRight {};
    uint8_t split = 0;
    std::array<uint8_t, 9> drawn {}; // Delay, Feedback, Level, Pan, Shimmer, Mod, L/R, Width, Speed
    float tilt = 0.0f;
    float curve = 1.0f;
    std::array<uint8_t, 9> hasMorphTarget {}; // Lane order
    std::array<NodeCurve, 9> nodes {}; // Lane order
    NodeCurve delayRightNodes {};
    int32_t generatorSide = 0;
    int32_t editedStep = -1;
    int32_t storyVersion = 0;
    std::array<LaneGenerator, 9> generators {}; // Lane order

    /** The live / morph-target table of a lane. */
    LaneTable& live (Lane lane) noexcept;
    const LaneTable& live (Lane lane) const noexcept;
    LaneTable& morphTarget (Lane lane) noexcept;
    const LaneTable& morphTarget (Lane lane) const noexcept;

    /** Index into drawn of a lane: 0 Delay, then 1 + its storage slot (Level before Pan). */
    static int drawnSlotOfLane (Lane lane) noexcept;
};

/** Copies one lane from source into destination. Lanes after Delay: live and morph-target
    tables, drawn and morph flags, node curve and generator. The Delay lane: morph-target and right tables, drawn and morph flags, tilt, curve, split, both Delay
    node curves, the Delay generator and generatorSide. */
void copyLaneFromSnapshot (CurveSnapshot& destination, const CurveSnapshot& source, Lane lane) noexcept;

/** Whether two snapshots hold the same curve state, field by field. */
bool sameCurveState (const CurveSnapshot& a, const CurveSnapshot& b) noexcept;

/** One parameter's change within an undo entry (normalised values). */
struct ParameterChange
{
    int32_t parameterIndex = -1;
    float oldValue = 0.0f;
    float newValue = 0.0f;
};

/** One history record: a curve snapshot (kind 0) or the parameter changes of one gesture
    (kind 1): usually one parameter, more when one gesture wrote several (an EQ band drag). */
struct UndoEntry
{
    enum Kind : int32_t
    {
        snapshotEntry = 0,
        parameterEntry = 1
    };

    int32_t kind = snapshotEntry;
    CurveSnapshot snapshot {}; // the curve state before the edit (kind 0)
    int32_t parameterIndex = -1; // kind 1: the first parameter the gesture changed
    float oldValue = 0.0f; // normalised, kind 1
    float newValue = 0.0f; // normalised, kind 1
    std::vector<ParameterChange> moreChanges; // kind 1: the gesture's other parameters, in order
    uint32_t gestureGroup = 0; // kind 1: the undo group the changes came from, 0 none

    int getNumParameterChanges() const noexcept { return kind == parameterEntry ? 1 + (int) moreChanges.size() : 0; }

    /** Change i of a kind-1 entry (0 the first); a default change (index -1) out of range. */
    ParameterChange getParameterChange (int i) const noexcept;
};

UndoEntry makeSnapshotUndoEntry (const CurveSnapshot& snapshot);
UndoEntry makeParameterUndoEntry (int parameterIndex, float oldValue, float newValue);

/** What the history needs from its owner besides the lane model: setting a parameter on behalf
    of undo and redo. */
class UndoTarget
{
public:
    virtual ~UndoTarget() = default;

    /** Sets parameter index to a normalised value between a begin and an end gesture (the history's
        recorder is paused meanwhile, so nothing new is recorded). Returns false (nothing set) when
        no such parameter exists. */
    virtual bool applyParameterFromHistory (int index, float normalisedValue) = 0;
};

/** What the editor does with the history: snapshots around its lane edits, undo and redo, undo
    groups and RESET LANE. UndoHistory implements it. */
class CurveHistory
{
public:
    virtual ~CurveHistory() = default;

    virtual void flushPendingParameterEdits() = 0;
    virtual void pushUndoSnapshot() = 0;
    virtual void pushUndoSnapshot (const CurveSnapshot& before) = 0;
    virtual uint32_t makeGroup() noexcept = 0;
    virtual void setCurrentGroup (uint32_t group) noexcept = 0;
    virtual uint32_t getChangeCount() const noexcept = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual bool isUndoEmpty() const noexcept = 0;
    virtual bool isRedoEmpty() const noexcept = 0;
    virtual void captureCurveSnapshot (CurveSnapshot& snapshot) const = 0;
    virtual void restoreCurveSnapshot (const CurveSnapshot& snapshot) = 0;
    virtual void resetLane (Lane lane) = 0;
};

/** The undo and redo history of curve snapshots and parameter changes, the curve snapshot
    capture and restore, and the loaded snapshot behind "RESET LANE". Message thread only. */
class UndoHistory final : public CurveHistory
{
public:
    static constexpr int maxEntries = 64;

    UndoHistory (LaneModel& lanes, LaneUploadTarget& laneTarget, UndoTarget& owner, Storyboard& story);

    //==============================================================================
    /** The recorder that parameter gestures feed (any thread but the audio thread). */
    ParameterEditRecorder& getEditRecorder() noexcept { return recorder; }
    const ParameterEditRecorder& getEditRecorder() const noexcept { return recorder; }

    /** Enters every edit the recorder queued, in arrival order (pushParameterEdit). Every push of a
        snapshot, undo and redo does it first. */
    void flushPendingParameterEdits() override;

    /** Records one parameter change. A change with a group (not 0) joins the newest entry when
        that entry holds changes of the same group, so one gesture that writes several
        parameters is one entry; a parameter seen again in it keeps its first old value. */
    void pushParameterEdit (int parameterIndex, float oldValue, float newValue, uint32_t group = 0);
    void pushUndoSnapshot() override;

    /** Records a snapshot captured earlier, for edits that push their entry only once they
        turned out to change something (nothing may have changed the curves since the capture). */
    void pushUndoSnapshot (const CurveSnapshot& before) override;

    /** Undo groups: parameter gestures that begin while a group is current become one entry
        (see pushParameterEdit). makeGroup gives a new group id; the caller makes it current
        only while it handles the events of one user gesture, and sets 0 again afterwards. */
    uint32_t makeGroup() noexcept override;

    /** Grows with every change of either stack (a push, an undo or redo, a clear). */
    uint32_t getChangeCount() const noexcept override { return changeCount; }
    void setCurrentGroup (uint32_t group) noexcept override { recorder.setCurrentGroup (group); }
    uint32_t getCurrentGroup() const noexcept { return recorder.getCurrentGroup(); }
    void undo() override;
    void redo() override;

    bool isUndoEmpty() const noexcept override { return undoStack.empty(); }
    bool isRedoEmpty() const noexcept override { return redoStack.empty(); }
    int getNumUndoEntries() const noexcept { return (int) undoStack.size(); }
    int getNumRedoEntries() const noexcept { return (int) redoStack.size(); }

    /** Entry i of the undo stack, 0 the oldest; nullptr out of range. */
    const UndoEntry* getUndoEntry (int i) const noexcept;

    /** Empties both stacks (every load does). */
    void clearStacks() noexcept;

    //==============================================================================
    void captureCurveSnapshot (CurveSnapshot& snapshot) const override;
    void restoreCurveSnapshot (const CurveSnapshot& snapshot) override;

    /** Captures the curve state as loaded; resetLane returns lanes to it. */
    void storeLoadedSnapshot();
    bool hasLoadedSnapshot() const noexcept { return loadedSnapshotStored; }

    /** "RESET LANE": the lane as loaded when a load stored a snapshot, else its default. */
    void resetLane (Lane lane) override;
    void resetLaneToDefault (Lane lane);

private:
    void pushEntry (UndoEntry&& entry);
    void step (std::deque<UndoEntry>& from, std::deque<UndoEntry>& to, bool applyOld);
    /** The two locked halves of restoreCurveSnapshot: tables and flags, then the uploads. */
    void restoreLaneData (const CurveSnapshot& snapshot);
    void uploadRestoredLanes (const CurveSnapshot& snapshot);
    /** The plain value of "tilt" (0 without the parameter) or "curve" (1 without it). */
    float plainParameter (bool tilt) const;

    LaneModel& laneModel;
    LaneUploadTarget& target;
    UndoTarget& owner;
    Storyboard& storyboard;

    std::deque<UndoEntry> undoStack, redoStack;
    uint32_t lastGroup = 0, changeCount = 0;
    ParameterEditRecorder recorder;
    CurveSnapshot loadedSnapshot {};
    bool loadedSnapshotStored = false;

    mutable std::atomic<float>* tiltParameter = nullptr;
    mutable std::atomic<float>* curveParameter = nullptr;
    mutable bool parametersLookedUp = false;

    JUCE_DECLARE_NON_COPYABLE (UndoHistory)
};

} // namespace vesk
