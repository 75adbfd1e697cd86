#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>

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
    float paramSmoothCoef;
    float decay98;
};

// Sizes and per-hop constants at the supported rates, for every order.
const PrepareCase prepareCases[] = {
    { 44100.0, 9, 1381, 69, 0.0922169f, 0.9949621f },
    { 44100.0, 10, 692, 34, 0.1759299f, 0.9899495f },
    { 44100.0, 11, 347, 17, 0.3209084f, 0.98f },
    { 48000.0, 9, 1502, 75, 0.0850528f, 0.9953704f },
    { 48000.0, 10, 752, 38, 0.1628716f, 0.9907623f },
    { 48000.0, 11, 377, 19, 0.2992160f, 0.9816100f },
    { 96000.0, 9, 3002, 150, 0.0434713f, 0.9976825f },
    { 96000.0, 10, 1502, 75, 0.0850528f, 0.9953704f },
    { 96000.0, 11, 752, 38, 0.1628716f, 0.9907623f },
    { 192000.0, 9, 6002, 300, 0.0219771f, 0.9988406f },
    { 192000.0, 10, 3002, 150, 0.0434713f, 0.9976825f },
    { 192000.0, 11, 1502, 75, 0.0850528f, 0.9953704f },
};

template <int Order>
void checkPrepareCase (const PrepareCase& c)
{
    auto e = makePreparedEngine<Order> (c.sampleRate);
    const double T = (double) Engine<Order>::hopSize / c.sampleRate;
    SCOPED_TRACE (testing::Message() << "fs " << c.sampleRate << " order " << Order);

    EXPECT_EQ (e->historyFrames, c.historyFrames);
    EXPECT_TRUE (e->historiesReady());
    EXPECT_EQ (e->tailHist.size(), (size_t) (c.historyFrames + 1) * Engine<Order>::numBins * 2) << "the frames and the silent row";
    EXPECT_EQ (e->throwHoldHops, c.throwHoldHops);
    EXPECT_NEAR (e->paramSmoothCoef, c.paramSmoothCoef, 2.0e-7f);
    EXPECT_NEAR (e->decay98, c.decay98, 2.0e-7f);

    // The other one-pole coefficients follow 1 - exp(-T / tau) with the same T.
    const auto coef = [T] (double tau)
    { return (float) (1.0 - std::exp (-T / tau)); };
    EXPECT_FLOAT_EQ (e->envAttack, coef (0.015));
    EXPECT_FLOAT_EQ (e->envRelease, coef (0.25));
    EXPECT_FLOAT_EQ (e->freezeAttack, coef (0.02));
    EXPECT_FLOAT_EQ (e->freezeRelease, coef (0.5));
    EXPECT_FLOAT_EQ (e->noteRelease, coef (0.35));
    EXPECT_FLOAT_EQ (e->slowCoef, coef (0.25));
    EXPECT_FLOAT_EQ (e->dryGainCoef, (float) (1.0 - std::exp (-1.0 / (0.003 * c.sampleRate))));
    EXPECT_FLOAT_EQ (e->throwPeakDecay, (float) std::pow (0.9995, T / (512.0 / 44100.0)));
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
    auto e = makePreparedEngine<9> (44100.0, 0.0);
    EXPECT_EQ (e->historyFrames, 4);

    e->prepare (std::nan (""), 4.0);
    EXPECT_EQ (e->sampleRate, 44100.0);
    EXPECT_EQ (e->historyFrames, 1381);

    e->prepare (-48000.0, std::numeric_limits<double>::infinity());
    EXPECT_EQ (e->sampleRate, 44100.0);
    EXPECT_EQ (e->historyFrames, 1381);
}

template <int Order>
void checkWindows (float expectedEnergy)
{
    auto e = makePreparedEngine<Order> (44100.0);
    constexpr int N = Engine<Order>::fftSize;
    constexpr int H = Engine<Order>::hopSize;

    EXPECT_NEAR (e->analysisWindow[0], 0.0023388305f, 1.0e-8f);
    EXPECT_NEAR (e->analysisWindow[(size_t) N - 1], 0.0023388305f, 1.0e-8f);
    EXPECT_NEAR (e->windowEnergy, expectedEnergy, expectedEnergy * 1.0e-6f);
    EXPECT_FLOAT_EQ (e->spectrumScale, 2.0f / (e->windowEnergy * (float) N));

    // Four overlapping frames of analysis x synthesis sum to one at every position.
    for (int j = 0; j < H; ++j)
    {
        double sum = 0.0;

        for (int m = 0; m < 4; ++m)
            sum += (double) e->analysisWindow[(size_t) (j + m * H)] * (double) e->synthesisWindow[(size_t) (j + m * H)];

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

    EXPECT_FLOAT_EQ (e->binAdvance[1], 3.14159265f * 0.5f);
    // Quarter turns are exact, so a freeze slot's rotation never drifts in magnitude.
    EXPECT_EQ (e->binAdvanceCos[1], 0.0f);
    EXPECT_EQ (e->binAdvanceSin[1], 1.0f);
    EXPECT_EQ (e->binAdvanceCos[2], -1.0f);

    EXPECT_EQ (e->binPitchClass[20], 9); // 430.66 Hz is an A
    EXPECT_EQ (e->binPitchClass[1], -1); // below 25 Hz
    EXPECT_EQ (e->binPitchClass[0], -1);

    EXPECT_NEAR (e->randomPhase[0], 1.2283958f, 1.0e-6f);
    EXPECT_NEAR (e->randomPhase[1], -2.1751563f, 1.0e-6f);
    EXPECT_NEAR (e->randomPhase[2], -2.7822483f, 1.0e-6f);
    EXPECT_NEAR (e->randomCurveA[0], -1.603413f, 2.0e-6f);
    EXPECT_NEAR (e->randomCurveB[0], -2.053609f, 2.0e-6f);

    // Band maps: the own-input ducking bands and the four sidechain bands.
    EXPECT_EQ (e->duckBand[3], 0); // 64.6 Hz
    EXPECT_EQ (e->duckBand[10], 1); // 215 Hz
    EXPECT_EQ (e->duckBand[100], 2); // 2153 Hz
    EXPECT_EQ (e->duckBand[1000], 3); // 21.5 kHz
    EXPECT_EQ (e->band32[0], 0);
    EXPECT_EQ (e->band32[1024], 31);

    for (int k = 1; k < Engine<11>::numBins; ++k)
        ASSERT_GE (e->band32[(size_t) k], e->band32[(size_t) k - 1]);

    // Lane axis: a bin at 632.46 Hz sits half way (t = 0.5) between 20 Hz and 20 kHz.
    EXPECT_EQ (e->curveIndex[0], 0);
    EXPECT_EQ (e->curveIndex[1024], 127);
    EXPECT_FLOAT_EQ (e->binLogPos[0], 0.0f);
    EXPECT_NEAR (e->binLogPos[1000], 1.0f, 1.0e-6f);

    EXPECT_FLOAT_EQ (e->lowRise[5], 0.0f); // 108 Hz
    EXPECT_FLOAT_EQ (e->lowRise[20], 1.0f); // 430 Hz
    EXPECT_FLOAT_EQ (e->chromaWeight[1], 0.0f);
    EXPECT_FLOAT_EQ (e->chromaWeight[150], 0.0f); // 3.2 kHz
}

TEST (EnginePrepare, FreezeSlotsSurviveASecondPrepareAtTheSameRateOnly)
{
    auto e = makePreparedEngine<9> (48000.0);
    e->currentRe.fill (0.25f);
    e->captureFreezeSlot (2);

    e->prepare (48000.0, 4.0);
    EXPECT_FLOAT_EQ (e->freezeRe[2][10], 0.25f);

    e->prepare (44100.0, 4.0);
    EXPECT_FLOAT_EQ (e->freezeRe[2][10], 0.0f);
}

} // namespace
} // namespace vesk::test
