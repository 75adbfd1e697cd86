#include "processor/LaneRingWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vesk::test
{

namespace
{
using Writer = LaneRingWriter;

/** The 512-point pair, its left engine (index 4 in EngineSet's order) and what its rings hold. */
struct RingFixture
{
    RingFixture()
    {
        engines.makePairsFor (false, 9, [] (auto*) {});
    }

    EngineSet::Engine512& left() { return engines.pair512[0]; }

    /** The first value of the table a hop would latch now, or -1 for none. */
    float latched (Writer::LaneRing ring)
    {
        const auto* table = Writer::laneRing (left(), ring).latch();
        return table == nullptr ? -1.0f : (*table)[0];
    }

    void write (Writer::LaneRing ring, float value, bool blocksRun)
    {
        const std::vector<float> values (1025, value);
        writer.write (left(), 4, ring, values.data(), 1, 0.0f, 1.0f, blocksRun);
    }

    EngineSet engines;
    Writer writer;
};
} // namespace

TEST (LaneRingWriter, WhileBlocksRunARingIsPublishedOncePerTickAndTheNewestHeldWriteFollows)
{
    RingFixture f;
    f.write (Writer::ringLevel, 1.0f, true);
    EXPECT_EQ (f.latched (Writer::ringLevel), 1.0f);

    // The same tick: held back, the newest table wins.
    f.write (Writer::ringLevel, 0.5f, true);
    f.write (Writer::ringLevel, 0.25f, true);
    EXPECT_EQ (f.latched (Writer::ringLevel), 1.0f);
    EXPECT_TRUE (f.writer.hasPending());

    // Another ring is not held by this one's write.
    f.write (Writer::ringPan, 0.75f, true);
    EXPECT_EQ (f.latched (Writer::ringPan), 0.75f);

    f.writer.nextTick();
    f.writer.flush (f.engines);
    EXPECT_FALSE (f.writer.hasPending());
    EXPECT_EQ (f.latched (Writer::ringLevel), 0.25f);

    // The flush counts as this tick's write; with no block running every write goes out at once.
    f.write (Writer::ringLevel, 0.5f, true);
    EXPECT_EQ (f.latched (Writer::ringLevel), 0.25f);
    f.write (Writer::ringLevel, 0.125f, false);
    EXPECT_EQ (f.latched (Writer::ringLevel), 0.125f);
}

TEST (LaneRingWriter, AWithdrawnRingForgetsItsHeldWrite)
{
    RingFixture f;
    f.write (Writer::ringWidth, 1.0f, true);
    f.write (Writer::ringWidth, 0.5f, true);
    f.writer.dropPending (Writer::ringWidth);
    f.writer.nextTick();
    f.writer.flush (f.engines);
    EXPECT_EQ (f.latched (Writer::ringWidth), 1.0f);
}

TEST (LaneRingWriter, ValuesAreTakenByStrideAndClampedAndNothingGoesToTheDelayLanesRing)
{
    RingFixture f;
    std::vector<float> values (1025 * 4, 0.5f);
    values[0] = std::numeric_limits<float>::quiet_NaN();
    values[4] = 3.0f;
    values[8] = -3.0f;
    f.writer.write (f.left(), 4, Writer::ringSpeed, values.data(), 4, -2.0f, 2.0f, false);

    const auto* table = Writer::laneRing (f.left(), Writer::ringSpeed).latch();
    ASSERT_NE (table, nullptr);
    EXPECT_EQ ((*table)[0], 0.0f) << "not finite reads as 0";
    EXPECT_EQ ((*table)[1], 2.0f);
    EXPECT_EQ ((*table)[2], -2.0f);
    EXPECT_EQ ((*table)[3], 0.5f);

    EXPECT_EQ (Writer::ringOfLane (Lane::delay), Writer::numLaneRings);
    EXPECT_EQ (Writer::ringOfLane (Lane::speed), Writer::ringSpeed);
    f.writer.write (f.left(), 4, Writer::numLaneRings, values.data(), 1, 0.0f, 1.0f, false);
    f.writer.write (f.left(), 4, Writer::ringMod, nullptr, 1, 0.0f, 1.0f, false);
    EXPECT_EQ (f.latched (Writer::ringDelayB), -1.0f);
    EXPECT_EQ (f.latched (Writer::ringMod), -1.0f);
}

} // namespace vesk::test
