#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <set>

namespace vesk::test
{
namespace
{

// Entries of the block that are not floats (integers and one-byte flags).
const std::set<int> nonFloatEntries { 6, 25, 38, 40, 67, 92, 96, 97, 106, 107, 108, 115, 116, 117, 118, 124, 125, 126 };

float entryAt (const EngineParams& p, int index)
{
    float v;
    std::memcpy (&v, reinterpret_cast<const char*> (&p) + index * 4, sizeof (v));
    return v;
}

void setEntry (EngineParams& p, int index, float v)
{
    std::memcpy (reinterpret_cast<char*> (&p) + index * 4, &v, sizeof (v));
}

TEST (EngineParams, FixedLayoutOf129Entries)
{
    EXPECT_EQ (sizeof (EngineParams), 129u * 4u);
    EXPECT_EQ (offsetof (EngineParams, mix), 0u);
    EXPECT_EQ (offsetof (EngineParams, freeze), 6u * 4u);
    EXPECT_EQ (offsetof (EngineParams, channelSign), 15u * 4u);
    EXPECT_EQ (offsetof (EngineParams, sidechainBand3), 29u * 4u);
    EXPECT_EQ (offsetof (EngineParams, modMatrix), 46u * 4u);
    EXPECT_EQ (offsetof (EngineParams, lfo1Sync), 67u * 4u);
    EXPECT_EQ (offsetof (EngineParams, lfo2Sync), 67u * 4u + 1u);
    EXPECT_EQ (offsetof (EngineParams, lfo1Beats), 68u * 4u);
    EXPECT_EQ (offsetof (EngineParams, heldNoteLevel), 74u * 4u);
    EXPECT_EQ (offsetof (EngineParams, freezePadLevel), 86u * 4u);
    EXPECT_EQ (offsetof (EngineParams, keyRoot), 96u * 4u);
    EXPECT_EQ (offsetof (EngineParams, eqType), 106u * 4u);
    EXPECT_EQ (offsetof (EngineParams, revMode), 115u * 4u);
    EXPECT_EQ (offsetof (EngineParams, speedSync), 126u * 4u);
    EXPECT_EQ (offsetof (EngineParams, speedPhysics), 128u * 4u);
}

TEST (EngineParams, ValuesOutsideTheirRangesAreClamped)
{
    auto e = makePreparedEngine<10> (44100.0);
    EngineParams p;
    p.width = 0.5f;
    p.feedback = 1.0f;
    p.curve = 0.1f;
    p.mix = 2.0f;
    p.wetGain = 100.0f;
    p.delayMs = 0.0f;
    p.lfo1Shape = 9;
    p.eqType[1] = -3;
    p.speedGears = 7;
    p.modMatrix[20] = -4.0f;
    p.lfoBeatPos = -2.0f;
    p.speedDivBeats = 0.0f;
    p.keyRoot = -5; // copied unchanged
    e->setParams (p);

    const EngineParams& clamped = EngineAccess::params (*e);
    EXPECT_EQ (clamped.width, 1.0f);
    EXPECT_EQ (clamped.feedback, 0.95f);
    EXPECT_EQ (clamped.curve, 0.2f);
    EXPECT_EQ (clamped.mix, 1.0f);
    EXPECT_EQ (clamped.wetGain, 16.0f);
    EXPECT_EQ (clamped.delayMs, 1.0f);
    EXPECT_EQ (clamped.lfo1Shape, 3);
    EXPECT_EQ (clamped.eqType[1], 0);
    EXPECT_EQ (clamped.speedGears, 3);
    EXPECT_EQ (clamped.modMatrix[20], -1.0f);
    EXPECT_EQ (clamped.lfoBeatPos, 0.0f);
    EXPECT_EQ (clamped.speedDivBeats, 0.0001f);
    EXPECT_EQ (clamped.keyRoot, -5);
}

TEST (EngineParams, EveryNonFiniteFloatTakesItsDefault)
{
    auto e = makePreparedEngine<9> (48000.0);
    const EngineParams defaults;

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        for (int i = 0; i < 129; ++i)
        {
            if (nonFloatEntries.count (i) != 0)
                continue;

            EngineParams p;
            setEntry (p, i, bad);
            e->setParams (p);
            ASSERT_EQ (entryAt (EngineAccess::params (*e), i), entryAt (defaults, i)) << "entry " << i << " value " << bad;
            ASSERT_TRUE (std::isfinite (EngineAccess::delayFrames (*e)));
            ASSERT_GE (EngineAccess::speedRangeFrames (*e), 2);
            ASSERT_GE (EngineAccess::revLengthFrames (*e), 2);
        }
    }

    // A block full of NaN still leaves every bin delay a valid history row.
    EngineParams p;
    for (int i = 0; i < 129; ++i)
        if (nonFloatEntries.count (i) == 0)
            setEntry (p, i, std::numeric_limits<float>::quiet_NaN());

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
        auto e = makePreparedEngine<9> (48000.0);
        EngineParams p;
        p.delayMs = 4000.0f;
        e->setParams (p);
        EXPECT_FLOAT_EQ (EngineAccess::delayFrames (*e), 1500.0f);
        p.delayMs = 10000.0f;
        e->setParams (p);
        EXPECT_FLOAT_EQ (EngineAccess::delayFrames (*e), 1501.0f);
        p.delayMs = 1.0f;
        e->setParams (p);
        EXPECT_FLOAT_EQ (EngineAccess::delayFrames (*e), 1.0f);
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

TEST (EngineParams, LfoStepsAndSlews)
{
    auto e = makePreparedEngine<11> (48000.0);
    EngineParams p;
    p.lfo1Rate = 2.0f;
    p.lfo2Slew = 0.5f;
    e->setParams (p);

    EXPECT_FLOAT_EQ (EngineAccess::lfo1PhaseStep (*e), (float) (2.0 * 2.0 * 3.141592653589793 * 512.0 / 48000.0));
    EXPECT_EQ (EngineAccess::lfo1SlewCoef (*e), 1.0f);
    EXPECT_FLOAT_EQ (EngineAccess::lfo2SlewCoef (*e), (float) (1.0 - std::exp (-(512.0 / 48000.0) / 0.15)));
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
          { return (float) EngineAccess::params (e).freeze; } },
        { "speedPhysics (last entry)", [] (EngineParams& p)
          { p.speedPhysics = 0.75f; },
          [] (const Engine<10>& e)
          { return EngineAccess::params (e).speedPhysics; } },
        // The running beat positions move every block: with nothing else changed they still arrive.
        { "lfoBeatPos", [] (EngineParams& p)
          { p.lfoBeatPos = 3.25f; },
          [] (const Engine<10>& e)
          { return EngineAccess::params (e).lfoBeatPos; } },
        { "storyPosBeats", [] (EngineParams& p)
          { p.storyPosBeats = 5.5f; },
          [] (const Engine<10>& e)
          { return EngineAccess::params (e).storyPosBeats; } },
        { "revPosBeats", [] (EngineParams& p)
          { p.revPosBeats = 1.75f; },
          [] (const Engine<10>& e)
          { return EngineAccess::params (e).revPosBeats; } },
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
        EXPECT_EQ (EngineAccess::params (*moved).lfoBeatPos, 0.0f);
        EXPECT_EQ (EngineAccess::params (*moved).revPosBeats, 0.0f);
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
