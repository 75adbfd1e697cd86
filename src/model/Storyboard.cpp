/*
 * Holds the storyboard: up to maxStorySteps captured pairs of Delay and Speed curves with their
 * generators, and the 128-row tables the engines play. Editing methods (add, delete, move, apply
 * to all, step edit) change steps under the story lock and then call buildStoryTables, which
 * blends neighbouring steps by glide into a free slot of a three-slot set and publishes it through
 * the StoryTarget. Slots an engine or the display is reading are never chosen for writing. A step
 * edit copies a step into the lanes and, when it ends, writes the lanes back and restores the
 * lanes from before the edit.
 */
#include "model/Storyboard.h"

#include "engine/DspHelpers.h"
#include "model/DelayLane.h"
#include "model/FiniteClamp.h"
#include "model/LaneGenerator.h"
#include "model/LaneModel.h"
#include "model/ParameterIds.h"

#include <cmath>

namespace vesk
{

namespace
{
// Spreads count points over 0..1, e.g. 5 points give 0, 0.25, 0.5, 0.75, 1; a single point sits at
// 0.
float positionOf (int i, int count) noexcept { return count >= 2 ? (float) i / (float) (count - 1) : 0.0f; }

int clampStepCount (int n) noexcept { return n < 0 ? 0 : (n > maxStorySteps ? maxStorySteps : n); }

/** Row r of a 128 x 128 table read linearly at point position p (0..127). */
float readRow (const float* table, int r, float p) noexcept
{
    // Each row is laneTableSize floats; the last point pairs with itself, so p 126.5 averages
    // points 126 and 127 and p 127.3 gives point 127.
    const float* row = table + (size_t) r * (size_t) laneTableSize;
    int k = (int) std::floor (p);
    k = k < 0 ? 0 : (k > 127 ? 127 : k);
    const int k1 = k < 127 ? k + 1 : 127;
    return row[k] + (row[k1] - row[k]) * (p - (float) k);
}

/** Keeps playing as it was around a capture (the lane then renders itself, not the story). */
class PlayingPause
{
public:
    // Clears the flag and keeps its old value; nothing is restored on destruction, so each caller
    // stores the remembered value back itself.
    explicit PlayingPause (std::atomic<uint8_t>& flag) noexcept
        : remembered (flag.exchange (0)) {}

    uint8_t rememberedValue() const noexcept { return remembered; }

private:
    const uint8_t remembered;
};
} // namespace

//==============================================================================
Storyboard::Storyboard (LaneModel& lanes, LaneUploadTarget& laneTarget, StoryTarget& story, SpinLock& lock)
    : storyLock (lock), laneModel (lanes), target (laneTarget), storyTarget (story)
{
}

const float* Storyboard::currentDelayTable() const noexcept
{
    // Not const: zeros in .bss read as the system's shared zero page, not pages of the library's file.
    static std::array<float, storyTableFloats> none {};

    // With no tables yet the static zero table is returned, so callers never receive null.
    if (const auto* t = getTables())
        return t->delay.currentTable();

    return none.data();
}

StoryTables& Storyboard::tablesToWrite()
{
    // Tables are allocated on first write and the pointer is stored with release order, so a
    // reader that sees it also sees the constructed tables.
    if (ownedTables == nullptr)
    {
        ownedTables = std::make_unique<StoryTables>();
        tables.store (ownedTables.get(), std::memory_order_release);
    }

    return *ownedTables;
}

void Storyboard::bindParameters()
{
    // Any of these may be null; readParameter then returns the fallback.
    glideParameter = target.getLaneParameterPointer (ParamId::glide);
    tiltParameter = target.getLaneParameterPointer (ParamId::tilt);
    curveParameter = target.getLaneParameterPointer (ParamId::curve);
}

float Storyboard::readParameter (const std::atomic<float>* p, float fallback) const noexcept
{
    if (p == nullptr)
        return fallback;

    const float v = p->load (std::memory_order_relaxed);
    // A non-finite parameter value reads as the fallback.
    return std::isfinite (v) ? v : fallback;
}

float Storyboard::currentGlide() const noexcept
{
    return glideParameter != nullptr ? clampUnit (readParameter (glideParameter, 1.0f)) : 1.0f;
}

//==============================================================================
void Storyboard::captureLane (Lane lane, LaneTable& curve, LaneGenerator& generator)
{
    laneModel.renderLaneCurve (lane, curve.data(), laneTableSize, false, true);

    // Each stored step is held to 0..1, whatever the lane rendered.
    for (auto& v : curve)
        v = clampUnit (v);

    generator = laneModel.getState().generator (lane == Lane::delay ? Lane::delay : Lane::speed);
}

void Storyboard::bakeDelayForCapture()
{
    // Nothing is baked when tilt and curve are inactive or the Delay lane has a morph target.
    if (! laneModel.isTiltCurveActive() || laneModel.hasMorphTarget (Lane::delay))
        return;

    // The undo snapshot comes before the bake, so the bake can be undone.
    if (undoHistory != nullptr)
        undoHistory->pushUndoSnapshot();

    laneModel.bakeTiltAndCurve();

    const SpinLock::ScopedLock sl (laneModel.getLaneLock());
    laneModel.uploadDelayLane();
}

int Storyboard::addStep()
{
    if (laneModel.isDelaySplit() || stepCount.load() >= maxStorySteps)
        return -1;

    // Baking takes the lane lock, so it runs before the story lock is held; beginStepEdit takes
    // them in the order lane, then story.
    bakeDelayForCapture();

    const SpinLock::ScopedLock sl (storyLock);
    const int n = clampStepCount (stepCount.load());

    // Checked again under the lock, since another step may have been added after the first check.
    if (n >= maxStorySteps)
        return -1;

    uint8_t wasPlaying = 0;

    {
        const PlayingPause pause (playing);
        // The pause does not restore the flag, so its old value is kept for the store at the end.
        wasPlaying = pause.rememberedValue();
        captureLane (Lane::delay, steps.delayCurves[(size_t) n], steps.delayGenerators[(size_t) n]);
        captureLane (Lane::speed, steps.speedCurves[(size_t) n], steps.speedGenerators[(size_t) n]);
    }

    // The first step decides the Speed arm: armed only when a Speed lane has been drawn.
    if (n == 0)
        armSpeed.store (laneModel.isLaneDrawn (Lane::speed) ? 1 : 0);

    stepCount.store (n + 1);
    editedStep.store (-1);
    buildStoryTables();
    // Playing resumes only when it was on and there are now two or more steps.
    playing.store (wasPlaying != 0 && n + 1 > 1 ? 1 : 0);
    return n;
}

void Storyboard::deleteStep (int i)
{
    const SpinLock::ScopedLock sl (storyLock);
    const int n = clampStepCount (stepCount.load());

    if (i < 0 || i >= n)
        return;

    // Later steps shift down by one: deleting step 1 of 4 moves 2 to 1 and 3 to 2.
    for (int s = i; s < n - 1; ++s)
        steps.set (s, steps.get (s + 1));

    stepCount.store (n - 1);

    const int e = editedStep.load();

    // The edited index follows the shift: the deleted step's edit ends, later indices drop by one.
    if (e == i)
        editedStep.store (-1);
    else if (e > i)
        editedStep.store (e - 1);

    ++storyVersion;

    // With no steps left the tables are marked invalid, engines detached and both arms reset to
    // armed.
    if (n - 1 == 0)
    {
        tablesValid.store (0);
        playing.store (0);
        detachEngines();
        armDelay.store (1);
        armSpeed.store (1);
        return;
    }

    buildStoryTables();

    // A single remaining step cannot play.
    if (n - 1 < 2)
        playing.store (0);
}

void Storyboard::moveStep (int from, int to)
{
    const SpinLock::ScopedLock sl (storyLock);
    const int n = clampStepCount (stepCount.load());

    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;

    const StoryStep moved = steps.get (from);
    const int direction = from < to ? 1 : -1;

    // A rotation: moving 0 to 2 in A B C shifts B and C to 0 and 1, then A goes to 2.
    for (int s = from; s != to; s += direction)
        steps.set (s, steps.get (s + direction));

    steps.set (to, moved);

    const int e = editedStep.load();

    // The edited index follows the rotation; in the example above, an edit of step 2 (C) becomes
    // step 1.
    if (e == from)
        editedStep.store (to);
    else if (from < e && e <= to)
        editedStep.store (e - 1);
    else if (to <= e && e < from)
        editedStep.store (e + 1);

    ++storyVersion;
    buildStoryTables();
}

void Storyboard::applyLaneToAllSteps (Lane lane)
{
    // Delay applies only when not split; Speed always applies.
    if (! ((lane == Lane::delay && ! laneModel.isDelaySplit()) || lane == Lane::speed))
        return;

    // An unlocked early exit avoids baking with no steps; the count is read again under the lock.
    if (stepCount.load() <= 0)
        return;

    if (lane == Lane::delay)
        bakeDelayForCapture();

    const SpinLock::ScopedLock sl (storyLock);
    const int n = clampStepCount (stepCount.load());

    if (n <= 0)
        return;

    LaneTable curve {};
    LaneGenerator generator;
    uint8_t wasPlaying = 0;

    {
        const PlayingPause pause (playing);
        wasPlaying = pause.rememberedValue();
        // One capture of the lane is copied into every step.
        captureLane (lane, curve, generator);
    }

    for (int s = 0; s < n; ++s)
    {
        const auto d = (size_t) s;

        if (lane == Lane::delay)
        {
            steps.delayCurves[d] = curve;
            steps.delayGenerators[d] = generator;
        }
        else
        {
            steps.speedCurves[d] = curve;
            steps.speedGenerators[d] = generator;
        }
    }

    buildStoryTables();
    playing.store (wasPlaying != 0 && n > 1 ? 1 : 0);
}

//==============================================================================
void Storyboard::beginStepEdit (int i)
{
    if (laneModel.isDelaySplit() || i < 0 || i >= stepCount.load())
        return;

    // The lanes are snapshotted only when no step is being edited, so moving from step to step
    // keeps the snapshot taken before the first edit.
    if (editedStep.load() < 0 && undoHistory != nullptr)
    {
        undoHistory->captureCurveSnapshot (stepEditSnapshot);
        stepEditSnapshotValid = 1;
    }

    // The step is copied into the lanes: the lane lock first, then the story lock.
    const SpinLock::ScopedLock lanes (laneModel.getLaneLock());
    const SpinLock::ScopedLock sl (storyLock);

    // Checked again under both locks, as steps may have been deleted meanwhile.
    if (i >= clampStepCount (stepCount.load()))
        return;

    const auto s = (size_t) i;
    editedStep.store (i);
    // Playing stops while a step is edited.
    playing.store (0);
    laneModel.setLaneTable (Lane::delay, steps.delayCurves[s].data());
    laneModel.setLaneTable (Lane::speed, steps.speedCurves[s].data());

    auto& state = laneModel.getState();
    state.generators[0] = steps.delayGenerators[s];
    state.generator (Lane::speed) = steps.speedGenerators[s];

    if (state.generators[0].active != 0)
        state.delay.generatorSide = state.delay.editSide;
}

void Storyboard::endStepEdit (bool pushUndo)
{
    if (editedStep.load() < 0)
        return;

    // Without a snapshot or undo history only the edited index is cleared; the lanes keep the
    // step's curves.
    if (stepEditSnapshotValid == 0 || undoHistory == nullptr)
    {
        clearEditedStep();
        return;
    }

    // The lanes are written back into the step first, so the edit is kept in the story.
    refreshEditedStep();

    if (pushUndo)
        undoHistory->pushUndoSnapshot();

    // The current state is captured and its Delay and Speed lanes are replaced by those from
    // before the edit, with the new story version and no edited step.
    CurveSnapshot restored;
    undoHistory->captureCurveSnapshot (restored);
    copyLaneFromSnapshot (restored, stepEditSnapshot, Lane::delay);
    copyLaneFromSnapshot (restored, stepEditSnapshot, Lane::speed);
    restored.storyVersion = storyVersion;
    restored.editedStep = -1;
    undoHistory->restoreCurveSnapshot (restored);
    stepEditSnapshotValid = 0;
}

void Storyboard::clearEditedStep()
{
    const SpinLock::ScopedLock sl (storyLock);
    editedStep.store (-1);
}

void Storyboard::refreshEditedStep()
{
    if (editedStep.load() < 0 || laneModel.isDelaySplit())
        return;

    const SpinLock::ScopedLock sl (storyLock);
    const int e = editedStep.load();

    if (e < 0 || e >= clampStepCount (stepCount.load()))
        return;

    const auto s = (size_t) e;

    {
        const PlayingPause pause (playing);

        // The Delay curve is written back only when the Delay lane is drawn; the Speed curve
        // always is.
        if (laneModel.isLaneDrawn (Lane::delay))
            captureLane (Lane::delay, steps.delayCurves[s], steps.delayGenerators[s]);

        captureLane (Lane::speed, steps.speedCurves[s], steps.speedGenerators[s]);
        playing.store (pause.rememberedValue());
    }

    buildStoryTables();
}

//==============================================================================
void Storyboard::setStoryArm (Lane lane, bool on)
{
    if (lane != Lane::delay && lane != Lane::speed)
        return;

    auto& arm = lane == Lane::delay ? armDelay : armSpeed;

    // An unchanged arm causes no rebuild.
    if ((arm.load() != 0) == on)
        return;

    arm.store (on ? 1 : 0);

    // With both arms off playing stops; the rebuild then publishes null for unarmed lanes.
    if (armDelay.load() == 0 && armSpeed.load() == 0)
        playing.store (0);

    const SpinLock::ScopedLock sl (storyLock);
    buildStoryTables();
}

void Storyboard::setStoryBars (int b) noexcept
{
    // Bars are held to 1..8; zero or negative becomes 1.
    bars.exchange (b > 0 ? (b < 8 ? b : 8) : 1);
}

bool Storyboard::isStoryArmed (Lane lane) const noexcept
{
    return (lane == Lane::speed ? armSpeed.load() : armDelay.load()) != 0;
}

bool Storyboard::isAnyStoryArmed() const noexcept
{
    return armDelay.load() != 0 || armSpeed.load() != 0;
}

void Storyboard::setStoryPlaying (bool shouldPlay)
{
    // Without built tables this call neither starts nor stops playing.
    if (tablesValid.load() == 0)
        return;

    if (shouldPlay)
    {
        if (! isAnyStoryArmed())
            return;

        // Starting play ends a step edit first, with an undo entry.
        endStepEdit (true);
    }

    setPlaying (shouldPlay);
}

void Storyboard::clearStoryboard()
{
    const SpinLock::ScopedLock sl (storyLock);
    editedStep.store (-1);
    stepCount.store (0);
    armDelay.store (1);
    armSpeed.store (1);
    ++storyVersion;
    tablesValid.store (0);
    playing.store (0);
    detachEngines();
}

void Storyboard::detachEngines() noexcept
{
    storyTarget.publishStoryDelayTable (nullptr);
    storyTarget.publishStorySpeedTable (nullptr);
    target.requestSpeedReset();
}

//==============================================================================
void Storyboard::checkStoryGlide (bool onAudioThread)
{
    // A try-lock, so the audio thread never waits; when the lock is busy the check is skipped
    // until the next call.
    const SpinLock::ScopedTryLock sl (storyLock);

    // On the audio thread nothing is built before tables exist, since tablesToWrite would allocate
    // them.
    if (! sl.isLocked() || stepCount.load() <= 0 || (onAudioThread && getTables() == nullptr))
        return;

    const float g = currentGlide();

    // A NaN glideUsed marks a build that found no free slot, so any later check retries it.
    if (std::isnan (glideUsed) || g < glideUsed || g > glideUsed)
        buildStoryTables();
}

void Storyboard::buildStoryTables()
{
    const int n = clampStepCount (stepCount.load());

    // With no steps nothing is built; any published tables stay as they are.
    if (n <= 0)
        return;

    auto& t = tablesToWrite();
    const int delaySlot = freeSlot (t.delay);
    const int speedSlot = freeSlot (t.speed);

    if (delaySlot < 0 || speedSlot < 0)
    {
        // An engine is still copying rows from the only other slot: the next glide check builds.
        glideUsed = std::numeric_limits<float>::quiet_NaN();
        return;
    }

    const float g = currentGlide();
    glideUsed = g;

    float* delayOut = t.delay.slots[(size_t) delaySlot].data();
    float* speedOut = t.speed.slots[(size_t) speedSlot].data();

    for (int r = 0; r < storyTableRows; ++r)
    {
        // Row r sits at p = r / 128 x n steps: with n 4, row 40 gives p 1.25, so step 1 blends
        // toward step 2 at f 0.25; the last step blends back into step 0.
        const float p = (float) r / 128.0f * (float) n;
        const int s = std::min ((int) std::floor (p), n - 1);
        const int s2 = (s + 1) % n;
        const float f = p - (float) s;
        // Each step holds until 1 - g, then fades linearly into the next: with g 0.5, f 0.25 gives
        // w 0 and f 0.75 gives w 0.5; g near 0 gives hard cuts.
        const float w = (g <= 1.0e-4f || f <= 1.0f - g) ? 0.0f : (f - (1.0f - g)) / g;

        const auto& d0 = steps.delayCurves[(size_t) s];
        const auto& d1 = steps.delayCurves[(size_t) s2];
        const auto& v0 = steps.speedCurves[(size_t) s];
        const auto& v1 = steps.speedCurves[(size_t) s2];
        float* delayRow = delayOut + (size_t) r * (size_t) laneTableSize;
        float* speedRow = speedOut + (size_t) r * (size_t) laneTableSize;

        for (size_t j = 0; j < (size_t) laneTableSize; ++j)
        {
            const float a = clampUnit (d0[j]);
            const float b = clampUnit (d1[j]);
            delayRow[j] = clampUnit (a + (b - a) * w);

            const float c = clampUnit (v0[j]);
            const float e = clampUnit (v1[j]);
            speedRow[j] = clampUnit (c + (e - c) * w);
        }
    }

    // Publishing comes after every row is written, so engines only receive complete tables.
    publishTables (delaySlot, speedSlot);
    tablesValid.store (1);
}

int Storyboard::freeSlot (const StoryTableSet& set) const noexcept
{
    // Pairs with the fence of an engine's announcement (PublishedPointer::latch) and of the display's
    // (StoryTableSet::beginShowing): either this scan sees the announcement, or the reader sees that
    // its table is no longer the published one.
    std::atomic_thread_fence (std::memory_order_seq_cst);
    // Starting after the current slot, the two other slots are tried in turn; one is free when the
    // display is not showing it and no engine uses it.
    const int shown = set.current.load() % 3;

    for (int i = 1; i <= 2; ++i)
    {
        const int candidate = (shown + i) % 3;

        if (candidate != set.shownSlot.load() && ! storyTarget.isStoryTableInUse (set.slots[(size_t) candidate].data()))
            return candidate;
    }

    return -1;
}

void Storyboard::publishTables (int delaySlot, int speedSlot) noexcept
{
    auto& t = *ownedTables;
    t.delay.current.exchange (delaySlot);
    // An unarmed lane publishes null; for Speed a speed reset is requested as well.
    storyTarget.publishStoryDelayTable (armDelay.load() != 0 ? t.delay.slots[(size_t) delaySlot].data() : nullptr);

    t.speed.current.exchange (speedSlot);

    if (armSpeed.load() != 0)
    {
        storyTarget.publishStorySpeedTable (t.speed.slots[(size_t) speedSlot].data());
    }
    else
    {
        storyTarget.publishStorySpeedTable (nullptr);
        target.requestSpeedReset();
    }
}

void Storyboard::installDelayStoryTable (const float* table)
{
    if (table == nullptr)
        return;

    // An engine copies rows for a few microseconds per hop: wait for a free slot (message thread).
    auto& t = tablesToWrite();
    int slot = freeSlot (t.delay);

    // Up to 100000 yields, after which the install gives up and nothing changes.
    for (int attempt = 0; slot < 0 && attempt < 100000; ++attempt)
    {
        platform::yieldThread();
        slot = freeSlot (t.delay);
    }

    if (slot < 0)
        return;

    // Installing a raw table empties the storyboard: buildStoryTables then returns early, so this
    // table stays published.
    stepCount.store (0);
    editedStep.store (-1);

    auto& out = t.delay.slots[(size_t) slot];

    // out.size() values are read from table, each clamped to 0..1.
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = clampUnit (table[k]);

    t.delay.current.exchange (slot);
    storyTarget.publishStoryDelayTable (out.data());
    storyTarget.publishStorySpeedTable (nullptr);
    target.requestSpeedReset();
    tablesValid.store (1);
}

//==============================================================================
void Storyboard::renderStepDelayCurve (int step, float* out, int count) const
{
    if (out == nullptr || count <= 0)
        return;

    // A step out of range renders as 0 for Delay (Speed uses 0.75).
    if (step < 0 || step >= clampStepCount (stepCount.load()))
    {
        std::fill (out, out + count, 0.0f);
        return;
    }

    const auto& curve = steps.delayCurves[(size_t) step];
    const auto& generator = steps.delayGenerators[(size_t) step];
    const float tilt = readParameter (tiltParameter, 0.0f);
    const float bend = readParameter (curveParameter, 1.0f);

    for (int i = 0; i < count; ++i)
    {
        const float x = positionOf (i, count);
        // An active generator replaces the stored curve; the curve is sampled across its 128
        // points.
        const float v = generator.active != 0 ? generatorLaneValue (generator, x) : evalCurve128 (curve.data(), 127.0f * x);
        // The current tilt and curve parameters are applied to the Delay preview only, not to
        // Speed.
        out[i] = clampUnit (applyTiltCurve (clampUnit (v), x, tilt, bend));
    }
}

void Storyboard::renderStepSpeedCurve (int step, float* out, int count) const
{
    if (out == nullptr || count <= 0)
        return;

    if (step < 0 || step >= clampStepCount (stepCount.load()))
    {
        std::fill (out, out + count, 0.75f);
        return;
    }

    const auto& curve = steps.speedCurves[(size_t) step];
    const auto& generator = steps.speedGenerators[(size_t) step];

    for (int i = 0; i < count; ++i)
    {
        const float x = positionOf (i, count);
        const float v = generator.active != 0 ? generatorLaneValue (generator, x) : evalCurve128 (curve.data(), 127.0f * x);
        out[i] = clampUnit (v);
    }
}

bool Storyboard::renderPlayingLane (Lane lane, float* out, int count) const
{
    if (out == nullptr || count <= 0 || (lane != Lane::delay && lane != Lane::speed))
        return false;

    // A lane renders from the story only while tables are valid and the story plays.
    if (tablesValid.load() == 0 || playing.load() == 0)
        return false;

    if (lane == Lane::delay ? armDelay.load() == 0 : (armSpeed.load() == 0 || stepCount.load() <= 0))
        return false;

    // The audio thread may build tables meanwhile (offline rendering): the slot read here is
    // announced first, so that no build rewrites it until the rows are read.
    const auto* t = getTables();

    if (t == nullptr)
        return false;

    const auto& set = lane == Lane::delay ? t->delay : t->speed;
    // beginShowing announces the slot so no build rewrites it; -1 means there is nothing to show.
    const int slot = set.beginShowing();

    if (slot < 0)
        return false;

    float position = finiteOrZero (storyTarget.getStoryPosition());
    // The position wraps to 0..1: 2.3 gives 0.3, q 38.4, rows 38 and 39 at weight 0.4; row 127
    // blends into row 0.
    position -= std::floor (position);
    const float q = position * 128.0f;
    const float base = std::floor (q);
    const float w = q - base;
    const int r0 = std::min ((int) base, storyTableRows - 1);
    const int r1 = (r0 + 1) % storyTableRows;
    const float* table = set.slots[(size_t) slot].data();

    for (int i = 0; i < count; ++i)
    {
        const float p = 127.0f * positionOf (i, count);
        const float a = readRow (table, r0, p);
        const float b = readRow (table, r1, p);
        out[i] = clampUnit (a + (b - a) * w);
    }

    // Ends the announcement, so builders may reuse this slot.
    set.finishShowing();
    return true;
}

} // namespace vesk
