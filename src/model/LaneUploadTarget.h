#pragma once

#include "model/LaneTypes.h"
#include "model/ParameterIds.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace vesk
{

/** What the lane model (LaneModel) needs from its owner: the engines' lane writers, the
    sample rate, the input spectrum, the parameters it reads and writes, and the storyboard
    hooks. The processor's EngineUploads implements it; the processor's LaneDocument passes that to
    its LaneModel.

    Threading: every call comes from the message thread, except that the writers may run on
    the audio thread during offline rendering; the writers are always called with the lane
    lock held.

    Curve sizes: a "work curve" holds 1025 values, value k for bin k of the 2048-point frame.
    The 1024-point engines take every second value (513), the 512-point engines every fourth
    (257). The model hands over values already clamped to the lane's range and finite. */
class LaneUploadTarget
{
public:
    virtual ~LaneUploadTarget() = default;

    //==============================================================================
    // Engine lane writers

    /** Lanes after Delay: copies the 1025-point work curve into the next slot of the lane's ring in
        both 2048-point engines, every second value into both 1024-point engines and every
        fourth into both 512-point engines, and publishes each (publishFeedbackCurve ..
        publishSpeedCurve). Clamp 0..1, Speed -2..2. */
    virtual void publishLaneCurve (Lane lane, const float* workCurve1025) = 0;

    /** Stores a null published pointer in the lane's ring of all six engines (both Delay
        rings for the Delay lane), so they run without that lane from their next hop. */
    virtual void clearLaneCurve (Lane lane) = 0;

    /** Sets the Speed state reset request of all six engines. */
    virtual void requestSpeedReset() = 0;

    /** Delay lane, one slot (0 = delayRingA live curve, 1 = delayRingB morph target) of both
        engines of one size; values1025 / values513 / values257 hold the curve of that size. */
    virtual void uploadDelaySlot2048 (int slot, const float* values1025) = 0;
    virtual void uploadDelaySlot1024 (int slot, const float* values513) = 0;
    virtual void uploadDelaySlot512 (int slot, const float* values257) = 0;

    /** Split Delay lane: writes one side's 1025-point work curve (decimated for the smaller
        sizes) into both Delay rings of that side's three engines (side 0 left, 1 right). */
    virtual void uploadDelaySide (int side, const float* workCurve1025) = 0;

    //==============================================================================
    // Inputs

    /** The processor's current sample rate (44100 until prepared). */
    virtual double getLaneSampleRate() const = 0;

    /** Copies the 128-point input spectrum (uiInputSpectrum) of the first engine of the
        active FFT order into out (silence while no engine runs). Returns false (out untouched)
        only for a null out. */
    virtual bool copyActiveInputSpectrum (float* out128) const = 0;

    /** The parameter tree's atomic plain value for id, or nullptr when the owner has no such
        parameter. Called once per id; the pointer must stay valid as long as the owner. */
    virtual std::atomic<float>* getLaneParameterPointer (ParamId id) = 0;

    /** Sets a parameter to a plain value (snapped to its range) with host notification and no
        gesture. */
    virtual void setParameterPlainValue (ParamId id, float plainValue) = 0;

    //==============================================================================
    // Storyboard hooks (the defaults mean "no storyboard")

    /** Lane 0 or 8: when the storyboard is playing that lane, fills out[0 .. count-1] with the
        story rows at the current story position read at x = i / (count - 1) (Delay without
        the tilt and curve modifiers) and returns true; otherwise returns false. */
    virtual bool renderStoryLane (Lane /*lane*/, float* /*out*/, int /*count*/) { return false; }

    /** Called after the Delay or the Speed lane was uploaded by flushDirtyLanes (the lane
        lock is not held then). */
    virtual void refreshEditedStep() {}

    /** Called when the Delay lane is split (ends storyboard step editing, no undo entry). */
    virtual void endStepEdit (bool /*pushUndo*/) {}
};

} // namespace vesk
