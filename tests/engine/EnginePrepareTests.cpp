#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vesk::test
{
namespace
{

struct PrepareCase
{
    double sampleRate;
    int order;
    int historyFrames;
    int throwHoldHops;
    float decay98;
};

// Sizes and per-hop constants at the supported rates, for every order.
const PrepareCase prepareCases[] = {
    { 44100.0, 9, 1381, 69, 0.9949621f },
    { 44100.0, 10, 692, 34, 0.9899495f },
    { 44100.0, 11, 347, 17, 0.98f },
    { 48000.0, 9, 1502, 75, 0.9953704f },
    { 48000.0, 10, 752, 38, 0.9907623f },
    { 48000.0, 11, 377, 19, 0.9816100f },
    { 96000.0, 9, 3002, 150, 0.9976825f },
    { 96000.0, 10, 1502, 75, 0.9953704f },
    { 96000.0, 11, 752, 38, 0.9907623f },
    { 192000.0, 9, 6002, 300, 0.9988406f },
    { 192000.0, 10, 3002, 150, 0.9976825f },
    { 192000.0, 11, 1502, 75, 0.9953704f },
};

/** Runs the engine over one hop of input per call and returns what probe reads after each. */
template <int Order, typename Probe>
std::vector<double> perHop (Engine<Order>& e, const EngineParams& p, int hops, float amplitude, Probe&& probe)
{
    std::vector<double> values;
    const auto in = amplitude > 0.0f ? sine ((size_t) Engine<Order>::hopSize, 997.0, 48000.0, amplitude)
                                     : std::vector<float> ((size_t) Engine<Order>::hopSize, 0.0f);

    for (int h = 0; h < hops; ++h)
    {
        runMono (e, in, p, Engine<Order>::hopSize);
        values.push_back (probe (e));
    }

    return values;
}

/** The time constant, in seconds, of a one-pole approach to settled seen in values m hops apart. */
double timeConstant (double from, double to, double settled, int hops, double hopSeconds)
{
    return -(double) hops * hopSeconds / std::log ((to - settled) / (from - settled));
}

template <int Order>
void checkPrepareCase (const PrepareCase& c)
{
    auto e = makePreparedEngine<Order> (c.sampleRate);
    const double T = (double) Engine<Order>::hopSize / c.sampleRate;
    SCOPED_TRACE (testing::Message() << "fs " << c.sampleRate << " order " << Order);

    EXPECT_TRUE (e->historiesReady());
    EXPECT_EQ (e->historyFloats(), (size_t) (c.historyFrames + 1) * Engine<Order>::numBins * 2) << "the frames and the silent row";
    EXPECT_EQ (EngineAccess::throwHoldHops (*e), c.throwHoldHops);
    EXPECT_NEAR (EngineAccess::decay98 (*e), c.decay98, 2.0e-7f);

    // A parameter glides with a 30 ms time constant: the base delay, seen in every bin's delay.
    {
        auto p = neutralWetParams (400.0f);
        startWith (*e, p);
        perHop (*e, p, 2, 0.0f, [] (auto&) { return 0.0; });
        p.delayMs = 800.0f;
        const int hops = (int) std::ceil (0.06 / T) + 2;
        const auto delay = perHop (*e, p, hops + (int) std::ceil (1.0 / T), 0.0f, [] (auto& engine) { return (double) engine.binDelayFrames (100); });
        const double frames = 800.0e-3 * c.sampleRate / Engine<Order>::hopSize;
        EXPECT_NEAR (delay.back(), frames, frames * 1.0e-5) << "settles on the new delay";
        EXPECT_NEAR (timeConstant (delay[0], delay[(size_t) hops], delay.back(), hops, T), 0.03, 0.03 * 1.0e-3);
    }

    // The envelope falls with a 250 ms time constant once its input stops.
    {
        auto p = neutralWetParams (400.0f);
        p.modMatrix[modSourceEnv * modMatrixDestinations + modDelay] = 0.5f;
        startWith (*e, p);
        const auto envelope = [] (auto& engine) { return (double) engine.getEnvelopeOutput(); };
        const auto rising = perHop (*e, p, (int) std::ceil (1.0 / T), 0.5f, envelope);
        ASSERT_GT (rising.back(), 0.1);
        perHop (*e, p, 5, 0.0f, envelope); // the last input leaves the frame
        const int hops = (int) std::ceil (0.25 / T);
        const auto falling = perHop (*e, p, hops + 1, 0.0f, envelope);
        EXPECT_NEAR (timeConstant (falling[0], falling[(size_t) hops], 0.0, hops, T), 0.25, 0.25 * 1.0e-3);
    }

    // The rest of the per-hop constants follow 1 - exp(-T / tau) with the same T.
    const auto coef = [T] (double tau)
    { return (float) (1.0 - std::exp (-T / tau)); };
    EXPECT_FLOAT_EQ (EngineAccess::envAttack (*e), coef (0.015));
    EXPECT_FLOAT_EQ (EngineAccess::freezeAttack (*e), coef (0.02));
    EXPECT_FLOAT_EQ (EngineAccess::freezeRelease (*e), coef (0.5));
    EXPECT_FLOAT_EQ (EngineAccess::noteRelease (*e), coef (0.35));
    EXPECT_FLOAT_EQ (EngineAccess::slowCoef (*e), coef (0.25));
    EXPECT_FLOAT_EQ (EngineAccess::dryGainCoef (*e), (float) (1.0 - std::exp (-1.0 / (0.003 * c.sampleRate))));
    EXPECT_FLOAT_EQ (EngineAccess::throwPeakDecay (*e), (float) std::pow (0.9995, T / (512.0 / 44100.0)));
}

TEST (EnginePrepare, HistorySizesAndTimeConstantsAtEveryRate)
{
    for (const auto& c : prepareCases)
    {
        if (c.order == 9)
            checkPrepareCase<9> (c);
        else if (c.order == 10)
            checkPrepareCase<10> (c);
        else
            checkPrepareCase<11> (c);
    }
}

TEST (EnginePrepare, HistoryHasAtLeastFourFramesAndBadRatesFallBack)
{
    constexpr size_t rowFloats = (size_t) Engine<9>::numBins * 2;
    auto e = makePreparedEngine<9> (44100.0, 0.0);
    EXPECT_EQ (e->historyFloats(), 5 * rowFloats);

    // A rate that is no rate prepares as 44.1 kHz: the same history and the same delays.
    auto at44 = makePreparedEngine<9> (44100.0);
    const auto p = neutralWetParams (300.0f);
    startWith (*at44, p);
    runMono (*at44, std::vector<float> ((size_t) Engine<9>::hopSize, 0.0f), p);

    for (double bad : { std::nan (""), -48000.0 })
    {
        e->prepare (bad, bad < 0.0 ? std::numeric_limits<double>::infinity() : 4.0);
        EXPECT_EQ (e->historyFloats(), 1382 * rowFloats) << bad;
        startWith (*e, p);
        runMono (*e, std::vector<float> ((size_t) Engine<9>::hopSize, 0.0f), p);
        EXPECT_EQ (e->binDelayFrames (10), at44->binDelayFrames (10)) << bad;
    }
}

template <int Order>
void checkWindows (float expectedEnergy)
{
    auto e = makePreparedEngine<Order> (44100.0);
    constexpr int N = Engine<Order>::fftSize;
    constexpr int H = Engine<Order>::hopSize;

    EXPECT_NEAR (EngineAccess::analysisWindow (*e)[0], 0.0023388305f, 1.0e-8f);
    EXPECT_NEAR (EngineAccess::analysisWindow (*e)[(size_t) N - 1], 0.0023388305f, 1.0e-8f);
    EXPECT_NEAR (EngineAccess::windowEnergy (*e), expectedEnergy, expectedEnergy * 1.0e-6f);
    EXPECT_FLOAT_EQ (EngineAccess::spectrumScale (*e), 2.0f / (EngineAccess::windowEnergy (*e) * (float) N));

    // Four overlapping frames of analysis x synthesis sum to one at every position.
    for (int j = 0; j < H; ++j)
    {
        double sum = 0.0;

        for (int m = 0; m < 4; ++m)
            sum += (double) EngineAccess::analysisWindow (*e)[(size_t) (j + m * H)] * (double) EngineAccess::synthesisWindow (*e)[(size_t) (j + m * H)];

        ASSERT_NEAR (sum, 1.0, 1.0e-6) << "position " << j;
    }
}

TEST (EnginePrepare, KaiserWindowsOverlapAddToOne)
{
    checkWindows<9> (161.619318f);
    checkWindows<10> (323.554912f);
    checkWindows<11> (647.426099f);
}

TEST (EnginePrepare, PerBinMaps)
{
    auto e = makePreparedEngine<11> (44100.0);

    EXPECT_FLOAT_EQ (EngineAccess::binAdvance (*e)[1], 3.14159265f * 0.5f);
    // Quarter turns are exact, so a freeze slot's rotation never drifts in magnitude.
    EXPECT_EQ (EngineAccess::binAdvanceCos (*e)[1], 0.0f);
    EXPECT_EQ (EngineAccess::binAdvanceSin (*e)[1], 1.0f);
    EXPECT_EQ (EngineAccess::binAdvanceCos (*e)[2], -1.0f);

    EXPECT_EQ (EngineAccess::binPitchClass (*e)[20], 9); // 430.66 Hz is an A
    EXPECT_EQ (EngineAccess::binPitchClass (*e)[1], -1); // below 25 Hz
    EXPECT_EQ (EngineAccess::binPitchClass (*e)[0], -1);

    EXPECT_NEAR (EngineAccess::randomPhase (*e)[0], 1.2283958f, 1.0e-6f);
    EXPECT_NEAR (EngineAccess::randomPhase (*e)[1], -2.1751563f, 1.0e-6f);
    EXPECT_NEAR (EngineAccess::randomPhase (*e)[2], -2.7822483f, 1.0e-6f);
    EXPECT_NEAR (EngineAccess::randomCurveA (*e)[0], -1.603413f, 2.0e-6f);
    EXPECT_NEAR (EngineAccess::randomCurveB (*e)[0], -2.053609f, 2.0e-6f);

    // Band maps: the own-input ducking bands and the four sidechain bands.
    EXPECT_EQ (EngineAccess::duckBand (*e)[3], 0); // 64.6 Hz
    EXPECT_EQ (EngineAccess::duckBand (*e)[10], 1); // 215 Hz
    EXPECT_EQ (EngineAccess::duckBand (*e)[100], 2); // 2153 Hz
    EXPECT_EQ (EngineAccess::duckBand (*e)[1000], 3); // 21.5 kHz
    EXPECT_EQ (EngineAccess::band32 (*e)[0], 0);
    EXPECT_EQ (EngineAccess::band32 (*e)[1024], 31);

    for (int k = 1; k < Engine<11>::numBins; ++k)
        ASSERT_GE (EngineAccess::band32 (*e)[(size_t) k], EngineAccess::band32 (*e)[(size_t) k - 1]);

    // Lane axis: a bin at 632.46 Hz sits half way (t = 0.5) between 20 Hz and 20 kHz.
    EXPECT_EQ (EngineAccess::curveIndex (*e)[0], 0);
    EXPECT_EQ (EngineAccess::curveIndex (*e)[1024], 127);
    EXPECT_FLOAT_EQ (EngineAccess::binLogPos (*e)[0], 0.0f);
    EXPECT_NEAR (EngineAccess::binLogPos (*e)[1000], 1.0f, 1.0e-6f);

    EXPECT_FLOAT_EQ (EngineAccess::lowRise (*e)[5], 0.0f); // 108 Hz
    EXPECT_FLOAT_EQ (EngineAccess::lowRise (*e)[20], 1.0f); // 430 Hz
    EXPECT_FLOAT_EQ (EngineAccess::chromaWeight (*e)[1], 0.0f);
    EXPECT_FLOAT_EQ (EngineAccess::chromaWeight (*e)[150], 0.0f); // 3.2 kHz
}

TEST (EnginePrepare, FreezeSlotsSurviveASecondPrepareAtTheSameRateOnly)
{
    auto e = makePreparedEngine<9> (48000.0);
    EngineAccess::currentRe (*e).fill (0.25f);
    e->captureFreezeSlot (2);

    e->prepare (48000.0, 4.0);
    EXPECT_FLOAT_EQ (EngineAccess::freezeRe (*e)[2][10], 0.25f);

    e->prepare (44100.0, 4.0);
    EXPECT_FLOAT_EQ (EngineAccess::freezeRe (*e)[2][10], 0.0f);
}

} // namespace
} // namespace vesk::test
