// The C allocator's entry points, counted like operator new (glibc lets a program provide them and
// forwards to its own __libc_ functions). What operator new and delete ask of it is theirs and is
// not counted again, but it is in the heap figures. Under a sanitizer the allocator stays the
// sanitizer's: nothing is counted and the figures stay zero.

#include "support/AllocationCounter.h"

#include <algorithm>
#include <atomic>

#if defined(__GLIBC__) && ! defined(VESK_ALLOCATOR_SANITIZED)
#define VESK_REPLACE_C_ALLOCATOR 1
#else
#define VESK_REPLACE_C_ALLOCATOR 0
#endif

namespace
{
std::atomic<long long> bytesInUse { 0 }, peakBytes { 0 };
std::atomic<long> liveBlocks { 0 };
} // namespace

#if VESK_REPLACE_C_ALLOCATOR

#include <cerrno>
#include <malloc.h>

namespace
{
void note (vesk::test::AllocationKind kind, size_t size) noexcept
{
    if (! vesk::test::detail::insideOperatorNewOrDelete())
        vesk::test::detail::noteAllocationEvent (kind, size);
}

void added (void* p) noexcept
{
    if (p == nullptr)
        return;

    const auto size = (long long) malloc_usable_size (p);
    const auto now = bytesInUse.fetch_add (size, std::memory_order_relaxed) + size;
    liveBlocks.fetch_add (1, std::memory_order_relaxed);
    auto peak = peakBytes.load (std::memory_order_relaxed);

    while (now > peak && ! peakBytes.compare_exchange_weak (peak, now, std::memory_order_relaxed))
    {
    }
}

void removed (void* p) noexcept
{
    if (p == nullptr)
        return;

    bytesInUse.fetch_sub ((long long) malloc_usable_size (p), std::memory_order_relaxed);
    liveBlocks.fetch_sub (1, std::memory_order_relaxed);
}
} // namespace

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        note (vesk::test::AllocationKind::cAllocation, size);
        auto* p = __libc_malloc (size);
        added (p);
        return p;
    }

    void* calloc (size_t count, size_t size)
    {
        note (vesk::test::AllocationKind::cAllocation, count * size);
        auto* p = __libc_calloc (count, size);
        added (p);
        return p;
    }

    void* realloc (void* old, size_t size)
    {
        note (vesk::test::AllocationKind::cAllocation, size);
        removed (old);
        auto* p = __libc_realloc (old, size);
        // A failed realloc keeps the old block; realloc (p, 0) frees it and gives null.
        added (p != nullptr ? p : (size == 0 ? nullptr : old));
        return p;
    }

    void* memalign (size_t alignment, size_t size)
    {
        note (vesk::test::AllocationKind::cAllocation, size);
        auto* p = __libc_memalign (alignment, size);
        added (p);
        return p;
    }

    void* aligned_alloc (size_t alignment, size_t size) { return memalign (alignment, size); }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        void* p = memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *out = p;
        return 0;
    }

    void free (void* p)
    {
        if (p != nullptr)
            note (vesk::test::AllocationKind::cRelease, 0);

        removed (p);
        __libc_free (p);
    }
}

#endif

namespace vesk::test
{

HeapFigures heapFigures() noexcept
{
    return { bytesInUse.load(), peakBytes.load(), liveBlocks.load() };
}

void resetHeapPeak() noexcept { peakBytes.store (bytesInUse.load()); }

HeapMeter::HeapMeter() noexcept
    : start (bytesInUse.load())
{
    resetHeapPeak();
}

std::size_t HeapMeter::peakBytes() const noexcept
{
    return (std::size_t) std::max (0LL, heapFigures().peakBytes - start);
}

} // namespace vesk::test
