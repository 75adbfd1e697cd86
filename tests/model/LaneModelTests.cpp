/*
 * Checks how the lane model turns its 128-point lane tables into what the engines receive, and how
 * its edits change those tables. A LaneFixture joins the model to a fake target that records every
 * upload, clear and reset and serves the parameters. Flushing dirty lanes maps each table onto
 * 1025 FFT bins on a log frequency axis at the target's sample rate. Uploads happen in storage
 * order, and non-finite data is sanitised on the way out. Other cases cover brushing, morph
 * blending, resets, table writes, offset drags, spectrum following and the morph refresh that runs
 * under a try of the lane lock.
 */
#include "support/LaneFakes.h"

#include "model/LaneGenerator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
using vesk::test::LaneFixture;

namespace
{
// Expected x of FFT bin k for a 2048-point transform. The bin frequency is rounded to float as the
// model does, held at 20 Hz or above, and placed on a log axis over the factor-1000 span from 20
// Hz. For example, k = 1 at 44100 Hz is 21.53 Hz, which gives log(1.0767) / log(1000) ≈ 0.0107.
double expectedBinX (int k, double rate)
{
    const double f = std::max ((double) (float) (k * rate / 2048.0), 20.0);
    return std::clamp (std::log (f / 20.0) / std::log (1000.0), 0.0, 1.0);
}
} // namespace

// A rising ramp (value = x) makes each uploaded value equal the x at which the bin samples the
// lane, so the upload shows the bin positions directly.
TEST (LaneUpload, BinPositionsFollowTheLogAxisAtTheSampleRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        LaneFixture f;
        f.target.sampleRate = rate;
        f.rampLane (Lane::feedback); // value == x everywhere
        f.target.clearRecords();
        f.model.flushDirtyLanes();

        const auto* up = f.target.lastUploadOfLane (Lane::feedback);
        ASSERT_NE (up, nullptr);
        // 1025 values are one per bin from 0 to 1024 of a 2048-point transform.
        ASSERT_EQ (up->values.size(), 1025u);

        for (int k = 0; k < 1025; ++k)
            ASSERT_NEAR (up->values[(size_t) k], expectedBinX (k, rate), 2.0e-5) << "rate " << rate << " bin " << k;
    }
}

// At 44100 Hz bin 928 is 19982.8 Hz, still under the 20 kHz top, while bin 929 is 20004.3 Hz; from
// there on every bin reads the lane's last point.
TEST (LaneUpload, EdgeBinsAt44100)
{
    LaneFixture f;
    f.rampLane (Lane::feedback);
    f.target.clearRecords();
    f.model.flushDirtyLanes();
    const auto& v = f.target.lastUploadOfLane (Lane::feedback)->values;

    EXPECT_EQ (v[0], 0.0f);
    EXPECT_NEAR (v[1], 0.010693, 1.0e-5);
    EXPECT_LT (v[928], 1.0f);

    for (int k = 929; k <= 1024; ++k)
        EXPECT_EQ (v[(size_t) k], 1.0f) << k;
}

// In all four cases the Speed upload is 4 * (lane - 0.5), so 0.75 maps to 1 and the ends map to -2
// and +2.
TEST (LaneUpload, SpeedMapping)
{
    struct Case
    {
        float lane, uploaded;
    };

    for (auto c : { Case { 0.75f, 1.0f }, Case { 0.5f, 0.0f }, Case { 0.0f, -2.0f }, Case { 1.0f, 2.0f } })
    {
        LaneFixture f;
        f.fillLane (Lane::speed, c.lane);
        f.target.clearRecords();
        f.model.flushDirtyLanes();
        const auto* up = f.target.lastUploadOfLane (Lane::speed);
        ASSERT_NE (up, nullptr);

        for (float v : up->values)
            ASSERT_EQ (v, c.uploaded) << c.lane;
    }
}

// The Delay lane uploads two slots, one for the live curve and one for the morph target, each at
// 1025, 513 and 257 points.
TEST (LaneUpload, DelaySlotsCarry1025And513And257Points)
{
    LaneFixture f;
    f.rampLane (Lane::delay);
    f.target.clearRecords();
    f.model.flushDirtyLanes();

    ASSERT_EQ (f.target.delay2048.size(), 2u);
    ASSERT_EQ (f.target.delay1024.size(), 2u);
    ASSERT_EQ (f.target.delay512.size(), 2u);

    for (int s = 0; s < 2; ++s)
    {
        const auto& full = f.target.delay2048[(size_t) s];
        const auto& half = f.target.delay1024[(size_t) s];
        const auto& quarter = f.target.delay512[(size_t) s];
        EXPECT_EQ (full.index, s);
        EXPECT_EQ (half.index, s);
        EXPECT_EQ (quarter.index, s);
        ASSERT_EQ (full.values.size(), 1025u);

        // The 513-point and 257-point versions take every second and every fourth point of the
        // full one, so all three sample the same bins.
        for (int j = 0; j < 513; ++j)
            ASSERT_EQ (half.values[(size_t) j], full.values[(size_t) (2 * j)]);

        for (int j = 0; j < 257; ++j)
            ASSERT_EQ (quarter.values[(size_t) j], full.values[(size_t) (4 * j)]);

        for (int k = 0; k < 1025; ++k)
            ASSERT_NEAR (full.values[(size_t) k], expectedBinX (k, 44100.0), 1.0e-4);
    }

    // Without a morph target both slots carry the same curve.
    EXPECT_EQ (f.target.delay2048[0].values, f.target.delay2048[1].values);
    // A Delay upload also asks the target for one step refresh.
    EXPECT_EQ (f.target.stepRefreshes, 1);
}

// Uploads follow storage order, not edit order; the brushes below run in a different order from
// the expected list.
TEST (LaneUpload, OneUploadPerDirtyFlagInStorageOrder)
{
    LaneFixture f;

    for (int i = 0; i < 10; ++i)
        f.model.brushFeedbackLane (i, 0.3f, 1.0f);

    for (auto lane : { Lane::speed, Lane::width, Lane::lr, Lane::mod, Lane::shimmer, Lane::level, Lane::pan })
        f.model.brushLane (lane, 5, 0.2f, 0.5f);

    f.target.clearRecords();
    f.model.flushDirtyLanes();

    ASSERT_EQ (f.target.laneCurves.size(), 8u);
    const Lane order[8] = { Lane::feedback, Lane::level, Lane::pan, Lane::shimmer, Lane::mod, Lane::lr, Lane::width, Lane::speed };

    for (int s = 0; s < 8; ++s)
        EXPECT_EQ (f.target.laneCurves[(size_t) s].index, toIndex (order[s]));

    // The Delay lane was not edited, so it is not dirty and gets no upload.
    EXPECT_TRUE (f.target.delay2048.empty());
    EXPECT_EQ (f.target.stepRefreshes, 1); // after the Speed upload

    f.target.clearRecords();
    // Flushing clears the dirty flags, so a second flush with no edits uploads nothing.
    f.model.flushDirtyLanes();
    EXPECT_TRUE (f.target.laneCurves.empty());
}

// A brush moves a point by strength times the gap to the brushed value. Strength 0 leaves the
// point as it was but still marks the lane drawn and dirty.
TEST (LaneBrush, StrengthBlendsAndSetsFlags)
{
    LaneFixture f;
    auto& c = f.model.getState().curves (Lane::feedback);
    ASSERT_FALSE (f.model.isLaneDrawn (Lane::feedback));

    f.model.brushFeedbackLane (10, 0.0f, 0.0f);
    EXPECT_TRUE (f.model.isLaneDrawn (Lane::feedback));
    EXPECT_EQ (c.dirty.load(), 1);
    EXPECT_EQ (c.live[10], 1.0f);

    f.model.brushFeedbackLane (10, 0.0f, 0.25f);
    // Worked: 1.0 + 0.25 * (0.0 - 1.0) = 0.75.
    EXPECT_FLOAT_EQ (c.live[10], 0.75f);

    f.model.brushFeedbackLane (11, 7.0f, 1.0f); // value clamped
    EXPECT_EQ (c.live[11], 1.0f);

    f.model.brushFeedbackLane (12, std::nanf (""), 1.0f);
    EXPECT_EQ (c.live[12], 0.0f);

    // Indices outside 0..127 are ignored and do not bump the curve version.
    const int version = f.model.getCurveVersion();
    f.model.brushFeedbackLane (128, 0.0f, 1.0f);
    f.model.brushFeedbackLane (-1, 0.0f, 1.0f);
    EXPECT_EQ (f.model.getCurveVersion(), version);
}

// With a morph target captured, the morph parameter blends from the live curve (0) to the target
// (1), both in renders and in uploads.
TEST (LaneRender, MorphTargetBlendAndRenderCount)
{
    LaneFixture f;
    f.fillLane (Lane::shimmer, 0.2f);
    f.model.captureMorphTarget (Lane::shimmer);
    f.fillLane (Lane::shimmer, 0.8f);
    EXPECT_TRUE (f.model.morphTargetDiffers (Lane::shimmer));

    float out[5];
    f.target.setParameter (ParamId::morphShim, 1.0f);
    f.model.renderShimmerLane (out, 5);

    for (float v : out)
        EXPECT_EQ (v, 0.2f);

    f.target.clearRecords();
    f.model.uploadShimmerLane();

    for (float v : f.target.lastUploadOfLane (Lane::shimmer)->values)
        ASSERT_EQ (v, 0.2f);

    f.target.setParameter (ParamId::morphShim, 0.0f);
    f.model.renderShimmerLane (out, 5);

    for (float v : out)
        EXPECT_EQ (v, 0.8f);

    // Missing morph parameter reads as 0.
    f.target.removeParameter (ParamId::morphShim);
    // A fresh fixture with no morph parameter: the amount then reads as 0 and the live 0.8 is
    // rendered.
    LaneFixture g;
    g.target.removeParameter (ParamId::morphShim);
    g.fillLane (Lane::shimmer, 0.2f);
    g.model.captureMorphTarget (Lane::shimmer);
    g.fillLane (Lane::shimmer, 0.8f);
    g.model.renderShimmerLane (out, 5);
    EXPECT_EQ (out[0], 0.8f);

    // count 1 renders x = 0, count 0 writes nothing
    g.rampLane (Lane::width);
    out[0] = -1.0f;
    // With a count of 1 only the point at x = 0 is rendered; the ramp gives 0 there.
    g.model.renderLaneCurve (Lane::width, out, 1, false, false);
    EXPECT_EQ (out[0], 0.0f);
    out[0] = -1.0f;
    g.model.renderLaneCurve (Lane::width, out, 0, false, false);
    EXPECT_EQ (out[0], -1.0f);
}

// A stored target that differs is not reported until the lane's drawn flag is set.
TEST (LaneRender, MorphTargetDiffersNeedsDrawnLane)
{
    LaneFixture f;
    auto& c = f.model.getState().curves (Lane::mod);
    c.hasMorphTarget = 1;
    c.morphTarget.fill (0.1f);
    EXPECT_FALSE (f.model.morphTargetDiffers (Lane::mod));
    c.drawn.store (1);
    EXPECT_TRUE (f.model.morphTargetDiffers (Lane::mod));
}

// While a story is driving the Speed lane its value replaces the curve; with the ignore flag set
// the lane's own default of 0.75 is rendered.
TEST (LaneRender, SpeedFollowsPlayingStoryUnlessIgnored)
{
    LaneFixture f;
    f.target.storyLane = Lane::speed;
    f.target.storyValue = 0.3f;
    float out[3];
    f.model.renderSpeedLane (out, 3, false);
    EXPECT_EQ (out[2], 0.3f);
    f.model.renderSpeedLane (out, 3, true);
    EXPECT_EQ (out[2], 0.75f);
}

// A reset restores the default to both the live table and the morph target, drops the target and
// the nodes, and bumps the version once. It tells the target to clear only this lane, and for
// Speed alone it also asks for a speed reset.
TEST (LaneReset, RestoresDefaultsAndClearsEnginePointers)
{
    LaneFixture f;
    f.fillLane (Lane::speed, 0.1f);
    f.model.captureMorphTarget (Lane::speed);
    f.model.setNodesMode (Lane::speed, true);
    f.model.setLaneGenerator (Lane::speed, 3, 0.5f);
    const int version = f.model.getCurveVersion();
    f.target.clearRecords();

    f.model.resetSpeedLane();

    const auto& c = f.model.getState().curves (Lane::speed);
    EXPECT_FALSE (f.model.isLaneDrawn (Lane::speed));
    EXPECT_FALSE (f.model.hasMorphTarget (Lane::speed));
    EXPECT_EQ (c.live[0], 0.75f);
    EXPECT_EQ (c.morphTarget[127], 0.75f);
    EXPECT_EQ (f.model.getNodeCount (Lane::speed), 0);
    EXPECT_FALSE (f.model.isNodesMode (Lane::speed));
    EXPECT_EQ (f.model.getCurveVersion(), version + 1);
    EXPECT_EQ (f.target.clearedLanes, std::vector<Lane> { Lane::speed });
    EXPECT_EQ (f.target.speedResets, 1);
    // The generator set above stays attached through the reset.
    EXPECT_EQ (f.model.getLaneGeneratorShape (Lane::speed), shapeSine); // a reset keeps the generator

    f.target.clearRecords();
    f.model.resetPanLane();
    EXPECT_EQ (f.target.speedResets, 0);
    // Pan resets to 0.5, and resetting a lane other than Speed asks for no speed reset.
    EXPECT_EQ (f.model.getState().curves (Lane::pan).live[3], 0.5f);
}

// Writing a whole table leaves nodes mode, clears the nodes, detaches the generator (shape -1) and
// clamps each value, with NaN stored as 0.
TEST (LaneTable, SetLaneTableLeavesBrushModeWithoutGenerator)
{
    LaneFixture f;
    f.rampLane (Lane::level);
    f.model.setNodesMode (Lane::level, true);
    ASSERT_TRUE (f.model.isNodesMode (Lane::level));
    f.model.setLaneGenerator (Lane::level, 2, 1.0f);

    float values[128];

    for (int i = 0; i < 128; ++i)
        values[i] = i % 2 == 0 ? 2.0f : -1.0f;

    values[5] = std::nanf ("");
    const int version = f.model.getCurveVersion();
    f.model.setLaneTable (Lane::level, values);

    EXPECT_FALSE (f.model.isNodesMode (Lane::level));
    EXPECT_EQ (f.model.getNodeCount (Lane::level), 0);
    EXPECT_EQ (f.model.getLaneGeneratorShape (Lane::level), -1);
    EXPECT_EQ (f.model.getCurveVersion(), version + 1);
    EXPECT_EQ (f.model.laneTable (Lane::level)[0], 1.0f);
    EXPECT_EQ (f.model.laneTable (Lane::level)[1], 0.0f);
    EXPECT_EQ (f.model.laneTable (Lane::level)[5], 0.0f);
}

// The applied offset is rounded to the step when the step is nonzero, then limited so the curve
// stays within 0..1. Worked: 0.26 with step 0.1 becomes 0.3; from a fill of 0.9 at most 1 - 0.9 =
// 0.1 can be applied.
TEST (LaneOffsetDrag, SnapsAndStaysInsideTheRange)
{
    struct Case
    {
        float fill, delta, step, applied;
    };

    const Case cases[] = {
        { 0.5f, 0.26f, 0.1f, 0.3f },
        { 0.5f, 0.26f, 0.0f, 0.26f },
        { 0.9f, 0.26f, 0.1f, 0.1f }, // limited by 1 - max
        { 0.2f, -0.5f, 0.0f, -0.2f }, // limited by -min
    };

    for (auto c : cases)
    {
        LaneFixture f;
        f.fillLane (Lane::width, c.fill);
        f.model.beginLaneOffsetDrag (Lane::width);
        const float applied = f.model.dragLaneOffset (Lane::width, c.delta, c.step);
        EXPECT_NEAR (applied, c.applied, 1.0e-6f);
        EXPECT_NEAR (f.model.laneTable (Lane::width)[64], c.fill + c.applied, 1.0e-6f);
    }

    // A curve touching 0 and 1 cannot move.
    LaneFixture f;
    f.rampLane (Lane::width);
    f.model.beginLaneOffsetDrag (Lane::width);
    EXPECT_EQ (f.model.dragLaneOffset (Lane::width, 0.3f, 0.0f), 0.0f);
    EXPECT_EQ (f.model.dragLaneOffset (Lane::width, -0.3f, 0.0f), 0.0f);
}

// The flat fill gives two nodes in nodes mode; the drag moves the nodes and the table is drawn
// again from them.
TEST (LaneOffsetDrag, MovesNodesInNodesMode)
{
    LaneFixture f;
    f.rampLane (Lane::pan);
    f.fillLane (Lane::pan, 0.4f);
    f.model.setNodesMode (Lane::pan, true);
    ASSERT_EQ (f.model.getNodeCount (Lane::pan), 2);
    f.model.beginLaneOffsetDrag (Lane::pan);
    f.model.dragLaneOffset (Lane::pan, 0.2f, 0.0f);
    float x, y;
    ASSERT_TRUE (f.model.getNode (Lane::pan, 1, x, y));
    EXPECT_NEAR (y, 0.6f, 1.0e-6f);
    EXPECT_NEAR (f.model.laneTable (Lane::pan)[40], 0.6f, 1.0e-6f);
}

// Each case uses a fresh fixture, and the morph parameter is looked up per lane through
// laneMorphParameterId.
TEST (LaneOffsetDrag, MorphedLaneIsBlendedOnce)
{
    // Live 0.6, target 0.2, morph 0.5: the lane shows and plays 0.4, before and during the drag.
    for (auto lane : { Lane::delay, Lane::feedback, Lane::speed })
    {
        LaneFixture f;
        f.fillLane (lane, 0.2f);
        f.model.captureMorphTarget (lane);
        f.fillLane (lane, 0.6f);
        f.target.setParameter (laneMorphParameterId (lane), 0.5f);

        float out[128];
        const auto shown = [&]
        {
            f.model.renderLaneCurve (lane, out, 128, true, true);
            return out[64];
        };

        ASSERT_NEAR (shown(), 0.4f, 1.0e-6f) << lane;
        f.model.beginLaneOffsetDrag (lane);
        EXPECT_NEAR (shown(), 0.4f, 1.0e-6f) << "lane " << lane << " after the press";

        // Only the live curve moves: it goes 0.6 to 0.7 and the shown blend is 0.5 * 0.7 + 0.5 *
        // 0.2 = 0.45.
        EXPECT_NEAR (f.model.dragLaneOffset (lane, 0.1f, 0.0f), 0.1f, 1.0e-6f) << lane;
        EXPECT_NEAR (f.model.laneTable (lane)[64], 0.7f, 1.0e-6f) << lane;
        EXPECT_NEAR (shown(), 0.45f, 1.0e-6f) << lane;

        // The bound is the live curve's own top, not the blend's.
        EXPECT_NEAR (f.model.dragLaneOffset (lane, 0.9f, 0.0f), 0.4f, 1.0e-6f) << lane;
        EXPECT_NEAR (shown(), 0.6f, 1.0e-6f) << lane;
        EXPECT_TRUE (f.model.hasMorphTarget (lane)) << lane;

        if (lane == Lane::delay)
        {
            // The engines blend the two slots themselves: slot A carries the live curve alone.
            f.target.clearRecords();
            f.model.flushDirtyLanes();
            ASSERT_EQ (f.target.delay2048.size(), 2u);
            // Point 500 of the 1025-point upload: slot A holds the dragged live 1.0 and slot B the
            // target 0.2.
            EXPECT_NEAR (f.target.delay2048[0].values[500], 1.0f, 1.0e-6f);
            EXPECT_NEAR (f.target.delay2048[1].values[500], 0.2f, 1.0e-6f);
        }
    }
}

// Each spectrum bin becomes log10(1 + v) / 3.2 and is then smoothed 1-2-1. A single 999 bin gives
// a peak of 3 / 3.2, half of which stays at its own point and a quarter of which goes to each
// neighbour; a NaN bin reads 0.
TEST (LaneFollowSpectrum, LogScaledAndSmoothed)
{
    LaneFixture f;

    for (int i = 0; i < 128; ++i)
        f.target.spectrum[(size_t) i] = i == 64 ? 999.0f : 0.0f;

    f.target.spectrum[10] = std::nanf ("");
    f.model.followSpectrum (Lane::mod);
    const float* t = f.model.laneTable (Lane::mod);
    const float peak = std::log10 (1000.0f) / 3.2f;
    EXPECT_NEAR (t[64], 0.5f * peak, 1.0e-6f);
    EXPECT_NEAR (t[63], 0.25f * peak, 1.0e-6f);
    EXPECT_EQ (t[10], 0.0f);
    EXPECT_TRUE (f.model.isLaneDrawn (Lane::mod));
}

TEST (LaneFollowSpectrum, NothingAboveTheFloorLeavesTheLaneAndTheModifiersAlone)
{
    // Silence, and a spectrum whose followed table stays within 1 % of the bottom, are refused
    // (the Delay lane's modifiers are not baked either); the first spectrum above it is followed.
    const std::pair<float, bool> levels[] = { { 0.0f, false }, { 0.07f, false }, { 0.09f, true } };

    for (const auto& [level, followed] : levels)
    {
        LaneFixture f;
        f.rampLane (Lane::delay);
        f.target.setParameter (ParamId::tilt, 0.5f);
        f.target.spectrum.fill (level);
        const LaneTable before = f.model.getState().delay.live;
        const int version = f.model.getCurveVersion();

        EXPECT_EQ (f.model.followSpectrum (Lane::delay), followed) << level;
        EXPECT_EQ (f.model.getState().delay.live == before, ! followed) << level;
        EXPECT_EQ (f.model.getCurveVersion() == version, ! followed) << level;
        // A followed spectrum on the Delay lane also returns the tilt modifier to 0; a refused one
        // leaves it at 0.5.
        EXPECT_EQ (f.target.parameter (ParamId::tilt), followed ? 0.0f : 0.5f) << level;
    }
}

// Only lanes with a morph target are uploaded again, and only when their morph amount has moved
// since the last refresh.
TEST (LaneMorphRefresh, ReuploadsOnlyLanesWithTargetsWhenAmountMoves)
{
    LaneFixture f;
    f.fillLane (Lane::feedback, 0.5f);
    f.model.captureMorphTarget (Lane::feedback);
    f.model.refreshMorphedLanes(); // first call sees every amount as new
    f.target.clearRecords();

    f.model.refreshMorphedLanes();
    EXPECT_TRUE (f.target.laneCurves.empty());

    f.target.setParameter (ParamId::morphFb, 0.5f);
    f.target.setParameter (ParamId::morphPan, 0.5f);
    // Pan's amount moved too, but Pan has no target, so only Feedback is uploaded.
    f.model.refreshMorphedLanes();
    ASSERT_EQ (f.target.laneCurves.size(), 1u);
    EXPECT_EQ (f.target.laneCurves[0].index, toIndex (Lane::feedback));

    // A held lock skips the work.
    f.target.clearRecords();
    f.target.setParameter (ParamId::morphFb, 0.7f);
    // tryEnter fails while the lock is held, even by the same thread, so holding it here makes the
    // refresh skip its work.
    f.lock.enter();
    f.model.refreshMorphedLanes();
    f.lock.exit();
    EXPECT_TRUE (f.target.laneCurves.empty());
}

// Feedback is filled with NaN and infinity, the Delay live curve with NaN, a Speed node with NaN
// fields, and the Mod generator with a NaN depth, negative cycles and an unknown shape. All are
// marked dirty so the flush uploads them.
TEST (LaneNaN, StoredNonFiniteDataNeverReachesTheEngines)
{
    LaneFixture f;
    auto& st = f.model.getState();
    auto& fb = st.curves (Lane::feedback);
    fb.live.fill (std::nanf (""));
    fb.live[3] = INFINITY;
    fb.drawn.store (1);
    fb.dirty.store (1);
    st.delay.live.fill (std::nanf (""));
    st.delay.dirty.store (1);

    auto& nodes = st.nodeCurve (Lane::speed);
    nodes.count = 3;
    nodes.nodesMode = 1;
    nodes.nodes[0] = { 0.0f, 0.5f, 0.0f, 0.0f, 1, 0.0f, 0.0f };
    nodes.nodes[1] = { std::nanf (""), std::nanf (""), std::nanf (""), std::nanf (""), 0, std::nanf (""), INFINITY };
    nodes.nodes[2] = { 1.0f, 0.5f, 0.0f, 0.0f, 1, 0.0f, 0.0f };
    st.curves (Lane::speed).dirty.store (1);

    auto& gen = st.generator (Lane::mod);
    gen.active = 1;
    gen.depth = std::nanf ("");
    gen.cycles = -7;
    gen.shape = 1234;
    st.curves (Lane::mod).dirty.store (1);

    f.model.flushDirtyLanes();

    auto allFinite = [] (const std::vector<float>& v)
    {
        for (float x : v)
            if (! std::isfinite (x))
                return false;

        return true;
    };

    // At least one lane upload is required, so that the finiteness loop below actually checks
    // something.
    ASSERT_FALSE (f.target.laneCurves.empty());

    for (auto& c : f.target.laneCurves)
        EXPECT_TRUE (allFinite (c.values)) << c.index;

    for (auto& c : f.target.delay2048)
        EXPECT_TRUE (allFinite (c.values));
}
