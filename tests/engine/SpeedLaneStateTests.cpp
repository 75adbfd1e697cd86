#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace vesk::test
{
namespace
{

/** Publishes a Speed table that moves every bin (speeds from -2 to 2) into the engine's Speed ring. */
template <int Order>
void publishSpeedTable (Engine<Order>& e)
{
    auto& ring = e.binTableRing (BinTableRing::speed);
    auto& slot = ring.nextSlot();

    for (size_t k = 0; k < slot.size(); ++k)
        slot[k] = -2.0f + 4.0f * (float) k / (float) slot.size();

    ring.publish();
}

// An engine that makes the Speed lane's state on demand plays without the lane until the state is there,
// asks for it, and from then on plays exactly what an engine plays whose Speed table arrives at that
// block: the lane's mix glides in from nothing, in Loop and in Free mode, with the mode and range changed
// while it waited.
TEST (SpeedLaneStateOnDemand, PlaysAsATableArrivingWhenItsStateArrives)
{
    constexpr int block = Engine<10>::hopSize;
    constexpr int blocks = 150, arrives = 41;
    const auto in = noise ((size_t) (block * blocks), 11u, 0.3f);

    for (int mode : { 0, 1 })
    {
        auto p = defaultEngineParams();
        p.feedback = 0.5f;
        p.speedAmt = 1.0f;
        p.speedGears = 1;
        auto early = p; // the hops before the state arrives run in the other mode and range
        early.speedMode = 1 - mode;
        early.speedRangeMs = 300.0f;
        p.speedMode = mode;

        auto reference = makePreparedEngine<10> (48000.0, 1.0);
        EXPECT_TRUE (reference->hasSpeedLaneState());

        auto lazy = std::make_unique<Engine<10>>();
        lazy->setShimmerStateOnDemand (true);
        lazy->prepare (48000.0, 1.0);
        EXPECT_FALSE (lazy->hasSpeedLaneState());
        publishSpeedTable (*lazy);

        std::vector<float> expected (in), played (in);

        for (int b = 0; b < blocks; ++b)
        {
            if (b == arrives)
            {
                EXPECT_TRUE (lazy->wantsSpeedLaneState()) << mode;
                std::thread maker ([&lazy]
                                   { lazy->makeSpeedLaneState(); });
                maker.join();
                EXPECT_TRUE (lazy->hasSpeedLaneState());
                EXPECT_FALSE (lazy->wantsSpeedLaneState());
                publishSpeedTable (*reference);
            }

            const auto& q = b < arrives ? early : p;
            reference->setParams (q);
            reference->processBlock (expected.data() + b * block, block);
            lazy->setParams (q);
            lazy->processBlock (played.data() + b * block, block);
        }

        EXPECT_EQ (0, std::memcmp (expected.data(), played.data(), expected.size() * sizeof (float))) << mode;

        // The lane did play once its state was there: the last blocks differ from a run without it.
        auto plain = makePreparedEngine<10> (48000.0, 1.0);
        std::vector<float> none (in);

        for (int b = 0; b < blocks; ++b)
        {
            plain->setParams (b < arrives ? early : p);
            plain->processBlock (none.data() + b * block, block);
        }

        const auto tail = (size_t) ((blocks - 30) * block);
        EXPECT_GT (maxDelayedError (played, none, 0, tail), 1.0e-4) << mode;
    }
}

// Made twice, or from two threads at once, the state is made once; an engine whose hops never find a
// Speed table never asks for it, and a reset requested before the state exists is harmless.
TEST (SpeedLaneStateOnDemand, MadeOnceAndOnlyWhenWanted)
{
    auto e = std::make_unique<Engine<9>>();
    e->setShimmerStateOnDemand (true);
    e->prepare (44100.0, 0.5);
    e->requestSpeedReset();
    runMono (*e, noise (22050, 3u, 0.3f), defaultEngineParams());
    EXPECT_FALSE (e->wantsSpeedLaneState());
    EXPECT_FALSE (e->hasSpeedLaneState());

    std::thread a ([&e]
                   { e->makeSpeedLaneState(); });
    std::thread b ([&e]
                   { e->makeSpeedLaneState(); });
    a.join();
    b.join();
    e->makeSpeedLaneState();
    EXPECT_TRUE (e->hasSpeedLaneState());

    e->prepare (44100.0, 0.5);
    EXPECT_TRUE (e->hasSpeedLaneState());
}

} // namespace
} // namespace vesk::test
