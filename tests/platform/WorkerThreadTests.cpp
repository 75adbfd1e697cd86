/*
 * Tests for startThreadOrRunHere and SerialWorker. Work handed to startThreadOrRunHere runs on
 * another thread, and a null callable starts none. SerialWorker runs posted jobs in order on one
 * thread, keeps going after a job throws, and runs what is still queued when destroyed. The shared
 * instance lives only while some pointer holds it. finishBy either drains the queue before its
 * deadline, after which posts run on the caller's thread, or gives up and leaves the rest to the
 * destructor.
 */
#include "platform/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using vesk::platform::startThreadOrRunHere;

TEST (WorkerThread, RunsTheWorkOnAThreadOfItsOwn)
{
    std::atomic<bool> ran { false };
    // Written on the worker and read only after join(), which orders the write before the read, so
    // it needs no atomic.
    std::thread::id workerId;

    const auto work = [&]
    {
        workerId = std::this_thread::get_id();
        ran = true;
    };

    auto thread = startThreadOrRunHere (work);
    ASSERT_TRUE (thread.joinable());
    thread.join();

    EXPECT_TRUE (ran.load());
    EXPECT_NE (workerId, std::this_thread::get_id());
}

TEST (WorkerThread, NoWorkStartsNothing)
{
    EXPECT_FALSE (startThreadOrRunHere (nullptr).joinable());
}

TEST (SerialWorker, RunsJobsInOrderOnOneThreadAndItsEndRunsWhatIsQueued)
{
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::mutex guard;

    {
        vesk::platform::SerialWorker worker;

        for (int i = 0; i < 200; ++i)
            worker.post ([&, i]
                         {
                             // Job 0 sleeps so the other 199 are queued before any runs, which
                             // makes the order check a test of the queue rather than of timing.
                             if (i == 0)
                                 std::this_thread::sleep_for (std::chrono::milliseconds (50)); // the rest queue up
                             const std::lock_guard<std::mutex> lock (guard);
                             order.push_back (i);
                             threads.insert (std::this_thread::get_id()); });

        worker.waitUntilIdle();
        EXPECT_EQ (order.size(), 200u);

        // Jobs 200 to 299 posted after this must still run, so a throwing job must not stop the
        // worker.
        worker.post ([]
                     { throw std::runtime_error ("a job that throws"); });

        for (int i = 200; i < 300; ++i)
            worker.post ([&, i]
                         {
                             const std::lock_guard<std::mutex> lock (guard);
                             order.push_back (i); });
    }

    // Gone with jobs queued: every one ran, in order, on the worker's one thread.
    ASSERT_EQ (order.size(), 300u);

    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (order[(size_t) i], i);

    EXPECT_EQ (threads.size(), 1u);
    // The single thread is the worker's own, not the test thread.
    EXPECT_EQ (threads.count (std::this_thread::get_id()), 0u);
}

TEST (SerialWorker, TheSharedWorkerLivesWhileItIsHeld)
{
    auto first = vesk::platform::SerialWorker::shared();
    auto second = vesk::platform::SerialWorker::shared();
    // Both calls hand back the same instance while one of them is held.
    EXPECT_EQ (first, second);

    std::weak_ptr<vesk::platform::SerialWorker> watched = first;
    first.reset();
    EXPECT_FALSE (watched.expired());
    second.reset();
    // It expires only once the last holder lets go, so nothing else keeps the shared worker alive.
    EXPECT_TRUE (watched.expired());
}

TEST (SerialWorker, FinishingByADeadlineRunsTheQueueThenLaterJobsRunWhereTheyArePosted)
{
    std::vector<int> order;
    std::mutex guard;
    const auto record = [&order, &guard] (int i)
    {
        const std::lock_guard<std::mutex> lock (guard);
        order.push_back (i);
    };

    vesk::platform::SerialWorker worker;
    worker.post ([]
                 { std::this_thread::sleep_for (std::chrono::milliseconds (50)); });

    for (int i = 0; i < 100; ++i)
        worker.post ([&record, i]
                     { record (i); });

    // The first 50 ms job keeps the 100 records queued; true means all of them ran before the 20 s
    // deadline.
    EXPECT_TRUE (worker.finishBy (std::chrono::steady_clock::now() + std::chrono::seconds (20)));
    ASSERT_EQ (order.size(), 100u);

    std::thread::id ranOn;
    worker.post ([&ranOn]
                 { ranOn = std::this_thread::get_id(); });
    // After finishBy, post runs the job at once on the caller's thread, so ranOn is set when post
    // returns.
    EXPECT_EQ (ranOn, std::this_thread::get_id());

    // A queue that outlasts the deadline: given up on by then, and left to the destructor.
    {
        vesk::platform::SerialWorker slow;
        slow.post ([]
                   { std::this_thread::sleep_for (std::chrono::milliseconds (600)); });
        slow.post ([&record]
                   { record (100); });

        const auto start = std::chrono::steady_clock::now();
        // The 600 ms job outlasts the 50 ms deadline, so finishBy returns false without waiting
        // for it.
        EXPECT_FALSE (slow.finishBy (start + std::chrono::milliseconds (50)));
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (500));
    }

    // The 101st entry is written by the job that slow's destructor ran at the end of its scope.
    EXPECT_EQ (order.size(), 101u);
}
