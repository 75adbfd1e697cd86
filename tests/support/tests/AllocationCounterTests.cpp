/*
 * Tests for the counting allocator. A ScopedAllocationCount turns counting on for its own thread
 * only and reports the difference since it began. The global totals, the observer and the caller
 * filter are shared by every thread. Where glibc's C allocator can be replaced, the tests also
 * check malloc and its relatives, and the heap figures: bytes in use, their peak and live blocks.
 * Tests that need the C allocator skip themselves under a sanitizer.
 */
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
    // The empty asm takes p as an input and clobbers memory, so the compiler must assume the
    // pointer escapes. Without it, the compiler may remove a new and delete pair and the counts
    // would fall short.
    asm volatile(""
                 :
                 : "g"(p)
                 : "memory");
    return p;
}

// 64-byte alignment is above alignof (std::max_align_t), so new Wide goes through the align_val_t
// forms and the aligned_alloc path.
struct alignas (64) Wide
{
    float v[16];
};
} // namespace

// The five news are a plain int, an int array, a nothrow int, an aligned Wide and an aligned Wide
// array, and each is deleted with its matching form.
TEST (AllocationCounter, CountsEveryFormOfNewAndDeleteOnTheCountingThreadOnly)
{
    std::atomic<bool> go { false }, done { false };
    // The quiet thread waits for go so that its new and delete happen while the main thread's
    // scope is open. It never turns counting on, so the main scope's figures must stay at 10.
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
        // The malloc inside operator new runs with insideOperator raised, so the C hooks skip it.
        EXPECT_EQ (count.counts().cAllocations, 0); // operator new's own use of malloc is its own
        EXPECT_EQ (count.allocations(), 5);
        EXPECT_EQ (count.events(), 10);

        // Another thread counts only when it asks to.
        go.store (true);

        while (! done.load())
            std::this_thread::yield();

        EXPECT_EQ (count.events(), 10);

        // A thread with its own scope counts its one new, and the main thread's events stay
        // unchanged. join comes before the read, so otherCount is already written.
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
    // The main thread counted nothing before this test, so after the scope ends this new leaves
    // the total unchanged.
    delete keep (new int (5));
    EXPECT_EQ (vesk::test::countedAllocations().news, total.news);

    // inner hands back outer's setting (on) when it ends. new int (7) is therefore counted by
    // outer, which sees 6 and 7, 2 in all.
    ScopedAllocationCount outer;
    {
        ScopedAllocationCount inner;
        delete keep (new int (6));
        EXPECT_EQ (inner.allocations(), 1);
    }
    delete keep (new int (7));
    EXPECT_EQ (outer.allocations(), 2);
}

// The five C allocations are malloc, realloc, calloc, aligned_alloc (through memalign) and
// posix_memalign (through memalign, noted once). free (nullptr) is not noted, so there are 4
// releases.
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
struct Observed
{
    AllocationKind kind;
    bool counted;
    std::size_t size;

    bool operator== (const Observed& o) const { return kind == o.kind && counted == o.counted && size == o.size; }
};

// Reserved before the observer is installed. The capacity check then keeps push_back from growing
// the vector, and so from allocating, inside the observer.
std::vector<Observed> observed;
std::thread::id observedThread;

void observe (AllocationKind kind, bool counted, std::size_t size)
{
    if (std::this_thread::get_id() != observedThread)
        return; // the observer hears every thread

    if (observed.capacity() > observed.size()) // never grows in here
        observed.push_back ({ kind, counted, size });

    // insideObserver is set on this thread, so this pair is counted as usual but not reported to
    // the observer again.
    delete keep (new int (8)); // not passed back to the observer
}

const void* lastCaller = nullptr;
bool acceptNone (const void* caller)
{
    lastCaller = caller;
    return false;
}

// noinline keeps a frame of its own, so the return address of its new lies inside this function's
// code.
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
    // Outside any scope, the observer still hears this pair, with counted false.
    delete keep (new int (10));
    {
        ScopedAllocationCount count;
        // Three 64-byte Wides ask for 192 bytes; deletes always report size 0.
        delete[] keep (new Wide[3]);
    }

    if (vesk::test::cAllocationsCountable)
        std::free (keep (std::malloc (100)));

    vesk::test::setAllocationObserver (nullptr);

    std::vector<Observed> expected {
        { AllocationKind::operatorNew, false, sizeof (int) },
        { AllocationKind::operatorDelete, false, 0 },
        { AllocationKind::operatorNew, true, 3 * sizeof (Wide) },
        { AllocationKind::operatorDelete, true, 0 },
    };

    if (vesk::test::cAllocationsCountable)
    {
        expected.push_back ({ AllocationKind::cAllocation, false, 100 });
        expected.push_back ({ AllocationKind::cRelease, false, 0 });
    }

    EXPECT_EQ (observed, expected);

    // The filter sees the code that called operator new and decides whether it counts.
    ScopedAllocationCount count;
    // The filter applies only to operator new. The new is rejected but the delete still counts: 0
    // news and 1 delete.
    vesk::test::setAllocationCallerFilter (acceptNone);
    allocateHere();
    vesk::test::setAllocationCallerFilter (nullptr);
    EXPECT_EQ (count.counts().news, 0);
    EXPECT_EQ (count.counts().deletes, 1);

    // The test expects the recorded return address to fall within the first 256 bytes of
    // allocateHere's code.
    const auto start = reinterpret_cast<const char*> (&allocateHere);
    const auto caller = static_cast<const char*> (lastCaller);
    EXPECT_TRUE (caller > start && caller < start + 256);

    // With the filter gone the same call counts, so news becomes 1.
    allocateHere();
    EXPECT_EQ (count.counts().news, 1);
}

TEST (AllocationCounter, KeepsTheHeapInUseItsPeakAndTheLiveBlocks)
{
    if (! vesk::test::cAllocationsCountable)
        GTEST_SKIP() << "the sanitizer keeps the C allocator";

    constexpr long long mib = 1 << 20;
    const auto before = vesk::test::heapFigures();
    const vesk::test::HeapMeter meter;

    // Operator new's blocks are in the figures once; realloc moves a block's size.
    auto* a = keep (new char[(size_t) mib]);
    void* b = keep (std::malloc (1000));
    // realloc takes the 1000-byte block's usable size off and adds the 2 MiB block, so there are 2
    // live blocks. The 64 KiB upper slack covers usable sizes above the requested ones.
    b = keep (std::realloc (b, (size_t) (2 * mib)));
    const auto during = vesk::test::heapFigures();
    EXPECT_EQ (during.liveBlocks - before.liveBlocks, 2);
    EXPECT_GE (during.bytesInUse - before.bytesInUse, 3 * mib);
    EXPECT_LT (during.bytesInUse - before.bytesInUse, 3 * mib + 64 * 1024);

    delete[] a;
    std::free (b);
    const auto after = vesk::test::heapFigures();
    EXPECT_EQ (after.liveBlocks, before.liveBlocks);
    EXPECT_EQ (after.bytesInUse, before.bytesInUse);

    // The peak stays; a new meter starts from what is in use now.
    EXPECT_GE ((long long) meter.peakBytes(), 3 * mib);
    EXPECT_GE (after.peakBytes, during.bytesInUse);
    // A new meter resets the peak to what is in use now, and nothing large is in use.
    const vesk::test::HeapMeter next;
    EXPECT_LT (next.peakBytes(), (size_t) mib);
}
