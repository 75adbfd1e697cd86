#pragma once

// Counting heap allocations, for tests and benchmark programs. A program that links the library
// vesk_allocation_counter gets a global operator new and delete (every form) that count, on the
// threads that switch counting on, each allocation and release; linking vesk_c_allocation_counter
// as well counts malloc and its siblings too, and keeps the heap figures below. Such a program
// defines no operator new or malloc of its own: the linker refuses a second definition. Programs
// that count nothing link neither.

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VESK_ALLOCATOR_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VESK_ALLOCATOR_SANITIZED 1
#endif

namespace vesk::test
{

/** True where vesk_c_allocation_counter replaces the C allocator: glibc without a sanitizer (a
    sanitizer keeps malloc to itself). Elsewhere it links, but counts no C allocations. */
#if defined(__GLIBC__) && ! defined(VESK_ALLOCATOR_SANITIZED)
inline constexpr bool cAllocationsCountable = true;
#else
inline constexpr bool cAllocationsCountable = false;
#endif

enum class AllocationKind
{
    operatorNew,
    operatorDelete,
    cAllocation, // malloc, calloc, realloc, memalign, aligned_alloc, posix_memalign
    cRelease // free
};

struct AllocationCounts
{
    long news = 0, deletes = 0, cAllocations = 0, cReleases = 0;

    long allocations() const noexcept { return news + cAllocations; }
    long events() const noexcept { return news + deletes + cAllocations + cReleases; }
};

/** Switches counting on or off for the calling thread (off at the start of every thread). */
void countAllocationsOnThisThread (bool on) noexcept;

/** What was counted so far, on every thread together. */
AllocationCounts countedAllocations() noexcept;

/** What was counted so far on the calling thread. */
AllocationCounts countedAllocationsOnThisThread() noexcept;

/** Called on every thread for every allocation and release, counted or not, while set (nullptr
    for none), with the bytes an allocation asks for (0 for a release). What it allocates itself
    is counted but not passed to it again. */
using AllocationObserver = void (*) (AllocationKind kind, bool counted, std::size_t size);
void setAllocationObserver (AllocationObserver observer) noexcept;

/** While set, an operator new counts only when the filter accepts its caller (the return
    address); nullptr counts every call. */
using AllocationCallerFilter = bool (*) (const void* caller);
void setAllocationCallerFilter (AllocationCallerFilter filter) noexcept;

/** Counts the calling thread's allocations and releases from its construction until it ends;
    the thread's earlier setting comes back then. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept;
    ~ScopedAllocationCount();

    /** Counted on this thread since the construction. */
    AllocationCounts counts() const noexcept;
    long allocations() const noexcept { return counts().allocations(); }
    long events() const noexcept { return counts().events(); }

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

private:
    AllocationCounts start;
    bool wasCounting;
};

/** The C allocator's heap, kept by vesk_c_allocation_counter for every thread all the time where
    cAllocationsCountable (zeros elsewhere). Operator new's blocks are in it: they come from malloc. */
struct HeapFigures
{
    long long bytesInUse = 0; // as the allocator rounds them (malloc_usable_size)
    long long peakBytes = 0; // the most in use at once since the last resetHeapPeak
    long liveBlocks = 0; // allocations not yet released
};

HeapFigures heapFigures() noexcept;

/** Starts a new peak from the bytes in use now. */
void resetHeapPeak() noexcept;

/** The most heap in use at once from its construction on, beyond what was in use then, on any
    thread: what a piece of work costs at its peak. One at a time (it resets the peak). */
class HeapMeter
{
public:
    HeapMeter() noexcept;

    /** The peak so far, in bytes above the start. */
    std::size_t peakBytes() const noexcept;

    HeapMeter (const HeapMeter&) = delete;
    HeapMeter& operator= (const HeapMeter&) = delete;

private:
    long long start;
};

namespace detail
{
/** Counts an event of the calling thread (when it counts) and tells the observer. */
void noteAllocationEvent (AllocationKind kind, std::size_t size, const void* caller = nullptr) noexcept;

/** True inside the counting operator new and delete, whose own use of the C allocator is
        not counted a second time. */
bool insideOperatorNewOrDelete() noexcept;
} // namespace detail

} // namespace vesk::test
