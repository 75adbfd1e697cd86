#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace vesk::test
{
namespace
{

template <typename T>
T elementOf (const EngineParams& p, const EngineFieldInfo& f, int i)
{
    T v;
    std::memcpy (&v, reinterpret_cast<const char*> (&p) + f.offset + (size_t) i * sizeof (T), sizeof (T));
    return v;
}

template <typename T>
void setElement (EngineParams& p, const EngineFieldInfo& f, int i, T v)
{
    std::memcpy (reinterpret_cast<char*> (&p) + f.offset + (size_t) i * sizeof (T), &v, sizeof (T));
}

/** The block that plays the reverse's forward half and nothing else: Reflect read from the input
    history at the total anchor, all of the wet, the position a quarter into the forward half, where
    both heads play forward with weights that add to one. */
EngineParams reflectedForwardParams (float lengthBeats, float beatsPerSecond)
{
    auto p = neutralWetParams (400.0f);
    p.revMix = 1.0f;
    p.revMode = 1;
    p.revLaw = 0;
    p.revAnchor = 1;
    p.revSource = 0;
    p.revLengthBeats = lengthBeats;
    p.revBeatsPerSecond = beatsPerSecond;
    p.revPosBeats = 1.25f * lengthBeats;
    return p;
}

/** How many hops late the forward half of the reverse plays an impulse, with the engine's block p as
    it is (blocks of one hop keep the heads where p's position puts them); -1 when no copy of it
    stands out. An impulse played d hops late comes out N + d H samples after it. */
template <int Order>
int forwardReverseHops (Engine<Order>& e, const EngineParams& p)
{
    constexpr int N = Engine<Order>::fftSize, H = Engine<Order>::hopSize;
    const int rows = historyRows (e);
    const auto at = (size_t) (4 * H);
    const auto out = runMono (e, impulse (at + (size_t) (N + rows * H), at), p, H);
    size_t loudest = 0;

    for (size_t i = 0; i < out.size(); ++i)
        if (std::abs (out[i]) > std::abs (out[loudest]))
            loudest = i;

    const auto lag = (long) loudest - (long) at - N;

    if (std::abs (out[loudest]) < 0.5f || lag % H != 0)
        return -1;

    return (int) (lag / H);
}

/** The hops between the two loudest echoes of an impulse that the Speed lane plays at double speed in
    Loop mode (a bin's loop spans the range behind its delay, and the two heads half a loop apart read
    the impulse every quarter of it); -1 when they are not whole hops apart. */
template <int Order>
int loopEchoSpacingHops (Engine<Order>& e, EngineParams p, double sampleRate)
{
    constexpr int N = Engine<Order>::fftSize, H = Engine<Order>::hopSize;
    p.delayMs = delayMsForHops (10, Order, sampleRate);
    p.speedMode = 0;
    p.speedGears = 0;
    publishConstant (e.binTableRing (BinTableRing::speed), 2.0f);
    startWith (e, p);
    const auto at = (size_t) (8 * H);
    const auto out = runMono (e, impulse (at + (size_t) (N + historyRows (e) * H), at), p, H);
    e.binTableRing (BinTableRing::speed).publishNull();

    // The loudest sample, then the loudest more than a frame away from it (the delay is 10 hops).
    const auto loudestOutside = [&out] (size_t skip, size_t span)
    {
        size_t best = 0;
        float level = -1.0f;

        for (size_t i = 0; i < out.size(); ++i)
        {
            if ((i + span < skip || i > skip + span) && std::abs (out[i]) > level)
            {
                best = i;
                level = std::abs (out[i]);
            }
        }

        return best;
    };
    const auto first = loudestOutside (out.size() + (size_t) N, 0);
    const auto second = loudestOutside (first, (size_t) N);
    const auto apart = (long) std::max (first, second) - (long) std::min (first, second);
    return apart % H == 0 ? (int) (apart / H) : -1;
}

/** fn (engine) for a prepared engine of the order (9, 10 or 11) at the rate. */
template <typename Fn>
int withPreparedEngine (int order, double sampleRate, Fn&& fn)
{
    if (order == 9)
        return fn (*makePreparedEngine<9> (sampleRate));

    if (order == 10)
        return fn (*makePreparedEngine<10> (sampleRate));

    return fn (*makePreparedEngine<11> (sampleRate));
}

TEST (EngineParams, TheBlockIsItsFieldsInTheirOrderInFourByteEntries)
{
    // Each field follows the last one; a field of four-byte elements starts an entry, flags share one,
    // and the block ends with the entry of its last field.
    size_t end = 0;

    for (const auto& f : engineFields)
    {
        SCOPED_TRACE (f.name);
        ASSERT_TRUE (f.elementBytes == 4 || (f.elementBytes == 1 && f.count == 1));
        const size_t expected = f.elementBytes == 4 ? (end + 3) / 4 * 4 : end;
        EXPECT_EQ (f.offset, expected);
        end = f.offset + f.elementBytes * (size_t) f.count;
    }

    EXPECT_EQ (sizeof (EngineParams), (end + 3) / 4 * 4);
    EXPECT_EQ (numEngineParamEntries * 4, (int) sizeof (EngineParams));
    EXPECT_EQ (offsetof (EngineParams, modMatrix) + sizeof (float) * (size_t) numModAmounts, offsetof (EngineParams, lfo1Sync));
}

TEST (EngineParams, EveryFieldIsForcedIntoItsRange)
{
    // Below, inside and above each field's range, element by element; a field copied as it is keeps
    // any value.
    auto e = makePreparedEngine<10> (44100.0);

    for (const auto& f : engineFields)
    {
        for (int i = 0; i < f.count; ++i)
        {
            SCOPED_TRACE (testing::Message() << f.name << "[" << i << "]");

            if (f.isFloat)
            {
                const float lo = std::isfinite (f.lo) ? f.lo : -1.0e6f;
                const float hi = std::isfinite (f.hi) ? f.hi : 1.0e6f;
                const float inside = std::isfinite (f.lo) && std::isfinite (f.hi) ? 0.5f * (f.lo + f.hi) : 0.5f * (lo + hi) + 0.25f;

                for (const float v : { lo - 1.0f, inside, hi + 1.0f })
                {
                    EngineParams p;
                    setElement (p, f, i, v);
                    e->setParams (p);
                    EXPECT_EQ (elementOf<float> (e->clampedParams(), f, i), std::clamp (v, f.lo, f.hi)) << "from " << v;
                }
            }
            else if (f.elementBytes == 4)
            {
                const bool clamped = f.range == engineRange::Kind::whole;

                for (const int v : { -5, 1, 9 })
                {
                    EngineParams p;
                    setElement (p, f, i, (int32_t) v);
                    e->setParams (p);
                    const int expected = clamped ? std::clamp (v, (int) f.lo, (int) f.hi) : v;
                    EXPECT_EQ (elementOf<int32_t> (e->clampedParams(), f, i), expected) << "from " << v;
                }
            }
            else
            {
                EngineParams p;
                setElement (p, f, i, (uint8_t) 7);
                e->setParams (p);
                EXPECT_EQ (elementOf<uint8_t> (e->clampedParams(), f, i), 7);
            }
        }
    }
}

TEST (EngineParams, EveryNonFiniteFloatTakesItsDefault)
{
    auto e = makePreparedEngine<9> (48000.0);
    const EngineParams defaults;

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        for (const auto& f : engineFields)
        {
            if (! f.isFloat)
                continue;

            for (int i = 0; i < f.count; ++i)
            {
                EngineParams p;
                setElement (p, f, i, bad);
                e->setParams (p);
                ASSERT_EQ (elementOf<float> (e->clampedParams(), f, i), elementOf<float> (defaults, f, i)) << f.name << "[" << i << "] value " << bad;
            }
        }
    }

    // A range, a length and a tempo that are no numbers play their defaults: the Speed lane's loop a
    // second long (187.5 hops at order 10: echoes 47 hops apart), the reverse a beat at two beats a
    // second (187.5 hops at order 9).
    {
        auto p = neutralWetParams();
        p.speedRangeMs = std::numeric_limits<float>::quiet_NaN();
        auto e10 = makePreparedEngine<10> (48000.0);
        EXPECT_EQ (loopEchoSpacingHops (*e10, p, 48000.0), 47);
    }
    {
        auto p = reflectedForwardParams (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN());
        p.revPosBeats = 1.25f;
        startWith (*e, p);
        EXPECT_EQ (forwardReverseHops (*e, p), 188);
    }

    // A block full of NaN still leaves every bin delay a valid history row.
    EngineParams p;

    for (const auto& f : engineFields)
        if (f.isFloat)
            for (int i = 0; i < f.count; ++i)
                setElement (p, f, i, std::numeric_limits<float>::quiet_NaN());

    startWith (*e, p);
    const auto out = runMono (*e, noise (4096), p);
    EXPECT_TRUE (allFinite (out));

    for (int k = 0; k < Engine<9>::numBins; ++k)
    {
        const float d = e->binDelayFrames (k);
        ASSERT_GE (d, 1.0f);
        ASSERT_LE (d, (float) (historyRows (*e) - 1));
    }
}

TEST (EngineParams, DerivedFrameCountsStayInsideTheHistory)
{
    {
        // Every bin's delay in hops: the base delay, at most the history's last row, at least one hop.
        auto e = makePreparedEngine<9> (48000.0);

        for (const auto& [delayMs, frames] : { std::pair { 4000.0f, 1500.0f }, { 10000.0f, 1501.0f }, { 1.0f, 1.0f } })
        {
            const auto p = neutralWetParams (delayMs);
            startWith (*e, p);
            runMono (*e, std::vector<float> ((size_t) Engine<9>::hopSize, 0.0f), p);
            EXPECT_FLOAT_EQ (e->binDelayFrames (100), frames) << delayMs;
        }
    }
    // The Speed lane's range in hops, a loop's length where the history leaves room for it, seen as four
    // times the echo spacing: the range in ms at the rate, rounded.
    const struct
    {
        double rate;
        int order;
        float rangeMs;
        int echoSpacing;
    } speedRanges[] = {
        { 48000.0, 10, 533.3333f, 25 },
        { 48000.0, 11, 422.4f, 10 }, // 39.6 hops
        { 44100.0, 9, 581.9f, 50 }, // 200.5 hops
        { 96000.0, 11, 640.0f, 30 },
    };

    for (const auto& c : speedRanges)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, order " << c.order << ", " << c.rangeMs << " ms");
        auto p = neutralWetParams();
        p.speedRangeMs = c.rangeMs;
        const double fs = c.rate;
        EXPECT_EQ (withPreparedEngine (c.order, fs, [&p, fs] (auto& e) { return loopEchoSpacingHops (e, p, fs); }), c.echoSpacing);
    }

    // The reverse's length in hops, seen as the lag of its forward half: the length in beats at the
    // tempo, rounded, at least 2 hops and at most half the history (which the backward half reads
    // twice as far back).
    const struct
    {
        double rate;
        int order;
        float beats, beatsPerSecond;
        int hops;
    } reverseLengths[] = {
        { 44100.0, 9, 1.0f, 4.0f, 86 },
        { 44100.0, 10, 0.3f, 2.0f, 26 }, // 25.8 hops
        { 44100.0, 9, 4.0f, 1.0f, 690 }, // 4 s is 1378 hops: half the history
        { 96000.0, 11, 8.0f, 2.0f, 375 },
        { 48000.0, 11, 0.05f, 20.0f, 2 }, // 0.2 hops
    };

    for (const auto& c : reverseLengths)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, order " << c.order << ", " << c.beats << " beats at " << c.beatsPerSecond << " per second");
        const auto p = reflectedForwardParams (c.beats, c.beatsPerSecond);
        const auto played = [&p] (auto& e)
        {
            startWith (e, p);
            return forwardReverseHops (e, p);
        };
        EXPECT_EQ (withPreparedEngine (c.order, c.rate, played), c.hops);
    }
}

TEST (EngineParams, LfoRatesAndSlews)
{
    // Two sine LFOs at the same rate, the second slewed: the first runs at its rate in Hz, the
    // second follows it with the slew's time constant (0.3 s at full slew).
    constexpr double fs = 48000.0;
    constexpr double T = Engine<11>::hopSize / fs;
    auto e = makePreparedEngine<11> (fs);
    EngineParams p;
    p.lfo1Rate = 2.0f;
    p.lfo2Rate = 2.0f;
    p.lfo2Slew = 0.5f;
    startWith (*e, p);

    std::vector<double> raw, slewed;
    const std::vector<float> silence ((size_t) Engine<11>::hopSize, 0.0f);

    for (int h = 0; h < 40; ++h)
    {
        runMono (*e, silence, p, Engine<11>::hopSize);
        raw.push_back (e->getLfo1Output());
        slewed.push_back (e->getLfo2Output());
    }

    for (size_t h = 1; h + 1 < raw.size(); ++h)
    {
        if (std::abs (raw[h]) < 0.5)
            continue;

        // sin (a - w) + sin (a + w) = 2 cos w sin a
        const double w = std::acos ((raw[h - 1] + raw[h + 1]) / (2.0 * raw[h]));
        EXPECT_NEAR (w / (2.0 * 3.141592653589793 * T), 2.0, 1.0e-3) << "hop " << h;

        const double k = (slewed[h] - slewed[h - 1]) / (raw[h] - slewed[h - 1]);
        EXPECT_NEAR (-T / std::log (1.0 - k), 0.15, 1.0e-4) << "hop " << h;
    }
}

TEST (EngineParams, FirstBlockAfterResetSeedsLaterBlocksGlide)
{
    // The base delay (seen in every bin's delay) and the width (whether the stereo stage is needed):
    // the first block after a reset sets them, later blocks only move their targets, each hop glides.
    constexpr double fs = 44100.0;
    constexpr double T = Engine<11>::hopSize / fs;
    const float c = (float) (1.0 - std::exp (-T / 0.03));
    const float at400 = (float) (0.4 * fs / Engine<11>::hopSize), at200 = at400 / 2.0f;
    const std::vector<float> hop ((size_t) Engine<11>::hopSize, 0.0f);
    auto e = makePreparedEngine<11> (fs);
    auto p = neutralWetParams (400.0f);
    p.width = 3.0f;
    e->reset();
    e->setParams (p);
    p.width = 1.0f;
    e->setParams (p);
    EXPECT_TRUE (e->needsStereoStage()) << "the width the first block set is still there";

    e->reset();
    e->setParams (p);
    runMono (*e, hop, p, Engine<11>::hopSize);
    EXPECT_FLOAT_EQ (e->binDelayFrames (100), at400);

    p.delayMs = 200.0f;
    e->setParams (p);
    runMono (*e, hop, p, Engine<11>::hopSize);
    EXPECT_NEAR (e->binDelayFrames (100), at400 + (at200 - at400) * c, 1.0e-4f);
    runMono (*e, hop, p, Engine<11>::hopSize);
    EXPECT_NEAR (e->binDelayFrames (100), at400 + (at200 - at400) * (1.0f - (1.0f - c) * (1.0f - c)), 1.0e-4f);

    // Unseeded, the feedback starts where reset puts it (none) and glides in: an impulse's second
    // repeat, 8 hops after the first, comes back weaker than the feedback says.
    {
        constexpr int hops = 8;
        auto q = neutralWetParams (delayMsForHops (hops, 9, 48000.0));
        q.feedback = 0.5f;
        auto f = makePreparedEngine<9> (48000.0);
        f->reset();
        const auto out = runMono (*f, impulse (8192, 0), q);
        const size_t first = 512 + hops * 128, second = first + hops * 128;
        ASSERT_NEAR (out[first], 1.0f, 1.0e-3f);
        const float fb = 0.5f * (1.0f - std::pow (1.0f - (float) (1.0 - std::exp (-(128.0 / 48000.0) / 0.03)), (float) hops));
        EXPECT_NEAR (out[second], fb, 0.05f) << "the feedback has glided for about one delay";
        EXPECT_LT (out[second], 0.4f);
    }

    // Unseeded too, the reverse mix starts at none and glides in: a delayed impulse is only partly
    // crossfaded away to the reverse read (which finds only rows not written yet, silence).
    {
        constexpr int hops = 8;
        const auto echoWith = [] (float revMix)
        {
            auto q = neutralWetParams (delayMsForHops (hops, 9, 48000.0));
            q.revMix = revMix;
            q.revLengthBeats = 4.0f;
            q.revBeatsPerSecond = 2.0f;
            auto f = makePreparedEngine<9> (48000.0);
            f->reset();
            return runMono (*f, impulse (4096, 0), q)[512 + hops * 128];
        };

        const float plain = echoWith (0.0f), reversed = echoWith (1.0f);
        ASSERT_NEAR (plain, 1.0f, 1.0e-3f);
        EXPECT_GT (reversed, 0.2f);
        EXPECT_LT (reversed, 0.8f);
    }
}

/** LFO 1's or 2's frequency in Hz over a second of hops (a sine: sin (a - w) + sin (a + w) = 2 cos w sin a). */
template <int Order>
double lfoHz (Engine<Order>& e, const EngineParams& p, double sampleRate, bool second)
{
    const std::vector<float> silence ((size_t) Engine<Order>::hopSize, 0.0f);
    const double T = Engine<Order>::hopSize / sampleRate;
    std::vector<double> x;

    for (int h = 0; h < (int) (1.0 / T); ++h)
    {
        runMono (e, silence, p, Engine<Order>::hopSize);
        x.push_back (second ? e.getLfo2Output() : e.getLfo1Output());
    }

    for (size_t h = x.size() - 2; h > 0; --h)
        if (std::abs (x[h]) > 0.5)
            return std::acos (std::clamp ((x[h - 1] + x[h + 1]) / (2.0 * x[h]), -1.0, 1.0)) / (2.0 * 3.141592653589793 * T);

    return 0.0;
}

TEST (EngineParams, AnUnchangedBlockKeepsWhatWasDerivedAndAnyChangeDerivesAgain)
{
    // Blocks equal to the last one skip the derivation; whatever differs, a one-byte flag or the last
    // entry included, is derived again (seen in what the engine then does, next to an engine started
    // with the changed block), and a reset or a preparation still applies to the same block. The blocks
    // play the reverse's forward half, whose lag shows the length derived from its tempo.
    constexpr double fs = 48000.0;

    struct FieldChange
    {
        const char* name;
        void (*change) (EngineParams&);
        double (*derived) (Engine<10>&, const EngineParams&);
    };

    const FieldChange changes[] = {
        { "delayMs", [] (EngineParams& p)
          { p.delayMs = 250.0f; },
          [] (Engine<10>& e, const EngineParams& p)
          {
              runMono (e, std::vector<float> ((size_t) fs, 0.0f), p); // past the glide
              return (double) e.binDelayFrames (100);
          } },
        { "lfo2Rate", [] (EngineParams& p)
          { p.lfo2Rate = 3.0f; },
          [] (Engine<10>& e, const EngineParams& p)
          { return lfoHz (e, p, fs, true); } },
        { "revBeatsPerSecond", [] (EngineParams& p)
          { p.revBeatsPerSecond = 4.0f; },
          [] (Engine<10>& e, const EngineParams& p)
          { return (double) forwardReverseHops (e, p); } },
        { "freeze (one byte)", [] (EngineParams& p)
          { p.freeze = 1; },
          [] (Engine<10>& e, const EngineParams&)
          { return (double) e.clampedParams().freeze; } },
        { "speedPhysics (last entry)", [] (EngineParams& p)
          { p.speedPhysics = 0.75f; },
          [] (Engine<10>& e, const EngineParams&)
          { return (double) e.clampedParams().speedPhysics; } },
        // The running beat positions move every block: with nothing else changed they still arrive.
        { "lfoBeatPos", [] (EngineParams& p)
          { p.lfoBeatPos = 3.25f; },
          [] (Engine<10>& e, const EngineParams&)
          { return (double) e.clampedParams().lfoBeatPos; } },
        { "storyPosBeats", [] (EngineParams& p)
          { p.storyPosBeats = 5.5f; },
          [] (Engine<10>& e, const EngineParams&)
          { return (double) e.clampedParams().storyPosBeats; } },
        { "revPosBeats", [] (EngineParams& p)
          { p.revPosBeats = 1.75f; },
          [] (Engine<10>& e, const EngineParams&)
          { return (double) e.clampedParams().revPosBeats; } },
    };

    for (const auto& c : changes)
    {
        auto e = makePreparedEngine<10> (fs);
        auto p = reflectedForwardParams (1.0f, 2.0f);
        e->setParams (p);
        e->setParams (p);
        const double before = c.derived (*e, p);

        c.change (p);
        e->setParams (p);
        const double after = c.derived (*e, p);
        EXPECT_NE (after, before) << c.name;

        auto fresh = makePreparedEngine<10> (fs);
        startWith (*fresh, p);
        EXPECT_NEAR (after, c.derived (*fresh, p), 1.0e-4 * std::max (1.0, std::abs (after))) << c.name;
    }

    {
        // Positions that alone moved are clamped as the full derivation clamps them.
        auto moved = makePreparedEngine<10> (fs);
        EngineParams p;
        moved->setParams (p);
        p.lfoBeatPos = 2.0f;
        p.revPosBeats = 1.0f;
        moved->setParams (p);
        p.lfoBeatPos = -1.0f;
        p.revPosBeats = std::numeric_limits<float>::quiet_NaN();
        moved->setParams (p);
        EXPECT_EQ (moved->clampedParams().lfoBeatPos, 0.0f);
        EXPECT_EQ (moved->clampedParams().revPosBeats, 0.0f);
    }

    // The same block after a reset seeds the smoothed values again: the base delay of the block, at once.
    auto e = makePreparedEngine<11> (fs);
    const auto a = neutralWetParams (400.0f), b = neutralWetParams (200.0f);
    const std::vector<float> hop ((size_t) Engine<11>::hopSize, 0.0f);
    startWith (*e, a);
    e->setParams (b);
    e->reset();
    e->setParams (b);
    runMono (*e, hop, b, Engine<11>::hopSize);
    EXPECT_FLOAT_EQ (e->binDelayFrames (100), (float) (0.2 * fs / Engine<11>::hopSize));

    // The hop count within a block starts over with every block, unchanged or not: a story that moves
    // along in every hop stands at the same row at the end of each of the same blocks.
    {
        static std::vector<float> table (128 * 128);

        for (int row = 0; row < 128; ++row)
            for (int i = 0; i < 128; ++i)
                table[(size_t) (row * 128 + i)] = (float) row / 127.0f;

        auto story = defaultEngineParams();
        story.tilt = 0.0f;
        story.curve = 1.0f;
        story.delayMs = 1000.0f;
        story.storyActive = 1;
        story.storyLengthBeats = 8.0f;
        story.storyPosBeats = 1.0f;
        story.beatsPerSecond = 8.0f;
        e->publishStoryDelayTable (table.data());
        startWith (*e, story);
        const std::vector<float> threeHops ((size_t) (3 * Engine<11>::hopSize), 0.0f);
        runMono (*e, threeHops, story, (int) threeHops.size());
        const float first = e->binDelayFrames (300);
        EXPECT_GT (first, 2.0f);

        for (int block = 0; block < 3; ++block)
        {
            runMono (*e, threeHops, story, (int) threeHops.size());
            EXPECT_EQ (e->binDelayFrames (300), first) << "block " << block;
        }

        e->publishStoryDelayTable (nullptr);
    }

    // The same block after preparing at another rate is derived for that rate.
    e->setParams (b);
    e->prepare (96000.0, 4.0);
    e->setParams (b);
    auto at96 = makePreparedEngine<11> (96000.0);
    startWith (*at96, b);
    runMono (*e, hop, b, Engine<11>::hopSize);
    runMono (*at96, hop, b, Engine<11>::hopSize);
    EXPECT_EQ (e->binDelayFrames (100), at96->binDelayFrames (100));
    EXPECT_NEAR (lfoHz (*e, b, 96000.0, false), 0.5, 1.0e-3) << "LFO 1 at its default rate";
}

TEST (EngineParams, ATaggedBlockTakesOnlyItsPositionsWhileTheTagAndTheEngineStay)
{
    EngineParams a, b;
    a.mix = 0.25f;
    a.delayMs = 300.0f;
    b.mix = 0.75f;
    b.delayMs = 900.0f;
    b.revPosBeats = 1.5f;

    // The tag promises the settings of the last block: only the positions are taken.
    auto e = makePreparedEngine<10> (48000.0);
    e->setParams (a, 8);
    e->setParams (b, 8);
    EXPECT_EQ (e->clampedParams().mix, 0.25f);
    EXPECT_EQ (e->clampedParams().revPosBeats, 1.5f);

    // Whatever forgets the last block takes the whole of the next one, under the same tag or none.
    const struct
    {
        const char* what;
        void (*between) (Engine<10>&);
        uint64_t tag;
        double rate; // the rate the engine then runs at
    } cases[] = {
        { "another tag", [] (Engine<10>&) {}, 9, 48000.0 },
        { "no tag", [] (Engine<10>&) {}, 0, 48000.0 },
        { "an untagged block in between", [] (Engine<10>& engine)
          { engine.setParams (EngineParams {}); },
          8,
          48000.0 },
        { "a reset", [] (Engine<10>& engine)
          { engine.reset(); },
          8,
          48000.0 },
        { "a restart of the smoothing", [] (Engine<10>& engine)
          { engine.restartSmoothing(); },
          8,
          48000.0 },
        { "a preparation", [] (Engine<10>& engine)
          { engine.prepare (96000.0, 4.0); },
          8,
          96000.0 },
    };

    // A second of silence in blocks that each come with the tag: every bin's delay then shows the
    // delay the engine derived (past the glide), with no untagged block to set it right.
    const auto settledDelay = [] (Engine<10>& engine, const EngineParams& settings, uint64_t tag, double rate)
    {
        std::vector<float> block (512, 0.0f);

        for (int n = 0; n < (int) rate; n += 512)
        {
            engine.setParams (settings, tag);
            engine.processBlock (block.data(), (int) block.size());
        }

        return engine.binDelayFrames (100);
    };

    for (const auto& c : cases)
    {
        auto engine = makePreparedEngine<10> (48000.0);
        engine->setParams (a, 8);
        c.between (*engine);
        engine->setParams (b, c.tag);
        EXPECT_EQ (engine->clampedParams().mix, 0.75f) << c.what;

        auto fresh = makePreparedEngine<10> (c.rate);
        fresh->setParams (b);
        const float expected = settledDelay (*fresh, b, 0, c.rate);
        auto withA = makePreparedEngine<10> (c.rate);
        withA->setParams (a);
        ASSERT_GT (std::abs (expected - settledDelay (*withA, a, 0, c.rate)), 10.0f) << "the two blocks' delays differ";
        EXPECT_NEAR (settledDelay (*engine, b, c.tag, c.rate), expected, 1.0e-3) << c.what;
    }
}

TEST (EngineParams, APositionsOnlyBlockStartsItsHopsAtItsOwnPosition)
{
    // Story rows of constant delay, row r at r / 127 of the base delay, moving about 14 rows a hop:
    // the row a hop reads tells the story position it counted from.
    static std::vector<float> table (128 * 128);

    for (int row = 0; row < 128; ++row)
        std::fill (table.begin() + row * 128, table.begin() + (row + 1) * 128, (float) row / 127.0f);

    EngineParams p;
    p.delayMs = 1000.0f;
    p.tilt = 0.0f;
    p.storyActive = 1;
    p.storyLengthBeats = 1.0f;
    p.beatsPerSecond = 20.0f;
    p.storyPosBeats = 0.25f;
    constexpr int H = Engine<10>::hopSize;

    // The first hop of a block, in an engine that has just started with it.
    auto fresh = makePreparedEngine<10> (48000.0);
    fresh->publishStoryDelayTable (table.data());
    startWith (*fresh, p);
    std::vector<float> hop ((size_t) H, 0.0f);
    fresh->processBlock (hop.data(), H);
    const float firstHopDelay = fresh->binDelayFrames (100);

    // Three hops in one block, then a block that only moves the positions: its first hop reads the
    // same row, not one three hops further on.
    auto e = makePreparedEngine<10> (48000.0);
    e->publishStoryDelayTable (table.data());
    startWith (*e, p);
    std::vector<float> three ((size_t) (3 * H), 0.0f);
    e->setParams (p, 10);
    e->processBlock (three.data(), 3 * H);
    ASSERT_NE (e->binDelayFrames (100), firstHopDelay) << "the rows move from hop to hop";
    e->setParams (p, 10);
    e->processBlock (hop.data(), H);
    EXPECT_EQ (e->binDelayFrames (100), firstHopDelay);
}

TEST (EngineParams, MixLawGains)
{
    struct MixCase
    {
        float mix, dry, wet;
    };

    const MixCase cases[] = { { 0.0f, 1.0f, 0.0f }, { 0.1f, 0.99734f, 0.11219f }, { 1.0f / 6.0f, 0.98296f, 0.21274f }, { 1.0f / 3.0f, 0.86603f, 0.5f }, { 0.5f, 0.70711f, 0.70711f }, { 1.0f, 0.0f, 1.0f } };

    // A unit impulse bin by bin: with no delay table and no feedback the wet part arrives one base
    // delay later, so the two gains show up separately in the output.
    for (const auto& c : cases)
    {
        auto e = makePreparedEngine<9> (48000.0);
        auto p = neutralWetParams (delayMsForHops (8, 9, 48000.0));
        p.mix = c.mix;
        startWith (*e, p);
        const auto out = runMono (*e, impulse (8192, 1000), p);

        EXPECT_NEAR (out[1000 + 512], c.dry, 1.0e-4f) << "mix " << c.mix;
        EXPECT_NEAR (out[1000 + 512 + 8 * 128], c.wet, 1.0e-4f) << "mix " << c.mix;
    }
}

} // namespace
} // namespace vesk::test
