#include "platform/HeapReuse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <malloc.h>
#endif

TEST (HeapReuse, ABlockUpToEightMegabytesComesFromTheHeapAndStaysThereWhenFreed)
{
#if defined(__GLIBC__)
    vesk::platform::keepFreedHeapForReuse();

    // Far above the library's starting threshold (128 kB) for blocks of their own, and above what
    // its own adjustment reaches in a program that freed no block that large.
    constexpr size_t size = 7 * 1024 * 1024;
    const auto before = mallinfo2();
    auto* block = static_cast<char*> (std::malloc (size));
    ASSERT_NE (block, nullptr);
    std::memset (block, 1, 4096);
    static char* volatile kept = nullptr; // through this the block escapes, so the compiler keeps it
    kept = block;
    ASSERT_EQ (kept, block);
    const auto during = mallinfo2();
    EXPECT_EQ (during.hblkhd, before.hblkhd) << "mapped on its own";

    std::free (block);
    const auto after = mallinfo2();
    EXPECT_GE (after.arena, during.arena) << "handed back when freed";
#else
    GTEST_SKIP() << "the heap's thresholds are the GNU C library's";
#endif
}
