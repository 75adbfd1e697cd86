#include "platform/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>

using vesk::platform::startThreadOrRunHere;

TEST (WorkerThread, RunsTheWorkOnAThreadOfItsOwn)
{
    std::atomic<bool> ran { false };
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
