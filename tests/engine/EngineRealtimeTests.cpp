/*
 * Checks that a prepared engine's per-sample audio path makes no heap allocation, for frame orders
 * 9, 10 and 11. publishEverything and everythingOn set the heaviest load: every bin table, both
 * story tables and every effect parameter. checkNoAllocation then switches freeze, pad level,
 * speed mode, sidechain and low latency between 256-sample blocks. Allocations are counted only
 * around that loop, after preparation and publishing. A second test shows the counter does see
 * allocations, so a count of zero means something.
 */
#include "EngineHarness.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace vesk::test
{
namespace
{

/** Every effect on, every table and both story tables published. */
template <int Order>
void publishEverything (Engine<Order>& e, const float* storyTable)
{
    publishConstant (e.binTableRing (BinTableRing::delayA), 0.3f);
    publishConstant (e.binTableRing (BinTableRing::delayB), 0.7f);
    publishConstant (e.binTableRing (BinTableRing::feedback), 0.8f);
    publishConstant (e.binTableRing (BinTableRing::level), 0.9f);
    publishConstant (e.binTableRing (BinTableRing::crossover), 1.0f);
    publishConstant (e.binTableRing (BinTableRing::shimmer), 0.6f);
    publishConstant (e.binTableRing (BinTableRing::speed), 0.5f);
    publishConstant (e.binTableRing (BinTableRing::pan), 0.7f);
    publishConstant (e.binTableRing (BinTableRing::mod), 0.4f);
    publishConstant (e.binTableRing (BinTableRing::width), 0.8f);
    publishConstant (e.binTableRing (BinTableRing::lr), 0.2f);
    e.writeStereoBandTable (120.0f, 0.5f);
    e.writeReverseSplitTable (800.0f, 0);
    e.writeStereoModeTable (1);
    e.writeScaleMap (2, 1, 1.0);
    e.writeNoteMap (0x91);

    // Three EQ bands; the same types, frequencies and slopes feed both the static and the dynamic
    // EQ tables.
    const float freqs[3] { 100.0f, 1000.0f, 8000.0f };
    const float gains[3] { 3.0f, -6.0f, 4.0f };
    const int types[3] { 3, 0, 2 };
    const float slopes[3] { 0.5f, 0.5f, 0.5f };
    const float dyns[3] { 0.0f, -12.0f, 6.0f };
    e.writeEqTable (freqs, gains, types, slopes, false);
    e.writeDynamicEqTable (types, freqs, slopes, dyns);
    e.publishStoryDelayTable (storyTable);
    e.publishStorySpeedTable (storyTable);
}

EngineParams everythingOn()
{
    EngineParams p;
    p.mix = 0.7f;
    p.feedback = 0.9f;
    p.shimmer = 1.0f;
    p.drive = 1.0f;
    p.diffuse = 1.0f;
    p.drift = 1.0f;
    p.motion = 1.0f;
    p.duck = 0.5f;
    p.throwAmt = 1.0f;
    p.keyLock = 1.0f;
    p.keyGlide = 0.3f;
    p.tailPlay = 1.0f;
    p.heldNoteLevel[0] = 0.8f;
    p.heldNoteLevel[7] = 0.5f;
    p.revMix = 1.0f;
    p.speedGears = 1;
    p.speedSync = 1;
    p.speedPhysics = 0.3f;
    p.width = 2.0f;
    p.spread = 0.5f;
    p.monoGuard = 1.0f;
    p.transWidth = 1.0f;
    p.loCutHz = 80.0f;
    p.hiCutHz = 12000.0f;
    p.eqGainDb[1] = -6.0f;
    p.eqDynDb[1] = -12.0f;
    p.storyActive = 1;
    p.lfo1Shape = lfoRandom;
    p.lfo2Shape = lfoSampleHold;

    for (auto& m : p.modMatrix)
        m = 0.3f;

    return p;
}

template <int Order>
void checkNoAllocation()
{
    // Static, so the story table is built once and stays alive across all three orders, and its
    // allocation happens before any counter starts.
    static std::vector<float> story (128 * 128, 0.5f);
    auto e = makePreparedEngine<Order> (48000.0);
    publishEverything (*e, story.data());
    e->setKeyDetectActive (true);
    e->setDisplayActive (true);
    e->captureFreezeSlot (1);

    auto p = everythingOn();
    p.channelSign = 1.0f;
    const auto in = noise (48000, 21u, 0.8f);
    std::vector<float> out (in.size());

    // Started only after the engine, tables and input and output buffers exist, so only what
    // setParams, setLowLatency, processSample and reset do inside the loop is counted.
    ScopedAllocationCount counter;
    juce::ScopedNoDenormals noDenormals;

    for (size_t start = 0; start < in.size(); start += 256)
    {
        // 48000 samples give blocks 0 to 187. For block 35: freeze is on (35 % 40 = 35), pad level
        // is 0.8 (35 % 20 = 15), speed mode is 1 (35 / 25 = 1), sidechain is off (35 ≤ 25 fails)
        // and low latency is off (35 ≤ 45).
        const auto block = start / 256;
        p.freeze = (uint8_t) (block % 40 > 30 ? 1 : 0);
        p.freezePadLevel[1] = block % 20 > 10 ? 0.8f : 0.0f;
        p.speedMode = (int32_t) ((block / 25) % 2);
        p.sidechainActive = (uint8_t) (block % 50 > 25 ? 1 : 0);
        p.sidechainBand1 = 0.4f;
        e->setLowLatency (block % 60 > 45);
        e->setParams (p);

        for (size_t i = start; i < std::min (in.size(), start + 256); ++i)
            out[i] = e->processSample (in[i]);

        // A reset partway through the run shows that reset also allocates nothing and that
        // processing continues after it.
        if (block == 100)
            e->reset();
    }

    EXPECT_EQ (counter.allocations(), 0) << "order " << Order;
    EXPECT_TRUE (allFinite (out));
}

TEST (EngineRealtime, AudioPathNeverAllocates)
{
    checkNoAllocation<9>();
    checkNoAllocation<10>();
    checkNoAllocation<11>();
}

TEST (EngineRealtime, AllocationCounterSeesAllocations)
{
    ScopedAllocationCount counter;
    auto v = std::make_unique<std::vector<float>> (100);
    // make_unique allocates the vector object and the vector allocates its 100 floats, so at least
    // two allocations are expected.
    EXPECT_GE (counter.allocations(), 2);
}

} // namespace
} // namespace vesk::test
