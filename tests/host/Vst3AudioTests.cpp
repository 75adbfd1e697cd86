#include "HostFixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

using namespace vesk::host;

namespace
{

struct PreparedPlugin
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    double rate = 44100.0;
    int block = 512;
    int64_t position = 0;

    PreparedPlugin (double sampleRate, int blockSize)
        : rate (sampleRate), block (blockSize)
    {
        juce::String error;
        plugin = LoadedPlugin::create (rate, block, error);
        EXPECT_NE (plugin, nullptr) << error;

        if (plugin != nullptr)
        {
            plugin->setPlayConfigDetails (2, 2, rate, block);
            plugin->prepareToPlay (rate, block);
        }
    }

    /** Runs blocks of the test signal (or of tones below 2 kHz, where the oversampler's phase is
        flat); returns input and output of the whole run. */
    void run (int numSamples, std::vector<float>& in, std::vector<float>& out, int channel = 0, bool tones = false)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;

        for (int done = 0; done < numSamples; done += block)
        {
            if (tones)
                fillTones (buffer);
            else
                fillTestSignal (buffer, position, rate);

            for (int i = 0; i < block; ++i)
                in.push_back (buffer.getSample (channel, i));

            plugin->processBlock (buffer, midi);

            for (int i = 0; i < block; ++i)
                out.push_back (buffer.getSample (channel, i));

            position += block;
        }
    }

    void fillTones (juce::AudioBuffer<float>& buffer) const
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto t = (double) (position + i) / rate;
                const auto twoPi = 2.0 * juce::MathConstants<double>::pi;
                buffer.setSample (ch, i, (float) (0.2 * std::sin (twoPi * 110.0 * t + ch) + 0.1 * std::sin (twoPi * 440.0 * t) + 0.05 * std::sin (twoPi * 1250.0 * t)));
            }
    }

    /** Lets the plug-in's message-thread work (timer, latency report) run between blocks. */
    void settle (int blocks = 8)
    {
        std::vector<float> in, out;

        for (int i = 0; i < blocks; ++i)
        {
            run (block, in, out);
            pumpMessages (40);
        }
    }

    /** Settles until the reported latency is the expected one or about ten seconds have passed,
        so a loaded machine gets the time its timer needs. */
    void settleUntilLatency (int expected)
    {
        settle();

        for (int i = 0; i < 250 && plugin->getLatencySamples() != expected; ++i)
            settle (1);
    }
};

/** RMS of out[n] - in[n - lag] over the second half of the run. */
double alignmentError (const std::vector<float>& in, const std::vector<float>& out, int lag)
{
    double sum = 0.0, ref = 0.0;
    const auto start = out.size() / 2;

    for (size_t n = start; n < out.size(); ++n)
    {
        const auto d = (double) out[n] - (double) in[n - (size_t) lag];
        sum += d * d;
        ref += (double) in[n - (size_t) lag] * in[n - (size_t) lag];
    }

    return std::sqrt (sum / juce::jmax (1e-12, ref));
}

} // namespace

TEST (Vst3HostAudio, ReportsTheLatencyOfEachSetting)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings; // normalised values
        int latency;
    };

    const Case cases[] = {
        { "default", {}, 2052 },
        { "1024", { { "fftSize", 1.0f / 3.0f } }, 1028 },
        { "512", { { "fftSize", 2.0f / 3.0f } }, 516 },
        { "Multi-Res", { { "fftSize", 1.0f } }, 2052 },
        { "low latency", { { "latmode", 1.0f } }, 4 },
        { "Limiter", { { "clipmode", 1.0f } }, 2140 },
        { "4x", { { "osmode", 1.0f } }, 2109 },
        { "Limiter and 4x", { { "clipmode", 1.0f }, { "osmode", 1.0f } }, 2197 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PreparedPlugin p (44100.0, 512);
        ASSERT_NE (p.plugin, nullptr);
        // The host learns the latency of the first preparation through a restart notification.
        p.settleUntilLatency (2052);
        EXPECT_EQ (p.plugin->getLatencySamples(), 2052);

        for (const auto& [id, value] : c.settings)
            ASSERT_TRUE (setHostParameter (*p.plugin, id, value)) << id;

        // The change is applied by the plug-in's timer while the message loop runs.
        p.settleUntilLatency (c.latency);
        EXPECT_EQ (p.plugin->getLatencySamples(), c.latency);

        // A new preparation gives the same figure.
        p.plugin->releaseResources();
        p.plugin->prepareToPlay (44100.0, 512);
        EXPECT_EQ (p.plugin->getLatencySamples(), c.latency);
    }
}

TEST (Vst3HostAudio, MixZeroIsTheInputDelayedByTheReportedLatency)
{
    struct Setting
    {
        const char* id;
        float value;
        int latency;
    };

    const Setting settings[] = { { "", 0.0f, 2052 }, { "fftSize", 2.0f / 3.0f, 516 }, { "fftSize", 1.0f, 2052 }, { "latmode", 1.0f, 4 } };

    for (const auto& [id, value, expectedLatency] : settings)
    {
        SCOPED_TRACE (juce::String (id) + " " + juce::String (value));
        PreparedPlugin p (44100.0, 512);
        ASSERT_NE (p.plugin, nullptr);
        ASSERT_TRUE (setHostParameter (*p.plugin, "mix", 0.0f));
        auto* output = p.plugin->getParameters()[hostParameterIndex (*p.plugin, "output")];
        output->setValueNotifyingHost (output->getValueForText ("0.0 dB"));

        if (juce::String (id).isNotEmpty())
            ASSERT_TRUE (setHostParameter (*p.plugin, id, value));

        p.settleUntilLatency (expectedLatency);
        const int latency = p.plugin->getLatencySamples();

        // A setting that keeps the latency (Multi-Res) gives no sign of when the timer applied it;
        // on a loaded machine that can fall inside the first second, so one more second is allowed.
        std::vector<float> in, out;
        p.run (44100, in, out, 0, true);

        if (alignmentError (in, out, latency) >= 0.02)
        {
            in.clear();
            out.clear();
            p.run (44100, in, out, 0, true);
        }

        const auto atLatency = alignmentError (in, out, latency);
        EXPECT_LT (atLatency, 0.02) << "latency " << latency;
        EXPECT_GT (alignmentError (in, out, latency + 3), atLatency);
        EXPECT_GT (alignmentError (in, out, latency - 3), atLatency);
    }
}

TEST (Vst3HostAudio, HostBypassEndsOnTheLatencyAlignedInput)
{
    PreparedPlugin p (48000.0, 256);
    ASSERT_NE (p.plugin, nullptr);
    auto* bypass = p.plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    p.settle (4);
    bypass->setValueNotifyingHost (1.0f);

    std::vector<float> in, out;
    p.run (48000, in, out); // far longer than the 46 ms fade

    const int latency = p.plugin->getLatencySamples();
    EXPECT_LT (alignmentError (in, out, latency), 1e-6);

    // And back on: the effect returns (the wet signal is not the plain delayed input).
    bypass->setValueNotifyingHost (0.0f);
    std::vector<float> in2, out2;
    p.run (96000, in2, out2);
    EXPECT_GT (alignmentError (in2, out2, latency), 0.05);
}

// A 0.5 s burst into feedback 0.9, the host's bypass on from 2 s to 6 s: afterwards the echo tail is
// where it is without a bypass (it used to come back from before the bypass, over 30 dB louder).
TEST (Vst3HostAudio, HostBypassLeavesNoEchoOfWhatPlayedBeforeIt)
{
    constexpr double rate = 44100.0;
    constexpr int block = 512;

    auto render = [] (bool withBypass, std::vector<float>& out)
    {
        PreparedPlugin p (rate, block);
        ASSERT_NE (p.plugin, nullptr);
        auto* bypass = p.plugin->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        ASSERT_TRUE (setHostParameter (*p.plugin, "feedback", 0.9f / 0.95f));
        pumpMessages (50);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;

        for (int t0 = 0; t0 < (int) (7.0 * rate); t0 += block)
        {
            if (withBypass && t0 == (int) (2.0 * rate) / block * block)
                bypass->setValueNotifyingHost (1.0f);

            if (withBypass && t0 == (int) (6.0 * rate) / block * block)
                bypass->setValueNotifyingHost (0.0f);

            if (t0 < (int) (0.5 * rate))
                fillTestSignal (buffer, t0, rate);
            else
                buffer.clear();

            p.plugin->processBlock (buffer, midi);

            for (int i = 0; i < block; ++i)
                out.push_back (buffer.getSample (0, i) + buffer.getSample (1, i));
        }
    };

    auto levelDb = [] (const std::vector<float>& x, double from, double to)
    {
        double sum = 0.0;
        const auto a = (size_t) (from * rate), b = (size_t) (to * rate);

        for (size_t t = a; t < b && t < x.size(); ++t)
            sum += (double) x[t] * x[t];

        return 10.0 * std::log10 (juce::jmax (1.0e-24, sum / (double) (b - a)));
    };

    std::vector<float> plain, bypassed;
    render (false, plain);
    render (true, bypassed);
    ASSERT_EQ (plain.size(), bypassed.size());

    EXPECT_GT (levelDb (plain, 1.5, 2.0), -60.0) << "the echoes sound before the bypass";
    const auto after = levelDb (bypassed, 6.1, 7.0), withoutBypass = levelDb (plain, 6.1, 7.0);
    EXPECT_LE (after, withoutBypass + 3.0) << "at 6.1-7 s: " << after << " dB against " << withoutBypass << " dB without bypass";
}

// The host turns controllers into changes of the parameters the plug-in's MIDI mapping names, and the
// plug-in turns those back into MIDI: all notes off (123) and all sound off (120) on any channel end a
// note that Play the Tail holds, while a controller the plug-in does not read leaves it held. Play the
// Tail moves the tail's energy onto the held note's partials (D, against the input's 440 Hz tone); the
// runs are compared by that share, since the processor's own timer runs in real time beside the blocks.
TEST (Vst3HostAudio, MidiControllersReachTheProcessorThroughTheHostsMapping)
{
    constexpr double rate = 44100.0;
    constexpr int block = 512, blocks = 300, controllerBlock = 80, measuredFrom = 200;

    // The level at a frequency over the last blocks of a run (Goertzel).
    const auto levelAt = [] (const std::vector<float>& out, double frequency)
    {
        const auto coefficient = 2.0 * std::cos (2.0 * juce::MathConstants<double>::pi * frequency / rate);
        double s1 = 0.0, s2 = 0.0;

        for (auto i = (size_t) measuredFrom * block; i < out.size(); ++i)
        {
            const auto s0 = (double) out[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }

        return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    };

    // The held note's share: its partials' level against the input tone's.
    const auto shareOfTheNote = [&] (std::optional<juce::MidiMessage> controller)
    {
        PreparedPlugin p (rate, block);

        if (p.plugin == nullptr)
            return 0.0;

        const auto tailPlay = findParameter (*p.plugin, "Play the Tail");
        EXPECT_GE (tailPlay, 0);
        p.plugin->getParameters()[tailPlay]->setValueNotifyingHost (1.0f);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::vector<float> out;

        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();

            if (b == 10)
                midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 0);

            if (b == controllerBlock && controller.has_value())
                midi.addEvent (*controller, 0);

            fillTestSignal (buffer, (int64_t) b * block, rate);
            p.plugin->processBlock (buffer, midi);
            EXPECT_TRUE (allFinite (buffer)) << "block " << b;
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);

            // The timer makes the held notes' map from what the blocks heard.
            if (b == 12 || b == controllerBlock + 2)
                std::this_thread::sleep_for (std::chrono::milliseconds (300));
        }

        return (levelAt (out, 293.66) + levelAt (out, 587.33)) / levelAt (out, 440.0);
    };

    const auto held = shareOfTheNote (std::nullopt);

    struct Case
    {
        juce::MidiMessage message;
        bool endsTheNote;
    };

    for (const auto& c : { Case { juce::MidiMessage::allNotesOff (1), true },
                           Case { juce::MidiMessage::allSoundOff (16), true },
                           Case { juce::MidiMessage::controllerEvent (1, 121, 0), false },
                           Case { juce::MidiMessage::controllerEvent (16, 7, 100), false },
                           Case { juce::MidiMessage::pitchWheel (3, 12000), false } })
    {
        SCOPED_TRACE (c.message.getDescription().toStdString());
        const auto share = shareOfTheNote (c.message);

        if (c.endsTheNote)
            EXPECT_LT (share, held / 2.0) << "held: " << held;
        else
            EXPECT_GT (share, held / 1.5) << "held: " << held;
    }
}
