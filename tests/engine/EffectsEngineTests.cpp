#include "EngineHarness.h"
#include "EngineSoak.h"

#include "support/EngineAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

using vesk::test::EngineAccess;

namespace
{
using namespace vesk;
using namespace vesk::test;

constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;

/** Amplitude of the component at hz in x[start .. start + length) (Goertzel, normalised to a sine's amplitude). */
double toneAmplitude (const std::vector<float>& x, double hz, size_t start, size_t length)
{
    const double w = 2.0 * pi * hz / fs;
    const double c = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;

    for (size_t i = start; i < start + length && i < x.size(); ++i)
    {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }

    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2.0 * std::sqrt (std::max (power, 0.0)) / (double) length;
}

std::vector<float> twoTones (size_t length, double f1, double f2, float amplitude = 0.25f)
{
    auto a = sine (length, f1, fs, amplitude);
    const auto b = sine (length, f2, fs, amplitude);

    for (size_t i = 0; i < length; ++i)
        a[i] += b[i];

    return a;
}

/** Power of every bin of a Hann-windowed DFT of x (x.size() / 2 + 1 bins). */
std::vector<double> hannBinPowers (const std::vector<float>& x)
{
    const size_t n = x.size();
    std::vector<double> power (n / 2 + 1);

    for (size_t k = 0; k < power.size(); ++k)
    {
        double re = 0.0, im = 0.0;

        for (size_t i = 0; i < n; ++i)
        {
            const double phase = 2.0 * pi * (double) (k * i % n) / (double) n;
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) n);
            re += w * x[i] * std::cos (phase);
            im -= w * x[i] * std::sin (phase);
        }

        power[k] = re * re + im * im;
    }

    return power;
}

double largestStep (const std::vector<float>& y, size_t from, size_t to)
{
    double worst = 0.0;

    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, y.size()); ++i)
        worst = std::max (worst, (double) std::abs (y[i] - y[i - 1]));

    return worst;
}

//==============================================================================
TEST (EffectsEngine, SpeedLaneAtUnityMatchesTheOutputWithoutIt)
{
    for (int mode : { 0, 1 })
    {
        auto plain = makePreparedEngine<9> (fs);
        auto sped = makePreparedEngine<9> (fs);

        EngineParams p;
        p.mix = 1.0f;
        p.feedback = 0.6f;
        p.delayMs = 120.0f;
        p.speedMode = mode;
        p.speedGears = 0;
        startWith (*plain, p);
        startWith (*sped, p);

        const auto in = noise ((size_t) fs, 777u);

        // Unity (and within 0.02 of it): the speed read never mixes in.
        publishTable (sped->binTableRing (vesk::BinTableRing::speed), [] (auto& slot)
                      {
            for (size_t k = 0; k < slot.size(); ++k)
                slot[k] = k % 3 == 0 ? 1.0f : (k % 3 == 1 ? 1.015f : 0.99f); });

        const auto a = runMono (*plain, in, p);
        const auto b = runMono (*sped, in, p);
        EXPECT_EQ (maxDelayedError (b, a, 0), 0.0) << "mode " << mode;

        // After playing at twice the speed, back at unity the output settles onto the plain one.
        publishConstant (sped->binTableRing (vesk::BinTableRing::speed), 2.0f);
        const auto a2 = runMono (*plain, in, p);
        const auto b2 = runMono (*sped, in, p);
        EXPECT_GT (maxDelayedError (b2, a2, 0), 1e-3) << "the lane did act";

        publishConstant (sped->binTableRing (vesk::BinTableRing::speed), 1.0f);
        const auto a3 = runMono (*plain, in, p);
        const auto b3 = runMono (*sped, in, p);
        EXPECT_LT (maxDelayedError (b3, a3, 0, (size_t) (0.5 * fs)), 1e-6) << "mode " << mode;
    }
}

TEST (EffectsEngine, SpeedZeroFadesThoseBinsOutOfTheWet)
{
    for (int mode : { 0, 1 })
    {
        auto e = makePreparedEngine<10> (fs);
        EngineParams p;
        p.mix = 1.0f;
        p.feedback = 0.5f;
        p.delayMs = 100.0f;
        p.dlyShift = 1.0f;
        p.speedMode = mode;
        startWith (*e, p);

        // Bins 15..30 (703 .. 1406 Hz at 46.875 Hz per bin) stop; the rest play at unity.
        publishTable (e->binTableRing (vesk::BinTableRing::speed), [] (auto& slot)
                      {
            for (size_t k = 0; k < slot.size(); ++k)
                slot[k] = (k >= 15 && k <= 30) ? 0.0f : 1.0f; });

        const double stopped = 1031.25, playing = 3000.0; // bin 22 and bin 64
        const auto in = twoTones ((size_t) (2 * fs), stopped, playing);
        const auto out = runMono (*e, in, p);

        const size_t from = (size_t) fs, len = (size_t) (0.5 * fs);
        EXPECT_LT (toneAmplitude (out, stopped, from, len), 1e-3) << mode;
        EXPECT_GT (toneAmplitude (out, playing, from, len), 0.2) << mode;
    }
}

TEST (EffectsEngine, KeyLockWithAnIdentityMapLeavesTheTailUnchanged)
{
    auto plain = makePreparedEngine<10> (fs);
    auto locked = makePreparedEngine<10> (fs);

    EngineParams p;
    p.mix = 1.0f;
    p.feedback = 0.8f;
    p.delayMs = 80.0f;
    startWith (*plain, p);

    EngineParams q = p;
    q.keyLock = 1.0f;
    q.keyGlide = 0.3f;
    startWith (*locked, q);
    locked->writeScaleMap (0, 1, -1.0); // no bin is near enough to a degree: every bin stays

    auto in = noise ((size_t) fs, 99u);
    in.resize (2 * in.size(), 0.0f); // and the tail on its own
    const auto plainOut = runMono (*plain, in, p);
    const auto lockedOut = runMono (*locked, in, q);

    double worst = 0.0, largest = 0.0;

    for (size_t i = 0; i < plainOut.size(); ++i)
    {
        worst = std::max (worst, (double) std::abs (plainOut[i] - lockedOut[i]));
        largest = std::max (largest, (double) std::abs (plainOut[i]));
    }

    EXPECT_GT (largest, 0.1);
    EXPECT_LT (worst, 1e-5 * largest);
}

TEST (EffectsEngine, KeyLockPullsAToneBetweenNotesOntoTheScale)
{
    // 2048 points at 48 kHz: 23.4375 Hz per bin. A tone at 422 Hz (bin 18, between G# and A) and C major:
    // the repeats move to A 440 (bin 19).
    auto measure = [] (float keyLock)
    {
        auto e = makePreparedEngine<11> (fs);
        EngineParams p;
        p.mix = 1.0f;
        p.feedback = 0.9f;
        p.delayMs = delayMsForHops (10, 11, fs);
        p.dlyShift = 1.0f;
        p.keyLock = keyLock;
        startWith (*e, p);
        e->writeScaleMap (0, 1, 2.0);

        auto in = sine ((size_t) (0.4 * fs), 421.875, fs, 0.5f);
        in.resize ((size_t) (1.5 * fs), 0.0f);
        runMono (*e, in, p);

        // Energy of bins 18 and 19 over the whole tail.
        double e18 = 0.0, e19 = 0.0;

        for (int r = 0; r < historyRows (*e); ++r)
        {
            const auto row = (size_t) r * (size_t) e->numBins * 2;
            e18 += std::hypot (EngineAccess::tailHist (*e)[row + 36], EngineAccess::tailHist (*e)[row + 37]);
            e19 += std::hypot (EngineAccess::tailHist (*e)[row + 38], EngineAccess::tailHist (*e)[row + 39]);
        }

        return std::make_pair (e18, e19);
    };

    const auto off = measure (0.0f);
    const auto on = measure (1.0f);
    EXPECT_GT (off.first, 1.5 * off.second); // the window's main lobe puts some of the tone into bin 19
    EXPECT_GT (on.second, 10.0 * on.first);
}

TEST (EffectsEngine, KeyGlideSetsHowFastTheLockPullsATone)
{
    // A steady tone at bin 18 and C major, with no feedback: each hop's tail row is the input's
    // spectrum with the lock applied, and what the lock leaves at bin 18 follows 1 - the retune amount,
    // which glides toward the lock with 1.5 g^2 + 15 ms (give or take the rescaling that keeps the
    // energy from growing); with no glide it is there at once.
    constexpr int hops = (int) (3.0 * fs) / Engine<11>::hopSize; // fewer than the history's rows
    auto leftAtBin18 = [] (float glide)
    {
        auto e = makePreparedEngine<11> (fs);
        EngineParams p;
        p.mix = 1.0f;
        p.feedback = 0.0f;
        p.delayMs = delayMsForHops (2, 11, fs);
        p.dlyShift = 1.0f;
        p.keyLock = 1.0f;
        p.keyGlide = glide;
        startWith (*e, p);
        e->writeScaleMap (0, 1, 2.0);
        runMono (*e, sine ((size_t) hops * Engine<11>::hopSize, 421.875, fs, 0.5f), p);

        std::vector<double> byHop;

        for (int r = 0; r < hops; ++r)
        {
            const auto row = (size_t) r * (size_t) e->numBins * 2;
            byHop.push_back (std::hypot (EngineAccess::tailHist (*e)[row + 36], EngineAccess::tailHist (*e)[row + 37]));
        }

        return byHop;
    };

    const auto slow = leftAtBin18 (1.0f);
    const int from = 10, to = from + (int) (1.5 * fs / Engine<11>::hopSize);
    const double seconds = (double) (to - from) * Engine<11>::hopSize / fs;
    ASSERT_GT (slow[(size_t) from], 1.0);
    EXPECT_NEAR (-seconds / std::log (slow[(size_t) to] / slow[(size_t) from]), 1.515, 0.12);

    const auto fast = leftAtBin18 (0.0f);
    EXPECT_LT (fast[(size_t) from], 1.0e-3 * slow[(size_t) from]);
}

TEST (EffectsEngine, ShimmerOctaveUpMovesTheDelayedEnergyAnOctaveHigher)
{
    // A steady 440 Hz tone through a 100 ms delay, all wet: the power spectrum of the last 2048 output
    // samples (23.4375 Hz a bin) with the shimmer off and fully on.
    auto outputPower = [] (float shimmer)
    {
        auto e = makePreparedEngine<11> (fs);
        EngineParams p;
        p.mix = 1.0f;
        p.feedback = 0.0f;
        p.delayMs = 100.0f;
        p.dlyShift = 1.0f;
        p.shimmer = shimmer;
        p.shimmerRatio = 2.0f;
        p.formantRatio = 2.0f;
        startWith (*e, p);

        const auto out = runMono (*e, sine ((size_t) fs, 440.0, fs, 0.5f), p);
        return hannBinPowers (std::vector<float> (out.end() - 2048, out.end()));
    };

    const auto plain = outputPower (0.0f);
    const auto shifted = outputPower (1.0f);
    auto energy = [] (const std::vector<double>& power, int from, int to)
    { return std::accumulate (power.begin() + from, power.begin() + to + 1, 0.0); };

    // 80 % of each delayed bin is the shifted spectrum: what stays at 440 Hz is a fifth of the tone (4 %
    // of its energy), the rest sits around 880 Hz, and nothing lands anywhere else.
    const double fundamental = energy (shifted, 14, 24), octave = energy (shifted, 32, 43);
    EXPECT_LT (energy (plain, 32, 43), 1.0e-6 * energy (plain, 14, 24));
    EXPECT_NEAR (fundamental / energy (plain, 14, 24), 0.04, 0.01);
    EXPECT_GT (octave, 0.25 * fundamental);
    EXPECT_GT (octave + fundamental, 0.99 * energy (shifted, 0, 1024));

    const auto peakAbove = std::max_element (shifted.begin() + 25, shifted.end()) - shifted.begin();
    EXPECT_NEAR ((double) peakAbove * fs / 2048.0, 880.0, fs / 2048.0);
}

//==============================================================================
struct FadeCase
{
    const char* name;
    std::function<void (EngineParams&, Engine<10>&, bool)> set;
};

TEST (EffectsEngine, EveryEffectFadesInAndOutWithoutAClick)
{
    const FadeCase cases[] = {
        { "shimmer", [] (EngineParams& p, Engine<10>&, bool on)
          { p.shimmer = on ? 1.0f : 0.0f; } },
        { "drive", [] (EngineParams& p, Engine<10>&, bool on)
          { p.drive = on ? 1.0f : 0.0f; } },
        { "diffuse", [] (EngineParams& p, Engine<10>&, bool on)
          { p.diffuse = on ? 1.0f : 0.0f; } },
        { "drift", [] (EngineParams& p, Engine<10>&, bool on)
          { p.drift = on ? 1.0f : 0.0f; } },
        { "motion", [] (EngineParams& p, Engine<10>&, bool on)
          { p.motion = on ? 1.0f : 0.0f; } },
        { "reverse", [] (EngineParams& p, Engine<10>&, bool on)
          { p.revMix = on ? 1.0f : 0.0f; } },
        { "cut", [] (EngineParams& p, Engine<10>&, bool on)
          { p.loCutHz = on ? 900.0f : 20.0f; p.hiCutHz = on ? 2000.0f : 20000.0f; } },
        { "key lock", [] (EngineParams& p, Engine<10>& e, bool on)
          {
              p.keyLock = on ? 1.0f : 0.0f;
              p.keyGlide = 0.2f;
              e.writeScaleMap (0, 1, 2.0);
          } },
        { "play the tail", [] (EngineParams& p, Engine<10>& e, bool on)
          {
              p.tailPlay = 1.0f;
              p.heldNoteLevel[9] = on ? 1.0f : 0.0f;
              e.writeNoteMap (1 << 9);
          } },
        { "speed lane", [] (EngineParams& p, Engine<10>& e, bool on)
          {
              p.speedMode = 0;
              if (on)
                  publishConstant (e.binTableRing (vesk::BinTableRing::speed), -0.5f);
              else
                  e.binTableRing (vesk::BinTableRing::speed).publishNull();
          } },
        { "level lane", [] (EngineParams&, Engine<10>& e, bool on)
          {
              if (on)
                  publishConstant (e.binTableRing (vesk::BinTableRing::level), 0.2f);
              else
                  e.binTableRing (vesk::BinTableRing::level).publishNull();
          } },
    };

    const size_t second = (size_t) fs;
    const auto in = twoTones (4 * second, 452.0, 1290.0);

    for (const auto& c : cases)
    {
        auto e = makePreparedEngine<10> (fs);
        EngineParams p;
        p.mix = 1.0f;
        p.feedback = 0.7f;
        p.delayMs = 90.0f;
        c.set (p, *e, false);
        startWith (*e, p);

        std::vector<float> out;
        auto run = [&] (size_t from, size_t to)
        {
            const std::vector<float> part (in.begin() + (long) from, in.begin() + (long) to);
            const auto y = runMono (*e, part, p, 256);
            out.insert (out.end(), y.begin(), y.end());
        };

        run (0, second);
        c.set (p, *e, true);
        run (second, 2 * second);
        c.set (p, *e, false);
        run (2 * second, 4 * second);

        ASSERT_TRUE (allFinite (out)) << c.name;

        const size_t edge = second / 10;
        const double steady = std::max ({ largestStep (out, second - 3 * edge, second - edge),
                                          largestStep (out, 2 * second - 3 * edge, 2 * second - edge),
                                          largestStep (out, 4 * second - 3 * edge, 4 * second) });
        const double onEdge = largestStep (out, second - edge, second + edge);
        const double offEdge = largestStep (out, 2 * second - edge, 2 * second + edge);

        EXPECT_GT (steady, 0.0) << c.name;
        EXPECT_LT (onEdge, 2.0 * steady) << c.name;
        EXPECT_LT (offEdge, 2.0 * steady) << c.name;
    }
}

//==============================================================================
TEST (EffectsEngine, SoakAtHighFeedbackWithShimmerDriveAndDiffusionStaysBounded)
{
    // Fifteen seconds of each size here; bench/engine_soak plays a minute.
    const EngineSoakResult results[] = { soakEngine<11> (15.0), soakEngine<9> (15.0) };
    const char* const sizes[] = { "2048 points", "512 points" };

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (results[i].finite) << sizes[i];
        EXPECT_LT (results[i].peak, engineSoakPeakBound) << sizes[i];
        EXPECT_LT (results[i].lastRms, engineSoakTailRmsBound) << sizes[i];
    }
}

TEST (LoopEnergyBound, ScalesOnlyWhatGoesAboveTheCeilingAndFollowsAnOrdinaryLoopsDecay)
{
    LoopEnergyBound b;
    b.noteInput (2.0f, 0.9f);
    const float ceiling = LoopEnergyBound::headroom * 2.0f;

    struct Case
    {
        float input, loop, expected;
    };

    const Case cases[] = {
        { 2.0f, 0.0f, 1.0f }, // nothing fed back
        { 2.0f, ceiling - 2.0f, 1.0f }, // just at the ceiling
        { 2.0f, 4.0f * (ceiling - 2.0f), 0.5f }, // four times the room: half the amplitude
        { 2.0f, std::numeric_limits<float>::infinity(), 0.0f },
        { 2.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    for (const auto& c : cases)
    {
        b.forgetTail(); // this ceiling alone
        EXPECT_NEAR (b.loopScale (c.input, c.loop), c.expected, 1.0e-6f) << c.loop;
    }

    // The input energy is peak-held and falls by the decay per hop; frozen (decay 1) it holds.
    b.noteInput (0.0f, 0.5f);
    EXPECT_FLOAT_EQ (b.inputPeak, 1.0f);
    b.noteInput (0.5f, 0.25f);
    EXPECT_FLOAT_EQ (b.inputPeak, 0.5f);
    b.noteInput (0.0f, 1.0f);
    EXPECT_FLOAT_EQ (b.inputPeak, 0.5f);
    b.noteInput (std::numeric_limits<float>::infinity(), 1.0f);
    EXPECT_FLOAT_EQ (b.inputPeak, 0.5f) << "a non-finite input is ignored";

    // An ordinary loop at feedback g with a longest delay of D hops keeps g^2 of its energy per pass.
    EXPECT_NEAR (std::pow (LoopEnergyBound::decayPerHop (0.95f, 40.0f), 40.0f), 0.9025f, 1.0e-4f);
    EXPECT_FLOAT_EQ (LoopEnergyBound::decayPerHop (1.0f, 40.0f), 1.0f);
    EXPECT_FLOAT_EQ (LoopEnergyBound::decayPerHop (0.0f, 40.0f), 0.0f);
}

TEST (LoopEnergyBound, OnceItsInputStopsALoopCannotRiseAboveTheTailItsInputBrought)
{
    // Hop by hop, with an ordinary loop's decay of 0.95 per hop.
    constexpr float decay = 0.95f;
    LoopEnergyBound b;
    b.reset();

    auto hop = [&b] (float input, float loop)
    {
        b.noteInput (input, decay);
        return b.loopScale (input, loop);
    };

    // Input and loop accumulating: nothing is scaled; the tail held is 1 + 5.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (hop (1.0f, (float) i * 0.5f + 0.5f), 1.0f);

    EXPECT_FLOAT_EQ (b.tailPeak, 6.0f);

    // The input stops. An ordinary loop decays faster than the held tail and is never scaled.
    float held = 6.0f;

    for (int i = 0; i < 20; ++i)
    {
        held *= decay;
        EXPECT_EQ (hop (0.0f, 6.0f * std::pow (0.9f, (float) i)), 1.0f) << i;
        EXPECT_NEAR (b.tailPeak, held, held * 1.0e-5f) << "without input the held tail only falls";
    }

    // A loop that gains 50 % per hop on its own is held to tailHeadroom times the falling tail.
    float loop = 6.0f;

    for (int i = 0; i < 40; ++i)
    {
        loop *= 1.5f;
        held *= decay;
        const float s = hop (0.0f, loop);
        EXPECT_LE (loop * s * s, LoopEnergyBound::tailHeadroom * held * 1.0001f) << i;
    }

    EXPECT_LT (b.tailPeak, 1.0f);

    // Quiet input far below the tail (under inputShare) does not lift it.
    const float before = b.tailPeak;
    hop (before * 1.0e-5f, 1.0f);
    EXPECT_LE (b.tailPeak, before);

    // Frozen (decay 1) the held tail stays; a loop that was not followed starts afresh.
    b.noteInput (0.0f, 1.0f);
    const float frozen = b.tailPeak;
    b.noteInput (0.0f, 1.0f);
    EXPECT_EQ (b.tailPeak, frozen);
    b.noteInput (1.0f, 1.0f); // (the input ceiling far away)
    b.forgetTail();
    EXPECT_EQ (b.loopScale (0.0f, 50.0f), 1.0f) << "the first hop followed sets the tail";
    EXPECT_FLOAT_EQ (b.tailPeak, 50.0f);
    EXPECT_LT (b.loopScale (0.0f, 500.0f), 1.0f);
}

TEST (LoopEnergyBound, AFrozenLoopThatGainsOnItsOwnFallsOnceTheBoundHasToHoldIt)
{
    // 10 ms hops: 60 dB over frozenFallSeconds.
    const float fall = LoopEnergyBound::frozenFallPerHop (0.01);
    const auto hopsPerFall = (int) std::lround (LoopEnergyBound::frozenFallSeconds / 0.01);
    EXPECT_NEAR (std::pow ((double) fall, (double) hopsPerFall), 1.0e-6, 1.0e-8);
    EXPECT_FLOAT_EQ (LoopEnergyBound::frozenFallPerHop (0.0), 1.0f);

    LoopEnergyBound b;
    b.reset();

    // Frozen: an ordinary loop's decay is 1. The input brings the tail to 2.
    auto frozenHop = [&b, fall] (float input, float loop)
    {
        b.noteInput (input, 1.0f, fall);
        return b.loopScale (input, loop);
    };

    EXPECT_EQ (frozenHop (1.0f, 1.0f), 1.0f);
    ASSERT_FLOAT_EQ (b.tailPeak, 2.0f);

    // A frozen loop that stays under its ceilings is never touched, and the ceilings hold.
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ (frozenHop (0.0f, 3.0f), 1.0f) << i;

    EXPECT_FLOAT_EQ (b.tailPeak, 2.0f);
    EXPECT_FALSE (b.frozenHeld);

    // A loop that gains on its own reaches the tail ceiling (2 x 2): from the next hop on the
    // ceilings fall by the frozen fall per hop, and the loop with them, for as long as the freeze lasts.
    EXPECT_LT (frozenHop (0.0f, 100.0f), 1.0f);
    EXPECT_TRUE (b.frozenHeld);
    float held = 2.0f;

    for (int i = 0; i < hopsPerFall; ++i)
    {
        held *= fall;
        const float loop = 100.0f;
        const float s = frozenHop (0.0f, loop);
        ASSERT_NEAR (b.tailPeak, held, held * 1.0e-4f) << i;
        ASSERT_LE (loop * s * s, LoopEnergyBound::tailHeadroom * held * 1.0001f) << i;
    }

    EXPECT_NEAR (b.tailPeak, 2.0e-6f, 1.0e-8f) << "60 dB in frozenFallSeconds";
    EXPECT_NEAR (b.inputPeak, 1.0e-6f, 1.0e-8f) << "the input ceiling falls with it";

    // Released: the ordinary loop's decay again, and a new freeze holds until the bound acts again.
    b.noteInput (0.0f, 0.5f, 1.0f);
    EXPECT_FALSE (b.frozenHeld);
    EXPECT_NEAR (b.tailPeak, 1.0e-6f, 1.0e-8f);
    frozenHop (0.0f, 0.0f);
    EXPECT_NEAR (b.tailPeak, 1.0e-6f, 1.0e-8f);

    // A hop without the bound (shimmer off) ends the fall as well.
    frozenHop (0.0f, 100.0f);
    EXPECT_TRUE (b.frozenHeld);
    b.forgetTail();
    EXPECT_FALSE (b.frozenHeld);
}

TEST (EffectsEngine, ShimmerLoopThatGainsEnergyStaysBoundedAndDecaysOnceItsInputStops)
{
    // Two octaves up at feedback 0.95 every pass carries more energy than the last; before the bound
    // the engine reached 1e13 within seconds and then NaN. Now the tail stays bounded, finite, and
    // decays after the burst like an ordinary loop at that feedback. Frozen, an ordinary loop would
    // hold, but this one gains on its own: once the bound has to hold it, it falls while still frozen.
    for (bool freeze : { false, true })
    {
        auto e = makePreparedEngine<9> (fs);
        EngineParams p;
        p.mix = 1.0f;
        p.feedback = 0.95f;
        p.delayMs = 400.0f;
        p.shimmer = 1.0f;
        p.shimmerRatio = 4.0f;
        startWith (*e, p);

        const size_t second = (size_t) fs;
        auto in = noise (second, 99u, 0.25f);
        in.resize (30 * second, 0.0f);

        std::vector<float> out;
        out.reserve (in.size());

        for (size_t start = 0; start < in.size(); start += 512)
        {
            auto q = p;
            q.freeze = freeze && start >= 2 * second && start < 12 * second ? 1 : 0;
            const std::vector<float> part (in.begin() + (long) start, in.begin() + (long) std::min (in.size(), start + 512));
            const auto y = runMono (*e, part, q, 512);
            out.insert (out.end(), y.begin(), y.end());
        }

        ASSERT_TRUE (allFinite (out));
        EXPECT_GT (EngineAccess::loopBound (*e).limitedHops, 0);

        double loudest = 0.0;

        for (size_t w = 0; w + 2 * second <= out.size(); w += 2 * second)
            loudest = std::max (loudest, rms (out, w, 2 * second));

        const double last = rms (out, out.size() - 2 * second, 2 * second);
        EXPECT_LT (loudest, 8.0) << "bounded";
        EXPECT_LT (20.0 * std::log10 (last / loudest), freeze ? -12.0 : -20.0) << "decays after the input (and the freeze) stop";

        if (freeze)
        {
            // It used to sit on the bound's ceiling for the whole freeze (0 dB between these two).
            const double frozenStart = rms (out, 2 * second, 2 * second), frozenEnd = rms (out, 10 * second, 2 * second);
            EXPECT_LT (20.0 * std::log10 (frozenEnd / frozenStart), -30.0) << "falls while frozen";
        }

        EXPECT_TRUE (allFinite (runMono (*e, std::vector<float> (second, 0.0f), p))) << "what the tail still holds";
    }
}

} // namespace
