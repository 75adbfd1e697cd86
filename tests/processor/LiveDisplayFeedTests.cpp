#include "processor/LiveDisplayFeed.h"
#include "support/TreeHostProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vesk::test
{

namespace
{
/** The feed over a plain stereo processor standing for the framework's, the rate the engines were
    prepared at, engines without any pair made, meters, key input and display block. */
struct FeedFixture
{
    TreeHostProcessor host { juce::AudioProcessorValueTreeState::ParameterLayout {} };
    double preparedRate = 0.0;
    EngineSet engines;
    OutputMeters meters;
    MidiKeyInput midiKey;
    DisplayBlock display;
    LiveDisplayFeed feed { host, preparedRate, engines, meters, midiKey, display };
};

float hopMs (int order, double rate)
{
    return (float) ((double) (1 << order) / 4.0 * 1000.0 / rate);
}

/** Prepares a made pair as the processor does and plays a 1 kHz sine into its left engine with the
    display on, so the left engine's spectra hold something the right one's do not. */
template <typename Engine>
void playIntoLeft (Engine* pair, double rate)
{
    for (int c = 0; c < 2; ++c)
    {
        auto& e = pair[c];
        e.prepare (rate, 0.5);
        e.setParams (EngineParams {});
        e.reset();
        e.setParams (EngineParams {});
        e.setDisplayActive (true);
    }

    for (int i = 0; i < 16384; ++i)
        pair[0].processSample (0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
}
} // namespace

TEST (LiveDisplayFeed, BeforeAndAfterPreparation)
{
    auto f = std::make_unique<FeedFixture>();
    auto& feed = f->feed;

    // Nothing prepared: the framework has no rate, the engines' default rate is shown.
    EXPECT_EQ (feed.getSampleRate(), 0.0);
    EXPECT_EQ (feed.getLatencySamples(), 0);
    EXPECT_EQ (feed.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (feed.getActiveOrder(), 11);
    EXPECT_DOUBLE_EQ (feed.getBinWidthHz(), 44100.0 / 2048.0);
    EXPECT_FLOAT_EQ (feed.delayMsAt (0.0f), hopMs (11, 44100.0));
    EXPECT_FLOAT_EQ (feed.delayMsAt (1.0f), 400.0f);
    EXPECT_EQ (&feed.getOutputMeters(), &f->meters);

    // The framework prepared at another rate than the engines: the framework's counts.
    f->preparedRate = 48000.0;
    f->host.setRateAndBufferSizeDetails (96000.0, 256);
    f->host.setLatencySamples (3072);
    ASSERT_TRUE (f->host.setChannelLayoutOfBus (true, 0, juce::AudioChannelSet::mono()));
    EXPECT_EQ (feed.getSampleRate(), 96000.0);
    EXPECT_EQ (feed.getLatencySamples(), 3072);
    EXPECT_EQ (feed.getMainBusNumInputChannels(), 1);
    EXPECT_DOUBLE_EQ (feed.getBinWidthHz(), 96000.0 / 2048.0);
    EXPECT_FLOAT_EQ (feed.delayMsAt (0.0f), hopMs (11, 96000.0));
}

TEST (LiveDisplayFeed, TheRateAndTheActiveOrderGiveTheBinWidthAndTheShortestDelay)
{
    struct Case
    {
        double frameworkRate, preparedRate;
        bool multiRes;
        int order;
        double shownRate;
    };

    const Case cases[] = {
        { 0.0, 0.0, false, 11, 44100.0 }, // neither has a rate
        { 0.0, 48000.0, false, 10, 48000.0 }, // prepared without the framework (tests, tools)
        { 88200.0, 48000.0, false, 9, 88200.0 },
        { 44100.0, 44100.0, true, 11, 44100.0 }, // Multi-Res: the 2048-point engines lead
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.frameworkRate) + " / " + juce::String (c.preparedRate) + ", order " + juce::String (c.order));
        auto f = std::make_unique<FeedFixture>();
        f->preparedRate = c.preparedRate;

        if (c.frameworkRate > 0.0)
            f->host.setRateAndBufferSizeDetails (c.frameworkRate, 512);

        f->engines.setArrangement (c.multiRes, c.order);
        EXPECT_EQ (f->feed.getActiveOrder(), c.order);
        EXPECT_DOUBLE_EQ (f->feed.getBinWidthHz(), c.shownRate / (double) (1 << c.order));
        EXPECT_FLOAT_EQ (f->feed.delayMsAt (0.0f), hopMs (c.order, c.shownRate));
    }
}

TEST (LiveDisplayFeed, ADelayNeverComesOutShorterThanOneHop)
{
    const float hop = hopMs (11, 44100.0); // 11.6 ms

    struct Case
    {
        float delayMs, x, expected;
    };

    const Case cases[] = {
        { 400.0f, 1.0f, 400.0f },
        { 400.0f, 0.5f, 200.0f },
        { 400.0f, 0.01f, hop }, // 4 ms
        { 400.0f, 0.0f, hop },
        { 5.0f, 1.0f, hop }, // a base delay below one hop
        { 5.0f, 2.0f, 2.0f * hop }, // counts from one hop
    };

    auto f = std::make_unique<FeedFixture>();

    for (const auto& c : cases)
    {
        f->display.currentDelayMs = c.delayMs;
        EXPECT_FLOAT_EQ (f->feed.delayMsAt (c.x), c.expected) << c.delayMs << " ms at " << c.x;
    }
}

TEST (LiveDisplayFeed, SpectraAreSilentWithoutARunningPairAndCopiedFromTheLeadingLeftEngine)
{
    auto f = std::make_unique<FeedFixture>();
    auto& feed = f->feed;
    float in[128], out[128];

    const auto expectSilence = [&] (const char* what)
    {
        std::fill (std::begin (in), std::end (in), 7.0f);
        std::fill (std::begin (out), std::end (out), 7.0f);
        ASSERT_TRUE (feed.copyActiveInputSpectrum (in)) << what;
        ASSERT_TRUE (feed.copyActiveOutputSpectrum (out)) << what;
        EXPECT_TRUE (std::all_of (std::begin (in), std::end (in), [] (float v)
                                  { return v == 0.0f; }))
            << what;
        EXPECT_TRUE (std::all_of (std::begin (out), std::end (out), [] (float v)
                                  { return v == 0.0f; }))
            << what;
    };

    EXPECT_FALSE (feed.copyActiveInputSpectrum (nullptr));
    EXPECT_FALSE (feed.copyActiveOutputSpectrum (nullptr));

    for (const bool multiRes : { false, true })
    {
        f->engines.setArrangement (multiRes, 11);
        expectSilence (multiRes ? "Multi-Res, no pair made" : "no pair made");
    }

    // Only the 2048-point pair exists and plays; another order leads: silence still.
    f->engines.pair2048.make();
    playIntoLeft (f->engines.pair2048.get(), 44100.0);
    f->engines.setArrangement (false, 10);
    expectSilence ("the 1024-point pair leads and was never made");

    for (const bool multiRes : { false, true })
    {
        SCOPED_TRACE (multiRes ? "Multi-Res without the 512-point pair" : "2048 points");
        f->engines.setArrangement (multiRes, 11);
        ASSERT_TRUE (feed.copyActiveInputSpectrum (in));
        ASSERT_TRUE (feed.copyActiveOutputSpectrum (out));
        const auto& left = f->engines.pair2048[0];

        for (int i = 0; i < 128; ++i)
        {
            EXPECT_EQ (in[i], left.getInputSpectrum().get (i)) << i;
            EXPECT_EQ (out[i], left.getOutputSpectrum().get (i)) << i;
        }

        EXPECT_GT (*std::max_element (std::begin (in), std::end (in)), 1.0f) << "the left engine heard the sine";
    }
}

TEST (LiveDisplayFeed, KeyAndModulationValuesAreTheLiveOnes)
{
    auto f = std::make_unique<FeedFixture>();
    auto& feed = f->feed;

    EXPECT_EQ (feed.getDetectedKey(), -1);
    EXPECT_EQ (feed.getLastMidiPitchClass(), -1);

    // A held E (MIDI 64); the values a block publishes, each different so none stands for another.
    const juce::uint8 noteOn[] = { 0x90, 64, 100 };
    f->midiKey.handleMessage (noteOn, 3);
    f->midiKey.detectedKey = 19;
    f->midiKey.keyConfidence = 0.625f;
    f->midiKey.effectiveKeyRoot = 4;
    f->midiKey.effectiveScaleIndex = 3;
    EXPECT_EQ (feed.getLastMidiPitchClass(), 4);
    EXPECT_EQ (feed.getDetectedKey(), 19);
    EXPECT_FLOAT_EQ (feed.getKeyConfidence(), 0.625f);
    EXPECT_EQ (feed.getEffectiveKeyRoot(), 4);
    EXPECT_EQ (feed.getEffectiveScaleIndex(), 3);

    f->display.lfo1RateHz = 2.5f;
    f->display.lfo1Value = 0.1f;
    f->display.lfo2Value = -0.2f;
    f->display.envValue = 0.3f;
    f->display.storyPosition = 0.75f;
    EXPECT_FLOAT_EQ (feed.getLfo1RateHz(), 2.5f);
    EXPECT_FLOAT_EQ (feed.getModulationSourceValue (0), 0.1f);
    EXPECT_FLOAT_EQ (feed.getModulationSourceValue (1), -0.2f);
    EXPECT_FLOAT_EQ (feed.getModulationSourceValue (2), 0.3f);
    EXPECT_FLOAT_EQ (feed.getModulationSourceValue (7), 0.3f) << "any other source is the envelope";
    EXPECT_FLOAT_EQ (feed.getStoryPosition(), 0.75f);
}

} // namespace vesk::test
