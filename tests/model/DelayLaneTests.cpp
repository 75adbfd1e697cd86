/*
 * Drives the delay lane through a LaneFixture. Its model edits lane state, and its fake target
 * records parameter values, step-edit ends and table uploads. The tests cover the default curve
 * and the tilt and curve math, the rule that an edit first bakes the tilt and curve parameters
 * into the table, and rendering of drawn, undrawn, story and raw output. They also cover split
 * left and right sides with generator ownership, the morph target slots, reset and node fitting.
 * Records are cleared with clearRecords before the step under test, so each count belongs to that
 * step.
 */
#include "support/LaneFakes.h"

#include "model/DelayLane.h"
#include "model/LaneGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace vesk;
using vesk::test::LaneFixture;

TEST (DelayCurve, DefaultAndModifiers)
{
    float t[128];
    // The -1, 0.2 pair is also what reset uses; the sampled points fall from 1 at the start to 0
    // at the last index.
    fillDefaultDelayCurve (t, -1.0f, 0.2f);
    const std::pair<int, float> points[] = { { 0, 1.0f }, { 1, 0.9984f }, { 64, 0.8692f }, { 126, 0.3795f }, { 127, 0.0f } };

    for (auto [i, v] : points)
        EXPECT_NEAR (t[i], v, 1.0e-4f) << i;

    // With 1, 1 the curve is the straight ramp i/127, and with 0, 1 it is flat at 0.5.
    fillDefaultDelayCurve (t, 1.0f, 1.0f);

    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR (t[i], (float) i / 127.0f, 1.0e-6f);

    fillDefaultDelayCurve (t, 0.0f, 1.0f);

    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (t[i], 0.5f);

    // With a last argument of 2, 0.5 maps to 0.5 / (2 − 0.5) = 1/3, while the ends 0 and 1 stay
    // fixed. A third argument of 0.4 lifts the midpoint from 0.5 to 0.7, and the output is capped
    // at 1. NaN arguments leave the input unchanged.
    EXPECT_NEAR (applyTiltCurve (0.5f, 0.3f, 0.0f, 2.0f), 1.0f / 3.0f, 1.0e-6f);
    EXPECT_EQ (applyTiltCurve (0.0f, 0.3f, 0.0f, 2.0f), 0.0f);
    EXPECT_EQ (applyTiltCurve (1.0f, 0.3f, 0.0f, 0.2f), 1.0f);
    EXPECT_NEAR (applyTiltCurve (0.5f, 1.0f, 0.4f, 1.0f), 0.7f, 1.0e-6f);
    EXPECT_EQ (applyTiltCurve (0.9f, 1.0f, 1.0f, 1.0f), 1.0f);
    EXPECT_EQ (applyTiltCurve (0.5f, 0.2f, std::nanf (""), std::nanf ("")), 0.5f);
}

TEST (DelayBake, EveryEditFoldsTheModifiersFirst)
{
    using Edit = std::function<void (LaneModel&)>;

    // Each entry is one lane edit, and every one must fold the modifiers into the table before
    // acting.
    const std::pair<const char*, Edit> edits[] = {
        { "brush", [] (LaneModel& m)
          { m.brushDelayLane (3, 0.0f, 0.0f); } },
        { "node insert", [] (LaneModel& m)
          { m.insertNode (Lane::delay, 0.5f, 0.5f); } },
        { "generate", [] (LaneModel& m)
          { m.generateLane (Lane::delay, 99); } },
        { "transform", [] (LaneModel& m)
          { m.transformLane (Lane::delay, 99); } },
        { "nodes on", [] (LaneModel& m)
          { m.setNodesMode (Lane::delay, true); } },
        { "follow", [] (LaneModel& m)
          { m.followSpectrum (Lane::delay); } },
    };

    for (const auto& [name, edit] : edits)
    {
        // Each edit gets a fresh fixture, so one edit's bake notice and parameter writes do not
        // carry into the next.
        LaneFixture f;
        f.rampLane (Lane::delay);
        f.model.getState().nodeCurves[0].count = 2; // two nodes (0,0) and (1,1) so insert can act
        f.model.getState().nodeCurves[0].nodes[1] = { 1.0f, 1.0f, 0.0f, 0.0f, 1, 0.0f, 0.0f };
        // A curve of 2 on the ramp gives a bake that changes the table.
        f.target.setParameter (ParamId::curve, 2.0f);
        f.target.spectrum.fill (50.0f); // something above the floor to follow
        const LaneTable before = f.model.getState().delay.live;
        // Cleared so the later checks only see writes made by the edit.
        f.target.parameterWrites.clear();

        edit (f.model);

        // After the bake the curve parameter is 1 and tilt is 0. bakeNotice was raised once;
        // exchange reads it and clears it.
        EXPECT_EQ (f.target.parameter (ParamId::curve), 1.0f) << name;
        EXPECT_EQ (f.target.parameter (ParamId::tilt), 0.0f) << name;
        EXPECT_EQ (f.model.bakeNotice.exchange (0), 1) << name;

        // Only the brush is checked in detail, since this call leaves the baked table as its
        // result. Each value v becomes v / (2 − v), e.g. 0.5 → 1/3; the morph target gets the same
        // table and the lane is marked dirty.
        if (std::string (name) == "brush")
        {
            const auto& live = f.model.getState().delay.live;

            for (int i = 0; i < 128; ++i)
                ASSERT_NEAR (live[(size_t) i], before[(size_t) i] / (2.0f - before[(size_t) i]), 1.0e-6f) << i;

            EXPECT_EQ (f.model.getState().delay.morphTarget, live);
            EXPECT_EQ (f.model.getState().delay.dirty.load(), 1);
        }
    }

    // With a morph target captured nothing is baked.
    LaneFixture f;
    // A captured target blocks baking, so the parameters keep 2 and 0.5 and no notice is raised.
    f.model.captureMorphTarget (Lane::delay);
    f.target.setParameter (ParamId::curve, 2.0f);
    f.target.setParameter (ParamId::tilt, 0.5f);
    f.model.brushDelayLane (3, 0.2f, 1.0f);
    EXPECT_EQ (f.target.parameter (ParamId::curve), 2.0f);
    EXPECT_EQ (f.target.parameter (ParamId::tilt), 0.5f);
    EXPECT_EQ (f.model.bakeNotice.load(), 0);

    // Neutral modifiers: nothing to bake.
    LaneFixture g;
    // At default parameters the brush writes no parameter at all.
    g.model.brushDelayLane (3, 0.2f, 1.0f);
    EXPECT_TRUE (g.target.parameterWrites.empty());
}

TEST (DelayRender, DrawnUndrawnAndRaw)
{
    LaneFixture f;
    // Tilt 1 and curve 1 make the parameter default the ramp i/127, which is what an undrawn lane
    // renders.
    f.target.setParameter (ParamId::tilt, 1.0f);
    f.target.setParameter (ParamId::curve, 1.0f);
    float out[128];

    f.model.getState().delay.drawn.store (0);
    f.model.renderDelayLane (out, 128, false, false);

    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR (out[i], (float) i / 127.0f, 1.0e-6f);

    f.model.getState().delay.drawn.store (1);
    f.model.getState().delay.live.fill (0.5f);
    // The arguments after the count are story-ignored, then raw. Raw output is the table itself;
    // the non-raw pass applies tilt, taking the three points at 0, 0.5 and 1 from 0.5 to 0 and 1.
    f.model.renderDelayLane (out, 3, false, true);
    EXPECT_EQ (out[0], 0.5f);
    EXPECT_EQ (out[2], 0.5f);
    f.model.renderDelayLane (out, 3, false, false);
    EXPECT_EQ (out[0], 0.0f); // 0.5 + (0 - 0.5) * 1
    EXPECT_EQ (out[2], 1.0f);

    // The story replaces the lane unless ignored; the modifiers still apply unless raw.
    f.target.storyLane = Lane::delay;
    f.target.storyValue = 0.5f;
    f.model.getState().delay.live.fill (0.2f);
    // The story value 0.5 replaces the 0.2 table, and tilt still pushes the end to 1. Raw shows
    // the story value itself, and ignoring the story as well brings back the table's 0.2.
    f.model.renderDelayLane (out, 3, false, false);
    EXPECT_EQ (out[2], 1.0f);
    f.model.renderDelayLane (out, 3, false, true);
    EXPECT_EQ (out[2], 0.5f);
    f.model.renderDelayLane (out, 3, true, true);
    EXPECT_EQ (out[2], 0.2f);
}

TEST (DelaySplit, SplitEditJoinAndSides)
{
    LaneFixture f;
    f.rampLane (Lane::delay);
    const LaneTable left = f.model.getState().delay.live;

    // Splitting copies the left table into right, ends a step edit once and marks the lane dirty.
    f.model.setDelaySplit (true);
    EXPECT_TRUE (f.model.isDelaySplit());
    EXPECT_EQ (f.model.getState().delay.right, left);
    EXPECT_EQ (f.target.stepEditEnds, 1);
    EXPECT_EQ (f.model.getState().delay.dirty.load(), 1);

    f.model.setDelayEditSide (1);
    // Edits now reach only the right table.
    f.fillLane (Lane::delay, 0.3f);
    EXPECT_EQ (f.model.getState().delay.live, left);
    EXPECT_EQ (f.model.getState().delay.right[5], 0.3f);

    // Each side reaches its own engines, in both slots.
    f.target.clearRecords();
    // There is one upload per side, carrying its index: the ramp is on side 0 and the 0.3 fill on
    // side 1.
    f.model.flushDirtyLanes();
    ASSERT_EQ (f.target.delaySides.size(), 2u);
    EXPECT_EQ (f.target.delaySides[0].index, 0);
    EXPECT_EQ (f.target.delaySides[1].index, 1);
    EXPECT_NEAR (f.target.delaySides[0].values[1024], 1.0f, 1.0e-6f);
    EXPECT_NEAR (f.target.delaySides[0].values[0], 0.0f, 1.0e-6f);

    for (float v : f.target.delaySides[1].values)
        ASSERT_NEAR (v, 0.3f, 1.0e-6f);

    // While split, the joint 2048-value uploads are not used.
    EXPECT_TRUE (f.target.delay2048.empty());

    // Joining from the right makes the right curve the lane's curve.
    f.model.setDelaySplit (false);
    EXPECT_FALSE (f.model.isDelaySplit());
    // Joining also returns the edit side to 0 and copies the kept curve into the morph target.
    EXPECT_EQ (f.model.getDelayEditSide(), 0);
    EXPECT_EQ (f.model.getState().delay.live[7], 0.3f);
    EXPECT_EQ (f.model.getState().delay.morphTarget[7], 0.3f);

    // Joining from the left keeps the left curve.
    LaneFixture g;
    g.rampLane (Lane::delay);
    g.model.setDelaySplit (true);
    g.model.setDelayEditSide (1);
    g.fillLane (Lane::delay, 0.3f);
    g.model.setDelayEditSide (0);
    g.model.setDelaySplit (false);
    // The ramp's end value of 1 survives, and the 0.3 right fill is dropped.
    EXPECT_NEAR (g.model.getState().delay.live[127], 1.0f, 1.0e-6f);

    // Splitting twice or joining a joined lane does nothing.
    const int version = g.model.getCurveVersion();
    g.model.setDelaySplit (false);
    EXPECT_EQ (g.model.getCurveVersion(), version);
}

TEST (DelaySplit, GeneratorBelongsToTheSideThatSetIt)
{
    {
        LaneFixture f;
        f.model.setDelaySplit (true);
        // Set while side 0 is being edited, so the generator belongs to the left.
        f.model.setLaneGenerator (Lane::delay, 2, 0.8f); // left side
        int cycles;
        float depth;
        EXPECT_TRUE (f.model.getLaneGenerator (Lane::delay, cycles, depth));
        f.model.setDelayEditSide (1);
        // From the right side, the left's generator is not reported.
        EXPECT_FALSE (f.model.getLaneGenerator (Lane::delay, cycles, depth));
        f.model.detachLaneGenerator (Lane::delay); // not this side's: stays
        f.model.setDelayEditSide (0);
        f.model.setDelaySplit (false);
        EXPECT_TRUE (f.model.getLaneGenerator (Lane::delay, cycles, depth)); // survives joining from the left
    }
    {
        LaneFixture f;
        f.model.setDelaySplit (true);
        f.model.setLaneGenerator (Lane::delay, 2, 0.8f);
        f.model.setDelayEditSide (1);
        f.model.setDelaySplit (false); // joining from the right detaches it
        // Shape -1 shows that no generator is attached after the join.
        EXPECT_EQ (f.model.getLaneGeneratorShape (Lane::delay), -1);
    }
}

TEST (DelayMorph, CaptureClearAndSlots)
{
    LaneFixture f;
    f.fillLane (Lane::delay, 0.4f);
    f.target.clearRecords();
    // Capturing uploads both slots at once instead of marking the lane dirty.
    f.model.captureMorphTarget (Lane::delay);
    EXPECT_TRUE (f.model.hasMorphTarget (Lane::delay));
    EXPECT_EQ (f.model.getState().delay.dirty.load(), 0);
    ASSERT_EQ (f.target.delay2048.size(), 2u);

    f.fillLane (Lane::delay, 0.6f);
    // Refilling after the capture makes live and target differ.
    EXPECT_TRUE (f.model.morphTargetDiffers (Lane::delay));
    f.target.clearRecords();
    f.model.flushDirtyLanes();
    ASSERT_EQ (f.target.delay2048.size(), 2u);
    EXPECT_NEAR (f.target.delay2048[0].values[500], 0.6f, 1.0e-6f); // slot A live
    EXPECT_NEAR (f.target.delay2048[1].values[500], 0.4f, 1.0e-6f); // slot B target

    f.target.clearRecords();
    f.model.clearMorphTarget (Lane::delay);
    EXPECT_FALSE (f.model.hasMorphTarget (Lane::delay));
    // Clearing uploads the live table into both slots, so they match.
    EXPECT_EQ (f.target.delay2048[0].values, f.target.delay2048[1].values);

    // Nothing is captured while split.
    f.model.setDelaySplit (true);
    f.model.captureMorphTarget (Lane::delay);
    EXPECT_FALSE (f.model.hasMorphTarget (Lane::delay));
    // With no target, morphTargetDiffers is false as well.
    EXPECT_FALSE (f.model.morphTargetDiffers (Lane::delay));
}

TEST (DelayReset, BackToTheDefaultCurve)
{
    LaneFixture f;
    f.fillLane (Lane::delay, 0.1f);
    f.model.setDelaySplit (true);
    f.model.setDelayEditSide (1);
    f.target.setParameter (ParamId::tilt, 0.3f);
    // The fill, split, right side and tilt 0.3 give reset something to undo on every front.
    f.target.clearRecords();

    f.model.resetDelayLane();

    const auto& d = f.model.getState().delay;
    float expected[128];
    fillDefaultDelayCurve (expected, -1.0f, 0.2f);
    EXPECT_FALSE (f.model.isDelaySplit());
    EXPECT_EQ (f.model.getDelayEditSide(), 0);
    // Reset writes the default curve of -1, 0.2, joins, selects side 0, and makes right and target
    // equal to live.
    EXPECT_EQ (d.live[64], expected[64]);
    EXPECT_EQ (d.right, d.live);
    EXPECT_EQ (d.morphTarget, d.live);
    EXPECT_TRUE (f.model.isLaneDrawn (Lane::delay));
    // The lane is uploaded straight away to both slots rather than left dirty, and tilt and curve
    // return to 0 and 1.
    EXPECT_EQ (d.dirty.load(), 0);
    EXPECT_EQ (f.target.parameter (ParamId::tilt), 0.0f);
    EXPECT_EQ (f.target.parameter (ParamId::curve), 1.0f);
    EXPECT_EQ (f.target.delay2048.size(), 2u);
}

TEST (DelayNodes, FitOnUndrawnLaneUsesTheParameterDefault)
{
    LaneFixture f;
    // The lane is undrawn with an all-zero table, so the fit must use the rendered default (a ramp
    // from tilt 1 and curve 1), not the stored zeros. Two nodes suffice for it.
    f.model.getState().delay.drawn.store (0);
    f.model.getState().delay.live.fill (0.0f);
    f.target.setParameter (ParamId::tilt, 1.0f);
    f.target.setParameter (ParamId::curve, 1.0f);
    f.model.fitNodesToTable (Lane::delay);
    EXPECT_NEAR (f.model.getState().delay.live[127], 1.0f, 1.0e-6f);
    EXPECT_EQ (f.model.getNodeCount (Lane::delay), 2);

    // Split: NODES fits both sides.
    LaneFixture g;
    g.model.setDelaySplit (true);
    g.model.setDelayEditSide (1);
    g.fillLane (Lane::delay, 0.25f);
    // Turning nodes on while split fits both sides; the count is read from the side being edited,
    // and that side stays selected.
    g.model.setNodesMode (Lane::delay, true);
    EXPECT_TRUE (g.model.isNodesMode (Lane::delay));
    EXPECT_EQ (g.model.getNodeCount (Lane::delay), 2); // right side
    EXPECT_EQ (g.model.getDelayEditSide(), 1);
    // Two nodes reproduce the flat 0.25 right table.
    EXPECT_TRUE (g.model.nodesReproduceTable (Lane::delay));
}
