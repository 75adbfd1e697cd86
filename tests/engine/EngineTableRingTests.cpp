#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace vesk::test
{
namespace
{

using SmallTable = std::array<int, 64>;

TEST (TableRing, PublishLatchAndWithdraw)
{
    TableRing<SmallTable> ring;
    EXPECT_EQ (ring.latch(), nullptr);

    ring.nextSlot().fill (7);
    ring.publish();
    EXPECT_EQ (ring.latched(), nullptr); // nothing changes before the next latch

    const SmallTable* t = ring.latch();
    ASSERT_NE (t, nullptr);
    EXPECT_EQ ((*t)[0], 7);
    EXPECT_EQ (ring.latched(), t);

    ring.publishNull();
    EXPECT_EQ (ring.latched(), t);
    EXPECT_EQ (ring.latch(), nullptr);
}

TEST (TableRing, WriterNeverHandsOutTheLatchedOrPublishedSlot)
{
    TableRing<SmallTable> ring;
    ring.nextSlot().fill (1);
    ring.publish();
    const SmallTable* held = ring.latch();

    for (int round = 0; round < 10; ++round)
    {
        SmallTable& slot = ring.nextSlot();
        EXPECT_NE (&slot, held) << "round " << round;
        slot.fill (100 + round);
        ring.publish();
    }

    EXPECT_EQ ((*held)[0], 1); // the table latched for the hop stayed intact
    EXPECT_EQ ((*ring.latch())[0], 109);
}

TEST (TableRing, ConcurrentWriterNeverTearsTheLatchedTable)
{
    using LaneTable = std::array<int, 1025>;
    TableRing<LaneTable> ring;
    std::atomic<bool> stop { false };

    std::thread writer ([&]
                        {
        int value = 0;

        while (! stop.load())
        {
            auto& slot = ring.nextSlot();

            for (auto& v : slot)
                v = value;

            ring.publish();
            ++value;
        } });

    int torn = 0, seen = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);

    while (std::chrono::steady_clock::now() < until)
    {
        const LaneTable* t = ring.latch();

        if (t == nullptr)
            continue;

        // Read the table slowly, as a hop does, while the writer keeps publishing.
        const int first = (*t)[0];

        for (int pass = 0; pass < 4; ++pass)
            for (auto v : *t)
                torn += v != first ? 1 : 0;

        ++seen;
    }

    stop = true;
    writer.join();

    EXPECT_GT (seen, 100);
    EXPECT_EQ (torn, 0);
}

TEST (TableRing, EngineTakesATableAtTheNextHopAndNullMeansNeutral)
{
    constexpr double fs = 48000.0;
    auto e = makePreparedEngine<9> (fs);
    auto p = neutralWetParams (delayMsForHops (6, 9, fs));
    startWith (*e, p);

    // A Level lane only acts once the hop has latched it.
    runMono (*e, noise (4096), p);
    publishConstant (e->binTableRing (BinTableRing::crossover), 0.25f);
    EXPECT_EQ (e->binTableRing (BinTableRing::crossover).latched(), nullptr);
    runMono (*e, std::vector<float> (128, 0.0f), p);
    ASSERT_NE (e->binTableRing (BinTableRing::crossover).latched(), nullptr);

    // The crossover weight scales the whole resynthesised frame.
    const auto in = noise (20000, 9u);
    startWith (*e, p);
    const auto weighted = runMono (*e, in, p);
    e->binTableRing (BinTableRing::crossover).publishNull();
    startWith (*e, p);
    const auto plain = runMono (*e, in, p);

    for (size_t i = 2000; i < in.size(); i += 97)
        ASSERT_NEAR (weighted[i], 0.25f * plain[i], 1.0e-5f);
}

} // namespace
} // namespace vesk::test
