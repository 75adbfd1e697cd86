// The C allocator's entry points, counted like operator new (glibc lets a program provide them and
// forwards to its own __libc_ functions). What operator new and delete ask of it is theirs and is
// not counted again. Under a sanitizer the allocator stays the sanitizer's and nothing is counted.

#include "support/AllocationCounter.h"

#if defined(__GLIBC__) && ! defined(VESK_ALLOCATOR_SANITIZED)

#include <cerrno>

namespace
{
void note (vesk::test::AllocationKind kind) noexcept
{
    if (! vesk::test::detail::insideOperatorNewOrDelete())
        vesk::test::detail::noteAllocationEvent (kind);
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
        note (vesk::test::AllocationKind::cAllocation);
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        note (vesk::test::AllocationKind::cAllocation);
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        note (vesk::test::AllocationKind::cAllocation);
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        note (vesk::test::AllocationKind::cAllocation);
        return __libc_memalign (alignment, size);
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
            note (vesk::test::AllocationKind::cRelease);

        __libc_free (p);
    }
}

#endif
