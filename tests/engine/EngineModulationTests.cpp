#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vesk::test
{
namespace
{

float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

/** The output level of a bin-centred tone through a neutral wet engine, with and without ducking: the
    gain the duck applies to that tone's band, in dB. */
template <int Order>
struct DuckProbe
{
    static constexpr double fs = 48000.0;
    static constexpr size_t length = (size_t) fs * 3 / 2;
    static constexpr size_t window = 16 * (size_t) Engine<Order>::fftSize;

    static double binHz (int k) { return (double) k * fs / Engine<Order>::fftSize; }

    /** Per tone: its bin and amplitude. Returns the gain in dB at each tone. */
    static std::vector<double> duckDb (EngineParams p, const std::vector<std::pair<int, float>>& tones)
    {
        std::vector<float> in (length, 0.0f);

        for (const auto& [bin, amplitude] : tones)
        {
            const auto tone = sine (length, binHz (bin), fs, amplitude);

            for (size_t i = 0; i < length; ++i)
                in[i] += tone[i];
        }

        auto run = [&] (const EngineParams& q)
        {
            auto e = makePreparedEngine<Order> (fs);
            startWith (*e, q);
            return runMono (*e, in, q);
        };

        const auto ducked = run (p);
        p.duck = 0.0f;
        const auto plain = run (p);
        std::vector<double> db;

        for (const auto& tone : tones)
        {
            const double hz = binHz (tone.first);
            db.push_back (20.0 * std::log10 (toneAmplitude (ducked, length - window, window, hz, fs) / toneAmplitude (plain, length - window, window, hz, fs)));
        }

        return db;
    }
};

TEST (EngineModulation, DuckLawFromSidechainBands)
{
    struct Case
    {
        float levelDb, expectedDb;
    };

    // Duck 1: untouched up to -41 dB, a soft knee around -34 dB, at most 15 dB.
    const Case cases[] = { { -60.0f, 0.0f }, { -41.0f, 0.0f }, { -34.0f, -1.75f }, { -27.0f, -7.0f }, { -20.0f, -14.0f }, { -19.0f, -15.0f }, { -6.0f, -15.0f } };

    // A tone in sidechain band 0 (below 150 Hz) and one in band 2 (800 Hz - 4 kHz); only band 2 is loud.
    const std::vector<std::pair<int, float>> tones { { 2, 0.25f }, { 43, 0.25f } };
    auto p = neutralWetParams();
    p.duck = 1.0f;
    p.sidechainActive = 1;

    for (const auto& c : cases)
    {
        p.sidechainBand2 = dbToGain (c.levelDb);
        const auto db = DuckProbe<10>::duckDb (p, tones);
        EXPECT_NEAR (db[1], c.expectedDb, 2.0e-3) << "level " << c.levelDb;
        EXPECT_NEAR (db[0], 0.0, 2.0e-3) << "level " << c.levelDb << ": band 0";
    }

    // Half the duck amount halves the reduction in dB.
    p.duck = 0.5f;
    p.sidechainBand2 = dbToGain (-20.0f);
    EXPECT_NEAR (DuckProbe<10>::duckDb (p, tones)[1], -7.0, 2.0e-3);
}

TEST (EngineModulation, EachSidechainBandDucksItsOwnFrequencies)
{
    // Below 150 Hz, to 800 Hz, to 4 kHz and above: one tone in each, one band loud at a time.
    const std::vector<std::pair<int, float>> tones { { 2, 0.1f }, { 16, 0.1f }, { 86, 0.1f }, { 400, 0.1f } };

    for (int loud = 0; loud < 4; ++loud)
    {
        auto p = neutralWetParams();
        p.duck = 1.0f;
        p.sidechainActive = 1;
        float* bands[] = { &p.sidechainBand0, &p.sidechainBand1, &p.sidechainBand2, &p.sidechainBand3 };
        *bands[loud] = dbToGain (-6.0f);
        const auto db = DuckProbe<11>::duckDb (p, tones);

        for (int b = 0; b < 4; ++b)
            EXPECT_NEAR (db[(size_t) b], b == loud ? -15.0 : 0.0, 0.02) << "band " << loud << " loud, tone of band " << b;
    }
}

TEST (EngineModulation, OwnInputDucksOnlyItsOwnBand)
{
    // A loud tone at bin 43 (about 1 kHz) ducks itself; a quiet one far above it is left alone.
    auto p = neutralWetParams (delayMsForHops (2, 11, 48000.0));
    p.duck = 1.0f;
    const auto db = DuckProbe<11>::duckDb (p, { { 43, 0.5f }, { 400, 0.0005f } });
    EXPECT_LT (db[0], -10.0);
    EXPECT_NEAR (db[1], 0.0, 1.0e-3);

    // A band's level is the rms of what falls in it: a tone at -27 dB rms, well inside one band, ducks
    // itself by 7 dB as a sidechain band at that level does.
    const auto tone = DuckProbe<11>::duckDb (p, { { 41, (float) (std::sqrt (2.0) * std::pow (10.0, -27.0 / 20.0)) } });
    EXPECT_NEAR (tone[0], -7.0, 0.05);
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
    const float frames = 1000.0e-3f * 48000.0f / (float) Engine<10>::hopSize; // the whole base delay in hops

    // No story table published: the default curve (flat at half the delay).
    runMono (*e, std::vector<float> (256, 0.0f), p);
    EXPECT_NEAR (e->binDelayFrames (300), 0.5f * frames, 1.0e-3f);

    e->publishStoryDelayTable (table.data());
    startWith (*e, p);
    runMono (*e, std::vector<float> (256, 0.0f), p);
    EXPECT_NEAR (e->binDelayFrames (300), 64.0f / 127.0f * frames, 2.0e-3f);

    // A position at the very end of the story wraps to row 0.
    p.storyPosBeats = 8.0f;
    startWith (*e, p);
    runMono (*e, std::vector<float> (256, 0.0f), p);
    EXPECT_EQ (e->binDelayFrames (300), 1.0f);

    // Story off: the story table is ignored.
    p.storyActive = 0;
    startWith (*e, p);
    runMono (*e, std::vector<float> (256, 0.0f), p);
    EXPECT_NEAR (e->binDelayFrames (300), 0.5f * frames, 1.0e-3f);
}

TEST (EngineModulation, DelayLaneTablesMorphAndMissingCurveBFallsBackToTheDefault)
{
    auto e = makePreparedEngine<10> (48000.0);
    auto p = defaultEngineParams();
    p.curve = 1.0f;
    p.tilt = 0.0f;
    p.delayMs = 1000.0f;
    p.morph = 0.25f;
    const float frames = 1000.0e-3f * 48000.0f / (float) Engine<10>::hopSize;

    publishConstant (e->binTableRing (BinTableRing::delayA), 0.2f);
    startWith (*e, p);
    runMono (*e, std::vector<float> (256, 0.0f), p);
    EXPECT_NEAR (e->binDelayFrames (300), 0.5f * frames, 1.0e-3f); // A alone: default curve

    publishConstant (e->binTableRing (BinTableRing::delayB), 0.6f);
    runMono (*e, std::vector<float> (256, 0.0f), p);
    EXPECT_NEAR (e->binDelayFrames (300), 0.3f * frames, 1.0e-3f); // 0.2 + (0.6 - 0.2) x 0.25

    // The L/R lane moves the two channels apart; a single channel ignores it.
    publishConstant (e->binTableRing (BinTableRing::lr), 1.0f);
    p.channelSign = 1.0f;
    startWith (*e, p);
    runMono (*e, std::vector<float> (256, 0.0f), p);
    EXPECT_NEAR (e->binDelayFrames (300), 0.8f * frames, 1.0e-3f); // + 0.5 x lrAmt 1 x lowRise 1
    p.channelSign = 0.0f;
    startWith (*e, p);
    runMono (*e, std::vector<float> (256, 0.0f), p);
    EXPECT_NEAR (e->binDelayFrames (300), 0.3f * frames, 1.0e-3f);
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

    // Only 80 Hz - 3 kHz counts: a tone at 4 kHz leaves next to nothing where one at 2 kHz counts fully.
    const auto loudestFor = [&p] (double hz)
    {
        auto fresh = makePreparedEngine<11> (44100.0);
        fresh->setKeyDetectActive (true);
        startWith (*fresh, p);
        runMono (*fresh, sine (44100, hz, 44100.0, 0.3f), p);
        return *std::max_element (fresh->getKeyChroma().begin(), fresh->getKeyChroma().end());
    };

    EXPECT_LT (loudestFor (4000.0), 1.0e-2f * loudestFor (2000.0));
}

} // namespace
} // namespace vesk::test
