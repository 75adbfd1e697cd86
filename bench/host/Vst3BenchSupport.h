#pragma once

// What the VST3 benches share: the built module, its scan into a description file (as a host scans
// once and keeps it), reading that description back, and the load they were measured at.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

namespace vesk::bench
{

/** The built module's bundle. */
inline juce::File modulePath()
{
    return juce::File (VESK_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

/** Scans the module and writes its description. */
inline bool scan (const juce::File& descriptionFile)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, modulePath().getFullPathName());
    return ! found.isEmpty() && found.getFirst()->createXml()->writeTo (descriptionFile);
}

/** Reads a description that scan wrote. */
inline bool loadDescription (const juce::File& file, juce::PluginDescription& description)
{
    const auto xml = juce::parseXML (file);
    return xml != nullptr && description.loadFromXml (*xml);
}

/** The one-minute load average, or -1 when it cannot be read. */
inline double loadAverage()
{
    double load[1] {};
    return getloadavg (load, 1) == 1 ? load[0] : -1.0;
}

} // namespace vesk::bench
