#include "processor/EngineStorageExchange.h"
#include "support/EngineAccess.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <thread>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vesk::test
{

namespace
{
using Storage = EngineStorageExchange::Storage;
constexpr int regionsPerEngine = EngineStorageExchange::regionsPerEngine;

/** An arrangement: Multi-Res, or the pair of one FFT order. */
struct Arrangement
{
    bool multiRes;
    int order;
};

constexpr Arrangement hiRes { false, 11 }, midRes { false, 10 }, lowRes { false, 9 }, multiRes { true, 11 };

/** Every engine pair made and prepared as the processor prepares them: the 2048-point pair runs and
    holds its histories, the others hold none. With backHistoriesLater, the engines leave most history
    pages for the exchange to back (populateHistoriesLater), as the processor's do. */
struct ExchangeFixture
{
    explicit ExchangeFixture (bool backHistoriesLater = false, double sampleRate = 44100.0)
    {
        const auto make = [backHistoriesLater] (auto* pair)
        {
            for (int i = 0; i < 2; ++i)
                pair[i].setBackHistoriesLater (backHistoriesLater);
        };

        engines.makePairsFor (true, 11, make);
        engines.makePairsFor (false, 10, make);
        engines.forEachWithIndex ([sampleRate] (auto& e, int index)
                                  { e.prepare (sampleRate, 4.0, index < 2); });
    }

    EngineStorageBuilder::Sizes sizesFor (Arrangement a) { return exchange.sizesFor (a.multiRes, a.order); }

    bool obtain (Arrangement a, Storage& storage, bool offline = false) { return exchange.obtain (a.multiRes, a.order, storage, offline); }

    /** Asks for an arrangement's storage until it is handed over (false after ten seconds). */
    bool obtainWhenBuilt (Arrangement a, Storage& storage)
    {
        for (int i = 0; i < 10000; ++i)
        {
            if (obtain (a, storage))
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return false;
    }

    /** Waits until nothing is built, freed or backed any more (false after ten seconds). */
    bool waitUntilIdle()
    {
        for (int i = 0; i < 10000; ++i)
        {
            if (! exchange.isBusy())
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return false;
    }

    /** Both install steps around the change of arrangement, as the processor takes them. */
    void installAndSwitch (Arrangement a, Storage& storage)
    {
        exchange.install (a.multiRes, a.order, storage, false);
        exchange.install (a.multiRes, a.order, storage, true);
        engines.setArrangement (a.multiRes, a.order);
    }

    /** Whether engine index holds histories of the size it runs with. */
    bool holdsHistories (int index)
    {
        bool holds = false;
        engines.forEachWithIndex ([&] (auto& e, int i)
                                  {
                                      if (i == index)
                                          holds = e.historiesReady() && EngineAccess::inputHist (e).size() == e.runningRegionSize (0); });
        return holds;
    }

    /** Whether every page of both histories of engine index is backed, and none is left to back. */
    ::testing::AssertionResult historiesBacked (int index)
    {
        auto result = ::testing::AssertionSuccess();
        engines.forEachWithIndex ([&] (auto& e, int i)
                                  {
                                      if (i != index)
                                          return;

                                      if (const auto p = e.historyPopulation(); p.from != p.to)
                                          result = ::testing::AssertionFailure() << "rows " << p.from << " to " << p.to << " are left to back";

                                      for (const auto* h : { &EngineAccess::inputHist (e), &EngineAccess::tailHist (e) })
                                          if (h->empty() || ! allResident (h->data(), h->size()))
                                              result = ::testing::AssertionFailure() << "a history page is not backed"; });
        return result;
    }

    static bool allResident (const float* data, size_t count)
    {
        const auto pageSize = (uintptr_t) sysconf (_SC_PAGESIZE);
        const auto start = reinterpret_cast<uintptr_t> (data) & ~(pageSize - 1);
        const auto end = reinterpret_cast<uintptr_t> (data + count);
        std::vector<unsigned char> resident ((end - start + pageSize - 1) / pageSize);
        return mincore (reinterpret_cast<void*> (start), (size_t) (end - start), resident.data()) == 0
               && std::all_of (resident.begin(), resident.end(), [] (unsigned char r)
                               { return (r & 1) != 0; });
    }

    /** The storage of the two histories of engine index. */
    std::vector<const float*> histories (int index)
    {
        std::vector<const float*> out;
        engines.forEachWithIndex ([&] (auto& e, int i)
                                  {
                                      if (i == index)
                                          out = { EngineAccess::inputHist (e).data(), EngineAccess::tailHist (e).data() }; });
        return out;
    }

    EngineSet engines;
    EngineStorageExchange exchange { engines };
};

/** Whether storage holds one vector of each size, all zeros. */
::testing::AssertionResult holdsZeroedRegionsOf (const Storage& storage, const EngineStorageBuilder::Sizes& sizes)
{
    if (storage.size() != sizes.size())
        return ::testing::AssertionFailure() << storage.size() << " regions for " << sizes.size();

    for (size_t i = 0; i < sizes.size(); ++i)
    {
        if (storage[i].size() != sizes[i])
            return ::testing::AssertionFailure() << "region " << i << " holds " << storage[i].size() << " values for " << sizes[i];

        if (std::any_of (storage[i].begin(), storage[i].end(), [] (float v)
                         { return v != 0.0f; }))
            return ::testing::AssertionFailure() << "region " << i << " is not zeroed";
    }

    return ::testing::AssertionSuccess();
}

/** Makes madvise (MADV_POPULATE_WRITE) fail on the calling thread and on the threads it starts from
    here on, as it fails on Linux before 5.14; false where that cannot be arranged. */
bool refusePagePopulation()
{
#if defined(MADV_POPULATE_WRITE) && (defined(__x86_64__) || defined(__aarch64__))
#if defined(__x86_64__)
    constexpr uint32_t arch = AUDIT_ARCH_X86_64;
#else
    constexpr uint32_t arch = AUDIT_ARCH_AARCH64;
#endif
    sock_filter filter[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, (uint32_t) offsetof (seccomp_data, arch)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, (uint32_t) offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_madvise, 0, 3),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, (uint32_t) offsetof (seccomp_data, args[2])),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, MADV_POPULATE_WRITE, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program { (unsigned short) (sizeof (filter) / sizeof (filter[0])), filter };
    return prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    return false;
#endif
}

/** Whether the page holding p is still mapped (storage not yet given back to the system). */
bool isMapped (const float* p)
{
    const auto pageSize = (uintptr_t) sysconf (_SC_PAGESIZE);
    auto* page = reinterpret_cast<void*> (reinterpret_cast<uintptr_t> (p) & ~(pageSize - 1));
    unsigned char resident = 0;
    return mincore (page, (size_t) pageSize, &resident) == 0 || errno != ENOMEM;
}
} // namespace

TEST (EngineStorageExchange, RegionSizesAreThoseOfTheEnginesThatRunAndZeroForTheOthers)
{
    struct Case
    {
        const char* name;
        Arrangement arrangement;
        std::initializer_list<int> running;
    };

    const Case cases[] = {
        { "2048", hiRes, { 0, 1 } },
        { "1024", midRes, { 2, 3 } },
        { "512", lowRes, { 4, 5 } },
        { "Multi-Res", multiRes, { 0, 1, 4, 5 } },
    };

    ExchangeFixture f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sizes = f.sizesFor (c.arrangement);
        ASSERT_EQ (sizes.size(), (size_t) (EngineSet::numEngines * regionsPerEngine));

        f.engines.forEachWithIndex ([&] (auto& e, int index)
                                    {
                                        const bool runs = std::find (c.running.begin(), c.running.end(), index) != c.running.end();

                                        for (int r = 0; r < regionsPerEngine; ++r)
                                        {
                                            const auto size = sizes[(size_t) (index * regionsPerEngine + r)];

                                            if (runs)
                                            {
                                                EXPECT_GT (size, 0u) << "engine " << index << " region " << r;
                                                EXPECT_EQ (size, e.runningRegionSize (r)) << "engine " << index << " region " << r;
                                            }
                                            else
                                            {
                                                EXPECT_EQ (size, 0u) << "engine " << index << " region " << r;
                                            }
                                        } });
    }

    // A pair that was never made has no regions to fill.
    EngineSet onlyHiRes;
    onlyHiRes.makePairsFor (false, 11, [] (auto*) {});
    onlyHiRes.forEach ([] (auto& e)
                       { e.prepare (44100.0, 4.0, false); });
    EngineStorageExchange exchange (onlyHiRes);
    const auto sizes = exchange.sizesFor (false, 9);
    EXPECT_TRUE (std::all_of (sizes.begin(), sizes.end(), [] (size_t s)
                              { return s == 0; }));
}

TEST (EngineStorageExchange, OfflineStorageIsBuiltAtOnceAndAnOrderInFlightIsDropped)
{
    ExchangeFixture f;
    Storage storage;
    ASSERT_TRUE (f.obtain (lowRes, storage, true));
    EXPECT_TRUE (holdsZeroedRegionsOf (storage, f.sizesFor (lowRes)));
    EXPECT_FALSE (f.exchange.isBusy());

    // A real-time order, then the host renders offline and asks for another size.
    Storage offline;
    EXPECT_FALSE (f.obtain (multiRes, storage));
    std::this_thread::sleep_for (std::chrono::milliseconds (2));
    ASSERT_TRUE (f.obtain (midRes, offline, true));
    EXPECT_TRUE (holdsZeroedRegionsOf (offline, f.sizesFor (midRes)));

    // What was ordered before is not kept for later.
    ASSERT_TRUE (f.waitUntilIdle());
    Storage stale;
    EXPECT_FALSE (f.obtain (multiRes, stale));
    EXPECT_TRUE (stale.empty());
}

TEST (EngineStorageExchange, StorageForASizeNoLongerWantedIsDropped)
{
    // Another size asked for while one is built: the storage handed over is that of the last one.
    {
        ExchangeFixture f;
        Storage storage;
        EXPECT_FALSE (f.obtain (midRes, storage));
        EXPECT_FALSE (f.obtain (lowRes, storage));
        ASSERT_TRUE (f.obtainWhenBuilt (lowRes, storage));
        EXPECT_TRUE (holdsZeroedRegionsOf (storage, f.sizesFor (lowRes)));

        ASSERT_TRUE (f.waitUntilIdle());
        Storage stale;
        EXPECT_FALSE (f.obtain (midRes, stale)) << "the storage of the size asked for first is kept";
    }

    // A size set back (the processor cancels the build): whether the cancel comes before the build
    // starts, while it runs or once it is done, nothing built for it stays.
    ExchangeFixture f;

    for (const int delayMicroseconds : { 0, 200, 500, 1000, 2000, 4000, 8000, 30000 })
    {
        SCOPED_TRACE (delayMicroseconds);
        Storage storage;
        ASSERT_FALSE (f.obtain (multiRes, storage));
        std::this_thread::sleep_for (std::chrono::microseconds (delayMicroseconds));
        f.exchange.cancelBuild();
        ASSERT_TRUE (f.waitUntilIdle());

        EXPECT_FALSE (f.obtain (multiRes, storage)) << "a cancelled build is kept";
        EXPECT_TRUE (storage.empty());
        f.exchange.cancelBuild();
        ASSERT_TRUE (f.waitUntilIdle());
    }
}

TEST (EngineStorageExchange, TheEnginesTakeTheirStorageInTwoStepsAndWhatTheyGiveUpIsFreed)
{
    struct Case
    {
        const char* name;
        Arrangement to;
        std::initializer_list<int> starting; // take storage outside the callback lock
        std::initializer_list<int> runningOn; // take storage under the lock
        std::initializer_list<int> stopping; // give theirs up under the lock
        bool offline;
    };

    const Case cases[] = {
        { "2048 to 512", lowRes, { 4, 5 }, {}, { 0, 1 }, false },
        { "2048 to Multi-Res", multiRes, { 4, 5 }, { 0, 1 }, {}, false },
        { "2048 to 1024 offline", midRes, { 2, 3 }, {}, { 0, 1 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ExchangeFixture f;
        Storage storage;

        ASSERT_TRUE (c.offline ? f.obtain (c.to, storage, true) : f.obtainWhenBuilt (c.to, storage));

        const auto old0 = f.histories (0), old1 = f.histories (1);

        // Outside the lock the audio thread may still run the 2048-point pair: it is left alone.
        f.exchange.install (c.to.multiRes, c.to.order, storage, false);

        for (const int index : { 0, 1 })
            EXPECT_EQ (f.histories (index), index == 0 ? old0 : old1) << "engine " << index;

        for (const int index : c.starting)
            EXPECT_TRUE (f.holdsHistories (index)) << "engine " << index;

        f.exchange.install (c.to.multiRes, c.to.order, storage, true);
        f.engines.setArrangement (c.to.multiRes, c.to.order);

        for (const int index : c.runningOn)
        {
            EXPECT_TRUE (f.holdsHistories (index)) << "engine " << index;
            EXPECT_NE (f.histories (index), index == 0 ? old0 : old1) << "engine " << index << " runs on over its old histories";
        }

        for (const int index : c.stopping)
            EXPECT_FALSE (f.holdsHistories (index)) << "engine " << index;


        // What the 2048-point pair held is freed: at once offline, else on the builder's thread.
        for (const auto* p : { old0[0], old0[1], old1[0], old1[1] })
            ASSERT_TRUE (isMapped (p));

        f.exchange.release (storage, c.offline);
        EXPECT_TRUE (storage.empty());

        if (! c.offline)
        {
            ASSERT_TRUE (f.waitUntilIdle());
        }

        for (const auto* p : { old0[0], old0[1], old1[0], old1[1] })
            EXPECT_FALSE (isMapped (p));
    }
}

TEST (EngineStorageExchange, ARapidChangeBackEndsWithItsOwnStorageInstalledAndNothingHalfBuilt)
{
    // 2048 -> 512 -> 1024 -> 512, each asked for before the last one was built. How far the first
    // build got when the others come varies, so the change is repeated at a few spacings.
    for (const int delayMicroseconds : { 0, 500, 2000, 8000 })
    {
        SCOPED_TRACE (delayMicroseconds);
        ExchangeFixture f;
        Storage storage;
        EXPECT_FALSE (f.obtain (lowRes, storage));
        std::this_thread::sleep_for (std::chrono::microseconds (delayMicroseconds));
        EXPECT_FALSE (f.obtain (midRes, storage));
        f.obtain (lowRes, storage);

        if (storage.empty())
        {
            ASSERT_TRUE (f.obtainWhenBuilt (lowRes, storage));
        }

        EXPECT_TRUE (holdsZeroedRegionsOf (storage, f.sizesFor (lowRes)));

        f.installAndSwitch (lowRes, storage);
        f.exchange.release (storage, false);

        for (int index = 0; index < EngineSet::numEngines; ++index)
            EXPECT_EQ (f.holdsHistories (index), index >= 4) << "engine " << index;

        // The 1024-point storage asked for in between is neither kept nor still being built.
        ASSERT_TRUE (f.waitUntilIdle());
        Storage stale;
        EXPECT_FALSE (f.obtain (midRes, stale)) << "storage for 1024 points was built and kept";
    }
}

TEST (EngineStorageExchange, WhereTheSystemCannotBackPagesAheadEveryHistoryPageIsBackedBeforeTheEnginesRun)
{
    LogCapture log;
    bool filtered = false;

    // This thread, and the builder's thread it starts, stand for a system that cannot back pages
    // without writing them; the filter ends with them.
    std::thread ([&]
                 {
                     filtered = refusePagePopulation();

                     if (! filtered)
                         return;

                     ASSERT_FALSE (canPopulatePages());

                     // Preparing writes every page itself: none is left for the engine to reach first.
                     ExchangeFixture f (true, 48000.0);
                     f.exchange.populateHistoriesLater();

                     for (const int index : { 0, 1 })
                         EXPECT_TRUE (f.historiesBacked (index)) << "engine " << index;

                     // The storage built for a change of size is backed before it is handed over.
                     Storage storage;
                     ASSERT_TRUE (f.obtainWhenBuilt (lowRes, storage));
                     EXPECT_TRUE (holdsZeroedRegionsOf (storage, f.sizesFor (lowRes)));
                     f.installAndSwitch (lowRes, storage);
                     f.exchange.release (storage, false);

                     for (const int index : { 4, 5 })
                         EXPECT_TRUE (f.historiesBacked (index)) << "engine " << index;

                     // Preparing again, at another rate, says nothing more.
                     f.engines.forEachWithIndex ([] (auto& e, int index)
                                                 { e.prepare (96000.0, 4.0, index >= 4); });
                     f.exchange.populateHistoriesLater();

                     for (const int index : { 4, 5 })
                         EXPECT_TRUE (f.historiesBacked (index)) << "engine " << index;

                     EXPECT_TRUE (f.waitUntilIdle()); })
        .join();

    if (! filtered)
        GTEST_SKIP() << "a system filter could not be set on this thread";

    EXPECT_EQ (log.count ("cannot back memory pages"), 1) << "said once, where preparing writes every page";
}

} // namespace vesk::test
