#include "model/LaneTextCodec.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace vesk;

TEST (LaneTextCodec, NumbersHaveExactlyFourDecimalsInAnyLocale)
{
    const std::pair<float, const char*> cases[] = {
        { 0.5f, "0.5000" },
        { 1.0f, "1.0000" },
        { -0.25f, "-0.2500" },
        { 0.0f, "0.0000" },
        { 0.12345f, "0.1235" },
        { 999.99994f, "999.9999" },
        { -0.00001f, "0.0000" },
        { std::numeric_limits<float>::quiet_NaN(), "0.0000" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (formatNumber (value), text) << value;

    // A host that switched the C locale to a comma decimal must not change the text.
    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr)
    {
        EXPECT_EQ (formatNumber (0.5f), "0.5000");
        EXPECT_FLOAT_EQ (parseNumber ("0.5000"), 0.5f);
        std::setlocale (LC_NUMERIC, "C");
    }
}

TEST (LaneTextCodec, NumberFieldsSkipLeadingSpaceAndReadGarbageAsZero)
{
    EXPECT_FLOAT_EQ (parseNumber ("  0.25"), 0.25f);
    EXPECT_FLOAT_EQ (parseNumber ("abc"), 0.0f);
    EXPECT_FLOAT_EQ (parseNumber (""), 0.0f);
    EXPECT_EQ (parseInteger (" 7"), 7);
    EXPECT_EQ (parseInteger ("x"), 0);
}

TEST (LaneTextCodec, LaneTableRoundTripsWithinWriterRounding)
{
    LaneTable table {};
    for (int i = 0; i < 128; ++i)
        table[(size_t) i] = (float) i / 127.0f;

    const auto text = formatLaneTable (table.data());
    EXPECT_TRUE (text.endsWith (","));
    EXPECT_EQ (juce::StringArray::fromTokens (text, ",", "").size(), 129); // trailing comma

    LaneTable back {};
    parseLaneTable (text, back.data());

    for (int i = 0; i < 128; ++i)
        EXPECT_NEAR (back[(size_t) i], table[(size_t) i], 0.00005f) << i;
}

TEST (LaneTextCodec, LaneTableClampsResamplesAndKeepsOldTableWithoutFields)
{
    LaneTable table;
    table.fill (0.3f);

    parseLaneTable ("", table.data());
    EXPECT_FLOAT_EQ (table[0], 0.3f);
    parseLaneTable (",,,", table.data());
    EXPECT_FLOAT_EQ (table[64], 0.3f);

    parseLaneTable ("0,1,", table.data());
    EXPECT_FLOAT_EQ (table[0], 0.0f);
    EXPECT_FLOAT_EQ (table[127], 1.0f);
    for (int i = 0; i < 128; ++i)
        EXPECT_NEAR (table[(size_t) i], (float) i / 127.0f, 1e-6f) << i;

    parseLaneTable ("0.7", table.data());
    for (auto v : table)
        EXPECT_FLOAT_EQ (v, 0.7f);

    juce::String outOfRange;
    for (int i = 0; i < 128; ++i)
        outOfRange << (i % 2 == 0 ? "5" : "-3") << ",";
    parseLaneTable (outOfRange, table.data());
    EXPECT_FLOAT_EQ (table[0], 1.0f);
    EXPECT_FLOAT_EQ (table[1], 0.0f);

    parseLaneTable ("nan,inf,-inf,", table.data());
    for (auto v : table)
        EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f);
}

namespace
{

NodeCurve makeCurve (int count, bool manualSlopes)
{
    NodeCurve c;
    c.count = count;
    c.nodesMode = 1;

    for (int k = 0; k < count; ++k)
    {
        auto& n = c.nodes[(size_t) k];
        n.x = (float) k / (float) juce::jmax (1, count - 1);
        n.y = 0.25f + 0.5f * (float) (k % 2);
        n.bend = k % 3 == 0 ? 0.5f : -0.25f;
        n.curvature = 0.125f;
        n.autoTangent = (manualSlopes && k == 1) ? 0 : 1;
        n.inSlope = manualSlopes && k == 1 ? -2.5f : 0.0f;
        n.outSlope = manualSlopes && k == 1 ? 3.0f : 0.0f;
    }

    return c;
}

} // namespace

TEST (LaneTextCodec, NodeCurveRoundTripsAndWritesNtOnlyForManualSlopes)
{
    for (const bool manual : { false, true })
    {
        const auto curve = makeCurve (5, manual);
        juce::ValueTree tree ("CURVE");
        writeNodeCurve (tree, curve, "3");

        EXPECT_TRUE (tree.hasProperty ("nq3"));
        EXPECT_EQ ((int) tree["nodemode3"], 1);
        EXPECT_EQ (tree.hasProperty ("nt3"), manual);

        NodeCurve back;
        readNodeCurve (tree, back, "3");
        ASSERT_EQ (back.count, 5);
        EXPECT_EQ (back.nodesMode, 1);

        for (int k = 0; k < 5; ++k)
        {
            const auto& a = curve.nodes[(size_t) k];
            const auto& b = back.nodes[(size_t) k];
            EXPECT_NEAR (a.x, b.x, 1e-4f);
            EXPECT_NEAR (a.y, b.y, 1e-4f);
            EXPECT_NEAR (a.bend, b.bend, 1e-4f);
            EXPECT_NEAR (a.curvature, b.curvature, 1e-4f);
            EXPECT_EQ (a.autoTangent, b.autoTangent);
            EXPECT_NEAR (a.inSlope, b.inSlope, 1e-4f);
            EXPECT_NEAR (a.outSlope, b.outSlope, 1e-4f);
        }
    }

    // An empty curve still writes its (empty) "nq".
    juce::ValueTree tree ("CURVE");
    writeNodeCurve (tree, NodeCurve(), "R");
    EXPECT_TRUE (tree.hasProperty ("nqR"));
    EXPECT_EQ (tree["nqR"].toString(), "");
    EXPECT_EQ ((int) tree["nodemodeR"], 0);
}

TEST (LaneTextCodec, NodeListReadingRules)
{
    struct Case
    {
        const char* key;
        juce::String text;
        int nodemode;
        int expectedCount;
        int expectedMode;
    };

    juce::String twentySix;
    for (int k = 0; k < 26; ++k)
        twentySix << "0.5,0.5,0,0,";

    const Case cases[] = {
        { "nq1", twentySix, 1, 24, 1 }, // surplus nodes dropped
        { "nq1", "0,0,0,0,1,1,0,0,0.5,", 1, 2, 1 }, // 9 fields: 2 nodes, last ignored
        { "nq1", "0.5,0.5,0,0,", 1, 1, 0 }, // one node: never nodes mode
        { "nd1", "0,0.2,0.5,1,0.8,-0.5,", 0, 2, 0 }, // stride 3
        { "nodes1", "0,0.2,1,0.8,", 1, 2, 1 }, // stride 2
        { "nq1", "", 1, 0, 0 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("CURVE");
        tree.setProperty (c.key, c.text, nullptr);
        tree.setProperty ("nodemode1", c.nodemode, nullptr);

        NodeCurve curve = makeCurve (7, true);
        readNodeCurve (tree, curve, "1");
        EXPECT_EQ (curve.count, c.expectedCount) << c.key << " " << c.text;
        EXPECT_EQ (curve.nodesMode, c.expectedMode) << c.key << " " << c.text;

        for (int k = c.expectedCount; k < maxCurveNodes; ++k)
            EXPECT_EQ (curve.nodes[(size_t) k].x, 0.0f);
    }

    // Stride 3 keeps bend, zero curvature; stride 2 zero bend.
    juce::ValueTree tree ("CURVE");
    tree.setProperty ("nd1", "0,0.2,0.5,1,0.8,-0.5,", nullptr);
    NodeCurve curve;
    readNodeCurve (tree, curve, "1");
    EXPECT_FLOAT_EQ (curve.nodes[0].bend, 0.5f);
    EXPECT_FLOAT_EQ (curve.nodes[1].bend, -0.5f);
    EXPECT_FLOAT_EQ (curve.nodes[0].curvature, 0.0f);
}

TEST (LaneTextCodec, NtWinsOverNqAndSlopesAreLimited)
{
    juce::ValueTree tree ("CURVE");
    tree.setProperty ("nq0", "0,0,0,0,1,1,0,0,", nullptr);
    tree.setProperty ("nt0", "0,0.1,0,0,0,5000,-5000,1,0.9,2,-2,1,0,0,", nullptr);
    tree.setProperty ("nodemode0", 1, nullptr);

    NodeCurve curve;
    readNodeCurve (tree, curve, "0");
    ASSERT_EQ (curve.count, 2);
    EXPECT_FLOAT_EQ (curve.nodes[0].y, 0.1f);
    EXPECT_EQ (curve.nodes[0].autoTangent, 0);
    EXPECT_FLOAT_EQ (curve.nodes[0].inSlope, 999.99994f);
    EXPECT_FLOAT_EQ (curve.nodes[0].outSlope, -999.99994f);
    EXPECT_FLOAT_EQ (curve.nodes[1].bend, 1.0f); // 2 clamped
    EXPECT_FLOAT_EQ (curve.nodes[1].curvature, -1.0f);
    EXPECT_EQ (curve.nodes[1].autoTangent, 1);
}

TEST (LaneTextCodec, LaneGeneratorTextRules)
{
    LaneGenerator g;
    g.shape = 6;
    g.cycles = 4;
    g.depth = 0.75f;
    g.seed = 4294967295u;
    g.active = 1;
    EXPECT_EQ (formatLaneGenerator (g), "6,4,0.7500,4294967295");

    LaneGenerator back;
    parseLaneGenerator (formatLaneGenerator (g), back);
    EXPECT_EQ (back.shape, 6);
    EXPECT_EQ (back.cycles, 4);
    EXPECT_FLOAT_EQ (back.depth, 0.75f);
    EXPECT_EQ (back.seed, 4294967295u);
    EXPECT_EQ (back.active, 1);

    parseLaneGenerator ("1,2", back); // too few fields: unchanged
    EXPECT_EQ (back.shape, 6);
    EXPECT_EQ (back.active, 1);

    parseLaneGenerator ("", back); // empty: inactive, rest kept
    EXPECT_EQ (back.active, 0);
    EXPECT_EQ (back.cycles, 4);

    parseLaneGenerator ("-3,99,7,8589934593", back);
    EXPECT_EQ (back.shape, 0);
    EXPECT_EQ (back.cycles, 16);
    EXPECT_FLOAT_EQ (back.depth, 1.0f);
    EXPECT_EQ (back.seed, 1u); // low 32 bits
    EXPECT_EQ (back.active, 1);
}

TEST (LaneTextCodec, StepGeneratorListRules)
{
    LaneGenerator steps[16];
    parseStepGenerators ("5:1,2,0.5,9;2:9,0,1.5,7;x;1:3,3;0 1,1,1,1;", 3, steps);

    EXPECT_EQ (steps[5].active, 0); // beyond the step count
    EXPECT_EQ (steps[1].active, 0); // too few fields
    EXPECT_EQ (steps[0].active, 0); // no colon
    ASSERT_EQ (steps[2].active, 1);
    EXPECT_EQ (steps[2].shape, 7);
    EXPECT_EQ (steps[2].cycles, 1);
    EXPECT_FLOAT_EQ (steps[2].depth, 1.0f);
    EXPECT_EQ (steps[2].seed, 7u);

    // Later groups win; seeds 0 and the default survive a round trip.
    parseStepGenerators ("0:1,1,0.5,5;0:2,2,0.25,0;1:4,3,1,2463534242;", 4, steps);
    EXPECT_EQ (steps[0].shape, 2);
    EXPECT_EQ (steps[0].seed, 0u);
    EXPECT_EQ (steps[1].seed, 2463534242u);

    const auto text = formatStepGenerators (steps, 4);
    EXPECT_EQ (text, "0:2,2,0.2500,0;1:4,3,1.0000,2463534242;");

    LaneGenerator again[16];
    parseStepGenerators (text, 4, again);
    EXPECT_EQ (formatStepGenerators (again, 4), text);

    EXPECT_EQ (formatStepGenerators (steps, 1), "0:2,2,0.2500,0;");
    EXPECT_EQ (formatStepGenerators (steps, 0), "");

    parseStepGenerators ("0:1,1,1,1;", -4, again);
    EXPECT_EQ (again[0].active, 0);
}

TEST (LaneTextCodec, FieldsLongerThanAnyValidFormAreRefusedAsAWhole)
{
    // A table text up to the limit is read; one byte more leaves the table as it was.
    const auto tableAtLimit = juce::String::repeatedString ("0.5,", (int) maxLaneTableTextBytes / 4);
    ASSERT_EQ (tableAtLimit.getNumBytesAsUTF8(), maxLaneTableTextBytes);

    LaneTable table;
    table.fill (0.25f);
    EXPECT_TRUE (parseLaneTable (tableAtLimit, table.data()));
    EXPECT_FLOAT_EQ (table[77], 0.5f);

    table.fill (0.25f);
    EXPECT_FALSE (parseLaneTable (tableAtLimit + "0", table.data()));
    EXPECT_FALSE (parseLaneTable (juce::String::repeatedString (",", 1000000) + "1", table.data()));

    for (auto v : table)
        EXPECT_EQ (v, 0.25f);

    // An overlong node list counts as absent: the next form is read.
    juce::ValueTree tree ("CURVE");
    tree.setProperty ("nt1", juce::String::repeatedString ("0,", (int) maxNodeListTextBytes), nullptr);
    tree.setProperty ("nq1", "0,0,0,0,1,1,0,0,", nullptr);
    NodeCurve curve;
    readNodeCurve (tree, curve, "1");
    EXPECT_EQ (curve.count, 2);
    EXPECT_FLOAT_EQ (curve.nodes[1].x, 1.0f);

    // Generators: a text padded beyond its limit is not read.
    LaneGenerator g;
    parseLaneGenerator ("3,2,0.5,7" + juce::String::repeatedString (",", (int) maxGeneratorTextBytes), g);
    EXPECT_EQ (g.active, 0);
    parseLaneGenerator ("3,2,0.5,7" + juce::String::repeatedString (",", (int) maxGeneratorTextBytes - 9), g);
    EXPECT_EQ (g.active, 1);
    EXPECT_EQ (g.shape, 3);

    std::array<LaneGenerator, maxStoryStepGenerators> steps;
    parseStepGenerators ("0:3,2,0.5,7;" + juce::String::repeatedString (";", (int) maxStepGeneratorTextBytes), 4, steps.data());
    EXPECT_EQ (steps[0].active, 0);
    parseStepGenerators ("0:3,2,0.5,7;" + juce::String::repeatedString (";", (int) maxStepGeneratorTextBytes - 12), 4, steps.data());
    EXPECT_EQ (steps[0].active, 1);
}

TEST (LaneTextCodec, FieldsAreReadInPlaceAsTheFrameworkReadsThem)
{
    // Fields longer than the reader's small buffer, leading white space of every kind, and
    // fields that end where the number does not.
    const auto longZeros = juce::String::repeatedString ("0", 80) + "1.5";
    const auto longSpaces = juce::String::repeatedString (" ", 80) + "0.25";
    const auto wideSpace = juce::String::fromUTF8 ("\xe2\x80\x83") + "0.75";

    for (const auto& field : { longZeros, longSpaces, wideSpace, juce::String ("\t-3e2x"), juce::String ("1e"), juce::String ("  ") })
    {
        EXPECT_EQ (parseNumber (field), field.trimStart().getFloatValue()) << field;
        EXPECT_EQ (parseInteger (field), field.trimStart().getIntValue()) << field;
    }

    // "0.5" then "   0.25" padded past the buffer: the resampled ramp reads both fields whole.
    LaneTable table;
    EXPECT_TRUE (parseLaneTable ("0.5," + longSpaces + ",", table.data()));
    EXPECT_FLOAT_EQ (table[0], 0.5f);
    EXPECT_FLOAT_EQ (table[127], 0.25f);
}
