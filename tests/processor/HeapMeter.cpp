// The heap meter of the processor tests: this program provides the C allocator's entry points
// itself (glibc allows that) and, while a meter runs, keeps the bytes in use and their peak.

#include "HeapMeter.h"

#include <atomic>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VESK_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VESK_SANITIZED_ALLOCATOR 1
#endif

#if defined(__GLIBC__) && ! defined(VESK_SANITIZED_ALLOCATOR)
// Counting is built only with glibc and no sanitizer; elsewhere heapMeterAvailable is false and
// peakBytes is always 0.
#define VESK_METER_HEAP 1

#include <malloc.h>

namespace
{
std::atomic<bool> metering { false };
// Signed: freeing a block allocated before the meter started subtracts from it, so it can fall
// below zero, while peak starts at 0 and never does.
std::atomic<long long> inUse { 0 };
std::atomic<long long> peak { 0 };

void noteAllocated (void* p) noexcept
{
    if (p == nullptr || ! metering.load (std::memory_order_relaxed))
        return;

    // Counts the usable size the allocator reports, which can exceed the requested size, and frees
    // subtract the same measure.
    const auto now = inUse.fetch_add ((long long) malloc_usable_size (p)) + (long long) malloc_usable_size (p);
    auto previous = peak.load();

    // On failure compare_exchange_weak reloads previous, so the loop re-checks and stops once peak
    // is at least now.
    while (now > previous && ! peak.compare_exchange_weak (previous, now))
    {
    }
}

void noteFreed (void* p) noexcept
{
    if (p != nullptr && metering.load (std::memory_order_relaxed))
        inUse.fetch_sub ((long long) malloc_usable_size (p));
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
        auto* p = __libc_malloc (size);
        noteAllocated (p);
        return p;
    }

    void* calloc (size_t count, size_t size)
    {
        auto* p = __libc_calloc (count, size);
        noteAllocated (p);
        return p;
    }

    void* realloc (void* old, size_t size)
    {
        // The old block is counted as freed first; if realloc fails with a nonzero size the old
        // block still lives and is counted again, while size 0 with a null result counts nothing.
        noteFreed (old);
        auto* p = __libc_realloc (old, size);
        noteAllocated (p != nullptr ? p : (size == 0 ? nullptr : old));
        return p;
    }

    void* memalign (size_t alignment, size_t size)
    {
        auto* p = __libc_memalign (alignment, size);
        noteAllocated (p);
        return p;
    }

    void* aligned_alloc (size_t alignment, size_t size) { return memalign (alignment, size); }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        // Only alignments that are powers of two and at least pointer-sized pass: 16 & 15 is 0,
        // but 24 & 23 is 16, giving EINVAL.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL

        void* p = memalign (alignment, size);

        if (p == nullptr)
            return 12; // ENOMEM

        *out = p;
        return 0;
    }

    void free (void* p)
    {
        noteFreed (p);
        __libc_free (p);
    }
}
#endif

namespace vesk::test
{

bool heapMeterAvailable() noexcept
{
#if VESK_METER_HEAP
    return true;
#else
    return false;
#endif
}

HeapMeter::HeapMeter() noexcept
{
#if VESK_METER_HEAP
    // The counters are cleared before metering turns on, so the first counted allocation starts
    // from zero.
    inUse = 0;
    peak = 0;
    metering = true;
#endif
}

HeapMeter::~HeapMeter()
{
#if VESK_METER_HEAP
    metering = false;
#endif
}

size_t HeapMeter::peakBytes() const noexcept
{
#if VESK_METER_HEAP
    return (size_t) peak.load();
#else
    return 0;
#endif
}

} // namespace vesk::test
