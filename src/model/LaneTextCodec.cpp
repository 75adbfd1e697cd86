/*
 * Converts curve data to and from comma-separated text: numbers through std::to_chars, 128-point
 * lane tables, node curves kept in a ValueTree under one of several keys, and lane generators,
 * either alone or as indexed step lists. Each reader checks the text length against a fixed cap
 * before parsing anything, clamps every value it reads, and leaves the target untouched or at its
 * defaults instead of failing. The two helpers in the anonymous namespace are shared by both
 * generator readers: takeGeneratorFields splits the text first, then readGeneratorFields clamps
 * the fields and activates the generator.
 */
#include "LaneTextCodec.h"

#include "model/FiniteClamp.h"
#include "model/TextFields.h"

#include <charconv>
#include <cmath>

namespace vesk
{

namespace
{

// Expects four fields that are already split. The seed keeps only the low 32 bits, so 4294967297
// becomes 1. The generator is marked active unconditionally, so callers reach this only after
// takeGeneratorFields has succeeded.
void readGeneratorFields (const TextSpan* fields, LaneGenerator& g)
{
    g.shape = juce::jlimit (0, 7, parseIntegerField (fields[0]));
    g.cycles = juce::jlimit (1, 16, parseIntegerField (fields[1]));
    g.depth = clampUnit (parseNumberField (fields[2]));
    g.seed = (uint32_t) (parseLargeIntegerField (fields[3]) & 0xffffffff);
    g.active = 1;
}

/** The first four fields of a generator's text; false when it has fewer (empty fields at
    the end do not count). */
bool takeGeneratorFields (TextSpan text, TextSpan* fields)
{
    // "1,2,3," counts as three fields and is refused. Fields past the fourth are never read.
    if (countFieldsWithoutTrailingEmpty (text, ',') < 4)
        return false;

    FieldWalker walker (text, ',');

    for (int i = 0; i < 4; ++i)
        walker.next (fields[i]);

    return true;
}

} // namespace

juce::String formatNumber (float value)
{
    // The shortest digits that read back as the same float, in fixed notation; std::to_chars
    // is independent of the locale.
    char text[64];
    // finiteOrZero turns NaN and infinities into 0 before formatting. Fixed format without a
    // precision gives the shortest digits that round-trip.
    const auto written = std::to_chars (text, text + sizeof (text), finiteOrZero (value), std::chars_format::fixed);
    return juce::String (text, (size_t) (written.ptr - text));
}

float parseNumber (const juce::String& field)
{
    return parseNumberField (TextSpan::of (field));
}

int parseInteger (const juce::String& field)
{
    return parseIntegerField (TextSpan::of (field));
}

juce::String formatLaneTable (const float* table128)
{
    juce::String text;
    // About 12 bytes per value. The string still grows if longer numbers need more.
    text.preallocateBytes (128 * 12);

    // Every value, the last included, is followed by a comma; readers drop the resulting trailing
    // empty field.
    for (int i = 0; i < laneTableSize; ++i)
        text << formatNumber (table128[i]) << ',';

    return text;
}

bool parseLaneTable (const juce::String& text, float* table128)
{
    const auto span = TextSpan::of (text);
    // The length test comes first, so oversized text is refused before any scanning and the table
    // stays unchanged.
    return span.size() <= maxLaneTableTextBytes && readUnitList128 (span, table128, {});
}

void writeNodeCurve (juce::ValueTree& tree, const NodeCurve& curve, const juce::String& suffix)
{
    // validCount keeps the loop within 0..24 even if count holds garbage.
    const auto count = curve.validCount();
    juce::String quad;
    bool anyManual = false;

    for (int k = 0; k < count; ++k)
    {
        const auto& n = curve.nodes[(size_t) k];
        quad << formatNumber (n.x) << ',' << formatNumber (n.y) << ','
             << formatNumber (n.bend) << ',' << formatNumber (n.curvature) << ',';
        // The four-value "nq" list is always written. The seven-value "nt" list is added only when
        // a node has autoTangent 0, because only such nodes carry slopes worth saving.
        anyManual = anyManual || n.autoTangent == 0;
    }

    tree.setProperty ("nq" + suffix, quad, nullptr);
    tree.setProperty ("nodemode" + suffix, curve.nodesMode != 0 ? 1 : 0, nullptr);

    if (! anyManual)
        return;

    juce::String full;

    for (int k = 0; k < count; ++k)
    {
        const auto& n = curve.nodes[(size_t) k];
        full << formatNumber (n.x) << ',' << formatNumber (n.y) << ','
             << formatNumber (n.bend) << ',' << formatNumber (n.curvature) << ','
             << (n.autoTangent != 0 ? "1" : "0") << ','
             << formatNumber (n.inSlope) << ',' << formatNumber (n.outSlope) << ',';
    }

    tree.setProperty ("nt" + suffix, full, nullptr);
}

void readNodeCurve (const juce::ValueTree& tree, NodeCurve& curve, const juce::String& suffix)
{
    // Resetting first means that, when no key is usable, the result is an empty curve in BRUSH
    // mode.
    curve = NodeCurve();

    struct Key
    {
        const char* prefix;
        int stride;
    };

    // The keys are tried from the richest form to the poorest. An oversized value falls through to
    // the next key rather than ending the search.
    const Key keys[] = { { "nt", 7 }, { "nq", 4 }, { "nd", 3 }, { "nodes", 2 } };

    for (const auto& key : keys)
    {
        const juce::Identifier id (key.prefix + suffix);

        if (! tree.hasProperty (id))
            continue;

        // A list longer than any curve could fill counts as absent.
        const auto text = tree.getProperty (id).toString();
        const auto span = TextSpan::of (text);

        if (span.size() > maxNodeListTextBytes)
            continue;

        const auto stride = key.stride;
        // For example, 10 fields under "nq" (stride 4) give 2 nodes, and the two leftover fields
        // are ignored. The count is never allowed above 24.
        const auto count = juce::jlimit (0, maxCurveNodes, countFieldsWithoutTrailingEmpty (span, ',') / stride);
        FieldWalker walker (span, ',');
        TextSpan fields[7];

        for (int k = 0; k < count; ++k)
        {
            for (int f = 0; f < stride; ++f)
                walker.next (fields[f]);

            auto& n = curve.nodes[(size_t) k];
            n.x = clampUnit (parseNumberField (fields[0]));
            n.y = clampUnit (parseNumberField (fields[1]));
            // The shorter forms leave bend and curvature at 0. Slopes and autoTangent keep their
            // defaults unless the stride is 7.
            n.bend = stride >= 3 ? clampFinite (parseNumberField (fields[2]), -1.0f, 1.0f) : 0.0f;
            n.curvature = stride >= 4 ? clampFinite (parseNumberField (fields[3]), -1.0f, 1.0f) : 0.0f;

            if (stride == 7)
            {
                n.autoTangent = parseIntegerField (fields[4]) != 0 ? 1 : 0;
                n.inSlope = clampFinite (parseNumberField (fields[5]), -maxNodeSlope, maxNodeSlope);
                n.outSlope = clampFinite (parseNumberField (fields[6]), -maxNodeSlope, maxNodeSlope);
            }
        }

        curve.count = count;
        break;
    }

    const juce::Identifier modeId ("nodemode" + suffix);
    const auto mode = tree.hasProperty (modeId) ? parseInteger (tree.getProperty (modeId).toString()) : 0;
    // NODES mode survives only with at least two nodes, the same rule NodeCurve::isActive applies.
    curve.nodesMode = (mode != 0 && curve.count >= 2) ? 1 : 0;
}

juce::String formatLaneGenerator (const LaneGenerator& g)
{
    return juce::String (g.shape) + "," + juce::String (g.cycles) + "," + formatNumber (g.depth) + ","
           + juce::String ((juce::uint64) g.seed);
}

void parseLaneGenerator (const juce::String& text, LaneGenerator& generator)
{
    // Empty text clears only the active flag; shape, cycles, depth and seed stay as they were.
    if (text.isEmpty())
    {
        generator.active = 0;
        return;
    }

    const auto span = TextSpan::of (text);
    TextSpan fields[4];

    // Oversized text, or text with fewer than four fields, returns with the generator completely
    // unchanged.
    if (span.size() > maxGeneratorTextBytes || ! takeGeneratorFields (span, fields))
        return;

    readGeneratorFields (fields, generator);
}

juce::String formatStepGenerators (const LaneGenerator* generators16, int stepCount)
{
    juce::String text;
    // Each group carries its own index, because inactive generators are skipped and the positions
    // would otherwise be lost.
    const auto count = juce::jlimit (0, maxStoryStepGenerators, stepCount);

    for (int i = 0; i < count; ++i)
        if (generators16[i].active != 0)
            text << i << ':' << formatLaneGenerator (generators16[i]) << ';';

    return text;
}

void parseStepGenerators (const juce::String& text, int stepCount, LaneGenerator* generators16)
{
    // All 16 generators are reset, including those at or beyond stepCount.
    for (int i = 0; i < maxStoryStepGenerators; ++i)
        generators16[i] = LaneGenerator();

    const auto limit = juce::jmin (juce::jmax (stepCount, 0), maxStoryStepGenerators);
    const auto span = TextSpan::of (text);

    if (span.size() > maxStepGeneratorTextBytes)
        return;

    const auto numGroups = countFieldsWithoutTrailingEmpty (span, ';');
    FieldWalker walker (span, ';');
    TextSpan group;

    for (int g = 0; g < numGroups && walker.next (group); ++g)
    {
        const auto* colon = group.find (':');

        if (colon == nullptr)
            continue;

        const auto index = parseIntegerField ({ group.begin, colon });

        // With stepCount 2, the group "3:4,2,0.5,7" is skipped. A non-numeric index parses as 0.
        if (index < 0 || index >= limit)
            continue;

        TextSpan fields[4];

        if (! takeGeneratorFields ({ colon + 1, group.end }, fields))
            continue;

        LaneGenerator generator;
        readGeneratorFields (fields, generator);
        generators16[index] = generator;
    }
}

} // namespace vesk
