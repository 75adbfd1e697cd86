#include "EngineHarness.h"

#include "engine/EngineBinMaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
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
};

// The history sizes at the supported rates, for every order.
const PrepareCase prepareCases[] = {
    { 44100.0, 9, 1381 },
    { 44100.0, 10, 692 },
    { 44100.0, 11, 347 },
    { 48000.0, 9, 1502 },
    { 48000.0, 10, 752 },
    { 48000.0, 11, 377 },
    { 96000.0, 9, 3002 },
    { 96000.0, 10, 1502 },
    { 96000.0, 11, 752 },
    { 192000.0, 9, 6002 },
    { 192000.0, 10, 3002 },
    { 192000.0, 11, 1502 },
};

/** Runs the engine over in (one hop long) once per hop and returns what probe reads after each. */
template <int Order, typename Probe>
std::vector<double> perHop (Engine<Order>& e, const EngineParams& p, int hops, const std::vector<float>& in, Probe&& probe)
{
    std::vector<double> values;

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

/** Amplitude of the sine at hz in x[start .. start + length), Hann-windowed (tones a few bins of the
    window away leak in far less than through a plain projection). */
double hannToneAmplitude (const std::vector<float>& x, size_t start, size_t length, double hz, double sampleRate)
{
    constexpr double twoPi = 6.283185307179586;
    double re = 0.0, im = 0.0, weights = 0.0;

    for (size_t i = 0; i < length && start + i < x.size(); ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * ((double) i + 0.5) / (double) length);
        const double phase = twoPi * hz * (double) (start + i) / sampleRate;
        re += w * (double) x[start + i] * std::cos (phase);
        im += w * (double) x[start + i] * std::sin (phase);
        weights += w;
    }

    return weights > 0.0 ? 2.0 * std::hypot (re, im) / weights : 0.0;
}

template <int Order>
void checkPrepareCase (const PrepareCase& c)
{
    auto e = makePreparedEngine<Order> (c.sampleRate);
    const double T = (double) Engine<Order>::hopSize / c.sampleRate;
    const std::vector<float> silence ((size_t) Engine<Order>::hopSize, 0.0f);
    SCOPED_TRACE (testing::Message() << "fs " << c.sampleRate << " order " << Order);

    EXPECT_TRUE (e->historiesReady());
    EXPECT_EQ (e->historyFloats(), (size_t) (c.historyFrames + 1) * Engine<Order>::numBins * 2) << "the frames and the silent row";

    // A parameter glides with a 30 ms time constant: the base delay, seen in every bin's delay.
    {
        auto p = neutralWetParams (400.0f);
        startWith (*e, p);
        perHop (*e, p, 2, silence, [] (auto&) { return 0.0; });
        p.delayMs = 800.0f;
        const int hops = (int) std::ceil (0.06 / T) + 2;
        const auto delay = perHop (*e, p, hops + (int) std::ceil (1.0 / T), silence, [] (auto& engine) { return (double) engine.binDelayFrames (100); });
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
        const auto rising = perHop (*e, p, (int) std::ceil (1.0 / T), sine ((size_t) Engine<Order>::hopSize, 997.0, 48000.0, 0.5f), envelope);
        ASSERT_GT (rising.back(), 0.1);
        perHop (*e, p, 5, silence, envelope); // the last input leaves the frame
        const int hops = (int) std::ceil (0.25 / T);
        const auto falling = perHop (*e, p, hops + 1, silence, envelope);
        EXPECT_NEAR (timeConstant (falling[0], falling[(size_t) hops], 0.0, hops, T), 0.25, 0.25 * 1.0e-3);
    }

    // The envelope rises with a 15 ms time constant toward a steady level: a constant input at the level
    // the average starts from (0.1) gives every full frame the same power and keeps the average where
    // it is, and three hops m apart after the frame fills give the rate. The frame's level is measured
    // against the window's energy: at 0.1 it matches the average, and the envelope settles at 2/3.
    {
        auto p = neutralWetParams (400.0f);
        p.modMatrix[modSourceEnv * modMatrixDestinations + modDelay] = 0.5f;
        startWith (*e, p);
        const int m = std::max (1, (int) std::lround (0.01 / T));
        const auto rising = perHop (*e, p, 6 + 2 * m, std::vector<float> ((size_t) Engine<Order>::hopSize, 0.1f), [] (auto& engine)
                                    { return (double) engine.getEnvelopeOutput(); });
        const double ratio = (rising[(size_t) (5 + 2 * m)] - rising[(size_t) (5 + m)]) / (rising[(size_t) (5 + m)] - rising[5]);
        EXPECT_NEAR (-(double) m * T / std::log (ratio), 0.015, 0.015 * 2.0e-2);
        const auto settled = perHop (*e, p, (int) std::ceil (0.2 / T), std::vector<float> ((size_t) Engine<Order>::hopSize, 0.1f), [] (auto& engine)
                                     { return (double) engine.getEnvelopeOutput(); });
        EXPECT_NEAR (settled.back(), 2.0 / 3.0, 1.0e-2);
    }

    // The ducking lets go with a 250 ms time constant. A tone plays 1.5 s late; when the input stops,
    // its band's level falls from the tone's, and the gain on the delayed tone, in dB, rises as that
    // level falls in dB while it lies between 7 and 15 dB above -34 dB: from -13 to -9 dB of gain the
    // level falls 4 dB, in 4 / 8.686 time constants. The tone sits in the middle of the band with the
    // most bins, so that all of it is ducked by that band alone.
    {
        constexpr int H = Engine<Order>::hopSize;
        const auto maps = EngineBinMaps<Order>::forRate (c.sampleRate);
        const auto& bands = maps->band32;
        int widest = 0, middle = 0;

        for (int k = 0, first = 0; k < Engine<Order>::numBins; ++k)
        {
            if (bands[(size_t) k] != bands[(size_t) first])
                first = k;

            if (k - first + 1 > widest)
            {
                widest = k - first + 1;
                middle = (first + k) / 2;
            }
        }

        ASSERT_GE (widest, 12) << "a band wide enough for the tone's main lobe";
        const double toneHz = (double) middle * c.sampleRate / Engine<Order>::fftSize;
        auto in = sine ((size_t) (2.0 * c.sampleRate), toneHz, c.sampleRate, 0.5f);
        in.resize ((size_t) (3.5 * c.sampleRate), 0.0f);
        auto p = neutralWetParams (1500.0f);
        startWith (*e, p);
        const auto plain = runMono (*e, in, p, H);
        p.duck = 1.0f;
        startWith (*e, p);
        const auto ducked = runMono (*e, in, p, H);

        // The gain over each hop from the stop on, and where it first reaches -13 and -9 dB.
        const auto stop = (size_t) (2.0 * c.sampleRate);
        std::vector<double> gainDb;

        for (size_t s = stop; s + H <= in.size(); s += H)
            gainDb.push_back (20.0 * std::log10 (rms (ducked, s, H) / rms (plain, s, H)));

        const auto reaches = [&gainDb, T] (double db)
        {
            for (size_t h = 1; h < gainDb.size(); ++h)
                if (gainDb[h] >= db && gainDb[h - 1] < db)
                    return ((double) h - 1.0 + (db - gainDb[h - 1]) / (gainDb[h] - gainDb[h - 1])) * T;

            return -1.0;
        };

        ASSERT_LT (gainDb.front(), -14.0) << "the tone is ducked as long as it plays";
        ASSERT_GT (gainDb.back(), -0.5) << "and let go after it stops";
        const double from = reaches (-13.0), to = reaches (-9.0);
        ASSERT_GT (from, 0.0);
        EXPECT_NEAR ((to - from) * 20.0 / std::log (10.0) / 4.0, 0.25, 0.25 * 3.0e-2);
    }

    // The auto-throw holds the input open for 200 ms after its gate closes. A loud tone (500 Hz) stops
    // and a quiet one (2 kHz) goes on, both 600 ms late: the gate's closing lets the delayed loud tone
    // out, and the input's closing a hold later cuts the quiet one. Both glide alike, so their half-way
    // points lie the delay and the hold apart (the hold ends on the hop it reaches, one hop short).
    {
        constexpr int H = Engine<Order>::hopSize;
        const double fs = c.sampleRate;
        constexpr double twoPi = 6.283185307179586;
        const auto stop = (size_t) fs;
        std::vector<float> in ((size_t) (2.5 * fs));

        for (size_t i = 0; i < in.size(); ++i)
            in[i] = i < stop ? 0.5f * (float) std::sin (twoPi * 500.0 * (double) i / fs) : 0.01f * (float) std::sin (twoPi * 2000.0 * (double) i / fs);

        auto p = neutralWetParams (600.0f);
        p.throwAmt = 1.0f;
        startWith (*e, p);
        const auto out = runMono (*e, in, p, H);
        const auto window = (size_t) (0.02 * fs);

        // Seconds from the stop until a tone's amplitude (over 20 ms from each hop on) first crosses
        // half of its level at `levelAt` seconds, searching from `from` to `to` seconds.
        const auto halfWay = [&] (double hz, double levelAt, double from, double to)
        {
            const auto amplitude = [&] (double seconds)
            { return toneAmplitude (out, stop + (size_t) (seconds * fs), window, hz, fs); };
            const double half = 0.5 * amplitude (levelAt);
            double previous = amplitude (from);

            for (double t = from + T; t < to; t += T)
            {
                const double a = amplitude (t);

                if ((a - half) * (previous - half) <= 0.0 && a != previous)
                    return t - T + T * (half - previous) / (a - previous);

                previous = a;
            }

            return -1.0;
        };

        const double opens = halfWay (500.0, 0.5, 0.0, 0.55);
        const double cuts = halfWay (2000.0, 0.65, 0.65, 1.45);
        ASSERT_GT (opens, 0.05);
        ASSERT_GT (cuts, 0.7);
        EXPECT_NEAR (cuts - opens - 0.6, 0.2 - T, 0.6 * T + 1.0e-3);
    }

    // The dry gain follows the mix sample by sample with a 3 ms time constant. In low latency the output
    // is the input times the dry gain (the wet part of it arrives a whole delay later), so a constant
    // input shows the gain; the mix moves it once per hop, so three samples within one hop give the rate.
    {
        constexpr int H = Engine<Order>::hopSize;
        auto p = neutralWetParams (400.0f);
        e->setLowLatency (true);
        startWith (*e, p);
        runMono (*e, std::vector<float> ((size_t) H, 0.0f), p, H);
        p.mix = 0.0f;
        runMono (*e, std::vector<float> ((size_t) H, 0.0f), p, H); // the hop at its end opens the dry path
        const auto out = runMono (*e, std::vector<float> ((size_t) H, 1.0f), p, H);
        const int m = (H - 2) / 2;
        ASSERT_GT (out[1], 0.0f);
        const double ratio = ((double) out[(size_t) (1 + 2 * m)] - out[(size_t) (1 + m)]) / ((double) out[(size_t) (1 + m)] - out[1]);
        EXPECT_NEAR (-(double) m / c.sampleRate / std::log (ratio), 0.003, 0.003 * 2.0e-3);
        e->setLowLatency (false);
    }

    // The auto-throw's gate opens once the input rises above 0.35 of its peak level, and that peak falls
    // 0.05 % every 512 samples at 44.1 kHz (a 23.2 s time constant at every rate). The gate hears a
    // frame of RMS r as r / (r + 0.05). A loud tone (3 kHz) stops; after 0.5 s of silence a quiet one
    // (5 kHz) plays, at a level the falling peak lets through 3 s after the loud tone stopped. The gate
    // then records it (with the wet muted) until it stops 0.3 s later: the delayed copy, heard once the
    // gate has closed again, starts a delay and a frame after the gate opened.
    {
        constexpr int N = Engine<Order>::fftSize;
        const double fs = c.sampleRate;
        constexpr double twoPi = 6.283185307179586;
        const double peakSeconds = -(512.0 / 44100.0) / std::log (0.9995);
        const auto heard = [] (double amplitude)
        {
            const double r = amplitude / std::sqrt (2.0);
            return r / (r + 0.05);
        };
        const auto amplitudeHeardAs = [] (double level) { return std::sqrt (2.0) * 0.05 * level / (1.0 - level); };
        const double opensAfter = 3.0, delay = 0.8;
        const double quiet = amplitudeHeardAs (0.35 * heard (0.5) * std::exp (-opensAfter / peakSeconds));
        const auto loudEnd = (size_t) (0.5 * fs), quietStart = (size_t) (1.0 * fs), quietEnd = (size_t) ((0.8 + opensAfter) * fs);
        std::vector<float> in ((size_t) ((1.5 + opensAfter + delay) * fs), 0.0f);

        for (size_t i = 0; i < in.size(); ++i)
        {
            if (i < loudEnd)
                in[i] = 0.5f * (float) std::sin (twoPi * 3000.0 * (double) i / fs);
            else if (i >= quietStart && i < quietEnd)
                in[i] = (float) (quiet * std::sin (twoPi * 5000.0 * (double) i / fs));
        }

        auto p = neutralWetParams ((float) (delay * 1000.0));
        p.throwAmt = 1.0f;
        startWith (*e, p);
        const auto out = runMono (*e, in, p, Engine<Order>::hopSize);

        // Where the quiet tone's delayed copy first reaches half its level (over 10 ms from each hop on).
        const auto window = (size_t) (0.01 * fs);
        const auto level = [&] (size_t at) { return toneAmplitude (out, at, window, 5000.0, fs); };
        const auto expected = (size_t) ((0.5 + opensAfter + delay) * fs) + (size_t) N;
        const auto from = expected - (size_t) (0.4 * fs), to = expected + (size_t) (0.2 * fs);
        const double half = 0.5 * level (expected + (size_t) (0.15 * fs));
        ASSERT_GT (half, 0.1 * quiet) << "the quiet tone was recorded";
        double onset = -1.0;

        for (size_t at = from + Engine<Order>::hopSize; at < to; at += Engine<Order>::hopSize)
        {
            const double a = level (at), before = level (at - Engine<Order>::hopSize);

            if (before < half && a >= half)
            {
                onset = ((double) at - Engine<Order>::hopSize * (a - half) / (a - before)) / fs;
                break;
            }
        }

        ASSERT_GT (onset, 0.0);
        EXPECT_NEAR (onset - delay - (double) N / fs - 0.5, opensAfter, 0.02 + 2.0 * T);
    }

    // A Free-mode Speed lane that stops moving lets its offset go back to the delay: 2 % every 512
    // samples at 44.1 kHz (a 0.575 s time constant at every rate). At double speed the offset grows a
    // hop every hop, and an impulse's echo comes half a hop sooner for every hop of it. One lane moves
    // for 1 s, rests 0.4 s and moves on; another moves throughout: an impulse 0.15 s after the rest
    // comes out of the first later by half of what the rest took from the offset and half the rest.
    {
        constexpr int H = Engine<Order>::hopSize;
        const int moving = (int) std::lround (1.0 / T), resting = (int) std::lround (0.4 / T);
        const auto settle = (size_t) std::lround (0.15 / T) * H;
        auto p = neutralWetParams (2500.0f);
        p.speedMode = 1;
        auto& speeds = e->binTableRing (BinTableRing::speed);

        // Where the echo's energy lies, in samples from the impulse.
        const auto echo = [&] (bool rests)
        {
            publishConstant (speeds, 2.0f);
            startWith (*e, p);
            runMono (*e, std::vector<float> ((size_t) (moving * H), 0.0f), p, H);
            publishConstant (speeds, rests ? 1.0f : 2.0f);
            runMono (*e, std::vector<float> ((size_t) (resting * H), 0.0f), p, H);
            publishConstant (speeds, 2.0f);
            const auto out = runMono (*e, impulse (settle + (size_t) (2.5 * c.sampleRate), settle), p, H);
            size_t loudest = 0;

            for (size_t i = 0; i < out.size(); ++i)
                if (std::abs (out[i]) > std::abs (out[loudest]))
                    loudest = i;

            double sum = 0.0, weighted = 0.0;

            for (size_t i = loudest - 2 * H; i <= loudest + 2 * H && i < out.size(); ++i)
            {
                sum += (double) out[i] * out[i];
                weighted += (double) out[i] * out[i] * (double) i;
            }

            return weighted / sum - (double) settle;
        };

        const double later = (echo (true) - echo (false)) / H;
        speeds.publishNull();
        const double kept = (moving + resting - 2.0 * later) / moving;
        ASSERT_GT (kept, 0.1);
        EXPECT_NEAR (-resting * T / std::log (kept), 0.575, 0.575 * 4.0e-2);
    }

    // A held note lets go of the tail with a 350 ms time constant. Playing the tail moves a share of
    // every written bin within two semitones of a held note (the note's level, less in the highs) into
    // the note's bin, so a steady tone a semitone under it keeps the rest of itself in its delayed copy,
    // in proportion to the level: its level against a plain run gives the fall. The tone (D#, 4978 Hz)
    // lies over three bins from the note's (E, 5274 Hz) wherever the bins are under 100 Hz wide.
    if (c.sampleRate / Engine<Order>::fftSize < 100.0)
    {
        constexpr int N = Engine<Order>::fftSize, H = Engine<Order>::hopSize;
        constexpr double toneHz = 4978.03;
        const double fs = c.sampleRate;
        const auto release = (size_t) fs;
        const auto in = sine ((size_t) (2.5 * fs), toneHz, fs, 0.5f);
        auto p = neutralWetParams (100.0f);
        startWith (*e, p);
        const auto plain = runMono (*e, in, p, H);

        p.tailPlay = 1.0f;
        p.heldNoteLevel[4] = 1.0f;
        e->writeNoteMap (1 << 4);
        startWith (*e, p);
        auto played = runMono (*e, std::vector<float> (in.begin(), in.begin() + (long) release), p, H);
        p.heldNoteLevel[4] = 0.0f;
        const auto after = runMono (*e, std::vector<float> (in.begin() + (long) release, in.end()), p, H);
        played.insert (played.end(), after.begin(), after.end());

        // The part of the tone moved away, over 100 ms from `seconds` after the release on.
        const auto moved = [&] (double seconds)
        {
            const auto at = release + (size_t) ((seconds + 0.1) * fs) + (size_t) N;
            const auto length = (size_t) (0.1 * fs);
            return 1.0 - hannToneAmplitude (played, at, length, toneHz, fs) / hannToneAmplitude (plain, at, length, toneHz, fs);
        };

        ASSERT_GT (moved (-0.3), 0.2) << "the tone moves while the note is held";
        const double early = moved (0.15), late = moved (0.5);
        ASSERT_GT (late, 0.05);
        EXPECT_NEAR (0.35 / std::log (early / late), 0.35, 0.35 * 2.0e-3);
    }
}

// Each rate and size is a test of its own, so CTest spreads them over its jobs.
class EveryRate : public ::testing::TestWithParam<PrepareCase>
{
};

TEST_P (EveryRate, HistorySizesAndTimeConstants)
{
    const auto& c = GetParam();

    if (c.order == 9)
        checkPrepareCase<9> (c);
    else if (c.order == 10)
        checkPrepareCase<10> (c);
    else
        checkPrepareCase<11> (c);
}

INSTANTIATE_TEST_SUITE_P (EnginePrepare,
                          EveryRate,
                          ::testing::ValuesIn (prepareCases),
                          [] (const ::testing::TestParamInfo<PrepareCase>& testCase)
                          { return std::to_string ((int) testCase.param.sampleRate) + "Hz_" + std::to_string (1 << testCase.param.order); });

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
    const auto maps = EngineBinMaps<Order>::forRate (44100.0);
    const auto& analysis = maps->analysisWindow;
    constexpr int N = Engine<Order>::fftSize;
    constexpr int H = Engine<Order>::hopSize;

    EXPECT_NEAR (analysis[0], 0.0023388305f, 1.0e-8f);
    EXPECT_NEAR (analysis[(size_t) N - 1], 0.0023388305f, 1.0e-8f);
    double energy = 0.0;

    for (int i = 0; i < N; ++i)
        energy += (double) analysis[(size_t) i] * (double) analysis[(size_t) i];

    EXPECT_NEAR (energy, expectedEnergy, expectedEnergy * 1.0e-6);

    // Four overlapping frames of analysis x synthesis sum to one at every position.
    for (int j = 0; j < H; ++j)
    {
        double sum = 0.0;

        for (int m = 0; m < 4; ++m)
            sum += (double) analysis[(size_t) (j + m * H)] * (double) maps->synthesisWindow[(size_t) (j + m * H)];

        ASSERT_NEAR (sum, 1.0, 1.0e-6) << "position " << j;
    }
}

TEST (EnginePrepare, KaiserWindowsOverlapAddToOne)
{
    checkWindows<9> (161.619318f);
    checkWindows<10> (323.554912f);
    checkWindows<11> (647.426099f);
}

/** Runs an engine over a few hops of silence with p and returns every bin's delay in hops. */
template <int Order>
std::vector<float> binDelays (Engine<Order>& e, const EngineParams& p)
{
    startWith (e, p);
    runMono (e, std::vector<float> ((size_t) (2 * Engine<Order>::hopSize), 0.0f), p);
    std::vector<float> d;

    for (int k = 0; k < Engine<Order>::numBins; ++k)
        d.push_back (e.binDelayFrames (k));

    return d;
}

TEST (EnginePrepare, LaneAxisPlacesEveryBinByItsFrequency)
{
    // The lane axis: t = log (f / 20 Hz) / log 1000, clamped to 0..1, at 2048 points and 44.1 kHz.
    constexpr double fs = 44100.0;
    constexpr int N = Engine<11>::fftSize;
    const auto axis = [] (int k)
    { return std::clamp (std::log (std::max ((double) k * fs / N, 20.0) / 20.0) / std::log (1000.0), 0.0, 1.0); };
    auto e = makePreparedEngine<11> (fs);
    const float frames = (float) (1.0 * fs / Engine<11>::hopSize); // 1 s of delay

    // The default curve at full tilt and curve 1 is the axis itself: d = t x base delay (at least 1).
    auto p = defaultEngineParams();
    p.delayMs = 1000.0f;
    p.tilt = 1.0f;
    p.curve = 1.0f;
    p.dlyShift = 0.0f;
    auto d = binDelays (*e, p);

    for (int k : { 0, 1, 29, 30, 100, 500, 928, 929, 1024 })
        EXPECT_NEAR (d[(size_t) k], std::max (1.0, axis (k) * frames), 1.0e-3) << "bin " << k;

    // A story row (128 points along the axis) is read at 127 t between its two neighbouring points.
    static std::vector<float> table (128 * 128);

    for (int row = 0; row < 128; ++row)
        for (int i = 0; i < 128; ++i)
            table[(size_t) (row * 128 + i)] = (float) (i * i) / (127.0f * 127.0f);

    e->publishStoryDelayTable (table.data());
    p.tilt = 0.0f;
    p.storyActive = 1;
    p.storyLengthBeats = 8.0f;
    p.storyPosBeats = 4.0f;
    p.beatsPerSecond = 0.1f;
    d = binDelays (*e, p);

    for (int k : { 0, 29, 30, 100, 101, 500, 1000, 1024 })
    {
        const double x = 127.0 * axis (k);
        const double i = std::floor (x);
        const double lo = i * i / (127.0 * 127.0), hi = std::min (i + 1.0, 127.0) * std::min (i + 1.0, 127.0) / (127.0 * 127.0);
        EXPECT_NEAR (d[(size_t) k], std::max (1.0, (lo + (hi - lo) * (x - i)) * frames), 2.0e-3) << "bin " << k;
    }

    e->publishStoryDelayTable (nullptr);

    // The L/R lane moves only bins above the lows: nothing below 120 Hz, all of it from 300 Hz.
    publishConstant (e->binTableRing (BinTableRing::lr), 1.0f);
    p.storyActive = 0;
    p.lrAmt = 1.0f;
    p.channelSign = 1.0f;
    d = binDelays (*e, p);
    EXPECT_NEAR (d[5], 0.5f * frames, 1.0e-3f); // 108 Hz
    EXPECT_NEAR (d[14], 1.0f * frames, 1.0e-3f); // 301 Hz
    EXPECT_NEAR (d[20], 1.0f * frames, 1.0e-3f);
    EXPECT_GT (d[8], 0.5f * frames + 0.01f); // 172 Hz: on the way up
    EXPECT_LT (d[8], frames - 0.01f);
}

TEST (EnginePrepare, SeededPerBinTables)
{
    // The random phases and curves the spread, drift and diffusion use: the same in every engine.
    for (double rate : { 44100.0, 96000.0 })
    {
        const auto maps = EngineBinMaps<11>::forRate (rate);
        EXPECT_NEAR (maps->randomPhase[0], 1.2283958f, 1.0e-6f);
        EXPECT_NEAR (maps->randomPhase[1], -2.1751563f, 1.0e-6f);
        EXPECT_NEAR (maps->randomPhase[2], -2.7822483f, 1.0e-6f);
        EXPECT_NEAR (maps->randomCurveA[0], -1.603413f, 2.0e-6f);
        EXPECT_NEAR (maps->randomCurveB[0], -2.053609f, 2.0e-6f);
    }
}

TEST (EnginePrepare, FreezeSlotsSurviveASecondPrepareAtTheSameRateOnly)
{
    constexpr double fs = 48000.0;
    auto e = makePreparedEngine<9> (fs);
    auto p = neutralWetParams (delayMsForHops (4, 9, fs));
    startWith (*e, p);
    runMono (*e, sine (8192, 32.0 * fs / 512.0, fs, 0.5f), p);
    e->captureFreezeSlot (2);

    // What slot 2 plays from a restart, with no input.
    const auto played = [&e, p]
    {
        auto q = p;
        q.freezePadLevel[2] = 1.0f;
        startWith (*e, q);
        const auto out = runMono (*e, std::vector<float> (48000, 0.0f), q);
        return rms (out, 24000, 24000);
    };

    e->prepare (fs, 4.0);
    EXPECT_GT (played(), 0.1);

    e->prepare (44100.0, 4.0);
    EXPECT_EQ (played(), 0.0);
}

} // namespace
} // namespace vesk::test
