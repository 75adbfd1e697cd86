// The storage builder backs history pages on its own thread and raises each population's counter only
// over pages it did back; storage handed back goes back to the system slowly, behind the orders.

#include "processor/EngineStorageBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace vesk::test
{
namespace
{

/** Floats in a mapping no write may reach, so no page of it can be backed for writing. */
struct ReadOnlyFloats
{
    explicit ReadOnlyFloats (size_t n)
        : size (n * sizeof (float))
    {
        auto* p = mmap (nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data = p == MAP_FAILED ? nullptr : static_cast<const float*> (p);
    }

    ~ReadOnlyFloats()
    {
        if (data != nullptr)
            munmap (const_cast<float*> (data), size);
    }

    ReadOnlyFloats (const ReadOnlyFloats&) = delete;
    ReadOnlyFloats& operator= (const ReadOnlyFloats&) = delete;

    size_t size;
    const float* data = nullptr;
};

bool waitUntilIdle (EngineStorageBuilder& builder)
{
    for (int i = 0; i < 2000; ++i)
    {
        if (! builder.isBusy())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return false;
}

} // namespace

TEST (EngineStorageBuilder, RaisesACounterOnlyOverPagesItBacked)
{
    // Several slices each, so a failed slice is followed by more. The second buffer of the failing
    // population is the one that cannot be backed: its first buffer's pages are, which must not count.
    constexpr size_t floats = (size_t) 3 << 18;
    PageVector fine1 (floats), fine2 (floats), failingFirst (floats);
    ReadOnlyFloats readOnly (floats);
    ASSERT_NE (readOnly.data, nullptr);
    ASSERT_FALSE (populatePages (readOnly.data, floats));

    constexpr size_t from = 4096;
    std::atomic<size_t> fineCounter { from }, failingCounter { from };

    EngineStorageBuilder builder;
    builder.populate ({ { fine1.data(), fine2.data(), from, floats, &fineCounter },
                        { failingFirst.data(), readOnly.data, from, floats, &failingCounter } });
    ASSERT_TRUE (waitUntilIdle (builder));

    EXPECT_EQ (failingCounter.load(), from) << "rows the system could not back were counted as backed";

    // Where the system can back pages at all, the other population is backed to its end regardless.
    if (populatePages (fine1.data(), 1))
        EXPECT_EQ (fineCounter.load(), floats);
    else
        EXPECT_EQ (fineCounter.load(), from);
}

TEST (EngineStorageBuilder, TouchesEveryPageAndLetsStorageGoOnlyAfterASliceEnds)
{
    // The builder reads the pages it backs (and the rows preparing backed, from `touched` on): storage
    // freed right after cancelPopulate must not be read any more, whenever the cancel comes.
    EngineStorageBuilder builder;
    std::atomic<size_t> counter { 0 };

    for (int round = 0; round < 60; ++round)
    {
        constexpr size_t floats = (size_t) 1 << 20;
        auto first = std::make_unique<PageVector> (floats);
        auto second = std::make_unique<PageVector> (floats);
        const size_t from = (size_t) (round % 3) << 16;
        counter.store (from);
        PagePopulation population { first->data(), second->data(), from, floats, &counter };
        population.touched = 0;
        builder.populate ({ population });
        std::this_thread::sleep_for (std::chrono::microseconds (50 * (round % 7)));
        builder.cancelPopulate();
        first.reset(); // unmapped: a read of it now would fault
        second.reset();
    }

    // Left to finish, a population is backed to its end.
    PageVector a ((size_t) 1 << 18), b ((size_t) 1 << 18);
    counter.store (0);
    builder.populate ({ { a.data(), b.data(), 0, a.size(), &counter } });
    ASSERT_TRUE (waitUntilIdle (builder));

    if (populatePages (a.data(), 1))
    {
        EXPECT_EQ (counter.load(), a.size());
    }
}

TEST (EngineStorageBuilder, ReleasesWholePagesOnlyAndTheyReadAsZeros)
{
    const auto page = (size_t) sysconf (_SC_PAGESIZE) / sizeof (float);
    PageVector v (page * 6);
    std::fill (v.begin(), v.end(), 1.0f);

    // From the middle of page 1 to the middle of page 4: pages 2 and 3 go, the rest stays.
    ASSERT_TRUE (releasePages (v.data() + page + page / 2, page * 3));

    for (size_t i = 0; i < v.size(); ++i)
    {
        const bool released = i >= page * 2 && i < page * 4;
        ASSERT_EQ (v[i], released ? 0.0f : 1.0f) << "at float " << i;
    }

    // Less than a page, or nothing: nothing goes.
    std::fill (v.begin(), v.end(), 1.0f);
    EXPECT_TRUE (releasePages (v.data() + 1, page));
    EXPECT_TRUE (releasePages (nullptr, page));
    EXPECT_TRUE (releasePages (v.data(), 0));
    EXPECT_EQ (std::count (v.begin(), v.end(), 1.0f), (std::ptrdiff_t) v.size());
}

TEST (EngineStorageBuilder, AnOrderIsNotHeldUpByStorageBeingGivenBack)
{
    // 256 MiB of address space, never backed: given back slice by slice, a pause apart, it takes the
    // builder well over half a second; an order placed meanwhile is built first.
    EngineStorageBuilder::Storage handedBack (2);
    handedBack[0].resize ((size_t) 192 << 18);
    handedBack[1].resize ((size_t) 64 << 18);
    std::fill (handedBack[1].begin(), handedBack[1].begin() + 4096, 1.0f);

    EngineStorageBuilder builder;
    builder.dispose (handedBack);
    EXPECT_TRUE (handedBack.empty());

    const EngineStorageBuilder::Sizes sizes { 4096, 1024 };
    builder.order (sizes);
    EngineStorageBuilder::Storage built;

    for (int i = 0; i < 2000 && ! builder.take (sizes, built); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_EQ (built.size(), sizes.size()) << "the order was not built";
    EXPECT_TRUE (builder.isBusy()) << "the order waited until the storage handed back was given back";
    EXPECT_EQ (std::count (built[0].begin(), built[0].end(), 0.0f), 4096);

    // Given back in the end.
    EXPECT_TRUE (waitUntilIdle (builder));
}

} // namespace vesk::test
