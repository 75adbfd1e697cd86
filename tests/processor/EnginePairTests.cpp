#include "ProcessorTestHelpers.h"
#include "support/AllocationCounter.h"
#include "support/EngineAccess.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using vesk::test::EngineAccess;
using vesk::test::ProcessorAccess;
using vesk::test::runSignal;
using vesk::test::setPlain;
using vesk::test::tickUntilReconfigured;

namespace
{
struct PairsMade
{
    bool p2048, p1024, p512;
};

PairsMade pairsOf (TavrinAudioProcessor& p)
{
    auto& e = ProcessorAccess::arrangement (p).engines;
    return { e.pair2048.exists(), e.pair1024.exists(), e.pair512.exists() };
}

/** Settings that reach the engines through every kind of table the timer writes, on top of the start
    program's lanes: a shaped and a dynamic EQ band, a stereo mode, the mono maker, a reverse split, the
    key lock. */
void setTableSettings (TavrinAudioProcessor& p)
{
    setPlain (p, "eq1Gain", 6.0f);
    setPlain (p, "eq2Dyn", -4.0f);
    setPlain (p, "stereomode", 1.0f);
    setPlain (p, "monofreq", 3.0f);
    setPlain (p, "revside", 1.0f);
    setPlain (p, "revmix", 0.5f);
    setPlain (p, "keylock", 0.6f);
    setPlain (p, "resetOnStop", 1.0f);
}

void runSilence (TavrinAudioProcessor& p, int blocks, int block)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
}
} // namespace

TEST (EnginePairs, ANewInstanceHoldsNoneAndAPreparationMakesOnlyThePairsItRuns)
{
    struct Case
    {
        float fftSize;
        PairsMade made;
    };

    const Case cases[] = {
        { 0.0f, { true, false, false } },
        { 1.0f, { false, true, false } },
        { 2.0f, { false, false, true } },
        { 3.0f, { true, false, true } },
    };

    for (const auto& c : cases)
    {
        auto p = std::make_unique<TavrinAudioProcessor>();
        setPlain (*p, "fftSize", c.fftSize);
        const auto before = pairsOf (*p);
        EXPECT_FALSE (before.p2048 || before.p1024 || before.p512) << c.fftSize;

        p->prepareToPlay (48000.0, 512);
        const auto after = pairsOf (*p);
        EXPECT_EQ (after.p2048, c.made.p2048) << c.fftSize;
        EXPECT_EQ (after.p1024, c.made.p1024) << c.fftSize;
        EXPECT_EQ (after.p512, c.made.p512) << c.fftSize;

        // An instance that has not been prepared plays a block without a crash, and shows silence.
        auto q = std::make_unique<TavrinAudioProcessor>();
        runSilence (*q, 1, 64);
        float spectrum[128];
        std::fill (std::begin (spectrum), std::end (spectrum), 1.0f);
        q->displayFeed().copyActiveOutputSpectrum (spectrum);
        EXPECT_EQ (spectrum[5], 0.0f);
    }
}

TEST (EnginePairs, AChangeToAnFftSizeNotRunBeforeSoundsAsAFreshInstanceInThatSize)
{
    // The pair a change makes (off the message thread) gets the lanes and every table the running
    // engines hold, so from the change on the instance plays what a new instance prepared in that size
    // plays, sample for sample. The processor's free-running beat clocks (the reverse cycle, synced LFOs,
    // story) keep running through a change of size, so the new instance starts at the same place on them.
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    for (float target : { 1.0f, 2.0f, 3.0f })
    for (bool tables : { false, true })
    {
        const auto settings = [tables] (TavrinAudioProcessor& p)
        {
            if (tables)
                setTableSettings (p);
            else
                setPlain (p, "resetOnStop", 1.0f);
        };

        auto changed = std::make_unique<TavrinAudioProcessor>();
        settings (*changed);
        changed->prepareToPlay (rate, block);
        changed->timerCallback();
        runSilence (*changed, 4, block);
        setPlain (*changed, "fftSize", target);
        tickUntilReconfigured (*changed);
        changed->timerCallback();

        auto fresh = std::make_unique<TavrinAudioProcessor>();
        settings (*fresh);
        setPlain (*fresh, "fftSize", target);
        fresh->prepareToPlay (rate, block);
        fresh->timerCallback();

        ASSERT_EQ (changed->getLatencySamples(), fresh->getLatencySamples()) << target;

        // The silent blocks before the change moved the reverse cycle on; the change leaves it there.
        const auto clocks = ProcessorAccess::beatPositions (*changed);
        EXPECT_GT (clocks.reverse, 0.0) << target;
        ProcessorAccess::beatPositions (*fresh) = clocks;

        std::vector<float> changedL, changedR, freshL, freshR;
        runSignal (*changed, 48 * block, block, changedL, changedR, rate);
        runSignal (*fresh, 48 * block, block, freshL, freshR, rate);

        int firstDifference = -1;

        for (size_t i = 0; i < changedL.size() && firstDifference < 0; ++i)
            if (changedL[i] != freshL[i] || changedR[i] != freshR[i])
                firstDifference = (int) i;

        EXPECT_EQ (firstDifference, -1) << "fftSize " << target << (tables ? " with tables" : " plain");

        float peak = 0.0f;

        for (auto v : changedL)
            peak = std::max (peak, std::abs (v));

        EXPECT_GT (peak, 0.01f) << "the comparison has sound in it";
    }
}

TEST (EnginePairs, TheAudioThreadAllocatesNothingWhileAChangeMakesANewPair)
{
    // Another thread plays blocks while the message thread changes to sizes never run before: the
    // pairs are made on a thread of their own, and the audio thread neither allocates nor waits.
    auto p = vesk::test::makePrepared (48000.0, 256);
    p->timerCallback();
    std::atomic<bool> stop { false };
    std::atomic<long> audioAllocations { 0 }, blocks { 0 };

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 256);
                           juce::MidiBuffer midi;
                           int t = 0;

                           while (! stop.load())
                           {
                               for (int c = 0; c < 2; ++c)
                                   for (int j = 0; j < 256; ++j)
                                       buffer.setSample (c, j, vesk::test::testSignal (t + j, c, 48000.0));

                               t += 256;
                               const vesk::test::ScopedAllocationCount count;
                               {
                                   const juce::ScopedLock lock (p->getCallbackLock());
                                   p->processBlock (buffer, midi);
                               }
                               audioAllocations += count.allocations();
                               ++blocks;
                           } });

    for (float fftSize : { 2.0f, 3.0f, 1.0f, 0.0f })
    {
        setPlain (*p, "fftSize", fftSize);
        tickUntilReconfigured (*p);
        const long until = blocks.load() + 8;

        while (blocks.load() < until)
            std::this_thread::yield();
    }

    stop.store (true);
    audio.join();

    const auto made = pairsOf (*p);
    EXPECT_TRUE (made.p2048 && made.p1024 && made.p512);
    EXPECT_EQ (audioAllocations.load(), 0);
    EXPECT_EQ (p->displayFeed().getActiveOrder(), 11);
}

TEST (EnginePairs, TheNewPairsFirstHopsFindTheirDefaultCurveMade)
{
    // The default curve (two powers per bin) is made for the next block's curve and tilt before the
    // audio thread switches to a pair that did not run, so the first hop after a change does not make
    // it; a change of the curve afterwards makes it again on the audio thread, as in any running pair.
    constexpr int block = 64;

    const auto check = [] (float target, auto pairOf)
    {
        auto p = std::make_unique<TavrinAudioProcessor>();
        setPlain (*p, "curve", 1.7f);
        setPlain (*p, "tilt", -0.3f);
        p->prepareToPlay (48000.0, block);
        p->timerCallback();
        runSilence (*p, 4, block);
        setPlain (*p, "fftSize", target);
        tickUntilReconfigured (*p);

        auto& engines = ProcessorAccess::arrangement (*p).engines;
        const auto& slot = pairOf (engines);
        ASSERT_TRUE (slot.exists()) << target;

        std::vector<uint32_t> made;

        for (const auto& e : slot)
            made.push_back (EngineAccess::defaultCurveVersion (e));

        EXPECT_NE (made[0], 0u) << target;
        EXPECT_NE (made[1], 0u) << target;

        std::vector<float> left, right;
        runSignal (*p, 64 * block, block, left, right, 48000.0); // several hops of every running engine

        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (EngineAccess::defaultCurveVersion (slot[i]), made[(size_t) i]) << target;

        setPlain (*p, "curve", 2.5f);
        runSignal (*p, 64 * block, block, left, right, 48000.0);

        for (int i = 0; i < 2; ++i)
            EXPECT_NE (EngineAccess::defaultCurveVersion (slot[i]), made[(size_t) i]) << target;
    };

    check (1.0f, [] (auto& engines) -> auto& { return engines.pair1024; });
    check (3.0f, [] (auto& engines) -> auto& { return engines.pair512; });
}
