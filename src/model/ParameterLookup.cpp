/*
 * Converts a ParamId to its text with idText and asks the parameter tree for the parameter object
 * or its atomic raw value.
 */
#include "ParameterLookup.h"

namespace vesk
{

juce::RangedAudioParameter* findParameter (const juce::AudioProcessorValueTreeState& tree, ParamId id) noexcept
{
    return tree.getParameter (idText (id));
}

std::atomic<float>* findRawValue (const juce::AudioProcessorValueTreeState& tree, ParamId id) noexcept
{
    return tree.getRawParameterValue (idText (id));
}

} // namespace vesk
