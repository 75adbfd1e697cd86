#include "HostFixture.h"

#include <cmath>

namespace vesk::host
{

const juce::PluginDescription& LoadedPlugin::description()
{
    static juce::PluginDescription desc = []
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, modulePath().getFullPathName());
        return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
    }();

    return desc;
}

std::unique_ptr<juce::AudioPluginInstance> LoadedPlugin::create (double sampleRate, int blockSize,
                                                                 juce::String& errorMessage)
{
    juce::VST3PluginFormat format;
    return format.createInstanceFromDescription (description(), sampleRate, blockSize, errorMessage);
}

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

void fillTestSignal (juce::AudioBuffer<float>& buffer, int64_t startSample, double sampleRate)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto n = startSample + i;
            const auto phase = 2.0 * juce::MathConstants<double>::pi * 440.0 * (double) n / sampleRate;
            auto hash = (uint32_t) (n * 2654435761u + (uint32_t) ch * 40503u);
            hash ^= hash >> 13;
            hash *= 0x5bd1e995u;
            const auto noise = ((double) (hash & 0xffff) / 32768.0 - 1.0) * 0.05;
            data[i] = (float) (0.3 * std::sin (phase + ch) + noise);
        }
    }
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}

int findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    const auto& params = plugin.getParameters();

    for (int i = 0; i < params.size(); ++i)
        if (params[i]->getName (256) == name)
            return i;

    return -1;
}

} // namespace vesk::host
