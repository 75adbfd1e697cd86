#pragma once

#include "model/LaneTypes.h"

namespace vesk
{

/** Smallest distance kept between an inserted or moved interior node and its neighbours. */
constexpr float nodeMargin = 0.001f;

/** clamp (t, 0, 1) ^ exp (1.5 c): the warped segment parameter. */
float warpSegmentParameter (float t, float c) noexcept;

/** 0.5 ^ exp (-1.5 c): the segment parameter at which the warped parameter is 0.5. */
float midpointForCurvature (float c) noexcept;

/** The inverse of midpointForCurvature, with t limited to 0.02..0.98 and the result to -1..1. */
float curvatureForMidpoint (float t) noexcept;

/** Whether two curves hold the same fields: count, mode and every node slot. */
bool sameNodeCurve (const NodeCurve& a, const NodeCurve& b) noexcept;

//==============================================================================
// Edits of one node curve. Each returns whether it changed the curve (insert: the new index
// or -1); the lane model adds the bake, the re-render into the table and the dirty flag.

/** Whether insertCurveNode would succeed at x (count 2..23 and a segment wider than 0.002). */
bool canInsertCurveNode (const NodeCurve& curve, float x) noexcept;

/** Inserts a node at x (moved inside its segment's margins) with value y; the new index or -1. */
int insertCurveNode (NodeCurve& curve, float x, float y) noexcept;

/** Inserts a node on the curve at x (moved inside its segment's margins) so that the curve
    keeps its course: the segment's shape is split between the two halves (each half's bend,
    warp and end slopes fitted to the old curve), and slopes are pinned only where automatic
    slopes would move the curve: the new node, then neighbours whose automatic slopes the
    insertion changes. The drawn curve stays within insertKeepsCurveTolerance where the curve
    model can draw the halves (always for unwarped segments inside the range); the new index or -1. */
int insertCurveNodeOnCurve (NodeCurve& curve, float x) noexcept;

/** The largest change of the drawn curve that an on-curve insertion accepts before it pins slopes. */
constexpr float insertKeepsCurveTolerance = 0.0025f;

/** Moves node i: interior nodes keep their margins, the end nodes keep their x. */
bool moveCurveNode (NodeCurve& curve, int i, float x, float y) noexcept;

/** Removes interior node i. */
bool deleteCurveNode (NodeCurve& curve, int i) noexcept;

bool setCurveSegmentCurvature (NodeCurve& curve, int i, float c) noexcept;

/** Sets segment i's bend so that the curve passes through y at the warped midpoint. */
bool setCurveSegmentBend (NodeCurve& curve, int i, float y) noexcept;

bool resetCurveSegmentShape (NodeCurve& curve, int i) noexcept;

/** Segment i stays within 0.001 of its chord at 7 inner points; false for an invalid i. */
bool isCurveSegmentStraight (const NodeCurve& curve, int i) noexcept;

/** Makes segment i the straight chord while its neighbours keep their shape. */
bool straightenCurveSegment (NodeCurve& curve, int i) noexcept;

/** Turns the whole curve into the polyline through its nodes. */
bool straightenAllCurveSegments (NodeCurve& curve) noexcept;

bool setCurveNodeAutoTangent (NodeCurve& curve, int i) noexcept;

bool setCurveNodeTangents (NodeCurve& curve, int i, float inSlope, float outSlope) noexcept;

/** Manual node: its slopes and false. Automatic node: the computed slope twice (0 with fewer
    than 2 nodes) and true. Invalid i: 0, 0 and true. */
bool getCurveNodeTangents (const NodeCurve& curve, int i, float& inSlope, float& outSlope) noexcept;

/** Greedy fit of up to 24 nodes to a 128-point table (error limit 0.0025). Replaces the nodes
    and count of target; nodesMode is left alone. */
void fitNodeCurveToTable (NodeCurve& target, const float* table128) noexcept;

/** table[i] = clamp (evaluate (i / 127), 0, 1) for the 128 points. */
void renderNodeCurve (const NodeCurve& curve, float* table128) noexcept;

} // namespace vesk
