#include "EngineHarness.h"

#include "support/EngineAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vesk::test
{
namespace
{

//==============================================================================
// Dry path and latency

template <int Order>
void checkDryPathLatency()
{
    SCOPED_TRACE (testing::Message() << "order " << Order);
    constexpr int N = Engine<Order>::fftSize;
    auto e = makePreparedEngine<Order> (48000.0);
    EngineParams p;
    p.mix = 0.0f;
    p.feedback = 0.5f; // effects on the wet side do not reach the output at mix 0
    p.shimmer = 1.0f;
    p.drive = 1.0f;
    startWith (*e, p);

    const auto in = noise (20000);
    const auto out = runMono (*e, in, p, 333);

    for (size_t i = 0; i < (size_t) N; ++i)
        ASSERT_NEAR (out[i], 0.0f, 1.0e-6f) << "sample " << i;

    EXPECT_LT (maxDelayedError (out, in, (size_t) N), 2.0e-6);
}

TEST (EngineSignal, MixZeroIsTheInputDelayedByTheFrameSize)
{
    checkDryPathLatency<9>();
    checkDryPathLatency<10>();
    checkDryPathLatency<11>();
}

template <int Order>
void checkLowLatencyDry()
{
    auto e = makePreparedEngine<Order> (44100.0);
    EngineParams p;
    p.mix = 0.0f;
    e->setLowLatency (true);
    startWith (*e, p);

    const auto in = noise (10000, 99u);
    const auto out = runMono (*e, in, p, 64);

    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i]) << "order " << Order << " sample " << i;
}

TEST (EngineSignal, LowLatencyMixZeroIsBitExact)
{
    checkLowLatencyDry<9>();
    checkLowLatencyDry<10>();
    checkLowLatencyDry<11>();
}

// The processor drives engines a block at a time; that must give the per-sample path's output bit for
// bit, across hops, ring wraps, blocks longer than a frame, the drive switching on and off (its ring
// keeps draining after it stops) and the low-latency dry path, whose gain glides after every change
// of the mix on either path and is still gliding whenever the low-latency path switches.
template <int Order>
void checkBlockPathEqualsSamplePath()
{
    auto perSample = makePreparedEngine<Order> (48000.0);
    auto perBlock = makePreparedEngine<Order> (48000.0);
    EngineParams p;
    p.mix = 0.6f;
    p.feedback = 0.7f;
    p.drive = 1.0f;
    startWith (*perSample, p);
    startWith (*perBlock, p);

    const auto in = noise (60000, 5u);
    std::vector<float> a (in), b (in);
    const int blockSizes[] = { 1, 7, 64, 300, 3000, 129, 2, 511, 4096, 33 };
    const float mixes[] = { 0.6f, 0.05f, 1.0f, 0.3f, 0.0f };
    size_t start = 0;
    int round = 0;

    while (start < in.size())
    {
        const auto n = std::min (in.size() - start, (size_t) blockSizes[round % 10]);
        p.drive = (round / 7) % 2 == 0 ? 1.0f : 0.0f;
        p.mix = mixes[(round / 2) % 5];
        const bool lowLatency = (round / 5) % 3 == 1 || round % 4 == 3;

        for (auto* e : { perSample.get(), perBlock.get() })
        {
            e->setLowLatency (lowLatency);
            e->setParams (p);
        }

        for (size_t i = start; i < start + n; ++i)
            a[i] = perSample->processSample (a[i]);

        perBlock->processBlock (b.data() + start, (int) n);
        start += n;
        ++round;
    }

    int mismatches = 0;

    for (size_t i = 0; i < in.size(); ++i)
        mismatches += a[i] != b[i] ? 1 : 0;

    EXPECT_EQ (mismatches, 0) << "order " << Order;
}

TEST (EngineSignal, BlockPathEqualsTheSamplePathBitForBit)
{
    checkBlockPathEqualsSamplePath<9>();
    checkBlockPathEqualsSamplePath<11>();
}

// A reset lets the first hop move to the processor's clock, so that the hops no longer fall where the
// rings wrap: a run then has to end at the rings' end as well as at the hop. The mono block path and the
// joint stereo path in blocks, against the same engines fed one sample at a time, for first hops
// aligned from several clocks (clock 0 leaves the hop where the reset put it).
template <int Order>
void checkBlockPathAfterAlignedFirstHop (bool stereo)
{
    const int clocks[] = { 0, 1, 100, 777 };
    const int blockSizes[] = { 300, 7, 1000, 129, 511, 64 };
    const auto inLeft = noise (5 * Engine<Order>::fftSize + 1000, 21u);
    const auto inRight = noise (inLeft.size(), 22u);

    EngineParams p;
    p.mix = 0.6f;
    p.feedback = 0.7f;
    p.width = 1.6f;
    p.spread = 0.4f;

    EnginePair<Order> perSample (48000.0), perBlock (48000.0);

    for (int clock : clocks)
    {
        SCOPED_TRACE (testing::Message() << "order " << Order << (stereo ? " stereo" : " mono") << " clock " << clock);

        for (auto* pair : { &perSample, &perBlock })
        {
            pair->startWith (p);
            pair->forEach ([clock] (auto& e)
                           { e.alignFirstHop (clock, 0); });
        }

        // Off the hop grid the rings were on, but for clock 0.
        EXPECT_EQ (perBlock.left->samplesUntilHop() == Engine<Order>::hopSize, clock == 0);

        std::vector<float> al (inLeft), ar (inRight), bl (inLeft), br (inRight);
        size_t start = 0;

        for (int round = 0; start < al.size(); ++round)
        {
            const auto n = std::min (al.size() - start, (size_t) blockSizes[round % 6]);
            perSample.setParams (p);
            perBlock.setParams (p);

            for (size_t i = start; i < start + n; ++i)
            {
                if (stereo)
                    Engine<Order>::processStereo (*perSample.left, *perSample.right, al.data() + i, ar.data() + i, 1);
                else
                    al[i] = perSample.left->processSample (al[i]);
            }

            if (stereo)
                Engine<Order>::processStereo (*perBlock.left, *perBlock.right, bl.data() + start, br.data() + start, (int) n);
            else
                perBlock.left->processBlock (bl.data() + start, (int) n);

            start += n;
        }

        int mismatches = 0;

        for (size_t i = 0; i < al.size(); ++i)
            mismatches += (al[i] != bl[i] ? 1 : 0) + (stereo && ar[i] != br[i] ? 1 : 0);

        EXPECT_EQ (mismatches, 0);
        EXPECT_GT (rms (bl, (size_t) Engine<Order>::fftSize, al.size()), 0.01); // the engines did play
    }
}

TEST (EngineSignal, BlockPathsEqualTheSamplePathAfterAFirstHopAlignedToAClock)
{
    for (bool stereo : { false, true })
    {
        checkBlockPathAfterAlignedFirstHop<9> (stereo);
        checkBlockPathAfterAlignedFirstHop<11> (stereo);
    }
}

//==============================================================================
// Wet path

template <int Order>
void checkWetIdentity (double sampleRate, float delayMs, size_t expectedLag)
{
    SCOPED_TRACE (testing::Message() << "order " << Order << " fs " << sampleRate << " delay " << delayMs);
    auto e = makePreparedEngine<Order> (sampleRate);
    const auto p = neutralWetParams (delayMs);
    startWith (*e, p);

    const auto in = noise (expectedLag + 8000, 7u);
    const auto out = runMono (*e, in, p);

    EXPECT_LT (rms (out, 0, expectedLag - 1), 1.0e-6);
    EXPECT_LT (maxDelayedError (out, in, expectedLag), 1.0e-5);
}

TEST (EngineSignal, NeutralWetPathIsAPureDelay)
{
    // 48 kHz, 512 points, 400 ms: 150 hops of 128 samples plus the frame.
    checkWetIdentity<9> (48000.0, 400.0f, 512 + 150 * 128);
    EXPECT_EQ (512 + 150 * 128, 19712);

    checkWetIdentity<10> (44100.0, delayMsForHops (20, 10, 44100.0), 1024 + 20 * 256);
    checkWetIdentity<11> (96000.0, delayMsForHops (9, 11, 96000.0), 2048 + 9 * 512);
}

TEST (EngineSignal, FlatDefaultCurveGivesHalfTheBaseDelay)
{
    auto e = makePreparedEngine<9> (48000.0);
    EngineParams p;
    p.mix = 1.0f;
    p.tilt = 0.0f;
    p.curve = 1.0f;
    p.delayMs = delayMsForHops (20, 9, 48000.0);
    startWith (*e, p);
    runMono (*e, std::vector<float> (1024, 0.0f), p);

    for (int k = 0; k < Engine<9>::numBins; ++k)
        ASSERT_FLOAT_EQ (e->binDelayFrames (k), 10.0f) << "bin " << k;

    // The default tilt and curve: d = t^2 x base delay (632.46 Hz lies at t = 0.5).
    p.tilt = 1.0f;
    p.curve = 2.0f;
    startWith (*e, p);
    runMono (*e, std::vector<float> (1024, 0.0f), p);
    const auto t = (float) (std::log (100.0 * 48000.0 / 512.0 / 20.0) / std::log (1000.0)); // bin 100 on the lane axis
    EXPECT_NEAR (e->binDelayFrames (100), std::max (1.0f, t * t * 20.0f), 1.0e-4f);
    EXPECT_EQ (e->binDelayFrames (0), 1.0f);
}

// The hop keeps what it derives from the bins' delays while they stay the same. An engine that went
// through other delays and crossovers must then play exactly as one started in its current setting:
// the default curve, the crossover closing in (the same delays over fewer bins), Delay tables, a
// change of the fractions alone within the same whole delays, the default curve again (the same
// delays as long before), the crossover opening (the same delays over more bins).
template <int Order>
void checkDelayChangesLeaveNothingStale()
{
    using E = Engine<Order>;
    constexpr int B = E::numBins;
    EngineParams p;
    p.mix = 1.0f;
    p.delayMs = 100.0f;

    const auto closeCrossover = [] (E& e)
    {
        publishTable (e.binTableRing (BinTableRing::crossover), [] (auto& t)
                      {
                          for (int k = 0; k < B; ++k)
                              t[(size_t) k] = k < B / 3 ? 1.0f : 1.0e-6f;
                      });
    };
    const auto delayTables = [] (E& e, float value)
    {
        publishConstant (e.binTableRing (BinTableRing::delayA), value);
        publishConstant (e.binTableRing (BinTableRing::delayB), value);
    };
    const auto defaultCurve = [] (E& e)
    {
        e.binTableRing (BinTableRing::delayA).publishNull();
        e.binTableRing (BinTableRing::delayB).publishNull();
    };

    const std::vector<std::function<void (E&)>> settings {
        [] (E&) {},
        [&] (E& e) { closeCrossover (e); },
        [&] (E& e) { closeCrossover (e); delayTables (e, 0.31f); },
        [&] (E& e) { closeCrossover (e); delayTables (e, 0.3125f); },
        [&] (E& e) { closeCrossover (e); defaultCurve (e); },
        [&] (E& e) { defaultCurve (e); e.binTableRing (BinTableRing::crossover).publishNull(); },
    };

    const size_t segment = 48000;
    const auto in = noise (segment * settings.size(), 21u);
    auto travelled = makePreparedEngine<Order> (48000.0);
    startWith (*travelled, p);
    std::vector<float> out (in);

    for (size_t s = 0; s < settings.size(); ++s)
    {
        settings[s] (*travelled);
        travelled->setParams (p);
        travelled->processBlock (out.data() + s * segment, (int) segment);

        // The reference starts in setting s and plays the same input from the start.
        auto fresh = makePreparedEngine<Order> (48000.0);
        settings[s] (*fresh);
        startWith (*fresh, p);
        std::vector<float> expected (in.begin(), in.begin() + (std::ptrdiff_t) ((s + 1) * segment));
        fresh->processBlock (expected.data(), (int) expected.size());

        for (int k = 0; k < B; ++k)
            ASSERT_EQ (travelled->binDelayFrames (k), fresh->binDelayFrames (k)) << "setting " << s << " bin " << k;

        int mismatches = 0;

        for (size_t i = (s + 1) * segment - 8000; i < (s + 1) * segment; ++i)
            mismatches += out[i] != expected[i] ? 1 : 0;

        EXPECT_EQ (mismatches, 0) << "order " << Order << " setting " << s;
    }
}

// The first pass reads whole runs of bins at once; every bin must come out as the one-bin reader
// (readHistoryFractional) gives it, bit for bit: runs of one bin, delays that fall and rise again,
// the longest delay, bins above the crossover's live band (silent), hops that keep their runs and
// hops that find them anew.
template <int Order>
void checkFirstPassReadsEveryBinAsTheOneBinReader()
{
    using E = Engine<Order>;
    constexpr int B = E::numBins;
    auto e = makePreparedEngine<Order> (48000.0, 1.0);
    EngineParams p;
    p.mix = 1.0f;
    p.feedback = 0.5f;
    p.delayMs = 900.0f;
    startWith (*e, p);

    const auto jaggedDelays = [] (E& engine, float offset)
    {
        publishTable (engine.binTableRing (BinTableRing::delayA), [offset] (auto& t)
                      {
                          for (int k = 0; k < B; ++k)
                          {
                              const float saw = (float) ((k * 7) % 23) / 23.0f; // falls back every few bins
                              t[(size_t) k] = k % 97 == 0 ? 1.0f : std::min (1.0f, 0.05f + 0.9f * saw + offset);
                          }
                      });
        publishConstant (engine.binTableRing (BinTableRing::delayB), 0.0f);
    };

    jaggedDelays (*e, 0.0f);
    publishTable (e->binTableRing (BinTableRing::crossover), [] (auto& t)
                  {
                      for (int k = 0; k < B; ++k)
                          t[(size_t) k] = k < B / 2 ? 1.0f : 0.0f;
                  });
    std::vector<float> block (4096);
    uint32_t seed = 9u;

    for (int round = 0; round < 40; ++round)
    {
        if (round == 25)
            jaggedDelays (*e, 0.013f); // the fractions and some whole delays move

        for (auto& v : block)
            v = 0.25f * lcgBipolar (seed);

        e->setParams (p);
        e->processBlock (block.data(), (int) block.size());

        if (round < 12)
            continue; // until the history holds the longest delay

        const int rows = historyRows (*e);
        const int written = (EngineAccess::historyWritePos (*e) + rows - 1) % rows;
        const SpectralHistoryView tail { EngineAccess::tailHist (*e).data(), rows, B, written };
        const auto& maps = *EngineAccess::binMaps (*e);
        int mismatches = 0;

        for (int k = 0; k < B; ++k)
        {
            float re = 0.0f, im = 0.0f;

            if (k < EngineAccess::liveBins (*e))
                readHistoryFractional (tail, k, e->binDelayFrames (k), maps.binAdvance[(size_t) k], maps.binAdvanceCos[(size_t) k], maps.binAdvanceSin[(size_t) k], re, im);

            const auto read = e->delayedBin (k);
            mismatches += read.real() != re || read.imag() != im ? 1 : 0;
        }

        EXPECT_EQ (mismatches, 0) << "order " << Order << " round " << round;
    }

    EXPECT_LT (EngineAccess::liveBins (*e), B);
    EXPECT_GT (EngineAccess::liveBins (*e), B / 3);
}

TEST (EngineSignal, FirstPassReadsEveryBinAsTheOneBinReader)
{
    checkFirstPassReadsEveryBinAsTheOneBinReader<9>();
    checkFirstPassReadsEveryBinAsTheOneBinReader<11>();
}

TEST (EngineSignal, DelayChangesLeaveNothingStale)
{
    checkDelayChangesLeaveNothingStale<9>();
    checkDelayChangesLeaveNothingStale<11>();
}

//==============================================================================
// Feedback

std::vector<float> echoPeaks (const std::vector<float>& out, size_t first, size_t spacing, int count)
{
    std::vector<float> peaks;

    for (int m = 0; m < count; ++m)
        peaks.push_back (out[first + (size_t) m * spacing]);

    return peaks;
}

TEST (EngineSignal, FeedbackEchoesDecayGeometrically)
{
    constexpr double fs = 48000.0;
    constexpr int hops = 12;
    constexpr size_t spacing = (size_t) hops * 128;
    constexpr size_t at = 700;
    constexpr size_t first = at + 512 + spacing;

    struct Case
    {
        float feedback, expectedRatio;
    };

    for (const Case c : { Case { 0.3f, 0.3f }, Case { 0.5f, 0.5f }, Case { 0.95f, 0.95f }, Case { 1.0f, 0.95f } })
    {
        SCOPED_TRACE (testing::Message() << "feedback " << c.feedback);
        auto e = makePreparedEngine<9> (fs);
        auto p = neutralWetParams (delayMsForHops (hops, 9, fs));
        p.feedback = c.feedback;
        startWith (*e, p);
        EXPECT_EQ (e->clampedParams().feedback, c.expectedRatio);

        const auto out = runMono (*e, impulse (first + 8 * spacing + 10, at), p);
        const auto peaks = echoPeaks (out, first, spacing, 8);

        for (int m = 0; m < 8; ++m)
            EXPECT_NEAR (peaks[(size_t) m], std::pow (c.expectedRatio, (float) m), 2.0e-5f) << "echo " << m + 1;

        // Nothing between the echoes.
        EXPECT_NEAR (out[first + spacing / 2], 0.0f, 1.0e-6f);
    }
}

TEST (EngineSignal, FeedbackLaneScalesTheFeedbackPerBinAndTheMatrixCannotPassTheCap)
{
    constexpr double fs = 48000.0;
    constexpr int hops = 12;
    constexpr size_t spacing = (size_t) hops * 128;
    constexpr size_t at = 700;
    constexpr size_t first = at + 512 + spacing;

    auto e = makePreparedEngine<9> (fs);
    auto p = neutralWetParams (delayMsForHops (hops, 9, fs));
    p.feedback = 0.8f;
    publishConstant (e->binTableRing (BinTableRing::feedback), 0.5f);
    startWith (*e, p);

    auto out = runMono (*e, impulse (first + 5 * spacing, at), p);
    EXPECT_NEAR (out[first + spacing], 0.4f, 2.0e-5f);
    EXPECT_NEAR (out[first + 2 * spacing], 0.16f, 2.0e-5f);

    // A matrix offset on feedback from a held LFO value: at most 0.95 x the lane.
    e->binTableRing (BinTableRing::feedback).publishNull();
    p.feedback = 0.9f;
    p.lfo1Shape = lfoSampleHold;
    p.modMatrix[modSourceLfo1 * 7 + modFeedback] = 1.0f;
    startWith (*e, p);
    out = runMono (*e, impulse (first + 5 * spacing, at), p);

    for (int m = 1; m < 4; ++m)
        EXPECT_LE (std::abs (out[first + (size_t) m * spacing]), std::pow (0.95f, (float) m) + 2.0e-5f);
}

//==============================================================================
// Freeze

TEST (EngineSignal, FreezeHoldsTheTailAndShutsOutNewInput)
{
    constexpr double fs = 48000.0;
    constexpr int hops = 10;
    constexpr size_t spacing = (size_t) hops * 128;
    auto p = neutralWetParams (delayMsForHops (hops, 9, fs));
    p.feedback = 0.5f;

    // Two engines with the same history: an impulse circulates, then freeze goes on.
    auto a = makePreparedEngine<9> (fs);
    auto b = makePreparedEngine<9> (fs);

    for (auto* e : { a.get(), b.get() })
    {
        startWith (*e, p);
        runMono (*e, impulse (3000, 100), p);
    }

    p.freeze = 1;
    const std::vector<float> settle ((size_t) fs, 0.0f);
    runMono (*a, settle, p);
    runMono (*b, settle, p);

    // The held echo keeps its level from repeat to repeat.
    const auto out = runMono (*a, std::vector<float> (20 * spacing, 0.0f), p);
    runMono (*b, std::vector<float> (20 * spacing, 0.0f), p);
    float peakFirst = 0.0f, peakLast = 0.0f;

    for (size_t i = 0; i < spacing; ++i)
    {
        peakFirst = std::max (peakFirst, std::abs (out[i]));
        peakLast = std::max (peakLast, std::abs (out[out.size() - spacing + i]));
    }

    EXPECT_GT (peakFirst, 1.0e-3f);
    EXPECT_NEAR (peakLast / peakFirst, 1.0f, 1.0e-3f);

    // New input while frozen stays out of the tail: a loud burst into one engine leaves its held
    // output within -60 dB of the other's once the burst has passed the dry path.
    const auto burst = noise (spacing * 4, 3u, 1.0f);
    const std::vector<float> silence (spacing * 4, 0.0f);
    p.mix = 1.0f;
    runMono (*a, burst, p);
    runMono (*b, silence, p);
    const auto afterA = runMono (*a, silence, p);
    const auto afterB = runMono (*b, silence, p);
    EXPECT_GT (rms (afterB, 0, afterB.size()), 1.0e-4);
    EXPECT_LT (maxDelayedError (afterA, afterB, 0, 1024), 1.0e-3 * rms (burst, 0, burst.size()));
}

TEST (EngineSignal, FreezeWithAFeedbackLaneLetsOnlyTheLaneBinsDecay)
{
    constexpr double fs = 48000.0;
    constexpr int hops = 4;
    auto e = makePreparedEngine<9> (fs);
    auto p = neutralWetParams (delayMsForHops (hops, 9, fs));
    p.feedback = 0.5f;
    publishTable (e->binTableRing (BinTableRing::feedback), [] (auto& t)
                  {
        for (size_t k = 0; k < t.size(); ++k)
            t[k] = k < 100 ? 1.0f : 0.5f; });
    startWith (*e, p);
    runMono (*e, noise (4096, 5u), p);
    p.freeze = 1;
    runMono (*e, std::vector<float> (48000, 0.0f), p);

    // The output over one whole delay cycle, a whole number of cycles apart (so the same circulating
    // rows play), in the lane's bins and in the others.
    constexpr size_t cycle = (size_t) hops * 128;
    const auto heldBefore = runMono (*e, std::vector<float> (cycle, 0.0f), p);
    runMono (*e, std::vector<float> (cycle * 92, 0.0f), p);
    const auto heldAfter = runMono (*e, std::vector<float> (cycle, 0.0f), p);
    const auto binHz = [] (int k)
    { return k * 48000.0 / 512.0; };
    const double kept = bandEnergy (heldBefore, binHz (10), binHz (90), fs);
    EXPECT_GT (kept, 1.0e-6);
    EXPECT_NEAR (bandEnergy (heldAfter, binHz (10), binHz (90), fs) / kept, 1.0, 1.0e-3);
    EXPECT_LT (bandEnergy (heldAfter, binHz (110), binHz (250), fs), 1.0e-6 * kept);
}

//==============================================================================
// Freeze slots

TEST (EngineSignal, FreezeSlotsCaptureHoldAndPlay)
{
    constexpr double fs = 48000.0;
    constexpr int hops = 4;
    constexpr size_t H = (size_t) Engine<9>::hopSize;
    constexpr size_t cycle = 4 * H; // on a bin centre the tone turns a quarter per hop: whole cycles of 4 hops
    const double toneHz = 32.0 * fs / 512.0;
    const double T = (double) H / fs;
    auto p = neutralWetParams (delayMsForHops (hops, 9, fs));

    // Two engines capture the same tone; calls for slots that do not exist change nothing in the first.
    auto e = makePreparedEngine<9> (fs);
    auto twin = makePreparedEngine<9> (fs);

    for (auto* engine : { e.get(), twin.get() })
    {
        startWith (*engine, p);
        runMono (*engine, sine (8192, toneHz, fs, 0.5f), p);
        engine->captureFreezeSlot (0);
    }

    e->captureFreezeSlot (6);
    e->captureFreezeSlot (-1);
    e->clearFreezeSlot (9);

    // Pad level 0: nothing is added.
    auto quiet = runMono (*e, std::vector<float> (4096, 0.0f), p);
    quiet = runMono (*e, std::vector<float> (4096, 0.0f), p);
    EXPECT_EQ (rms (quiet, 0, quiet.size()), 0.0);
    runMono (*twin, std::vector<float> (8192, 0.0f), p);

    // Pad up: the slot fades in with a 20 ms time constant (what is left to go shrinks by the same
    // ratio from cycle to cycle once the output's frames all follow the change), then plays on at a
    // steady level.
    p.freezePadLevel[0] = 0.8f;
    const auto rising = runMono (*e, std::vector<float> ((size_t) fs, 0.0f), p);
    const auto level = [] (const std::vector<float>& x, size_t start)
    { return toneAmplitude (x, start, cycle, 32.0 * 48000.0 / 512.0, 48000.0); };
    const double settled = level (rising, rising.size() - cycle);
    EXPECT_GT (settled, 0.1);
    const double fall = (settled - level (rising, 4 * cycle)) / (settled - level (rising, 3 * cycle));
    EXPECT_NEAR (-4.0 * T / std::log (fall), 0.02, 0.02 * 1.0e-2);

    const auto held = runMono (*e, std::vector<float> ((size_t) fs * 5, 0.0f), p);
    constexpr size_t window = 9 * 512;

    for (size_t start = 0; start + window <= held.size(); start += window)
        ASSERT_NEAR (rms (held, start, window) / rms (held, 0, window), 1.0, 0.01) << "window at " << start;

    runMono (*twin, std::vector<float> ((size_t) fs, 0.0f), p);
    EXPECT_EQ (held, runMono (*twin, std::vector<float> ((size_t) fs * 5, 0.0f), p)) << "the outside slots changed slot 0";

    // Pad down: the slot fades out with a 0.5 s time constant.
    p.freezePadLevel[0] = 0.0f;
    const auto released = runMono (*e, std::vector<float> ((size_t) fs * 12, 0.0f), p);
    const size_t later = 64 * cycle;
    EXPECT_NEAR (-(double) later / fs / std::log (level (released, 3 * cycle + later) / level (released, 3 * cycle)), 0.5, 0.5 * 1.0e-3);
    EXPECT_LT (rms (released, released.size() - 4800, 4800), 1.0e-6);

    // Its spectrum stays for the next time.
    p.freezePadLevel[0] = 0.8f;
    const auto again = runMono (*e, std::vector<float> ((size_t) fs, 0.0f), p);
    EXPECT_NEAR (level (again, again.size() - cycle) / settled, 1.0, 1.0e-3);

    // Cleared while playing, and captured again at once: the slot fades in from nothing rather than
    // going on at its level (the third cycle is past what the history held from before).
    e->clearFreezeSlots();
    e->captureFreezeSlot (0);
    const auto recaptured = runMono (*e, std::vector<float> ((size_t) fs, 0.0f), p);
    EXPECT_GT (level (recaptured, recaptured.size() - cycle), 0.1);
    EXPECT_LT (level (recaptured, 3 * cycle), 0.85 * level (recaptured, recaptured.size() - cycle));

    // Cleared: silence once the history has played out.
    e->clearFreezeSlots();
    const auto cleared = runMono (*e, std::vector<float> (8192, 0.0f), p);
    EXPECT_EQ (rms (cleared, 4096, 4096), 0.0);
}

//==============================================================================
// Robustness

TEST (EngineSignal, ReleasedHistoriesGiveSilenceNotAReadOfFreedMemory)
{
    auto e = makePreparedEngine<10> (44100.0);
    auto p = defaultEngineParams();
    p.feedback = 0.9f;
    startWith (*e, p);
    runMono (*e, noise (20000), p);

    e->releaseHistories();
    EXPECT_FALSE (e->historiesReady());

    // Whatever was already in the output ring drains, then only silence.
    auto out = runMono (*e, noise (20000, 3u), p);
    EXPECT_EQ (rms (out, 4096, out.size() - 4096), 0.0);

    // In low latency the dry signal still passes (at the dry gain of the last mix).
    e->setLowLatency (true);
    const auto in = noise (5000, 4u);
    out = runMono (*e, in, p);

    const float dryGain = out[0] / in[0];
    EXPECT_NEAR (dryGain, 0.70711f, 1.0e-4f) << "the dry gain of mix 0.5";

    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_FLOAT_EQ (out[i], in[i] * dryGain);

    // Sized again: the engine runs from silence.
    e->resizeHistories();
    e->setLowLatency (false);
    p.mix = 0.5f;
    EXPECT_TRUE (allFinite (runMono (*e, noise (20000, 6u), p)));
}

TEST (EngineSignal, AnEngineThatWasNeverPreparedIsSilent)
{
    auto e = std::make_unique<Engine<11>>();
    EXPECT_FALSE (e->historiesReady());
    const auto out = runMono (*e, noise (10000), defaultEngineParams());
    EXPECT_EQ (rms (out, 0, out.size()), 0.0);
}

TEST (EngineSignal, NonFiniteTableEntriesNeverReachAHistoryIndex)
{
    auto e = makePreparedEngine<9> (44100.0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    publishConstant (e->binTableRing (BinTableRing::delayA), nan);
    publishConstant (e->binTableRing (BinTableRing::delayB), inf);
    publishConstant (e->binTableRing (BinTableRing::mod), nan);
    publishConstant (e->binTableRing (BinTableRing::lr), inf);
    publishConstant (e->binTableRing (BinTableRing::feedback), nan);
    publishConstant (e->binTableRing (BinTableRing::crossover), nan);

    auto p = defaultEngineParams();
    p.feedback = 0.5f;
    p.channelSign = 1.0f;
    startWith (*e, p);
    const auto out = runMono (*e, noise (30000), p);

    EXPECT_TRUE (allFinite (out));

    for (int k = 0; k < Engine<9>::numBins; ++k)
    {
        ASSERT_GE (e->binDelayFrames (k), 1.0f);
        ASSERT_LE (e->binDelayFrames (k), (float) (historyRows (*e) - 1));
    }
}

TEST (EngineSignal, ANonFiniteValueInTheStateIsNamedUntilAReset)
{
    // The owner zeroes non-finite output, so a soak asks the engine for non-finite state. The engine
    // takes its input as it comes (its owner filters the host's samples): a NaN stays in the input ring.
    auto e = makePreparedEngine<9> (48000.0);
    auto p = defaultEngineParams();
    p.feedback = 0.5f;
    p.shimmer = 0.5f;
    startWith (*e, p);
    runMono (*e, noise (20000), p);
    EXPECT_EQ (e->nonFiniteStatePart(), nullptr);

    e->processSample (std::numeric_limits<float>::quiet_NaN());
    ASSERT_NE (e->nonFiniteStatePart(), nullptr);
    EXPECT_STREQ (e->nonFiniteStatePart(), "input ring");

    e->reset();
    EXPECT_EQ (e->nonFiniteStatePart(), nullptr);
}

TEST (EngineSignal, FastFreeLfoPhaseWrapsIntoOneCycle)
{
    // At 8 kHz a 20 Hz LFO moves more than a whole cycle per 512-sample hop.
    auto e = makePreparedEngine<11> (8000.0);
    auto p = defaultEngineParams();
    p.lfo1Rate = 20.0f;
    p.lfo1Shape = lfoRandom;
    p.lfo2Rate = 20.0f;
    p.lfo2Shape = lfoRandom;
    startWith (*e, p);

    // The random shape eases between draws over one cycle of phase: a phase past the cycle would
    // carry it beyond its range.
    for (int block = 0; block < 50; ++block)
    {
        runMono (*e, std::vector<float> (512, 0.0f), p);
        ASSERT_LE (std::abs (e->getLfo1Output()), 1.0f) << "block " << block;
        ASSERT_LE (std::abs (e->getLfo2Output()), 1.0f) << "block " << block;
    }
}

TEST (EngineSignal, ResetSilencesTheEngine)
{
    auto e = makePreparedEngine<10> (48000.0);
    auto p = defaultEngineParams();
    p.feedback = 0.9f;
    startWith (*e, p);
    runMono (*e, noise (30000), p);
    e->reset();
    const auto out = runMono (*e, std::vector<float> (30000, 0.0f), p);
    EXPECT_EQ (rms (out, 0, out.size()), 0.0);
}

TEST (EngineSignal, ResetInPiecesEndsWhereAWholeResetDoes)
{
    // Two engines with the same past (feedback, diffusion): one reset at once, the other in pieces of
    // every budget below. Once the pieces are done the two play the same samples, bit for bit.
    auto p = defaultEngineParams();
    p.feedback = 0.9f;
    p.diffuse = 0.7f;
    p.shimmer = 0.5f;
    const auto past = noise (40000);
    const auto after = noise (20000, 777u);

    for (size_t budget : { (size_t) 1000, (size_t) 32768, (size_t) 1 << 20 })
    {
        auto whole = makePreparedEngine<9> (48000.0);
        auto pieces = makePreparedEngine<9> (48000.0);
        startWith (*whole, p);
        startWith (*pieces, p);
        runMono (*whole, past, p);
        runMono (*pieces, past, p);

        whole->reset();
        pieces->beginReset();
        EXPECT_TRUE (pieces->isResetting());

        int calls = 0;
        bool done = false;

        while (! done && calls < 1000000)
        {
            size_t left = budget;
            done = pieces->continueReset (left);
            EXPECT_LE (left, budget);
            ++calls;
        }

        ASSERT_TRUE (done);
        EXPECT_FALSE (pieces->isResetting());
        const size_t histories = 2 * pieces->historyFloats();
        EXPECT_GE ((size_t) calls, histories / budget) << "each call zeroes at most its budget";

        size_t spare = 0;
        EXPECT_TRUE (pieces->continueReset (spare)) << "nothing left to do";

        const auto a = runMono (*whole, after, p);
        const auto b = runMono (*pieces, after, p);
        ASSERT_EQ (a.size(), b.size());
        EXPECT_TRUE (a == b) << "budget " << budget;
        EXPECT_GT (rms (a, 0, a.size()), 0.0);
    }
}

} // namespace
} // namespace vesk::test
