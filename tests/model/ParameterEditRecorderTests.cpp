/*
 * Drives ParameterEditRecorder directly with gestureStarted and gestureEnded pairs, then drains
 * its queue through takeEdits with a collecting callback. The cases cover index bounds and
 * unchanged values, four threads recording while the queue is drained, group tagging that depends
 * on the starting thread, ScopedPause, and the history's flush-and-undo path through StoryFixture.
 * resize must come before an index has a slot; a gesture made earlier records nothing.
 */
#include "model/ParameterEditRecorder.h"
#include "support/StoryFakes.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vesk::test
{

namespace
{
// Starts and ends one gesture on an index. The recorder queues an edit only when the end pairs
// with an open start and the value moved.
void gesture (ParameterEditRecorder& r, int index, float from, float to)
{
    r.gestureStarted (index, from);
    r.gestureEnded (index, to);
}

// Drains the whole pending queue in delivery order; afterwards the tests expect getNumPendingEdits
// to be zero.
std::vector<RecordedParameterEdit> take (ParameterEditRecorder& r)
{
    std::vector<RecordedParameterEdit> taken;
    r.takeEdits ([&taken] (const RecordedParameterEdit& e)
                 { taken.push_back (e); });
    return taken;
}
} // namespace

TEST (ParameterEditRecorder, QueuesGesturesThatChangedTheirParameter)
{
    ParameterEditRecorder r;
    // Index 3 has no slot before resize, and its value does not move either, so the running count
    // below starts at zero.
    gesture (r, 3, 0.1f, 0.1f); // made before the slots exist
    r.resize (8);

    struct Case
    {
        const char* name;
        int index;
        float from, to;
        bool kept;
    };

    // With 8 slots the valid indices are 0..7, so 8 and -1 are dropped, as is a gesture whose end
    // equals its start (0.6 to 0.6).
    const Case cases[] = {
        { "a change", 2, 0.2f, 0.6f, true },
        { "a click without a change", 2, 0.6f, 0.6f, false },
        { "the last parameter", 7, 1.0f, 0.0f, true },
        { "an index past the end", 8, 0.0f, 1.0f, false },
        { "a negative index", -1, 0.0f, 1.0f, false },
    };

    int expected = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        gesture (r, c.index, c.from, c.to);
        expected += c.kept ? 1 : 0;
        ASSERT_EQ (r.getNumPendingEdits(), expected);

        if (c.kept)
        {
            const auto last = r.getPendingEdits().back();
            EXPECT_EQ (last.parameterIndex, c.index);
            EXPECT_FLOAT_EQ (last.oldValue, c.from);
            EXPECT_FLOAT_EQ (last.newValue, c.to);
        }
    }

    // An end without a start, or a second end, records nothing.
    r.gestureEnded (4, 0.9f);
    // The first end on 5 pairs with this start and queues 0.1 to 0.3; the second end finds no open
    // start, so exactly one edit is added.
    r.gestureStarted (5, 0.1f);
    r.gestureEnded (5, 0.3f);
    r.gestureEnded (5, 0.7f);
    EXPECT_EQ (r.getNumPendingEdits(), expected + 1);

    // Delivery follows the order gestures ended: the kept cases on 2 and 7 come first, then index
    // 5 with its 0.3.
    const auto taken = take (r);
    ASSERT_EQ ((int) taken.size(), expected + 1);
    EXPECT_EQ (taken[0].parameterIndex, 2);
    EXPECT_EQ (taken[1].parameterIndex, 7);
    EXPECT_FLOAT_EQ (taken[2].newValue, 0.3f);
    EXPECT_EQ (r.getNumPendingEdits(), 0);
}

TEST (ParameterEditRecorder, KeepsEveryGestureWhateverItsNumberAndThread)
{
    ParameterEditRecorder r;
    r.resize (4);
    constexpr int perThread = 500;
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&r, t]
                              {
                                  for (int i = 1; i <= perThread; ++i)
                                      gesture (r, t, 0.0f, (float) i / (float) perThread); });

    // The queue is taken while the threads still record: nothing is lost or taken twice.
    std::vector<RecordedParameterEdit> taken;

    // Taking 50 times while the threads still run checks that a concurrent take neither drops nor
    // duplicates an edit. The take after join collects the rest, which must total 2000.
    for (int k = 0; k < 50; ++k)
        for (const auto& e : take (r))
            taken.push_back (e);

    for (auto& t : threads)
        t.join();

    for (const auto& e : take (r))
        taken.push_back (e);

    ASSERT_EQ ((int) taken.size(), 4 * perThread);

    // Each thread's gestures arrive in the order they ended.
    for (int t = 0; t < 4; ++t)
    {
        float last = 0.0f;

        for (const auto& e : taken)
        {
            if (e.parameterIndex != t)
                continue;

            // Each thread wrote i/500 with i rising, so values on one index must rise strictly; a
            // duplicated or reordered edit would fail here.
            EXPECT_GT (e.newValue, last);
            last = e.newValue;
        }

        // Reaching 1.0, the value for i = 500, shows each thread's last gesture arrived.
        EXPECT_FLOAT_EQ (last, 1.0f);
    }
}

TEST (ParameterEditRecorder, OnlyMessageThreadGesturesJoinTheCurrentGroup)
{
    // Group 7 is expected only for a gesture begun on the message thread, so the test must itself
    // run there.
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    ParameterEditRecorder r;
    r.resize (4);
    r.setCurrentGroup (7);
    r.gestureStarted (0, 0.0f);
    // This gesture starts and ends on another thread while group 7 is current, yet it records
    // group 0; it ends first, so it is taken first.
    std::thread ([&r]
                 { gesture (r, 1, 0.0f, 0.5f); })
        .join();
    // The group is cleared before any end: index 0 keeps 7 because it began earlier, and index 2,
    // begun after this, gets 0.
    r.setCurrentGroup (0);
    r.gestureStarted (2, 0.0f);
    r.gestureEnded (0, 0.5f); // the group is the one current when the gesture began
    r.gestureEnded (2, 0.5f);

    const auto taken = take (r);
    ASSERT_EQ (taken.size(), 3u);
    EXPECT_EQ (taken[0].parameterIndex, 1);
    EXPECT_EQ (taken[0].group, 0u);
    EXPECT_EQ (taken[1].parameterIndex, 0);
    EXPECT_EQ (taken[1].group, 7u);
    EXPECT_EQ (taken[2].group, 0u);
}

TEST (ParameterEditRecorder, RecordsNothingWhilePaused)
{
    ParameterEditRecorder r;
    r.resize (4);
    // This gesture starts outside the pause but ends inside it, and it is still dropped.
    r.gestureStarted (1, 0.2f); // begun before the pause, ended inside it

    {
        // The pause lasts until the block closes; index 2's gesture after it is the only edit
        // taken.
        const ParameterEditRecorder::ScopedPause pause (r);
        gesture (r, 0, 0.0f, 1.0f);
        r.gestureEnded (1, 0.4f);
    }

    gesture (r, 2, 0.0f, 1.0f);
    const auto taken = take (r);
    ASSERT_EQ (taken.size(), 1u);
    EXPECT_EQ (taken[0].parameterIndex, 2);
}

TEST (ParameterEditRecorder, TheHistoryTakesItsEditsAndRecordsNoneOfItsOwnUndo)
{
    StoryFixture f;
    // The owner's parameter listener sees every value undo and redo set as a gesture.
    f.undoTarget.onApply = [&f] (int index, float value)
    { f.recordGesture (index, 1.0f - value, value); };

    // Made with no group current, this becomes an undo entry of its own.
    f.recordGesture (3, 0.1f, 0.2f);
    // Gestures on 4 and 5 start under a fresh group and end after it is cleared; the group read at
    // start makes them one entry with two changes.
    f.history.setCurrentGroup (f.history.makeGroup());
    f.history.getEditRecorder().gestureStarted (4, 0.5f);
    f.history.getEditRecorder().gestureStarted (5, 0.5f);
    f.history.setCurrentGroup (0);
    f.history.getEditRecorder().gestureEnded (4, 0.6f);
    f.history.getEditRecorder().gestureEnded (5, 0.7f);
    EXPECT_TRUE (f.history.isUndoEmpty()) << "nothing enters before a flush";

    // The recorder only queues; the flush moves the queue into the history, giving two entries.
    f.history.flushPendingParameterEdits();
    ASSERT_EQ (f.history.getNumUndoEntries(), 2);
    EXPECT_EQ (f.history.getUndoEntry (0)->parameterIndex, 3);
    EXPECT_EQ (f.history.getUndoEntry (1)->getNumParameterChanges(), 2);

    // Each undo applies values through onApply, which records them as gestures. The pending queue
    // must stay empty, so edits made by undo itself are not recorded.
    f.history.undo();
    f.history.undo();
    EXPECT_EQ (f.history.getEditRecorder().getNumPendingEdits(), 0);
    EXPECT_TRUE (f.history.isUndoEmpty());
    EXPECT_EQ (f.history.getNumRedoEntries(), 2);
    // Three applies: two for the grouped entry on 4 and 5, undone first, then index 3 restored to
    // 0.1 last.
    ASSERT_EQ (f.undoTarget.applied.size(), 3u);
    EXPECT_EQ (f.undoTarget.applied[2], std::make_pair (3, 0.1f));
}

} // namespace vesk::test
