#pragma once

#include "processor/TavrinAudioProcessor.h"
#include "support/Parameters.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace vesk::test
{

/** A host's transport as the tests set it: playing or stopped, tempo and PPQ position; without a
    position when hasPosition is false. */
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        return info;
    }

    bool hasPosition = true;
    bool playing = false;
    double bpm = 120.0;
    double ppq = 0.0;
};

/** A neutral sound: no effect but the dry path, output at 0 dB, no clipping. */
inline void setNeutral (TavrinAudioProcessor& p)
{
    setPlain (p, "mix", 0.0f);
    setPlain (p, "output", 0.0f);
    setPlain (p, "limit", 0.0f);
}

inline std::unique_ptr<TavrinAudioProcessor> makePrepared (double rate = 44100.0, int block = 512)
{
    auto p = std::make_unique<TavrinAudioProcessor>();
    p->prepareToPlay (rate, block);
    return p;
}

/** One timer tick, then as many as a change of FFT size needs: the new engines' storage is built off
    the message thread and a later tick applies the change. Fails the test after timeoutMs. */
inline void tickUntilReconfigured (TavrinAudioProcessor& p, int timeoutMs = 20000)
{
    p.timerCallback();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (vesk::test::ProcessorAccess::isReconfigurationPending (p))
    {
        ASSERT_LT (std::chrono::steady_clock::now(), end) << "the change of FFT size never landed";
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        p.timerCallback();
    }
}

/** A smooth test signal (three low sines and one above the Multi-Res crossovers), distinct per channel. */
inline float testSignal (int t, int channel, double rate = 44100.0)
{
    const double x = (double) t / rate;
    const double c = channel == 0 ? 0.0 : 0.7;
    return (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * x + c)
                    + 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * x + 2.0 * c)
                    + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 610.0 * x + 3.0 * c)
                    + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 2900.0 * x + 4.0 * c));
}

/** Feeds total samples of testSignal in blocks and collects the output of both channels. */
inline void runSignal (TavrinAudioProcessor& p, int total, int block, std::vector<float>& outL, std::vector<float>& outR, double rate = 44100.0, int startSample = 0)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int pos = 0; pos < total; pos += block)
    {
        const int n = juce::jmin (block, total - pos);
        buffer.setSize (2, n, false, false, true);

        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < n; ++j)
                buffer.setSample (c, j, testSignal (startSample + pos + j, c, rate));

        p.processBlock (buffer, midi);

        for (int j = 0; j < n; ++j)
        {
            outL.push_back (buffer.getSample (0, j));
            outR.push_back (buffer.getSample (1, j));
        }
    }
}

/** A state block of XML text, as the framework writes one; text that is no XML fails the test. */
inline juce::MemoryBlock blobFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    auto xml = juce::parseXML (xmlText);
    EXPECT_NE (xml, nullptr) << xmlText;

    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

    return block;
}

} // namespace vesk::test
