#include "ProcessorTestHelpers.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <memory>

using vesk::test::ProcessorAccess;
using vesk::test::setPlain;
using vesk::test::testSignal;

namespace
{
int enginesWithShimmerState (TavrinAudioProcessor& p)
{
    int made = 0;
    ProcessorAccess::engines (p).forEach ([&made] (auto& e)
                                          { made += e.hasShimmerState() ? 1 : 0; });
    return made;
}

/** Blocks of the test signal; the allocations the audio thread made in them. */
long long playBlocks (TavrinAudioProcessor& p, int blocks, int block, int& t)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    long long allocations = 0;

    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < block; ++j)
                buffer.setSample (c, j, testSignal (t + j, c, 48000.0));

        t += block;
        const vesk::test::ScopedAllocationCount count;
        p.processBlock (buffer, midi);
        allocations += count.allocations();
    }

    return allocations;
}
} // namespace

// The shimmer's state is made only for a program that plays the shimmer: at the preparation when the
// shimmer is up, otherwise once it is turned up, by the timer (a real-time block allocates nothing)
// or, in an offline render, by the next block.
TEST (ShimmerState, MadeOffTheAudioThreadOnceTheShimmerIsTurnedUp)
{
    for (bool offline : { false, true })
    {
        auto p = std::make_unique<TavrinAudioProcessor>();
        p->setNonRealtime (offline);
        p->prepareToPlay (48000.0, 256);
        p->timerCallback();
        int t = 0;
        playBlocks (*p, 40, 256, t);
        EXPECT_EQ (enginesWithShimmerState (*p), 0) << offline;

        setPlain (*p, "shimmer", 0.6f);
        const auto allocations = playBlocks (*p, 40, 256, t);

        if (offline)
        {
            EXPECT_EQ (enginesWithShimmerState (*p), 2);
            continue;
        }

        if (vesk::test::cAllocationsCountable)
            EXPECT_EQ (allocations, 0);

        EXPECT_EQ (enginesWithShimmerState (*p), 0);
        p->timerCallback();
        EXPECT_EQ (enginesWithShimmerState (*p), 2);
        const auto later = playBlocks (*p, 40, 256, t);

        if (vesk::test::cAllocationsCountable)
            EXPECT_EQ (later, 0);
    }

    auto q = std::make_unique<TavrinAudioProcessor>();
    setPlain (*q, "shimmer", 0.4f);
    setPlain (*q, "fftSize", 3.0f);
    q->prepareToPlay (48000.0, 512);
    EXPECT_EQ (enginesWithShimmerState (*q), 4);
}
