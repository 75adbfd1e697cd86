#pragma once

#include "model/LaneTypes.h"
#include "model/LaneUploadTarget.h"
#include "model/SpinLock.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk
{

/** Every lane's data as plain copyable values: what snapshots, the state codec and story
    steps copy. The eight LaneCurves are kept in storage order Feedback, Level, Pan, Shimmer,
    Mod, L/R offset, Width, Speed (Level before Pan, unlike CurveLane). */
struct LaneState
{
    DelayLaneCurves delay;
    std::array<LaneCurves, 8> lanes;
    std::array<NodeCurve, 10> nodeCurves; // lanes 0..8, then the Delay lane's right side
    std::array<LaneGenerator, 9> generators; // lanes 0..8

    static constexpr int rightNodeCurve = 9;

    /** CurveLane of storage slot s (0..7). */
    static int laneOfStorageSlot (int s) noexcept;

    /** Storage slot (0..7) of lane 1..8; other values give -1. */
    static int storageSlotOfLane (int lane) noexcept;

    /** The record of lane 1..8 (clamped into 1..8). */
    LaneCurves& curves (int lane) noexcept;
    const LaneCurves& curves (int lane) const noexcept;

    /** Construction values: default tables in both tables of every lane, the Delay lane's
        default curve for tilt -1 and curve 0.2, drawn only for Delay, empty node curves,
        default generators. */
    void setDefaults() noexcept;
};

/** The default value of lane 1..8 (Delay has a curve instead: see fillDefaultDelayCurve). */
float laneDefaultValue (int lane) noexcept;

/** Lane value a followed spectrum must exceed somewhere to be followed (1 % of the range). */
constexpr float followSpectrumFloor = 0.01f;

/** A lane's morph parameter ("morph" for the Delay lane). */
ParamId laneMorphParameterId (int lane) noexcept;

//==============================================================================
/** The lane model: the nine lanes, their node curves and generators, rendering, brush,
    generate and transform, the Delay lane's modifiers and split, and the uploads into the
    engines through a LaneUploadTarget. Message thread, except the uploads, which always run
    with the lane lock held (the audio thread only ever tries it once, offline). Every member
    that changes lane data takes the lane lock itself (it nests), because an offline render
    reads the lanes on the audio thread; code that writes getState() directly holds it too.

    Lane arguments: the flag queries (isLaneDrawn, hasMorphTarget, markLaneDirty, laneTable,
    morphTargetDiffers) treat anything outside 1..8 as the Delay lane; captureMorphTarget and
    clearMorphTarget ignore anything outside 0..8; everything else clamps to 0..8. */
class LaneModel
{
public:
    LaneModel (LaneUploadTarget& target, SpinLock& laneLock);

    /** Looks up the parameter pointers (morph amounts, "tilt", "curve"). Call once the
        owner's parameters exist; until then they are looked up on first use. */
    void bindParameters();

    //==============================================================================
    // Data

    LaneState& getState() noexcept { return state; }
    const LaneState& getState() const noexcept { return state; }
    SpinLock& getLaneLock() noexcept { return laneLock; }

    /** Grows with every commit or replacement of curve data; wraps. */
    int getCurveVersion() const noexcept { return (int) curveVersion.load(); }
    void bumpCurveVersion() noexcept { curveVersion.fetch_add (1u); }

    /** Set by bakeTiltAndCurve; the editor reads and clears it by exchange. */
    std::atomic<uint8_t> bakeNotice { 0 };

    //==============================================================================
    // Flags and tables

    bool isLaneDrawn (int lane) const noexcept;
    bool hasMorphTarget (int lane) const noexcept;
    bool markLaneDirty (int lane) noexcept;
    float* laneTable (int lane) noexcept;
    void laneTableChanged (int lane) noexcept;
    void setLaneTable (int lane, const float* values) noexcept;

    bool isDelaySplit() const noexcept { return state.delay.split != 0; }
    int getDelayEditSide() const noexcept { return state.delay.editSide; }
    void setDelayEditSide (int side) noexcept { state.delay.editSide = side == 1 ? 1 : 0; }

    /** The shape of the lane's generator when it is active, else -1. */
    int getLaneGeneratorShape (int lane) const noexcept;

    //==============================================================================
    // Rendering (display and capture)

    void renderLaneCurve (int lane, float* out, int count, bool ignoreStory, bool raw);
    void renderLane (int lane, float* out, int count, bool ignoreStory = false);
    void renderFeedbackLane (float* out, int count) { renderLane (laneFeedback, out, count); }
    void renderShimmerLane (float* out, int count) { renderLane (laneShimmer, out, count); }
    void renderSpeedLane (float* out, int count, bool ignoreStory) { renderLane (laneSpeed, out, count, ignoreStory); }

    void renderMorphTargetCurve (int lane, float* out) noexcept; // 385 samples
    bool morphTargetDiffers (int lane) const noexcept;

    //==============================================================================
    // Morph target

    void captureMorphTarget (int lane);
    void clearMorphTarget (int lane);

    //==============================================================================
    // Uploads (the caller holds the lane lock)

    void uploadLane (int lane);
    void uploadShimmerLane() { uploadLane (laneShimmer); }

    void uploadDelayLane();
    void uploadDelaySlot (const float* table, int slot, bool useShape);

    /** Uploads every drawn lane (Delay, Feedback, Level, Pan, Shimmer, Mod, L/R, Width, Speed);
        the caller holds the lane lock and clears the Delay lane's dirty flag afterwards. */
    void uploadDrawnLanes();

    /** Uploads each dirty lane once (takes the lane lock itself). */
    void flushDirtyLanes();

    /** Re-uploads a lane with a morph target whose morph amount moved since the last call;
        tries the lane lock once and does nothing when it is taken. */
    void refreshMorphedLanes();

    //==============================================================================
    // Resets (take the lane lock)

    void resetLane (int lane);
    void resetFeedbackLane() { resetLane (laneFeedback); }
    void resetPanLane() { resetLane (lanePan); }
    void resetSpeedLane() { resetLane (laneSpeed); }
    void resetDelayLane();

    //==============================================================================
    // Brush (no curve version)

    void brushLane (int lane, int i, float value, float strength) noexcept;
    void brushFeedbackLane (int i, float v, float s) noexcept { brushLane (laneFeedback, i, v, s); }
    void brushPanLane (int i, float v, float s) noexcept { brushLane (lanePan, i, v, s); }
    void brushDelayLane (int i, float value, float strength) noexcept;

    //==============================================================================
    // Follow spectrum and offset drag

    /** Replaces the lane by the live input spectrum; false, changing nothing (no bake either),
        when no band of it reaches followSpectrumFloor. */
    bool followSpectrum (int lane);
    void copyInputSpectrum (float* out128) const;
    void beginLaneOffsetDrag (int lane);
    float dragLaneOffset (int lane, float delta, float step);

    //==============================================================================
    // Node curves

    /** The node curve that the node operations of a lane address. */
    NodeCurve& nodeCurveInUse (int lane) noexcept;
    const NodeCurve& nodeCurveInUse (int lane) const noexcept;

    int getNodeCount (int lane) const noexcept;
    bool getNode (int lane, int i, float& x, float& y) const noexcept;
    bool isNodesMode (int lane) const noexcept;
    void setNodesMode (int lane, bool on);
    bool nodesSwitchAltersLane (int lane) const noexcept;
    bool nodesReproduceTable (int lane) const noexcept;
    void fitNodesToTable (int lane) noexcept;
    void updateLaneFromNodes (int lane) noexcept;
    bool canInsertNode (int lane, float x) const noexcept;
    int insertNode (int lane, float x, float y) noexcept;
    /** A node on the curve at x that leaves the drawn curve as it was (insertCurveNodeOnCurve). */
    int insertNodeOnCurve (int lane, float x) noexcept;
    void moveNode (int lane, int i, float x, float y) noexcept;
    void deleteNode (int lane, int i) noexcept;
    float getSegmentCurvature (int lane, int i) const noexcept;
    void setSegmentCurvature (int lane, int i, float c) noexcept;
    void setSegmentBend (int lane, int i, float y) noexcept;
    void resetSegmentShape (int lane, int i) noexcept;
    bool isSegmentStraight (int lane, int i) const noexcept;
    void straightenSegment (int lane, int i) noexcept;
    void straightenAllSegments (int lane) noexcept;
    void setNodeAutoTangent (int lane, int i) noexcept;
    void setNodeTangents (int lane, int i, float inSlope, float outSlope) noexcept;
    bool getNodeTangents (int lane, int i, float& inSlope, float& outSlope) const noexcept;
    float evaluateLaneNodes (int lane, float x) const noexcept;

    //==============================================================================
    // Generators and transforms

    void setLaneGenerator (int lane, int cycles, float depth) noexcept;
    void setLaneGeneratorPreset (int lane, int index) noexcept;
    bool getLaneGenerator (int lane, int& cycles, float& depth) const noexcept;
    void detachLaneGenerator (int lane) noexcept;
    float generatorDepthHandleY (int lane, float x, bool upper) const noexcept;
    void generateLane (int lane, int index) noexcept;
    void transformLane (int lane, int op) noexcept;

    //==============================================================================
    // Delay lane

    bool isTiltCurveActive() const noexcept;
    void fillDefaultDelayCurveFromParameters (float* table) const noexcept;
    void bakeTiltAndCurve();
    void renderDelayLane (float* out, int count, bool ignoreStory, bool raw);
    void renderDelaySide (int side, float* out, int count, bool raw) const;
    void setDelaySplit (bool on);

private:
    enum ParamSlot
    {
        paramMorphFirst = 0, // + lane 0..8
        paramTilt = 9,
        paramCurve = 10,
        numParamSlots = 11
    };

    float readParameter (int slot, float fallback) const noexcept;
    bool hasParameter (int slot) const noexcept;
    float currentTilt() const noexcept { return readParameter (paramTilt, 0.0f); }
    float currentCurve() const noexcept { return readParameter (paramCurve, 1.0f); }
    float morphAmount (int lane) const noexcept;

    float laneBaseValue (int lane, float x) const noexcept;
    float delayBaseValue (float x, const float* table, bool useShape) const noexcept;
    /** 128 points (x = i / 127) of the lane's curve without the story and the morph blend (the
        Delay lane without its modifiers). */
    void renderUnmorphedLane (int lane, float* out128);
    void refreshBinPositions() noexcept;
    void resetLaneRecord (int lane);
    void detachDelayGeneratorOnEditedSide() noexcept;
    void bakeIfDelay (int lane);
    bool isSplitDelayOtherSide() const noexcept;

    LaneUploadTarget& target;
    SpinLock& laneLock;
    LaneState state;

    float laneWorkCurve[laneWorkCurveSize] {};
    float binPosition[laneWorkCurveSize] {};
    double binPositionRate = 0.0;

    std::atomic<uint32_t> curveVersion { 0 };
    juce::Random random;

    mutable std::array<std::atomic<float>*, numParamSlots> params {};
    mutable bool paramsBound = false;

    std::array<float, 8> lastLaneMorph; // lanes 1..8 in CurveLane order

    LaneTable dragSaved {};
    std::array<float, maxCurveNodes> dragNodeY {};
    int dragNodeCount = 0;
    float dragMin = 0.0f, dragMax = 1.0f;
    bool dragNodes = false;
    bool dragMoved = false; // the offset drag has written the lane

    JUCE_DECLARE_NON_COPYABLE (LaneModel)
};

} // namespace vesk
