/*
 * Tests how the processor moves between FFT sizes and output-stage settings. The message thread's
 * timer compares the settings with what runs. A change of FFT size first has the new engines'
 * histories built off that thread and lands on a later tick. Landing resets and sizes the engines
 * that start to run, frees the histories of those that stop, publishes crossover weights under
 * Multi-Res and reports a latency change once. The tests reach into the arrangement, engines and
 * output stage through access helpers, and one changes sizes while another thread plays blocks.
 */
#include "ProcessorTestHelpers.h"
#include "support/EngineAccess.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using vesk::test::EngineAccess;
using vesk::test::makePrepared;
using vesk::test::ProcessorAccess;
using vesk::test::runSignal;
using vesk::test::setPlain;
using vesk::test::tickUntilReconfigured;

namespace
{
// Counts only the notifications that say the latency changed and ignores parameter changes.
struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }

    int latencyChanges = 0;
};

// Returns the address of the crossover weight table an engine reads; a new address shows that a
// new table was published, and null shows none.
template <typename Engine>
const void* publishedCrossover (Engine& e)
{
    // latch() is the pointer the engine holds, so comparing it before and after a change tells
    // whether the weights were rewritten.
    return e.binTableRing (vesk::BinTableRing::crossover).latch();
}
} // namespace

TEST (Reconfigure, FftSize2048To1024)
{
    // The 1024-point pair ran before, so it exists when the change comes back to it.
    auto p = makePrepared();
    // Builds every engine pair up front so that the 1024-point pair exists when the change reaches
    // it.
    vesk::test::makeAllEnginePairs (*p);
    std::vector<float> l, r;
    runSignal (*p, 1536, 512, l, r);
    p->timerCallback();
    // A filled freeze pad, so the test can check that a change of FFT size empties it.
    p->audioControls().captureFreezePad (0);
    ASSERT_TRUE (p->audioControls().isFreezePadFilled (0));

    // Nonzero after 1536 samples, so the later check tells whether the stopped 2048-point pair was
    // reset.
    const int ringPos2048 = ProcessorAccess::arrangement (*p).engines.pair2048[0].framePosition();
    ASSERT_NE (ringPos2048, 0);

    // The stopped 1024-point pair holds a few samples of input, as if it had run.
    for (int i = 0; i < 7; ++i)
    {
        // Seven samples into the stopped pair move it to frame position 7, which must read 0 after
        // the change resets it.
        ProcessorAccess::arrangement (*p).engines.pair1024[0].processSample (0.5f);
        ProcessorAccess::arrangement (*p).engines.pair1024[1].processSample (0.5f);
    }

    ASSERT_EQ (ProcessorAccess::arrangement (*p).engines.pair1024[1].framePosition(), 7);

    LatencyListener listener;
    p->addListener (&listener);
    // fftSize 1 selects order 10, the 1024-point pair; 0 is 2048 and 2 is 512.
    setPlain (*p, "fftSize", 1.0f);
    tickUntilReconfigured (*p);
    // A further tick after landing must not report the latency again: the count stays 1.
    p->timerCallback();
    p->removeListener (&listener);

    // 2052 for 2048 points minus 1024 gives 1028, the latency at 1024 points.
    EXPECT_EQ (p->getLatencySamples(), 2052 - 1024);
    // The bypass path is delayed by the same 1028 samples as the processed path.
    EXPECT_EQ (ProcessorAccess::outputStage (*p).getBypassLength(), 1028);
    EXPECT_EQ (listener.latencyChanges, 1);
    EXPECT_EQ (p->displayFeed().getActiveOrder(), 10);
    EXPECT_FALSE (p->audioControls().isFreezePadFilled (0));

    // The pair that starts to run is reset and sized; the pair that stops keeps no history.
    EXPECT_EQ (ProcessorAccess::arrangement (*p).engines.pair1024[0].framePosition(), 0);
    EXPECT_EQ (ProcessorAccess::arrangement (*p).engines.pair1024[1].framePosition(), 0);
    EXPECT_TRUE (vesk::test::holdsHistories (ProcessorAccess::arrangement (*p).engines.pair1024, 0));
    EXPECT_TRUE (vesk::test::holdsHistories (ProcessorAccess::arrangement (*p).engines.pair1024, 1));
    EXPECT_FALSE (vesk::test::holdsHistories (ProcessorAccess::arrangement (*p).engines.pair2048, 0));
    // The stopped pair's history storage is released, not just cleared: its capacity is 0.
    EXPECT_EQ (EngineAccess::inputHist (ProcessorAccess::arrangement (*p).engines.pair2048[0]).capacity(), 0u);
    EXPECT_EQ (ProcessorAccess::arrangement (*p).engines.pair2048[0].framePosition(), ringPos2048) << "the stopped pair is not reset";

    l.clear();
    r.clear();
    runSignal (*p, 2048, 512, l, r);

    for (auto v : l)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (Reconfigure, APairThatKeepsRunningIsResetOntoZeroedHistoriesOfTheSameSize)
{
    // 2048 -> Multi-Res: the 2048-point pair runs on and is reset with the 512-point pair.
    auto p = makePrepared();
    std::vector<float> l, r;
    // 8192 samples fill the 2048-point histories with signal and move their write position off 0.
    runSignal (*p, 8192, 512, l, r);

    auto& e = ProcessorAccess::arrangement (*p).engines.pair2048[0];
    const auto size = e.historyFloats();
    auto anyNonZero = [] (const vesk::PageVector& v)
    { return std::any_of (v.begin(), v.end(), [] (float x)
                          { return x != 0.0f; }); };
    ASSERT_TRUE (anyNonZero (EngineAccess::inputHist (e)));
    ASSERT_NE (EngineAccess::historyWritePos (e), 0);

    // fftSize 3 is Multi-Res, which runs the 2048-point and 512-point pairs together.
    setPlain (*p, "fftSize", 3.0f);
    tickUntilReconfigured (*p);
    ASSERT_TRUE (ProcessorAccess::arrangement (*p).isMultiResRunning());

    for (auto* engine : { &ProcessorAccess::arrangement (*p).engines.pair2048[0], &ProcessorAccess::arrangement (*p).engines.pair2048[1] })
    {
        EXPECT_TRUE (engine->historiesReady());
        // The running pair keeps its history size; only the contents and positions start again.
        EXPECT_EQ (engine->historyFloats(), size);
        EXPECT_EQ (EngineAccess::historyWritePos (*engine), 0);
        EXPECT_EQ (engine->framePosition(), 0);

        for (const auto* v : { &EngineAccess::inputHist (*engine), &EngineAccess::tailHist (*engine) })
            EXPECT_FALSE (anyNonZero (*v));
    }

    // The 512-point pair that starts to run gets histories, and the 1024-point pair that never ran
    // gets none.
    EXPECT_TRUE (vesk::test::holdsHistories (ProcessorAccess::arrangement (*p).engines.pair512, 1));
    EXPECT_FALSE (vesk::test::holdsHistories (ProcessorAccess::arrangement (*p).engines.pair1024, 0));

    l.clear();
    r.clear();
    runSignal (*p, 4096, 512, l, r);

    for (auto v : l)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (Reconfigure, CrossoverChangeUnderMultiResOnlyRewritesTheWeights)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    // Multi-Res is set before preparing, so prepareToPlay builds it directly with no pending
    // change.
    setPlain (p, "fftSize", 3.0f);
    p.prepareToPlay (44100.0, 512);
    std::vector<float> l, r;
    runSignal (p, 1536, 512, l, r);
    p.timerCallback();

    const int latency = p.getLatencySamples();
    const auto* before2048 = publishedCrossover (ProcessorAccess::arrangement (p).engines.pair2048[0]);
    const auto* before512 = publishedCrossover (ProcessorAccess::arrangement (p).engines.pair512[1]);
    const int ringPos = ProcessorAccess::arrangement (p).engines.pair2048[0].framePosition();
    ASSERT_NE (before2048, nullptr);

    LatencyListener listener;
    p.addListener (&listener);
    // xoverFreq 3 must end up as crossoverIndex 3.
    setPlain (p, "xoverFreq", 3.0f);
    p.timerCallback();
    p.removeListener (&listener);

    EXPECT_EQ (ProcessorAccess::arrangement (p).crossoverIndex, 3);
    // New addresses show that both engines received newly published weight tables.
    EXPECT_NE (publishedCrossover (ProcessorAccess::arrangement (p).engines.pair2048[0]), before2048);
    EXPECT_NE (publishedCrossover (ProcessorAccess::arrangement (p).engines.pair512[1]), before512);
    EXPECT_EQ (p.getLatencySamples(), latency);
    EXPECT_EQ (listener.latencyChanges, 0);
    // A crossover change swaps the weights only: no reset, no new latency.
    EXPECT_EQ (ProcessorAccess::arrangement (p).engines.pair2048[0].framePosition(), ringPos) << "no engine is reset";
    EXPECT_TRUE (vesk::test::holdsHistories (ProcessorAccess::arrangement (p).engines.pair512, 0));

    // The two weights add up to 1 at every frequency both engines share: bin 4k of 2048 points and bin k of 512.
    const auto* w2048 = ProcessorAccess::arrangement (p).engines.pair2048[1].binTableRing (vesk::BinTableRing::crossover).latch();
    const auto* w512 = ProcessorAccess::arrangement (p).engines.pair512[0].binTableRing (vesk::BinTableRing::crossover).latch();

    // 2048 / 512 = 4, so bin 4k of the 2048-point engine and bin k of the 512-point engine lie at
    // the same frequency; k runs over the 512-point engine's 257 bins, 0 to 256.
    for (int k = 0; k < 257; ++k)
        EXPECT_NEAR ((*w2048)[(size_t) (4 * k)] + (*w512)[(size_t) k], 1.0f, 1.0e-5f) << k;

    // At bin 0 the whole weight goes to the 2048-point engine and none to the 512-point engine.
    EXPECT_FLOAT_EQ ((*w2048)[0], 1.0f);
    EXPECT_FLOAT_EQ ((*w512)[0], 0.0f);
}

TEST (Reconfigure, CrossoverWeightAt48k)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    setPlain (p, "fftSize", 3.0f);
    p.prepareToPlay (48000.0, 512);
    const auto* w = ProcessorAccess::arrangement (p).engines.pair2048[0].binTableRing (vesk::BinTableRing::crossover).latch();
    ASSERT_NE (w, nullptr);
    // Bin 51 of 2048 points at 48 kHz lies at 51 × 48000 / 2048 ≈ 1195 Hz.
    EXPECT_NEAR ((*w)[51], 0.5039f, 1.0e-3f);

    // Leaving Multi-Res withdraws the weights.
    setPlain (p, "fftSize", 0.0f);
    tickUntilReconfigured (p);
    // Leaving Multi-Res sets both pairs' weight pointers to null and the crossover index to -1.
    EXPECT_EQ (ProcessorAccess::arrangement (p).engines.pair2048[0].binTableRing (vesk::BinTableRing::crossover).latch(), nullptr);
    EXPECT_EQ (ProcessorAccess::arrangement (p).engines.pair512[1].binTableRing (vesk::BinTableRing::crossover).latch(), nullptr);
    EXPECT_EQ (ProcessorAccess::arrangement (p).crossoverIndex, -1);
    // Back at 2048 points the latency returns to 2052.
    EXPECT_EQ (p.getLatencySamples(), 2052);
}

TEST (Reconfigure, NothingChangedTouchesNothing)
{
    auto p = makePrepared();
    std::vector<float> l, r;
    runSignal (*p, 1024, 512, l, r);
    p->timerCallback();

    const int ringPos = ProcessorAccess::arrangement (*p).engines.pair2048[1].framePosition();
    const auto bypassLength = ProcessorAccess::outputStage (*p).getBypassLength();
    LatencyListener listener;
    p->addListener (&listener);
    // -1 marks that no latency was produced; reconfigureEngines writes one only when something
    // changed.
    int latency = -1;
    ProcessorAccess::reconfigureEngines (*p, latency);
    p->timerCallback();
    p->removeListener (&listener);

    EXPECT_EQ (latency, -1);
    EXPECT_EQ (listener.latencyChanges, 0);
    EXPECT_EQ (ProcessorAccess::arrangement (*p).engines.pair2048[1].framePosition(), ringPos);
    EXPECT_EQ (ProcessorAccess::outputStage (*p).getBypassLength(), bypassLength);
    // The reconfiguration lock must be free again after a call that found nothing to do.
    EXPECT_FALSE (ProcessorAccess::reconfigurationLock (*p).isHeld());
}

TEST (Reconfigure, OutputStageChanges)
{
    auto p = makePrepared();
    ASSERT_EQ (p->getLatencySamples(), 2052);

    setPlain (*p, "clipmode", 1.0f);
    p->timerCallback();
    // Limiter mode adds 88 samples to the 2052 of the engines.
    EXPECT_EQ (p->getLatencySamples(), 2052 + 88);
    EXPECT_TRUE (ProcessorAccess::outputStage (*p).isLimiterMode());
    // The limiter's gain meter starts at 1, that is, no reduction.
    EXPECT_FLOAT_EQ (p->displayFeed().getOutputMeters().limiterGain.load(), 1.0f);

    setPlain (*p, "osmode", 1.0f);
    p->timerCallback();
    // 4x oversampling adds 57 more samples.
    EXPECT_EQ (p->getLatencySamples(), 2052 + 88 + 57);
    EXPECT_TRUE (ProcessorAccess::outputStage (*p).is4xSelected());

    setPlain (*p, "latmode", 1.0f);
    p->timerCallback();
    // Low latency replaces the engines' 2052 with 61, while the limiter's 88 stays.
    EXPECT_EQ (p->getLatencySamples(), 88 + 61);
    EXPECT_TRUE (ProcessorAccess::arrangement (*p).lowLatencyRunning);

    // Multi-Res ignores low latency.
    setPlain (*p, "fftSize", 3.0f);
    tickUntilReconfigured (*p);
    // Under Multi-Res the low-latency setting has no effect and 2048 is added back; the bypass
    // delay follows.
    EXPECT_EQ (p->getLatencySamples(), 88 + 61 + 2048);
    EXPECT_EQ (ProcessorAccess::outputStage (*p).getBypassLength(), 88 + 61 + 2048);
}

TEST (Reconfigure, BusyLockPostponesTheChange)
{
    auto p = makePrepared();
    setPlain (*p, "fftSize", 2.0f);

    // Taking the reconfiguration lock here makes the next tick find it busy.
    ASSERT_TRUE (ProcessorAccess::reconfigurationLock (*p).tryEnter());
    p->timerCallback();
    // With the lock busy, the order and latency stay at 2048 points.
    EXPECT_EQ (p->getLatencySamples(), 2052);
    EXPECT_EQ (p->displayFeed().getActiveOrder(), 11);
    ProcessorAccess::reconfigurationLock (*p).exit();

    tickUntilReconfigured (*p);
    // Once the lock is free, 512 points land: order 9 and latency 516, that is 512 + 4.
    EXPECT_EQ (p->getLatencySamples(), 516);
    EXPECT_EQ (p->displayFeed().getActiveOrder(), 9);
}

TEST (Reconfigure, OfflineRenderingAppliesChangesInTheNextBlock)
{
    auto p = makePrepared();
    // In non-realtime mode a change is applied inside processBlock, with no timer tick needed.
    p->setNonRealtime (true);
    setPlain (*p, "fftSize", 1.0f);
    std::vector<float> l, r;
    runSignal (*p, 512, 512, l, r);
    EXPECT_EQ (p->displayFeed().getActiveOrder(), 10);
    EXPECT_EQ (p->getLatencySamples(), 1028);
}

TEST (Reconfigure, AChangeOfFftSizeLandsWhenItsEnginesStorageIsBuilt)
{
    // The new engines' histories are built off the message thread: the tick that sees the change only
    // orders them and leaves the running arrangement (with every other change of that tick) alone.
    auto p = makePrepared (48000.0);
    std::vector<float> l, r;
    runSignal (*p, 4500, 500, l, r, 48000.0);
    p->timerCallback();
    const int ringPos = ProcessorAccess::arrangement (*p).engines.pair2048[0].framePosition();
    ASSERT_NE (ringPos, 0);

    LatencyListener listener;
    p->addListener (&listener);
    setPlain (*p, "fftSize", 3.0f);
    setPlain (*p, "clipmode", 1.0f);
    // This tick only orders the Multi-Res storage; the limiter change of the same tick waits with
    // it.
    p->timerCallback();

    EXPECT_TRUE (ProcessorAccess::isReconfigurationPending (*p));
    EXPECT_FALSE (ProcessorAccess::arrangement (*p).isMultiResRunning());
    EXPECT_FALSE (ProcessorAccess::outputStage (*p).isLimiterMode());
    EXPECT_EQ (p->getLatencySamples(), 2052);
    EXPECT_EQ (ProcessorAccess::arrangement (*p).engines.pair2048[0].framePosition(), ringPos);
    EXPECT_FALSE (vesk::test::holdsHistories (ProcessorAccess::arrangement (*p).engines.pair512, 0));

    // Meanwhile the running engines play on.
    l.clear();
    r.clear();
    runSignal (*p, 1024, 512, l, r, 48000.0);
    // Nonzero output after the change was ordered shows the old engines still play.
    EXPECT_GT (std::abs (l.back()) + std::abs (r.back()), 0.0f);

    tickUntilReconfigured (*p);
    p->removeListener (&listener);

    EXPECT_TRUE (ProcessorAccess::arrangement (*p).isMultiResRunning());
    EXPECT_TRUE (ProcessorAccess::outputStage (*p).isLimiterMode());
    // At 48 kHz the limiter's part is 96 samples; with 4 + 2048 for Multi-Res that gives 2148.
    EXPECT_EQ (p->getLatencySamples(), 96 + 4 + 2048);
    // One notification covers both changes because they land on the same tick.
    EXPECT_EQ (listener.latencyChanges, 1);
    EXPECT_EQ (ProcessorAccess::arrangement (*p).engines.pair2048[0].framePosition(), 0);
    EXPECT_TRUE (vesk::test::holdsHistories (ProcessorAccess::arrangement (*p).engines.pair512, 0));
    EXPECT_TRUE (vesk::test::holdsHistories (ProcessorAccess::arrangement (*p).engines.pair512, 1));
}

TEST (Reconfigure, AWaitingChangeFollowsTheLatestSetting)
{
    auto p = makePrepared();
    std::vector<float> l, r;
    runSignal (*p, 2048, 512, l, r);
    p->timerCallback();
    const int ringPos = ProcessorAccess::arrangement (*p).engines.pair2048[1].framePosition();

    // Set back before it landed: nothing changes, nothing stays waiting.
    LatencyListener listener;
    p->addListener (&listener);
    setPlain (*p, "fftSize", 3.0f);
    p->timerCallback();
    // The Multi-Res change has been seen but not landed.
    ASSERT_TRUE (ProcessorAccess::isReconfigurationPending (*p));
    setPlain (*p, "fftSize", 0.0f);
    p->timerCallback();
    // Setting back to what already runs cancels the wait without touching any engine.
    EXPECT_FALSE (ProcessorAccess::isReconfigurationPending (*p));
    EXPECT_FALSE (ProcessorAccess::arrangement (*p).isMultiResRunning());
    EXPECT_EQ (ProcessorAccess::arrangement (*p).engines.pair2048[1].framePosition(), ringPos);
    EXPECT_EQ (listener.latencyChanges, 0);
    p->removeListener (&listener);

    // Another size asked for while one waits: the last one lands.
    setPlain (*p, "fftSize", 3.0f);
    p->timerCallback();
    setPlain (*p, "fftSize", 2.0f);
    // Multi-Res was ordered but overtaken by 512 points, so 512 lands and the 2048-point histories
    // are released.
    tickUntilReconfigured (*p);
    EXPECT_FALSE (ProcessorAccess::arrangement (*p).isMultiResRunning());
    EXPECT_EQ (p->displayFeed().getActiveOrder(), 9);
    EXPECT_EQ (p->getLatencySamples(), 516);
    EXPECT_TRUE (vesk::test::holdsHistories (ProcessorAccess::arrangement (*p).engines.pair512, 0));
    EXPECT_FALSE (vesk::test::holdsHistories (ProcessorAccess::arrangement (*p).engines.pair2048, 0));

    // A preparation settles a waiting change itself.
    setPlain (*p, "fftSize", 1.0f);
    p->timerCallback();
    ASSERT_TRUE (ProcessorAccess::isReconfigurationPending (*p));
    // prepareToPlay builds the waiting 1024-point arrangement itself, so nothing stays pending.
    p->prepareToPlay (48000.0, 256);
    EXPECT_FALSE (ProcessorAccess::isReconfigurationPending (*p));
    EXPECT_EQ (p->displayFeed().getActiveOrder(), 10);
    EXPECT_EQ (p->getLatencySamples(), 1028);
    EXPECT_TRUE (vesk::test::holdsHistories (ProcessorAccess::arrangement (*p).engines.pair1024, 1));

    // Later ticks find the settings matching what runs and start nothing new.
    for (int tick = 0; tick < 5; ++tick)
        p->timerCallback();

    EXPECT_FALSE (ProcessorAccess::isReconfigurationPending (*p));
    EXPECT_EQ (p->displayFeed().getActiveOrder(), 10);
}

TEST (Reconfigure, AnEngineThatStopsDuringAResetInPiecesLeavesTheReset)
{
    // The audio thread only ever works on running engines, so the message thread may prepare the others
    // while blocks run: a pair that stops in the middle of a reset in pieces drops it.
    auto p = makePrepared (192000.0, 64);
    std::vector<float> l, r;
    runSignal (*p, 4096, 64, l, r, 192000.0);
    p->audioControls().requestEngineReset();
    // Two blocks after the request the 2048-point pair is still in the middle of its reset.
    runSignal (*p, 128, 64, l, r, 192000.0);
    ASSERT_TRUE (ProcessorAccess::arrangement (*p).engines.pair2048[0].isResetting());

    setPlain (*p, "fftSize", 1.0f);
    tickUntilReconfigured (*p);
    // The pair that stops drops its reset in pieces.
    EXPECT_FALSE (ProcessorAccess::arrangement (*p).engines.pair2048[0].isResetting());
    EXPECT_FALSE (ProcessorAccess::arrangement (*p).engines.pair2048[1].isResetting());

    runSignal (*p, 64, 64, l, r, 192000.0);
    // After one more block no staged reset is left.
    EXPECT_EQ (ProcessorAccess::arrangement (*p).stagedResetState, 0);

    // Back to 2048: the pair starts from a full reset.
    setPlain (*p, "fftSize", 0.0f);
    tickUntilReconfigured (*p);
    // Returning to 2048 points rebuilds the pair's histories and starts it at frame 0 with no
    // reset still in progress.
    EXPECT_TRUE (vesk::test::holdsHistories (ProcessorAccess::arrangement (*p).engines.pair2048, 0));
    EXPECT_FALSE (ProcessorAccess::arrangement (*p).engines.pair2048[0].isResetting());
    EXPECT_EQ (ProcessorAccess::arrangement (*p).engines.pair2048[0].framePosition(), 0);
}

TEST (Reconfigure, RepeatedChangesWhileAnotherThreadPlaysBlocks)
{
    // The host's audio thread plays blocks under the callback lock while the message thread changes the
    // FFT size again and again (some changes set back or overtaken before they land, a reset in pieces
    // now and then). Nothing the blocks read may be freed meanwhile: under the address sanitizer a read
    // of storage freed too early is reported; here the output stays finite and every running engine
    // holds its histories after each change.
    auto p = makePrepared (96000.0, 64);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            int t = 0;

            while (! stop.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int j = 0; j < 64; ++j)
                        buffer.setSample (c, j, vesk::test::testSignal (t + j, c, 96000.0));

                {
                    // The block runs under the processor's callback lock, as a host's audio thread
                    // runs it.
                    const juce::ScopedLock lock (p->getCallbackLock());
                    p->processBlock (buffer, midi);
                }

                for (int c = 0; c < 2; ++c)
                    for (int j = 0; j < 64; ++j)
                        if (! std::isfinite (buffer.getSample (c, j)))
                            nonFinite.fetch_add (1);

                t += 64;
                blocks.fetch_add (1);
                std::this_thread::yield();
            }
        });

    // Waits until count more blocks have run or 20 seconds have passed, so a stalled audio thread
    // cannot hang the test.
    auto letBlocksRun = [&] (int count)
    {
        const int until = blocks.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        while (blocks.load() < until && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };

    const float sizes[] = { 3.0f, 1.0f, 2.0f, 3.0f, 0.0f, 2.0f, 1.0f, 0.0f, 3.0f, 0.0f };
    int change = 0;

    for (int round = 0; round < 2; ++round)
    {
        for (float size : sizes)
        {
            ++change;

            // On every third change an extra size is ordered first, (size + 1) mod 4, for example
            // 3 becomes 0, so it is set back or overtaken before it lands.
            if (change % 3 == 0)
            {
                // Another size first, overtaken (or set back) before its storage is built.
                setPlain (*p, "fftSize", std::fmod (size + 1.0f, 4.0f));
                p->timerCallback();
                letBlocksRun (2);
            }

            // Every fourth change also starts a reset in pieces.
            if (change % 4 == 0)
                p->audioControls().requestEngineReset();

            // Under Multi-Res the crossover index cycles through change % 4, from 0 to 3.
            if (size == 3.0f)
                setPlain (*p, "xoverFreq", (float) (change % 4));

            setPlain (*p, "fftSize", size);
            tickUntilReconfigured (*p);
            letBlocksRun (8);

            // Holding the callback lock keeps the audio thread out of a block while the
            // arrangement is read.
            const juce::ScopedLock lock (p->getCallbackLock());
            ASSERT_EQ (ProcessorAccess::arrangement (*p).isMultiResRunning(), size == 3.0f) << change;

            if (size != 3.0f)
            {
                // The active order is 11 - size: size 0 is order 11, 1 is 10 and 2 is 9.
                ASSERT_EQ (p->displayFeed().getActiveOrder(), 11 - (int) size) << change;
            }

            ProcessorAccess::arrangement (*p).engines.forEachRunning ([change] (auto& e)
                                                          { EXPECT_TRUE (e.historiesReady()) << change; });
        }
    }

    stop.store (true);
    audio.join();

    EXPECT_EQ (nonFinite.load(), 0);
    // Every change waited for at least eight blocks, so 20 changes need at least 160.
    EXPECT_GE (blocks.load(), 8 * change);
}

TEST (Reconfigure, AChangeRightAfterPreparingLeavesEveryRunningHistoryBacked)
{
    // The storage builder still backs the pages of the prepared histories when a change of FFT size
    // comes; the engines that run after it take new storage, and what was left to back of the old
    // one no longer counts for them.
    for (float from : { 3.0f, 0.0f })
    {
        auto p = std::make_unique<TavrinAudioProcessor>();
        setPlain (*p, "fftSize", from);
        // 192 kHz makes large histories, so the storage builder is likely still backing pages when
        // the change comes.
        p->prepareToPlay (192000.0, 512);
        setPlain (*p, "fftSize", from == 3.0f ? 0.0f : 3.0f);
        tickUntilReconfigured (*p);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        // Waits for the storage builder to finish, failing below if it is still busy after 20
        // seconds.
        while (ProcessorAccess::isEngineStorageBusy (*p) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        ASSERT_FALSE (ProcessorAccess::isEngineStorageBusy (*p));

        ProcessorAccess::arrangement (*p).engines.forEachWithIndex ([&] (auto& e, int index)
                                                        {
                                                                        SCOPED_TRACE (index);

                                                                        // runsIn tells from the index, whether Multi-Res
                                                                        // runs and the active order, whether an engine runs.
                                                                        // A running engine must have every history float
                                                                        // backed; any other engine must hold no history and
                                                                        // no backed count.
                                                                        if (vesk::EngineSet::runsIn (index, ProcessorAccess::arrangement (*p).isMultiResRunning(), p->displayFeed().getActiveOrder()))
                                                                        {
                                                                            EXPECT_EQ (EngineAccess::historyPopulated (e).load(), e.historyFloats());
                                                                        }
                                                                        else
                                                                        {
                                                                            EXPECT_TRUE (EngineAccess::inputHist (e).empty());
                                                                            EXPECT_EQ (EngineAccess::historyPopulated (e).load(), (size_t) 0);
                                                                        } });
    }
}
