/*
 * Checks applyFactoryProgramCurves, which writes a factory program's Delay lane and its ramp lanes
 * into a LaneModel, against tables filled by the same factory fill functions. Each LaneFixture
 * pairs a model with a target that records uploads and withdrawals. messUp first leaves
 * generators, node mode, morph targets, brush strokes, a split, an edit side, a node count and a
 * dirty flag behind, so every check shows what a program clears. The tests cover all 121 programs,
 * four in detail, repeated application, and the depth limit that decides whether a ramp lane
 * counts as drawn.
 */
#include "support/LaneFakes.h"

#include "model/DelayLane.h"
#include "model/LaneGenerator.h"
#include "processor/FactoryProgramCurves.h"
#include "processor/FactoryPrograms.h"

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::LaneFixture;

namespace
{
/** Leaves every kind of curve state behind that a program must clear. */
void messUp (LaneFixture& f)
{
    // Every lane, the Delay lane included, gets a generator, node mode, a morph target and a brush
    // stroke.
    for (auto lane : vesk::allLanes)
    {
        f.model.setLaneGenerator (lane, 3, 0.7f);
        f.model.setNodesMode (lane, true);
        f.model.captureMorphTarget (lane);
        f.model.brushLane (lane, 7, 0.1f, 1.0f);
    }

    f.model.setDelaySplit (true);
    f.model.setDelayEditSide (1);
    // Written straight into the state rather than through a model setter, so a stale node count
    // shows too.
    f.model.getState().nodeCurves[LaneState::rightNodeCurve].count = 5;
    f.model.getState().delay.dirty.store (1);
}

LaneTable expectedRamp (const FactoryLaneRamp& ramp, bool centred)
{
    // Starts from a zeroed table; the test below uses the centred fill for Pan and LR and the tilt
    // fill for the other ramp lanes.
    LaneTable t {};

    if (centred)
        fillFactoryCentredRamp (t.data(), ramp.tilt, ramp.depth);
    else
        fillFactoryTiltRamp (t.data(), ramp.tilt, ramp.depth);

    return t;
}
} // namespace

TEST (FactoryProgramCurves, EveryProgramGivesItsShapesAndFlags)
{
    ASSERT_EQ (getNumFactoryPrograms(), 121);

    for (int index = 0; index < getNumFactoryPrograms(); ++index)
    {
        SCOPED_TRACE (getFactoryProgramName (index).toStdString());
        const auto& p = *getFactoryProgram (index);
        LaneFixture f;
        messUp (f);
        const int version = f.model.getCurveVersion();
        // Clears the uploads messUp made, so only the program's own uploads and withdrawals are
        // counted.
        f.target.clearRecords();

        applyFactoryProgramCurves (f.model, p);

        const auto& st = f.model.getState();
        // Any application must move the curve version past its earlier value.
        EXPECT_GT (f.model.getCurveVersion(), version);

        for (const auto& nc : st.nodeCurves)
        {
            EXPECT_EQ (nc.count, 0);
            EXPECT_EQ (nc.nodesMode, 0);
        }

        for (const auto& g : st.generators)
            EXPECT_EQ (g.active, 0);

        // Delay lane
        const auto& d = st.delay;
        LaneTable live {}, target {};

        // A shape above 0 builds the live curve from that shape, and a target shape of -1 makes
        // the morph target equal to it. Shape 0 builds the live curve from tilt and curve, with
        // the same target.
        if (p.delayShape > 0)
        {
            fillFactoryCurve (live.data(), p.delayShape, p.delayShapeAmount);

            if (p.delayTargetShape >= 0)
                fillFactoryCurve (target.data(), p.delayTargetShape, p.delayTargetAmount);
            else
                target = live;
        }
        else
        {
            fillDefaultDelayCurve (live.data(), p.delayTilt, p.delayCurve);
            target = live;
        }

        EXPECT_EQ (d.split, 0);
        EXPECT_EQ (d.editSide, 0);
        EXPECT_TRUE (f.model.isLaneDrawn (Lane::delay));
        EXPECT_EQ (d.dirty.load(), 0);
        EXPECT_EQ (d.live, live);
        EXPECT_EQ (d.right, live);
        EXPECT_EQ (d.morphTarget, target);
        // A morph target exists only for a shaped Delay curve whose target shape is 0 or more.
        EXPECT_EQ (f.model.hasMorphTarget (Lane::delay), p.delayShape > 0 && p.delayTargetShape >= 0);
        // Exactly two 2048-point Delay slot uploads go out, and no side upload, for every program.
        ASSERT_EQ (f.target.delay2048.size(), 2u);
        EXPECT_TRUE (f.target.delaySides.empty());

        // Lanes 1..8
        struct LaneCase
        {
            Lane lane;
            const FactoryLaneRamp* ramp; // null: always reset
            bool centred;
        };

        const LaneCase lanes[] = {
            { Lane::feedback, &p.feedbackLane, false },
            { Lane::level, &p.levelLane, false },
            { Lane::shimmer, &p.shimmerLane, false },
            { Lane::mod, &p.modLane, false },
            { Lane::pan, &p.panLane, true },
            { Lane::lr, &p.lrLane, true },
            { Lane::width, nullptr, false },
            { Lane::speed, nullptr, false },
        };

        for (const auto& c : lanes)
        {
            SCOPED_TRACE ("lane " + std::to_string (toIndex (c.lane)));
            const auto& curves = st.curves (c.lane);
            EXPECT_FALSE (f.model.hasMorphTarget (c.lane));
            EXPECT_EQ (curves.morphTarget, curves.live);
            // A ramp counts only with depth strictly above 0.0001, so depth 0.0001 leaves the lane
            // undrawn.
            const bool shaped = c.ramp != nullptr && c.ramp->depth > 0.0001f;
            EXPECT_EQ (f.model.isLaneDrawn (c.lane), shaped);

            if (shaped)
            {
                EXPECT_EQ (curves.live, expectedRamp (*c.ramp, c.centred));
                // A drawn lane is uploaded exactly once.
                EXPECT_EQ (f.target.uploadsOfLane (c.lane), 1);
            }
            else
            {
                for (float v : curves.live)
                    ASSERT_EQ (v, laneDefaultValue (c.lane));

                // An undrawn lane holds its default in every point, is not uploaded, and is listed
                // among the withdrawn lanes.
                EXPECT_EQ (f.target.uploadsOfLane (c.lane), 0);
                EXPECT_NE (std::find (f.target.clearedLanes.begin(), f.target.clearedLanes.end(), c.lane), f.target.clearedLanes.end());
            }
        }
    }
}

TEST (FactoryProgramCurves, FourProgramsInFull)
{
    {
        LaneFixture f; // "Synced Throw": Delay curve from its tilt and curve
        applyFactoryProgramCurves (f.model, *getFactoryProgram (0));
        float expected[128];
        fillDefaultDelayCurve (expected, -0.22f, 1.15f);
        // Index 0 is Synced Throw, whose record has delayTilt -0.22 and delayCurve 1.15; one point
        // of the default Delay curve is compared.
        EXPECT_EQ (f.model.getState().delay.live[40], expected[40]);
        EXPECT_FALSE (f.model.hasMorphTarget (Lane::delay));
    }
    {
        LaneFixture f; // "Curve Sweep": V shape 0.8 with a bell target 0.85
        applyFactoryProgramCurves (f.model, *getFactoryProgram (65));
        const auto& d = f.model.getState().delay;
        // The V shape at amount 0.8 starts at 0.8 at point 0.
        EXPECT_NEAR (d.live[0], 0.8f, 1.0e-6f);
        // For the bell target at point 64, (64/127 − 0.5)/0.1 ≈ 0.039, so the point is 0.85 ×
        // exp(−0.5 × 0.039²) ≈ 0.849.
        EXPECT_NEAR (d.morphTarget[64], 0.85f * std::exp (-0.5f * std::pow ((64.0f / 127.0f - 0.5f) / 0.1f, 2.0f)), 1.0e-6f);
        EXPECT_TRUE (f.model.hasMorphTarget (Lane::delay));
    }
    {
        LaneFixture f; // "Band Panorama": Pan ramp, direction 1, depth 0.8
        applyFactoryProgramCurves (f.model, *getFactoryProgram (96));
        const auto& pan = f.model.getState().curves (Lane::pan).live;
        // A centred ramp with direction 1 and depth 0.8 runs from 0.5 to 0.5 + 0.5 × 0.8 = 0.9.
        EXPECT_EQ (pan[0], 0.5f);
        EXPECT_NEAR (pan[127], 0.9f, 1.0e-6f);
        EXPECT_TRUE (f.model.isLaneDrawn (Lane::pan));
        EXPECT_FALSE (f.model.isLaneDrawn (Lane::lr));
    }
    {
        LaneFixture f; // "Detuned Phantom": Mod tilt 0.5, depth 0.45
        applyFactoryProgramCurves (f.model, *getFactoryProgram (115));
        const auto& mod = f.model.getState().curves (Lane::mod).live;
        // A tilt ramp with tilt 0.5 and depth 0.45 starts at 1 − 0.225 = 0.775 and ends at 1.
        EXPECT_NEAR (mod[0], 1.0f - 0.5f * 0.45f, 1.0e-6f);
        EXPECT_EQ (mod[127], 1.0f);
        EXPECT_TRUE (f.model.isLaneDrawn (Lane::mod));
    }
}

TEST (FactoryProgramCurves, ApplyingTwiceGivesTheSameCurves)
{
    // a gets program 96 once on a fresh model. b gets the mess, then program 12, then 96, so equal
    // curves show that the mess and program 12 leave nothing in them.
    LaneFixture a, b;
    applyFactoryProgramCurves (a.model, *getFactoryProgram (96));
    messUp (b);
    applyFactoryProgramCurves (b.model, *getFactoryProgram (12));
    applyFactoryProgramCurves (b.model, *getFactoryProgram (96));

    const auto& sa = a.model.getState();
    const auto& sb = b.model.getState();
    EXPECT_EQ (sa.delay.live, sb.delay.live);
    EXPECT_EQ (sa.delay.morphTarget, sb.delay.morphTarget);

    // The first eight lane slots are compared by live curve and drawn flag.
    for (int s = 0; s < 8; ++s)
    {
        EXPECT_EQ (sa.lanes[(size_t) s].live, sb.lanes[(size_t) s].live);
        EXPECT_EQ (sa.lanes[(size_t) s].drawn.load(), sb.lanes[(size_t) s].drawn.load());
    }
}

TEST (FactoryProgramCurves, DepthThreshold)
{
    struct Case
    {
        float depth;
        bool drawn;
    };

    // 0.0001 is the limit itself and stays undrawn; 0.00011, just above it, is drawn.
    for (auto c : { Case { 0.0f, false }, Case { 0.0001f, false }, Case { 0.00011f, true }, Case { 1.0f, true } })
    {
        auto program = *getFactoryProgram (0);
        program.feedbackLane = { 0.5f, c.depth };
        // LR takes the centred ramp, so the limit is checked for both fills.
        program.lrLane = { -1.0f, c.depth };
        LaneFixture f;
        applyFactoryProgramCurves (f.model, program);
        EXPECT_EQ (f.model.isLaneDrawn (Lane::feedback), c.drawn) << c.depth;
        EXPECT_EQ (f.model.isLaneDrawn (Lane::lr), c.drawn) << c.depth;
    }
}
