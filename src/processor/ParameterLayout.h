#pragma once

#include "engine/EngineParams.h"
#include "model/ModParameterIds.h"
#include "model/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace vesk
{

/** Number of host-visible parameters. */
constexpr int numParameters = 130;

/** All 130 parameter IDs in host order (index = host parameter index). */
const std::array<const char*, numParameters>& parameterIdsInHostOrder() noexcept;

/** Host index of a parameter ID, -1 when there is no such parameter. */
int parameterIndexOf (const juce::String& id) noexcept;

// The motion matrix's IDs and names (makeModParameterId ...) are in model/ModParameterIds.h.

/** Builds the layout of all 130 parameters in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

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
