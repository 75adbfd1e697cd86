#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace vesk
{

/** Allocates whole pages straight from the system, which hands them out as zeros and touches none of
    them, and leaves new elements uninitialised: a vector of it sized from empty holds zeros without a
    byte written, and a page is backed only when something first touches it. Frees go straight back to
    the system. For the large buffers (engine histories, diffusion lines) only. */
template <typename T>
struct PageAllocator
{
    using value_type = T;

    PageAllocator() noexcept = default;
    template <typename U>
    PageAllocator (const PageAllocator<U>&) noexcept
    {
    }

    T* allocate (size_t n)
    {
        if (n == 0)
            return nullptr;

        void* p = mmap (nullptr, n * sizeof (T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

        if (p == MAP_FAILED)
            throw std::bad_alloc();

        return static_cast<T*> (p);
    }

    void deallocate (T* p, size_t n) noexcept
    {
        if (p != nullptr)
            munmap (p, n * sizeof (T));
    }

    /** New elements are left as the pages hold them (zeros, for pages never written). */
    template <typename U>
    void construct (U* p) noexcept
    {
        ::new ((void*) p) U;
    }

    template <typename U, typename... Args>
    void construct (U* p, Args&&... args)
    {
        ::new ((void*) p) U (std::forward<Args> (args)...);
    }

    template <typename U>
    bool operator== (const PageAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!= (const PageAllocator<U>&) const noexcept
    {
        return false;
    }
};

/** Float storage in pages of its own (see PageAllocator). */
using PageVector = std::vector<float, PageAllocator<float>>;

/** Backs the pages under count floats from data with memory, as a write to each would, without
    writing any: what they hold stays, so another thread may write them meanwhile. Returns false
    where the system cannot (then nothing happened). Not for the audio thread. */
inline bool populatePages (const float* data, size_t count) noexcept
{
#ifdef MADV_POPULATE_WRITE
    if (data == nullptr || count == 0)
        return true;

    const auto pageSize = (size_t) sysconf (_SC_PAGESIZE);
    const auto start = reinterpret_cast<uintptr_t> (data) & ~(uintptr_t) (pageSize - 1);
    const auto end = reinterpret_cast<uintptr_t> (data + count);
    return madvise (reinterpret_cast<void*> (start), (size_t) (end - start), MADV_POPULATE_WRITE) == 0;
#else
    (void) data;
    (void) count;
    return false;
#endif
}

/** Whether the system backs pages without writing them (populatePages; Linux 5.14 and later), tried on
    a page of its own. Not for the audio thread. */
inline bool canPopulatePages() noexcept
{
    const auto pageSize = (size_t) sysconf (_SC_PAGESIZE);
    void* page = mmap (nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (page == MAP_FAILED)
        return false;

    const bool can = populatePages (static_cast<const float*> (page), pageSize / sizeof (float));
    munmap (page, pageSize);
    return can;
}

/** Reads one byte of every cache line of the bytes at data and changes none, so that they are in the
    caches for the thread that works on them next. Another thread may write them meanwhile; what this
    reads is dropped (hence no check of the race detector). Not for the audio thread. */
#if defined(__GNUC__)
__attribute__ ((no_sanitize ("thread")))
#endif
inline void touchCacheLines (const void* data, size_t bytes) noexcept
{
    const auto* byte = static_cast<const volatile unsigned char*> (data);
    unsigned char sum = 0;

    for (size_t i = 0; i < bytes; i += 64)
        sum = (unsigned char) (sum + byte[i]);

    static volatile unsigned char sink;
    sink = (unsigned char) (sink + sum);
}

/** Reads one value of every cache line under count floats from data, as a first pass over them would,
    and changes none: so the first pass of the thread that writes them later costs what a later pass
    costs (a virtual machine may back a page only at the first access from user space, well after the
    system backed it, and a cache holds only lines some thread touched). Another thread may write the
    values meanwhile (touchCacheLines). Not for the audio thread. */
inline void touchPages (const float* data, size_t count) noexcept
{
    touchCacheLines (data, count * sizeof (float));
}

/** Backs the pages of two buffers from `from` up to `to` floats (the second's once the first's are
    backed); false where the system cannot. Not for the audio thread. */
inline bool populatePagePair (const float* first, const float* second, size_t from, size_t to) noexcept
{
    return to <= from || (populatePages (first + from, to - from) && populatePages (second + from, to - from));
}

/** touchPages on two buffers from `from` up to `to` floats. */
inline void touchPagePair (const float* first, const float* second, size_t from, size_t to) noexcept
{
    if (to > from)
    {
        touchPages (first + from, to - from);
        touchPages (second + from, to - from);
    }
}

/** Pages of two equally long buffers to back from `from` up to `to` floats, on a thread of their own;
    populated (which the owner reads) follows the floats backed so far in both. The floats from
    `touched` up to `from` were backed already but never touched: they are touched first. */
struct PagePopulation
{
    const float* first = nullptr;
    const float* second = nullptr;
    size_t from = 0, to = 0;
    std::atomic<size_t>* populated = nullptr;
    size_t touched = 0;
};

} // namespace vesk
