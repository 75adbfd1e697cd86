// The lane text codecs: lane tables, node lists, lane and step generators, and the base-64
// float blocks of the state and story files. The first byte chooses the reader:
// 'T' table, 'N' node lists ("key=value" lines), 'G' lane generator, 'S' step generators
// (first line: step count), 'B' base-64 blocks; anything else runs every reader on the text.

#include "FuzzSupport.h"

#include "model/CurveStateCodec.h"
#include "model/LaneTextCodec.h"
#include "model/StoryShapeFiles.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using vesk::fuzz::fail;

// Applies the range rules that every parsed generator must meet, whether it came from the lane
// reader or the step reader: shape 0 to 7, cycles 1 to 16, and a finite depth from 0 to 1.
void checkGenerator (const vesk::LaneGenerator& g)
{
    VESK_FUZZ_CHECK (g.shape >= 0 && g.shape <= 7 && g.cycles >= 1 && g.cycles <= 16, "generator shape or cycles");
    VESK_FUZZ_CHECK (std::isfinite (g.depth) && g.depth >= 0.0f && g.depth <= 1.0f, "generator depth");
}

// Compares all five fields with exact equality, depth included; the lane round trip also checks
// depth with sameFloat.
bool sameGenerator (const vesk::LaneGenerator& a, const vesk::LaneGenerator& b)
{
    return a.shape == b.shape && a.cycles == b.cycles && a.depth == b.depth && a.seed == b.seed && a.active == b.active;
}

void fuzzTable (const juce::String& text)
{
    float table[128];
    // The table is prefilled with 0.25, which lies inside 0 to 1, so every point the parser does
    // not set already has a value that passes the range check below.
    std::fill (table, table + 128, 0.25f);
    vesk::parseLaneTable (text, table);

    for (int i = 0; i < 128; ++i)
        VESK_FUZZ_CHECK (std::isfinite (table[i]) && table[i] >= 0.0f && table[i] <= 1.0f, "table point " + juce::String (i) + " = " + juce::String (table[i]));

    // Written and read again, the text is stable.
    const auto written = vesk::formatLaneTable (table);
    float again[128];
    vesk::parseLaneTable (written, again);
    // Stability is measured on the written text and not on the input, since the input may be any
    // text. Formatting, parsing and formatting again must give the same string.
    VESK_FUZZ_CHECK (vesk::formatLaneTable (again) == written, "table text is not stable: " + written);

    for (int i = 0; i < 128; ++i)
        VESK_FUZZ_CHECK (vesk::fuzz::sameFloat (again[i], table[i]), "table point " + juce::String (i) + " after writing");
}

void fuzzNodes (const juce::String& text)
{
    juce::ValueTree tree ("CURVE");
    juce::StringArray lines;
    lines.addLines (text);

    for (const auto& line : lines)
    {
        // The key is the text before the first '=' and the value is everything after it, so
        // "x0=0.5=1" sets x0 to "0.5=1". Lines without '=' or with an empty key are skipped, and a
        // later line with the same key replaces the earlier one.
        const auto key = line.upToFirstOccurrenceOf ("=", false, false);

        if (key.isNotEmpty() && line.containsChar ('='))
            tree.setProperty (juce::Identifier (key), line.fromFirstOccurrenceOf ("=", false, false), nullptr);
    }

    // The same tree is read once for each of the three suffixes, so one input can fill several key
    // families.
    for (const auto* suffix : { "0", "8", "R" })
    {
        vesk::NodeCurve curve;
        curve.count = 99;
        vesk::readNodeCurve (tree, curve, suffix);
        VESK_FUZZ_CHECK (curve.count >= 0 && curve.count <= vesk::maxCurveNodes, "node count");
        // A curve in node mode (nodesMode not 0) must hold at least two nodes.
        VESK_FUZZ_CHECK (curve.nodesMode == 0 || curve.count >= 2, "NODES mode with fewer than two nodes");

        for (int k = 0; k < curve.count; ++k)
        {
            const auto& n = curve.nodes[(size_t) k];
            VESK_FUZZ_CHECK (std::isfinite (n.x) && n.x >= 0.0f && n.x <= 1.0f && std::isfinite (n.y) && n.y >= 0.0f && n.y <= 1.0f, "node position");
            VESK_FUZZ_CHECK (std::abs (n.bend) <= 1.0f && std::abs (n.curvature) <= 1.0f, "node bend or curvature");
            VESK_FUZZ_CHECK (std::abs (n.inSlope) <= vesk::maxNodeSlope && std::abs (n.outSlope) <= vesk::maxNodeSlope, "node slopes");
            VESK_FUZZ_CHECK (n.autoTangent <= 1, "node auto-tangent flag");
        }

        // Written and read again, the keys are stable and every field comes back exactly (the
        // slopes only where "nt" carries them: with every node automatic they are not used).
        juce::ValueTree first ("CURVE"), second ("CURVE");
        vesk::writeNodeCurve (first, curve, suffix);
        vesk::NodeCurve reread;
        vesk::readNodeCurve (first, reread, suffix);
        vesk::writeNodeCurve (second, reread, suffix);
        VESK_FUZZ_CHECK (first.isEquivalentTo (second), "node list text is not stable");
        VESK_FUZZ_CHECK (reread.count == curve.count && reread.nodesMode == curve.nodesMode, "node count or mode after writing");
        // The slopes are compared only if the written tree has the "nt" key for this suffix, for
        // example "nt8" for suffix "8".
        const auto withSlopes = first.hasProperty (juce::Identifier (juce::String ("nt") + suffix));

        for (int k = 0; k < curve.count; ++k)
        {
            const auto& a = curve.nodes[(size_t) k];
            const auto& b = reread.nodes[(size_t) k];
            VESK_FUZZ_CHECK (vesk::fuzz::sameFloat (a.x, b.x) && vesk::fuzz::sameFloat (a.y, b.y) && vesk::fuzz::sameFloat (a.bend, b.bend)
                                 && vesk::fuzz::sameFloat (a.curvature, b.curvature) && a.autoTangent == b.autoTangent
                                 && (! withSlopes || (vesk::fuzz::sameFloat (a.inSlope, b.inSlope) && vesk::fuzz::sameFloat (a.outSlope, b.outSlope))),
                             "node " + juce::String (k) + " after writing");
        }
    }
}

void fuzzLaneGenerator (const juce::String& text)
{
    vesk::LaneGenerator g;
    vesk::parseLaneGenerator (text, g);
    checkGenerator (g);

    // Only an active generator must survive being written and read again. The written text of an
    // inactive one is not required to carry its fields.
    if (g.active != 0)
    {
        vesk::LaneGenerator again;
        vesk::parseLaneGenerator (vesk::formatLaneGenerator (g), again);
        VESK_FUZZ_CHECK (sameGenerator (again, g) && vesk::fuzz::sameFloat (again.depth, g.depth), "lane generator after writing: " + vesk::formatLaneGenerator (g));
    }
}

void fuzzStepGenerators (const juce::String& text)
{
    // The first line gives the step count: "4\n..." gives 4, and a first line that is not a number
    // gives 0. The rest of the text is the list.
    const auto count = text.upToFirstOccurrenceOf ("\n", false, false).getIntValue();
    const auto list = text.fromFirstOccurrenceOf ("\n", false, false);

    vesk::LaneGenerator generators[16];
    vesk::parseStepGenerators (list, count, generators);
    // The count is clamped to the 16 slots, so 40 becomes 16 and -3 becomes 0. Every slot from the
    // limit onwards must stay inactive.
    const auto limit = juce::jlimit (0, 16, count);

    for (int i = 0; i < 16; ++i)
    {
        checkGenerator (generators[i]);
        VESK_FUZZ_CHECK (i < limit || generators[i].active == 0, "a generator beyond the step count is active");
    }

    // The unclamped count goes to both the formatter and the parser, as it did on the first read.
    const auto written = vesk::formatStepGenerators (generators, count);
    vesk::LaneGenerator again[16];
    vesk::parseStepGenerators (written, count, again);
    VESK_FUZZ_CHECK (vesk::formatStepGenerators (again, count) == written, "step generator text is not stable: " + written);
}

void fuzzBase64 (const juce::String& text)
{
    // The same text is decoded against three expected lengths: one float, one 128-point lane and
    // three lanes. The byte size is always floats * 4.
    for (const int floats : { 1, 128, 3 * 128 })
    {
        std::vector<float> values ((size_t) floats, 0.5f);

        if (vesk::decodeFloatBlock (text, values.data(), floats * 4))
        {
            for (const auto v : values)
                VESK_FUZZ_CHECK (std::isfinite (v) && v >= 0.0f && v <= 1.0f, "decoded float " + juce::String (v));

            std::vector<float> again ((size_t) floats, 0.0f);
            VESK_FUZZ_CHECK (vesk::decodeFloatBlock (vesk::encodeFloatBlock (values.data(), floats), again.data(), floats * 4), "re-encoded block");
            // memcmp compares the raw bits, so the round trip must be exact and not only
            // numerically equal.
            VESK_FUZZ_CHECK (std::memcmp (again.data(), values.data(), (size_t) floats * 4) == 0, "float block after writing");
        }
    }
}
} // namespace

namespace
{
// Declared ahead of its definition so that target, below, can refer to it.
int fuzzOneInput (const uint8_t* data, size_t size);
} // namespace

// The false sets keepsProcessor, so LLVMFuzzerInitialize skips processorAtBaseline for this
// fuzzer.
const vesk::fuzz::Target vesk::fuzz::target { vesk::fuzz::ExpandedInput::laneTextLimit, false, fuzzOneInput };

namespace
{
int fuzzOneInput (const uint8_t* data, size_t size)
{
    // An empty input has no selector byte to read.
    if (size == 0)
        return 0;

    // The reader gets the bytes after the selector, so "T0.5" hands "0.5" to the table reader.
    const auto text = vesk::fuzz::textOf (data + 1, size - 1);

    // After the chosen reader has run, parseNumber is checked on the same text, whichever selector
    // was given.
    switch (data[0])
    {
        case 'T':
            fuzzTable (text);
            break;
        case 'N':
            fuzzNodes (text);
            break;
        case 'G':
            fuzzLaneGenerator (text);
            break;
        case 'S':
            fuzzStepGenerators (text);
            break;
        case 'B':
            fuzzBase64 (text);
            break;
        // Every reader except the node reader runs on the text.
        default:
            fuzzTable (text);
            fuzzLaneGenerator (text);
            fuzzStepGenerators (text);
            fuzzBase64 (text);
            break;
    }

    // Number fields never read as NaN.
    VESK_FUZZ_CHECK (! std::isnan (vesk::parseNumber (text)), "parseNumber gave NaN");
    return 0;
}
} // namespace
