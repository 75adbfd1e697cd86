/*
 * Tests a node curve and the lane model built on it. The first tests cover evaluation across node
 * counts, curvature warps, bends, monotone automatic slopes, and finiteness on broken stored data.
 * The next tests cover the free editing functions (insert, delete, move, segment shape, tangents)
 * with their margins, limits and return values. The last tests cover the model's operations that
 * fit nodes to a lane table, render edits back into the 128-entry table and detach a generator.
 * Each TEST builds its own fixture or curve, so no state carries between them.
 */
#include "support/LaneFakes.h"

#include "model/FiniteClamp.h"
#include "model/NodeCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace vesk;
using vesk::test::LaneFixture;

namespace
{
// Appends each pair at the current count in the order given, with no sorting, clamping or margin,
// so tests can store unsorted, duplicated or non-finite positions. Callers must pass no more pairs
// than the node array holds.
NodeCurve curveOf (std::initializer_list<std::pair<float, float>> points)
{
    NodeCurve c;

    for (auto [x, y] : points)
    {
        c.nodes[(size_t) c.count].x = x;
        c.nodes[(size_t) c.count].y = y;
        ++c.count;
    }

    return c;
}

// Writes the curve straight into the model state and sets nodesMode to 1 without any model setter,
// so the lane table is not re-rendered. Tests use this to tell whether a later edit re-rendered
// the table.
void nodesOn (LaneFixture& f, Lane lane, std::initializer_list<std::pair<float, float>> points)
{
    auto& nc = f.model.getState().nodeCurves[(size_t) lane];
    nc = curveOf (points);
    nc.nodesMode = 1;
}
} // namespace

// Zero nodes evaluate to 0. One node is a constant at every x, even outside 0..1. With two nodes
// the curve holds its end values beyond the outer nodes.
TEST (NodeCurveEval, CountsAndEnds)
{
    EXPECT_EQ (NodeCurve().evaluate (0.3f), 0.0f);

    auto one = curveOf ({ { 0.4f, 0.7f } });

    for (float x : { -1.0f, 0.0f, 0.4f, 0.9f, 2.0f })
        EXPECT_EQ (one.evaluate (x), 0.7f);

    auto two = curveOf ({ { 0.2f, 0.1f }, { 0.8f, 0.9f } });
    EXPECT_EQ (two.evaluate (0.0f), 0.1f);
    EXPECT_EQ (two.evaluate (1.0f), 0.9f);
    // On the chord from (0.2, 0.1) to (0.8, 0.9), x = 0.5 lies halfway, giving 0.1 + 0.5 * 0.8 =
    // 0.5.
    EXPECT_NEAR (two.evaluate (0.5f), 0.5f, 1.0e-6f); // straight with automatic slopes
}

// midpointForCurvature returns the segment parameter that the warp maps to 0.5, so the curve there
// takes the chord's midpoint value. curvatureForMidpoint inverts that mapping.
TEST (NodeCurveEval, CurvatureWarpsAndBendBumps)
{
    auto c = curveOf ({ { 0.0f, 0.0f }, { 1.0f, 1.0f } });
    c.nodes[0].curvature = 0.5f;
    const float tm = midpointForCurvature (0.5f);
    EXPECT_NEAR (warpSegmentParameter (tm, 0.5f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (c.evaluate (tm), 0.5f, 1.0e-6f); // the chord value at t = 0.5
    EXPECT_LT (c.evaluate (0.5f), 0.5f); // positive curvature holds the segment back
    EXPECT_NEAR (curvatureForMidpoint (tm), 0.5f, 1.0e-5f);
    // Inputs of 0 and 0.02 give the same curvature, so the inverse saturates near the segment's
    // start.
    EXPECT_EQ (curvatureForMidpoint (0.0f), curvatureForMidpoint (0.02f));

    // A bend of 0.5 raises the flat segment's middle from 0.2 to 0.7, while the end stays on its
    // node.
    auto b = curveOf ({ { 0.0f, 0.2f }, { 1.0f, 0.2f } });
    b.nodes[0].bend = 0.5f;
    EXPECT_NEAR (b.evaluate (0.5f), 0.7f, 1.0e-6f);
    EXPECT_NEAR (b.evaluate (0.0f), 0.2f, 1.0e-6f);
}

// The nodes rise steeply and then flatten. Nodes 2 and 3 sit where the secant to the right is
// flat, so their automatic slope is zero. Sampling 101 points shows no overshoot below 0 or above
// 1 despite the steep rise.
TEST (NodeCurveEval, AutoTangentsAreMonotone)
{
    auto c = curveOf ({ { 0.0f, 0.0f }, { 0.1f, 0.9f }, { 0.2f, 1.0f }, { 1.0f, 1.0f } });
    // Sized to the node capacity used throughout these tests; one slope is written per valid node.
    float m[24];
    c.computeAutoTangents (m);
    EXPECT_EQ (m[2], 0.0f); // flat secant on the right
    EXPECT_EQ (m[3], 0.0f);

    for (int i = 0; i <= 100; ++i)
    {
        const float v = c.evaluate ((float) i / 100.0f);
        EXPECT_GE (v, -1.0e-6f);
        EXPECT_LE (v, 1.0f + 1.0e-6f);
    }
}

// Each broken state must evaluate finitely from -0.1 to 1.1 and at NaN, and must give finite
// automatic slopes for every valid node. sanitise is then checked on the non-finite case.
TEST (NodeCurveEval, BrokenStoredNodesStayFiniteAndInBounds)
{
    // Unsorted, duplicated and non-finite positions, and a count beyond the array.
    NodeCurve cases[4];
    cases[0] = curveOf ({ { 0.0f, 0.1f }, { 0.8f, 0.9f }, { 0.3f, 0.2f }, { 1.0f, 0.5f } });
    // Three nodes share x = 0.5, leaving segments of zero width.
    cases[1] = curveOf ({ { 0.0f, 0.1f }, { 0.5f, 0.9f }, { 0.5f, 0.2f }, { 0.5f, 0.7f }, { 1.0f, 0.5f } });
    cases[2] = curveOf ({ { 0.0f, 0.1f }, { std::nanf (""), std::nanf ("") }, { INFINITY, -INFINITY }, { 1.0f, 0.5f } });
    cases[2].nodes[1].bend = std::nanf ("");
    cases[2].nodes[1].curvature = INFINITY;
    // Switching the node to manual slopes makes its NaN outSlope the one evaluation would use.
    cases[2].nodes[1].autoTangent = 0;
    cases[2].nodes[1].outSlope = std::nanf ("");
    cases[3] = curveOf ({ { 0.0f, 0.0f }, { 1.0f, 1.0f } });
    // A count far past the array; validCount reports it as 24, and the slope check below iterates
    // only that many.
    cases[3].count = 1000;

    for (auto& c : cases)
    {
        for (int i = -10; i <= 110; ++i)
            ASSERT_TRUE (std::isfinite (c.evaluate ((float) i / 100.0f)));

        ASSERT_TRUE (std::isfinite (c.evaluate (std::nanf (""))));
        float m[24];
        c.computeAutoTangents (m);

        for (int i = 0; i < c.validCount(); ++i)
            ASSERT_TRUE (std::isfinite (m[i]));
    }

    // By the checks that follow, the NaN x becomes 0, the +infinity x becomes 1 and the -infinity
    // y becomes 0.
    cases[2].sanitise();
    EXPECT_EQ (cases[2].nodes[1].x, 0.0f);
    EXPECT_EQ (cases[2].nodes[2].x, 1.0f);
    EXPECT_EQ (cases[2].nodes[2].y, 0.0f);
    EXPECT_EQ (cases[3].validCount(), 24);
}

// The check and the insertion must agree. Between 0.25 and 0.253, x = 0.2505 is pushed to 0.251,
// 0.001 from the left node, and x = 0.2525 is pulled to 0.252, 0.001 from the right. A gap of
// 0.0015 is refused anywhere, since it is less than 0.002. A wide gap keeps x as asked.
TEST (NodeEdits, InsertMargins)
{
    struct Case
    {
        float left, right, at, expected; // expected -1: refused
    };

    const Case cases[] = {
        { 0.25f, 0.253f, 0.2505f, 0.251f },
        { 0.25f, 0.253f, 0.2525f, 0.252f },
        { 0.25f, 0.2515f, 0.2505f, -1.0f },
        { 0.25f, 0.2515f, 0.251f, -1.0f },
        { 0.2f, 0.6f, 0.4f, 0.4f },
    };

    for (auto c : cases)
    {
        auto curve = curveOf ({ { 0.0f, 0.0f }, { c.left, 0.5f }, { c.right, 0.5f }, { 1.0f, 1.0f } });
        const bool can = canInsertCurveNode (curve, c.at);
        // Called whatever the check said, so a refusal must return -1 and leave count at 4.
        const int index = insertCurveNode (curve, c.at, 0.3f);

        if (c.expected < 0.0f)
        {
            EXPECT_EQ (index, -1) << c.at;
            EXPECT_FALSE (can);
            EXPECT_EQ (curve.count, 4);
        }
        else
        {
            EXPECT_TRUE (can);
            ASSERT_EQ (index, 2);
            EXPECT_NEAR (curve.nodes[2].x, c.expected, 1.0e-6f);
            EXPECT_EQ (curve.nodes[2].y, 0.3f);
            EXPECT_EQ (curve.count, 5);
        }
    }
}

// insertCurveNodeOnCurve puts a node at x with y read from the curve (clamped to 0..1). The drawn
// curve must move by no more than the tolerance, and warped segments get the looser 0.01.
TEST (NodeEdits, InsertingOnTheCurveKeepsItsCourse)
{
    // The drawn curve (clamped to 0..1) before and after, sampled finer than any segment.
    const auto difference = [] (const NodeCurve& a, const NodeCurve& b)
    {
        float d = 0.0f;

        for (int i = 0; i <= 2000; ++i)
        {
            const float x = (float) i / 2000.0f;
            d = std::fmax (d, std::abs (clampUnit (a.evaluate (x)) - clampUnit (b.evaluate (x))));
        }

        return d;
    };

    struct Case
    {
        const char* name;
        int segment;
        float bendY, curvature; // bendY < 0: no bend
        float tolerance;
    };

    // Automatic slopes everywhere, as nodes are after a click or a fit.
    const Case cases[] = {
        { "plain segment", 1, -1.0f, 0.0f, insertKeepsCurveTolerance },
        { "bent segment", 1, 0.95f, 0.0f, insertKeepsCurveTolerance },
        { "bent down", 2, 0.05f, 0.0f, insertKeepsCurveTolerance },
        { "bent first segment", 0, 0.9f, 0.0f, insertKeepsCurveTolerance },
        { "warped segment", 1, -1.0f, 0.7f, 0.01f },
        { "warped and bent segment", 1, 0.9f, -0.6f, 0.01f },
    };

    for (const auto& c : cases)
    {
        for (const float at : { 0.1f, 0.25f, 0.5f, 0.75f, 0.9f })
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (at));
            // Every node keeps its automatic slopes; the segment's shape is set through the
            // setters, so it is in range before the insertion.
            auto curve = curveOf ({ { 0.0f, 0.5f }, { 0.3f, 0.25f }, { 0.6f, 0.75f }, { 1.0f, 0.5f } });
            setCurveSegmentCurvature (curve, c.segment, c.curvature);

            if (c.bendY >= 0.0f)
                setCurveSegmentBend (curve, c.segment, c.bendY);

            const auto before = curve;
            const float x0 = curve.nodes[(size_t) c.segment].x, x1 = curve.nodes[(size_t) c.segment + 1].x;
            // at is a fraction of the chosen segment: segment 1 spans 0.3..0.6, so at = 0.25 gives
            // x = 0.375.
            const float x = x0 + at * (x1 - x0);
            const int index = insertCurveNodeOnCurve (curve, x);

            // The new node goes directly after the segment's left node.
            ASSERT_EQ (index, c.segment + 1);
            EXPECT_EQ (curve.count, 5);
            EXPECT_NEAR (curve.nodes[(size_t) index].x, x, 1.0e-6f);
            EXPECT_NEAR (curve.nodes[(size_t) index].y, clampUnit (before.evaluate (x)), 1.0e-6f);
            EXPECT_LE (difference (before, curve), c.tolerance);

            // Whatever shape the insertion writes into the nodes stays within the -1..1 range the
            // setters clamp to.
            for (int i = 0; i < curve.count; ++i)
            {
                EXPECT_LE (std::abs (curve.nodes[(size_t) i].bend), 1.0f);
                EXPECT_LE (std::abs (curve.nodes[(size_t) i].curvature), 1.0f);
            }
        }
    }

    // Where automatic slopes already draw the curve, they stay automatic.
    auto line = curveOf ({ { 0.0f, 0.2f }, { 0.5f, 0.5f }, { 1.0f, 0.8f } });
    const auto straight = line;
    // The nodes lie on one line of slope 0.6, so the node at 0.25 goes in at y 0.35 and no slope
    // needs to turn manual.
    ASSERT_EQ (insertCurveNodeOnCurve (line, 0.25f), 1);
    EXPECT_LE (difference (straight, line), insertKeepsCurveTolerance);

    for (int i = 0; i < line.count; ++i)
        EXPECT_EQ (line.nodes[(size_t) i].autoTangent, 1) << i;

    // Refused where a plain insertion is refused, and nothing changes.
    auto tight = curveOf ({ { 0.0f, 0.0f }, { 0.25f, 0.5f }, { 0.2515f, 0.5f }, { 1.0f, 1.0f } });
    // The same 0.0015 gap that plain insertion refuses; a difference of exactly 0 shows nothing
    // was written.
    const auto tightBefore = tight;
    EXPECT_EQ (insertCurveNodeOnCurve (tight, 0.251f), -1);
    EXPECT_EQ (tight.count, tightBefore.count);
    EXPECT_EQ (difference (tight, tightBefore), 0.0f);
}

// A single node has no segment to insert into, so insertion is refused.
TEST (NodeEdits, CountLimits)
{
    auto one = curveOf ({ { 0.5f, 0.5f } });
    EXPECT_EQ (insertCurveNode (one, 0.3f, 0.3f), -1);

    NodeCurve full;

    // All 24 slots are filled but only 23 are counted, spaced at i/23.
    for (int i = 0; i < 24; ++i)
    {
        full.nodes[(size_t) i].x = (float) i / 23.0f;
        full.nodes[(size_t) i].y = 0.5f;
    }

    full.count = 23;
    EXPECT_TRUE (canInsertCurveNode (full, 0.01f));
    full.nodes[22].x = 1.0f;
    EXPECT_GE (insertCurveNode (full, 0.01f, 0.1f), 0);
    EXPECT_EQ (full.count, 24);
    // At 24 nodes both the check and the insertion refuse, and count stays at 24.
    EXPECT_FALSE (canInsertCurveNode (full, 0.5f));
    EXPECT_EQ (insertCurveNode (full, 0.5f, 0.1f), -1);
    EXPECT_EQ (full.count, 24);

    // End nodes cannot be deleted, interior ones can.
    auto c = curveOf ({ { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 1.0f, 1.0f } });
    EXPECT_FALSE (deleteCurveNode (c, 0));
    EXPECT_FALSE (deleteCurveNode (c, 2));
    // Deleting shifts the later nodes down, so the node that was at index 2 (x = 1) is now at
    // index 1.
    EXPECT_TRUE (deleteCurveNode (c, 1));
    EXPECT_EQ (c.count, 2);
    EXPECT_EQ (c.nodes[1].x, 1.0f);
}

// An end node keeps its x while its y moves. An interior x stays 0.001 inside each neighbour
// (0.001 and 0.999 here), and y clamps to 0..1. A NaN x goes to the lower limit and a NaN y to 0.
// An index past the last node returns false.
TEST (NodeEdits, MoveKeepsEndsAndMargins)
{
    auto c = curveOf ({ { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 1.0f, 1.0f } });
    EXPECT_TRUE (moveCurveNode (c, 0, 0.4f, 0.8f));
    EXPECT_EQ (c.nodes[0].x, 0.0f);
    EXPECT_EQ (c.nodes[0].y, 0.8f);

    // Return values are not checked here; only the clamped positions are.
    moveCurveNode (c, 1, -5.0f, 2.0f);
    EXPECT_NEAR (c.nodes[1].x, 0.001f, 1.0e-7f);
    EXPECT_EQ (c.nodes[1].y, 1.0f);

    moveCurveNode (c, 1, 5.0f, 0.2f);
    EXPECT_NEAR (c.nodes[1].x, 0.999f, 1.0e-7f);

    moveCurveNode (c, 1, std::nanf (""), std::nanf (""));
    EXPECT_NEAR (c.nodes[1].x, 0.001f, 1.0e-7f);
    EXPECT_EQ (c.nodes[1].y, 0.0f);

    EXPECT_FALSE (moveCurveNode (c, 3, 0.5f, 0.5f));
}

TEST (NodeEdits, SegmentsAndTangents)
{
    auto c = curveOf ({ { 0.0f, 0.2f }, { 0.4f, 0.9f }, { 1.0f, 0.1f } });

    // Curvature clamps to -1..1, so 3 becomes 1. A three-node curve has only segments 0 and 1, so
    // segment 2 is refused.
    EXPECT_TRUE (setCurveSegmentCurvature (c, 0, 3.0f));
    EXPECT_EQ (c.nodes[0].curvature, 1.0f);
    EXPECT_FALSE (setCurveSegmentCurvature (c, 2, 0.5f));

    // The bend makes the curve pass through y at the warped midpoint.
    c.nodes[0].curvature = -0.4f;
    ASSERT_TRUE (setCurveSegmentBend (c, 0, 0.3f));
    // Segment 0 spans x 0..0.4, so its warped midpoint in x is 0.4 times the warp's midpoint for
    // this curvature.
    const float xm = 0.4f * midpointForCurvature (-0.4f);
    EXPECT_NEAR (c.evaluate (xm), 0.3f, 1.0e-5f);

    EXPECT_TRUE (resetCurveSegmentShape (c, 0));
    EXPECT_EQ (c.nodes[0].bend, 0.0f);
    EXPECT_EQ (c.nodes[0].curvature, 0.0f);

    // Clearing bend and curvature alone is not enough for isCurveSegmentStraight to hold here.
    EXPECT_FALSE (isCurveSegmentStraight (c, 0));
    // Copy taken before straightening, for comparing the next segment.
    auto neighbour = c;
    ASSERT_TRUE (straightenCurveSegment (c, 0));
    EXPECT_TRUE (isCurveSegmentStraight (c, 0));

    for (int i = 0; i <= 10; ++i) // the next segment keeps its shape
    {
        const float x = 0.4f + 0.6f * (float) i / 10.0f;
        EXPECT_NEAR (c.evaluate (x), neighbour.evaluate (x), 1.0e-5f);
    }

    auto all = curveOf ({ { 0.0f, 0.2f }, { 0.3f, 0.9f }, { 0.5f, 0.5f }, { 1.0f, 0.1f } });
    all.nodes[1].bend = 0.4f;
    // With four nodes, segments 0..2 become straight; index 3 is not a segment, and the check
    // returns false for it.
    ASSERT_TRUE (straightenAllCurveSegments (all));

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (isCurveSegmentStraight (all, i)) << i;

    EXPECT_FALSE (isCurveSegmentStraight (all, 3));

    float in = 0.0f, out = 0.0f;
    // Manual slopes clamp to just under ±1000 in float (999.99994). The getter returns false for a
    // manual node and still writes the slopes.
    ASSERT_TRUE (setCurveNodeTangents (all, 1, 5000.0f, -5000.0f));
    EXPECT_FALSE (getCurveNodeTangents (all, 1, in, out));
    EXPECT_EQ (in, 999.99994f);
    EXPECT_EQ (out, -999.99994f);

    // Back to automatic, the getter returns true, and the slopes in and out are equal.
    ASSERT_TRUE (setCurveNodeAutoTangent (all, 1));
    EXPECT_TRUE (getCurveNodeTangents (all, 1, in, out));
    EXPECT_EQ (in, out);
    // An index past the nodes still returns true here and writes 0.
    EXPECT_TRUE (getCurveNodeTangents (all, 9, in, out));
    EXPECT_EQ (in, 0.0f);
}

// A constant table fits two end nodes at the table value, and those nodes reproduce the table.
TEST (NodeFit, FlatLaneGivesTwoNodes)
{
    LaneFixture f;
    f.fillLane (Lane::feedback, 0.6f);
    f.model.setNodesMode (Lane::feedback, true);
    ASSERT_EQ (f.model.getNodeCount (Lane::feedback), 2);
    float x, y;
    f.model.getNode (Lane::feedback, 0, x, y);
    EXPECT_EQ (x, 0.0f);
    EXPECT_EQ (y, 0.6f);
    f.model.getNode (Lane::feedback, 1, x, y);
    EXPECT_EQ (x, 1.0f);
    EXPECT_TRUE (f.model.nodesReproduceTable (Lane::feedback));
}

// The sine with a step of 0.9 rad swings fast enough that the fit reaches its cap of 24 nodes.
// nodesSwitchAltersLane reports beforehand that switching will change the table.
TEST (NodeFit, BusyTableGetsAtMost24Nodes)
{
    LaneFixture f;
    float t[128];

    for (int i = 0; i < 128; ++i)
        t[i] = 0.5f + 0.45f * std::sin ((float) i * 0.9f);

    f.model.setLaneTable (Lane::mod, t);
    EXPECT_TRUE (f.model.nodesSwitchAltersLane (Lane::mod));
    f.model.setNodesMode (Lane::mod, true);
    EXPECT_EQ (f.model.getNodeCount (Lane::mod), 24);
    EXPECT_TRUE (f.model.isNodesMode (Lane::mod));

    // The switch re-rendered the lane from its nodes, so the table now matches them.
    EXPECT_TRUE (f.model.nodesReproduceTable (Lane::mod));

    // A fit alone, without the re-render, leaves a table the nodes cannot reproduce.
    f.model.setLaneTable (Lane::mod, t);
    // fitNodesToTable refits without rendering, so the original sine table stays in place.
    f.model.fitNodesToTable (Lane::mod);
    EXPECT_EQ (f.model.getNodeCount (Lane::mod), 24);
    EXPECT_FALSE (f.model.nodesReproduceTable (Lane::mod));

    // A smooth table within tolerance needs few nodes and stays as it is.
    LaneFixture g;
    // A linear ramp fits two nodes, and index 64 keeps its ramp value of 64/127.
    g.rampLane (Lane::level);
    g.model.setNodesMode (Lane::level, true);
    EXPECT_EQ (g.model.getNodeCount (Lane::level), 2);
    EXPECT_NEAR (g.model.laneTable (Lane::level)[64], 64.0f / 127.0f, 1.0e-6f);
}

// Edits made through the model render into the table, clear the generator (shape -1) and mark the
// lane drawn.
TEST (NodeLaneOps, EditsRenderIntoTheTableAndDetachTheGenerator)
{
    LaneFixture f;
    nodesOn (f, Lane::width, { { 0.0f, 0.2f }, { 1.0f, 0.2f } });
    f.model.setLaneGenerator (Lane::width, 2, 1.0f);
    // Reinstalled after setLaneGenerator, so the lane holds both a generator and a flat curve at
    // 0.2 when the first edit arrives.
    f.model.getState().nodeCurve (Lane::width) = curveOf ({ { 0.0f, 0.2f }, { 1.0f, 0.2f } });
    f.model.getState().nodeCurve (Lane::width).nodesMode = 1;

    f.model.setSegmentBend (Lane::width, 0, 1.2f); // bend clamps to 1
    EXPECT_EQ (f.model.getState().nodeCurve (Lane::width).nodes[0].bend, 1.0f);
    EXPECT_EQ (f.model.laneTable (Lane::width)[63], 1.0f); // 1.2 clamped at the middle
    EXPECT_EQ (f.model.laneTable (Lane::width)[0], 0.2f);
    EXPECT_EQ (f.model.getLaneGeneratorShape (Lane::width), -1);
    EXPECT_TRUE (f.model.isLaneDrawn (Lane::width));

    // The inserted node lands at index 1, the curve passes 0.9 there, and the last table entry
    // stays on the end node's 0.2.
    const int index = f.model.insertNode (Lane::width, 0.5f, 0.9f);
    EXPECT_EQ (index, 1);
    EXPECT_EQ (f.model.getNodeCount (Lane::width), 3);
    EXPECT_NEAR (f.model.evaluateLaneNodes (Lane::width, 0.5f), 0.9f, 1.0e-6f);
    EXPECT_NEAR (f.model.laneTable (Lane::width)[127], 0.2f, 1.0e-6f);

    f.model.straightenAllSegments (Lane::width);

    for (int i = 0; i < f.model.getNodeCount (Lane::width) - 1; ++i)
        EXPECT_TRUE (f.model.isSegmentStraight (Lane::width, i));

    f.model.deleteNode (Lane::width, 1);
    EXPECT_EQ (f.model.getNodeCount (Lane::width), 2);

    // Out-of-range indices change nothing.
    const auto before = f.model.getState().nodeCurve (Lane::width).nodes;
    f.model.moveNode (Lane::width, 5, 0.5f, 0.5f);
    f.model.setSegmentCurvature (Lane::width, 1, 0.5f);
    f.model.setSegmentBend (Lane::width, -1, 0.5f);
    f.model.straightenSegment (Lane::width, 7);
    EXPECT_EQ (f.model.getSegmentCurvature (Lane::width, 3), 0.0f);
    EXPECT_EQ (std::memcmp (&before, &f.model.getState().nodeCurve (Lane::width).nodes, sizeof (before)), 0);
}

// Each edit asks for nodes equal to those already stored. The model must then skip the re-render,
// so the table keeps its untouched 0.5 everywhere and the lane stays undrawn. In the cases, x past
// the end and y above 1 clamp back to the stored values, and segment 1 with no curvature already
// passes its value at x = 0.75.
TEST (NodeLaneOps, EditsThatLeaveTheNodesAsTheyWereChangeNothing)
{
    // The nodes (at 0.2) do not draw the untouched lane (at 0.5): a re-render would show.
    struct Case
    {
        const char* name;
        std::function<void (LaneModel&)> edit;
    };

    const Case cases[] = {
        { "move a node to where it is", [] (LaneModel& m) { m.moveNode (Lane::width, 1, 0.5f, 0.2f); } },
        { "move the last node on past its end", [] (LaneModel& m) { m.moveNode (Lane::width, 2, 1.4f, 0.2f); } },
        { "push a node at the top further up", [] (LaneModel& m) { m.moveNode (Lane::width, 0, 0.0f, 3.0f); } },
        { "curvature it has", [] (LaneModel& m) { m.setSegmentCurvature (Lane::width, 0, 0.0f); } },
        { "bend through the point the segment passes", [] (LaneModel& m) { m.setSegmentBend (Lane::width, 1, m.evaluateLaneNodes (Lane::width, 0.75f)); } },
        { "reset a plain segment", [] (LaneModel& m) { m.resetSegmentShape (Lane::width, 1); } },
        { "automatic slopes on an automatic node", [] (LaneModel& m) { m.setNodeAutoTangent (Lane::width, 1); } },
        { "the manual slopes a node has", [] (LaneModel& m) { m.setNodeTangents (Lane::width, 2, 0.5f, -0.5f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LaneFixture f;
        nodesOn (f, Lane::width, { { 0.0f, 1.0f }, { 0.5f, 0.2f }, { 1.0f, 0.2f } });
        auto& nc = f.model.getState().nodeCurve (Lane::width);
        // Node 2 is given the manual slopes that the last case sets again.
        nc.nodes[2].autoTangent = 0;
        nc.nodes[2].inSlope = 0.5f;
        nc.nodes[2].outSlope = -0.5f;
        const auto before = nc;

        c.edit (f.model);

        EXPECT_TRUE (sameNodeCurve (nc, before));
        EXPECT_FALSE (f.model.isLaneDrawn (Lane::width));

        const auto* table = f.model.laneTable (Lane::width);
        EXPECT_TRUE (std::all_of (table, table + 128, [] (float v) { return v == 0.5f; }));
    }

    // The same edits change a curve that differs.
    auto c = curveOf ({ { 0.0f, 1.0f }, { 0.5f, 0.3f }, { 1.0f, 0.2f } });
    EXPECT_TRUE (moveCurveNode (c, 1, 0.5f, 0.2f));
    EXPECT_FALSE (moveCurveNode (c, 1, 0.5f, 0.2f));
    EXPECT_TRUE (setCurveNodeTangents (c, 1, 0.5f, 0.5f));
    EXPECT_FALSE (setCurveNodeTangents (c, 1, 0.5f, 0.5f));
    EXPECT_TRUE (setCurveNodeAutoTangent (c, 1));
    EXPECT_FALSE (setCurveNodeAutoTangent (c, 1));
}

// Brush mode keeps the three nodes, and switching back reuses them rather than refitting. The
// switch does not alter the lane, since the table was rendered from those nodes.
TEST (NodeLaneOps, BrushModeKeepsNodesAndSwitchBackReuses)
{
    LaneFixture f;
    f.rampLane (Lane::lr);
    f.model.setNodesMode (Lane::lr, true);
    f.model.insertNode (Lane::lr, 0.5f, 0.9f);
    ASSERT_EQ (f.model.getNodeCount (Lane::lr), 3);
    f.model.setNodesMode (Lane::lr, false);
    EXPECT_EQ (f.model.getNodeCount (Lane::lr), 3);
    f.model.setNodesMode (Lane::lr, true);
    EXPECT_EQ (f.model.getNodeCount (Lane::lr), 3);
    EXPECT_FALSE (f.model.nodesSwitchAltersLane (Lane::lr));
}
