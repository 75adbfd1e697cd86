#include "EngineHarness.h"

#include "engine/EqResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace vesk;
using namespace vesk::test;

constexpr double fs = 48000.0;
constexpr int order = 9, fftSize = 512, hop = 128;
constexpr int delayHops = 20;
constexpr size_t latency = (size_t) (fftSize + delayHops * hop);

EngineParams wetOnly()
{
    return neutralWetParams (delayMsForHops (delayHops, order, fs));
}

// Runs the pair jointly (processStereo) in blocks, like the callback.
template <int Order>
void runJoint (EnginePair<Order>& pair, std::vector<float>& l, std::vector<float>& r, const EngineParams& p, int blockSize = 256)
{
    juce::ScopedNoDenormals noDenormals;

    for (size_t start = 0; start < l.size(); start += (size_t) blockSize)
    {
        pair.setParams (p);
        const auto n = (int) std::min ((size_t) blockSize, l.size() - start);
        Engine<Order>::processStereo (*pair.left, *pair.right, l.data() + start, r.data() + start, n);
    }
}

double amplitudeAt (const std::vector<float>& x, double frequency, size_t start, size_t length)
{
    double re = 0.0, im = 0.0;
    for (size_t i = start; i < start + length; ++i)
    {
        const double w = 2.0 * 3.14159265358979323846 * frequency * (double) i / fs;
        re += x[i] * std::cos (w);
        im += x[i] * std::sin (w);
    }
    return 2.0 * std::hypot (re, im) / (double) length;
}

TEST (StereoPairEngine, JointPathWithoutStereoEffectsMatchesPerChannelPath)
{
    EngineParams p;
    p.mix = 0.7f;
    p.feedback = 0.5f;
    p.drive = 0.6f;

    EnginePair<order> joint (fs), split (fs);
    joint.startWith (p);
    split.startWith (p);
    EXPECT_FALSE (joint.left->needsStereoStage());

    auto l1 = noise (20000, 1u), r1 = noise (20000, 2u);
    auto l2 = l1, r2 = r1;
    runJoint (joint, l1, r1, p);
    split.run (l2, r2, p, 256);
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
}

TEST (StereoPairEngine, LowLatencyDryAndRealignedHops)
{
    // Low latency at mix 0: both channels pass undelayed, bit-exact, on the joint path too.
    auto p = wetOnly();
    p.mix = 0.0f;
    p.width = 2.0f;
    EnginePair<order> pair (fs);
    pair.startWith (p, true);
    const auto a = noise (5000, 11u), b = noise (5000, 12u);
    auto l = a, r = b;
    for (size_t start = 0; start < l.size(); start += 300)
    {
        pair.setParams (p, true);
        const auto n = (int) std::min ((size_t) 300, l.size() - start);
        Engine<order>::processStereo (*pair.left, *pair.right, l.data() + start, r.data() + start, n);
    }
    EXPECT_EQ (l, a);
    EXPECT_EQ (r, b);

    // A right engine reset in another block is brought back into step by the left engine's next hop.
    pair.right->reset();
    pair.setParams (p);
    EXPECT_NE (pair.left->samplesUntilHop(), pair.right->samplesUntilHop());
    l.assign (200, 0.0f);
    r.assign (200, 0.0f);
    Engine<order>::processStereo (*pair.left, *pair.right, l.data(), r.data(), 200);
    EXPECT_EQ (pair.left->samplesUntilHop(), pair.right->samplesUntilHop());
}

TEST (StereoPairEngine, WidthTwoDoublesTheWetSide)
{
    auto p = wetOnly();
    p.width = 2.0f;
    EnginePair<order> pair (fs);
    pair.startWith (p);
    EXPECT_TRUE (pair.left->needsStereoStage());

    const auto a = noise (12000, 3u, 0.3f), b = noise (12000, 4u, 0.3f);
    auto l = a, r = b;
    runJoint (pair, l, r, p);

    std::vector<float> wantL (a.size()), wantR (a.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        const float m = 0.5f * (a[i] + b[i]), s = 0.5f * (a[i] - b[i]);
        wantL[i] = m + 2.0f * s;
        wantR[i] = m - 2.0f * s;
    }
    EXPECT_LT (maxDelayedError (l, wantL, latency), 2e-5);
    EXPECT_LT (maxDelayedError (r, wantR, latency), 2e-5);
}

TEST (StereoPairEngine, LanesPanAndNarrowTheWet)
{
    const auto a = noise (12000, 5u, 0.3f), b = noise (12000, 6u, 0.3f);
    std::vector<float> sum (a.size()), mid (a.size()), zero (a.size(), 0.0f);
    for (size_t i = 0; i < a.size(); ++i)
    {
        sum[i] = a[i] + b[i];
        mid[i] = 0.5f * sum[i];
    }

    {
        // Pan lane 1: every bin fully to the right; the moved part keeps L + R.
        const auto p = wetOnly();
        EnginePair<order> pair (fs);
        publishConstant (pair.left->binTableRing (vesk::BinTableRing::pan), 1.0f);
        pair.startWith (p);
        auto l = a, r = b;
        runJoint (pair, l, r, p);
        EXPECT_LT (maxDelayedError (l, zero, latency), 2e-5);
        EXPECT_LT (maxDelayedError (r, sum, latency), 2e-5);
    }
    {
        // Width lane 0: the wet is mono.
        const auto p = wetOnly();
        EnginePair<order> pair (fs);
        publishConstant (pair.left->binTableRing (vesk::BinTableRing::width), 0.0f);
        pair.startWith (p);
        auto l = a, r = b;
        runJoint (pair, l, r, p);
        EXPECT_LT (maxDelayedError (l, mid, latency), 2e-5);
        EXPECT_LT (maxDelayedError (r, mid, latency), 2e-5);
    }
}

TEST (DriveEngine, SilenceStaysExactlySilentWithDriveOn)
{
    auto p = wetOnly();
    p.drive = 1.0f;
    p.feedback = 0.6f;
    p.wetGain = 16.0f;
    auto e = makePreparedEngine<order> (fs);
    startWith (*e, p);
    const auto out = runMono (*e, std::vector<float> (30000, 0.0f), p);
    for (float y : out)
        ASSERT_EQ (y, 0.0f);
}

TEST (DriveEngine, LoudInputStaysFiniteAndBounded)
{
    auto p = wetOnly();
    p.drive = 1.0f;
    p.feedback = 0.95f;
    p.wetGain = 16.0f;
    auto e = makePreparedEngine<order> (fs);
    startWith (*e, p);
    const auto out = runMono (*e, noise (48000, 7u, 100.0f), p); // +40 dB
    ASSERT_TRUE (allFinite (out));
    // Mix 1: the dry leak is cos (pi/2) in single precision; the driven wet stays within the shaper's range.
    double peak = 0.0;
    for (float y : out)
        peak = std::max (peak, (double) std::abs (y));
    EXPECT_LT (peak, 0.31 + 100.0 * 1e-6);
}

TEST (OutputEqEngine, AppliesTheTableToTheWetOnly)
{
    // A broad +6 dB bell centred on a bin: a steady sine there comes out 6 dB louder, in both phase modes.
    const double f0 = 20 * fs / fftSize; // 1875 Hz, bin 20
    const float freqs[3] = { 150.0f, (float) f0, 6000.0f };
    const float gains[3] = { 0.0f, 6.0f, 0.0f };
    const int types[3] = { 0, 0, 0 };
    const float slopes[3] = { 0.5f, 0.0f, 0.5f };

    auto p = wetOnly();
    p.eqGainDb[1] = 6.0f;
    const auto in = sine (24000, f0, fs, 0.25f);
    const size_t start = 12000, length = 11520; // whole periods of bin 20

    for (bool linear : { true, false })
    {
        auto e = makePreparedEngine<order> (fs);
        e->writeEqTable (freqs, gains, types, slopes, linear);
        startWith (*e, p);
        const auto out = runMono (*e, in, p);
        const double expected = 0.25 * eqCascadeMagnitude (types, gains, freqs, slopes, f0, fs / fftSize);
        EXPECT_NEAR (amplitudeAt (out, f0, start, length), expected, 0.005 * expected) << linear;
    }

    // The same table with every gain of the block at 0 is not applied.
    auto flat = wetOnly();
    auto withTable = makePreparedEngine<order> (fs);
    withTable->writeEqTable (freqs, gains, types, slopes, true);
    auto without = makePreparedEngine<order> (fs);
    startWith (*withTable, flat);
    startWith (*without, flat);
    EXPECT_EQ (runMono (*withTable, in, flat), runMono (*without, in, flat));
}

TEST (OutputEqEngine, DynamicBandDucksBurstsOnly)
{
    const double f = 16 * fs / fftSize; // 1500 Hz, bin 16
    const float freqs[3] = { 150.0f, (float) f, 6000.0f };
    const int types[3] = { 0, 0, 0 };
    const float slopes[3] = { 0.5f, 0.5f, 0.5f };
    const float dyns[3] = { 0.0f, -12.0f, 0.0f };

    auto p = wetOnly();
    p.eqDynDb[1] = -12.0f;
    auto e = makePreparedEngine<order> (fs);
    e->writeDynamicEqTable (types, freqs, slopes, dyns);
    startWith (*e, p);

    // 6 s steady (the slow average settles with 0.7 s), then 12 dB louder.
    const size_t step = 288000;
    auto in = sine (step + 24000, f, fs, 0.05f);
    for (size_t i = step; i < in.size(); ++i)
        in[i] *= 4.0f;
    const auto out = runMono (*e, in, p);

    const size_t period = 3840; // whole periods of bin 16 (1500 Hz at 48 kHz: 32 samples)
    const double steady = amplitudeAt (out, f, step - period, period);
    EXPECT_NEAR (20.0 * std::log10 (steady / 0.05), 0.0, 0.1); // a steady signal is left alone

    // Once the louder signal has reached the output: its peak is lowered by the full 12 dB.
    const double burst = amplitudeAt (out, f, step + latency + 2400, 1920);
    EXPECT_NEAR (20.0 * std::log10 (burst / 0.2), -12.0, 1.0);
}

TEST (DisplaySpectraEngine, FollowWhileDisplayActiveAndHoldOtherwise)
{
    auto p = wetOnly();
    auto e = makePreparedEngine<order> (fs);
    startWith (*e, p);
    e->setDisplayActive (true);
    runMono (*e, sine (20000, 1000.0, fs, 0.5f), p);

    const int point = (int) std::lround (127.0 * std::log (1000.0 / 20.0) / std::log (1000.0));
    float in[128], out[128];
    e->getInputSpectrum().copyTo (in);
    e->getOutputSpectrum().copyTo (out);
    EXPECT_GT (in[point], 1.0f);
    EXPECT_GT (out[point], 1.0f);
    EXPECT_LT (in[point + 20], 0.01f * in[point]);

    // With the display closed the spectra keep their last values.
    e->setDisplayActive (false);
    runMono (*e, noise (10000, 9u), p);
    for (int i = 0; i < 128; ++i)
    {
        EXPECT_EQ (e->getInputSpectrum().get (i), in[i]);
        EXPECT_EQ (e->getOutputSpectrum().get (i), out[i]);
    }
}

} // namespace
