#include "LaneTextCodec.h"

#include "model/FiniteClamp.h"

#include <cmath>

namespace vesk
{

namespace
{

/** Splits at a delimiter (no quoting) and drops empty fields from the end. */
juce::StringArray splitFields (const juce::String& text, juce::juce_wchar delimiter)
{
    juce::StringArray fields;

    if (text.isEmpty())
        return fields;

    auto start = text.getCharPointer();
    auto p = start;

    for (;;)
    {
        const auto c = *p;

        if (c == delimiter || c == 0)
        {
            fields.add (juce::String (start, p));

            if (c == 0)
                break;

            start = ++p;
            continue;
        }

        ++p;
    }

    while (! fields.isEmpty() && fields[fields.size() - 1].isEmpty())
        fields.remove (fields.size() - 1);

    return fields;
}

uint32_t parseSeed (const juce::String& field)
{
    return (uint32_t) (field.trimStart().getLargeIntValue() & 0xffffffff);
}

void readGeneratorFields (const juce::StringArray& fields, int first, LaneGenerator& g)
{
    g.shape = juce::jlimit (0, 7, parseInteger (fields[first]));
    g.cycles = juce::jlimit (1, 16, parseInteger (fields[first + 1]));
    g.depth = clampUnit (parseNumber (fields[first + 2]));
    g.seed = parseSeed (fields[first + 3]);
    g.active = 1;
}

} // namespace

juce::String formatNumber (float value)
{
    const auto v = (double) finiteOrZero (value);
    auto text = juce::String (v, 4, false);

    // "-0.0000" and "0.0000" mean the same; write the plain one.
    if (text == "-0.0000")
        return "0.0000";

    return text;
}

float parseNumber (const juce::String& field)
{
    const auto v = field.trimStart().getFloatValue();
    return std::isnan (v) ? 0.0f : v;
}

int parseInteger (const juce::String& field)
{
    return field.trimStart().getIntValue();
}

juce::String formatLaneTable (const float* table128)
{
    juce::String text;
    text.preallocateBytes (128 * 8);

    for (int i = 0; i < laneTableSize; ++i)
        text << formatNumber (table128[i]) << ',';

    return text;
}

void parseLaneTable (const juce::String& text, float* table128)
{
    const auto fields = splitFields (text, ',');
    const auto n = fields.size();

    if (n == 0)
        return;

    if (n == laneTableSize)
    {
        for (int i = 0; i < laneTableSize; ++i)
            table128[i] = clampUnit (parseNumber (fields[i]));

        return;
    }

    for (int i = 0; i < laneTableSize; ++i)
    {
        const auto pos = ((float) i / 127.0f) * (float) (n - 1);
        const auto i0 = juce::jlimit (0, n - 1, (int) pos);
        const auto i1 = juce::jmin (i0 + 1, n - 1);
        const auto a = clampUnit (parseNumber (fields[i0]));
        const auto b = clampUnit (parseNumber (fields[i1]));
        table128[i] = a + (pos - (float) i0) * (b - a);
    }
}

void writeNodeCurve (juce::ValueTree& tree, const NodeCurve& curve, const juce::String& suffix)
{
    const auto count = curve.validCount();
    juce::String quad;
    bool anyManual = false;

    for (int k = 0; k < count; ++k)
    {
        const auto& n = curve.nodes[(size_t) k];
        quad << formatNumber (n.x) << ',' << formatNumber (n.y) << ','
             << formatNumber (n.bend) << ',' << formatNumber (n.curvature) << ',';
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
    curve = NodeCurve();

    struct Key
    {
        const char* prefix;
        int stride;
    };

    const Key keys[] = { { "nt", 7 }, { "nq", 4 }, { "nd", 3 }, { "nodes", 2 } };

    for (const auto& key : keys)
    {
        const juce::Identifier id (key.prefix + suffix);

        if (! tree.hasProperty (id))
            continue;

        const auto fields = splitFields (tree.getProperty (id).toString(), ',');
        const auto stride = key.stride;
        const auto count = juce::jlimit (0, maxCurveNodes, fields.size() / stride);

        for (int k = 0; k < count; ++k)
        {
            auto& n = curve.nodes[(size_t) k];
            const auto base = k * stride;
            n.x = clampUnit (parseNumber (fields[base]));
            n.y = clampUnit (parseNumber (fields[base + 1]));
            n.bend = stride >= 3 ? clampFinite (parseNumber (fields[base + 2]), -1.0f, 1.0f) : 0.0f;
            n.curvature = stride >= 4 ? clampFinite (parseNumber (fields[base + 3]), -1.0f, 1.0f) : 0.0f;

            if (stride == 7)
            {
                n.autoTangent = parseInteger (fields[base + 4]) != 0 ? 1 : 0;
                n.inSlope = clampFinite (parseNumber (fields[base + 5]), -maxNodeSlope, maxNodeSlope);
                n.outSlope = clampFinite (parseNumber (fields[base + 6]), -maxNodeSlope, maxNodeSlope);
            }
        }

        curve.count = count;
        break;
    }

    const juce::Identifier modeId ("nodemode" + suffix);
    const auto mode = tree.hasProperty (modeId) ? parseInteger (tree.getProperty (modeId).toString()) : 0;
    curve.nodesMode = (mode != 0 && curve.count >= 2) ? 1 : 0;
}

juce::String formatLaneGenerator (const LaneGenerator& g)
{
    return juce::String (g.shape) + "," + juce::String (g.cycles) + "," + formatNumber (g.depth) + ","
           + juce::String ((juce::uint64) g.seed);
}

void parseLaneGenerator (const juce::String& text, LaneGenerator& generator)
{
    if (text.isEmpty())
    {
        generator.active = 0;
        return;
    }

    const auto fields = splitFields (text, ',');

    if (fields.size() < 4)
        return;

    readGeneratorFields (fields, 0, generator);
}

juce::String formatStepGenerators (const LaneGenerator* generators16, int stepCount)
{
    juce::String text;
    const auto count = juce::jlimit (0, maxStoryStepGenerators, stepCount);

    for (int i = 0; i < count; ++i)
        if (generators16[i].active != 0)
            text << i << ':' << formatLaneGenerator (generators16[i]) << ';';

    return text;
}

void parseStepGenerators (const juce::String& text, int stepCount, LaneGenerator* generators16)
{
    for (int i = 0; i < maxStoryStepGenerators; ++i)
        generators16[i] = LaneGenerator();

    const auto limit = juce::jmin (juce::jmax (stepCount, 0), maxStoryStepGenerators);

    for (const auto& group : splitFields (text, ';'))
    {
        const auto colon = group.indexOfChar (':');

        if (colon < 0)
            continue;

        const auto index = parseInteger (group.substring (0, colon));

        if (index < 0 || index >= limit)
            continue;

        const auto fields = splitFields (group.substring (colon + 1), ',');

        if (fields.size() < 4)
            continue;

        LaneGenerator g;
        readGeneratorFields (fields, 0, g);
        generators16[index] = g;
    }
}

} // namespace vesk
