// The storage builder backs history pages on its own thread and raises each population's counter only
// over pages it did back; storage handed back is freed on that thread.

#include "processor/EngineStorageBuilder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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

/** Whether the page holding p is mapped. */
bool isMapped (const float* p)
{
    const auto pageSize = (uintptr_t) sysconf (_SC_PAGESIZE);
    auto* page = reinterpret_cast<void*> (reinterpret_cast<uintptr_t> (p) & ~(pageSize - 1));
    unsigned char resident = 0;
    return mincore (page, (size_t) pageSize, &resident) == 0 || errno != ENOMEM;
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

    LogCapture log;
    EngineStorageBuilder builder;
    builder.populate ({ { fine1.data(), fine2.data(), from, floats, &fineCounter },
                        { failingFirst.data(), readOnly.data, from, floats, &failingCounter } });
    ASSERT_TRUE (waitUntilIdle (builder));

    EXPECT_EQ (failingCounter.load(), from) << "rows the system could not back were counted as backed";

    // The rows left to the audio thread are not left silently, and said once.
    builder.populate ({ { failingFirst.data(), readOnly.data, from, floats, &failingCounter } });
    ASSERT_TRUE (waitUntilIdle (builder));
    EXPECT_EQ (log.count ("could not back some history pages"), 1);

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

TEST (EngineStorageBuilder, StorageHandedBackIsFreedAndAnOrderPlacedMeanwhileIsBuilt)
{
    // 256 MiB of address space, a page of it written.
    const auto handOver = []
    {
        EngineStorageBuilder::Storage storage (2);
        storage[0].resize ((size_t) 192 << 18);
        storage[1].resize ((size_t) 64 << 18);
        std::fill (storage[1].begin(), storage[1].begin() + 4096, 1.0f);
        return storage;
    };

    EngineStorageBuilder builder;
    auto handedBack = handOver();
    const float* const pages[] = { handedBack[0].data(), handedBack[1].data() };
    builder.dispose (handedBack);
    EXPECT_TRUE (handedBack.empty());

    // Given back to the system.
    ASSERT_TRUE (waitUntilIdle (builder));

    for (const auto* p : pages)
        EXPECT_FALSE (isMapped (p));

    // An order placed while storage is freed is built.
    handedBack = handOver();
    builder.dispose (handedBack);
    const EngineStorageBuilder::Sizes sizes { 4096, 1024 };
    builder.order (sizes);
    EngineStorageBuilder::Storage built;

    for (int i = 0; i < 2000 && ! builder.take (sizes, built); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_EQ (built.size(), sizes.size()) << "the order was not built";
    EXPECT_EQ (std::count (built[0].begin(), built[0].end(), 0.0f), 4096);
    EXPECT_TRUE (waitUntilIdle (builder));
}

} // namespace vesk::test
