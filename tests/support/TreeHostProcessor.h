#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>

namespace vesk::test
{

/** A layout of plain 0..1 parameters, one for each ID (named as the ID in capitals), all starting
    at `initial`; a test adds the further parameters it needs. */
inline juce::AudioProcessorValueTreeState::ParameterLayout unitParameters (std::initializer_list<const char*> ids, float initial = 0.5f)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto* id : ids)
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, juce::String (id).toUpperCase(),
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), initial));

    return layout;
}

/** The smallest processor that can own a parameter tree: stereo in and out, no audio work.
    Tests that need a tree without the whole plug-in derive from it. */
class TreeHostProcessor : public juce::AudioProcessor
{
public:
    explicit TreeHostProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        , tree (*this, nullptr, juce::Identifier ("PARAMS"), std::move (layout))
    {
    }

    const juce::String getName() const override { return "TreeHost"; }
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
    juce::AudioProcessorParameter* getBypassParameter() const override { return tree.getParameter ("bypass"); }

    /** The parameter of an ID, or nullptr. */
    juce::RangedAudioParameter* operator[] (const juce::String& id) const { return tree.getParameter (id); }

    juce::AudioProcessorValueTreeState tree;
};

} // namespace vesk::test
