#pragma once

#include "model/LaneTypes.h"

namespace vesk
{

/** What the editor reads and changes of the lanes: the queries and renders it draws from and the
    edits of its gestures and tools. LaneModel implements it; the uploads, the lane records, the
    lock and the resets stay with the model's owner. Message thread. */
class LaneEdits
{
public:
    virtual ~LaneEdits() = default;

    //==============================================================================
    // State

    /** Grows with every commit or replacement of curve data; wraps. */
    virtual int getCurveVersion() const noexcept = 0;

    /** True once, after a bake of "tilt" and "curve" into the Delay lane. */
    virtual bool takeBakeNotice() noexcept = 0;

    virtual bool isLaneDrawn (Lane lane) const noexcept = 0;
    virtual bool hasMorphTarget (Lane lane) const noexcept = 0;
    virtual bool morphTargetDiffers (Lane lane) const noexcept = 0;
    virtual bool isDelaySplit() const noexcept = 0;
    virtual int getDelayEditSide() const noexcept = 0;
    virtual void setDelayEditSide (int side) noexcept = 0;

    /** The table of a lane as edited (the Delay lane's edited side while split), and a side of the
        Delay lane (0 left, 1 right). */
    virtual const float* getLaneTable (Lane lane) const noexcept = 0;
    virtual const float* getDelaySideTable (int side) const noexcept = 0;

    //==============================================================================
    // Renders

    virtual void renderLaneCurve (Lane lane, float* out, int count, bool ignoreStory, bool raw) = 0;
    virtual void renderLane (Lane lane, float* out, int count, bool ignoreStory = false) = 0;
    virtual void renderDelaySide (int side, float* out, int count, bool raw) const = 0;
    virtual void renderMorphTargetCurve (Lane lane, float* out) noexcept = 0; // 385 samples

    //==============================================================================
    // Whole-lane edits

    virtual void setLaneTable (Lane lane, const float* values) noexcept = 0;
    virtual void brushLane (Lane lane, int i, float value, float strength) noexcept = 0;
    virtual bool followSpectrum (Lane lane) = 0;
    virtual void beginLaneOffsetDrag (Lane lane) = 0;
    virtual float dragLaneOffset (Lane lane, float delta, float step) = 0;
    virtual void captureMorphTarget (Lane lane) = 0;
    virtual void clearMorphTarget (Lane lane) = 0;
    virtual void bakeTiltAndCurve() = 0;
    virtual void setDelaySplit (bool on) = 0;

    /** Uploads each lane an edit marked dirty. */
    virtual void flushDirtyLanes() = 0;

    //==============================================================================
    // Nodes

    virtual int getNodeCount (Lane lane) const noexcept = 0;
    virtual bool getNode (Lane lane, int i, float& x, float& y) const noexcept = 0;
    virtual bool isNodesMode (Lane lane) const noexcept = 0;
    virtual void setNodesMode (Lane lane, bool on) = 0;
    virtual bool nodesSwitchAltersLane (Lane lane) const noexcept = 0;
    virtual bool canInsertNode (Lane lane, float x) const noexcept = 0;
    virtual int insertNode (Lane lane, float x, float y) noexcept = 0;
    virtual int insertNodeOnCurve (Lane lane, float x) noexcept = 0;
    virtual void moveNode (Lane lane, int i, float x, float y) noexcept = 0;
    virtual void deleteNode (Lane lane, int i) noexcept = 0;
    virtual float getSegmentCurvature (Lane lane, int i) const noexcept = 0;
    virtual void setSegmentCurvature (Lane lane, int i, float c) noexcept = 0;
    virtual void setSegmentBend (Lane lane, int i, float y) noexcept = 0;
    virtual void resetSegmentShape (Lane lane, int i) noexcept = 0;
    virtual bool isSegmentStraight (Lane lane, int i) const noexcept = 0;
    virtual void straightenSegment (Lane lane, int i) noexcept = 0;
    virtual void straightenAllSegments (Lane lane) noexcept = 0;
    virtual void setNodeAutoTangent (Lane lane, int i) noexcept = 0;
    virtual void setNodeTangents (Lane lane, int i, float inSlope, float outSlope) noexcept = 0;
    virtual bool getNodeTangents (Lane lane, int i, float& inSlope, float& outSlope) const noexcept = 0;
    virtual float evaluateLaneNodes (Lane lane, float x) const noexcept = 0;

    //==============================================================================
    // Generators and transforms

    /** The shape of the lane's generator when it is active, else -1. */
    virtual int getLaneGeneratorShape (Lane lane) const noexcept = 0;
    virtual bool getLaneGenerator (Lane lane, int& cycles, float& depth) const noexcept = 0;
    virtual void setLaneGenerator (Lane lane, int cycles, float depth) noexcept = 0;
    virtual void detachLaneGenerator (Lane lane) noexcept = 0;
    virtual float generatorDepthHandleY (Lane lane, float x, bool upper) const noexcept = 0;
    virtual void generateLane (Lane lane, int index) noexcept = 0;
    virtual void transformLane (Lane lane, int op) noexcept = 0;
};

} // namespace vesk
