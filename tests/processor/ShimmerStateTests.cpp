#include "ProcessorTestHelpers.h"
#include "model/LaneTypes.h"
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
    ProcessorAccess::arrangement (p).engines.forEach ([&made] (auto& e)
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

/** A processor prepared at 48 kHz for 256-sample blocks, real time or offline, after a timer tick
    and 40 blocks. */
std::unique_ptr<TavrinAudioProcessor> playingProcessor (bool offline, int& t)
{
    auto p = std::make_unique<TavrinAudioProcessor>();
    p->setNonRealtime (offline);
    p->prepareToPlay (48000.0, 256);
    p->timerCallback();
    playBlocks (*p, 40, 256, t);
    return p;
}
} // namespace

// The shimmer's state is made only for a program that plays the shimmer: at the preparation when the
// shimmer is up, otherwise once it is turned up, by the timer (a real-time block allocates nothing)
// or, in an offline render, by the next block.
TEST (ShimmerState, MadeOffTheAudioThreadOnceTheShimmerIsTurnedUp)
{
    for (bool offline : { false, true })
    {
        int t = 0;
        auto p = playingProcessor (offline, t);
        EXPECT_EQ (enginesWithShimmerState (*p), 0) << offline;

        setPlain (*p, "shimmer", 0.6f);
        const auto allocations = playBlocks (*p, 40, 256, t);

        if (offline)
        {
            EXPECT_EQ (enginesWithShimmerState (*p), 2);
            continue;
        }

        if (vesk::test::cAllocationsCountable)
        {
            EXPECT_EQ (allocations, 0);
        }

        EXPECT_EQ (enginesWithShimmerState (*p), 0);
        p->timerCallback();
        EXPECT_EQ (enginesWithShimmerState (*p), 2);
        const auto later = playBlocks (*p, 40, 256, t);

        if (vesk::test::cAllocationsCountable)
        {
            EXPECT_EQ (later, 0);
        }
    }

    auto q = std::make_unique<TavrinAudioProcessor>();
    setPlain (*q, "shimmer", 0.4f);
    setPlain (*q, "fftSize", 3.0f);
    q->prepareToPlay (48000.0, 512);
    EXPECT_EQ (enginesWithShimmerState (*q), 4);
}

namespace
{
int enginesWithSpeedLaneState (TavrinAudioProcessor& p)
{
    int made = 0;
    ProcessorAccess::arrangement (p).engines.forEach ([&made] (auto& e)
                                          { made += e.hasSpeedLaneState() ? 1 : 0; });
    return made;
}

void drawSpeedLane (TavrinAudioProcessor& p)
{
    float table[vesk::laneTableSize];

    for (int i = 0; i < vesk::laneTableSize; ++i)
        table[i] = 0.2f + 0.6f * (float) i / (float) (vesk::laneTableSize - 1);

    p.laneDocument().getLaneModel().setLaneTable (vesk::Lane::speed, table);
    p.laneDocument().getLaneModel().flushDirtyLanes();
}
} // namespace

// The Speed lane's state is made only for engines that get a Speed table, before the table reaches
// them: none for the start program; drawing the lane makes it on the message thread, so the blocks
// that play it allocate nothing, in real time and offline.
TEST (SpeedLaneState, MadeBeforeTheFirstSpeedTableReachesAnEngine)
{
    for (bool offline : { false, true })
    {
        int t = 0;
        auto p = playingProcessor (offline, t);
        EXPECT_EQ (enginesWithSpeedLaneState (*p), 0) << offline;

        drawSpeedLane (*p);
        EXPECT_EQ (enginesWithSpeedLaneState (*p), 2) << offline;
        const auto allocations = playBlocks (*p, 40, 256, t);

        if (vesk::test::cAllocationsCountable && ! offline)
        {
            EXPECT_EQ (allocations, 0);
        }

        ProcessorAccess::arrangement (*p).engines.forEach ([] (auto& e)
                                               { EXPECT_FALSE (e.wantsSpeedLaneState()); });
    }

    // A pair made later for a change of FFT size gets the lane with its state.
    auto q = std::make_unique<TavrinAudioProcessor>();
    drawSpeedLane (*q);
    setPlain (*q, "fftSize", 3.0f);
    q->prepareToPlay (48000.0, 512);
    EXPECT_EQ (enginesWithSpeedLaneState (*q), 4);
}
