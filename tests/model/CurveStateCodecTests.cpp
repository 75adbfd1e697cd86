/*
 * Round-trips lane state through the CURVE value tree. writeDelayHead then writeLaneTail write it,
 * and readDelayHead then readLaneTail read it; the split flag returned by readDelayHead must be
 * handed to readLaneTail. The tests cover a fully edited state, the fixed order of the head
 * attributes, fallbacks for absent keys, the split rule for the delay generator, and the size and
 * range checks of the float block text encoding.
 */
#include "model/CurveStateCodec.h"
#include "model/LaneModel.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vesk;

namespace
{

// Builds a state that differs from the defaults in each area the codec writes: delay left, right
// and morph tables, two other drawn lanes, a three-node pan curve with one hand-set tangent node,
// and a width generator.
LaneState makeEditedState()
{
    LaneState s;
    s.setDefaults();

    for (int i = 0; i < 128; ++i)
    {
        s.delay.live[(size_t) i] = (float) i / 127.0f;
        s.delay.morphTarget[(size_t) i] = 1.0f - (float) i / 127.0f;
        s.delay.right[(size_t) i] = 0.25f;
    }

    s.delay.drawn.store (1);
    s.delay.hasMorphTarget = 1;

    auto& fb = s.curves (Lane::feedback);
    fb.live.fill (0.4f);
    fb.morphTarget.fill (0.9f);
    fb.hasMorphTarget = 1;
    fb.drawn.store (1);

    auto& sp = s.curves (Lane::speed);
    sp.live.fill (0.1f);
    sp.drawn.store (1);

    auto& nodes = s.nodeCurve (Lane::pan);
    nodes.count = 3;
    nodes.nodesMode = 1;
    nodes.nodes[0] = { 0.0f, 0.2f, 0.0f, 0.0f, 1, 0.0f, 0.0f };
    nodes.nodes[1] = { 0.5f, 0.9f, 0.3f, -0.2f, 0, 1.5f, -2.0f };
    nodes.nodes[2] = { 1.0f, 0.1f, 0.0f, 0.0f, 1, 0.0f, 0.0f };

    auto& g = s.generator (Lane::width);
    g.active = 1;
    g.shape = shapeStairs;
    g.cycles = 5;
    g.depth = 0.6f;
    g.seed = 12345u;
    return s;
}

// Writes the head before the tail, the same order the reader follows and the attribute-order test
// inspects.
juce::ValueTree writeAll (const LaneState& s)
{
    juce::ValueTree curve ("CURVE");
    writeDelayHead (curve, s);
    writeLaneTail (curve, s);
    return curve;
}

} // namespace

TEST (CurveStateCodec, WriteThenReadReproducesLanesNodesAndGenerators)
{
    const auto written = makeEditedState();
    const auto curve = writeAll (written);

    LaneState read;
    read.setDefaults();
    // Reads in the write order; the returned split flag decides how readLaneTail treats the delay
    // generator.
    const auto split = readDelayHead (curve, read);
    readLaneTail (curve, read, split);

    // The edited state was never split, so the flag comes back false.
    EXPECT_FALSE (split);
    for (int i = 0; i < 128; ++i)
    {
        // Table values are compared within 5e-5 rather than exactly.
        EXPECT_NEAR (read.delay.live[(size_t) i], written.delay.live[(size_t) i], 5e-5f);
        EXPECT_NEAR (read.delay.morphTarget[(size_t) i], written.delay.morphTarget[(size_t) i], 5e-5f);
        EXPECT_NEAR (read.delay.right[(size_t) i], 0.25f, 5e-5f);
    }

    EXPECT_EQ (read.delay.drawn.load(), 1);
    EXPECT_EQ (read.delay.hasMorphTarget, 1);
    EXPECT_FLOAT_EQ (read.curves (Lane::feedback).live[10], 0.4f);
    EXPECT_FLOAT_EQ (read.curves (Lane::feedback).morphTarget[10], 0.9f);
    EXPECT_EQ (read.curves (Lane::feedback).hasMorphTarget, 1);
    EXPECT_EQ (read.curves (Lane::speed).drawn.load(), 1);
    // Level was never drawn, so its flag stays cleared after the read.
    EXPECT_EQ (read.curves (Lane::level).drawn.load(), 0);

    const auto& nodes = read.nodeCurve (Lane::pan);
    ASSERT_EQ (nodes.count, 3);
    EXPECT_EQ (nodes.nodesMode, 1);
    EXPECT_EQ (nodes.nodes[1].autoTangent, 0);
    EXPECT_FLOAT_EQ (nodes.nodes[1].outSlope, -2.0f);

    const auto& g = read.generator (Lane::width);
    EXPECT_EQ (g.active, 1);
    EXPECT_EQ (g.shape, shapeStairs);
    EXPECT_EQ (g.cycles, 5);
    EXPECT_EQ (g.seed, 12345u);
    // Feedback had no generator, and none is made active on read.
    EXPECT_EQ (read.generator (Lane::feedback).active, 0);
}

TEST (CurveStateCodec, AttributesAreWrittenInTheirFixedOrder)
{
    const auto curve = writeAll (makeEditedState());
    // Checks exact property indices 0 to 10, so a reordering of the writes fails here even if
    // every value still reads back.
    const juce::StringArray head { "custom", "a", "b", "ar", "delaysplit", "morpharmed", "fb", "fbb", "fbmorpharmed", "fbcustom", "lvl" };

    for (int i = 0; i < head.size(); ++i)
        EXPECT_EQ (curve.getPropertyName (i).toString(), head[i]) << i;

    EXPECT_EQ ((int) curve["speedloop"], 1);
    EXPECT_FALSE (curve.hasProperty ("nqR")); // the right side has no nodes
    EXPECT_TRUE (curve.hasProperty ("shp7"));
    // One lane's generator key is written and another's is not, so generator keys are not written
    // for every lane.
    EXPECT_FALSE (curve.hasProperty ("shp1"));
}

TEST (CurveStateCodec, AbsentKeysTakeTheirFallbacks)
{
    // The read target is primed with values that differ from each fallback. Each check then shows
    // whether an absent key kept the old value or reset it.
    LaneState read;
    read.setDefaults();
    read.delay.live.fill (0.33f);
    read.curves (Lane::pan).live.fill (0.9f);
    read.nodeCurves[0].count = 2;
    read.nodeCurves[0].nodesMode = 1;
    read.nodeCurves[0].nodes[1].x = 1.0f;

    juce::ValueTree curve ("CURVE");
    // Only lane 0's node keys are given; there are no right-side keys.
    curve.setProperty ("nq0", "0,0.5,0,0,1,0.5,0,0,", nullptr);
    curve.setProperty ("nodemode0", 1, nullptr);

    const auto split = readDelayHead (curve, read);
    readLaneTail (curve, read, split);

    EXPECT_FLOAT_EQ (read.delay.live[5], 0.33f); // "a" absent: kept
    EXPECT_FLOAT_EQ (read.delay.right[5], 0.33f); // "ar" absent: copy of live
    // Unlike the absent "a", absent lane tables are reset: pan goes from 0.9 to 0.5, speed reads
    // 0.75 and feedback 1.0.
    EXPECT_FLOAT_EQ (read.curves (Lane::pan).live[5], 0.5f);
    EXPECT_FLOAT_EQ (read.curves (Lane::speed).live[5], 0.75f);
    EXPECT_FLOAT_EQ (read.curves (Lane::feedback).live[5], 1.0f);
    // The drawn flag is cleared when its key is missing.
    EXPECT_EQ (read.delay.drawn.load(), 0);

    // Without "R" keys the right side copies lane 0 and follows its mode.
    const auto& right = read.nodeCurves[(size_t) LaneState::rightNodeCurve];
    EXPECT_EQ (right.count, 2);
    EXPECT_EQ (right.nodesMode, 1);
}

TEST (CurveStateCodec, SplitStateDropsTheDelayGenerator)
{
    juce::ValueTree curve ("CURVE");
    // Split is set together with a generator string for index 0.
    curve.setProperty ("delaysplit", 1, nullptr);
    curve.setProperty ("shp0", "1,2,0.5,9", nullptr);

    LaneState read;
    read.setDefaults();
    const auto split = readDelayHead (curve, read);
    readLaneTail (curve, read, split);

    EXPECT_TRUE (split);
    EXPECT_EQ (read.delay.split, 1);
    // Given the true split flag, readLaneTail leaves generator 0 inactive despite its key.
    EXPECT_EQ (read.generators[0].active, 0);
}

TEST (CurveStateCodec, FloatBlocksDecodeOnlyAtTheirExactSize)
{
    float source[4] = { 0.0f, 0.5f, 1.0f, 0.123456789f };
    // The text starts with the byte count before the dot: 4 floats × 4 bytes = 16.
    const auto text = encodeFloatBlock (source, 4);
    EXPECT_TRUE (text.startsWith ("16."));

    float out[4] = {};
    // The third argument is the byte size the caller expects, and decoding succeeds only when the
    // prefix matches it.
    ASSERT_TRUE (decodeFloatBlock (text, out, 16));
    EXPECT_EQ (std::memcmp (out, source, sizeof (out)), 0); // in-range values keep their bits

    float untouched[4] = { 7.0f, 7.0f, 7.0f, 7.0f };
    // Rejected inputs are empty text, no dot, no count, a negative count, an oversized count, a
    // count of 12 that disagrees with 16, and a payload that does not decode.
    const juce::String bad[] = { "", "16", ".abc", "-1." + text.fromFirstOccurrenceOf (".", false, false), "2000000000." + text.fromFirstOccurrenceOf (".", false, false), "12." + text.fromFirstOccurrenceOf (".", false, false), "16.!!!!" };

    for (const auto& b : bad)
    {
        EXPECT_FALSE (decodeFloatBlock (b, untouched, 16)) << b;
        // A failed decode leaves the destination as it was.
        EXPECT_EQ (untouched[0], 7.0f) << b;
    }

    // Non-finite and out-of-range floats are made finite and clamped.
    float hostile[4] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -3.0f, 2.0f };
    ASSERT_TRUE (decodeFloatBlock (encodeFloatBlock (hostile, 4), out, 16));
    // NaN becomes 0 and +inf 1, while -3 clamps to 0 and 2 to 1, so every value ends within 0 to
    // 1.
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 1.0f);
    EXPECT_EQ (out[2], 0.0f);
    EXPECT_EQ (out[3], 1.0f);
}
