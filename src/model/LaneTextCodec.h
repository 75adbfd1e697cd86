#pragma once

#include "model/LaneTypes.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vesk
{

/** The text forms in which curve data travels inside the plug-in state, preset files and
    story files. Every reader is forgiving: it clamps what it reads, ignores what it cannot
    use and never fails. Message thread; no locks taken here. */

/** Fixed-point text with the fewest digits that read back as the same float, independent of
    the locale ("0.5", "1", "0.1234567", "-0"); a value that is not finite is written "0".
    Older texts hold four decimals ("0.5000"); both read alike. */
juce::String formatNumber (float value);

/** A field's number, leading white space skipped: the float nearest to its decimal text, so
    that formatNumber's text reads back exactly; 0 when it holds no number. */
float parseNumber (const juce::String& field);

/** A field's integer value (0 when it holds none). */
int parseInteger (const juce::String& field);

/** 128 values, each as number text followed by a comma (the last one too). */
juce::String formatLaneTable (const float* table128);

/** The longest texts the readers take. Our writer stores a number in at most 48 bytes (a
    tiny value written out in fixed notation; a typical one in about 10), so a table in at
    most 6.2 KB, a node list in under 7.1 KB, a generator in under 70 bytes and a step
    generator list in under 1.1 KB; a longer text is refused as a whole (the readers treat it
    as absent), so that a hostile field costs no more than its own bytes. A table text may
    carry more or fewer points than 128 (it is resampled): the limit leaves room for
    thousands. */
constexpr size_t maxLaneTableTextBytes = 32 * 1024;
constexpr size_t maxNodeListTextBytes = 16 * 1024;
constexpr size_t maxGeneratorTextBytes = 1024;
constexpr size_t maxStepGeneratorTextBytes = 16 * 1024;

/** Fills a 128-point table from lane table text: 128 fields are taken as they are, any other
    count is resampled linearly; every value is clamped to 0..1. Text without a field, or
    longer than maxLaneTableTextBytes, leaves the table untouched and gives false. The text
    is read in place. */
bool parseLaneTable (const juce::String& text, float* table128);

/** Sets "nq" + suffix, "nodemode" + suffix and (when a node has manual slopes) "nt" + suffix. */
void writeNodeCurve (juce::ValueTree& tree, const NodeCurve& curve, const juce::String& suffix);

/** Replaces the curve by what the tree holds under the keys with that suffix ("nt", "nq",
    "nd" or "nodes", the first present winning, and "nodemode"). */
void readNodeCurve (const juce::ValueTree& tree, NodeCurve& curve, const juce::String& suffix);

/** "shape,cycles,depth,seed" of one generator (written only for active ones). */
juce::String formatLaneGenerator (const LaneGenerator& generator);

/** Reads lane generator text: empty text makes the generator inactive and keeps its other
    fields; fewer than four fields change nothing; otherwise fields are clamped (shape 0..7,
    cycles 1..16, depth 0..1, seed low 32 bits) and the generator becomes active. */
void parseLaneGenerator (const juce::String& text, LaneGenerator& generator);

constexpr int maxStoryStepGenerators = 16;

/** "index:shape,cycles,depth,seed;" for every active generator among the first stepCount. */
juce::String formatStepGenerators (const LaneGenerator* generators16, int stepCount);

/** Resets all 16 generators, then fills the ones the text names with an index below
    min (max (stepCount, 0), 16). Later groups for the same index win. */
void parseStepGenerators (const juce::String& text, int stepCount, LaneGenerator* generators16);

} // namespace vesk
