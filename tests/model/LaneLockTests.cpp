#include "processor/TavrinAudioProcessor.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace vesk;
using vesk::test::ProcessorAccess;

TEST (SpinLock, TheHolderMayEnterAgainButTryEnterNeverNests)
{
    SpinLock lock;
    lock.enter();
    lock.enter();
    EXPECT_FALSE (lock.tryEnter()) << "tryEnter fails while the lock is held, even by this thread";

    bool otherGotIt = true;
    std::thread ([&]
                 { otherGotIt = lock.tryEnter(); })
        .join();
    EXPECT_FALSE (otherGotIt);

    lock.exit();
    std::thread ([&]
                 { otherGotIt = lock.tryEnter(); })
        .join();
    EXPECT_FALSE (otherGotIt) << "one exit per enter";

    lock.exit();
    std::thread ([&]
                 {
                     otherGotIt = lock.tryEnter();

                     if (otherGotIt)
                         lock.exit(); })
        .join();
    EXPECT_TRUE (otherGotIt);
    EXPECT_FALSE (lock.isHeld());
}

TEST (SpinLock, TheThreadThatTookTheLockWithTryEnterNestsWhenItEntersAgain)
{
    // A thread that took the lock with tryEnter and then calls code that enters it must nest, not
    // wait for itself. Run on a helper thread so a regression fails instead of hanging the suite.
    auto lock = std::make_shared<SpinLock>();
    auto finished = std::make_shared<std::atomic<bool>> (false);
    std::thread worker ([lock, finished]
                        {
                            if (! lock->tryEnter())
                                return;

                            lock->enter();
                            lock->exit();
                            lock->exit();
                            finished->store (true); });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    while (! finished->load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    if (! finished->load())
    {
        worker.detach();
        FAIL() << "enter after tryEnter on the same thread spun forever";
    }

    worker.join();
    EXPECT_FALSE (lock->isHeld()) << "one exit per enter and per successful tryEnter";

    // Another thread still waits for the holder: tryEnter fails while this thread holds the lock.
    ASSERT_TRUE (lock->tryEnter());
    bool otherGotIt = true;
    std::thread ([&]
                 { otherGotIt = lock->tryEnter(); })
        .join();
    EXPECT_FALSE (otherGotIt);
    lock->exit();
    EXPECT_FALSE (lock->isHeld());
}

namespace
{
template <typename T>
void appendBytes (std::vector<uint8_t>& out, const T& value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (&value);
    out.insert (out.end(), bytes, bytes + sizeof (T));
}

/** The plain (non-atomic) lane data: tables, morph flags, node curves and generators. */
std::vector<uint8_t> laneData (const LaneState& state)
{
    std::vector<uint8_t> out;
    appendBytes (out, state.delay.live);
    appendBytes (out, state.delay.morphTarget);
    appendBytes (out, state.delay.right);
    appendBytes (out, state.delay.hasMorphTarget);
    appendBytes (out, state.delay.split);

    for (const auto& lane : state.lanes)
    {
        appendBytes (out, lane.live);
        appendBytes (out, lane.morphTarget);
        appendBytes (out, lane.hasMorphTarget);
    }

    for (const auto& nc : state.nodeCurves)
    {
        appendBytes (out, nc.count);
        appendBytes (out, nc.nodesMode);

        for (const auto& node : nc.nodes)
            appendBytes (out, node);
    }

    for (const auto& g : state.generators)
    {
        appendBytes (out, g.active);
        appendBytes (out, g.shape);
        appendBytes (out, g.cycles);
        appendBytes (out, g.depth);
        appendBytes (out, g.seed);
    }

    return out;
}
} // namespace

// An offline render refreshes morphed lanes on the audio thread, reading the lane tables, node
// curves, generators and morph flags under a single try of the lane lock. Every edit of that data
// on the message thread must therefore wait while the audio thread holds the lock.
TEST (LaneLock, LaneEditsWaitWhileTheAudioThreadHoldsTheLaneLock)
{
    auto processor = std::make_unique<TavrinAudioProcessor>();
    auto& p = *processor;
    auto& lanes = p.laneDocument().getLaneModel();
    ASSERT_EQ (p.getStoryboard().addStep(), 0);
    ASSERT_EQ (p.getStoryboard().addStep(), 1);

    const float values[128] {};
    CurveSnapshot snapshot;
    p.laneDocument().getUndoHistory().captureCurveSnapshot (snapshot);
    lanes.brushLane (Lane::feedback, 3, 0.1f, 1.0f); // so that restoring the snapshot changes a lane
    lanes.setLaneTable (Lane::speed, values); // so that a step edit changes the Speed lane
    lanes.brushLane (Lane::lr, 3, 0.1f, 1.0f); // so that the reset changes the lane

    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        { "brushLane", [&]
          { lanes.brushLane (Lane::feedback, 10, 0.9f, 1.0f); } },
        { "setLaneTable", [&]
          { lanes.setLaneTable (Lane::level, values); } },
        { "setNodesMode", [&]
          { lanes.setNodesMode (Lane::pan, true); } },
        { "insertNode", [&]
          { lanes.insertNode (Lane::pan, 0.5f, 0.7f); } },
        { "generateLane", [&]
          { lanes.generateLane (Lane::shimmer, 3); } },
        { "transformLane", [&]
          { lanes.transformLane (Lane::mod, 0); } },
        { "setLaneGenerator", [&]
          { lanes.setLaneGenerator (Lane::width, 3, 0.5f); } },
        { "captureMorphTarget", [&]
          { lanes.captureMorphTarget (Lane::speed); } },
        { "resetLane", [&]
          { lanes.resetLane (Lane::lr); } },
        { "beginStepEdit", [&]
          { p.getStoryboard().beginStepEdit (1); } },
        { "restoreCurveSnapshot", [&]
          { p.laneDocument().getUndoHistory().restoreCurveSnapshot (snapshot); } },
    };

    for (const auto& edit : edits)
    {
        ASSERT_TRUE (ProcessorAccess::laneLock (p).tryEnter()) << edit.first; // as the offline callback takes it
        const auto before = laneData (lanes.getState());

        std::atomic<bool> done { false };
        std::thread messageThread ([&]
                                   {
                                       edit.second();
                                       done.store (true); });

        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        EXPECT_FALSE (done.load()) << edit.first << " ran without the lane lock";
        EXPECT_TRUE (laneData (lanes.getState()) == before) << edit.first << " changed lane data without the lane lock";

        ProcessorAccess::laneLock (p).exit();
        messageThread.join();
        EXPECT_TRUE (done.load()) << edit.first;
        EXPECT_FALSE (laneData (lanes.getState()) == before) << edit.first << " changed nothing: the case shows nothing";
        EXPECT_FALSE (ProcessorAccess::laneLock (p).isHeld()) << edit.first << " left the lane lock held";
    }
}
