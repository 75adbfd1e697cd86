/*
 * Checks that EngineUploads carries lane curves, Delay lane slots and sides, and story tables to
 * the engines. It does so by reading back what each engine's ring or story-table latch would give
 * a hop. Each test builds its own UploadsFixture on the heap and drives it through the
 * LaneUploadTarget or StoryTarget face of the one EngineUploads object. The blocksRun flag decides
 * whether a write goes out at once or may be held in the LaneRingWriter until nextTick and flush.
 * Engines are visited by index: 0 and 1 are the 2048-point pair, which read full 1025-point
 * curves, and 4 and 5 are the 512-point pair, which read every fourth point.
 */
#include "model/LaneModel.h"
#include "processor/EngineUploads.h"

#include "support/EngineAccess.h"
#include "support/TreeHostProcessor.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace vesk::test
{

namespace
{
using Rings = LaneRingWriter;

/** The uploads as the processor wires them, over a tree with only "tilt", with the 2048- and 512-point
    pairs made but never prepared (the lane model uploads before the first preparation) and no
    1024-point pair. */
struct UploadsFixture
{
    // Attaches the storyboard before any pair exists, then makes the pairs with a callback that
    // does nothing with each new engine.
    UploadsFixture()
    {
        uploads.attachStoryboard (storyboard);
        arrangement.engines.makePairsFor (true, 11, [] (auto*) {});
    }

    /** The table a hop of engine e would latch now from ring, or nullptr. */
    template <typename Engine>
    static const typename Engine::BinTable* latched (Engine& e, Rings::LaneRing ring)
    {
        // Goes through the writer's own access to that lane's ring of the engine; a null result
        // means nothing is published there, either never written or withdrawn.
        return Rings::laneRing (e, ring).latch();
    }

    /** Whether every engine's ring holds a table whose last bin is value (or no table, for a negative
        value); engines whose index check rejects are skipped. */
    template <typename Check>
    void expectRing (Rings::LaneRing ring, float value, Check&& check)
    {
        arrangement.engines.forEachWithIndex ([&] (auto& e, int index)
                                              {
                                                  if (! check (index))
                                                      return;

                                                  const auto* table = latched (e, ring);

                                                  // A negative value asks for an empty ring, as after
                                                  // clearLaneCurve or for a lane never written, so no
                                                  // table contents are looked at.
                                                  if (value < 0.0f)
                                                  {
                                                      EXPECT_EQ (table, nullptr) << "engine " << index << ", ring " << (int) ring;
                                                      return;
                                                  }

                                                  // ASSERT_NE inside the lambda returns only from the
                                                  // lambda, so a missing table ends the check of that
                                                  // engine and the loop goes on. back() is the curve's
                                                  // last point: a ramp ending at 4 reads 1 on the Pan
                                                  // ring after clamping.
                                                  ASSERT_NE (table, nullptr) << "engine " << index << ", ring " << (int) ring;
                                                  EXPECT_EQ (table->back(), value) << "engine " << index << ", ring " << (int) ring; });
    }

    // Checks every engine, with no index filter.
    void expectRing (Rings::LaneRing ring, float value)
    {
        expectRing (ring, value, [] (int)
                    { return true; });
    }

    // Members are built in declaration order and most take references to those above them, so this
    // order must stay. The tree holds only "tilt", which is why looking up glide gives nullptr in
    // the last test.
    TreeHostProcessor host { unitParameters ({ "tilt" }) };
    TreeParameters parameters { host.tree };
    RunningArrangement arrangement;
    Rings writer;
    // False makes every lane write reach the rings at once; true lets a second write in the same
    // tick wait for the writer's next tick.
    std::atomic<bool> blocksRun { false };
    // Read by getLaneSampleRate on each call, so changing it here changes that answer at once, as
    // the last test shows.
    double rate = 44100.0;
    OutputMeters meters;
    MidiKeyInput midiKey;
    DisplayBlock display;
    LiveDisplayFeed feed { host, rate, arrangement.engines, meters, midiKey, display };
    SpinLock laneLock, storyLock;
    // One object serves as both upload targets; the lane model and storyboard below hold it under
    // those interfaces.
    EngineUploads uploads { arrangement, writer, blocksRun, rate, feed, display, parameters };
    LaneModel lanes { uploads, laneLock };
    Storyboard storyboard { lanes, uploads, uploads, storyLock };

    // Views of the same uploads object, so tests call either interface without casting.
    LaneUploadTarget& laneTarget = uploads;
    StoryTarget& storyTarget = uploads;
};

// Builds a constant curve of size points; the sizes used are 1025, 513 and 257, to match the
// 2048-, 1024- and 512-point pairs.
std::vector<float> flat (size_t size, float value)
{
    return std::vector<float> (size, value);
}
} // namespace

TEST (EngineUploads, ALaneCurveReachesEveryMadePairAtItsSizeAndInItsRange)
{
    auto f = std::make_unique<UploadsFixture>();
    // Points run from -4 at k = 0 to 4 at k = 1024, so one curve goes past both the Pan range [0,
    // 1] and the Speed range [-2, 2] at either end.
    std::vector<float> ramp (1025);

    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = (float) k / 1024.0f * 8.0f - 4.0f; // -4 .. 4

    f->laneTarget.publishLaneCurve (Lane::pan, ramp.data());
    f->laneTarget.publishLaneCurve (Lane::speed, ramp.data());
    // Publishing a curve does not create the 1024-point pair; only the two existing pairs are
    // written.
    EXPECT_FALSE (f->arrangement.engines.pair1024.exists()) << "no pair is made for an upload";

    f->arrangement.engines.forEachWithIndex ([&] (auto& e, int index)
                                             {
                                                 // The 512-point engines hold 257 points, so their
                                                 // point k is ramp[4k], and (257 − 1) × 4 = 1024 ties
                                                 // their size to the full curve.
                                                 const size_t stride = index < 2 ? 1 : 4;
                                                 const auto* pan = UploadsFixture::latched (e, Rings::ringPan);
                                                 const auto* speed = UploadsFixture::latched (e, Rings::ringSpeed);
                                                 ASSERT_NE (pan, nullptr) << "engine " << index;
                                                 ASSERT_NE (speed, nullptr) << "engine " << index;
                                                 ASSERT_EQ ((pan->size() - 1) * stride, 1024u) << "engine " << index;
                                                 int wrong = 0;

                                                 for (size_t k = 0; k < pan->size(); ++k)
                                                 {
                                                     const float v = ramp[k * stride];
                                                     // Point k of each table must equal the ramp at k ×
                                                     // stride, clamped to the lane's range; at k = 0 the
                                                     // ramp's -4 is held as 0 by Pan and -2 by Speed.
                                                     wrong += (*pan)[k] != juce::jlimit (0.0f, 1.0f, v) ? 1 : 0;
                                                     wrong += (*speed)[k] != juce::jlimit (-2.0f, 2.0f, v) ? 1 : 0;
                                                 }

                                                 EXPECT_EQ (wrong, 0) << "engine " << index;
                                                 EXPECT_TRUE (e.hasSpeedLaneState()) << "the Speed lane's state comes with its first table"; });

    // The Delay lane has slots of its own; lanes out of range and missing curves write nothing, and
    // withdrawing a lane out of range withdraws none.
    f->laneTarget.publishLaneCurve (Lane::delay, ramp.data());
    // numCurveLanes is one past the last curve lane and -1 is one below the first; neither may
    // reach any ring.
    f->laneTarget.publishLaneCurve (static_cast<Lane> (numCurveLanes), ramp.data());
    f->laneTarget.publishLaneCurve (static_cast<Lane> (-1), ramp.data());
    // A null curve writes nothing to the Level ring.
    f->laneTarget.publishLaneCurve (Lane::level, nullptr);
    f->laneTarget.clearLaneCurve (static_cast<Lane> (42));
    // Publishing through Lane::delay must leave both Delay rings empty, since that lane is written
    // only by slot and side uploads.
    f->expectRing (Rings::ringDelayA, -1.0f);
    f->expectRing (Rings::ringDelayB, -1.0f);
    f->expectRing (Rings::ringLevel, -1.0f);
    // Pan still ends at 1 (the ramp's 4 clamped), so withdrawing lane 42 took nothing away.
    f->expectRing (Rings::ringPan, 1.0f);

    f->laneTarget.clearLaneCurve (Lane::pan);
    // Withdrawing Pan empties only the Pan ring; Speed keeps its table ending at 2, the ramp's 4
    // clamped.
    f->expectRing (Rings::ringPan, -1.0f);
    f->expectRing (Rings::ringSpeed, 2.0f);
}

TEST (EngineUploads, DelaySlotsAndSidesReachOnlyTheirOwnEngines)
{
    auto f = std::make_unique<UploadsFixture>();
    auto& target = f->laneTarget;
    // Side 0 is the even-index engines and side 1 the odd ones, as the side uploads below show.
    const auto left = [] (int index)
    { return index % 2 == 0; };
    const auto right = [] (int index)
    { return index % 2 == 1; };

    // Slot 0 writes ring Delay A and slot 1 ring Delay B, each only on the pair of the upload's
    // size. Engines 0 and 1 take the 2048-point slot and 4 and 5 the 512-point one; the 1024-point
    // upload lands nowhere.
    target.uploadDelaySlot2048 (0, flat (1025, 0.25f).data());
    target.uploadDelaySlot1024 (0, flat (513, 0.25f).data()); // no pair of that size
    target.uploadDelaySlot512 (1, flat (257, 0.75f).data());

    // Checks both Delay rings of one engine only, leaving the others unexamined.
    const auto expectSlots = [&] (int index, float delayA, float delayB)
    {
        const auto only = [index] (int i)
        { return i == index; };
        f->expectRing (Rings::ringDelayA, delayA, only);
        f->expectRing (Rings::ringDelayB, delayB, only);
    };

    expectSlots (0, 0.25f, -1.0f);
    expectSlots (1, 0.25f, -1.0f);
    expectSlots (4, -1.0f, 0.75f);
    expectSlots (5, -1.0f, 0.75f);

    // Only slot 0 is the live curve: any other slot is the morph target, never the curve playing.
    for (int slot : { -1, 2, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (slot);
        // Every slot but 0 goes to ring Delay B, including -1 and both int extremes. Ring Delay A
        // of each engine keeps its slot-0 table or stays empty.
        target.uploadDelaySlot2048 (slot, flat (1025, 0.5f).data());
        target.uploadDelaySlot512 (slot, flat (257, 0.625f).data());
        expectSlots (1, 0.25f, 0.5f);
        expectSlots (4, -1.0f, 0.625f);
    }

    // A side writes both rings of its three engines, the others keep theirs.
    target.uploadDelaySide (1, flat (1025, 0.125f).data());
    // Engines 1 and 5 now read 0.125 on both rings. Engine 0 keeps 0.25 and 0.5, and engine 4
    // keeps no Delay A and 0.625.
    f->expectRing (Rings::ringDelayA, 0.125f, right);
    f->expectRing (Rings::ringDelayB, 0.125f, right);
    expectSlots (0, 0.25f, 0.5f);
    expectSlots (4, -1.0f, 0.625f);

    // A side out of range is the nearer one.
    for (int side : { 2, INT_MAX })
    {
        SCOPED_TRACE (side);
        // Sides 2 and INT_MAX land on side 1, so the odd engines take 0.375 and engine 0 keeps its
        // slot tables.
        target.uploadDelaySide (side, flat (1025, 0.375f).data());
        f->expectRing (Rings::ringDelayA, 0.375f, right);
        expectSlots (0, 0.25f, 0.5f);
    }

    for (int side : { -1, INT_MIN })
    {
        SCOPED_TRACE (side);
        // Sides -1 and INT_MIN land on side 0: the even engines read 0.875 on Delay B, and the odd
        // engines keep 0.375.
        target.uploadDelaySide (side, flat (1025, 0.875f).data());
        f->expectRing (Rings::ringDelayB, 0.875f, left);
        f->expectRing (Rings::ringDelayA, 0.375f, right);
    }

    // A null side curve writes nothing, so side 0 keeps its 0.875 tables.
    target.uploadDelaySide (0, nullptr);
    f->expectRing (Rings::ringDelayA, 0.875f, left);

    // Withdrawing the Delay lane empties both of its rings on every engine, whether slots or sides
    // wrote them.
    target.clearLaneCurve (Lane::delay);
    f->expectRing (Rings::ringDelayA, -1.0f);
    f->expectRing (Rings::ringDelayB, -1.0f);
}

TEST (EngineUploads, WhileBlocksRunASecondWriteInATickWaitsForTheNextAndAWithdrawalDropsIt)
{
    auto f = std::make_unique<UploadsFixture>();
    auto& target = f->laneTarget;
    // With blocksRun set, only the first write of a lane in a tick reaches the rings; later ones
    // are held, and only the newest held one is sent.
    f->blocksRun = true;
    std::vector<float> ramp (1025);

    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = (float) k / 1024.0f;

    target.publishLaneCurve (Lane::width, flat (1025, 0.25f).data());
    target.publishLaneCurve (Lane::width, flat (1025, 0.5f).data());
    target.publishLaneCurve (Lane::width, ramp.data());
    // The first write, 0.25, is readable at once; 0.5 and the ramp are held.
    f->expectRing (Rings::ringWidth, 0.25f);

    // The next tick publishes the newest write, taken at each engine's size.
    f->writer.nextTick();
    // After nextTick opens the next tick, flush sends the held ramp to every engine; the 0.5 write
    // never appears.
    f->writer.flush (f->arrangement.engines);
    f->arrangement.engines.forEachWithIndex ([&] (auto& e, int index)
                                             {
                                                 const auto* table = UploadsFixture::latched (e, Rings::ringWidth);
                                                 ASSERT_NE (table, nullptr);
                                                 const size_t stride = index < 2 ? 1 : 4;
                                                 // Point 1 is ramp[1] = 1/1024 on the 2048-point
                                                 // engines and ramp[4] = 4/1024 on the 512-point
                                                 // ones. The last point is ramp[1024] = 1 on both.
                                                 EXPECT_EQ ((*table)[1], ramp[stride]) << "engine " << index;
                                                 EXPECT_EQ (table->back(), 1.0f) << "engine " << index; });

    // Held writes of a withdrawn lane never come back: the Delay lane's sides as any other.
    f->writer.nextTick();
    target.uploadDelaySide (0, flat (1025, 0.25f).data());
    target.uploadDelaySide (0, flat (1025, 0.75f).data());
    target.publishLaneCurve (Lane::lr, flat (1025, 0.25f).data());
    target.publishLaneCurve (Lane::lr, flat (1025, 0.75f).data());
    // The second write of each lane is still held when the withdrawals come.
    ASSERT_TRUE (f->writer.hasPending());
    target.clearLaneCurve (Lane::delay);
    target.clearLaneCurve (Lane::lr);
    // The rings stay empty after this flush: clearLaneCurve removed the tables already written and
    // dropped the held ones.
    f->writer.nextTick();
    f->writer.flush (f->arrangement.engines);
    f->expectRing (Rings::ringDelayA, -1.0f);
    f->expectRing (Rings::ringDelayB, -1.0f);
    f->expectRing (Rings::ringLr, -1.0f);

    // With no block running every write goes out at once.
    f->blocksRun = false;
    // The later write replaces the earlier at once, so no tick or flush is needed to read 0.5.
    target.publishLaneCurve (Lane::lr, flat (1025, 0.25f).data());
    target.publishLaneCurve (Lane::lr, flat (1025, 0.5f).data());
    f->expectRing (Rings::ringLr, 0.5f);
}

TEST (EngineUploads, StoryTablesReachEveryPairAndThePairsMadeLater)
{
    auto f = std::make_unique<UploadsFixture>();
    auto& story = f->storyTarget;
    const std::vector<float> delayTable (128 * 128, 0.5f), speedTable (128 * 128, 0.25f);
    // A typed null, so EXPECT_EQ compares two const float pointers.
    const float* const none = nullptr;

    // Published while only the 2048- and 512-point pairs exist.
    story.publishStoryDelayTable (delayTable.data());
    story.publishStorySpeedTable (speedTable.data());

    // The 1024-point pair is made after the tables were published.
    f->arrangement.makeEnginePairs (false, 10, false, 44100.0);
    ASSERT_TRUE (f->arrangement.engines.pair1024.exists());
    int engines = 0;
    f->arrangement.engines.forEachWithIndex ([&] (auto& e, int index)
                                             {
                                                 // The latch hands back the very pointer that was
                                                 // published, on all six engines; finishReading ends
                                                 // each read so no table stays marked in use.
                                                 EXPECT_EQ (EngineAccess::storyDelayTable (e).latch(), delayTable.data()) << "engine " << index;
                                                 EXPECT_EQ (EngineAccess::storySpeedTable (e).latch(), speedTable.data()) << "engine " << index;
                                                 // Publishing the Speed table gives every engine, the
                                                 // later pair included, its Speed lane state.
                                                 EXPECT_TRUE (e.hasSpeedLaneState()) << "engine " << index;
                                                 EngineAccess::storyDelayTable (e).finishReading();
                                                 EngineAccess::storySpeedTable (e).finishReading();
                                                 ++engines; });
    EXPECT_EQ (engines, 6);

    // Withdrawn, a table leaves every engine and the pairs made later; no Speed lane state is made for none.
    auto fresh = std::make_unique<UploadsFixture>();
    fresh->storyTarget.publishStoryDelayTable (delayTable.data());
    // Publishing nullptr withdraws the earlier table, so pairs made afterwards latch nothing.
    fresh->storyTarget.publishStoryDelayTable (nullptr);
    fresh->storyTarget.publishStorySpeedTable (nullptr);
    fresh->arrangement.makeEnginePairs (false, 10, false, 44100.0);
    fresh->arrangement.engines.forEachWithIndex ([&] (auto& e, int index)
                                                 {
                                                     EXPECT_EQ (EngineAccess::storyDelayTable (e).latch(), none) << "engine " << index;
                                                     EXPECT_EQ (EngineAccess::storySpeedTable (e).latch(), none) << "engine " << index;
                                                     EXPECT_FALSE (e.hasSpeedLaneState()) << "engine " << index; });
}

TEST (EngineUploads, ATableIsInUseOnlyWhileAnEngineAnnouncesIt)
{
    auto f = std::make_unique<UploadsFixture>();
    auto& story = f->storyTarget;
    const std::vector<float> delayTable (128 * 128, 0.5f), speedTable (128 * 128, 0.25f), other (128 * 128, 0.0f);
    auto& lastEngine = f->arrangement.engines.pair512[1];

    story.publishStoryDelayTable (delayTable.data());
    story.publishStorySpeedTable (speedTable.data());
    // A published table counts as in use only once some engine has latched it.
    EXPECT_FALSE (story.isStoryTableInUse (delayTable.data())) << "published, not read yet";
    EXPECT_FALSE (story.isStoryTableInUse (nullptr)) << "an engine reading nothing does not read none";

    // The last engine of the last pair reads a table from the latch of its hop to the end of its copy.
    EngineAccess::storyDelayTable (lastEngine).latch();
    EngineAccess::storySpeedTable (lastEngine).latch();
    // Each latch marks its own table in use; a table no engine latched stays free.
    EXPECT_TRUE (story.isStoryTableInUse (delayTable.data()));
    EXPECT_TRUE (story.isStoryTableInUse (speedTable.data()));
    EXPECT_FALSE (story.isStoryTableInUse (other.data()));
    EXPECT_FALSE (story.isStoryTableInUse (nullptr));

    // Ending the Delay read frees only that table; the Speed table stays in use until its own
    // finishReading.
    EngineAccess::storyDelayTable (lastEngine).finishReading();
    EXPECT_FALSE (story.isStoryTableInUse (delayTable.data()));
    EXPECT_TRUE (story.isStoryTableInUse (speedTable.data()));
}

TEST (EngineUploads, TheModelsInputsHaveDefinedAnswersBeforeAnythingRuns)
{
    auto f = std::make_unique<UploadsFixture>();
    auto& target = f->laneTarget;

    // glide is not in the fixture's tree, which holds only "tilt".
    EXPECT_EQ (target.getLaneParameterPointer (ParamId::glide), nullptr) << "a parameter the owner lacks";
    auto* tilt = target.getLaneParameterPointer (ParamId::tilt);
    ASSERT_NE (tilt, nullptr);
    // The pointer from getLaneParameterPointer sees the plain value written through
    // setParameterPlainValue.
    target.setParameterPlainValue (ParamId::tilt, 0.75f);
    EXPECT_FLOAT_EQ (tilt->load(), 0.75f);
    // Writing to a parameter the tree lacks must simply return.
    target.setParameterPlainValue (ParamId::glide, 0.75f);

    EXPECT_DOUBLE_EQ (target.getLaneSampleRate(), 44100.0);
    f->rate = 96000.0;
    // The rate is read from the fixture's double at each call.
    EXPECT_DOUBLE_EQ (target.getLaneSampleRate(), 96000.0) << "the rate of the last preparation";

    // No engine has run: the input spectrum is silence, and no story plays (the buffer untouched).
    std::vector<float> spectrum (128, -1.0f), story (128, -1.0f);
    // With no engine run, the copy writes 128 zeros over the -1 fill.
    target.copyActiveInputSpectrum (spectrum.data());
    EXPECT_EQ (spectrum, flat (128, 0.0f));
    // A null destination gives false.
    EXPECT_FALSE (target.copyActiveInputSpectrum (nullptr));
    // Neither story lane renders without a running story, and the -1 fill is left as it was.
    EXPECT_FALSE (target.renderStoryLane (Lane::delay, story.data(), 128));
    EXPECT_FALSE (target.renderStoryLane (Lane::speed, story.data(), 128));
    EXPECT_EQ (story, flat (128, -1.0f));

    f->display.storyPosition = 0.375f;
    // getStoryPosition reads the display block's storyPosition as set.
    EXPECT_EQ (f->storyTarget.getStoryPosition(), 0.375f);
}

} // namespace vesk::test
