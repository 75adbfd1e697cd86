/*
 * Helpers that tests use to load the built VST3 bundle through JUCE's VST3 hosting and drive it:
 * the module is scanned once and each instance is built from that description, while
 * fillTestSignal, allFinite and pumpMessages feed audio, check output and let asynchronous
 * notifications arrive. Reference::get parses the build-time description file once into a cached
 * table, and hostParameterIndex and setHostParameter map JUCE parameter IDs to host indices
 * through it. pluginParamsFromHostState unwraps two layers of the host's saved state to reach the
 * plug-in's own tree.
 */
#include "HostFixture.h"

#include <cmath>

namespace vesk::host
{

const juce::PluginDescription& LoadedPlugin::description()
{
    // The lambda runs only on the first call; if the scan finds nothing, an empty description is
    // kept for the rest of the process.
    static juce::PluginDescription desc = []
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, modulePath().getFullPathName());
        return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
    }();

    return desc;
}

std::unique_ptr<juce::AudioPluginInstance> LoadedPlugin::create (double sampleRate, int blockSize, juce::String& errorMessage)
{
    juce::VST3PluginFormat format;
    return format.createInstanceFromDescription (description(), sampleRate, blockSize, errorMessage);
}

void pumpMessages (int milliseconds)
{
    // The dispatch loop runs in slices of up to 10 ms, so the call can overrun the requested time
    // by about one slice.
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
            // The noise depends only on the sample index and channel, so two runs, or two blocks
            // starting at the same startSample, get identical samples.
            auto hash = (uint32_t) (n * 2654435761u + (uint32_t) ch * 40503u);
            hash ^= hash >> 13;
            hash *= 0x5bd1e995u;
            // The low 16 bits map to [-1, 1) and are scaled to ±0.05, so 49152 gives 0.025. With
            // the 0.3 sine, which is shifted by ch radians per channel, every sample stays below
            // 0.35 in magnitude.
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

    // Returns the first parameter whose name, cut at 256 characters, equals name exactly.
    for (int i = 0; i < params.size(); ++i)
        if (params[i]->getName (256) == name)
            return i;

    return -1;
}

} // namespace vesk::host

namespace vesk::host
{

const Reference& Reference::get()
{
    static Reference ref = []
    {
        Reference r;
        juce::StringArray lines;
        juce::File (VESK_REFERENCE_FILE).readLines (lines);

        for (const auto& line : lines)
        {
            // The fields are tab-separated with no quote characters. JUCE's StringArray gives an
            // empty string for a missing field, so a short line reads as 0 or empty values rather
            // than failing.
            const auto f = juce::StringArray::fromTokens (line, "\t", "");

            if (f[0] == "param" && f.size() >= 9)
            {
                Parameter p;
                p.index = f[1].getIntValue();
                p.id = f[2];
                p.name = f[3];
                p.defaultValue = f[4].getFloatValue();
                p.numSteps = f[5].getIntValue();
                p.automatable = f[6] == "1";
                p.boolean = f[7] == "1";
                p.discrete = f[8] == "1";
                r.parameters.push_back (p);
            }
            else if (f[0] == "bypass")
            {
                r.bypassIndex = f[1].getIntValue();
            }
            else if (f[0] == "program")
            {
                // The program's index field is ignored, so the order of the "program" lines alone
                // decides each name's index.
                r.programNames.add (f[2]);
            }
            else if (f[0] == "programplain")
            {
                // Tokens are "id=value", so "mix=0.5" stores 0.5 under "mix". A repeated program
                // line adds to the same map, and a repeated id overwrites the earlier value.
                auto& values = r.programPlainValues[f[1].getIntValue()];
                for (int i = 2; i < f.size(); ++i)
                    values[f[i].upToFirstOccurrenceOf ("=", false, false)] = f[i].fromFirstOccurrenceOf ("=", false, false).getFloatValue();
            }
            else if (f[0] == "programvalues")
            {
                // Values are appended in field order, so a second line for the same program
                // extends its list instead of replacing it.
                auto& values = r.programValues[f[1].getIntValue()];
                for (int i = 2; i < f.size(); ++i)
                    values.push_back (f[i].getFloatValue());
            }
        }

        return r;
    }();

    return ref;
}

juce::ValueTree pluginParamsFromHostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);

    // JUCE's VST3 host keeps the component's stream as base-64 under "IComponent".
    auto outer = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    // Each unwrapping step that fails (outer XML, the "IComponent" child, base-64 or inner XML)
    // returns an invalid tree.
    if (outer == nullptr)
        return {};

    auto* component = outer->getChildByName ("IComponent");

    if (component == nullptr)
        return {};

    juce::MemoryBlock stream;

    if (! stream.fromBase64Encoding (component->getAllSubText()))
        return {};

    auto inner = juce::AudioProcessor::getXmlFromBinary (stream.getData(), (int) stream.getSize());
    return inner != nullptr ? juce::ValueTree::fromXml (*inner) : juce::ValueTree();
}

int hostParameterIndex (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    const auto& ref = Reference::get();

    for (const auto& p : ref.parameters)
        if (p.id == id)
            return p.index < plugin.getParameters().size() ? p.index : -1;

    return -1;
}

bool setHostParameter (juce::AudioPluginInstance& plugin, const juce::String& id, float normalisedValue)
{
    const auto index = hostParameterIndex (plugin, id);

    if (index < 0)
        return false;

    auto* param = plugin.getParameters()[index];
    // The value is normalised (0 to 1) and goes through the host notification path, as automation
    // would.
    param->setValueNotifyingHost (normalisedValue);
    return true;
}

} // namespace vesk::host
