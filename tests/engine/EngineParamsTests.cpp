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
                ASSERT_TRUE (std::isfinite (EngineAccess::delayFrames (*e)));
                ASSERT_GE (EngineAccess::speedRangeFrames (*e), 2);
                ASSERT_GE (EngineAccess::revLengthFrames (*e), 2);
            }
        }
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
        ASSERT_LE (d, (float) (EngineAccess::historyFrames (*e) - 1));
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
            EXPECT_FLOAT_EQ (EngineAccess::delayFrames (*e), frames) << delayMs << ": the base delay the loop's energy bound reads";
        }
    }
    {
        auto e = makePreparedEngine<11> (44100.0);
        EngineParams p;
        p.speedRangeMs = 10.0f;
        e->setParams (p);
        EXPECT_EQ (EngineAccess::speedRangeFrames (*e), 2);
        p.speedRangeMs = 4000.0f;
        e->setParams (p);
        EXPECT_EQ (EngineAccess::speedRangeFrames (*e), 345);
    }
    {
        auto e = makePreparedEngine<9> (44100.0);
        EngineParams p;
        p.revLengthBeats = 4.0f;
        p.revBeatsPerSecond = 1.0f;
        e->setParams (p);
        EXPECT_EQ (EngineAccess::revLengthFramesRaw (*e), 1378);
        EXPECT_EQ (EngineAccess::revLengthFrames (*e), 690);
    }
    {
        auto e = makePreparedEngine<10> (44100.0);
        EngineParams p;
        p.keyGlide = 1.0f;
        e->setParams (p);
        EXPECT_NEAR (EngineAccess::keyGlideCoef (*e), 0.0038243f, 1.0e-7f);
        p.keyGlide = 0.0f;
        e->setParams (p);
        EXPECT_EQ (EngineAccess::keyGlideCoef (*e), 1.0f);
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
    auto e = makePreparedEngine<11> (44100.0);
    EngineParams p;
    p.mix = 1.0f;
    p.width = 3.0f;
    p.modMatrix[3] = 0.5f;
    e->reset();
    e->setParams (p);
    EXPECT_EQ (EngineAccess::smoothMix (*e), 1.0f);
    EXPECT_EQ (EngineAccess::smoothWidth (*e), 3.0f);
    EXPECT_EQ (EngineAccess::smoothModMatrix (*e)[3], 0.5f);

    p.mix = 0.0f;
    e->setParams (p);
    EXPECT_EQ (EngineAccess::smoothMix (*e), 1.0f); // only the hop moves it

    std::vector<float> silence ((size_t) Engine<11>::hopSize, 0.0f);
    runMono (*e, silence, p);
    EXPECT_NEAR (EngineAccess::smoothMix (*e), 1.0f - EngineAccess::paramSmoothCoef (*e), 1.0e-6f);
    runMono (*e, silence, p);
    const float c = EngineAccess::paramSmoothCoef (*e);
    EXPECT_NEAR (EngineAccess::smoothMix (*e), (1.0f - c) * (1.0f - c), 1.0e-6f);

    // Feedback, input gain and reverse mix are not seeded: they start where reset puts them.
    EngineParams q;
    q.feedback = 0.5f;
    q.revMix = 1.0f;
    e->reset();
    e->setParams (q);
    EXPECT_EQ (EngineAccess::smoothFeedback (*e), 0.0f);
    EXPECT_EQ (EngineAccess::smoothRevMix (*e), 0.0f);
    EXPECT_EQ (EngineAccess::inputGain (*e), 1.0f);
}

TEST (EngineParams, AnUnchangedBlockKeepsWhatWasDerivedAndAnyChangeDerivesAgain)
{
    // Blocks equal to the last one skip the derivation; whatever differs, a one-byte flag or the last
    // entry included, is derived again, and a reset or a preparation still applies to the same block.
    struct FieldChange
    {
        const char* name;
        void (*change) (EngineParams&);
        float (*derived) (const Engine<10>&);
    };

    const FieldChange changes[] = {
        { "delayMs", [] (EngineParams& p)
          { p.delayMs = 250.0f; },
          [] (const Engine<10>& e)
          { return EngineAccess::delayFrames (e); } },
        { "lfo2Rate", [] (EngineParams& p)
          { p.lfo2Rate = 3.0f; },
          [] (const Engine<10>& e)
          { return EngineAccess::lfo2PhaseStep (e); } },
        { "keyGlide", [] (EngineParams& p)
          { p.keyGlide = 0.5f; },
          [] (const Engine<10>& e)
          { return EngineAccess::keyGlideCoef (e); } },
        { "revLengthBeats", [] (EngineParams& p)
          { p.revLengthBeats = 0.5f; },
          [] (const Engine<10>& e)
          { return (float) EngineAccess::revLengthFrames (e); } },
        { "freeze (one byte)", [] (EngineParams& p)
          { p.freeze = 1; },
          [] (const Engine<10>& e)
          { return (float) e.clampedParams().freeze; } },
        { "speedPhysics (last entry)", [] (EngineParams& p)
          { p.speedPhysics = 0.75f; },
          [] (const Engine<10>& e)
          { return e.clampedParams().speedPhysics; } },
        // The running beat positions move every block: with nothing else changed they still arrive.
        { "lfoBeatPos", [] (EngineParams& p)
          { p.lfoBeatPos = 3.25f; },
          [] (const Engine<10>& e)
          { return e.clampedParams().lfoBeatPos; } },
        { "storyPosBeats", [] (EngineParams& p)
          { p.storyPosBeats = 5.5f; },
          [] (const Engine<10>& e)
          { return e.clampedParams().storyPosBeats; } },
        { "revPosBeats", [] (EngineParams& p)
          { p.revPosBeats = 1.75f; },
          [] (const Engine<10>& e)
          { return e.clampedParams().revPosBeats; } },
    };

    for (const auto& c : changes)
    {
        auto e = makePreparedEngine<10> (48000.0);
        EngineParams p;
        e->setParams (p);
        e->setParams (p);
        const float before = c.derived (*e);

        c.change (p);
        e->setParams (p);
        EXPECT_NE (c.derived (*e), before) << c.name;

        auto fresh = makePreparedEngine<10> (48000.0);
        fresh->setParams (p);
        EXPECT_EQ (c.derived (*e), c.derived (*fresh)) << c.name;
    }

    {
        // Positions that alone moved are clamped as the full derivation clamps them.
        auto moved = makePreparedEngine<10> (48000.0);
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

    auto e = makePreparedEngine<11> (48000.0);
    EngineParams a, b;
    a.mix = 1.0f;
    b.mix = 0.0f;
    e->reset();
    e->setParams (a);
    e->setParams (b);
    ASSERT_EQ (EngineAccess::smoothMix (*e), 1.0f);

    // The same block after a reset seeds the smoothed values again.
    e->reset();
    e->setParams (b);
    EXPECT_EQ (EngineAccess::smoothMix (*e), 0.0f);

    // The hop count of the block starts over with every block, unchanged or not.
    const std::vector<float> silence ((size_t) (3 * Engine<11>::hopSize), 0.0f);
    runMono (*e, silence, b, (int) silence.size());
    ASSERT_GT (EngineAccess::blockHopCount (*e), 0);
    e->setParams (b);
    EXPECT_EQ (EngineAccess::blockHopCount (*e), 0);

    // The same block after preparing at another rate is derived for that rate.
    e->setParams (b);
    e->prepare (96000.0, 4.0);
    e->setParams (b);
    auto at96 = makePreparedEngine<11> (96000.0);
    at96->setParams (b);
    EXPECT_EQ (EngineAccess::delayFrames (*e), EngineAccess::delayFrames (*at96));
    EXPECT_EQ (EngineAccess::lfo1PhaseStep (*e), EngineAccess::lfo1PhaseStep (*at96));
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

    for (const auto& c : cases)
    {
        auto engine = makePreparedEngine<10> (48000.0);
        engine->setParams (a, 8);
        c.between (*engine);
        engine->setParams (b, c.tag);

        auto fresh = makePreparedEngine<10> (c.rate);
        fresh->setParams (b);
        EXPECT_EQ (engine->clampedParams().mix, 0.75f) << c.what;
        EXPECT_EQ (EngineAccess::delayFrames (*engine), EngineAccess::delayFrames (*fresh)) << c.what;
    }

    // The hop count of the block starts over with a block that only moves the positions too.
    std::vector<float> silence ((size_t) (3 * Engine<10>::hopSize), 0.0f);
    e->setParams (b, 10);
    e->processBlock (silence.data(), (int) silence.size());
    ASSERT_GT (EngineAccess::blockHopCount (*e), 0);
    e->setParams (b, 10);
    EXPECT_EQ (EngineAccess::blockHopCount (*e), 0);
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

        EXPECT_NEAR (EngineAccess::dryGainTarget (*e), c.dry, 1.0e-5f) << "mix " << c.mix;
        EXPECT_NEAR (out[1000 + 512], c.dry, 1.0e-4f) << "mix " << c.mix;
        EXPECT_NEAR (out[1000 + 512 + 8 * 128], c.wet, 1.0e-4f) << "mix " << c.mix;
    }
}

} // namespace
} // namespace vesk::test
