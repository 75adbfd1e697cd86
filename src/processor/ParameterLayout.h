#pragma once

#include "engine/EngineParams.h"
#include "model/ModParameterIds.h"
#include "model/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

namespace vesk
{

/** Number of host-visible parameters: the rows of model/ParameterIds.def. */
constexpr int numParameters = numParameterIds;

// The IDs, names and defaults in host order are in model/ParameterIds.h, the motion matrix's
// IDs in model/ModParameterIds.h.

/** Every parameter in host order (the rows of model/ParameterIds.def), owned by no processor yet. */
std::vector<std::unique_ptr<juce::RangedAudioParameter>> createParameters();

/** Builds the layout of every parameter in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The number of choices of a choice parameter, 2 for a switch, 0 for any other parameter. */
int choiceCount (ParamId id) noexcept;

//==============================================================================
// Value texts (the maximum length is ignored) and their inverses. Every reader takes
// text in the parameter's own display units and returns a plain value; text without
// a leading number reads as 0.

juce::String percentText (float v, int maxLength = 0);
juce::String msText (float v, int maxLength = 0);
juce::String signedTwoDecimalsText (float v, int maxLength = 0);
juce::String twoDecimalsText (float v, int maxLength = 0);
juce::String semitoneText (int n, int maxLength = 0);
juce::String centsText (float v, int maxLength = 0);
juce::String formantText (float v, int maxLength = 0);
juce::String hzTwoDecimalsText (float v, int maxLength = 0);
juce::String modAmountText (float v, int maxLength = 0);
juce::String keyReachText (float v, int maxLength = 0);
juce::String frequencyText (float v, int maxLength = 0);
juce::String decibelText (float v, int maxLength = 0);
juce::String revSplitText (float v, int maxLength = 0);

/** "50 %" or "50" -> 0.5. */
float percentFromText (const juce::String& text);
/** "400 ms" or "400" -> 400; "1.5 s" -> 1500. */
float msFromText (const juce::String& text);
/** Plain number ("+0.25", "1.15 st", "-35 ct", "-6.5 dB", "0.50 Hz"). */
float plainFromText (const juce::String& text);
/** "Preserve" -> 0, else the number in semitones. */
float formantFromText (const juce::String& text);
/** "+35%" or "35" -> 0.35. */
float modAmountFromText (const juce::String& text);
/** "Full" -> 2 (the maximum reach), else the number in semitones. */
float keyReachFromText (const juce::String& text);
/** "6.0 kHz" or "6k" -> 6000; "150 Hz" or "150" -> 150. */
float frequencyFromText (const juce::String& text);
/** Trim, drop leading '+', read a leading integer; no digits gives 0. */
int semitoneFromText (const juce::String& text);

} // namespace vesk
