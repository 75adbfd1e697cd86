// What the engines hold across a bypass: nothing older than a bypass sounds after it (a held Freeze
// still holds).

#include "ProcessorTestHelpers.h"
#include "processor/FactoryPrograms.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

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

                if (withBypass && fadeBackEnds < 0 && t0 >= (int) (6.0 * rate) && p->outputStage.getCrossfadePosition() == 0.0f)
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
