#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{

/** Sets the parameter with this ID to a plain value, snapped to its range and converted to
    0..1 by the parameter's range, with host notification and no gesture. Nothing happens
    (false) for an unknown ID or a value that is not a finite number. */
bool setParameterPlainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plainValue);

/** Limits the numeric "value" of every PARAM child that names a parameter to that parameter's
    range, so the tree stores what the parameter will hold after a replaceState (which would
    otherwise keep an out-of-range text while the parameter holds the limit). */
void limitStateValuesToRanges (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& state);

/** Makes a loaded state (normaliseLoadedState) ready for replaceState, for host states and
    presets alike: of the children with an "id" only the first of each parameter stays (a
    child for an ID that names no parameter goes); a parameter the state does not mention
    gets a child holding its current value, so it keeps that value (the framework would
    reset it to its default), and every value is limited to its parameter's range
    (limitStateValuesToRanges). */
void completeLoadedState (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& state);

/** Sets a parameter to 1 or 0 (normalised) with host notification; false for an unknown ID. */
bool setParameterBool (juce::AudioProcessorValueTreeState& tree, const juce::String& id, bool on);

/** Sets a choice parameter to index / (choices - 1) (normalised, limited to 0..1; 0 when
    choices is below 2) with host notification; false for an unknown ID. */
bool setParameterChoiceIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& id, int index, int choices);

} // namespace vesk
