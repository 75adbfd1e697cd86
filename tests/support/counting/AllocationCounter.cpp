// The counting global operator new and delete. Every form is replaced, so that each pair stays
// consistent; the memory itself comes from the C allocator.

#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local vesk::test::AllocationCounts threadCounts;
thread_local bool insideObserver = false;
// volatile: the compiler takes malloc and free for calls that read no memory of the program, and
// would otherwise drop the marks around them.
thread_local volatile int insideOperator = 0;

std::atomic<long> totalNews { 0 }, totalDeletes { 0 }, totalCAllocations { 0 }, totalCReleases { 0 };
std::atomic<vesk::test::AllocationObserver> observer { nullptr };
std::atomic<vesk::test::AllocationCallerFilter> callerFilter { nullptr };

void* allocate (std::size_t size, std::size_t alignment, const void* caller) noexcept
{
    vesk::test::detail::noteAllocationEvent (vesk::test::AllocationKind::operatorNew, size, caller);

    if (size == 0)
        size = 1;

    insideOperator = insideOperator + 1;
    void* p = alignment > alignof (std::max_align_t)
                  ? std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc (size);
    insideOperator = insideOperator - 1;
    return p;
}

void* allocateOrThrow (std::size_t size, std::size_t alignment, const void* caller)
{
    if (void* p = allocate (size, alignment, caller))
        return p;

    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (p == nullptr)
        return;

    vesk::test::detail::noteAllocationEvent (vesk::test::AllocationKind::operatorDelete, 0);
    insideOperator = insideOperator + 1;
    std::free (p);
    insideOperator = insideOperator - 1;
}
} // namespace

namespace vesk::test
{

void countAllocationsOnThisThread (bool on) noexcept { counting = on; }

AllocationCounts countedAllocations() noexcept
{
    return { totalNews.load(), totalDeletes.load(), totalCAllocations.load(), totalCReleases.load() };
}

AllocationCounts countedAllocationsOnThisThread() noexcept { return threadCounts; }

void setAllocationObserver (AllocationObserver newObserver) noexcept { observer.store (newObserver); }

void setAllocationCallerFilter (AllocationCallerFilter filter) noexcept { callerFilter.store (filter); }

ScopedAllocationCount::ScopedAllocationCount() noexcept
    : start (threadCounts), wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount() { counting = wasCounting; }

AllocationCounts ScopedAllocationCount::counts() const noexcept
{
    const auto now = threadCounts;
    return { now.news - start.news, now.deletes - start.deletes, now.cAllocations - start.cAllocations, now.cReleases - start.cReleases };
}

namespace detail
{
void noteAllocationEvent (AllocationKind kind, std::size_t size, const void* caller) noexcept
{
    bool counted = counting;

    if (counted && kind == AllocationKind::operatorNew)
        if (auto* filter = callerFilter.load (std::memory_order_relaxed))
            counted = filter (caller);

    if (counted)
    {
        switch (kind)
        {
            case AllocationKind::operatorNew:
                ++threadCounts.news;
                totalNews.fetch_add (1, std::memory_order_relaxed);
                break;
            case AllocationKind::operatorDelete:
                ++threadCounts.deletes;
                totalDeletes.fetch_add (1, std::memory_order_relaxed);
                break;
            case AllocationKind::cAllocation:
                ++threadCounts.cAllocations;
                totalCAllocations.fetch_add (1, std::memory_order_relaxed);
                break;
            case AllocationKind::cRelease:
                ++threadCounts.cReleases;
                totalCReleases.fetch_add (1, std::memory_order_relaxed);
                break;
        }
    }

    if (auto* o = observer.load (std::memory_order_relaxed); o != nullptr && ! insideObserver)
    {
        insideObserver = true;
        o (kind, counted, size);
        insideObserver = false;
    }
}

bool insideOperatorNewOrDelete() noexcept { return insideOperator > 0; }
} // namespace detail

} // namespace vesk::test

// The caller of each operator new is its return address, so none of them is inlined.
#define VESK_CALLER __builtin_return_address (0)

__attribute__ ((noinline)) void* operator new (std::size_t size)
{
    return allocateOrThrow (size, 0, VESK_CALLER);
}
__attribute__ ((noinline)) void* operator new[] (std::size_t size) { return allocateOrThrow (size, 0, VESK_CALLER); }
__attribute__ ((noinline)) void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size, 0, VESK_CALLER); }
__attribute__ ((noinline)) void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size, 0, VESK_CALLER); }
__attribute__ ((noinline)) void* operator new (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, (std::size_t) a, VESK_CALLER); }
__attribute__ ((noinline)) void* operator new[] (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, (std::size_t) a, VESK_CALLER); }
__attribute__ ((noinline)) void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (std::size_t) a, VESK_CALLER); }
__attribute__ ((noinline)) void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (std::size_t) a, VESK_CALLER); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
