#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <set>
#include <string>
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

// A ring costs resident memory only for the slots it writes: with a reader that latches between writes,
// or with none, the writer keeps to two slots; the third is written only while the reader holds one and
// the other is published.
TEST (TableRing, WriterKeepsToTwoSlotsWhileTheReaderKeepsUp)
{
    struct Case
    {
        const char* name;
        bool latchAfterEachWrite;
    };

    for (const auto& c : { Case { "reader keeps up", true }, Case { "no reader", false } })
    {
        TableRing<SmallTable> ring;
        std::set<const SmallTable*> written;

        for (int round = 0; round < 12; ++round)
        {
            SmallTable& slot = ring.nextSlot();
            written.insert (&slot);
            slot.fill (round);
            ring.publish();

            if (c.latchAfterEachWrite)
            {
                ASSERT_EQ ((*ring.latch())[0], round) << c.name;
            }
        }

        EXPECT_EQ (written.size(), 2u) << c.name;
    }

    // A reader that holds a table while two more are written: the third slot, and the held one intact.
    TableRing<SmallTable> ring;
    ring.nextSlot().fill (1);
    ring.publish();
    const SmallTable* held = ring.latch();
    std::set<const SmallTable*> written;

    for (int round = 0; round < 4; ++round)
    {
        SmallTable& slot = ring.nextSlot();
        written.insert (&slot);
        slot.fill (10 + round);
        ring.publish();
    }

    EXPECT_EQ (written.size(), 2u);
    EXPECT_EQ (written.count (held), 0u);
    EXPECT_EQ ((*held)[0], 1);
    EXPECT_EQ ((*ring.latch())[0], 13);
}

// Every order of eight writer and engine steps (a latch, a table written and published, the table
// withdrawn): a latch takes the table published last (none after a withdrawal), and nothing the
// writer does until the next latch changes the table latched.
TEST (TableRing, EveryOrderOfPublishesKeepsTheLatchedTableWhole)
{
    enum Step { latchStep, publishStep, withdrawStep };
    constexpr int length = 8;
    int orders = 1;

    for (int i = 0; i < length; ++i)
        orders *= 3;

    int failures = 0;
    std::string firstFailure;

    for (int order = 0; order < orders; ++order)
    {
        TableRing<SmallTable> ring;
        const SmallTable* held = nullptr;
        int published = 0, latched = 0, nextValue = 1; // 0: no table
        std::string steps;

        const auto whole = [] (const SmallTable& t, int value)
        { return std::all_of (t.begin(), t.end(), [value] (int v) { return v == value; }); };

        for (int i = 0, rest = order; i < length; ++i, rest /= 3)
        {
            switch (rest % 3)
            {
                case latchStep:
                    held = ring.latch();
                    latched = published;
                    steps += "L";
                    break;
                case publishStep:
                    ring.nextSlot().fill (nextValue);
                    ring.publish();
                    published = nextValue++;
                    steps += "P";
                    break;
                default:
                    ring.publishNull();
                    published = 0;
                    steps += "W";
                    break;
            }

            const bool right = (held == nullptr) == (latched == 0) && (held == nullptr || whole (*held, latched))
                               && ring.latched() == held;

            if (! right && failures++ == 0)
                firstFailure = steps;
        }
    }

    EXPECT_EQ (failures, 0) << "first after the steps " << firstFailure << " (L latch, P publish, W withdraw)";
}

// A writer on a thread of its own, paced by the engine: between two latches the engine lets it write
// and publish one to four tables (or withdraw one), and after each of them checks that the table it
// latched is still whole; each latch takes the table published last, whole.
TEST (TableRing, ConcurrentWriterNeverTearsTheLatchedTable)
{
    using LaneTable = std::array<int, 1025>;
    TableRing<LaneTable> ring;
    constexpr int hops = 400;
    const auto writesInHop = [] (int hop) { return hop % 4 + 1; };
    const auto withdraws = [] (int step) { return step % 11 == 0; };
    int steps = 0;

    for (int hop = 0; hop < hops; ++hop)
        steps += writesInHop (hop);

    std::atomic<int> allowed { 0 }, finished { 0 };

    std::thread writer ([&]
                        {
        for (int step = 1; step <= steps; ++step)
        {
            while (allowed.load (std::memory_order_acquire) < step)
                std::this_thread::yield();

            if (withdraws (step))
            {
                ring.publishNull();
            }
            else
            {
                auto& slot = ring.nextSlot();

                for (auto& v : slot)
                    v = step;

                ring.publish();
            }

            finished.store (step, std::memory_order_release);
        } });

    const auto whole = [] (const LaneTable& t, int value)
    { return std::all_of (t.begin(), t.end(), [value] (int v) { return v == value; }); };

    int step = 0, lastPublished = 0, wrongLatches = 0, torn = 0;

    for (int hop = 0; hop < hops; ++hop)
    {
        const LaneTable* t = ring.latch();
        const int latched = lastPublished;

        if ((t == nullptr) != (latched == 0) || (t != nullptr && ! whole (*t, latched)))
            ++wrongLatches;

        for (int w = 0; w < writesInHop (hop); ++w)
        {
            allowed.store (++step, std::memory_order_release);

            while (finished.load (std::memory_order_acquire) < step)
                std::this_thread::yield();

            lastPublished = withdraws (step) ? 0 : step;

            if (t != nullptr && ! whole (*t, latched))
                ++torn;
        }
    }

    writer.join();
    EXPECT_EQ (step, steps);
    EXPECT_EQ (wrongLatches, 0);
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
