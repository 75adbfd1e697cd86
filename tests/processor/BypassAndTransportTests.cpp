// What the engines hold across a bypass and across a transport stop: nothing older than a bypass sounds
// after it (a held Freeze still holds), and with "Reset on Stop" a render repeats however long the stop
// before it lasted.

#include "ProcessorTestHelpers.h"
#include "processor/FactoryPrograms.h"
#include "support/EngineAccess.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

using vesk::test::EngineAccess;
using vesk::test::FakePlayHead;
using vesk::test::ProcessorAccess;
using vesk::test::setPlain;
using vesk::test::testSignal;

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

struct Output
{
    std::vector<float> left, right;

    void append (const juce::AudioBuffer<float>& buffer)
    {
        for (int j = 0; j < buffer.getNumSamples(); ++j)
        {
            left.push_back (buffer.getSample (0, j));
            right.push_back (buffer.getSample (1, j));
        }
    }

    /** RMS of both channels over [from, to) seconds, in dBFS (-240 for silence). */
    double levelDb (double from, double to, double rate) const
    {
        const auto a = (size_t) (from * rate), b = juce::jmin (left.size(), (size_t) (to * rate));
        double sum = 0.0;

        for (size_t t = a; t < b; ++t)
            sum += (double) left[t] * left[t] + (double) right[t] * right[t];

        return 10.0 * std::log10 (juce::jmax (1.0e-24, sum / (2.0 * (double) (b - a))));
    }
};

/** First sample index from which on (within [from, end)) a and b differ, or -1. */
long firstDifference (const Output& a, const Output& b, size_t from)
{
    const auto n = juce::jmin (a.left.size(), b.left.size());

    for (size_t t = from; t < n; ++t)
        if (a.left[t] != b.left[t] || a.right[t] != b.right[t])
            return (long) t;

    return a.left.size() == b.left.size() ? -1 : (long) n;
}

float noise (uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return (float) (seed >> 8) / 8388608.0f - 1.0f;
}

std::unique_ptr<TavrinAudioProcessor> makeProcessor (const Settings& settings, double rate, int block)
{
    auto p = std::make_unique<TavrinAudioProcessor>();

    for (const auto& [id, value] : settings)
        setPlain (*p, id, value);

    p->prepareToPlay (rate, block);
    p->timerCallback();
    return p;
}
} // namespace

//==============================================================================
// A 0.5 s noise burst, then silence; "bypass" on from 2 s to 6 s. The engines run on while bypassed,
// so once the fade back has ended the output is the run without bypass, sample for sample: an echo
// tail goes on decaying as it would have (it used to come back at -50 dBFS where the run without
// bypass is at -129 dBFS), and a Freeze held through the bypass still holds after it.
TEST (BypassAndTransport, NothingOlderThanABypassSoundsAfterIt)
{
    struct Case
    {
        const char* name;
        Settings settings;
        double freezeFrom; // seconds; negative: never
    };

    const Case cases[] = {
        { "echo tail, feedback 0.9", { { "feedback", 0.9f } }, -1.0 },
        { "held Freeze", { { "locut", 20.0f }, { "hicut", 20000.0f } }, 0.3 },
        { "echo tail, Multi-Res", { { "feedback", 0.9f }, { "fftSize", 3.0f } }, -1.0 },
    };

    constexpr double rate = 44100.0;
    constexpr int block = 512;
    const int total = (int) (7.0 * rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto render = [&] (bool withBypass, int& fadeBackEnds, int& latency)
        {
            auto p = makeProcessor (c.settings, rate, block);
            latency = p->getLatencySamples();
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            Output out;
            uint32_t seed = 11u;
            fadeBackEnds = -1;

            for (int t0 = 0; t0 < total; t0 += block)
            {
                const bool bypassOn = withBypass && t0 >= (int) (2.0 * rate) && t0 < (int) (6.0 * rate);
                setPlain (*p, "bypass", bypassOn ? 1.0f : 0.0f);

                if (c.freezeFrom >= 0.0 && t0 >= (int) (c.freezeFrom * rate))
                    setPlain (*p, "freeze", 1.0f);

                for (int j = 0; j < block; ++j)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, j, t0 + j < (int) (0.5 * rate) ? 0.5f * noise (seed) : 0.0f);

                p->processBlock (buffer, midi);
                out.append (buffer);

                if (withBypass && fadeBackEnds < 0 && t0 >= (int) (6.0 * rate) && ProcessorAccess::outputStage (*p).getCrossfadePosition() == 0.0f)
                    fadeBackEnds = t0 + block;
            }

            return out;
        };

        int fadeBackEnds = 0, latency = 0, ignored = 0;
        const auto plain = render (false, ignored, latency);
        const auto bypassed = render (true, fadeBackEnds, latency);

        EXPECT_GT (plain.levelDb (1.5, 2.0, rate), -60.0) << "the effect sounds before the bypass";

        // Fully bypassed the output is the latency-aligned input: the silence after the burst.
        const auto fullFrom = (size_t) (2.0 * rate) + (size_t) block + (size_t) std::ceil (0.046 * rate);

        for (size_t t = fullFrom; t < (size_t) (6.0 * rate); ++t)
        {
            ASSERT_EQ (bypassed.left[t], 0.0f) << t;
            ASSERT_EQ (bypassed.right[t], 0.0f) << t;
        }

        const double after = bypassed.levelDb (6.1, 7.0, rate), withoutBypass = plain.levelDb (6.1, 7.0, rate);
        EXPECT_LE (after, withoutBypass + 1.0) << "at 6.1-7 s: " << after << " dBFS against " << withoutBypass << " dBFS without bypass";

        if (c.freezeFrom >= 0.0)
        {
            EXPECT_GT (after, plain.levelDb (1.5, 2.0, rate) - 6.0) << "the Freeze still holds";
        }

        ASSERT_GT (fadeBackEnds, 0);
        EXPECT_LT (fadeBackEnds, (int) (6.1 * rate));
        EXPECT_EQ (firstDifference (bypassed, plain, (size_t) fadeBackEnds), -1) << "after the fade back, the run without bypass";
    }
}

// The equal-power fades in and out of bypass stay free of clicks with the engines running through the
// bypass: no step in the output sharper than in the processed run or in the aligned input themselves.
TEST (BypassAndTransport, FadesAroundABypassStayClickFree)
{
    constexpr double rate = 44100.0;
    constexpr int block = 256;
    const int total = (int) (3.0 * rate);

    auto render = [&] (bool withBypass, int& latency)
    {
        auto p = makeProcessor ({ { "feedback", 0.6f } }, rate, block);
        latency = p->getLatencySamples();
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        Output out;

        for (int t0 = 0; t0 < total; t0 += block)
        {
            setPlain (*p, "bypass", withBypass && t0 >= (int) (1.0 * rate) && t0 < (int) (2.0 * rate) ? 1.0f : 0.0f);

            for (int j = 0; j < block; ++j)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, j, testSignal (t0 + j, ch, rate));

            p->processBlock (buffer, midi);
            out.append (buffer);
        }

        return out;
    };

    // Largest second difference from 0.5 s on: a click is a step far sharper than the signal's own.
    auto sharpest = [] (const std::vector<float>& x)
    {
        float worst = 0.0f;

        for (size_t t = (size_t) (0.5 * rate); t < x.size(); ++t)
            worst = juce::jmax (worst, std::abs (x[t] - 2.0f * x[t - 1] + x[t - 2]));

        return worst;
    };

    int latency = 0;
    const auto plain = render (false, latency);
    const auto bypassed = render (true, latency);

    for (int ch = 0; ch < 2; ++ch)
    {
        std::vector<float> aligned;

        for (int t = 0; t < total; ++t)
            aligned.push_back (t >= latency ? testSignal (t - latency, ch, rate) : 0.0f);

        const auto& out = ch == 0 ? bypassed.left : bypassed.right;
        const float reference = juce::jmax (sharpest (ch == 0 ? plain.left : plain.right), sharpest (aligned));
        EXPECT_LE (sharpest (out), 1.2f * reference) << "channel " << ch;
    }
}

//==============================================================================
namespace
{
/** Plays 1 s of the test signal, stops for the staged reset plus extraStopBlocks of silence, then
    plays renderSeconds from the song's start again; returns what that second play put out. */
Output renderAfterStop (const Settings& settings, int program, int extraStopBlocks, double renderSeconds)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480; // not a multiple of a hop: the stop's length moves the hops' phase
    auto p = std::make_unique<TavrinAudioProcessor>();

    if (program >= 0)
        p->setCurrentProgram (program);

    for (const auto& [id, value] : settings)
        setPlain (*p, id, value);

    p->prepareToPlay (rate, block);
    p->timerCallback();

    FakePlayHead head;
    p->setPlayHead (&head);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    auto play = [&] (int t0, Output* out)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < block; ++j)
                buffer.setSample (ch, j, testSignal (t0 + j, ch, rate));

        p->processBlock (buffer, midi);
        head.ppq += block / rate * 2.0;

        if (out != nullptr)
            out->append (buffer);
    };

    auto silence = [&]
    {
        buffer.clear();
        p->processBlock (buffer, midi);
    };

    head.playing = true;

    for (int t0 = 0; t0 < (int) rate; t0 += block)
        play (t0, nullptr);

    head.playing = false;
    silence();

    for (int b = 0; b < 100000 && ProcessorAccess::arrangement (*p).stagedResetState != 0; ++b)
        silence();

    for (int b = 0; b < extraStopBlocks; ++b)
        silence();

    head.playing = true;
    head.ppq = 0.0;
    Output out;

    for (int t0 = 0; t0 < (int) (renderSeconds * rate); t0 += block)
        play (t0, &out);

    p->setPlayHead (nullptr);
    return out;
}
} // namespace

// With "Reset on Stop" on, a render from the song's start repeats bit for bit whether the stop before
// it lasted a third of a second or three seconds: every factory program with a free-running LFO (the
// LFO used to run on through the stop), and settings whose other state moves on in silence (drift,
// diffusion, auto-throw, the envelope follower, Multi-Res).
TEST (BypassAndTransport, WithResetOnStopARenderRepeatsHoweverLongTheStopBeforeIt)
{
    struct Case
    {
        juce::String name;
        int program;
        Settings settings;
    };

    std::vector<Case> cases;

    for (int i = 0; i < vesk::numFactoryPrograms; ++i)
    {
        const auto& program = *vesk::getFactoryProgram (i);

        if (! program.lfoSync && (program.lfo1ToDelay != 0.0f || program.motion > 0.0f))
            cases.push_back ({ vesk::getFactoryProgramName (i), i, {} });
    }

    ASSERT_FALSE (cases.empty());

    const Settings moving { { "mod_lfo1_dly", 0.4f }, { "lfoRate", 3.0f }, { "lfoShape", 2.0f }, { "mod_lfo2_pan", 0.5f }, { "lfo2Shape", 3.0f }, { "lfo2Rate", 1.7f }, { "drift", 0.6f }, { "diffuse", 0.5f }, { "throw", 0.5f }, { "mod_env_fb", 0.5f }, { "shimmer", 0.3f } };
    cases.push_back ({ "random LFOs, drift, diffusion, throw, envelope", 0, moving });
    auto multiRes = moving;
    multiRes.push_back ({ "fftSize", 3.0f });
    cases.push_back ({ "the same under Multi-Res", 0, multiRes });

    for (const auto& c : cases)
    {
        const auto shortStop = renderAfterStop (c.settings, c.program, 33, 1.5);
        const auto longStop = renderAfterStop (c.settings, c.program, 301, 1.5);
        ASSERT_EQ (shortStop.left.size(), longStop.left.size());
        EXPECT_GT (shortStop.levelDb (0.0, 1.5, 48000.0), -60.0) << c.name;
        EXPECT_EQ (firstDifference (shortStop, longStop, 0), -1) << c.name;
    }
}

// With "Reset on Stop" off the transport changes nothing: a run that plays, stops and plays again puts
// out what a run without any transport puts out, sample for sample, the free LFO running on throughout.
TEST (BypassAndTransport, WithResetOnStopOffTheTransportChangesNothing)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    const Settings settings { { "resetOnStop", 0.0f }, { "feedback", 0.7f }, { "mod_lfo1_dly", 0.4f }, { "lfoRate", 3.0f }, { "lfoShape", 2.0f }, { "drift", 0.4f } };

    auto render = [&] (bool withTransport)
    {
        auto p = makeProcessor (settings, rate, block);
        FakePlayHead head;

        if (withTransport)
            p->setPlayHead (&head);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        Output out;
        const int blocks = (int) (4.0 * rate) / block;

        for (int b = 0; b < blocks; ++b)
        {
            const bool stopped = b >= blocks / 4 && b < blocks / 2; // a second of stop, silent
            head.playing = ! stopped;

            if (b == blocks / 2)
                head.ppq = 0.0;

            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < block; ++j)
                    buffer.setSample (ch, j, stopped ? 0.0f : testSignal ((b % (blocks / 2)) * block + j, ch, rate));

            p->processBlock (buffer, midi);
            head.ppq += block / rate * 2.0;
            out.append (buffer);
        }

        p->setPlayHead (nullptr);
        return out;
    };

    const auto withTransport = render (true);
    const auto without = render (false);
    EXPECT_EQ (firstDifference (withTransport, without, 0), -1);
}

// When something reached the engines during the stop (here a short phrase right after it) they ran,
// so their state depends on the stop's length; the transport's start still restarts both LFOs and the
// diffusion swirl, so the modulation starts each render in the same place.
TEST (BypassAndTransport, TheTransportStartRestartsTheLfosOfEnginesThatRanDuringTheStop)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    const Settings settings { { "mod_lfo1_dly", 0.4f }, { "lfoRate", 3.0f }, { "lfoShape", 2.0f }, { "lfo2Shape", 3.0f }, { "mod_lfo2_pan", 0.5f } };

    // What both LFOs of both engines of the running pair put out, hop by hop, for a second after the
    // start (sampled after each block, a block with no hop left out: the stops leave the hops in other
    // places in the blocks), and where the swirl stands at the start (it shows only in the diffusion).
    struct AfterStart
    {
        std::vector<float> lfoOutputs;
        float swirl = 0.0f;
    };

    auto stateAfterStart = [&] (int stopBlocks)
    {
        auto p = makeProcessor (settings, rate, block);
        FakePlayHead head;
        p->setPlayHead (&head);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;

        auto run = [&] (bool withSignal, int t0)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < block; ++j)
                    buffer.setSample (ch, j, withSignal ? testSignal (t0 + j, ch, rate) : 0.0f);

            p->processBlock (buffer, midi);
        };

        head.playing = true;

        for (int b = 0; b < 50; ++b)
            run (true, b * block);

        head.playing = false;

        for (int b = 0; b < 100000 && (b < 2 || ProcessorAccess::arrangement (*p).stagedResetState != 0); ++b)
            run (false, 0);

        for (int b = 0; b < 20; ++b)
            run (true, b * block);

        for (int b = 0; b < stopBlocks; ++b)
            run (false, 0);

        head.playing = true;
        AfterStart after;
        auto& pair = ProcessorAccess::arrangement (*p).engines.pair2048;

        for (int b = 0; b < (int) rate / block; ++b)
        {
            run (true, b * block);

            if (b == 0)
                after.swirl = EngineAccess::swirlPhase (pair[0]);

            const std::vector<float> outputs { pair[0].getLfo1Output(), pair[0].getLfo2Output(), pair[1].getLfo1Output(), pair[1].getLfo2Output() };

            if (after.lfoOutputs.size() < outputs.size() || ! std::equal (outputs.begin(), outputs.end(), after.lfoOutputs.end() - (long) outputs.size()))
                after.lfoOutputs.insert (after.lfoOutputs.end(), outputs.begin(), outputs.end());
        }

        p->setPlayHead (nullptr);
        return after;
    };

    auto shortStop = stateAfterStart (17);
    auto longStop = stateAfterStart (250);
    const size_t common = std::min (shortStop.lfoOutputs.size(), longStop.lfoOutputs.size());
    ASSERT_GT (common, (size_t) 4 * 50) << "fifty hops or more";
    shortStop.lfoOutputs.resize (common);
    longStop.lfoOutputs.resize (common);
    EXPECT_EQ (shortStop.lfoOutputs, longStop.lfoOutputs);
    EXPECT_EQ (shortStop.swirl, longStop.swirl);
    EXPECT_NE (std::set<float> (shortStop.lfoOutputs.begin(), shortStop.lfoOutputs.end()).size(), (size_t) 1) << "the LFOs move";
}
