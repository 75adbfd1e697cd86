#pragma once

#include "model/LaneEdits.h"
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
    Mod, L/R offset, Width, Speed (Level before Pan, unlike Lane: see LaneSlot). */
struct LaneState
{
    DelayLaneCurves delay;
    std::array<LaneCurves, 8> lanes;
    std::array<NodeCurve, 10> nodeCurves; // lanes 0..8, then the Delay lane's right side
    std::array<LaneGenerator, 9> generators; // lanes 0..8

    static constexpr int rightNodeCurve = 9;

    /** The record of a lane after Delay (the Delay lane, which has none, gets Feedback's). */
    LaneCurves& curves (Lane lane) noexcept;
    const LaneCurves& curves (Lane lane) const noexcept;

    /** The record in a storage slot. */
    LaneCurves& curves (LaneSlot slot) noexcept { return lanes[(size_t) toIndex (slot)]; }
    const LaneCurves& curves (LaneSlot slot) const noexcept { return lanes[(size_t) toIndex (slot)]; }

    /** A lane's node curve (the Delay lane's left side) and generator. */
    NodeCurve& nodeCurve (Lane lane) noexcept { return nodeCurves[(size_t) toIndex (lane)]; }
    const NodeCurve& nodeCurve (Lane lane) const noexcept { return nodeCurves[(size_t) toIndex (lane)]; }
    LaneGenerator& generator (Lane lane) noexcept { return generators[(size_t) toIndex (lane)]; }
    const LaneGenerator& generator (Lane lane) const noexcept { return generators[(size_t) toIndex (lane)]; }

    /** Construction values: default tables in both tables of every lane, the Delay lane's
        default curve for tilt -1 and curve 0.2, drawn only for Delay, empty node curves,
        default generators. */
    void setDefaults() noexcept;
};

/** The default value of lane 1..8 (Delay has a curve instead: see fillDefaultDelayCurve). */
float laneDefaultValue (Lane lane) noexcept;

/** Lane value a followed spectrum must exceed somewhere to be followed (1 % of the range). */
constexpr float followSpectrumFloor = 0.01f;

/** A lane's morph parameter ("morph" for the Delay lane). */
ParamId laneMorphParameterId (Lane lane) noexcept;

//==============================================================================
/** The lane model: the nine lanes, their node curves and generators, rendering, brush,
    generate and transform, the Delay lane's modifiers and split, and the uploads into the
    engines through a LaneUploadTarget. Message thread, except the uploads, which always run
    with the lane lock held (the audio thread only ever tries it once, offline). Every member
    that changes lane data takes the lane lock itself (it nests), because an offline render
    reads the lanes on the audio thread; code that writes getState() directly holds it too.

    Lanes are Lane values: a number from outside becomes one through findLane first. */
class LaneModel final : public LaneEdits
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
    int getCurveVersion() const noexcept override { return (int) curveVersion.load(); }
    void bumpCurveVersion() noexcept { curveVersion.fetch_add (1u); }

    /** Set by bakeTiltAndCurve; the editor takes it (takeBakeNotice). */
    std::atomic<uint8_t> bakeNotice { 0 };
    bool takeBakeNotice() noexcept override { return bakeNotice.exchange (0) != 0; }

    //==============================================================================
    // Flags and tables

    bool isLaneDrawn (Lane lane) const noexcept override;
    bool hasMorphTarget (Lane lane) const noexcept override;
    bool markLaneDirty (Lane lane) noexcept;
    float* laneTable (Lane lane) noexcept;
    const float* getLaneTable (Lane lane) const noexcept override { return const_cast<LaneModel*> (this)->laneTable (lane); }
    const float* getDelaySideTable (int side) const noexcept override { return side == 1 ? state.delay.right.data() : state.delay.live.data(); }
    void laneTableChanged (Lane lane) noexcept;
    void setLaneTable (Lane lane, const float* values) noexcept override;

    bool isDelaySplit() const noexcept override { return state.delay.split != 0; }
    int getDelayEditSide() const noexcept override { return state.delay.editSide; }
    void setDelayEditSide (int side) noexcept override { state.delay.editSide = side == 1 ? 1 : 0; }

    /** The shape of the lane's generator when it is active, else -1. */
    int getLaneGeneratorShape (Lane lane) const noexcept override;

    //==============================================================================
    // Rendering (display and capture)

    void renderLaneCurve (Lane lane, float* out, int count, bool ignoreStory, bool raw) override;
    void renderLane (Lane lane, float* out, int count, bool ignoreStory = false) override;
    void renderFeedbackLane (float* out, int count) { renderLane (Lane::feedback, out, count); }
    void renderShimmerLane (float* out, int count) { renderLane (Lane::shimmer, out, count); }
    void renderSpeedLane (float* out, int count, bool ignoreStory) { renderLane (Lane::speed, out, count, ignoreStory); }

    void renderMorphTargetCurve (Lane lane, float* out) noexcept override; // 385 samples
    bool morphTargetDiffers (Lane lane) const noexcept override;

    //==============================================================================
    // Morph target

    void captureMorphTarget (Lane lane) override;
    void clearMorphTarget (Lane lane) override;

    //==============================================================================
    // Uploads (the caller holds the lane lock)

    void uploadLane (Lane lane);
    void uploadShimmerLane() { uploadLane (Lane::shimmer); }

    void uploadDelayLane();
    void uploadDelaySlot (const float* table, int slot, bool useShape);

    /** Uploads every drawn lane (Delay, Feedback, Level, Pan, Shimmer, Mod, L/R, Width, Speed);
        the caller holds the lane lock and clears the Delay lane's dirty flag afterwards. */
    void uploadDrawnLanes();

    /** Uploads each dirty lane once (takes the lane lock itself). */
    void flushDirtyLanes() override;

    /** Re-uploads a lane with a morph target whose morph amount moved since the last call;
        tries the lane lock once and does nothing when it is taken. */
    void refreshMorphedLanes();

    //==============================================================================
    // Resets (take the lane lock)

    void resetLane (Lane lane);
    void resetFeedbackLane() { resetLane (Lane::feedback); }
    void resetPanLane() { resetLane (Lane::pan); }
    void resetSpeedLane() { resetLane (Lane::speed); }
    void resetDelayLane();

    //==============================================================================
    // Brush (no curve version)

    void brushLane (Lane lane, int i, float value, float strength) noexcept override;
    void brushFeedbackLane (int i, float v, float s) noexcept { brushLane (Lane::feedback, i, v, s); }
    void brushPanLane (int i, float v, float s) noexcept { brushLane (Lane::pan, i, v, s); }
    void brushDelayLane (int i, float value, float strength) noexcept;

    //==============================================================================
    // Follow spectrum and offset drag

    /** Replaces the lane by the live input spectrum; false, changing nothing (no bake either),
        when no band of it reaches followSpectrumFloor. */
    bool followSpectrum (Lane lane) override;
    void copyInputSpectrum (float* out128) const;
    void beginLaneOffsetDrag (Lane lane) override;
    float dragLaneOffset (Lane lane, float delta, float step) override;

    //==============================================================================
    // Node curves

    /** The node curve that the node operations of a lane address. */
    NodeCurve& nodeCurveInUse (Lane lane) noexcept;
    const NodeCurve& nodeCurveInUse (Lane lane) const noexcept;

    int getNodeCount (Lane lane) const noexcept override;
    bool getNode (Lane lane, int i, float& x, float& y) const noexcept override;
    bool isNodesMode (Lane lane) const noexcept override;
    void setNodesMode (Lane lane, bool on) override;
    bool nodesSwitchAltersLane (Lane lane) const noexcept override;
    bool nodesReproduceTable (Lane lane) const noexcept;
    void fitNodesToTable (Lane lane) noexcept;
    void updateLaneFromNodes (Lane lane) noexcept;
    bool canInsertNode (Lane lane, float x) const noexcept override;
    int insertNode (Lane lane, float x, float y) noexcept override;
    /** A node on the curve at x that leaves the drawn curve as it was (insertCurveNodeOnCurve). */
    int insertNodeOnCurve (Lane lane, float x) noexcept override;
    void moveNode (Lane lane, int i, float x, float y) noexcept override;
    void deleteNode (Lane lane, int i) noexcept override;
    float getSegmentCurvature (Lane lane, int i) const noexcept override;
    void setSegmentCurvature (Lane lane, int i, float c) noexcept override;
    void setSegmentBend (Lane lane, int i, float y) noexcept override;
    void resetSegmentShape (Lane lane, int i) noexcept override;
    bool isSegmentStraight (Lane lane, int i) const noexcept override;
    void straightenSegment (Lane lane, int i) noexcept override;
    void straightenAllSegments (Lane lane) noexcept override;
    void setNodeAutoTangent (Lane lane, int i) noexcept override;
    void setNodeTangents (Lane lane, int i, float inSlope, float outSlope) noexcept override;
    bool getNodeTangents (Lane lane, int i, float& inSlope, float& outSlope) const noexcept override;
    float evaluateLaneNodes (Lane lane, float x) const noexcept override;

    //==============================================================================
    // Generators and transforms

    void setLaneGenerator (Lane lane, int cycles, float depth) noexcept override;
    void setLaneGeneratorPreset (Lane lane, int index) noexcept;
    bool getLaneGenerator (Lane lane, int& cycles, float& depth) const noexcept override;
    void detachLaneGenerator (Lane lane) noexcept override;
    float generatorDepthHandleY (Lane lane, float x, bool upper) const noexcept override;
    void generateLane (Lane lane, int index) noexcept override;
    void transformLane (Lane lane, int op) noexcept override;

    //==============================================================================
    // Delay lane

    bool isTiltCurveActive() const noexcept;
    void fillDefaultDelayCurveFromParameters (float* table) const noexcept;
    void bakeTiltAndCurve() override;
    void renderDelayLane (float* out, int count, bool ignoreStory, bool raw);
    void renderDelaySide (int side, float* out, int count, bool raw) const override;
    void setDelaySplit (bool on) override;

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
    float morphAmount (Lane lane) const noexcept;

    float laneBaseValue (Lane lane, float x) const noexcept;
    float delayBaseValue (float x, const float* table, bool useShape) const noexcept;
    /** 128 points (x = i / 127) of the lane's curve without the story and the morph blend (the
        Delay lane without its modifiers). */
    void renderUnmorphedLane (Lane lane, float* out128);
    void refreshBinPositions() noexcept;
    void resetLaneRecord (Lane lane);
    void detachDelayGeneratorOnEditedSide() noexcept;
    void bakeIfDelay (Lane lane);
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

    std::array<float, 8> lastLaneMorph; // the lanes after Delay, in Lane order

    LaneTable dragSaved {};
    std::array<float, maxCurveNodes> dragNodeY {};
    int dragNodeCount = 0;
    float dragMin = 0.0f, dragMax = 1.0f;
    bool dragNodes = false;
    bool dragMoved = false; // the offset drag has written the lane

    JUCE_DECLARE_NON_COPYABLE (LaneModel)
};

} // namespace vesk
