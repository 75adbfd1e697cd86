#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace vesk::test
{
namespace
{

// An engine that makes the shimmer's state on demand plays without the shimmer until the state is
// there, asks for it, and from then on plays exactly what an engine plays whose shimmer is turned up
// at that block: its amount glides in from nothing, so the late start has no step.
TEST (ShimmerStateOnDemand, PlaysAsAShimmerTurnedUpWhenItsStateArrives)
{
    constexpr int block = Engine<11>::hopSize;
    constexpr int blocks = 160, arrives = 37;
    auto p = defaultEngineParams();
    p.feedback = 0.7f;
    p.shimmer = 0.8f;
    const auto in = noise ((size_t) (block * blocks), 5u, 0.3f);

    auto reference = makePreparedEngine<11> (48000.0, 1.0);
    EXPECT_TRUE (reference->hasShimmerState());

    auto lazy = std::make_unique<Engine<11>>();
    lazy->setShimmerStateOnDemand (true);
    lazy->prepare (48000.0, 1.0);
    EXPECT_FALSE (lazy->hasShimmerState());
    EXPECT_FALSE (lazy->wantsShimmerState());

    auto withoutShimmer = p;
    withoutShimmer.shimmer = 0.0f;
    std::vector<float> expected (in), played (in);

    for (int b = 0; b < blocks; ++b)
    {
        if (b == arrives)
        {
            EXPECT_TRUE (lazy->wantsShimmerState());
            std::thread maker ([&lazy]
                               { lazy->makeShimmerState(); });
            maker.join();
            EXPECT_TRUE (lazy->hasShimmerState());
            EXPECT_FALSE (lazy->wantsShimmerState());
        }

        reference->setParams (b < arrives ? withoutShimmer : p);
        reference->processBlock (expected.data() + b * block, block);
        lazy->setParams (p);
        lazy->processBlock (played.data() + b * block, block);
    }

    EXPECT_EQ (0, std::memcmp (expected.data(), played.data(), expected.size() * sizeof (float)));

    // The shimmer did sound once its state was there: the last blocks differ from a run without it.
    auto plain = makePreparedEngine<11> (48000.0, 1.0);
    std::vector<float> none (in);

    for (int b = 0; b < blocks; ++b)
    {
        plain->setParams (withoutShimmer);
        plain->processBlock (none.data() + b * block, block);
    }

    const auto tail = (size_t) ((blocks - 20) * block);
    EXPECT_GT (maxDelayedError (played, none, 0, tail), 1.0e-3);
}

// Making the state twice, or from two threads at once, keeps one; an engine that never wants the
// shimmer never asks.
TEST (ShimmerStateOnDemand, MadeOnceAndOnlyWhenWanted)
{
    auto e = std::make_unique<Engine<10>>();
    e->setShimmerStateOnDemand (true);
    e->prepare (44100.0, 0.5);
    runMono (*e, noise (44100, 9u, 0.3f), defaultEngineParams());
    EXPECT_FALSE (e->wantsShimmerState());
    EXPECT_FALSE (e->hasShimmerState());

    std::thread a ([&e]
                   { e->makeShimmerState(); });
    std::thread b ([&e]
                   { e->makeShimmerState(); });
    a.join();
    b.join();
    e->makeShimmerState();
    EXPECT_TRUE (e->hasShimmerState());

    // Prepared again, it keeps the state it made.
    e->prepare (48000.0, 0.5);
    EXPECT_TRUE (e->hasShimmerState());
}

} // namespace
} // namespace vesk::test
