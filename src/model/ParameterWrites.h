#pragma once

#include "ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vesk
{

/** Sets a parameter to a plain value, snapped to its range and converted to 0..1 by the
    parameter's range, with host notification and no gesture. Nothing happens (false) for a
    value that is not a finite number or a tree without the parameter. */
bool setParameterPlainValue (juce::AudioProcessorValueTreeState& tree, ParamId id, float plainValue);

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

/** The normalised value that makes a parameter hold exactly this plain value as the audio side
    reads it (the parameter tree's value of the parameter), or the plain value's ordinary
    normalisation when no value near it does. A range whose conversions do not return a value
    exactly (a logarithmic one) needs a neighbour of the ordinary normalisation. */
float normalisedValueHolding (const juce::RangedAudioParameter& parameter, float plainValue);

/** A parameter's "value" as a loaded state stores it. */
struct StoredParameterValue
{
    juce::String id;
    float value = 0.0f;
};

/** The "value" of every PARAM child of a loaded state, read as the framework reads it. Taken
    before replaceState, which writes the values the parameters then hold back into the tree. */
std::vector<StoredParameterValue> readStoredParameterValues (const juce::ValueTree& state);

/** After a replaceState: every parameter that holds another value than its stored one (the
    framework sets the ordinary normalisation, which may read back as a neighbouring float) is
    set to normalisedValueHolding the stored value, with host notification, so that a saved
    state restores every value exactly. */
void holdStoredValuesExactly (juce::AudioProcessorValueTreeState& tree, const std::vector<StoredParameterValue>& stored);

/** Makes a loaded state the tree's state, for host states and presets alike: completes it
    (completeLoadedState), replaces the tree's state with it and makes every parameter hold its
    stored value exactly (holdStoredValuesExactly). */
void replaceStateExactly (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& state);

/** Sets a parameter to 1 or 0 (normalised) with host notification; false for a tree without it. */
bool setParameterBool (juce::AudioProcessorValueTreeState& tree, ParamId id, bool on);

/** Sets a choice parameter to index / (choices - 1) (normalised, limited to 0..1; 0 when
    choices is below 2) with host notification; false for a tree without it. */
bool setParameterChoiceIndex (juce::AudioProcessorValueTreeState& tree, ParamId id, int index, int choices);

} // namespace vesk
