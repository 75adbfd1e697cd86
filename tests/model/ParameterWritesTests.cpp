#include "model/ParameterWrites.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

namespace
{
class TinyProcessor : public juce::AudioProcessor
{
public:
    TinyProcessor()
        : tree (*this, nullptr, "PARAMS", layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "tilt", 1 }, "Tilt", juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "time", 1 }, "Time", juce::NormalisableRange<float> (10.0f, 2000.0f, 1.0f, 0.5f), 400.0f));
        l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "division", 1 }, "Division", juce::StringArray { "a", "b", "c", "d", "e" }, 0));
        l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "sync", 1 }, "Sync", false));
        return l;
    }

    const juce::String getName() const override { return "Tiny"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};

struct CountingListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override { ++gestures; }
    int changes = 0, gestures = 0;
};

float plain (TinyProcessor& p, const char* id) { return p.tree.getRawParameterValue (id)->load(); }
} // namespace

TEST (ParameterWrites, PlainValuesAreSnappedAndNotifiedWithoutGesture)
{
    TinyProcessor p;
    CountingListener listener;
    p.tree.getParameter ("time")->addListener (&listener);

    struct Case
    {
        float value, expected;
    };

    for (auto c : { Case { 500.0f, 500.0f }, Case { 123.4f, 123.0f }, Case { 5000.0f, 2000.0f }, Case { -3.0f, 10.0f } })
    {
        EXPECT_TRUE (setParameterPlainValue (p.tree, "time", c.value));
        EXPECT_NEAR (plain (p, "time"), c.expected, 1.0e-3f) << c.value;
    }

    EXPECT_EQ (listener.changes, 4);
    EXPECT_EQ (listener.gestures, 0);

    // Unknown IDs and non-numbers change nothing.
    EXPECT_FALSE (setParameterPlainValue (p.tree, "nope", 1.0f));
    EXPECT_FALSE (setParameterPlainValue (p.tree, "time", std::nanf ("")));
    EXPECT_FALSE (setParameterPlainValue (p.tree, "time", INFINITY));
    EXPECT_NEAR (plain (p, "time"), 10.0f, 1.0e-3f);
    EXPECT_EQ (listener.changes, 4);

    EXPECT_TRUE (setParameterPlainValue (p.tree, "tilt", -0.5f));
    EXPECT_NEAR (plain (p, "tilt"), -0.5f, 1.0e-6f);
    p.tree.getParameter ("time")->removeListener (&listener);
}

TEST (ParameterWrites, ChoicesAndFlags)
{
    TinyProcessor p;

    EXPECT_TRUE (setParameterChoiceIndex (p.tree, "division", 3, 5));
    EXPECT_EQ (plain (p, "division"), 3.0f);
    EXPECT_TRUE (setParameterChoiceIndex (p.tree, "division", 9, 5)); // limited to the last choice
    EXPECT_EQ (plain (p, "division"), 4.0f);
    EXPECT_TRUE (setParameterChoiceIndex (p.tree, "division", 2, 1)); // no division by zero
    EXPECT_EQ (plain (p, "division"), 0.0f);
    EXPECT_FALSE (setParameterChoiceIndex (p.tree, "nope", 1, 5));

    EXPECT_TRUE (setParameterBool (p.tree, "sync", true));
    EXPECT_EQ (plain (p, "sync"), 1.0f);
    EXPECT_TRUE (setParameterBool (p.tree, "sync", false));
    EXPECT_EQ (plain (p, "sync"), 0.0f);
    EXPECT_FALSE (setParameterBool (p.tree, "nope", true));
}
