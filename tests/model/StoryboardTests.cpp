/*
 * Tests how a Storyboard builds and publishes its tables, adds, moves, deletes and edits steps,
 * arms lanes, and feeds the display and the processor. Steps hold 128-point Delay and Speed
 * curves. buildStoryTables, called under the story lock, turns them into tables of 128 rows by 128
 * points shaped by glide, and publishes them through three slots per lane, skipping any slot an
 * engine or the display still reads. checkStoryGlide rebuilds only when glide moved and gives up
 * while the lock is held. The first build allocates a storyboard's tables; until then it reads one
 * table of zeros shared by all storyboards.
 */
#include "support/StoryFakes.h"

#include "model/DelayLane.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/EngineAccess.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using vesk::test::ProcessorAccess;

namespace vesk::test
{

namespace
{
using Fixture = StoryFixture;

std::unique_ptr<StoryFixture> makeFixture() { return std::make_unique<StoryFixture>(); }

/** Sets the steps directly (flat curves) and builds the tables under the story lock. */
void buildFlatSteps (StoryFixture& f, std::initializer_list<float> delays, float glide)
{
    // Each step's Speed curve is 1 minus its Delay value, so one expected value checks both lanes.
    int n = 0;

    for (float v : delays)
    {
        f.board.steps.delayCurves[(size_t) n].fill (v);
        f.board.steps.speedCurves[(size_t) n].fill (1.0f - v);
        ++n;
    }

    // The step count and glide are set before the build, which reads both.
    f.board.stepCount.store (n);
    f.target.setParameter (ParamId::glide, glide);

    // buildStoryTables expects its caller to hold the story lock.
    const SpinLock::ScopedLock sl (f.storyLock);
    f.board.buildStoryTables();
}
} // namespace

//==============================================================================
// Table build and glide law

struct GlideCase
{
    const char* name;
    std::initializer_list<float> steps;
    float glide;
    int row;
    float expectedDelay;
};

// With N steps each step owns 128/N rows; the first (1 − glide) part holds the step's value and
// the rest slides linearly to the next step, wrapping from the last step to the first. For
// example, two steps with glide 0.5 hold 0.2 over rows 0..32, so row 33 is 0.2 + 0.6/32 and row 48
// is 0.5.
TEST (StoryTables, GlideLawRows)
{
    // Step values 0.2 / 0.8 (/ 0.4 / 0.6); Speed rows carry 1 - value.
    const GlideCase cases[] = {
        { "one step, glide 1", { 0.3f }, 1.0f, 77, 0.3f },
        { "one step, glide 0.5", { 0.3f }, 0.5f, 127, 0.3f },
        { "two steps glide 1, row 0", { 0.2f, 0.8f }, 1.0f, 0, 0.2f },
        { "two steps glide 1, row 32", { 0.2f, 0.8f }, 1.0f, 32, 0.5f },
        { "two steps glide 1, row 64", { 0.2f, 0.8f }, 1.0f, 64, 0.8f },
        { "two steps glide 1, row 96", { 0.2f, 0.8f }, 1.0f, 96, 0.5f },
        { "two steps glide 0.5, row 0", { 0.2f, 0.8f }, 0.5f, 0, 0.2f },
        { "two steps glide 0.5, row 32", { 0.2f, 0.8f }, 0.5f, 32, 0.2f },
        { "two steps glide 0.5, row 33", { 0.2f, 0.8f }, 0.5f, 33, 0.2f + 0.6f / 32.0f },
        { "two steps glide 0.5, row 48", { 0.2f, 0.8f }, 0.5f, 48, 0.5f },
        { "four steps glide 0, row 31", { 0.2f, 0.8f, 0.4f, 0.6f }, 0.0f, 31, 0.2f },
        { "four steps glide 0, row 32", { 0.2f, 0.8f, 0.4f, 0.6f }, 0.0f, 32, 0.8f },
        { "four steps glide 0, row 95", { 0.2f, 0.8f, 0.4f, 0.6f }, 0.0f, 95, 0.4f },
        { "four steps glide 0, row 127", { 0.2f, 0.8f, 0.4f, 0.6f }, 0.0f, 127, 0.6f },
    };

    for (const auto& c : cases)
    {
        auto f = makeFixture();
        buildFlatSteps (*f, c.steps, c.glide);

        // The curves are flat, so three points stand for the whole row.
        for (int j : { 0, 64, 127 })
        {
            EXPECT_NEAR (f->delayAt (c.row, j), c.expectedDelay, 1.0e-6f) << c.name;
            EXPECT_NEAR (f->speedAt (c.row, j), 1.0f - c.expectedDelay, 1.0e-6f) << c.name;
        }
    }
}

// EXPECT_EQ rather than EXPECT_NEAR: hold rows must be bit-exact copies of the step curve.
TEST (StoryTables, HoldRowsAreExactCopiesAndFourStepsOwn32RowsEach)
{
    auto f = makeFixture();
    buildFlatSteps (*f, { 0.2f, 0.8f }, 0.5f);

    for (int r = 0; r <= 32; ++r)
        EXPECT_EQ (f->delayAt (r, 10), 0.2f) << r;

    auto g = makeFixture();
    buildFlatSteps (*g, { 0.2f, 0.8f, 0.4f, 0.6f }, 0.0f);
    const float values[] = { 0.2f, 0.8f, 0.4f, 0.6f };

    // With glide 0 each of the four steps owns rows r/32 exactly.
    for (int r = 0; r < 128; ++r)
        EXPECT_EQ (g->delayAt (r, 100), values[r / 32]) << r;
}

TEST (StoryTables, PublishesNextSlotAndCyclesThroughThree)
{
    auto f = makeFixture();
    buildFlatSteps (*f, { 0.2f, 0.8f }, 1.0f);

    const float* first = f->story.delayTable;
    // The first build writes slot 1, and each later build moves to the next slot: 1, 2, then 0.
    EXPECT_EQ (first, f->board.getTables()->delay.slots[1].data());
    EXPECT_EQ (f->story.speedTable, f->board.getTables()->speed.slots[1].data());
    EXPECT_EQ (f->board.tablesValid.load(), 1);
    // glideUsed records the glide of the last build, which is what checkStoryGlide compares
    // against.
    EXPECT_FLOAT_EQ (f->board.glideUsed, 1.0f);

    {
        const SpinLock::ScopedLock sl (f->storyLock);
        f->board.buildStoryTables();
        EXPECT_EQ (f->story.delayTable, f->board.getTables()->delay.slots[2].data());
        f->board.buildStoryTables();
        EXPECT_EQ (f->story.delayTable, f->board.getTables()->delay.slots[0].data());
    }

    // Without steps nothing is built or published.
    auto empty = makeFixture();
    // Without steps the build publishes nothing and leaves the tables invalid.
    const SpinLock::ScopedLock sl (empty->storyLock);
    empty->board.buildStoryTables();
    EXPECT_EQ (empty->story.delayPublishes, 0);
    EXPECT_EQ (empty->board.tablesValid.load(), 0);
}

TEST (StoryTables, MadeByTheFirstStoryOnlyAndKeptFromThen)
{
    // A storyboard that never held a story holds no tables; what it shows and saves is the one table of
    // zeros every storyboard shares, and the audio thread's glide check makes none (the message
    // thread's does).
    auto f = makeFixture();
    auto other = makeFixture();
    EXPECT_EQ (f->board.getTables(), nullptr);
    // Both storyboards return the same shared pointer before any story.
    EXPECT_EQ (f->board.currentDelayTable(), other->board.currentDelayTable());
    const float* zeros = f->board.currentDelayTable();
    EXPECT_TRUE (std::all_of (zeros, zeros + storyTableFloats, [] (float v) { return v == 0.0f; }));

    f->board.stepCount.store (2); // steps without a build (as no message-thread path leaves them)
    f->target.setParameter (ParamId::glide, 0.5f);
    // Passing true asks for the audio thread's check, which never allocates, so steps without
    // tables stay that way.
    f->board.checkStoryGlide (true);
    EXPECT_EQ (f->board.getTables(), nullptr);
    EXPECT_EQ (f->story.delayPublishes, 0);

    float shown[2] = {};
    f->board.tablesValid.store (1);
    f->board.setPlaying (true);
    // A valid flag without tables still gives no playing lane to show.
    EXPECT_FALSE (f->board.renderPlayingLane (Lane::delay, shown, 2));
    f->board.tablesValid.store (0);
    f->board.setPlaying (false);

    auto timerChecked = makeFixture();
    timerChecked->board.steps.delayCurves[0].fill (0.4f);
    timerChecked->board.stepCount.store (1);
    // Passing false asks for the message thread's check, which allocates and builds.
    timerChecked->board.checkStoryGlide (false);
    ASSERT_NE (timerChecked->board.getTables(), nullptr);
    EXPECT_EQ (timerChecked->delayAt (5, 5), 0.4f);

    // The first build makes them (this storyboard's own); clearing keeps them for the next story, and a
    // stored table goes into them too.
    buildFlatSteps (*f, { 0.2f, 0.8f }, 0.0f);
    auto* tables = f->board.getTables();
    ASSERT_NE (tables, nullptr);
    EXPECT_EQ (f->story.delayTable, f->board.currentDelayTable());
    EXPECT_EQ (f->delayAt (0, 3), 0.2f);
    // Another storyboard is untouched by this one's first build.
    EXPECT_EQ (other->board.getTables(), nullptr);
    EXPECT_EQ (other->board.currentDelayTable(), zeros);

    f->board.clearStoryboard();
    // Clearing keeps the same table allocation, and the next build reuses it.
    EXPECT_EQ (f->board.getTables(), tables);
    buildFlatSteps (*f, { 0.6f }, 0.0f);
    EXPECT_EQ (f->board.getTables(), tables);
    EXPECT_EQ (f->delayAt (64, 3), 0.6f);

    std::vector<float> stored ((size_t) storyTableFloats, 0.25f);
    {
        const SpinLock::ScopedLock sl (other->storyLock);
        // Installing a stored table makes the other storyboard allocate its own set; this one's
        // rows stay as they were.
        other->board.installDelayStoryTable (stored.data());
    }
    ASSERT_NE (other->board.getTables(), nullptr);
    EXPECT_NE (other->board.getTables(), tables);
    EXPECT_EQ (other->board.currentDelayTable()[777], 0.25f);
    EXPECT_EQ (f->delayAt (64, 3), 0.6f);
}

TEST (StoryTables, AReaderOnAnotherThreadSeesZerosOrAWholeTableWhileTheFirstIsMade)
{
    // A host saving a state from its own thread reads the current Delay table while the message thread
    // makes the tables for the first story.
    auto f = makeFixture();
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 }, wrong { 0 };

    std::thread reader ([&]
                        {
                            while (! done.load())
                            {
                                // The reader may see the shared zeros or the finished table, never
                                // a part-filled one; any value other than 0 or 0.3 counts as
                                // wrong.
                                const float* table = f->board.currentDelayTable();
                                const float v = table[40 * 128 + 9];

                                if (v != 0.0f && v != 0.3f)
                                    wrong.fetch_add (1);

                                reads.fetch_add (1);
                            } });

    // Waits until the reader is running before the build starts, so reads overlap it.
    while (reads.load() < 100)
        std::this_thread::yield();

    buildFlatSteps (*f, { 0.3f }, 0.0f);
    const int readsBefore = reads.load();

    // Keeps the reader going for 100 more reads after the build, so it also sees the new table.
    while (reads.load() < readsBefore + 100)
        std::this_thread::yield();

    done.store (true);
    reader.join();
    EXPECT_EQ (wrong.load(), 0);
    EXPECT_EQ (f->board.currentDelayTable()[40 * 128 + 9], 0.3f);
}

TEST (StoryTables, ASlotAnEngineStillReadsIsNeverRewritten)
{
    auto f = makeFixture();
    buildFlatSteps (*f, { 0.2f, 0.8f }, 1.0f); // slot 1 current
    auto& delay = f->board.getTables()->delay;
    auto& speed = f->board.getTables()->speed;
    const SpinLock::ScopedLock sl (f->storyLock);

    // An engine copying from slot 2 (an older table): the build goes to slot 0 instead.
    delay.slots[2].fill (0.5f);
    // Marks slot 2 of both lanes as held by an engine.
    f->story.readTables[0] = delay.slots[2].data();
    f->story.readTables[1] = speed.slots[2].data();
    f->board.buildStoryTables();
    EXPECT_EQ (f->story.delayTable, delay.slots[0].data());
    EXPECT_EQ (f->story.speedTable, speed.slots[0].data());
    EXPECT_EQ (delay.slots[2][77], 0.5f);

    // Engines on both slots but the current one: nothing is written or published, and the next
    // glide check builds once they are done.
    const auto slot1 = delay.slots[1];
    f->story.readTables[2] = delay.slots[1].data();
    const int published = f->story.delayPublishes;
    f->board.buildStoryTables();
    EXPECT_EQ (f->story.delayPublishes, published);
    EXPECT_EQ (f->story.delayTable, delay.slots[0].data());
    EXPECT_TRUE (delay.slots[1] == slot1);
    EXPECT_EQ (delay.slots[2][77], 0.5f);
    // glideUsed is reset to NaN, so the next glide check builds whatever the glide is.
    EXPECT_TRUE (std::isnan (f->board.glideUsed));

    for (auto*& t : f->story.readTables)
        t = nullptr;

    // The scoped lock is released around the check, which gives up on a held lock, and taken again
    // so the scoped lock's own release stays balanced.
    f->storyLock.exit();
    f->board.checkStoryGlide();
    f->storyLock.enter();
    EXPECT_EQ (f->story.delayPublishes, published + 1);
    EXPECT_EQ (f->story.delayTable, delay.slots[1].data());

    // A stored table goes into a free slot as well.
    std::vector<float> stored ((size_t) storyTableFloats, 0.25f);
    f->story.readTables[0] = delay.slots[2].data();
    // An installed table also avoids the held slot 2 and goes into slot 0.
    f->board.installDelayStoryTable (stored.data());
    EXPECT_EQ (f->story.delayTable, delay.slots[0].data());
    EXPECT_EQ (delay.slots[0][5], 0.25f);
    EXPECT_EQ (delay.slots[2][77], 0.5f);
}

TEST (StoryTables, ASlotTheDisplayReadsIsNeverRewrittenByBuildsMeanwhile)
{
    // Two steps with glide 1: row 32 lies halfway (Delay and Speed 0.5); with glide 0.5 or 0 it is
    // step 0 (Delay 0.2, Speed 0.8).
    auto f = makeFixture();
    buildFlatSteps (*f, { 0.2f, 0.8f }, 1.0f);
    f->board.setPlaying (true);
    // Position 32/128 reads row 32.
    f->story.position = 32.0f / 128.0f;

    for (auto lane : { Lane::delay, Lane::speed })
    {
        f->target.setParameter (ParamId::glide, 1.0f);
        f->board.checkStoryGlide();

        // In the middle of the display's read, offline rendering rebuilds three times (the audio
        // thread's glide checks): the third build would come back to the slot being read.
        int builds = 0;
        // The hook fires once, in the middle of the display's read, and clears itself first so the
        // rebuilds below do not trigger it again.
        f->story.onPositionRead = [&]
        {
            f->story.onPositionRead = nullptr;

            // Each glide change publishes once. With three slots the third build would reach the
            // slot being shown, unless that slot is skipped.
            for (float g : { 0.5f, 0.0f, 0.5f })
            {
                const int published = f->story.delayPublishes;
                f->target.setParameter (ParamId::glide, g);
                f->board.checkStoryGlide();
                builds += f->story.delayPublishes - published;
            }
        };

        float shown[3] = {};
        // All three shown values come from the glide 1 table, where row 32 is 0.5 in both lanes.
        ASSERT_TRUE (f->board.renderPlayingLane (lane, shown, 3));
        EXPECT_EQ (builds, 3);

        for (float v : shown)
            EXPECT_NEAR (v, 0.5f, 1.0e-6f) << "lane " << lane << ": the table being shown was rewritten";
    }

    // Once read, the slots are free again and the newest tables show.
    EXPECT_EQ (f->board.getTables()->delay.shownSlot.load(), -1);
    EXPECT_EQ (f->board.getTables()->speed.shownSlot.load(), -1);
    float shown[2] = {};
    // The newest table was built with glide 0.5, so row 32 holds step 0: Delay 0.2, Speed 0.8.
    ASSERT_TRUE (f->board.renderPlayingLane (Lane::delay, shown, 2));
    EXPECT_NEAR (shown[0], 0.2f, 1.0e-6f);
    ASSERT_TRUE (f->board.renderPlayingLane (Lane::speed, shown, 2));
    EXPECT_NEAR (shown[1], 0.8f, 1.0e-6f);
}

TEST (StoryTables, NonFiniteStepValuesNeverReachTheTables)
{
    auto f = makeFixture();
    buildFlatSteps (*f, { 0.2f, 0.8f }, 1.0f);
    // NaN, infinity and 7 are placed in the step curves after the first build, so only the rebuild
    // can bring them into the tables.
    f->board.steps.delayCurves[0][5] = std::numeric_limits<float>::quiet_NaN();
    f->board.steps.speedCurves[1][5] = std::numeric_limits<float>::infinity();
    f->board.steps.delayCurves[1][6] = 7.0f;

    {
        const SpinLock::ScopedLock sl (f->storyLock);
        f->board.buildStoryTables();
    }

    for (int r = 0; r < 128; ++r)
        for (int j = 0; j < 128; ++j)
        {
            const float d = f->delayAt (r, j), s = f->speedAt (r, j);
            // Every point of both tables must be finite and within 0..1.
            ASSERT_TRUE (std::isfinite (d) && d >= 0.0f && d <= 1.0f) << r << "," << j;
            ASSERT_TRUE (std::isfinite (s) && s >= 0.0f && s <= 1.0f) << r << "," << j;
        }
}

TEST (StoryTables, CheckStoryGlideBuildsOnlyWhenGlideMoved)
{
    auto f = makeFixture();
    // Without steps there is nothing to build, even though glideUsed is NaN.
    f->board.checkStoryGlide(); // no steps: nothing
    EXPECT_EQ (f->story.delayPublishes, 0);

    buildFlatSteps (*f, { 0.2f, 0.8f }, 1.0f);
    const int built = f->story.delayPublishes;

    // Glide has not moved since the build, so repeated checks publish nothing.
    f->board.checkStoryGlide();
    f->board.checkStoryGlide();
    EXPECT_EQ (f->story.delayPublishes, built);

    f->target.setParameter (ParamId::glide, 0.5f);
    f->board.checkStoryGlide();
    EXPECT_EQ (f->story.delayPublishes, built + 1);
    // With glide 0.5, row 32 is still in step 0's hold.
    EXPECT_FLOAT_EQ (f->delayAt (32, 0), 0.2f);

    // A taken lock makes it give up for this tick.
    f->target.setParameter (ParamId::glide, 0.0f);
    f->storyLock.enter();
    f->board.checkStoryGlide();
    f->storyLock.exit();
    EXPECT_EQ (f->story.delayPublishes, built + 1);

    // The first check after construction always builds (glideUsed starts as NaN).
    auto g = makeFixture();
    g->board.steps.delayCurves[0].fill (0.4f);
    g->board.stepCount.store (1);
    g->board.checkStoryGlide();
    EXPECT_EQ (g->story.delayPublishes, 1);
    EXPECT_EQ (g->board.tablesValid.load(), 1);
}

//==============================================================================
// Steps

TEST (Storyboard, AddStepCapturesBothLanesWithoutModifiers)
{
    auto f = makeFixture();
    // addFlatStep returns the index of the new step, here 0.
    EXPECT_EQ (f->addFlatStep (0.3f, 0.6f), 0);

    EXPECT_EQ (f->board.stepCount.load(), 1);
    EXPECT_EQ (f->board.steps.delayCurves[0][0], 0.3f);
    EXPECT_EQ (f->board.steps.delayCurves[0][127], 0.3f);
    EXPECT_EQ (f->board.steps.speedCurves[0][64], 0.6f);
    // The first step builds and publishes the tables right away.
    EXPECT_EQ (f->board.tablesValid.load(), 1);
    // Adding a step does not start editing it.
    EXPECT_EQ (f->board.editedStep.load(), -1);
    // The first step arms Speed only when the Speed lane is drawn (it is here).
    EXPECT_EQ (f->board.armSpeed.load(), 1);
    EXPECT_NE (f->story.speedTable, nullptr);

    // With tilt active the Delay lane is baked first (one undo entry), tilt then reads 0.
    f->target.setParameter (ParamId::tilt, 0.5f);
    f->fillLane (Lane::delay, 0.5f);
    EXPECT_EQ (f->board.addStep(), 1);
    EXPECT_EQ (f->target.parameter (ParamId::tilt), 0.0f);
    // The bake shows as one undo entry in the fixture's history.
    EXPECT_EQ (f->history.getNumUndoEntries(), 1);
    // The baked curve matches applyTiltCurve at positions 0 and 1 with tilt 0.5 and curve 1.
    EXPECT_NEAR (f->board.steps.delayCurves[1][0], applyTiltCurve (0.5f, 0.0f, 0.5f, 1.0f), 1.0e-6f);
    EXPECT_NEAR (f->board.steps.delayCurves[1][127], applyTiltCurve (0.5f, 1.0f, 0.5f, 1.0f), 1.0e-6f);
}

TEST (Storyboard, FirstStepWithUndrawnSpeedLaneDisarmsSpeed)
{
    auto f = makeFixture();
    f->fillLane (Lane::delay, 0.4f);
    EXPECT_EQ (f->board.addStep(), 0);
    // The Speed lane was never drawn, so Speed is disarmed, no Speed table is published and the
    // target gets at least one Speed reset.
    EXPECT_EQ (f->board.armSpeed.load(), 0);
    EXPECT_EQ (f->story.speedTable, nullptr);
    EXPECT_GE (f->target.speedResets, 1);
    EXPECT_NE (f->story.delayTable, nullptr);
}

TEST (Storyboard, AddStepRefusesTheSeventeenthAndWhileSplit)
{
    auto f = makeFixture();

    // Sixteen steps with Delay values in tenths from 0 to 0.9, repeating.
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ (f->addFlatStep (0.1f * (float) (i % 10), 0.5f), i);

    EXPECT_EQ (f->board.addStep(), -1);
    EXPECT_EQ (f->board.stepCount.load(), 16);

    auto g = makeFixture();
    // While the Delay lane is split, adding a step is refused and no step is stored.
    g->model.setDelaySplit (true);
    EXPECT_EQ (g->addFlatStep (0.5f, 0.5f), -1);
    EXPECT_EQ (g->board.stepCount.load(), 0);
}

TEST (Storyboard, AddStepKeepsPlayingOnlyFromTwoSteps)
{
    auto f = makeFixture();
    f->board.setPlaying (true);
    f->addFlatStep (0.2f, 0.5f);
    // One step cannot play, so playing stops.
    EXPECT_FALSE (f->board.isPlaying());

    f->board.setPlaying (true);
    f->addFlatStep (0.8f, 0.5f);
    EXPECT_TRUE (f->board.isPlaying());

    f->board.setPlaying (false);
    f->addFlatStep (0.4f, 0.5f);
    // A third step keeps the story stopped; adding never starts playing.
    EXPECT_FALSE (f->board.isPlaying());
}

TEST (Storyboard, DeleteStepShiftsAndTheLastRestoresArmsAndStops)
{
    auto f = makeFixture();
    f->addFlatStep (0.2f, 0.5f);
    f->addFlatStep (0.8f, 0.5f);
    f->addFlatStep (0.4f, 0.5f);
    // Delay is disarmed, so the last delete can be shown to re-arm it.
    f->board.setStoryArm (Lane::delay, false);
    f->board.editedStep.store (2);
    const int version = f->board.storyVersion;

    // Indices 3 and -1 are out of range, so neither the count nor the version changes.
    f->board.deleteStep (3); // out of range
    f->board.deleteStep (-1);
    EXPECT_EQ (f->board.stepCount.load(), 3);
    EXPECT_EQ (f->board.storyVersion, version);

    f->board.deleteStep (0);
    EXPECT_EQ (f->board.stepCount.load(), 2);
    EXPECT_EQ (f->board.steps.delayCurves[0][0], 0.8f);
    EXPECT_EQ (f->board.steps.delayCurves[1][0], 0.4f);
    // Deleting a step before the edited one shifts the edit from 2 to 1.
    EXPECT_EQ (f->board.editedStep.load(), 1);
    EXPECT_EQ (f->board.storyVersion, version + 1);

    f->board.setPlaying (true);
    // Deleting the edited step ends the edit, and the single step left cannot play.
    f->board.deleteStep (1); // the edited step
    EXPECT_EQ (f->board.editedStep.load(), -1);
    EXPECT_FALSE (f->board.isPlaying());

    f->target.speedResets = 0;
    f->board.setPlaying (true);
    // Deleting the last step re-arms both lanes, invalidates and unpublishes the tables, and asks
    // for one Speed reset.
    f->board.deleteStep (0);
    EXPECT_EQ (f->board.stepCount.load(), 0);
    EXPECT_EQ (f->board.armDelay.load(), 1);
    EXPECT_EQ (f->board.armSpeed.load(), 1);
    EXPECT_FALSE (f->board.isPlaying());
    EXPECT_EQ (f->board.tablesValid.load(), 0);
    EXPECT_EQ (f->story.delayTable, nullptr);
    EXPECT_EQ (f->story.speedTable, nullptr);
    EXPECT_EQ (f->target.speedResets, 1);
}

TEST (Storyboard, MoveStepCarriesTheEditedStep)
{
    auto f = makeFixture();
    const float values[] = { 0.1f, 0.3f, 0.5f, 0.7f };

    for (float v : values)
        f->addFlatStep (v, 1.0f - v);

    f->board.beginStepEdit (2);
    ASSERT_EQ (f->board.editedStep.load(), 2);
    const int version = f->board.storyVersion;

    // Step 0 moves to the end and the others shift down: order 0.3, 0.5, 0.7, 0.1, so the edited
    // step moves from 2 to 1. Its Speed is 1 − 0.5.
    f->board.moveStep (0, 3);
    EXPECT_EQ (f->board.editedStep.load(), 1);
    EXPECT_EQ (f->board.steps.delayCurves[1][0], 0.5f);
    EXPECT_EQ (f->board.steps.speedCurves[1][0], 0.5f);
    EXPECT_EQ (f->board.steps.delayCurves[3][0], 0.1f);
    EXPECT_EQ (f->board.steps.delayCurves[0][0], 0.3f);
    EXPECT_EQ (f->board.storyVersion, version + 1);

    // The tables follow the new order (glide 0: rows 96..127 belong to the old step 0).
    f->target.setParameter (ParamId::glide, 0.0f);
    {
        const SpinLock::ScopedLock sl (f->storyLock);
        // With four steps and glide 0, each step owns 32 rows, so rows 96..127 now hold the old
        // step 0.
        f->board.buildStoryTables();
    }
    EXPECT_EQ (f->delayAt (100, 0), 0.1f);

    // Moving back: the edited step follows (to <= e < from shifts up), the moved one is tracked.
    f->board.moveStep (3, 0);
    // Order is now 0.1, 0.3, 0.5, 0.7; the edit at 1 lies in [to, from) and shifts up to 2.
    EXPECT_EQ (f->board.editedStep.load(), 2);
    f->board.moveStep (2, 0);
    // Moving the edited step itself carries the edit to its new index 0.
    EXPECT_EQ (f->board.editedStep.load(), 0);

    // Out of range or equal: nothing.
    const int v2 = f->board.storyVersion;
    // 4 is past the last index, -1 is before the first, and 1 to 1 moves nothing; none of them
    // bumps the version.
    f->board.moveStep (0, 4);
    f->board.moveStep (-1, 2);
    f->board.moveStep (1, 1);
    EXPECT_EQ (f->board.storyVersion, v2);
}

TEST (Storyboard, ApplyLaneToAllStepsOnlyForDelayAndSpeed)
{
    auto f = makeFixture();
    f->addFlatStep (0.2f, 0.3f);
    f->addFlatStep (0.8f, 0.4f);
    f->board.setPlaying (true);

    f->fillLane (Lane::speed, 0.9f);
    // Speed goes into every step, Delay stays per step, and playing continues.
    f->board.applyLaneToAllSteps (Lane::speed);
    EXPECT_EQ (f->board.steps.speedCurves[0][10], 0.9f);
    EXPECT_EQ (f->board.steps.speedCurves[1][10], 0.9f);
    EXPECT_EQ (f->board.steps.delayCurves[1][10], 0.8f);
    EXPECT_TRUE (f->board.isPlaying());

    f->fillLane (Lane::feedback, 0.1f);
    // Feedback is not a story lane, so applying it changes no step.
    f->board.applyLaneToAllSteps (Lane::feedback);
    f->fillLane (Lane::delay, 0.6f);
    f->model.setDelaySplit (true);
    // While the Delay lane is split, Delay cannot be applied, and step 0 keeps 0.2.
    f->board.applyLaneToAllSteps (Lane::delay);
    EXPECT_EQ (f->board.steps.delayCurves[0][10], 0.2f);

    f->model.setDelaySplit (false);
    f->board.applyLaneToAllSteps (Lane::delay);
    EXPECT_EQ (f->board.steps.delayCurves[0][10], 0.6f);
    EXPECT_EQ (f->board.steps.delayCurves[1][10], 0.6f);
}

//==============================================================================
// Step editing

TEST (Storyboard, StepEditFlowsIntoTheStepAndEndRestoresTheLanes)
{
    auto f = makeFixture();
    f->addFlatStep (0.2f, 0.3f);
    f->addFlatStep (0.8f, 0.4f);
    f->fillLane (Lane::delay, 0.55f);
    f->fillLane (Lane::speed, 0.65f);
    f->fillLane (Lane::feedback, 0.5f);
    f->board.setPlaying (true);

    // Index 5 is out of range, so no edit starts.
    f->board.beginStepEdit (5); // out of range
    EXPECT_EQ (f->board.editedStep.load(), -1);

    // Starting an edit stops playing and loads step 1's curves into the Delay and Speed lanes.
    f->board.beginStepEdit (1);
    EXPECT_EQ (f->board.editedStep.load(), 1);
    EXPECT_FALSE (f->board.isPlaying());
    EXPECT_EQ (f->model.laneTable (Lane::delay)[7], 0.8f);
    EXPECT_EQ (f->model.laneTable (Lane::speed)[7], 0.4f);

    // Edit the lanes as the canvas would, then the flush refreshes the step.
    f->fillLane (Lane::delay, 0.25f);
    f->fillLane (Lane::feedback, 0.9f);
    // The flush copies the Delay lane into the step. Feedback is not stored in a step, and Speed
    // keeps 0.4 because it was not redrawn.
    f->board.refreshEditedStep();
    EXPECT_EQ (f->board.steps.delayCurves[1][7], 0.25f);
    EXPECT_EQ (f->board.steps.speedCurves[1][7], 0.4f);

    // Ending pushes one undo entry and puts back the Delay and Speed lanes as they were before the
    // edit.
    f->board.endStepEdit (true);
    EXPECT_EQ (f->board.editedStep.load(), -1);
    EXPECT_EQ (f->history.getNumUndoEntries(), 1);
    // The Delay and Speed lanes return to what they were; other lanes keep the edit.
    EXPECT_EQ (f->model.laneTable (Lane::delay)[7], 0.55f);
    EXPECT_EQ (f->model.laneTable (Lane::speed)[7], 0.65f);
    EXPECT_EQ (f->model.laneTable (Lane::feedback)[7], 0.9f);
    EXPECT_EQ (f->board.steps.delayCurves[1][7], 0.25f);

    // Without an edited step, ending does nothing.
    f->board.endStepEdit (true);
    EXPECT_EQ (f->history.getNumUndoEntries(), 1);
}

TEST (Storyboard, AnEditOfEveryStepEndsWithOneUndoEntry)
{
    // The first and the last step as well as one between: each edit ends and leaves one entry.
    for (int edited : { 0, 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << "step " << edited);
        auto f = makeFixture();
        f->addFlatStep (0.2f, 0.3f);
        f->addFlatStep (0.5f, 0.4f);
        f->addFlatStep (0.8f, 0.6f);
        // The step's value before the edit, used below to show that the undo did more than leave
        // it alone.
        const float before = f->board.steps.delayCurves[(size_t) edited][7];

        f->board.beginStepEdit (edited);
        ASSERT_EQ (f->board.getEditedStoryStep(), edited);
        f->fillLane (Lane::delay, 0.95f);
        f->board.endStepEdit (true);

        EXPECT_EQ (f->board.getEditedStoryStep(), -1);
        EXPECT_EQ (f->history.getNumUndoEntries(), 1);
        EXPECT_EQ (f->board.steps.delayCurves[(size_t) edited][7], 0.95f);

        // The entry holds the edit as it stood: undo opens it again.
        f->history.undo();
        EXPECT_EQ (f->board.getEditedStoryStep(), edited);
        EXPECT_EQ (f->model.laneTable (Lane::delay)[7], 0.95f);
        EXPECT_NE (before, 0.95f);
    }
}

TEST (Storyboard, BeginStepEditLoadsTheStepGenerators)
{
    auto f = makeFixture();
    // The generator is set with 3 cycles before the step is added, so the step stores it.
    f->model.setLaneGenerator (Lane::delay, 3, 0.5f);
    f->fillLane (Lane::speed, 0.5f);
    f->board.addStep();
    ASSERT_EQ (f->board.steps.delayGenerators[0].active, 1);

    // Detaching before the edit shows that beginStepEdit brings the generator back from the step.
    f->model.detachLaneGenerator (Lane::delay);
    f->board.beginStepEdit (0);
    EXPECT_EQ (f->model.getState().generators[0].active, 1);
    EXPECT_EQ (f->model.getState().generators[0].cycles, 3);

    // clearEditedStep drops the edit index without restoring lanes.
    f->board.clearEditedStep();
    EXPECT_EQ (f->board.editedStep.load(), -1);
}

//==============================================================================
// Settings

TEST (Storyboard, DisarmingSpeedDetachesAndRearmingPublishesAFreshSlot)
{
    auto f = makeFixture();
    f->addFlatStep (0.2f, 0.3f);
    f->addFlatStep (0.8f, 0.4f);
    const float* before = f->story.speedTable;
    ASSERT_NE (before, nullptr);

    f->target.speedResets = 0;
    // Disarming Speed unpublishes its table and asks for one Speed reset, while the Delay table
    // stays.
    f->board.setStoryArm (Lane::speed, false);
    EXPECT_EQ (f->story.speedTable, nullptr);
    EXPECT_EQ (f->target.speedResets, 1);
    EXPECT_NE (f->story.delayTable, nullptr);

    // Re-arming builds into a new slot, so the published pointer differs from before.
    f->board.setStoryArm (Lane::speed, true);
    EXPECT_NE (f->story.speedTable, nullptr);
    EXPECT_NE (f->story.speedTable, before);
    EXPECT_EQ (f->story.speedTable, f->board.getTables()->speed.currentTable());

    // Disarming both stops the story; other lanes are refused.
    f->board.setPlaying (true);
    f->board.setStoryArm (Lane::delay, false);
    // One armed lane is enough to keep playing.
    EXPECT_TRUE (f->board.isPlaying());
    f->board.setStoryArm (Lane::speed, false);
    // With both lanes disarmed, playing stops and the Delay table is unpublished too.
    EXPECT_FALSE (f->board.isPlaying());
    EXPECT_EQ (f->story.delayTable, nullptr);

    const int publishes = f->story.delayPublishes;
    // Feedback cannot be armed, and disarming an already disarmed Speed is a no-op; neither
    // publishes.
    f->board.setStoryArm (Lane::feedback, true);
    f->board.setStoryArm (Lane::speed, false); // unchanged
    EXPECT_EQ (f->story.delayPublishes, publishes);
}

TEST (Storyboard, BarsAndClear)
{
    auto f = makeFixture();
    // Bars clamp into 1..8.
    const std::pair<int, int> bars[] = { { 3, 3 }, { 8, 8 }, { 9, 8 }, { 0, 1 }, { -4, 1 } };

    for (auto [in, out] : bars)
    {
        f->board.setStoryBars (in);
        EXPECT_EQ (f->board.bars.load(), out) << in;
    }

    f->addFlatStep (0.2f, 0.3f);
    f->addFlatStep (0.8f, 0.4f);
    f->board.setStoryArm (Lane::delay, false);
    f->board.beginStepEdit (0);
    f->board.setPlaying (true);
    const int version = f->board.storyVersion;

    // Clearing resets the count, the edit and the arms, invalidates the tables, stops playing,
    // bumps the version once and unpublishes both lanes.
    f->board.clearStoryboard();
    EXPECT_EQ (f->board.stepCount.load(), 0);
    EXPECT_EQ (f->board.editedStep.load(), -1);
    EXPECT_EQ (f->board.armDelay.load(), 1);
    EXPECT_EQ (f->board.tablesValid.load(), 0);
    EXPECT_FALSE (f->board.isPlaying());
    EXPECT_EQ (f->board.storyVersion, version + 1);
    EXPECT_EQ (f->story.delayTable, nullptr);
    EXPECT_EQ (f->story.speedTable, nullptr);
    // The step contents stay.
    EXPECT_EQ (f->board.steps.delayCurves[1][0], 0.8f);
}

//==============================================================================
// Display

TEST (Storyboard, StepRendersApplyModifiersToDelayOnly)
{
    auto f = makeFixture();
    f->addFlatStep (0.5f, 0.25f);

    float out[5];
    // An index with no step renders 0 for Delay and 0.75 for Speed.
    f->board.renderStepDelayCurve (1, out, 5);
    EXPECT_EQ (out[0], 0.0f);
    f->board.renderStepSpeedCurve (-1, out, 5);
    EXPECT_EQ (out[4], 0.75f);

    // Tilt changes the Delay render only; Speed keeps its plain 0.25.
    f->target.setParameter (ParamId::tilt, 0.4f);
    f->board.renderStepDelayCurve (0, out, 5);
    EXPECT_NEAR (out[0], applyTiltCurve (0.5f, 0.0f, 0.4f, 1.0f), 1.0e-6f);
    EXPECT_NEAR (out[4], applyTiltCurve (0.5f, 1.0f, 0.4f, 1.0f), 1.0e-6f);

    f->board.renderStepSpeedCurve (0, out, 5);
    EXPECT_NEAR (out[4], 0.25f, 1.0e-6f);

    float one = -1.0f;
    // A single output point is allowed and gets the step's value.
    f->board.renderStepSpeedCurve (0, &one, 1);
    EXPECT_NEAR (one, 0.25f, 1.0e-6f);
}

TEST (Storyboard, PlayingLaneReadsTheRowsAtTheStoryPosition)
{
    auto f = makeFixture();
    f->addFlatStep (0.2f, 0.3f);
    f->addFlatStep (0.8f, 0.4f);

    float out[3];
    // Nothing is shown while the story is stopped.
    EXPECT_FALSE (f->board.renderPlayingLane (Lane::delay, out, 3)); // not playing

    f->board.setPlaying (true);
    f->story.position = 0.25f; // row 32: halfway with glide 1
    ASSERT_TRUE (f->board.renderPlayingLane (Lane::delay, out, 3));
    EXPECT_NEAR (out[1], 0.5f, 1.0e-6f);
    ASSERT_TRUE (f->board.renderPlayingLane (Lane::speed, out, 3));
    // Speed row 32 lies halfway between 0.3 and 0.4, giving 0.35.
    EXPECT_NEAR (out[2], 0.35f, 1.0e-6f);

    // Between rows: row 32 and 33 blended.
    f->story.position = 32.5f / 128.0f;
    ASSERT_TRUE (f->board.renderPlayingLane (Lane::delay, out, 3));
    // Row 32 is 0.5 and row 33 is 0.5 + 0.6/64, so half a row on adds 0.5 × 0.6/64.
    EXPECT_NEAR (out[0], 0.5f + 0.5f * 0.6f / 64.0f, 1.0e-5f);

    // The lane model shows the story through the hook, and not for other lanes or disarmed.
    EXPECT_FALSE (f->board.renderPlayingLane (Lane::feedback, out, 3));
    f->board.setStoryArm (Lane::speed, false);
    EXPECT_FALSE (f->board.renderPlayingLane (Lane::speed, out, 3));
    EXPECT_TRUE (f->board.renderPlayingLane (Lane::delay, out, 3));

    // A NaN position reads as row 0, which is step 0.
    f->story.position = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE (f->board.renderPlayingLane (Lane::delay, out, 3));
    EXPECT_NEAR (out[0], 0.2f, 1.0e-6f);
}

TEST (Storyboard, StoredDelayTableIsClampedAndPublishedWithoutSteps)
{
    auto f = makeFixture();
    std::vector<float> table ((size_t) storyTableFloats, 0.5f);
    // NaN reads as 0, 3 clamps to 1 and negative infinity to 0; the untouched 0.5 stays.
    table[3] = std::numeric_limits<float>::quiet_NaN();
    table[4] = 3.0f;
    table[5] = -std::numeric_limits<float>::infinity();

    {
        const SpinLock::ScopedLock sl (f->storyLock);
        f->board.installDelayStoryTable (table.data());
    }

    EXPECT_EQ (f->board.stepCount.load(), 0);
    EXPECT_EQ (f->board.tablesValid.load(), 1);
    EXPECT_EQ (f->story.delayTable, f->board.getTables()->delay.currentTable());
    // Only the Delay table is stored, so Speed stays unpublished.
    EXPECT_EQ (f->story.speedTable, nullptr);
    EXPECT_EQ (f->delayAt (0, 3), 0.0f);
    EXPECT_EQ (f->delayAt (0, 4), 1.0f);
    EXPECT_EQ (f->delayAt (0, 5), 0.0f);
    EXPECT_EQ (f->delayAt (0, 6), 0.5f);

    // Nothing rebuilds it: the glide check needs steps.
    const int publishes = f->story.delayPublishes;
    f->target.setParameter (ParamId::glide, 0.3f);
    f->board.checkStoryGlide();
    EXPECT_EQ (f->story.delayPublishes, publishes);
}

//==============================================================================
// Wired into the processor

namespace
{
// Writes a flat 128-point lane through the processor's lane model.
void fillProcessorLane (TavrinAudioProcessor& p, vesk::Lane lane, float value)
{
    float t[128];
    std::fill (t, t + 128, value);
    p.laneDocument().getLaneModel().setLaneTable (lane, t);
}

/** Adds two steps (Delay 0.2 / 0.8, Speed 0.3 / 0.6) with neutral tilt and curve. */
void addTwoSteps (TavrinAudioProcessor& p)
{
    // With tilt 0 and curve 1 there are no modifiers, so addStep bakes nothing into the Delay
    // lane.
    p.parameterServices().setParameterPlainValue (ParamId::tilt, 0.0f);
    p.parameterServices().setParameterPlainValue (ParamId::curve, 1.0f);
    fillProcessorLane (p, Lane::delay, 0.2f);
    fillProcessorLane (p, Lane::speed, 0.3f);
    ASSERT_EQ (p.getStoryboard().addStep(), 0);
    fillProcessorLane (p, Lane::delay, 0.8f);
    fillProcessorLane (p, Lane::speed, 0.6f);
    ASSERT_EQ (p.getStoryboard().addStep(), 1);
}

template <typename Fn>
void forEachEngineOf (TavrinAudioProcessor& p, Fn&& fn)
{
    // Runs fn on every engine of the processor's arrangement.
    ProcessorAccess::arrangement (p).engines.forEach (fn);
}
} // namespace

TEST (StoryboardProcessor, AnInstanceWithoutAStoryHoldsNoTablesThroughItsStateAndAudio)
{
    // The start program, its state saved and loaded into a second instance, and audio through both:
    // neither makes story tables; a story made afterwards in one leaves the other without.
    auto p = std::make_unique<TavrinAudioProcessor>();
    juce::MemoryBlock state;
    p->getStateInformation (state);
    auto second = std::make_unique<TavrinAudioProcessor>();
    // The second instance starts from the first's saved state.
    second->setStateInformation (state.getData(), (int) state.getSize());

    for (auto* q : { p.get(), second.get() })
    {
        // Eight blocks, each followed by a timer tick, give the audio-side and message-side glide
        // checks a chance to run.
        q->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int b = 0; b < 8; ++b)
        {
            buffer.clear();
            q->processBlock (buffer, midi);
            q->timerCallback();
        }

        EXPECT_EQ (q->getStoryboard().getTables(), nullptr);
    }

    addTwoSteps (*p);
    ASSERT_NE (p->getStoryboard().getTables(), nullptr);
    // Tables made in one instance do not appear in the other.
    EXPECT_EQ (second->getStoryboard().getTables(), nullptr);
}

TEST (StoryboardProcessor, TablesReachAllSixEnginesAndDisarmingSpeedResetsThem)
{
    auto p = std::make_unique<TavrinAudioProcessor>();
    // All six engines, as once every FFT size has run, with the lanes every engine gets.
    vesk::test::makeAllEnginePairs (*p);
    // Uploads the drawn lanes so every engine has them before the story is added.
    p->laneDocument().getLaneModel().uploadDrawnLanes();
    addTwoSteps (*p);

    const float* delayTable = p->getStoryboard().getTables()->delay.currentTable();
    const float* speedTable = p->getStoryboard().getTables()->speed.currentTable();
    int engines = 0;

    forEachEngineOf (*p, [&] (auto& e)
                     {
                         // Each engine has latched the current Delay and Speed tables.
                         EXPECT_EQ (EngineAccess::storyDelayTable (e).latch(), delayTable);
                         EXPECT_EQ (EngineAccess::storySpeedTable (e).latch(), speedTable);
                         ASSERT_TRUE (e.hasSpeedLaneState()) << "the Speed lane's state comes with its story table";
                         // The reset request is cleared so the one from disarming can be seen.
                         EngineAccess::speedLaneMade (e).load()->resetRequest.store (0);
                         ++engines; });
    EXPECT_EQ (engines, 6);
    EXPECT_TRUE (p->getStoryboard().isStoryArmed (Lane::speed));

    // Disarming Speed clears each engine's Speed latch, keeps its Delay latch and sets its Speed
    // reset request to 1.
    p->getStoryboard().setStoryArm (Lane::speed, false);
    EXPECT_FALSE (p->getStoryboard().isStoryArmed (Lane::speed));
    EXPECT_TRUE (p->getStoryboard().isAnyStoryArmed());

    forEachEngineOf (*p, [&] (auto& e)
                     {
                         EXPECT_EQ (EngineAccess::storySpeedTable (e).latch(), nullptr);
                         EXPECT_NE (EngineAccess::storyDelayTable (e).latch(), nullptr);
                         EXPECT_EQ (EngineAccess::speedLaneMade (e).load()->resetRequest.load(), 1); });
}

TEST (StoryboardProcessor, AnEngineCopyingRowsKeepsItsTableUntilItIsDone)
{
    auto p = std::make_unique<TavrinAudioProcessor>();
    p->prepareToPlay (44100.0, 512);
    addTwoSteps (*p);
    auto& board = p->getStoryboard();
    auto& glide = *p->getParameterTree().getParameter ("glide");

    // One engine latches the published tables, as a hop does, and has not copied its rows yet.
    auto& engine = ProcessorAccess::arrangement (*p).engines.pair2048[1];
    // Latching marks these tables as being read until finishReading is called.
    const float* held = EngineAccess::storyDelayTable (engine).latch();
    const float* heldSpeed = EngineAccess::storySpeedTable (engine).latch();
    ASSERT_EQ (held, board.getTables()->delay.currentTable());
    const std::vector<float> before (held, held + storyTableFloats);

    // Two rebuilds would come back to its slot; the second one skips it, or waits.
    for (float g : { 0.3f, 0.6f, 0.9f })
    {
        // Each glide change plus a timer tick rebuilds; none of the builds may land on the held
        // slot or alter its contents.
        glide.setValueNotifyingHost (g);
        p->timerCallback();
        EXPECT_NE (board.getTables()->delay.currentTable(), held);
        EXPECT_NE (board.getTables()->speed.currentTable(), heldSpeed);
        EXPECT_TRUE (std::equal (before.begin(), before.end(), held)) << "a table still being read was rewritten";
    }

    // Once the rows are copied, the slot is free again.
    EngineAccess::storyDelayTable (engine).finishReading();
    EngineAccess::storySpeedTable (engine).finishReading();
    EXPECT_FALSE (p->storyTarget().isStoryTableInUse (held));
    bool reused = false;

    for (float g : { 0.2f, 0.4f, 0.7f })
    {
        glide.setValueNotifyingHost (g);
        p->timerCallback();
        // Three more rebuilds cycle through the slots, so one lands on the freed slot.
        reused = reused || board.getTables()->delay.currentTable() == held;
    }

    EXPECT_TRUE (reused);
}

TEST (StoryboardProcessor, TimerRebuildsOnGlideChangeAndPlayingFeedsTheAudioSide)
{
    auto p = std::make_unique<TavrinAudioProcessor>();
    p->prepareToPlay (44100.0, 512);
    addTwoSteps (*p);
    auto& board = p->getStoryboard();

    auto* glide = p->getParameterTree().getParameter ("glide");
    ASSERT_NE (glide, nullptr);
    // convertTo0to1 turns the plain glide 0.5 into the parameter's normalised value.
    glide->setValueNotifyingHost (glide->convertTo0to1 (0.5f));
    p->timerCallback();
    EXPECT_NEAR (board.glideUsed, 0.5f, 1.0e-6f);
    // Glide 0.5 holds step 0 at row 32, so point 0 is 0.2.
    EXPECT_EQ (board.getTables()->delay.currentTable()[32 * 128], 0.2f);

    // Playing needs built tables and an arm; the lanes then show the story.
    p->getStoryboard().setStoryBars (3);
    EXPECT_EQ (p->getStoryboard().getStoryBars(), 3);
    p->getStoryboard().setStoryPlaying (true);
    EXPECT_TRUE (p->getStoryboard().isPlaying());
    // Position 48/128 is row 48, halfway through the glide between 0.2 and 0.8.
    ProcessorAccess::display (*p).storyPosition.store (48.0f / 128.0f);

    float shown[2];
    // The fourth argument decides what is shown: false gives the story's row 48 (0.5); true gives
    // 0.8, the value the Delay lane was last filled with.
    p->laneDocument().getLaneModel().renderLaneCurve (Lane::delay, shown, 2, false, true);
    EXPECT_NEAR (shown[0], 0.5f, 1.0e-6f);
    p->laneDocument().getLaneModel().renderLaneCurve (Lane::delay, shown, 2, true, true);
    EXPECT_NEAR (shown[0], 0.8f, 1.0e-6f);

    p->getStoryboard().clearStoryboard();
    EXPECT_FALSE (p->getStoryboard().isPlaying());
    // After clearing there are no valid tables, so playing is refused.
    p->getStoryboard().setStoryPlaying (true); // no tables: refused
    EXPECT_FALSE (p->getStoryboard().isPlaying());
}

TEST (StoryboardProcessor, FactoryProgramClearsTheStoryUnlessMotionLocked)
{
    auto p = std::make_unique<TavrinAudioProcessor>();
    addTwoSteps (*p);
    p->laneDocument().getUndoHistory().pushUndoSnapshot();
    p->getStoryboard().beginStepEdit (1);

    // With motion lock on, a program change keeps both steps but ends the edit, empties the undo
    // history and keeps a loaded snapshot.
    p->parameterServices().setMotionLock (true);
    p->setCurrentProgram (2);
    EXPECT_EQ (p->getStoryboard().getStoryStepCount(), 2);
    EXPECT_EQ (p->getStoryboard().getEditedStoryStep(), -1);
    EXPECT_TRUE (p->laneDocument().getUndoHistory().isUndoEmpty());
    EXPECT_TRUE (p->laneDocument().getUndoHistory().hasLoadedSnapshot());

    p->parameterServices().setMotionLock (false);
    // Without motion lock the program change clears the story, and every engine's latches go back
    // to null.
    p->setCurrentProgram (3);
    EXPECT_EQ (p->getStoryboard().getStoryStepCount(), 0);
    forEachEngineOf (*p, [] (auto& e)
                     {
                         EXPECT_EQ (EngineAccess::storyDelayTable (e).latch(), nullptr);
                         EXPECT_EQ (EngineAccess::storySpeedTable (e).latch(), nullptr); });
}

} // namespace vesk::test
