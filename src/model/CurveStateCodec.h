#pragma once

#include "model/LaneTypes.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vesk
{

struct LaneState;

/** The lane half of the "CURVE" child of a state tree. The storyboard keys sit between the
    Delay head and the lane tail, so a writer calls writeDelayHead, writes its story keys,
    then writeLaneTail: attribute order follows property order. */

/** "custom", "a", "b", "ar", "delaysplit". */
void writeDelayHead (juce::ValueTree& curve, const LaneState& state);

/** "morpharmed", the four keys of each lane Feedback..Speed, "speedloop", the node lists of
    lanes 0..8 (and "R" when the right side has nodes), "shp" + lane of active generators. */
void writeLaneTail (juce::ValueTree& curve, const LaneState& state);

/** Reads "a", "b" (absent keys keep the tables) and "ar" (absent: a copy of the live table),
    sets split from "delaysplit" and both sides to 0. Returns the split value read. */
bool readDelayHead (const juce::ValueTree& curve, LaneState& state);

/** Reads "morpharmed" and "custom" of the Delay lane, the eight lanes with their fallbacks,
    the node curves and the generators (the Delay generator is made inactive when
    splitWasOn). Generators are expected inactive and morph flags clear on entry. */
void readLaneTail (const juce::ValueTree& curve, LaneState& state, bool splitWasOn);

/** Decodes a base-64 block of floats only when its declared byte count equals expectedBytes;
    values are made finite and clamped to 0..1 (values already in range keep their bits).
    Returns false (nothing written) for any other block. */
bool decodeFloatBlock (const juce::String& text, float* destination, int expectedBytes);

/** The base-64 text of a float block (little-endian IEEE singles). */
juce::String encodeFloatBlock (const float* source, int numFloats);

/** The shimmer setting of a state from before "shimSemis" existed (0..3), or -1. */
int findLegacyShimmerIndex (const juce::ValueTree& tree);

/** True for a key of the "CURVE" child that the state reader reads: the Delay head, the
    storyboard keys, the lane tail, and the older node list forms "nd" and "nodes". */
bool isCurveStateKey (const juce::Identifier& key);

} // namespace vesk
