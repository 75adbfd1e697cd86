#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

using vesk::test::AllocationKind;
using vesk::test::ScopedAllocationCount;

namespace
{
// Opaque to the optimiser, so that a new and delete pair is not folded away.
template <typename T>
T* keep (T* p)
{
    asm volatile(""
                 :
                 : "g"(p)
                 : "memory");
    return p;
}

struct alignas (64) Wide
{
    float v[16];
};
} // namespace

TEST (AllocationCounter, CountsEveryFormOfNewAndDeleteOnTheCountingThreadOnly)
{
    std::atomic<bool> go { false }, done { false };
    std::thread quiet ([&]
                       {
                           while (! go.load())
                               std::this_thread::yield();

                           delete keep (new int (3));
                           done.store (true); });
    {
        ScopedAllocationCount count;
        delete keep (new int (1));
        delete[] keep (new int[4]);
        delete keep (new (std::nothrow) int (2));
        delete keep (new Wide());
        delete[] keep (new Wide[2]);

        EXPECT_EQ (count.counts().news, 5);
        EXPECT_EQ (count.counts().deletes, 5);
        EXPECT_EQ (count.counts().cAllocations, 0); // operator new's own use of malloc is its own
        EXPECT_EQ (count.allocations(), 5);
        EXPECT_EQ (count.events(), 10);

        // Another thread counts only when it asks to.
        go.store (true);

        while (! done.load())
            std::this_thread::yield();

        EXPECT_EQ (count.events(), 10);

        long otherCount = -1;
        std::thread counting ([&otherCount]
                              {
                                  ScopedAllocationCount own;
                                  delete keep (new int (4));
                                  otherCount = own.allocations(); });
        counting.join();
        EXPECT_EQ (otherCount, 1);
    }

    quiet.join();

    // Outside the scope nothing is counted; a nested scope gives the outer setting back.
    const auto total = vesk::test::countedAllocations();
    delete keep (new int (5));
    EXPECT_EQ (vesk::test::countedAllocations().news, total.news);

    ScopedAllocationCount outer;
    {
        ScopedAllocationCount inner;
        delete keep (new int (6));
        EXPECT_EQ (inner.allocations(), 1);
    }
    delete keep (new int (7));
    EXPECT_EQ (outer.allocations(), 2);
}

TEST (AllocationCounter, CountsTheCAllocatorWhereItCan)
{
    if (! vesk::test::cAllocationsCountable)
        GTEST_SKIP() << "the sanitizer keeps the C allocator";

    ScopedAllocationCount count;
    void* a = keep (std::malloc (32));
    a = keep (std::realloc (a, 4096));
    void* b = keep (std::calloc (4, 8));
    void* c = keep (std::aligned_alloc (64, 128));
    void* d = nullptr;
    ASSERT_EQ (posix_memalign (&d, 32, 64), 0);
    std::free (a);
    std::free (b);
    std::free (c);
    std::free (d);
    std::free (nullptr);

    EXPECT_EQ (count.counts().cAllocations, 5);
    EXPECT_EQ (count.counts().cReleases, 4);
    EXPECT_EQ (count.counts().news, 0);
    EXPECT_EQ (count.allocations(), 5);
}

namespace
{
std::vector<std::pair<AllocationKind, bool>> observed;
std::thread::id observedThread;

void observe (AllocationKind kind, bool counted)
{
    if (std::this_thread::get_id() != observedThread)
        return; // the observer hears every thread

    if (observed.capacity() > observed.size()) // never grows in here
        observed.emplace_back (kind, counted);

    delete keep (new int (8)); // not passed back to the observer
}

const void* lastCaller = nullptr;
bool acceptNone (const void* caller)
{
    lastCaller = caller;
    return false;
}

__attribute__ ((noinline)) void allocateHere()
{
    delete keep (new int (9));
}
} // namespace

TEST (AllocationCounter, TellsTheObserverOfEveryEventAndFiltersCallers)
{
    observed.clear();
    observed.reserve (16);
    observedThread = std::this_thread::get_id();
    vesk::test::setAllocationObserver (observe);
    delete keep (new int (10));
    {
        ScopedAllocationCount count;
        delete keep (new int (11));
    }
    vesk::test::setAllocationObserver (nullptr);

    const std::vector<std::pair<AllocationKind, bool>> expected {
        { AllocationKind::operatorNew, false },
        { AllocationKind::operatorDelete, false },
        { AllocationKind::operatorNew, true },
        { AllocationKind::operatorDelete, true },
    };
    EXPECT_EQ (observed, expected);

    // The filter sees the code that called operator new and decides whether it counts.
    ScopedAllocationCount count;
    vesk::test::setAllocationCallerFilter (acceptNone);
    allocateHere();
    vesk::test::setAllocationCallerFilter (nullptr);
    EXPECT_EQ (count.counts().news, 0);
    EXPECT_EQ (count.counts().deletes, 1);

    const auto start = reinterpret_cast<const char*> (&allocateHere);
    const auto caller = static_cast<const char*> (lastCaller);
    EXPECT_TRUE (caller > start && caller < start + 256);

    allocateHere();
    EXPECT_EQ (count.counts().news, 1);
}
