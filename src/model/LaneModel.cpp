/*
 * Keeps the lane data the editor draws and turns it into the curves the engines play. Each edit
 * changes LaneState under laneLock, clamps the values to 0..1 and marks the lane drawn and dirty.
 * flushDirtyLanes then samples each dirty lane at log-frequency bin positions and hands the result
 * to the LaneUploadTarget. A lane's base value comes from its generator when that is active,
 * otherwise from its node curve when that is active, otherwise from its 128-point table;
 * morphAmount then blends it toward the morph target. The Delay lane also carries the tilt and
 * curve parameters. Edits bake these into its table first, outside the lock.
 */
#include "model/LaneModel.h"

#include "engine/DspHelpers.h"
#include "model/DelayLane.h"
#include "model/FiniteClamp.h"
#include "model/LaneGenerator.h"
#include "model/NodeCurve.h"
#include "model/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
// The Delay lane has its own record (state.delay). Every other lane has a LaneCurves slot.
bool isCurveLane (Lane lane) noexcept { return lane != Lane::delay; }

/** Lanes 1 to 8 read their tables linearly between points. */
float readLinear (const LaneTable& t, float x) noexcept
{
    // x 0.5 gives p 63.5 and k 63, so the result lies halfway between points 63 and 64. x 1 reads
    // point 127 at both ends.
    const float p = 127.0f * clampUnit (x);
    int k = (int) std::floor (p);
    k = k < 0 ? 0 : (k > 127 ? 127 : k);
    const int k1 = k + 1 < 127 ? k + 1 : 127;
    return t[(size_t) k] + (t[(size_t) k1] - t[(size_t) k]) * (p - (float) k);
}

/** b + (t - b) m, written so that m = 0 gives b and m = 1 gives t exactly. */
float morphBlend (float b, float t, float m) noexcept { return (1.0f - m) * b + m * t; }

// Spreads sample i of count over 0..1 with both ends included. A single sample sits at 0.
float positionOf (int i, int count) noexcept { return count >= 2 ? (float) i / (float) (count - 1) : 0.0f; }

// Maps the lane's 0..1 to -2..2 for the engine: 0.5 gives 0, the default 0.75 gives 1, and 1 gives
// 2.
float speedUploadValue (float v) noexcept { return clampFinite ((clampUnit (v) - 0.5f) * 4.0f, -2.0f, 2.0f); }
} // namespace

//==============================================================================
LaneCurves& LaneState::curves (Lane lane) noexcept
{
    // The Delay lane has no slot. Debug builds stop here; otherwise the feedback slot's curves are
    // used.
    jassert (lane != Lane::delay);
    return curves (slotOfLane (lane).value_or (LaneSlot::feedback));
}

const LaneCurves& LaneState::curves (Lane lane) const noexcept
{
    jassert (lane != Lane::delay);
    return curves (slotOfLane (lane).value_or (LaneSlot::feedback));
}

void LaneState::setDefaults() noexcept
{
    // The Delay lane starts from the default curve for tilt -1 and curve 0.2, the same fallbacks
    // fillDefaultDelayCurveFromParameters uses, and is marked drawn. The curve lanes start flat at
    // their default values and undrawn.
    delay = DelayLaneCurves();
    fillDefaultDelayCurve (delay.live.data(), -1.0f, 0.2f);
    delay.morphTarget = delay.live;
    delay.right.fill (0.0f);
    delay.drawn.store (1);

    for (auto slot : allLaneSlots)
    {
        auto& c = curves (slot);
        c = LaneCurves();
        c.live.fill (laneDefaultValue (laneOfSlot (slot)));
        c.morphTarget = c.live;
    }

    for (auto& n : nodeCurves)
        n.clear();

    for (auto& g : generators)
        g = LaneGenerator();
}

float laneDefaultValue (Lane lane) noexcept
{
    // Lanes centred at 0.5 rest there. Speed rests at 0.75, which speedUploadValue turns into 1.
    switch (lane)
    {
        case Lane::pan:
        case Lane::lr:
        case Lane::width:
            return 0.5f;
        case Lane::speed:
            return 0.75f;
        case Lane::delay:
        case Lane::feedback:
        case Lane::level:
        case Lane::shimmer:
        case Lane::mod:
        default:
            return 1.0f;
    }
}

ParamId laneMorphParameterId (Lane lane) noexcept
{
    switch (lane)
    {
        case Lane::feedback:
            return ParamId::morphFb;
        case Lane::pan:
            return ParamId::morphPan;
        case Lane::level:
            return ParamId::morphLvl;
        case Lane::shimmer:
            return ParamId::morphShim;
        case Lane::mod:
            return ParamId::morphMod;
        case Lane::lr:
            return ParamId::morphLr;
        case Lane::width:
            return ParamId::morphWidth;
        case Lane::speed:
            return ParamId::morphSpeed;
        case Lane::delay:
        default:
            return ParamId::morph;
    }
}

//==============================================================================
LaneModel::LaneModel (LaneUploadTarget& t, SpinLock& l)
    : target (t), laneLock (l)
{
    // lastLaneMorph starts at -1, so the first refreshMorphedLanes sees a change for any parameter
    // value other than -1.
    state.setDefaults();
    lastLaneMorph.fill (-1.0f);
}

void LaneModel::bindParameters()
{
    // Parameters are bound lazily, from hasParameter. A null pointer marks a parameter the target
    // does not provide; readParameter then answers with its fallback.
    for (auto lane : allLanes)
        params[(size_t) (paramMorphFirst + toIndex (lane))] = target.getLaneParameterPointer (laneMorphParameterId (lane));

    params[paramTilt] = target.getLaneParameterPointer (ParamId::tilt);
    params[paramCurve] = target.getLaneParameterPointer (ParamId::curve);
    paramsBound = true;
}

bool LaneModel::hasParameter (int slot) const noexcept
{
    // const queries bind on first use through a const_cast, so the first query may write params.
    if (! paramsBound)
        const_cast<LaneModel*> (this)->bindParameters();

    return params[(size_t) slot] != nullptr;
}

float LaneModel::readParameter (int slot, float fallback) const noexcept
{
    if (! hasParameter (slot))
        return fallback;

    const float v = params[(size_t) slot]->load (std::memory_order_relaxed);
    // A non-finite value reads as the fallback.
    return std::isfinite (v) ? v : fallback;
}

float LaneModel::morphAmount (Lane lane) const noexcept
{
    // There is no morph without both a captured target and a bound parameter. Otherwise the
    // parameter is clamped to 0..1: 0 gives the live curve and 1 the target.
    const bool has = lane == Lane::delay ? state.delay.hasMorphTarget != 0 : state.curves (lane).hasMorphTarget != 0;

    if (! has || ! hasParameter (paramMorphFirst + toIndex (lane)))
        return 0.0f;

    const float v = readParameter (paramMorphFirst + toIndex (lane), 0.0f);
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

//==============================================================================
bool LaneModel::isLaneDrawn (Lane lane) const noexcept
{
    return isCurveLane (lane) ? state.curves (lane).drawn.load() != 0 : state.delay.drawn.load() != 0;
}

bool LaneModel::hasMorphTarget (Lane lane) const noexcept
{
    return isCurveLane (lane) ? state.curves (lane).hasMorphTarget != 0 : state.delay.hasMorphTarget != 0;
}

bool LaneModel::markLaneDirty (Lane lane) noexcept
{
    auto& drawn = isCurveLane (lane) ? state.curves (lane).drawn : state.delay.drawn;
    auto& dirty = isCurveLane (lane) ? state.curves (lane).dirty : state.delay.dirty;
    // Sets both flags, each with one atomic exchange. The caller learns whether the lane was drawn
    // before.
    const bool wasDrawn = drawn.exchange (1) != 0;
    dirty.exchange (1);
    return wasDrawn;
}

float* LaneModel::laneTable (Lane lane) noexcept
{
    if (isCurveLane (lane))
        return state.curves (lane).live.data();

    auto& d = state.delay;
    // While the lane is split, the editor writes whichever side editSide names. Unsplit, it always
    // writes the left table.
    return d.split != 0 && d.editSide == 1 ? d.right.data() : d.live.data();
}

void LaneModel::laneTableChanged (Lane lane) noexcept
{
    // Every edit of lane data holds the lane lock: an offline render reads the lanes on the audio thread.
    const SpinLock::ScopedLock sl (laneLock);
    float* t = laneTable (lane);

    // Clamps the whole table, because callers may have written values outside 0..1.
    for (int i = 0; i < laneTableSize; ++i)
        t[i] = clampUnit (t[i]);

    if (lane == Lane::delay)
    {
        auto& d = state.delay;

        // Without a captured target the morph target follows live, so uploads and renders have
        // nothing to blend toward.
        if (d.hasMorphTarget == 0)
            d.morphTarget = d.live;

        // A table write replaces the node curve; clearing it lets laneBaseValue read the table
        // again. While split, the right side's node curve is cleared too, whichever side was
        // edited.
        state.nodeCurves[0].clear();

        if (d.split != 0)
            state.nodeCurves[LaneState::rightNodeCurve].clear();
    }
    else
    {
        state.nodeCurve (lane).clear();
    }

    bumpCurveVersion();
    markLaneDirty (lane);
}

bool LaneModel::isSplitDelayOtherSide() const noexcept
{
    const auto& d = state.delay;
    // While split, the Delay generator (generators[0]) belongs to one side. This returns true when
    // the other side is being edited.
    return d.split != 0 && d.editSide != d.generatorSide;
}

void LaneModel::detachDelayGeneratorOnEditedSide() noexcept
{
    // Editing the other side of a split lane leaves the generator playing on its own side.
    if (! isSplitDelayOtherSide())
        state.generators[0].active = 0;
}

void LaneModel::setLaneTable (Lane lane, const float* values) noexcept
{
    const SpinLock::ScopedLock sl (laneLock);

    // A null table changes nothing, although the lock has already been taken.
    if (values == nullptr)
        return;

    float* t = laneTable (lane);

    for (int i = 0; i < laneTableSize; ++i)
        t[i] = clampUnit (values[i]);

    // laneTableChanged takes the lock again while it is held here. It clamps again, clears the
    // nodes, bumps the version and marks the lane dirty. The generator is then detached, because
    // the table no longer shows it.
    laneTableChanged (lane);

    if (lane == Lane::delay)
        detachDelayGeneratorOnEditedSide();
    else
        state.generator (lane).active = 0;
}

int LaneModel::getLaneGeneratorShape (Lane lane) const noexcept
{
    const auto& g = state.generator (lane);
    return g.active != 0 ? (int) g.shape : -1;
}

//==============================================================================
float LaneModel::laneBaseValue (Lane lane, float x) const noexcept
{
    // Precedence is an active generator, then an active node curve, then the table read linearly.
    const auto& g = state.generator (lane);

    if (g.active != 0)
        return generatorLaneValue (g, x);

    const auto& nc = state.nodeCurve (lane);

    if (nc.isActive())
        return clampUnit (nc.evaluate (clampUnit (x)));

    return readLinear (state.curves (lane).live, x);
}

float LaneModel::delayBaseValue (float x, const float* table, bool useShape) const noexcept
{
    // With useShape false only the table counts, as in the morph target upload.
    if (useShape)
    {
        const auto& g = state.generators[0];

        if (g.active != 0)
            return generatorLaneValue (g, x);

        const auto& nc = nodeCurveInUse (Lane::delay);

        if (nc.isActive())
            return clampUnit (nc.evaluate (clampUnit (x)));
    }

    return evalCurve128 (table, 127.0f * clampUnit (x));
}

void LaneModel::renderLaneCurve (Lane lane, float* out, int count, bool ignoreStory, bool raw)
{
    if (lane == Lane::delay)
        renderDelayLane (out, count, ignoreStory, raw);
    else
        renderLane (lane, out, count, ignoreStory);
}

void LaneModel::renderLane (Lane lane, float* out, int count, bool ignoreStory)
{
    if (lane == Lane::delay)
    {
        renderDelayLane (out, count, ignoreStory, false);
        return;
    }

    if (out == nullptr || count <= 0)
        return;

    // Speed may follow a story lane that the target renders instead. That result is only clamped,
    // with no morph blend.
    if (lane == Lane::speed && ! ignoreStory && target.renderStoryLane (Lane::speed, out, count))
    {
        for (int i = 0; i < count; ++i)
            out[i] = clampUnit (out[i]);

        return;
    }

    const auto& c = state.curves (lane);
    const float m = morphAmount (lane);

    for (int i = 0; i < count; ++i)
    {
        const float x = positionOf (i, count);
        const float b = laneBaseValue (lane, x);
        const float t = readLinear (c.morphTarget, x);
        out[i] = clampUnit (morphBlend (b, t, m));
    }
}

void LaneModel::renderMorphTargetCurve (Lane lane, float* out) noexcept
{
    if (out == nullptr)
        return;

    const auto& table = lane == Lane::delay ? state.delay.morphTarget : state.curves (lane).morphTarget;
    const float tilt = currentTilt();
    const float curve = currentCurve();

    // Draws 385 samples at i / 384. The Delay target is shown with the current tilt and curve; the
    // other lanes are shown as stored.
    for (int i = 0; i <= 384; ++i)
    {
        const float x = (float) i / 384.0f;
        const float v = readLinear (table, x);
        out[i] = lane == Lane::delay ? applyTiltCurve (v, x, tilt, curve) : clampUnit (v);
    }
}

bool LaneModel::morphTargetDiffers (Lane lane) const noexcept
{
    const LaneTable* live = nullptr;
    const LaneTable* morph = nullptr;

    if (isCurveLane (lane))
    {
        const auto& c = state.curves (lane);

        if (c.hasMorphTarget == 0 || c.drawn.load() == 0)
            return false;

        live = &c.live;
        morph = &c.morphTarget;
    }
    else
    {
        const auto& d = state.delay;

        // A split Delay lane has no morph target to compare.
        if (d.hasMorphTarget == 0 || d.drawn.load() == 0 || d.split != 0)
            return false;

        live = &d.live;
        morph = &d.morphTarget;
    }

    // Exact comparison, so any changed point counts.
    for (int i = 0; i < laneTableSize; ++i)
        if (! ((*live)[(size_t) i] == (*morph)[(size_t) i]))
            return true;

    return false;
}

//==============================================================================
void LaneModel::captureMorphTarget (Lane lane)
{
    // A split Delay lane takes no morph target.
    if (lane == Lane::delay && state.delay.split != 0)
        return;

    // Bakes before taking the lock, so the captured target already includes tilt and curve.
    if (lane == Lane::delay)
        bakeTiltAndCurve();

    const SpinLock::ScopedLock sl (laneLock);

    if (lane == Lane::delay)
    {
        state.delay.morphTarget = state.delay.live;
        state.delay.hasMorphTarget = 1;
        // The upload already carries this state, so the dirty flag is cleared.
        uploadDelayLane();
        state.delay.dirty.exchange (0);
        return;
    }

    auto& c = state.curves (lane);
    // Capturing marks the lane drawn, so uploadDrawnLanes includes it from then on.
    c.drawn.exchange (1);
    c.morphTarget = c.live;
    c.hasMorphTarget = 1;
    uploadLane (lane);
}

void LaneModel::clearMorphTarget (Lane lane)
{
    const SpinLock::ScopedLock sl (laneLock);

    if (lane == Lane::delay)
    {
        state.delay.hasMorphTarget = 0;
        // The dropped target is reset to live, which keeps the rule that the target equals live
        // when nothing is captured.
        state.delay.morphTarget = state.delay.live;
        uploadDelayLane();
        return;
    }

    auto& c = state.curves (lane);
    c.hasMorphTarget = 0;
    c.morphTarget = c.live;
    uploadLane (lane);
}

//==============================================================================
void LaneModel::refreshBinPositions() noexcept
{
    double rate = target.getLaneSampleRate();

    // A missing, zero or non-finite rate falls back to 44100 Hz, so the positions stay finite.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        rate = 44100.0;

    // The positions depend only on the rate, so they are recomputed only when it changes.
    if (rate == binPositionRate)
        return;

    binPositionRate = rate;
    const float l0 = std::log (20.0f);
    const float l1 = std::log (20000.0f);

    for (int k = 0; k < laneWorkCurveSize; ++k)
    {
        // Bin k of a 2048-point transform lies at k * rate / 2048 Hz; its position is its log
        // frequency between 20 Hz and 20 kHz. At 48 kHz, k 100 is 2343.75 Hz, giving position ln
        // (117.19) / ln (1000) ≈ 0.69. Bins under 20 Hz, bin 0 included, sit at 0.
        float f = (float) ((double) k * rate * (1.0 / 2048.0));
        f = f > 20.0f ? f : 20.0f;
        binPosition[k] = clampUnit ((std::log (f) - l0) / (l1 - l0));
    }
}

void LaneModel::uploadLane (Lane lane)
{
    if (lane == Lane::delay)
    {
        uploadDelayLane();
        return;
    }

    refreshBinPositions();
    const auto& c = state.curves (lane);
    const float m = morphAmount (lane);

    for (int k = 0; k < laneWorkCurveSize; ++k)
    {
        const float x = binPosition[k];
        const float b = laneBaseValue (lane, x);
        const float t = readLinear (c.morphTarget, x);
        const float v = clampUnit (morphBlend (b, t, m));
        // Speed alone is sent in its -2..2 engine range.
        laneWorkCurve[k] = lane == Lane::speed ? speedUploadValue (v) : v;
    }

    target.publishLaneCurve (lane, laneWorkCurve);
}

void LaneModel::uploadDelaySlot (const float* table, int slot, bool useShape)
{
    if (table == nullptr)
        return;

    refreshBinPositions();

    for (int k = 0; k < laneWorkCurveSize; ++k)
        laneWorkCurve[k] = clampUnit (delayBaseValue (binPosition[k], table, useShape));

    // Takes every second and every fourth position. Bin 2j of 2048 points and bin j of 1024 points
    // share a frequency, so these are the curves at the bins of 1024- and 512-point transforms.
    // This reads laneWorkCurve up to position 1024.
    float half[513];
    float quarter[257];

    for (int j = 0; j < 513; ++j)
        half[j] = laneWorkCurve[2 * j];

    for (int j = 0; j < 257; ++j)
        quarter[j] = laneWorkCurve[4 * j];

    target.uploadDelaySlot2048 (slot, laneWorkCurve);
    target.uploadDelaySlot1024 (slot, half);
    target.uploadDelaySlot512 (slot, quarter);
}

void LaneModel::uploadDelayLane()
{
    auto& d = state.delay;

    // Unsplit, slot 0 plays live with its generator or nodes. Slot 1 plays the stored morph target
    // table, or live again when there is no target.
    if (d.split == 0)
    {
        uploadDelaySlot (d.live.data(), 0, true);

        if (d.hasMorphTarget != 0)
            uploadDelaySlot (d.morphTarget.data(), 1, false);
        else
            uploadDelaySlot (d.live.data(), 1, true);

        return;
    }

    // Split, each side uploads its own node curve when that is active, otherwise its table. The
    // generator and the morph target are not consulted on this path.
    refreshBinPositions();

    for (int side = 0; side < 2; ++side)
    {
        const auto& nc = state.nodeCurves[side == 0 ? 0 : (size_t) LaneState::rightNodeCurve];
        const float* table = side == 0 ? d.live.data() : d.right.data();

        for (int k = 0; k < laneWorkCurveSize; ++k)
        {
            const float x = binPosition[k];
            laneWorkCurve[k] = clampUnit (nc.isActive() ? nc.evaluate (x) : evalCurve128 (table, 127.0f * x));
        }

        target.uploadDelaySide (side, laneWorkCurve);
    }
}

void LaneModel::uploadDrawnLanes()
{
    if (state.delay.drawn.load() != 0)
        uploadDelayLane();

    for (auto slot : allLaneSlots)
        if (state.curves (slot).drawn.load() != 0)
            uploadLane (laneOfSlot (slot));
}

void LaneModel::flushDirtyLanes()
{
    // The exchange clears the flag before the upload, so an edit that lands during the upload sets
    // it again and is uploaded by the next flush.
    if (state.delay.dirty.exchange (0) != 0)
    {
        {
            const SpinLock::ScopedLock sl (laneLock);
            uploadDelayLane();
        }

        // Called after the lane lock is released.
        target.refreshEditedStep();
    }

    bool speedUploaded = false;

    {
        const SpinLock::ScopedLock sl (laneLock);

        for (auto slot : allLaneSlots)
        {
            if (state.curves (slot).dirty.exchange (0) != 0)
            {
                const auto lane = laneOfSlot (slot);
                uploadLane (lane);
                // Speed refreshes the edited step once, after all lanes, outside the lock.
                speedUploaded = speedUploaded || lane == Lane::speed;
            }
        }
    }

    if (speedUploaded)
        target.refreshEditedStep();
}

void LaneModel::refreshMorphedLanes()
{
    // Only tries the lock. While an edit holds it, this pass is skipped; lastLaneMorph stays
    // unchanged, so the next pass still sees the change.
    const SpinLock::ScopedTryLock sl (laneLock);

    if (! sl.isLocked())
        return;

    // Feedback, Pan, Level, Shimmer, Mod, L/R offset, Width, Speed.
    for (auto lane : slottedLanes)
    {
        const bool has = state.curves (lane).hasMorphTarget != 0;
        const float v = hasParameter (paramMorphFirst + toIndex (lane)) ? params[(size_t) (paramMorphFirst + toIndex (lane))]->load (std::memory_order_relaxed)
                                                              : 0.0f;
        // Holds the last value read for each slotted lane. A lane is uploaded only when its
        // parameter moved and it has a morph target.
        float& last = lastLaneMorph[(size_t) toIndex (lane) - 1];

        if (! (v == last))
        {
            last = v;

            if (has)
                uploadLane (lane);
        }
    }
}

//==============================================================================
void LaneModel::resetLaneRecord (Lane lane)
{
    // Takes no lock itself; resetLane calls it under laneLock.
    auto& c = state.curves (lane);
    c.live.fill (laneDefaultValue (lane));
    c.morphTarget = c.live;
    c.hasMorphTarget = 0;
    c.drawn.exchange (0);
    state.nodeCurve (lane).clear();
    bumpCurveVersion();
    target.clearLaneCurve (lane);

    if (lane == Lane::speed)
        target.requestSpeedReset();
}

void LaneModel::resetLane (Lane lane)
{
    if (lane == Lane::delay)
    {
        resetDelayLane();
        return;
    }

    const SpinLock::ScopedLock sl (laneLock);
    resetLaneRecord (lane);
}

void LaneModel::resetDelayLane()
{
    auto& d = state.delay;

    {
        const SpinLock::ScopedLock sl (laneLock);
        state.nodeCurves[0].clear();
        state.nodeCurves[LaneState::rightNodeCurve].clear();
        bumpCurveVersion();

        // Draws the default curve for tilt -1 and curve 0.2 into the table. The parameters are
        // then set to 0 and 1, the same values bakeTiltAndCurve writes after folding tilt and
        // curve into the table.
        fillDefaultDelayCurve (d.live.data(), -1.0f, 0.2f);
        d.morphTarget = d.live;
        d.right = d.live;
        d.split = 0;
        d.editSide = 0;
        d.hasMorphTarget = 0;
        d.drawn.exchange (1);
    }

    // The modifiers notify the host, so never under the lane lock; the upload follows them.
    target.setParameterPlainValue (ParamId::tilt, 0.0f);
    target.setParameterPlainValue (ParamId::curve, 1.0f);

    const SpinLock::ScopedLock sl (laneLock);
    uploadDelayLane();
    // The upload covers the reset, so no later flush repeats it.
    d.dirty.exchange (0);
}

//==============================================================================
void LaneModel::brushLane (Lane lane, int i, float value, float strength) noexcept
{
    if (lane == Lane::delay)
    {
        brushDelayLane (i, value, strength);
        return;
    }

    if (i < 0 || i >= laneTableSize)
        return;

    const SpinLock::ScopedLock sl (laneLock);

    auto& c = state.curves (lane);
    c.drawn.exchange (1);
    const float s = clampUnit (strength);
    auto& p = c.live[(size_t) i];
    // Moves the point toward value by strength: point 0.2, value 1 and strength 0.25 give 0.4.
    // Only drawn and dirty are set; the nodes, generator and curve version stay as they are.
    p = (1.0f - s) * clampUnit (p) + s * clampUnit (value);
    c.dirty.exchange (1);
}

void LaneModel::brushDelayLane (int i, float value, float strength) noexcept
{
    if (i < 0 || i >= laneTableSize)
        return;

    // Bakes before taking the lock. Unlike brushLane, this leaves the drawn flag alone.
    bakeTiltAndCurve();
    const SpinLock::ScopedLock sl (laneLock);
    float* t = laneTable (Lane::delay);
    const float s = clampUnit (strength);
    t[i] = (1.0f - s) * clampUnit (t[i]) + s * clampUnit (value);
    state.delay.dirty.exchange (1);
}

//==============================================================================
void LaneModel::copyInputSpectrum (float* out128) const
{
    // A spectrum the target cannot supply reads as silence.
    if (out128 != nullptr && ! target.copyActiveInputSpectrum (out128))
        for (int i = 0; i < laneTableSize; ++i)
            out128[i] = 0.0f;
}

bool LaneModel::followSpectrum (Lane lane)
{
    float s[laneTableSize] {};
    copyInputSpectrum (s);

    float v[laneTableSize];

    for (int i = 0; i < laneTableSize; ++i)
        v[i] = clampUnit (std::log10 (std::fmax (finiteOrZero (s[i]), 0.0f) + 1.0f) / 3.2f);

    float out[laneTableSize];
    float highest = 0.0f;

    for (int i = 0; i < laneTableSize; ++i)
    {
        // A 1-2-1 smoothing with the end points repeated. highest feeds the floor test below.
        out[i] = 0.25f * v[i > 0 ? i - 1 : 0] + 0.5f * v[i] + 0.25f * v[i < 127 ? i + 1 : 127];
        highest = std::fmax (highest, out[i]);
    }

    // Silence (or nothing above the floor) would flatten the lane to 0: leave it as it is.
    if (! (highest > followSpectrumFloor))
        return false;

    if (lane == Lane::delay)
        bakeTiltAndCurve();

    const SpinLock::ScopedLock sl (laneLock);
    // setLaneTable takes the lock again, clamps, clears the nodes and detaches the generator.
    setLaneTable (lane, out);
    return true;
}

void LaneModel::beginLaneOffsetDrag (Lane lane)
{
    if (lane == Lane::delay)
        bakeTiltAndCurve();

    const SpinLock::ScopedLock sl (laneLock);

    // The live curve as drawn (generator, nodes or table) without the morph blend: the display
    // and the engines blend the dragged curve toward the target once, as they do any live curve.
    // Nothing is written until the drag moves the lane: a drag the limits hold at 0 changes nothing.
    renderUnmorphedLane (lane, dragSaved.data());
    dragMoved = false;

    dragMin = 1.0f;
    dragMax = 0.0f;

    // The saved curve's range bounds the offset, so no point leaves 0..1.
    for (auto v : dragSaved)
    {
        dragMin = std::fmin (dragMin, v);
        dragMax = std::fmax (dragMax, v);
    }

    const auto& nc = nodeCurveInUse (lane);
    dragNodes = nc.isActive();
    // Node heights are saved too, so a node curve moves with its nodes and keeps its shape.
    dragNodeCount = dragNodes ? nc.validCount() : 0;

    for (int i = 0; i < dragNodeCount; ++i)
        dragNodeY[(size_t) i] = clampUnit (nc.nodes[(size_t) i].y);
}

void LaneModel::renderUnmorphedLane (Lane lane, float* out128)
{
    const auto& d = state.delay;

    // A split or undrawn Delay lane renders no morph blend.
    if (lane == Lane::delay && (d.split != 0 || d.drawn.load() == 0))
    {
        // raw and ignoreStory give the stored curve, without tilt, curve or a story lane.
        renderDelayLane (out128, laneTableSize, true, true);
        return;
    }

    for (int i = 0; i < laneTableSize; ++i)
    {
        const float x = positionOf (i, laneTableSize);
        out128[i] = clampUnit (lane == Lane::delay ? delayBaseValue (x, d.live.data(), true) : laneBaseValue (lane, x));
    }
}

float LaneModel::dragLaneOffset (Lane lane, float delta, float step)
{
    const SpinLock::ScopedLock sl (laneLock);
    delta = finiteOrZero (delta);

    // Offsets snap to multiples of step: delta 0.13 with step 0.05 gives 0.15.
    if (step > 0.0f && std::isfinite (step))
        delta = std::round (delta / step) * step;

    // Limits come from the saved range: with min 0.2 and max 0.9 the offset stays within
    // -0.2..0.1. Each call offsets the saved curve, so delta is the total since the drag began,
    // not an increment.
    if (delta < -dragMin)
        delta = -dragMin;
    else
        delta = std::fmin (delta, 1.0f - dragMax);

    if (! dragMoved)
    {
        if (delta == 0.0f)
            return 0.0f;

        // The first move: the lane starts from the curve as drawn.
        std::copy (dragSaved.begin(), dragSaved.end(), laneTable (lane));

        // Without a captured target, the Delay target follows the curve written here.
        if (lane == Lane::delay && state.delay.hasMorphTarget == 0)
            state.delay.morphTarget = state.delay.live;

        dragMoved = true;
    }

    auto& nc = nodeCurveInUse (lane);

    // The node path is taken only while the node count matches the one saved when the drag began.
    // Otherwise the table itself is offset.
    if (dragNodes && nc.validCount() == dragNodeCount)
    {
        for (int i = 0; i < dragNodeCount; ++i)
            nc.nodes[(size_t) i].y = clampUnit (dragNodeY[(size_t) i] + delta);

        // updateLaneFromNodes renders the moved nodes into the table, marks it dirty and detaches
        // the generator.
        updateLaneFromNodes (lane);
        return delta;
    }

    float* t = laneTable (lane);

    for (int i = 0; i < laneTableSize; ++i)
        t[i] = clampUnit (dragSaved[(size_t) i] + delta);

    if (lane == Lane::delay)
    {
        if (state.delay.hasMorphTarget == 0)
            state.delay.morphTarget = state.delay.live;

        detachDelayGeneratorOnEditedSide();
    }
    else
    {
        state.generator (lane).active = 0;
    }

    markLaneDirty (lane);
    return delta;
}

//==============================================================================
NodeCurve& LaneModel::nodeCurveInUse (Lane lane) noexcept
{
    // The right side's node curve applies only while the lane is split and its right side is
    // edited.
    if (lane == Lane::delay && state.delay.split != 0 && state.delay.editSide == 1)
        return state.nodeCurves[LaneState::rightNodeCurve];

    return state.nodeCurve (lane);
}

const NodeCurve& LaneModel::nodeCurveInUse (Lane lane) const noexcept
{
    return const_cast<LaneModel*> (this)->nodeCurveInUse (lane);
}

void LaneModel::bakeIfDelay (Lane lane)
{
    if (lane == Lane::delay)
        bakeTiltAndCurve();
}

int LaneModel::getNodeCount (Lane lane) const noexcept { return nodeCurveInUse (lane).validCount(); }

bool LaneModel::getNode (Lane lane, int i, float& x, float& y) const noexcept
{
    const auto& nc = nodeCurveInUse (lane);

    if (i < 0 || i >= nc.validCount())
        return false;

    x = nc.nodes[(size_t) i].x;
    y = nc.nodes[(size_t) i].y;
    return true;
}

bool LaneModel::isNodesMode (Lane lane) const noexcept
{
    return state.nodeCurve (lane).nodesMode != 0;
}

void LaneModel::setNodesMode (Lane lane, bool on)
{
    // Turning nodes on for Delay bakes tilt and curve first, outside the lock.
    if (lane == Lane::delay && on)
        bakeTiltAndCurve();

    const SpinLock::ScopedLock sl (laneLock);

    if (lane == Lane::delay)
    {
        state.nodeCurves[0].nodesMode = on ? 1 : 0;

        // While split, both sides share the mode.
        if (state.delay.split != 0)
            state.nodeCurves[LaneState::rightNodeCurve].nodesMode = on ? 1 : 0;
    }
    else
    {
        state.nodeCurve (lane).nodesMode = on ? 1 : 0;
    }

    // Turning nodes off, or having nodes that already reproduce the table, needs no fit.
    if (! on || nodesReproduceTable (lane))
        return;

    // The fitted nodes show the lane; they do not detach its generator (the lane plays the
    // generator until a node edit replaces it), so a generated lane can still be reshaped.
    const auto generatorActive = state.generator (lane).active;
    // updateLaneFromNodes detaches the generator. The guard restores the flag it held on entry
    // when this method returns.
    const juce::ScopeGuard keepGenerator { [this, lane, generatorActive]
                                           { state.generator (lane).active = generatorActive; } };
    const bool alters = nodesSwitchAltersLane (lane);

    if (lane == Lane::delay && state.delay.split != 0)
    {
        const int savedSide = state.delay.editSide;

        // Each side is fitted by switching editSide for the call, so laneTable and nodeCurveInUse
        // pick that side. The edited side is restored afterwards.
        for (int side = 0; side < 2; ++side)
        {
            state.delay.editSide = side;
            fitNodesToTable (Lane::delay);

            if (alters)
                updateLaneFromNodes (Lane::delay);
        }

        state.delay.editSide = savedSide;
        return;
    }

    fitNodesToTable (lane);

    if (alters)
        updateLaneFromNodes (lane);

    if (lane == Lane::delay && state.delay.hasMorphTarget == 0)
        state.delay.morphTarget = state.delay.live;
}

bool LaneModel::nodesSwitchAltersLane (Lane lane) const noexcept
{
    // The switch bakes an active tilt and curve when no target is captured, and that changes the
    // lane.
    if (lane == Lane::delay && isTiltCurveActive() && state.delay.hasMorphTarget == 0)
        return true;

    return isLaneDrawn (lane) && ! nodesReproduceTable (lane);
}

bool LaneModel::nodesReproduceTable (Lane lane) const noexcept
{
    const auto& d = state.delay;

    if (lane == Lane::delay && d.split != 0)
        return state.nodeCurves[0].matchesTable (d.live.data())
               && state.nodeCurves[LaneState::rightNodeCurve].matchesTable (d.right.data());

    return nodeCurveInUse (lane).matchesTable (const_cast<LaneModel*> (this)->laneTable (lane));
}

void LaneModel::fitNodesToTable (Lane lane) noexcept
{
    const SpinLock::ScopedLock sl (laneLock);

    // An undrawn Delay lane shows the default curve from the parameters. Writing that curve to the
    // table first lets the fit follow what is shown.
    if (lane == Lane::delay && state.delay.drawn.load() == 0)
        fillDefaultDelayCurveFromParameters (state.delay.live.data());

    fitNodeCurveToTable (nodeCurveInUse (lane), laneTable (lane));
}

void LaneModel::updateLaneFromNodes (Lane lane) noexcept
{
    const SpinLock::ScopedLock sl (laneLock);
    const auto& nc = nodeCurveInUse (lane);

    // Fewer than two nodes define no curve, so the table is kept.
    if (nc.validCount() < 2)
        return;

    renderNodeCurve (nc, laneTable (lane));
    markLaneDirty (lane);

    if (lane == Lane::delay)
        detachDelayGeneratorOnEditedSide();
    else
        state.generator (lane).active = 0;
}

bool LaneModel::canInsertNode (Lane lane, float x) const noexcept
{
    return canInsertCurveNode (nodeCurveInUse (lane), x);
}

int LaneModel::insertNode (Lane lane, float x, float y) noexcept
{
    bakeIfDelay (lane);
    const SpinLock::ScopedLock sl (laneLock);
    const int index = insertCurveNode (nodeCurveInUse (lane), x, y);

    if (index >= 0)
        updateLaneFromNodes (lane);

    return index;
}

int LaneModel::insertNodeOnCurve (Lane lane, float x) noexcept
{
    bakeIfDelay (lane);
    const SpinLock::ScopedLock sl (laneLock);
    const int index = insertCurveNodeOnCurve (nodeCurveInUse (lane), x);

    if (index >= 0)
        updateLaneFromNodes (lane);

    return index;
}

void LaneModel::moveNode (Lane lane, int i, float x, float y) noexcept
{
    // The index is checked before baking, so an out-of-range request neither bakes nor takes the
    // lock.
    if (i < 0 || i >= nodeCurveInUse (lane).validCount())
        return;

    bakeIfDelay (lane);
    const SpinLock::ScopedLock sl (laneLock);

    if (moveCurveNode (nodeCurveInUse (lane), i, x, y))
        updateLaneFromNodes (lane);
}

void LaneModel::deleteNode (Lane lane, int i) noexcept
{
    bakeIfDelay (lane);
    const SpinLock::ScopedLock sl (laneLock);

    if (deleteCurveNode (nodeCurveInUse (lane), i))
        updateLaneFromNodes (lane);
}

float LaneModel::getSegmentCurvature (Lane lane, int i) const noexcept
{
    const auto& nc = nodeCurveInUse (lane);

    // Segment i runs from node i to node i + 1, so valid indices are 0..count - 2. Any other index
    // reads 0.
    if (i < 0 || i >= nc.validCount() - 1)
        return 0.0f;

    return clampFinite (nc.nodes[(size_t) i].curvature, -1.0f, 1.0f);
}

void LaneModel::setSegmentCurvature (Lane lane, int i, float c) noexcept
{
    if (i < 0 || i >= nodeCurveInUse (lane).validCount() - 1)
        return;

    bakeIfDelay (lane);
    const SpinLock::ScopedLock sl (laneLock);

    if (setCurveSegmentCurvature (nodeCurveInUse (lane), i, c))
        updateLaneFromNodes (lane);
}

void LaneModel::setSegmentBend (Lane lane, int i, float y) noexcept
{
    if (i < 0 || i >= nodeCurveInUse (lane).validCount() - 1)
        return;

    bakeIfDelay (lane);
    const SpinLock::ScopedLock sl (laneLock);

    if (setCurveSegmentBend (nodeCurveInUse (lane), i, y))
        updateLaneFromNodes (lane);
}

void LaneModel::resetSegmentShape (Lane lane, int i) noexcept
{
    if (i < 0 || i >= nodeCurveInUse (lane).validCount() - 1)
        return;

    bakeIfDelay (lane);
    const SpinLock::ScopedLock sl (laneLock);

    if (resetCurveSegmentShape (nodeCurveInUse (lane), i))
        updateLaneFromNodes (lane);
}

bool LaneModel::isSegmentStraight (Lane lane, int i) const noexcept
{
    return isCurveSegmentStraight (nodeCurveInUse (lane), i);
}

void LaneModel::straightenSegment (Lane lane, int i) noexcept
{
    if (i < 0 || i >= nodeCurveInUse (lane).validCount() - 1)
        return;

    bakeIfDelay (lane);
    const SpinLock::ScopedLock sl (laneLock);

    if (straightenCurveSegment (nodeCurveInUse (lane), i))
        updateLaneFromNodes (lane);
}

void LaneModel::straightenAllSegments (Lane lane) noexcept
{
    const SpinLock::ScopedLock sl (laneLock);

    if (straightenAllCurveSegments (nodeCurveInUse (lane)))
        updateLaneFromNodes (lane);
}

void LaneModel::setNodeAutoTangent (Lane lane, int i) noexcept
{
    const SpinLock::ScopedLock sl (laneLock);

    if (setCurveNodeAutoTangent (nodeCurveInUse (lane), i))
        updateLaneFromNodes (lane);
}

void LaneModel::setNodeTangents (Lane lane, int i, float inSlope, float outSlope) noexcept
{
    const SpinLock::ScopedLock sl (laneLock);

    if (setCurveNodeTangents (nodeCurveInUse (lane), i, inSlope, outSlope))
        updateLaneFromNodes (lane);
}

bool LaneModel::getNodeTangents (Lane lane, int i, float& inSlope, float& outSlope) const noexcept
{
    return getCurveNodeTangents (nodeCurveInUse (lane), i, inSlope, outSlope);
}

float LaneModel::evaluateLaneNodes (Lane lane, float x) const noexcept
{
    return clampUnit (nodeCurveInUse (lane).evaluate (clampUnit (x)));
}

//==============================================================================
void LaneModel::setLaneGenerator (Lane lane, int cycles, float depth) noexcept
{
    const SpinLock::ScopedLock sl (laneLock);
    auto& g = state.generator (lane);
    // Cycles are limited to 1..16: 0 gives 1 and 20 gives 16.
    g.cycles = cycles > 0 ? (cycles < 16 ? cycles : 16) : 1;
    g.depth = clampUnit (depth);
    g.active = 1;

    if (lane == Lane::delay && state.delay.split != 0)
        state.delay.generatorSide = state.delay.editSide;

    // The table receives the generator's values. laneTableChanged clears the nodes but leaves the
    // generator active.
    float* t = laneTable (lane);

    for (int i = 0; i < laneTableSize; ++i)
        t[i] = generatorLaneValue (g, (float) i / 127.0f);

    laneTableChanged (lane);
}

void LaneModel::setLaneGeneratorPreset (Lane lane, int index) noexcept
{
    const SpinLock::ScopedLock sl (laneLock);
    auto& g = state.generator (lane);
    int cycles = 1;
    g.shape = generatorForPreset (index, cycles);
    g.cycles = cycles;
    g.depth = 1.0f;
    g.active = 1;

    if (lane == Lane::delay && state.delay.split != 0)
        state.delay.generatorSide = state.delay.editSide;

    // Only the random shapes get a new seed. The | 1 makes it odd and so nonzero.
    if (g.shape == shapeSmoothRandom || g.shape == shapeSampleHold)
        g.seed = (uint32_t) random.nextInt() | 1u;
}

bool LaneModel::getLaneGenerator (Lane lane, int& cycles, float& depth) const noexcept
{
    const auto& g = state.generator (lane);
    // cycles and depth are filled in even when false is returned.
    cycles = g.cycles;
    depth = g.depth;

    // On the other side of a split Delay lane, the generator does not apply.
    if (lane == Lane::delay && isSplitDelayOtherSide())
        return false;

    return g.active != 0;
}

void LaneModel::detachLaneGenerator (Lane lane) noexcept
{
    const SpinLock::ScopedLock sl (laneLock);

    if (lane == Lane::delay)
        detachDelayGeneratorOnEditedSide();
    else
        state.generator (lane).active = 0;
}

float LaneModel::generatorDepthHandleY (Lane lane, float x, bool upper) const noexcept
{
    const auto& g = state.generator (lane);
    const float d = g.active != 0 ? clampUnit (g.depth) : 1.0f;
    // The handles sit at 0.5 ± depth / 2: depth 0.6 gives 0.8 and 0.2. Without an active generator
    // they sit at 1 and 0.
    float y = upper ? 0.5f + d * 0.5f : 0.5f - d * 0.5f;

    if (lane == Lane::delay)
        y = applyTiltCurve (y, clampUnit (x), currentTilt(), currentCurve());

    return clampUnit (y);
}

void LaneModel::generateLane (Lane lane, int index) noexcept
{
    bakeIfDelay (lane);
    const SpinLock::ScopedLock sl (laneLock);
    setLaneGeneratorPreset (lane, index);

    const auto& g = state.generator (lane);
    float points[9] {};

    if (index == 6)
        for (auto& p : points)
            p = std::fmin (random.nextFloat(), 0.9999999f);

    generateLaneTable (laneTable (lane), index, g.seed, points);
    // laneTableChanged leaves the generator active as the preset set it.
    laneTableChanged (lane);
}

void LaneModel::transformLane (Lane lane, int op) noexcept
{
    bakeIfDelay (lane);
    const SpinLock::ScopedLock sl (laneLock);

    float* t = laneTable (lane);
    // transformLaneTable refuses a shared table, so its input is a copy.
    float copy[laneTableSize];

    for (int i = 0; i < laneTableSize; ++i)
        copy[i] = t[i];

    transformLaneTable (t, copy, op);
    laneTableChanged (lane);

    if (lane == Lane::delay)
        detachDelayGeneratorOnEditedSide();
    else
        state.generator (lane).active = 0;
}

//==============================================================================
bool LaneModel::isTiltCurveActive() const noexcept
{
    return tiltCurveActive (currentTilt(), currentCurve());
}

void LaneModel::fillDefaultDelayCurveFromParameters (float* table) const noexcept
{
    fillDefaultDelayCurve (table, readParameter (paramTilt, -1.0f), readParameter (paramCurve, 0.2f));
}

void LaneModel::bakeTiltAndCurve()
{
    // Callers bake before they take the lane lock: the two parameter writes notify the host and
    // are never made under it. The baked table reaches the engines with the edit's upload, after
    // the writes.
    jassert (! laneLock.isHeldByCurrentThread());
    auto& d = state.delay;

    // There is nothing to bake when tilt and curve are inactive, or when a morph target is
    // captured.
    if (! isTiltCurveActive() || d.hasMorphTarget != 0)
        return;

    {
        const SpinLock::ScopedLock sl (laneLock);
        const float t = currentTilt();
        const float c = currentCurve();

        applyTiltCurveToTable (t, c, d.live.data());
        d.morphTarget = d.live;

        // Both split sides and any node curves get the same tilt and curve, so the lane keeps its
        // shape once the parameters go neutral.
        if (d.split != 0)
            applyTiltCurveToTable (t, c, d.right.data());

        if (state.nodeCurves[0].nodesMode != 0)
        {
            applyTiltCurveToNodes (t, c, state.nodeCurves[0]);

            if (d.split != 0)
                applyTiltCurveToNodes (t, c, state.nodeCurves[LaneState::rightNodeCurve]);
        }

        detachDelayGeneratorOnEditedSide();
    }

    target.setParameterPlainValue (ParamId::tilt, 0.0f);
    target.setParameterPlainValue (ParamId::curve, 1.0f);
    bakeNotice.exchange (1);
}

void LaneModel::renderDelayLane (float* out, int count, bool ignoreStory, bool raw)
{
    const float t = currentTilt();
    const float c = currentCurve();

    // When the target renders a story lane, that curve replaces the stored one. raw only clamps
    // it; otherwise tilt and curve are applied.
    if (out != nullptr && count > 0 && ! ignoreStory && target.renderStoryLane (Lane::delay, out, count))
    {
        for (int i = 0; i < count; ++i)
            out[i] = raw ? clampUnit (out[i]) : applyTiltCurve (out[i], positionOf (i, count), t, c);

        return;
    }

    const auto& d = state.delay;

    // A split lane renders its edited side, without morph.
    if (d.split != 0)
    {
        renderDelaySide (d.editSide, out, count, raw);
        return;
    }

    if (out == nullptr || count <= 0)
        return;

    const float m = morphAmount (Lane::delay);

    for (int i = 0; i < count; ++i)
    {
        const float x = positionOf (i, count);

        // An undrawn lane shows the default curve for the current tilt and curve.
        if (d.drawn.load() == 0)
        {
            out[i] = defaultDelayCurveAt (x, t, c);
            continue;
        }

        const float b = delayBaseValue (x, d.live.data(), true);
        float v = morphBlend (b, evalCurve128 (d.morphTarget.data(), 127.0f * x), m);

        if (! raw)
            v = applyTiltCurve (v, x, t, c);

        out[i] = clampUnit (v);
    }
}

void LaneModel::renderDelaySide (int side, float* out, int count, bool raw) const
{
    if (out == nullptr || count <= 0)
        return;

    const auto& d = state.delay;
    // Side 1 uses the right node curve only while split, but it reads the right table in either
    // case.
    const auto& nc = side == 1 && d.split != 0 ? state.nodeCurves[LaneState::rightNodeCurve] : state.nodeCurves[0];
    const float* table = side == 1 ? d.right.data() : d.live.data();
    const float t = currentTilt();
    const float c = currentCurve();

    for (int i = 0; i < count; ++i)
    {
        const float x = positionOf (i, count);
        float v = clampUnit (nc.isActive() ? nc.evaluate (x) : evalCurve128 (table, 127.0f * x));

        if (! raw)
            v = applyTiltCurve (v, x, t, c);

        out[i] = v;
    }
}

void LaneModel::setDelaySplit (bool on)
{
    auto& d = state.delay;

    // Nothing happens when the split state already matches.
    if ((d.split != 0) == on)
        return;

    // Ending the step edit and the bake write parameters: both before the lane lock.
    if (on)
    {
        target.endStepEdit (false);
        bakeTiltAndCurve();
    }

    const SpinLock::ScopedLock sl (laneLock);
    bumpCurveVersion();

    if (on)
    {
        // Splitting starts both sides from the current curve and nodes. The morph target and the
        // generator are dropped, and the generator side becomes the edited side.
        d.right = d.live;
        d.hasMorphTarget = 0;
        state.generators[0].active = 0;
        d.generatorSide = d.editSide;
        state.nodeCurves[LaneState::rightNodeCurve] = state.nodeCurves[0];
    }
    else
    {
        if (d.editSide != d.generatorSide)
            state.generators[0].active = 0;

        // Joining while the right side is edited keeps the right side as the single curve.
        if (d.editSide == 1)
        {
            d.live = d.right;
            state.nodeCurves[0] = state.nodeCurves[LaneState::rightNodeCurve];

            if (d.hasMorphTarget == 0)
                d.morphTarget = d.live;
        }

        d.editSide = 0;
    }

    d.split = on ? 1 : 0;
    // The lane is only marked dirty here; the next flushDirtyLanes uploads the new layout.
    d.dirty.exchange (1);
}

} // namespace vesk
