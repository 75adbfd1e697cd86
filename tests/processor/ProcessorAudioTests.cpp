/*
 * These tests drive the whole processor through its block entry point and check what comes out.
 * They cover pass-through before preparation, the delayed dry path, the bypass crossfade, slicing
 * of long blocks, non-finite input, tempo sync, staged engine resets, Multi-Res hop spacing,
 * shimmer loop bounds, bus layouts, the sidechain, and the key and display flags. A typical test
 * sets plain values by parameter id before prepareToPlay. It then feeds testSignal or seeded noise
 * block by block and reads internal state through ProcessorAccess and EngineAccess. Tests that
 * attach a FakePlayHead detach it before the head goes out of scope.
 */
#include "ProcessorTestHelpers.h"
#include "support/EngineAccess.h"
#include "support/ProcessorAccess.h"
#include "support/ShimmerSwell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using vesk::test::EngineAccess;
using vesk::test::FakePlayHead;
using vesk::test::makePrepared;
using vesk::test::ProcessorAccess;
using vesk::test::runSignal;
using vesk::test::setNeutral;
using vesk::test::setPlain;
using vesk::test::testSignal;

namespace
{
// The buffer always has two channels, whatever bus layout the processor was given, and it is
// cleared before the call.
void processSilence (TavrinAudioProcessor& p, int n, juce::MidiBuffer midi = {})
{
    juce::AudioBuffer<float> buffer (2, n);
    buffer.clear();
    p.processBlock (buffer, midi);
}

/** Largest difference between out[t] and in[t - lag] over the second half of the run. */
float alignmentError (const std::vector<float>& out, int channel, int lag, double rate)
{
    float worst = 0.0f;
    const int total = (int) out.size();

    // For a 16384-sample run the measure covers t = 8192 to 16383, which keeps the start of the
    // run out of the result.
    for (int t = total / 2; t < total; ++t)
        worst = juce::jmax (worst, std::abs (out[(size_t) t] - testSignal (t - lag, channel, rate)));

    return worst;
}
} // namespace

// A processor that has never been prepared must hand its buffer back untouched, must ignore MIDI,
// and must keep a pending reset request.
TEST (ProcessorAudio, BlockBeforePreparationIsLeftAsItCame)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    p.audioControls().requestEngineReset();

    juce::AudioBuffer<float> buffer (2, 64);

    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 64; ++j)
            buffer.setSample (c, j, (float) (j - 20) * 0.01f);

    // A NaN is planted to show that even non-finite input passes through unchanged. It is checked
    // with isnan, because NaN never compares equal to itself.
    buffer.setSample (1, 5, std::numeric_limits<float>::quiet_NaN());
    const juce::AudioBuffer<float> copy (buffer);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    p.processBlock (buffer, midi);

    for (int j = 0; j < 64; ++j)
    {
        EXPECT_EQ (buffer.getSample (0, j), copy.getSample (0, j));

        if (j != 5)
        {
            EXPECT_EQ (buffer.getSample (1, j), copy.getSample (1, j));
        }
    }

    EXPECT_TRUE (std::isnan (buffer.getSample (1, 5)));
    // The request made before preparation is still pending (1), because no block has consumed it.
    EXPECT_EQ (ProcessorAccess::display (p).resetRequested.load(), 1);
    // The note-on for key 60 was not counted in the first count slot, and no pitch class was
    // published.
    EXPECT_EQ (ProcessorAccess::midiKey (p).getNoteCount (0), 0);
    EXPECT_EQ (p.displayFeed().getLastMidiPitchClass(), -1);
}

TEST (ProcessorAudio, MixZeroIsTheInputDelayedByTheReportedLatency)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        double rate;
    };

    // Each case changes only the listed settings from the neutral start. The settings cover every
    // FFT size, low latency, the limiter and 4x oversampling, each of which can change the
    // reported latency.
    const Case cases[] = {
        { "2048", {}, 44100.0 },
        { "1024", { { "fftSize", 1.0f } }, 44100.0 },
        { "512", { { "fftSize", 2.0f } }, 44100.0 },
        { "Multi-Res", { { "fftSize", 3.0f } }, 44100.0 },
        { "Multi-Res at 96 kHz", { { "fftSize", 3.0f } }, 96000.0 },
        { "low latency", { { "latmode", 1.0f } }, 44100.0 },
        { "Limiter", { { "clipmode", 1.0f } }, 44100.0 },
        { "4x", { { "osmode", 1.0f } }, 44100.0 },
        { "Limiter and 4x", { { "clipmode", 1.0f }, { "osmode", 1.0f } }, 44100.0 },
    };

    for (const auto& c : cases)
    {
        auto pOwner = std::make_unique<TavrinAudioProcessor>();
        auto& p = *pOwner;
        setNeutral (p);

        for (const auto& s : c.settings)
            setPlain (p, s.first, s.second);

        p.prepareToPlay (c.rate, 512);
        // The latency is read after prepareToPlay, since it depends on the settings and on the
        // rate just set.
        const int latency = p.getLatencySamples();

        std::vector<float> outL, outR;
        runSignal (p, 16384, 512, outL, outR, c.rate);

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& out = channel == 0 ? outL : outR;
            const float atLatency = alignmentError (out, channel, latency, c.rate);
            EXPECT_LT (atLatency, 0.01f) << c.name << " channel " << channel;

            // Shifting the lag by two samples either way must make the error larger. This shows
            // the reported latency is the exact alignment, not merely a close one.
            for (int lag : { latency - 2, latency + 2 })
                EXPECT_GT (alignmentError (out, channel, lag, c.rate), atLatency) << c.name << " lag " << lag;
        }
    }
}

TEST (ProcessorAudio, BypassFadesIn46msToTheAlignedInput)
{
    auto p = makePrepared();
    const int latency = p->getLatencySamples();
    // The expected fade length is roundToInt(0.046 * 44100) = roundToInt(2028.6) = 2029 samples.
    const int fade = juce::roundToInt (0.046 * 44100.0);

    std::vector<float> outL, outR;
    runSignal (*p, 8192, 512, outL, outR);

    setPlain (*p, "bypass", 1.0f);
    int t = 8192;
    int samplesToFull = 0;

    // The loop advances one sample per block so the count lands on the exact sample where the
    // crossfade reaches 1. The 10000 cap ends the loop if the fade never completes.
    while (ProcessorAccess::outputStage (*p).getCrossfadePosition() < 1.0f && samplesToFull < 10000)
    {
        std::vector<float> l, r;
        runSignal (*p, 1, 1, l, r, 44100.0, t);
        ++t;
        ++samplesToFull;
    }

    EXPECT_EQ (samplesToFull, fade);

    std::vector<float> l, r;
    runSignal (*p, 4096, 512, l, r, 44100.0, t);

    for (int j = 0; j < 4096; ++j)
    {
        // Once the fade is complete, bypass must output the input delayed by the latency bit for
        // bit, so exact equality is required.
        ASSERT_EQ (l[(size_t) j], testSignal (t + j - latency, 0)) << j;
        ASSERT_EQ (r[(size_t) j], testSignal (t + j - latency, 1)) << j;
    }
}

TEST (ProcessorAudio, LongBlockIsProcessedInSlicesOfThePreparedSize)
{
    // Both processors are prepared the same way and warmed with the same 4096 samples, so their
    // states match before the split.
    auto a = makePrepared (44100.0, 512);
    auto b = makePrepared (44100.0, 512);

    std::vector<float> la, ra, lb, rb;
    runSignal (*a, 4096, 512, la, ra);
    runSignal (*b, 4096, 512, lb, rb);

    la.clear();
    ra.clear();
    lb.clear();
    rb.clear();
    // Processor a gets one 600-sample block, longer than the prepared 512. Processor b gets the
    // same samples as 512 followed by 88, starting at 4096 and 4608. If a is sliced at the
    // prepared size, the outputs match exactly.
    runSignal (*a, 600, 600, la, ra, 44100.0, 4096);
    runSignal (*b, 512, 512, lb, rb, 44100.0, 4096);
    runSignal (*b, 88, 88, lb, rb, 44100.0, 4096 + 512);

    ASSERT_EQ (la.size(), lb.size());
    float differenceFromInput = 0.0f;

    for (size_t j = 0; j < la.size(); ++j)
    {
        EXPECT_EQ (la[j], lb[j]) << j;
        EXPECT_EQ (ra[j], rb[j]) << j;
        // Checking against the raw input shows the long block was actually processed, not passed
        // straight through.
        differenceFromInput = juce::jmax (differenceFromInput, std::abs (la[j] - testSignal (4096 + (int) j, 0)));
    }

    EXPECT_GT (differenceFromInput, 0.01f) << "the long block was processed, not passed through";
}

TEST (ProcessorAudio, NonFiniteInputNeverReachesTheOutput)
{
    auto p = makePrepared();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 12; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 512; ++j)
                buffer.setSample (c, j, (j % 7 == 0) ? std::numeric_limits<float>::quiet_NaN() : (j % 11 == 0 ? std::numeric_limits<float>::infinity() : 0.3f));

        p->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 512; ++j)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, j)));
    }
}

TEST (ProcessorAudio, TempoAndSyncedValues)
{
    vesk::RawParameters raw;
    // Sync is on for both the delay and LFO 1, with division plain value 4 and LFO division 0. The
    // cases below show these give one beat for the delay and a quarter beat (lfo1Beats 0.25) for
    // the LFO.
    std::atomic<float> on { 1.0f }, quarter { 4.0f }, sixteenth { 0.0f };
    raw.pointer (vesk::ParamId::sync) = &on;
    raw.pointer (vesk::ParamId::division) = &quarter;
    raw.pointer (vesk::ParamId::lfoSync) = &on;
    raw.pointer (vesk::ParamId::lfoDiv) = &sixteenth;

    struct Case
    {
        bool hasTempo;
        double bpm;
        float delayMs, lfo1Rate;
    };

    // The delay is 60000 / bpm ms and the LFO rate is bpm / 60 / 0.25 Hz. At 120 bpm that gives
    // 500 ms and 8 Hz. At 10 bpm the tempo is raised to 20, giving 3000 ms and 4/3 Hz. At 300 bpm
    // it gives 200 ms and 20 Hz. At 600 bpm the delay is 100 ms, while the LFO rate's 40 Hz is
    // held at 20.
    const Case cases[] = {
        { false, 0.0, 500.0f, 8.0f }, // no tempo: 120 bpm
        { true, 120.0, 500.0f, 8.0f },
        { true, 10.0, 3000.0f, 4.0f / 3.0f }, // taken at 20 bpm
        { true, 300.0, 200.0f, 20.0f },
        { true, 600.0, 100.0f, 20.0f }, // clamped
    };

    for (const auto& c : cases)
    {
        vesk::TransportInfo transport;
        transport.hasTempo = c.hasTempo;
        transport.bpm = c.bpm;
        vesk::BeatPositions positions;
        const auto t = vesk::computeBlockTempo (raw, transport, positions, 512, 44100.0, false, 2);
        EXPECT_NEAR (t.delayMs, c.delayMs, 1.0e-3f) << c.bpm;
        EXPECT_NEAR (t.lfo1Rate, c.lfo1Rate, 1.0e-4f) << c.bpm;
        EXPECT_FLOAT_EQ (t.lfo1Beats, 0.25f);
    }

    // Positions run on from the block length while stopped and restart from the host's PPQ while it plays.
    vesk::BeatPositions positions;
    vesk::TransportInfo stopped;
    stopped.hasTempo = true;
    stopped.bpm = 120.0;
    // At 120 bpm, 22050 samples at 44.1 kHz is half a second, which is one beat. The second block
    // therefore reports positions one beat on from the first: the reported positions are taken at
    // the block's start.
    vesk::computeBlockTempo (raw, stopped, positions, 22050, 44100.0, true, 1);
    const auto second = vesk::computeBlockTempo (raw, stopped, positions, 22050, 44100.0, true, 1);
    EXPECT_NEAR (second.lfoBeatPos, 1.0f, 1.0e-5f);
    EXPECT_NEAR (second.storyPosBeats, 1.0f, 1.0e-5f);
    EXPECT_NEAR (second.revPosBeats, 1.0f, 1.0e-5f); // "revlen" missing: 1 beat, wrapping at 2

    auto playing = stopped;
    playing.isPlaying = playing.hasPpq = true;
    playing.ppq = 13.5;
    // While playing, the host's PPQ of 13.5 replaces the running count, and 13.5 wrapped at a
    // four-beat story gives 1.5. The stored LFO position is 13.5 plus the block's one beat, which
    // is 14.5.
    const auto third = vesk::computeBlockTempo (raw, playing, positions, 22050, 44100.0, true, 1);
    EXPECT_NEAR (third.lfoBeatPos, 1.5f, 1.0e-5f);
    EXPECT_NEAR (third.storyPosBeats, 1.5f, 1.0e-5f); // story of one bar: 4 beats
    EXPECT_NEAR (positions.lfo, 14.5, 1.0e-9);

    // Through the processor: the host's tempo sets the synced delay it publishes.
    auto p = makePrepared();
    setPlain (*p, "sync", 1.0f);
    setPlain (*p, "division", 4.0f);
    processSilence (*p, 512);
    // With no play head the tempo is taken as 120 bpm, so one synced beat is 500 ms.
    EXPECT_FLOAT_EQ (p->displayFeed().delayMsAt (1.0f), 500.0f);

    FakePlayHead head;
    head.bpm = 10.0;
    p->setPlayHead (&head);
    processSilence (*p, 512);
    EXPECT_FLOAT_EQ (p->displayFeed().delayMsAt (1.0f), 3000.0f);
    // The host's 10 bpm, taken at 20 bpm, reaches the engine's clamped parameters as well as the
    // display feed.
    EXPECT_FLOAT_EQ (ProcessorAccess::arrangement (*p).engines.pair2048[0].clampedParams().delayMs, 3000.0f);
    // head is destroyed before p, so the pointer is cleared first so that p never holds a dangling
    // play head.
    p->setPlayHead (nullptr);
}

TEST (ProcessorAudio, TransportStopAndResetRequestResetTheEnginesInStages)
{
    // A stop (or the editor's request) silences every engine of the arrangement at once; their
    // histories are then zeroed a bounded piece per block, and the engines run again from a clean
    // state once all are done.
    for (bool multiResOn : { false, true })
    {
        auto pOwner = std::make_unique<TavrinAudioProcessor>();
        auto& p = *pOwner;
        // Feedback 0.9 keeps a long tail in the histories, so there is something for the reset to
        // clear.
        setPlain (p, "feedback", 0.9f);

        if (multiResOn)
            setPlain (p, "fftSize", 3.0f);

        p.prepareToPlay (44100.0, 512);
        FakePlayHead head;
        head.playing = true;
        p.setPlayHead (&head);

        juce::MidiBuffer notes;
        notes.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 0);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer none;

        for (int b = 0; b < 40; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < 512; ++j)
                    buffer.setSample (c, j, testSignal (b * 512 + j, c));

            p.processBlock (buffer, b == 0 ? notes : none);
        }

        // Note 62 falls in pitch class 62 % 12 = 2, so that slot holds the one held note.
        EXPECT_EQ (ProcessorAccess::midiKey (p).getNoteCount (2), 1);
        EXPECT_EQ (ProcessorAccess::arrangement (p).stagedResetState, 0);

        // A reset zeroes a history only as far as its pages are backed: the builder thread has backed
        // them all, so that each reset zeroes the whole history.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        // The wait is bounded at 20 seconds, after which the assert below fails instead of the
        // test hanging.
        while (ProcessorAccess::isEngineStorageBusy (p) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        ASSERT_FALSE (ProcessorAccess::isEngineStorageBusy (p));

        size_t historyFloats = 0;
        bool anyHistoryNonZero = false;
        auto checkRunning = [&] (auto check)
        { ProcessorAccess::arrangement (p).engines.forEachRunning (check); };

        checkRunning ([&] (auto& e)
                      {
                          // The count is doubled per engine because both the tail history and the
                          // input history are zeroed, and both are checked afterwards.
                          historyFloats += 2 * e.historyFloats();
                          for (float v : EngineAccess::tailHist (e))
                              anyHistoryNonZero = anyHistoryNonZero || v != 0.0f; });
        ASSERT_TRUE (anyHistoryNonZero) << "the feedback tail fills the history before the stop";

        auto runToTheEnd = [&] (bool expectSilence)
        {
            // The count starts at 1 so that the block which began the reset is included.
            int blocks = 1;

            // Silence in: without the reset the feedback tail would go on sounding.
            while (ProcessorAccess::arrangement (p).stagedResetState != 0 && blocks < 100000)
            {
                buffer.clear();
                p.processBlock (buffer, none);
                ++blocks;

                // (What is left is the output filters' last ringing.)
                if (expectSilence && ProcessorAccess::arrangement (p).stagedResetState != 0)
                {
                    EXPECT_LT (buffer.getMagnitude (0, 512), 1.0e-9f) << "a resetting engine plays silence";
                }
            }

            return blocks;
        };

        head.playing = false;
        processSilence (p, 512);
        EXPECT_EQ (ProcessorAccess::midiKey (p).getNoteCount (2), 0) << "a stop releases held notes";
        // State 2 after the stop block means the reset has started, and every running engine
        // reports resetting.
        EXPECT_EQ (ProcessorAccess::arrangement (p).stagedResetState, 2);
        checkRunning ([] (auto& e)
                      { EXPECT_TRUE (e.isResetting()); });

        // The zeroing is spread: each block does at most its share.
        const int blocks = runToTheEnd (true);
        const auto perBlock = vesk::RunningArrangement::resetFloatsPerBlock;
        // Since no block may zero more than resetFloatsPerBlock, the reset takes at least
        // historyFloats / perBlock blocks. The upper bound allows four extra blocks per engine:
        // four engines under Multi-Res, two otherwise.
        EXPECT_GE ((size_t) blocks, historyFloats / perBlock) << "no block may zero more than its share";
        EXPECT_LE ((size_t) blocks, historyFloats / perBlock + 4 * (size_t) (multiResOn ? 4 : 2));

        checkRunning ([] (auto& e)
                      {
                          EXPECT_FALSE (e.isResetting());
                          for (float v : EngineAccess::tailHist (e))
                              ASSERT_EQ (v, 0.0f);
                          for (float v : EngineAccess::inputHist (e))
                              ASSERT_EQ (v, 0.0f); });

        // The editor's request does the same; a second request during a reset restarts it.
        p.audioControls().requestEngineReset();
        processSilence (p, 512);
        // The editor's request is consumed (0) by the block that starts the reset.
        EXPECT_EQ (ProcessorAccess::display (p).resetRequested.load(), 0);
        EXPECT_EQ (ProcessorAccess::arrangement (p).stagedResetState, 2);
        processSilence (p, 512);
        // A second request arrives mid-reset. The state stays 2 and the run that follows again
        // takes at least a full reset's worth of blocks, so the zeroing started over.
        p.audioControls().requestEngineReset();
        processSilence (p, 512);
        EXPECT_EQ (ProcessorAccess::arrangement (p).stagedResetState, 2);
        EXPECT_GE ((size_t) runToTheEnd (true), historyFloats / perBlock);

        // Afterwards the engines play again: the dry path comes back.
        setPlain (p, "mix", 0.0f);
        float loudest = 0.0f;

        for (int b = 0; b < 20; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < 512; ++j)
                    buffer.setSample (c, j, testSignal (b * 512 + j, c));

            p.processBlock (buffer, none);
            loudest = juce::jmax (loudest, buffer.getMagnitude (0, 512));
        }

        EXPECT_GT (loudest, 0.1f);
        p.setPlayHead (nullptr);
    }

    // With "resetOnStop" off a stop leaves the engines alone.
    auto p = makePrepared();
    // With this switch off, the stop below must leave the staged reset state at 0.
    setPlain (*p, "resetOnStop", 0.0f);
    FakePlayHead head;
    head.playing = true;
    p->setPlayHead (&head);
    processSilence (*p, 512);
    head.playing = false;
    processSilence (*p, 512);
    EXPECT_EQ (ProcessorAccess::arrangement (*p).stagedResetState, 0);
    p->setPlayHead (nullptr);
}

// Under Multi-Res the 512-point pair hops 64 samples off the 2048-point pair, so no host block of up to
// 64 samples carries both hops; both engines of a pair hop together. This holds after preparation, after
// the staged reset and after switching into Multi-Res, whatever block sizes ran before. The blocks counted
// carry a little input, as engines at rest after preparation start only with something to process.
TEST (ProcessorAudio, MultiResHopsOfTheTwoPairsNeverShareASixtyFourSampleBlock)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    setPlain (p, "fftSize", 3.0f);
    p.prepareToPlay (48000.0, 512);

    // Each check runs 200 blocks of 64 samples at 48 kHz, which is 12800 samples: 12800 / 512 = 25
    // hops of the 2048-point pair and 12800 / 128 = 100 hops of the 512-point pair.
    auto checkBlocks = [&p] (const char* when)
    {
        int both = 0, bigHops = 0, smallHops = 0;

        juce::AudioBuffer<float> quiet (2, 64);
        juce::MidiBuffer none;

        for (int b = 0; b < 200; ++b)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (quiet.getWritePointer (c), 1.0e-3f, 64);

            p.processBlock (quiet, none);

            // A hop in the block leaves more than H - 64 samples to the next one.
            const bool big = ProcessorAccess::arrangement (p).engines.pair2048[0].samplesUntilHop() > 512 - 64;
            const bool small = ProcessorAccess::arrangement (p).engines.pair512[0].samplesUntilHop() > 128 - 64;
            EXPECT_EQ (ProcessorAccess::arrangement (p).engines.pair2048[0].samplesUntilHop(), ProcessorAccess::arrangement (p).engines.pair2048[1].samplesUntilHop()) << when;
            EXPECT_EQ (ProcessorAccess::arrangement (p).engines.pair512[0].samplesUntilHop(), ProcessorAccess::arrangement (p).engines.pair512[1].samplesUntilHop()) << when;
            both += big && small ? 1 : 0;
            bigHops += big ? 1 : 0;
            smallHops += small ? 1 : 0;
        }

        EXPECT_EQ (both, 0) << when;
        EXPECT_EQ (bigHops, 25) << when;
        EXPECT_EQ (smallHops, 100) << when;
    };

    checkBlocks ("after preparation");

    // The odd block sizes (37, 23, 45, 19) shift where hops fall relative to 64-sample boundaries
    // before each later check.
    processSilence (p, 37);
    p.audioControls().requestEngineReset();

    // At least four blocks run even if the reset state already reads 0, and then the loop runs
    // until the reset has finished.
    for (int b = 0; b < 100000 && (b < 4 || ProcessorAccess::arrangement (p).stagedResetState != 0); ++b)
        processSilence (p, 23);

    EXPECT_EQ (ProcessorAccess::arrangement (p).stagedResetState, 0);
    checkBlocks ("after the staged reset");

    setPlain (p, "fftSize", 0.0f);
    // A change of FFT size takes effect only once the processor has reconfigured, so the test
    // waits for that before going on.
    vesk::test::tickUntilReconfigured (p);
    processSilence (p, 45);
    setPlain (p, "fftSize", 3.0f);
    vesk::test::tickUntilReconfigured (p);
    processSilence (p, 19);
    checkBlocks ("after switching into Multi-Res");
}

TEST (ProcessorAudio, StableShimmerLoopIsLeftAloneByTheLoopBound)
{
    // An octave up at feedback 0.95 (no drive, no diffusion, cuts open) the shift adds energy to each
    // pass, yet with the start program the loop stays bounded and decays. The loop's energy bound
    // must not act on it: over ten seconds it scales nothing, so the output is what it always was.
    for (int fftSize : { 0, 1, 2, 3 })
    {
        auto pOwner = std::make_unique<TavrinAudioProcessor>();
        auto& p = *pOwner;
        setPlain (p, "shimmer", 1.0f);
        setPlain (p, "shimSemis", 12.0f);
        setPlain (p, "feedback", 0.95f);
        setPlain (p, "drive", 0.0f);
        setPlain (p, "diffuse", 0.0f);
        setPlain (p, "locut", 20.0f);
        setPlain (p, "hicut", 20000.0f);
        setPlain (p, "fftSize", (float) fftSize);
        p.prepareToPlay (48000.0, 512);
        // timerCallback is called by hand here and on every other block below, so that work
        // outside the audio thread still happens.
        p.timerCallback();

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        uint32_t seed = 5u;
        float loudest = 0.0f;

        // The loop runs 10 * 48000 / 512 = 937 blocks under integer division, which is about ten
        // seconds.
        for (int block = 0; block < 10 * 48000 / 512; ++block)
        {
            if (block % 2 == 0)
                p.timerCallback();

            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < 512; ++j)
                {
                    // This is a linear congruential generator. The top 24 bits divided by 2^23
                    // give [0, 2), and shifting and scaling maps that to ±0.5 noise. Noise runs
                    // only while block * 512 < 48000, the first second, and silence follows.
                    seed = seed * 1664525u + 1013904223u;
                    buffer.setSample (c, j, block * 512 < 48000 ? 0.5f * ((float) (seed >> 8) / 8388608.0f - 1.0f) : 0.0f);
                }

            p.processBlock (buffer, midi);
            loudest = juce::jmax (loudest, buffer.getMagnitude (0, 512));
        }

        long long limited = 0;
        // limitedHops is summed over every engine of the arrangement, so any hop the bound scaled
        // shows up here.
        ProcessorAccess::arrangement (p).engines.forEach ([&limited] (auto& e)
                                              { limited += EngineAccess::loopBound (e).limitedHops; });
        EXPECT_EQ (limited, 0) << "fftSize " << fftSize;
        EXPECT_GT (loudest, 0.1f) << "the loop sounds";
    }
}

TEST (ProcessorAudio, FrozenFactoryShimmerIsLeftAloneByTheLoopBound)
{
    // Every factory program with both Freeze and shimmer: two seconds of noise with the freeze held
    // off, then frozen for ten. Their loops never reach the bound's ceilings, at 48 or 384 kHz, so the
    // frozen fall of a loop that gains on its own does not change how they sound.
    int programs = 0;

    for (double rate : { 48000.0, 384000.0 })
    {
        // The program count comes from a throwaway processor. Each program then gets a fresh
        // processor, so no state carries over between programs.
        const int count = std::make_unique<TavrinAudioProcessor>()->getNumPrograms();

        for (int program = 0; program < count; ++program)
        {
            auto pOwner = std::make_unique<TavrinAudioProcessor>();
            auto& p = *pOwner;
            p.setCurrentProgram (program);

            // Only programs with Freeze on and shimmer above 0 are tested. Freeze is then switched
            // off for the noise burst and back on later.
            if (! (vesk::test::plainValue (p, "freeze") > 0.5f && vesk::test::plainValue (p, "shimmer") > 0.0f))
                continue;

            ++programs;
            setPlain (p, "freeze", 0.0f);
            p.prepareToPlay (rate, 512);
            p.timerCallback();

            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            uint32_t seed = 9u;
            // At 48 kHz this is 187 noise blocks out of 1125. At 384 kHz it is 1500 out of 9000.
            const auto noiseBlocks = (int) (2.0 * rate / 512.0);
            float loudestFrozen = 0.0f;

            for (int block = 0; block < (int) (12.0 * rate / 512.0); ++block)
            {
                if (block % 4 == 0)
                    p.timerCallback();

                if (block == noiseBlocks)
                    setPlain (p, "freeze", 1.0f);

                for (int c = 0; c < 2; ++c)
                    for (int j = 0; j < 512; ++j)
                    {
                        seed = seed * 1664525u + 1013904223u;
                        buffer.setSample (c, j, block < noiseBlocks ? 0.5f * ((float) (seed >> 8) / 8388608.0f - 1.0f) : 0.0f);
                    }

                p.processBlock (buffer, midi);

                if (block >= noiseBlocks)
                    loudestFrozen = juce::jmax (loudestFrozen, buffer.getMagnitude (0, 512));
            }

            long long limited = 0;
            ProcessorAccess::arrangement (p).engines.forEach ([&limited] (auto& e)
                                                  { limited += EngineAccess::loopBound (e).limitedHops; });
            EXPECT_EQ (limited, 0) << p.getProgramName (program) << " at " << rate << " Hz";
            EXPECT_GT (loudestFrozen, 0.01f) << p.getProgramName (program) << ": the frozen loop sounds";
        }
    }

    // programs counts each matching program once per rate.
    EXPECT_GE (programs, 2) << "programs with Freeze and shimmer";
}

// Two octaves up at the highest feedback, output stage off, on the start program: one second of
// noise, then silence. Wherever the first bin above DC passes the low cut (2048 points at 384 kHz:
// 187.5 Hz) the shift pumps energy into the lowest bins and the loop gains on every pass; it used to
// swell for 12 s to +7 dB over the burst. After the burst the output may not rise more than 6 dB
// above the burst, at any rate and FFT size.
// With the Freeze on from the start the same loop used to sit on the bound's ceiling for as long as
// the freeze lasted wherever the shift loses little above the top bin (2048 points from 264.6 kHz,
// 1024 from 96 kHz, 512 from 88.2 kHz), while it falls silent within seconds at 48 kHz: frozen, the
// last five seconds of thirty must lie below -60 dBFS.
// Each case is a test of its own, so CTest spreads them over its jobs.
struct ShimmerLoopCase
{
    double rate;
    int fftSize;
    bool freeze;
};

class ShimmerLoopAfterItsInputStops : public ::testing::TestWithParam<ShimmerLoopCase>
{
};

TEST_P (ShimmerLoopAfterItsInputStops, NeverSwells)
{
    const auto& c = GetParam();
    // Frozen cases run 30 seconds so the last-five-seconds check has room. Unfrozen cases run 15.
    const auto swell = vesk::test::measureShimmerSwell ([] (auto& p, const char* id, float plain)
                                                        { setPlain (p, id, plain); },
                                                        c.fftSize,
                                                        c.rate,
                                                        c.freeze ? 30.0 : 15.0,
                                                        c.freeze);
    const char* const sizeNames[] = { "2048 points", "1024 points", "512 points", "Multi-Res" };
    // fftSize indexes sizeNames, so it must be 0 to 3.
    const auto name = juce::String (c.rate / 1000.0, 2) + " kHz, " + sizeNames[c.fftSize] + (c.freeze ? ", frozen" : "");
    EXPECT_TRUE (swell.finite) << name;
    EXPECT_LE (swell.overBurstDb(), 6.0) << name << ": loudest quarter second after the burst "
                                         << swell.loudestAfter << ", burst " << swell.burstRms;

    if (c.freeze)
    {
        EXPECT_LT (swell.lastDb(), -60.0) << name << ": the last five seconds";
    }
}

std::string shimmerLoopCaseName (const ::testing::TestParamInfo<ShimmerLoopCase>& info)
{
    static const char* const sizes[] = { "2048", "1024", "512", "MultiRes" };
    // Test names keep to digits, letters and underscores, so the rate is written as a whole
    // number. For example, 264600 frozen gives "264600Hz_2048_Frozen".
    return std::to_string ((int) info.param.rate) + "Hz_" + sizes[info.param.fftSize] + (info.param.freeze ? "_Frozen" : "");
}

INSTANTIATE_TEST_SUITE_P (AtAnyRate,
                          ShimmerLoopAfterItsInputStops,
                          ::testing::Values (ShimmerLoopCase { 22050.0, 0, false },
                                             ShimmerLoopCase { 44100.0, 0, false },
                                             ShimmerLoopCase { 48000.0, 0, false },
                                             ShimmerLoopCase { 96000.0, 0, false },
                                             ShimmerLoopCase { 192000.0, 0, false },
                                             ShimmerLoopCase { 264600.0, 0, false },
                                             ShimmerLoopCase { 352800.0, 0, false },
                                             ShimmerLoopCase { 384000.0, 0, false },
                                             ShimmerLoopCase { 48000.0, 3, false },
                                             ShimmerLoopCase { 384000.0, 3, false },
                                             ShimmerLoopCase { 22050.0, 0, true },
                                             ShimmerLoopCase { 48000.0, 0, true },
                                             ShimmerLoopCase { 192000.0, 0, true },
                                             ShimmerLoopCase { 264600.0, 0, true },
                                             ShimmerLoopCase { 352800.0, 0, true },
                                             ShimmerLoopCase { 384000.0, 0, true },
                                             ShimmerLoopCase { 96000.0, 1, true },
                                             ShimmerLoopCase { 176400.0, 2, true },
                                             ShimmerLoopCase { 48000.0, 3, true },
                                             ShimmerLoopCase { 384000.0, 3, true }),
                          shimmerLoopCaseName);

TEST (ProcessorAudio, MonoBusRunsOnlyTheLeftEngine)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    // Mono in and out, with the second input bus disabled.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (44100.0, 256);

    juce::AudioBuffer<float> buffer (1, 256);
    juce::MidiBuffer midi;

    for (int block = 0; block < 8; ++block)
    {
        for (int j = 0; j < 256; ++j)
            buffer.setSample (0, j, testSignal (block * 256 + j, 0));

        p.processBlock (buffer, midi);
    }

    // A channelSign of 0 and the mix of 0.35 show the left engine ran. The right engine still
    // holds 0.5, which differs from the left's value, so it was never given parameters.
    EXPECT_EQ (ProcessorAccess::arrangement (p).engines.pair2048[0].clampedParams().channelSign, 0.0f);
    EXPECT_FLOAT_EQ (ProcessorAccess::arrangement (p).engines.pair2048[0].clampedParams().mix, 0.35f);
    EXPECT_FLOAT_EQ (ProcessorAccess::arrangement (p).engines.pair2048[1].clampedParams().mix, 0.5f) << "the right engine never ran";
}

TEST (ProcessorAudio, SidechainFeedsFourBandsOnlyWhenEnabled)
{
    for (bool enabled : { true, false })
    {
        auto pOwner = std::make_unique<TavrinAudioProcessor>();
        auto& p = *pOwner;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (enabled ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (p.setBusesLayout (layout));
        p.prepareToPlay (44100.0, 512);

        const int channels = p.getTotalNumInputChannels();
        // With the sidechain disabled there are only two channels, and nothing is written to them.
        // jmax keeps the main pair even if fewer channels are reported.
        juce::AudioBuffer<float> buffer (juce::jmax (2, channels), 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < 16; ++block)
        {
            buffer.clear();

            for (int c = 2; c < channels; ++c)
                for (int j = 0; j < 512; ++j)
                    buffer.setSample (c, j, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * (block * 512 + j) / 44100.0));

            p.processBlock (buffer, midi);
        }

        const auto& params = ProcessorAccess::arrangement (p).engines.pair2048[0].clampedParams();

        if (enabled)
        {
            EXPECT_EQ (params.sidechainActive, 1);
            // The 60 Hz tone must land mostly in band 0, more than four times the level of bands 2
            // and 3.
            EXPECT_GT (params.sidechainBand0, 0.3f);
            EXPECT_GT (params.sidechainBand0, 4.0f * params.sidechainBand2);
            EXPECT_GT (params.sidechainBand0, 4.0f * params.sidechainBand3);
        }
        else
        {
            EXPECT_EQ (params.sidechainActive, 0);
            EXPECT_EQ (params.sidechainBand0, 0.0f);
        }
    }

    vesk::SidechainAnalyser analyser;
    analyser.prepare (44100.0);
    float bad[64];

    for (int j = 0; j < 64; ++j)
        bad[j] = j % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.2f;

    const float* channels[] = { bad };
    analyser.process (channels, 1, 64);

    for (int b = 0; b < 4; ++b)
        EXPECT_TRUE (std::isfinite (analyser.band (b)));
}

TEST (ProcessorAudio, KeyDetectionAndDisplayFlagsFollowTheRunningPair)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    // Under Multi-Res both pairs run, so the flags of the 2048-point and 512-point pairs can be
    // compared.
    setPlain (p, "fftSize", 3.0f);
    setPlain (p, "keyAuto", 1.0f);
    p.prepareToPlay (44100.0, 512);
    p.audioControls().editorOpened();
    processSilence (p, 512);

    EXPECT_TRUE (ProcessorAccess::arrangement (p).engines.pair2048[0].isKeyDetectActive());
    EXPECT_TRUE (ProcessorAccess::arrangement (p).engines.pair2048[1].isKeyDetectActive());
    // Only the left engine of each pair feeds the display.
    EXPECT_TRUE (ProcessorAccess::arrangement (p).engines.pair2048[0].isDisplayActive());
    EXPECT_FALSE (ProcessorAccess::arrangement (p).engines.pair2048[1].isDisplayActive());
    EXPECT_FALSE (ProcessorAccess::arrangement (p).engines.pair512[0].isKeyDetectActive()) << "only the 2048-point pair feeds the key detector";
    EXPECT_TRUE (ProcessorAccess::arrangement (p).engines.pair512[0].isDisplayActive()) << "it shows the band the 2048-point pair leaves out";
    EXPECT_FALSE (ProcessorAccess::arrangement (p).engines.pair512[1].isDisplayActive());

    // With key detection off and the editor closed, every flag drops, and the detected key reads
    // -1.
    setPlain (p, "keyAuto", 0.0f);
    p.audioControls().editorClosed();
    processSilence (p, 512);
    EXPECT_FALSE (ProcessorAccess::arrangement (p).engines.pair2048[0].isKeyDetectActive());
    EXPECT_FALSE (ProcessorAccess::arrangement (p).engines.pair2048[0].isDisplayActive());
    EXPECT_FALSE (ProcessorAccess::arrangement (p).engines.pair512[0].isDisplayActive());
    EXPECT_EQ (p.displayFeed().getDetectedKey(), -1);
}

