#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesk::test
{
namespace
{

float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

TEST (EngineModulation, DuckLawFromSidechainBands)
{
    struct Case
    {
        float levelDb, expectedDb;
    };

    // Duck 1: untouched up to -41 dB, a soft knee around -34 dB, at most 15 dB.
    const Case cases[] = { { -60.0f, 0.0f }, { -41.0f, 0.0f }, { -34.0f, -1.75f }, { -27.0f, -7.0f }, { -20.0f, -14.0f }, { -19.0f, -15.0f }, { -6.0f, -15.0f } };

    auto e = makePreparedEngine<10> (48000.0);
    auto p = neutralWetParams();
    p.duck = 1.0f;
    p.sidechainActive = 1;

    for (const auto& c : cases)
    {
        p.sidechainBand2 = dbToGain (c.levelDb);
        startWith (*e, p);
        runMono (*e, std::vector<float> (512, 0.0f), p);
        EXPECT_NEAR (20.0f * std::log10 (EngineAccess::hop (*e).duckGain[2]), c.expectedDb, 1.0e-3f) << "level " << c.levelDb;
        EXPECT_EQ (EngineAccess::hop (*e).duckGain[0], 1.0f);
    }

    // Half the duck amount halves the reduction in dB.
    p.duck = 0.5f;
    p.sidechainBand2 = dbToGain (-20.0f);
    startWith (*e, p);
    runMono (*e, std::vector<float> (512, 0.0f), p);
    EXPECT_NEAR (20.0f * std::log10 (EngineAccess::hop (*e).duckGain[2]), -7.0f, 1.0e-3f);
}

TEST (EngineModulation, OwnInputDucksOnlyItsOwnBand)
{
    constexpr double fs = 48000.0;
    auto e = makePreparedEngine<11> (fs);
    auto p = neutralWetParams (delayMsForHops (2, 11, fs));
    p.duck = 1.0f;
    startWith (*e, p);

    // A loud tone at bin 43 (about 1 kHz) and nothing else.
    const double toneHz = 43.0 * fs / 2048.0;
    runMono (*e, sine (48000, toneHz, fs, 0.5f), p);

    const int band = EngineAccess::band32 (*e)[43];
    EXPECT_LT (EngineAccess::hop (*e).duckGain[(size_t) band], dbToGain (-10.0f));

    for (int b = 0; b < Engine<11>::numDuckBands; ++b)
        if (std::abs (b - band) > 1)
        {
            EXPECT_EQ (EngineAccess::hop (*e).duckGain[(size_t) b], 1.0f) << "band " << b;
        }

    // The wet bins of the tone's band are lowered by that gain, bins far away are not.
    const auto mag = [&e] (int k)
    { return std::hypot (EngineAccess::wetRe (*e)[(size_t) k], EngineAccess::wetIm (*e)[(size_t) k]); };
    const auto loop = [&e] (int k)
    { return std::hypot (EngineAccess::loopRe (*e)[(size_t) k], EngineAccess::loopIm (*e)[(size_t) k]); };
    EXPECT_NEAR (mag (43), loop (43) * EngineAccess::hop (*e).duckGain[(size_t) band], 1.0e-4f * loop (43));
}

TEST (EngineModulation, EnvelopeFollowerSettlesNearTwoThirdsOnASteadyTone)
{
    auto e = makePreparedEngine<10> (48000.0);
    auto p = defaultEngineParams();
    p.modMatrix[modSourceEnv * 7 + modWidth] = 0.5f; // routes the envelope
    startWith (*e, p);

    runMono (*e, sine (48000 * 6, 440.0, 48000.0, 0.5f), p);
    EXPECT_NEAR (e->getEnvelopeOutput(), 2.0f / 3.0f, 0.02f);

    // After a quiet passage a sudden loud attack drives it toward 1.
    runMono (*e, sine (48000 * 6, 440.0, 48000.0, 0.02f), p);
    const auto burst = noise (48000 / 10, 5u, 1.0f);
    float highest = 0.0f;

    for (size_t start = 0; start < burst.size(); start += 256)
    {
        const auto end = std::min (start + 256, burst.size());
        runMono (*e, std::vector<float> (burst.begin() + (ptrdiff_t) start, burst.begin() + (ptrdiff_t) end), p);
        highest = std::max (highest, e->getEnvelopeOutput());
    }

    EXPECT_GT (highest, 0.9f);

    // Unrouted and without throw the envelope decays to 0.
    p.modMatrix[modSourceEnv * 7 + modWidth] = 0.0f;
    runMono (*e, sine (48000 * 5, 440.0, 48000.0, 0.5f), p);
    EXPECT_LT (e->getEnvelopeOutput(), 1.0e-6f);
}

TEST (EngineModulation, MatrixLevelOffsetScalesTheWetGain)
{
    constexpr double fs = 48000.0;
    auto e = makePreparedEngine<9> (fs);
    auto p = neutralWetParams (delayMsForHops (8, 9, fs));
    p.lfo1Shape = lfoSampleHold; // holds the first drawn value (-0.4780017) for the first cycle
    p.modMatrix[modSourceLfo1 * 7 + modLevel] = 1.0f;
    startWith (*e, p);

    const auto out = runMono (*e, impulse (8192, 3000), p);
    EXPECT_NEAR (EngineAccess::modOffset (*e)[modLevel], -0.4780017f, 1.0e-6f);
    EXPECT_NEAR (out[3000 + 512 + 8 * 128], 1.0f - 0.4780017f, 1.0e-4f);
}

TEST (EngineModulation, ThrowMutesTheWetWhileThePhrasePlays)
{
    constexpr double fs = 48000.0;
    auto e = makePreparedEngine<10> (fs);
    auto p = neutralWetParams (200.0f);
    p.throwAmt = 1.0f;
    startWith (*e, p);

    auto in = noise ((size_t) fs * 2, 8u, 0.5f);
    std::fill (in.begin() + (ptrdiff_t) fs, in.end(), 0.0f); // 1 s phrase, then silence
    const auto out = runMono (*e, in, p);

    const double during = rms (out, (size_t) (0.6 * fs), (size_t) (0.35 * fs));
    const double after = rms (out, (size_t) (1.1 * fs), (size_t) (0.1 * fs));
    EXPECT_GT (after, 0.05);
    EXPECT_LT (during, 0.01 * after);
}

TEST (EngineModulation, StoryboardRowsDriveTheDelay)
{
    static std::vector<float> table (128 * 128);

    for (int row = 0; row < 128; ++row)
        for (int i = 0; i < 128; ++i)
            table[(size_t) (row * 128 + i)] = (float) row / 127.0f;

    auto e = makePreparedEngine<10> (48000.0);
    auto p = defaultEngineParams();
    p.tilt = 0.0f;
    p.curve = 1.0f;
    p.delayMs = 1000.0f;
    p.storyActive = 1;
    p.storyLengthBeats = 8.0f;
    p.storyPosBeats = 4.0f; // half way: row 64
    p.beatsPerSecond = 0.1f;
    startWith (*e, p);

    // No story table published: the default curve (flat at half the delay).
    runMono (*e, std::vector<float> (256, 0.0f), p);
    EXPECT_NEAR (e->binDelayFrames (300), 0.5f * EngineAccess::delayFrames (*e), 1.0e-3f);

    e->publishStoryDelayTable (table.data());
    startWith (*e, p);
    runMono (*e, std::vector<float> (256, 0.0f), p);
    EXPECT_TRUE (EngineAccess::storyDelayActive (*e));
    EXPECT_NEAR (e->binDelayFrames (300), 64.0f / 127.0f * EngineAccess::delayFrames (*e), 2.0e-3f);

    // A position at the very end of the story wraps to row 0.
    p.storyPosBeats = 8.0f;
    startWith (*e, p);
    runMono (*e, std::vector<float> (256, 0.0f), p);
    EXPECT_FLOAT_EQ (EngineAccess::storyDelayRow (*e)[5], 0.0f);
    EXPECT_EQ (e->binDelayFrames (300), 1.0f);

    // Story off: the story table is ignored.
    p.storyActive = 0;
    startWith (*e, p);
    runMono (*e, std::vector<float> (256, 0.0f), p);
    EXPECT_FALSE (EngineAccess::storyDelayActive (*e));
    EXPECT_NEAR (e->binDelayFrames (300), 0.5f * EngineAccess::delayFrames (*e), 1.0e-3f);
}

TEST (EngineModulation, DelayLaneTablesMorphAndMissingCurveBFallsBackToTheDefault)
{
    auto e = makePreparedEngine<10> (48000.0);
    auto p = defaultEngineParams();
    p.curve = 1.0f;
    p.tilt = 0.0f;
    p.delayMs = 1000.0f;
    p.morph = 0.25f;

    publishConstant (e->binTableRing (BinTableRing::delayA), 0.2f);
    startWith (*e, p);
    runMono (*e, std::vector<float> (256, 0.0f), p);
    EXPECT_NEAR (e->binDelayFrames (300), 0.5f * EngineAccess::delayFrames (*e), 1.0e-3f); // A alone: default curve

    publishConstant (e->binTableRing (BinTableRing::delayB), 0.6f);
    runMono (*e, std::vector<float> (256, 0.0f), p);
    EXPECT_NEAR (e->binDelayFrames (300), 0.3f * EngineAccess::delayFrames (*e), 1.0e-3f); // 0.2 + (0.6 - 0.2) x 0.25

    // The L/R lane moves the two channels apart; a single channel ignores it.
    publishConstant (e->binTableRing (BinTableRing::lr), 1.0f);
    p.channelSign = 1.0f;
    startWith (*e, p);
    runMono (*e, std::vector<float> (256, 0.0f), p);
    EXPECT_NEAR (e->binDelayFrames (300), 0.8f * EngineAccess::delayFrames (*e), 1.0e-3f); // + 0.5 x lrAmt 1 x lowRise 1
    p.channelSign = 0.0f;
    startWith (*e, p);
    runMono (*e, std::vector<float> (256, 0.0f), p);
    EXPECT_NEAR (e->binDelayFrames (300), 0.3f * EngineAccess::delayFrames (*e), 1.0e-3f);
}

TEST (EngineModulation, KeyChromaFindsThePitchClassOnlyWhileAsked)
{
    auto e = makePreparedEngine<11> (44100.0);
    auto p = defaultEngineParams();
    startWith (*e, p);

    runMono (*e, sine (44100, 440.0, 44100.0, 0.3f), p);
    for (auto c : e->getKeyChroma())
        EXPECT_EQ (c, 0.0f);

    e->setKeyDetectActive (true);
    runMono (*e, sine (44100, 440.0, 44100.0, 0.3f), p);
    const auto loudest = std::max_element (e->getKeyChroma().begin(), e->getKeyChroma().end()) - e->getKeyChroma().begin();
    EXPECT_EQ (loudest, 9); // A
    EXPECT_GT (e->getKeyChroma()[9], 10.0f * e->getKeyChroma()[2]);

    // Silence lets the levels decay by 0.985 per hop.
    const float before = e->getKeyChroma()[9];
    runMono (*e, std::vector<float> (512 * 10, 0.0f), p);
    EXPECT_LT (e->getKeyChroma()[9], before * 0.9f);
}

} // namespace
} // namespace vesk::test
