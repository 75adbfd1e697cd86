#include "model/LaneTextCodec.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <clocale>
#include <cstring>
#include <iostream>
#include <locale>
#include <sstream>

using namespace vesk;

TEST (LaneTextCodec, NumbersAreWrittenInTheShortestFixedFormThatReadsBackExactly)
{
    const std::pair<float, const char*> cases[] = {
        { 0.5f, "0.5" },
        { 1.0f, "1" },
        { -0.25f, "-0.25" },
        { 0.0f, "0" },
        { -0.0f, "-0" }, // the sign of a zero is kept as well
        { 0.1f, "0.1" },
        { 0.12345f, "0.12345" },
        { 0.123456789f, "0.12345679" },
        { 999.99994f, "999.99994" },
        { 1.0e-8f, "0.00000001" }, // fixed notation, never an exponent
        { 123456.7f, "123456.7" }, // no thousands separator
        { std::numeric_limits<float>::quiet_NaN(), "0" },
        { std::numeric_limits<float>::infinity(), "0" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (formatNumber (value), text) << value;

    // Every float reads back as itself, bit for bit: a sweep over the bit patterns of the lane
    // range 0..1 (subnormals included) and of the slope range up to 1000, of both signs.
    const auto roundTrips = [] (float value)
    {
        const auto text = formatNumber (value);
        const auto back = parseNumber (text);
        return std::memcmp (&back, &value, sizeof (float)) == 0 && ! text.containsAnyOf ("eE");
    };

    int failures = 0;

    for (uint32_t bits = 0; bits <= 0x447a0000u && failures < 10; bits += 1009)
    {
        for (const auto sign : { 0u, 0x80000000u })
        {
            float value;
            const auto pattern = bits | sign;
            std::memcpy (&value, &pattern, sizeof (value));

            if (! roundTrips (value))
                ADD_FAILURE() << "no exact round trip for " << value << " (" << formatNumber (value) << ") " << ++failures;
        }
    }

    EXPECT_TRUE (roundTrips (std::numeric_limits<float>::denorm_min()));
    EXPECT_TRUE (roundTrips (std::nextafter (1.0f, 0.0f)));
    EXPECT_TRUE (roundTrips (maxNodeSlope));
}

TEST (LaneTextCodec, OlderFourDecimalTextReadsAsBefore)
{
    // States, presets and shapes from before hold four decimals; each reads as the float nearest
    // to its text, as the framework's reader gave it.
    for (auto* text : { "0.5000", "1.0000", "-0.2500", "0.1235", "0.0001", "999.9999", "-0.0000", "0.0000" })
        EXPECT_EQ (parseNumber (text), juce::String (text).getFloatValue()) << text;

    juce::String oldTable;
    LaneTable expected {};

    for (int i = 0; i < 128; ++i)
    {
        const auto field = juce::String ((double) i / 127.0, 4);
        oldTable << field << ",";
        expected[(size_t) i] = field.getFloatValue();
    }

    LaneTable table {};
    ASSERT_TRUE (parseLaneTable (oldTable, table.data()));
    EXPECT_EQ (table, expected);

    LaneGenerator g;
    parseLaneGenerator ("3,2,0.7500,7", g);
    EXPECT_EQ (g.depth, 0.75f);
}

namespace
{
/** A numeric locale that writes a decimal comma and groups thousands with full stops. */
struct CommaDecimal : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

/** A German locale for the C library, made in a folder of the test's own when the system has
    none (the locale compiler needs no privileges); false when neither works. */
bool useGermanCLocale (const juce::File& folder)
{
    for (auto* name : { "de_DE.UTF-8", "de_DE.utf8" })
        if (std::setlocale (LC_ALL, name) != nullptr)
            return true;

    juce::ChildProcess compiler;
    const auto target = folder.getChildFile ("de_DE.UTF-8");

    if (! compiler.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8", target.getFullPathName() }))
        return false;

    compiler.readAllProcessOutput(); // until it ends

    if (! target.isDirectory())
        return false;

    ::setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
    return std::setlocale (LC_ALL, "de_DE.UTF-8") != nullptr;
}
} // namespace

TEST (LaneTextCodec, TextIsTheSameInAnyLocale)
{
    // What a locale may change: the C library's (printf, strtod) and the C++ global locale
    // (streams). A host may switch either; neither changes the text or its reading.
    LaneTable table {};

    for (int i = 0; i < 128; ++i)
        table[(size_t) i] = std::pow ((float) i / 127.0f, 1.7f);

    LaneGenerator generator;
    generator.shape = 5;
    generator.cycles = 3;
    generator.depth = 0.3333333f;
    generator.active = 1;

    const auto tableText = formatLaneTable (table.data());
    const auto generatorText = formatLaneGenerator (generator);
    const auto bigText = formatNumber (1234567.5f);

    const auto expectUnchanged = [&] (const char* where)
    {
        EXPECT_EQ (formatLaneTable (table.data()), tableText) << where;
        EXPECT_EQ (formatLaneGenerator (generator), generatorText) << where;
        EXPECT_EQ (formatNumber (1234567.5f), bigText) << where;
        EXPECT_EQ (formatNumber (0.5f), "0.5") << where;
        EXPECT_EQ (parseNumber ("0.5"), 0.5f) << where;
        EXPECT_EQ (parseNumber ("1,5"), 1.0f) << where; // a comma ends the number

        LaneTable back {};
        parseLaneTable (tableText, back.data());
        EXPECT_EQ (back, table) << where;
    };

    EXPECT_EQ (bigText, "1234567.5");

    test::ScopedTempFolder folder;
    const auto previousC = juce::String (std::setlocale (LC_ALL, nullptr));
    const auto previousPath = std::getenv ("LOCPATH") != nullptr ? juce::String (std::getenv ("LOCPATH")) : juce::String();
    const auto previousGlobal = std::locale::global (std::locale (std::locale::classic(), new CommaDecimal));

    {
        // The C++ locale really writes a decimal comma now, so the test would see one.
        std::ostringstream stream;
        stream.imbue (std::locale());
        stream << 1234.5;
        EXPECT_EQ (stream.str(), "1.234,5");
    }

    expectUnchanged ("C++ locale with a decimal comma");

    if (useGermanCLocale (folder.folder()))
    {
        char printed[32];
        std::snprintf (printed, sizeof (printed), "%.1f", 0.5);
        EXPECT_STREQ (printed, "0,5"); // the C library's numbers now have a decimal comma
        expectUnchanged ("de_DE");
    }
    else
    {
        std::cout << "no German locale for the C library; only the C++ locale was tried\n";
    }

    std::locale::global (previousGlobal);
    std::setlocale (LC_ALL, previousC.toRawUTF8());

    if (previousPath.isEmpty())
        ::unsetenv ("LOCPATH");
    else
        ::setenv ("LOCPATH", previousPath.toRawUTF8(), 1);
}

TEST (LaneTextCodec, NumberFieldsSkipLeadingSpaceAndReadGarbageAsZero)
{
    EXPECT_FLOAT_EQ (parseNumber ("  0.25"), 0.25f);
    EXPECT_FLOAT_EQ (parseNumber ("abc"), 0.0f);
    EXPECT_FLOAT_EQ (parseNumber (""), 0.0f);
    EXPECT_EQ (parseInteger (" 7"), 7);
    EXPECT_EQ (parseInteger ("x"), 0);
}

TEST (LaneTextCodec, LaneTableRoundTripsExactly)
{
    LaneTable table {};
    for (int i = 0; i < 128; ++i)
        table[(size_t) i] = (float) i / 127.0f;

    const auto text = formatLaneTable (table.data());
    EXPECT_TRUE (text.endsWith (","));
    EXPECT_EQ (juce::StringArray::fromTokens (text, ",", "").size(), 129); // trailing comma

    LaneTable back {};
    parseLaneTable (text, back.data());
    EXPECT_EQ (back, table);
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
        n.curvature = 0.3333333f - 0.1f * (float) k; // values no short decimal holds
        n.autoTangent = (manualSlopes && k == 1) ? 0 : 1;
        n.inSlope = manualSlopes && k == 1 ? -2.7182817f : 0.0f;
        n.outSlope = manualSlopes && k == 1 ? 3.1415927f : 0.0f;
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
            EXPECT_EQ (a.x, b.x);
            EXPECT_EQ (a.y, b.y);
            EXPECT_EQ (a.bend, b.bend);
            EXPECT_EQ (a.curvature, b.curvature);
            EXPECT_EQ (a.autoTangent, b.autoTangent);
            EXPECT_EQ (a.inSlope, b.inSlope);
            EXPECT_EQ (a.outSlope, b.outSlope);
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
    EXPECT_EQ (formatLaneGenerator (g), "6,4,0.75,4294967295");

    LaneGenerator back;
    parseLaneGenerator (formatLaneGenerator (g), back);
    EXPECT_EQ (back.shape, 6);
    EXPECT_EQ (back.cycles, 4);
    EXPECT_EQ (back.depth, 0.75f);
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
    EXPECT_EQ (text, "0:2,2,0.25,0;1:4,3,1,2463534242;");

    LaneGenerator again[16];
    parseStepGenerators (text, 4, again);
    EXPECT_EQ (formatStepGenerators (again, 4), text);

    EXPECT_EQ (formatStepGenerators (steps, 1), "0:2,2,0.25,0;");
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
