#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The plug-in core that both wrappers create: parameters, engines, document model
    and the values the editor displays. */
class TavrinAudioProcessor : public juce::AudioProcessor,
                             private juce::Timer
{
public:
    TavrinAudioProcessor();
    ~TavrinAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    //==============================================================================
    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override;

    //==============================================================================
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }

    /** Number of editors open; the audio thread computes display values only while above 0. */
    std::atomic<int> openEditorCount { 0 };
    /** Set to 1 by the editor to request an engine reset; the audio thread clears it. */
    std::atomic<int> resetRequested { 0 };

private:
    void timerCallback() override {}

    juce::AudioProcessorValueTreeState parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinAudioProcessor)
};
