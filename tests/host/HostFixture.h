#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <vector>

namespace vesk::host
{

/** Loads the built Vesk.vst3 through JUCE's VST3 hosting, as a DAW does. */
class LoadedPlugin
{
public:
    /** The Vesk.vst3 bundle folder (the binary lives in Contents/<arch>/ below it). */
    static juce::File modulePath() { return juce::File (VESK_VST3_BINARY_DIR).getParentDirectory().getParentDirectory(); }

    /** Scans the module once per process and returns its one description. */
    static const juce::PluginDescription& description();

    /** A fresh instance, or nullptr with the error in errorMessage. */
    static std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate, int blockSize, juce::String& errorMessage);
};

/** Runs the message loop for the given time, so asynchronous host notifications arrive. */
void pumpMessages (int milliseconds);

/** Fills a buffer with a deterministic test signal (noise plus a sine). */
void fillTestSignal (juce::AudioBuffer<float>& buffer, int64_t startSample, double sampleRate);

bool allFinite (const juce::AudioBuffer<float>& buffer);

/** Index of the parameter whose VST3 parameter ID string (the JUCE parameter ID) matches, or -1. */
int findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);

} // namespace vesk::host

namespace vesk::host
{

/** What the processor says about itself (written at build time by vesk_describe). */
struct Reference
{
    struct Parameter
    {
        int index = 0;
        juce::String id, name;
        float defaultValue = 0.0f;
        int numSteps = 0;
        bool automatable = false, boolean = false, discrete = false;
    };

    std::vector<Parameter> parameters;
    juce::StringArray programNames;
    int bypassIndex = -1;
    std::map<int, std::vector<float>> programValues; // program -> normalised value per parameter
    std::map<int, std::map<juce::String, float>> programPlainValues; // program -> plain value by ID

    static const Reference& get();
};

/** The plug-in's own parameter tree ("PARAMS") inside a state the host saved, or an invalid tree. */
juce::ValueTree pluginParamsFromHostState (juce::AudioPluginInstance& plugin);

/** Sets a parameter (by its JUCE parameter ID) through the host, as automation would. */
bool setHostParameter (juce::AudioPluginInstance& plugin, const juce::String& id, float normalisedValue);

/** Index of the host-visible parameter with that JUCE parameter ID, or -1. */
int hostParameterIndex (juce::AudioPluginInstance& plugin, const juce::String& id);

} // namespace vesk::host
