#include "processor/EngineStorageExchange.h"
#include "support/EngineAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <thread>
#include <vector>

#include <sys/mman.h>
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
    holds its histories, the others hold none. */
struct ExchangeFixture
{
    ExchangeFixture()
    {
        engines.makePairsFor (true, 11, [] (auto*) {});
        engines.makePairsFor (false, 10, [] (auto*) {});
        engines.forEachWithIndex ([] (auto& e, int index)
                                  { e.prepare (44100.0, 4.0, index < 2); });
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

} // namespace vesk::test
