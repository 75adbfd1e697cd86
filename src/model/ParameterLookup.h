#pragma once

#include "ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace vesk
{

// Lookups in a parameter tree by ParamId. Null only for a tree that holds another set of
// parameters than model/ParameterIds.def (a test's).

juce::RangedAudioParameter* findParameter (const juce::AudioProcessorValueTreeState& tree, ParamId id) noexcept;

/** The tree's atomic plain value of a parameter, as the audio side reads it. */
std::atomic<float>* findRawValue (const juce::AudioProcessorValueTreeState& tree, ParamId id) noexcept;

} // namespace vesk
