/*
 * Tests how story files and shape files are written to and read from the app-data folder. It
 * covers the XML root and its attribute order, defaults and clamps on load, refusal of malformed
 * or oversized files, names kept inside their folder, listing order, letter case of extensions,
 * and the reason given when a save fails. It also checks a second folder under .config and whether
 * numbers and float blocks read as the state codec reads them. Each file-touching test runs under
 * a ScopedTempHome so the folders start empty. Many compare snapshots of the home folder to show
 * that a refused read or write changed nothing.
 */
#include "model/CurveStateCodec.h"
#include "model/LaneTextCodec.h"
#include "model/StoryShapeFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace vesk;

namespace
{
using vesk::test::snapshotOf;

// Creates the parent folder first; an ASSERT failure here ends only this helper, not the calling
// test.
void writeFile (const juce::File& f, const juce::String& text)
{
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (f.replaceWithText (text, false, false, nullptr));
}

// Encodes the raw bytes of the floats with JUCE's MemoryBlock base64 form, which puts the byte
// count and a full stop before the data; several cases below edit that prefix.
juce::String base64Of (const std::vector<float>& values)
{
    return juce::MemoryBlock (values.data(), values.size() * sizeof (float)).toBase64Encoding();
}

// Makes steps × 128 floats. Step k is a 0..1 ramp scaled by (k + 1) / steps, so with 3 steps point
// 127 is 1/3 in step 0 and 1 in step 2.
std::vector<float> ramp (int steps)
{
    std::vector<float> v ((size_t) steps * 128);

    for (size_t i = 0; i < v.size(); ++i)
        v[i] = (float) (i % 128) / 127.0f * (float) (1 + i / 128) / (float) steps;

    return v;
}
} // namespace

TEST (StoryFiles, SaveAndLoadRestoreTheStepsBitForBit)
{
    test::ScopedTempHome home;

    StoryFileData story;
    story.count = 3;
    story.bars = 4;
    story.glide = 0.25f;
    story.armSpeed = false;
    story.stepShapes = "1:2,3,0.5000,7;";

    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 128; ++i)
        {
            story.delayCurves[(size_t) s][(size_t) i] = std::sin ((float) (i + s * 7)) * 0.5f + 0.5f;
            story.speedCurves[(size_t) s][(size_t) i] = (float) i / 127.0f;
        }

    // The spaces and the tilde around the name do not reach the file name: the file written is My
    // Story.story.
    ASSERT_TRUE (writeStoryFile (" ~My Story ", story));
    const auto file = home.appDataFolder().getChildFile ("Stories/My Story.story");
    ASSERT_TRUE (file.existsAsFile());

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VESKSTORY");
    juce::StringArray names;

    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add (xml->getAttributeName (i));

    // The attributes are written in this fixed order, with speed curves and both arms always
    // present.
    EXPECT_EQ (names, juce::StringArray ({ "count", "bars", "glide", "steps", "speedsteps", "stepshapes", "armdelay", "armspeed" }));

    StoryFileData loaded;
    ASSERT_TRUE (readStoryFile ("My Story", loaded));
    EXPECT_EQ (loaded.count, 3);
    EXPECT_EQ (loaded.bars, 4);
    EXPECT_FLOAT_EQ (loaded.glide, 0.25f);
    // armDelay was never changed on the written data, so it comes back true; armSpeed keeps the
    // false that was set.
    EXPECT_TRUE (loaded.armDelay);
    EXPECT_FALSE (loaded.armSpeed);
    EXPECT_TRUE (loaded.speedCurvesValid);
    EXPECT_EQ (loaded.stepShapes, "1:2,3,0.5000,7;");
    // Step shapes for Speed were never set, so they read back empty.
    EXPECT_EQ (loaded.speedStepShapes, "");

    for (size_t s = 0; s < 3; ++s)
    {
        // 512 bytes are the 128 floats of one step, so memcmp compares every bit, including a
        // zero's sign and any NaN payload.
        EXPECT_EQ (std::memcmp (loaded.delayCurves[s].data(), story.delayCurves[s].data(), 512), 0);
        EXPECT_EQ (std::memcmp (loaded.speedCurves[s].data(), story.speedCurves[s].data(), 512), 0);
    }

    EXPECT_EQ (listStories(), juce::StringArray ({ "My Story" }));

    // An empty storyboard or an unusable name writes nothing.
    const auto before = snapshotOf (home.folder());
    // A count of 0 and a name made only of full stops are refused, and the snapshot shows no file
    // or folder appeared.
    story.count = 0;
    EXPECT_FALSE (writeStoryFile ("Empty", story));
    story.count = 2;
    EXPECT_FALSE (writeStoryFile ("...", story));
    EXPECT_EQ (snapshotOf (home.folder()), before);
}

TEST (StoryFiles, DefaultsClampsAndTheLegacyRoot)
{
    test::ScopedTempHome home;
    const auto dir = home.appDataFolder().getChildFile ("Stories");
    const auto steps3 = base64Of (ramp (3));

    // A file with only count and steps, under the other accepted root tag, gets bars 2, glide 1,
    // both lanes armed and Speed curves of 0.75 marked invalid.
    writeFile (dir.getChildFile ("minimal.story"), "<QuorvelStory count=\"3\" steps=\"" + steps3 + "\"/>");
    StoryFileData s;
    ASSERT_TRUE (readStoryFile ("minimal", s));
    EXPECT_EQ (s.count, 3);
    EXPECT_EQ (s.bars, 2);
    EXPECT_FLOAT_EQ (s.glide, 1.0f);
    EXPECT_TRUE (s.armDelay);
    EXPECT_TRUE (s.armSpeed);
    EXPECT_FALSE (s.speedCurvesValid);

    for (size_t step = 0; step < 3; ++step)
        for (float v : s.speedCurves[step])
            EXPECT_EQ (v, 0.75f);

    // Bars 0 clamps to 1 and glide 7 to 1. armdelay 0 reads false and armspeed 5 reads true. A
    // speedsteps block that cannot be decoded only marks the Speed curves invalid and does not
    // refuse the file.
    writeFile (dir.getChildFile ("clamped.story"),
               "<VESKSTORY count=\"3\" bars=\"0\" glide=\"7\" armdelay=\"0\" armspeed=\"5\" steps=\"" + steps3
                   + "\" speedsteps=\"512.AAAA\"/>");
    ASSERT_TRUE (readStoryFile ("clamped", s));
    EXPECT_EQ (s.bars, 1);
    EXPECT_FLOAT_EQ (s.glide, 1.0f);
    EXPECT_FALSE (s.armDelay);
    EXPECT_TRUE (s.armSpeed);
    EXPECT_FALSE (s.speedCurvesValid);

    // With 16 steps of data present, count 20 clamps to 16 and bars 12 to 8.
    writeFile (dir.getChildFile ("many.story"), "<VESKSTORY count=\"20\" bars=\"12\" steps=\"" + base64Of (ramp (16)) + "\"/>");
    ASSERT_TRUE (readStoryFile ("many", s));
    EXPECT_EQ (s.count, 16);
    EXPECT_EQ (s.bars, 8);

    // Raw floats are made finite and brought into 0..1 as the state's reader does: NaN reads 0,
    // an infinity goes to the bound on its side.
    auto wild = ramp (2);
    wild[0] = std::nanf ("");
    // 5 clamps to 1 and -1 to 0, matching delayCurves[0][1] and [0][2] below.
    wild[1] = 5.0f;
    wild[2] = -1.0f;
    wild[3] = INFINITY;
    writeFile (dir.getChildFile ("wild.story"), "<VESKSTORY count=\"2\" steps=\"" + base64Of (wild) + "\"/>");
    ASSERT_TRUE (readStoryFile ("wild", s));
    EXPECT_EQ (s.delayCurves[0][0], 0.0f);
    EXPECT_EQ (s.delayCurves[0][1], 1.0f);
    EXPECT_EQ (s.delayCurves[0][2], 0.0f);
    EXPECT_EQ (s.delayCurves[0][3], 1.0f);
}

TEST (StoryFiles, MalformedStoriesAreRefusedAndChangeNothing)
{
    test::ScopedTempHome home;
    const auto dir = home.appDataFolder().getChildFile ("Stories");
    const auto steps3 = base64Of (ramp (3));

    // Each text is refused: a missing, zero or negative count; a count whose steps the block
    // cannot fill (20 and 4 with three steps); a block without its size prefix, or with a declared
    // size too large or negative; no steps attribute; another root tag; broken XML.
    const std::pair<const char*, juce::String> cases[] = {
        { "nocount", "<VESKSTORY steps=\"" + steps3 + "\"/>" },
        { "zero", "<VESKSTORY count=\"0\" steps=\"" + steps3 + "\"/>" },
        { "negative", "<VESKSTORY count=\"-4\" steps=\"" + steps3 + "\"/>" },
        { "many", "<VESKSTORY count=\"20\" steps=\"" + steps3 + "\"/>" },
        { "short", "<VESKSTORY count=\"4\" steps=\"" + steps3 + "\"/>" },
        { "nostop", "<VESKSTORY count=\"3\" steps=\"" + steps3.fromFirstOccurrenceOf (".", false, false) + "\"/>" },
        { "hugecount", "<VESKSTORY count=\"1\" steps=\"2000000000.AAAA\"/>" },
        { "minuscount", "<VESKSTORY count=\"1\" steps=\"-1.AAAA\"/>" },
        { "nosteps", "<VESKSTORY count=\"3\"/>" },
        { "root", "<VESKPRESET count=\"3\" steps=\"" + steps3 + "\"/>" },
        { "broken", "<VESKSTORY count=\"3\" steps=\"" },
    };

    for (const auto& [name, text] : cases)
        writeFile (dir.getChildFile (juce::String (name) + ".story"), text);

    // The story part of this file is valid, but a file of over 1.1 million bytes is refused whole.
    writeFile (dir.getChildFile ("huge.story"), "<VESKSTORY count=\"3\" steps=\"" + steps3 + "\" x=\"" + juce::String::repeatedString ("y", 1100000) + "\"/>");
    // A folder carrying a story's extension is not read as a story.
    dir.getChildFile ("folder.story").createDirectory();

    const auto before = snapshotOf (home.folder());

    for (const auto& [name, text] : cases)
    {
        StoryFileData s;
        EXPECT_FALSE (readStoryFile (name, s)) << name;
    }

    // A name with no file behind it also reads false.
    for (auto* name : { "huge", "folder", "missing" })
    {
        StoryFileData s;
        EXPECT_FALSE (readStoryFile (name, s)) << name;
    }

    EXPECT_EQ (snapshotOf (home.folder()), before);
}

TEST (StoryAndShapeFiles, NamesFromOutsideNeverLeaveTheirFolder)
{
    test::ScopedTempHome home;
    const auto steps = base64Of (ramp (2));
    const auto storyText = "<VESKSTORY count=\"2\" steps=\"" + steps + "\"/>";

    // These files sit where an escaping name would land: directly in the app-data folder and in
    // the home folder. The hidden dot files sit inside the folders.
    writeFile (home.appDataFolder().getChildFile ("x.story"), storyText);
    writeFile (home.appDataFolder().getChildFile ("x.shape"), "0.5,");
    writeFile (home.folder().getChildFile ("x.story"), storyText);
    writeFile (home.folder().getChildFile ("x.shape"), "0.5,");
    writeFile (home.appDataFolder().getChildFile ("Stories/.hidden.story"), storyText);
    writeFile (home.appDataFolder().getChildFile ("Shapes/.hidden.shape"), "0.5,");
    home.appDataFolder().getChildFile ("Stories/sub").createDirectory();
    home.appDataFolder().getChildFile ("Shapes/sub").createDirectory();

    // Every name must fail: parent steps, absolute paths, a home-relative path, hidden names with
    // or without a subfolder, an empty name and "..".
    const juce::String names[] = { "../x", "sub/../../x", "../../x", "/etc/passwd", home.folder().getFullPathName() + "/x", "~/x", ".hidden", "sub/.hidden", "", ".." };
    const auto before = snapshotOf (home.folder());

    for (const auto& name : names)
    {
        StoryFileData s;
        EXPECT_FALSE (readStoryFile (name, s)) << name;
        float out[128] {}, tilt = 9.0f, curve = 9.0f;
        EXPECT_FALSE (loadShape (name, out, &tilt, &curve)) << name;
        // A failed load still sets tilt and curve to their neutral 0 and 1, overwriting the 9s.
        EXPECT_EQ (tilt, 0.0f);
        EXPECT_EQ (curve, 1.0f);
    }

    EXPECT_EQ (snapshotOf (home.folder()), before);
    EXPECT_TRUE (listStories().isEmpty()); // the hidden story is not offered either
    EXPECT_TRUE (listShapes().isEmpty());
}

TEST (ShapeFiles, ValuesAreResampledClampedAndShaperLinesRead)
{
    float out[128];
    float tilt = 0.0f, curve = 0.0f;

    // Two values are resampled linearly across 128 points: out[64] = 0.2 + 0.2 × 64/127. Without a
    // shaper line, tilt reads 0 and curve 1.
    ASSERT_TRUE (parseShapeText ("0.2,0.4,", out, &tilt, &curve));
    EXPECT_FLOAT_EQ (out[0], 0.2f);
    EXPECT_FLOAT_EQ (out[127], 0.4f);
    EXPECT_NEAR (out[64], 0.2f + 0.2f * 64.0f / 127.0f, 1e-6);
    EXPECT_EQ (tilt, 0.0f);
    EXPECT_EQ (curve, 1.0f);

    // One value fills all 128 points, and null tilt and curve pointers are accepted.
    ASSERT_TRUE (parseShapeText ("0.7", out, nullptr, nullptr));

    for (float v : out)
        EXPECT_FLOAT_EQ (v, 0.7f);

    // 2 clamps to 1 at the first point. The blank and empty fields after 0.5 are dropped, so 0.5
    // lands on the last point.
    ASSERT_TRUE (parseShapeText ("2,-1,nan,inf,abc,  0.5 , ,", out, nullptr, nullptr));
    EXPECT_EQ (out[0], 1.0f);
    EXPECT_EQ (out[127], 0.5f);

    for (float v : out)
        EXPECT_TRUE (v >= 0.0f && v <= 1.0f);

    // Tilt clamps into -1..1 and curve into 0.2..5, as 2→1, 9→5 and the 0.2 from the double-spaced
    // line show. One number or a capitalised keyword leaves 0 and 1. Of two shaper lines the later
    // counts, and a lone CR also ends a line.
    const std::tuple<const char*, float, float> shaperCases[] = {
        { "0.5,\r\nshaper 2 9", 1.0f, 5.0f },
        { "0.5,\r\nshaper 0.5", 0.0f, 1.0f },
        { "0.5,\r\nshaper 0.5  2", 0.5f, 0.2f },
        { "0.5,\nshaper 0.1 2\nshaper -0.3 0.5", -0.3f, 0.5f },
        { "0.5,\r\nShaper 0.1 2", 0.0f, 1.0f },
        { "0.5,\rshaper nan inf", 0.0f, 5.0f }, // NaN reads 0; an infinity goes to its bound
    };

    for (const auto& [text, expectedTilt, expectedCurve] : shaperCases)
    {
        ASSERT_TRUE (parseShapeText (text, out, &tilt, &curve)) << text;
        EXPECT_FLOAT_EQ (tilt, expectedTilt) << text;
        EXPECT_FLOAT_EQ (curve, expectedCurve) << text;
    }

    // Refused: empty text, only commas, only blank fields, and a first line that is empty with the
    // value on the second line.
    for (auto* bad : { "", ",,,", " , ,\r\nshaper 1 1", "\r\n0.5" })
        EXPECT_FALSE (parseShapeText (bad, out, &tilt, &curve)) << bad;
}

TEST (ShapeFiles, ValuesAndLaneTablesShareOneReaderButForBlankEndsAndFullLists)
{
    // The same lists read as a shape file's values and as a lane table of a state. They differ in
    // two points only: a shape drops fields of white space at the end (a lane reads them as 0), and
    // it resamples a list of 128 values, which reads -0 as 0 (a lane keeps what was written).
    const auto fullOfMinusZero = juce::String::repeatedString ("-0,", 128);
    // Built with formatNumber, so the text is what a save writes for a 0..1 ramp.
    const auto fullRamp = [&]
    {
        juce::String text;

        for (int i = 0; i < 128; ++i)
            text << formatNumber ((float) i / 127.0f) << ',';

        return text;
    }();

    struct Case
    {
        const char* name;
        juce::String text;
        float shapeFirst, shapeLast, laneFirst, laneLast;
        bool shapeSignBit, laneSignBit, readAlike;
    };

    // Each case gives the first and last point after each reader, the sign bit of point 5 after
    // each, and whether all 128 points must match.
    const Case cases[] = {
        { "two values", "0.2,0.4", 0.2f, 0.4f, 0.2f, 0.4f, false, false, true },
        { "empty fields at the end", "0.2,0.4,,", 0.2f, 0.4f, 0.2f, 0.4f, false, false, true },
        { "a blank field at the end", "0.5, ,", 0.5f, 0.5f, 0.5f, 0.0f, false, false, false },
        { "128 values", fullRamp, 0.0f, 1.0f, 0.0f, 1.0f, false, false, true },
        { "128 values of -0", fullOfMinusZero, 0.0f, 0.0f, 0.0f, 0.0f, false, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        float shape[128], lane[128];
        ASSERT_TRUE (parseShapeText (c.text, shape, nullptr, nullptr));
        ASSERT_TRUE (parseLaneTable (c.text, lane));
        EXPECT_EQ (shape[0], c.shapeFirst);
        EXPECT_EQ (shape[127], c.shapeLast);
        EXPECT_EQ (lane[0], c.laneFirst);
        EXPECT_EQ (lane[127], c.laneLast);
        EXPECT_EQ (std::signbit (shape[5]), c.shapeSignBit);
        EXPECT_EQ (std::signbit (lane[5]), c.laneSignBit);

        // Points are compared one by one only where both readers should agree.
        for (int i = 0; c.readAlike && i < 128; ++i)
            ASSERT_EQ (shape[i], lane[i]) << "point " << i;
    }

    // A list of 128 values is read exactly as written by both.
    float shape[128], lane[128];
    ASSERT_TRUE (parseShapeText (fullRamp, shape, nullptr, nullptr));
    ASSERT_TRUE (parseLaneTable (fullRamp, lane));

    for (int i = 0; i < 128; ++i)
    {
        EXPECT_EQ (shape[i], (float) i / 127.0f) << "point " << i;
        EXPECT_EQ (lane[i], (float) i / 127.0f) << "point " << i;
    }
}

TEST (ShapeFiles, SaveWritesTwoCrLfLinesAndLoadsBackExactly)
{
    test::ScopedTempHome home;
    float values[128];

    for (int i = 0; i < 128; ++i)
        values[i] = 0.5f + 0.5f * std::sin ((float) i * 0.1f);

    // saveShapeFile takes the values, their count, tilt and curve, and resamples nothing itself.
    ASSERT_TRUE (saveShapeFile ("Wave", values, 128, -0.25f, 2.0f));
    const auto file = home.appDataFolder().getChildFile ("Shapes/Wave.shape");
    const auto text = file.loadFileAsString();
    // Values end with a comma, then CRLF, then the shaper line with tilt and curve in their
    // shortest form.
    EXPECT_TRUE (text.endsWith (",\r\nshaper -0.25 2"));
    EXPECT_TRUE (text.startsWith (formatNumber (values[0]) + ","));
    // Where a line feed appears, the first one must come right after a carriage return.
    EXPECT_FALSE (text.containsChar ('\n') && text.indexOf ("\r\n") != text.indexOfChar ('\n') - 1);

    float out[128], tilt = 0.0f, curve = 0.0f;
    ASSERT_TRUE (loadShape ("Wave", out, &tilt, &curve));

    // Exact equality holds because the shortest text of each float reads back to the same float.
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ (out[i], values[i]) << i;

    EXPECT_EQ (tilt, -0.25f);
    EXPECT_EQ (curve, 2.0f);

    // A shape saved before holds four decimals; it reads as the nearest floats, as it did.
    writeFile (home.appDataFolder().getChildFile ("Shapes/Old.shape"), "0.1235,0.5000,1.0000,\r\nshaper -0.2500 2.0000");
    ASSERT_TRUE (loadShape ("Old", out, &tilt, &curve));
    EXPECT_EQ (out[0], 0.1235f);
    EXPECT_EQ (out[127], 1.0f);
    EXPECT_EQ (tilt, -0.25f);
    EXPECT_EQ (curve, 2.0f);

    // ".." is refused as a name, a count of 0 is refused, and the refused save leaves no file
    // behind.
    EXPECT_FALSE (saveShapeFile ("..", values, 128, 0.0f, 1.0f));
    EXPECT_FALSE (saveShapeFile ("None", values, 0, 0.0f, 1.0f));
    EXPECT_FALSE (home.appDataFolder().getChildFile ("Shapes/None.shape").exists());
}

TEST (StoryAndShapeFiles, ListingsAreSortedNaturallyAndNeedNoFolder)
{
    test::ScopedTempHome home;
    // Listing with no app-data folder returns empty and does not create the folder.
    EXPECT_TRUE (listStories().isEmpty());
    EXPECT_TRUE (listShapes().isEmpty());
    EXPECT_FALSE (home.appDataFolder().exists());

    for (auto* name : { "Story 10", "Story 2", "alpha", "Beta" })
        writeFile (home.appDataFolder().getChildFile ("Stories").getChildFile (juce::String (name) + ".story"), "x");

    // Files in a subfolder and files with another extension are not listed.
    writeFile (home.appDataFolder().getChildFile ("Stories/sub/inner.story"), "x");
    writeFile (home.appDataFolder().getChildFile ("Stories/other.txt"), "x");
    writeFile (home.appDataFolder().getChildFile ("Shapes/Ramp.shape"), "0,1,");

    // Order is natural and ignores letter case: "alpha" before "Beta", and "Story 2" before "Story
    // 10".
    EXPECT_EQ (listStories(), juce::StringArray ({ "alpha", "Beta", "Story 2", "Story 10" }));
    EXPECT_EQ (listShapes(), juce::StringArray ({ "Ramp" }));
}

TEST (StoryAndShapeFiles, ExtensionsInAnyLetterCaseAreListedLoadedAndReplaced)
{
    test::ScopedTempHome home;
    const auto stories = home.appDataFolder().getChildFile ("Stories");
    const auto shapes = home.appDataFolder().getChildFile ("Shapes");
    const auto story = "<VESKSTORY count=\"2\" steps=\"" + base64Of (ramp (2)) + "\"/>";

    writeFile (stories.getChildFile ("Tale.Story"), story);
    writeFile (stories.getChildFile ("LOUD.STORY"), story);
    writeFile (stories.getChildFile ("Both.story"), story);
    writeFile (stories.getChildFile ("Both.STORY"), story);
    writeFile (shapes.getChildFile ("Wave.SHAPE"), "0.25,");

    // Both.story and Both.STORY are listed once under one name.
    EXPECT_EQ (listStories(), juce::StringArray ({ "Both", "LOUD", "Tale" }));
    EXPECT_EQ (listShapes(), juce::StringArray ({ "Wave" }));

    StoryFileData data;
    EXPECT_TRUE (readStoryFile ("Tale", data));
    EXPECT_TRUE (readStoryFile ("LOUD", data));
    EXPECT_TRUE (storyFileExists ("Tale"));
    // The extension's case is free, but the base name must match exactly.
    EXPECT_FALSE (storyFileExists ("tale"));

    float out[128] {};
    EXPECT_TRUE (loadShape ("Wave", out, nullptr, nullptr));
    EXPECT_FLOAT_EQ (out[64], 0.25f);
    EXPECT_TRUE (shapeFileExists ("Wave"));

    // Saving under the name replaces the file that is there.
    const float values[] = { 0.75f };
    // Saving Wave replaces Wave.SHAPE instead of adding a second file named Wave.shape.
    ASSERT_TRUE (saveShapeFile ("Wave", values, 1, 0.0f, 1.0f));
    EXPECT_FALSE (shapes.getChildFile ("Wave.shape").exists());
    EXPECT_TRUE (loadShape ("Wave", out, nullptr, nullptr));
    EXPECT_FLOAT_EQ (out[64], 0.75f);

    ASSERT_TRUE (writeStoryFile ("Tale", data));
    // Writing Tale replaces Tale.Story, so the four files stay four.
    EXPECT_EQ (stories.getNumberOfChildFiles (juce::File::findFiles), 4);
}

TEST (StoryAndShapeFiles, SavesThatCannotBeWrittenSayWhy)
{
    test::ScopedTempHome home;
    StoryFileData story;
    story.count = 1;
    const float values[] = { 0.5f };
    const auto longName = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 118); // 236 bytes

    juce::String reason;
    // The reason names the file with its extension and gives the cause.
    EXPECT_FALSE (writeStoryFile (longName, story, &reason));
    EXPECT_EQ (reason, "Could not write \"" + longName + ".story\": file name too long");
    EXPECT_FALSE (saveShapeFile (longName, values, 1, 0.0f, 1.0f, &reason));
    EXPECT_EQ (reason, "Could not write \"" + longName + ".shape\": file name too long");
    // The name is checked before any folder is made.
    EXPECT_FALSE (home.appDataFolder().exists()); // a refused name creates nothing

    // One character fewer is accepted, so the length limit lies between the two names.
    EXPECT_TRUE (writeStoryFile (longName.dropLastCharacters (1), story, &reason)) << reason;

    // The folder's place is taken by a file.
    writeFile (home.appDataFolder().getChildFile ("Shapes"), "in the way");
    EXPECT_FALSE (saveShapeFile ("Ramp", values, 1, 0.0f, 1.0f, &reason));
    // A failed folder creation reports the folder's full path.
    EXPECT_EQ (reason, "Could not create the folder \"" + home.appDataFolder().getChildFile ("Shapes").getFullPathName() + "\".");

    // A story of that name is a folder.
    ASSERT_TRUE (home.appDataFolder().getChildFile ("Stories/Tale.story").createDirectory());
    EXPECT_FALSE (writeStoryFile ("Tale", story, &reason));
    EXPECT_EQ (reason, "Could not write \"Tale.story\": a folder of that name is in the way");
}

TEST (LibraryFolders, LegacyStoryRootIsRead)
{
    test::ScopedTempHome home;
    // Files under this second root are listed and read, and reading them creates no .config/Vesk
    // folder.
    const auto legacy = home.folder().getChildFile (".config/Quorvel");
    writeFile (legacy.getChildFile ("Stories/Old.story"), "<QUORVELSTORY count=\"2\" steps=\"" + base64Of (ramp (2)) + "\"/>");
    writeFile (legacy.getChildFile ("Shapes/Old.shape"), "0.25,");

    EXPECT_EQ (listStories(), juce::StringArray ({ "Old" }));
    StoryFileData s;
    EXPECT_TRUE (readStoryFile ("Old", s));
    EXPECT_EQ (s.count, 2);
    float out[128];
    EXPECT_TRUE (loadShape ("Old", out, nullptr, nullptr));
    EXPECT_FLOAT_EQ (out[100], 0.25f);
    EXPECT_FALSE (home.folder().getChildFile (".config/Vesk").exists());
}

TEST (StoryFiles, StepsAreDecodedAsStrictlyAsTheState)
{
    const auto good = base64Of (ramp (1));
    // Pins the exact text of one float's encoding, so both readers below are tested against the
    // format base64Of produces.
    ASSERT_EQ (base64Of ({ 1.0f }), "4....f+.");

    struct Case
    {
        const char* what;
        juce::String steps;
        bool loads;
    };

    // The block must match its declared size exactly: no missing or extra character, no white
    // space, nothing outside the alphabet. The prefix must state 512 bytes for one step and must
    // be present.
    const Case cases[] = {
        { "as written", good, true },
        { "one character short", good.dropLastCharacters (1), false },
        { "one character too many", good + "A", false },
        { "white space inside", good.substring (0, 100) + " " + good.substring (100), false },
        { "a character outside the alphabet", good.substring (0, 100) + "*" + good.substring (101), false },
        { "the size of two steps declared", "1024." + good.fromFirstOccurrenceOf (".", false, false), false },
        { "no full stop", good.fromFirstOccurrenceOf (".", false, false), false },
        { "a huge declared size", "2000000000." + good.fromFirstOccurrenceOf (".", false, false), false },
    };

    for (const auto& c : cases)
    {
        StoryFileData story;
        EXPECT_EQ (parseStoryText ("<VESKSTORY count=\"1\" steps=\"" + c.steps + "\"/>", story), c.loads) << c.what;

        // The state's reader decides the same for the same text.
        std::vector<float> table (128);
        // decodeFloatBlock asked for 512 bytes must accept and refuse exactly the texts the story
        // reader does.
        EXPECT_EQ (decodeFloatBlock (c.steps, table.data(), 512), c.loads) << c.what;
    }
}

TEST (ShapeFiles, NumbersAreWrittenAndReadAsTheStateDoes)
{
    test::ScopedTempHome home;

    // Writing: the shortest text of each float, the sign of a zero kept, a non-finite value as 0.
    const float values[] = { -0.0f, -0.00001f, 0.5f, 1.0f, std::nanf ("") };
    ASSERT_TRUE (saveShapeFile ("Signs", values, 5, -0.00002f, 1.0f));
    EXPECT_EQ (home.appDataFolder().getChildFile ("Shapes/Signs.shape").loadFileAsString(),
               "-0,-0.00001,0.5,1,0,\r\nshaper -0.00002 1");

    // Reading: "-0.0000" (as older shapes hold it) is 0; an infinity goes to the bound on its side.
    float out[128];
    float tilt = 9.0f, curve = 9.0f;
    // 1e999 overflows a float to infinity, which clamps to 1 for a value, -1 for tilt and 5 for
    // curve.
    ASSERT_TRUE (parseShapeText ("-0.0000,1e999,\r\nshaper -1e999 1e999", out, &tilt, &curve));
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[127], 1.0f);
    EXPECT_EQ (tilt, -1.0f);
    EXPECT_EQ (curve, 5.0f);
}

TEST (ShapeFiles, FilesLargerThanOneMebibyteAreUnreadable)
{
    test::ScopedTempHome home;
    const auto shapes = home.appDataFolder().getChildFile ("Shapes");
    // (The padding stands on a line of its own: a first line that long is refused for itself.)
    writeFile (shapes.getChildFile ("Big.shape"), "0.5,\r\n" + juce::String::repeatedString (" ", 1024 * 1024));
    writeFile (shapes.getChildFile ("Fine.shape"), "0.5,\r\n" + juce::String::repeatedString (" ", 1024 * 1024 - 10));

    float out[128];
    EXPECT_FALSE (loadShape ("Big", out, nullptr, nullptr));
    EXPECT_TRUE (loadShape ("Fine", out, nullptr, nullptr));
    EXPECT_FLOAT_EQ (out[0], 0.5f);
}

TEST (ShapeFiles, ReadingCostsInProportionToTheText)
{
    // A first line of commas after one value: ten times the line costs about ten times the time
    // (a reader that walks the text from its start for every field costs a hundred times). The bound
    // sits far from both, so a busy machine's noise in the best of nine runs does not reach it.
    const auto lineOf = [] (int commas)
    { return "0.5" + juce::String::repeatedString (",", commas) + "1\r\nshaper 0.5 2"; };
    const auto small = lineOf (3000), large = lineOf (30000);
    // The large text stays within the first-line limit, so it is timed rather than refused.
    ASSERT_LE (large.getNumBytesAsUTF8(), maxShapeValuesTextBytes);

    float out[128], tilt = 0.0f, curve = 0.0f;
    // Takes the best CPU time of nine runs, each parsing the text 20 times.
    const auto cost = [&] (const juce::String& text)
    {
        return test::bestCpuSeconds ([&]
                                     {
                                         for (int i = 0; i < 20; ++i)
                                             ASSERT_TRUE (parseShapeText (text, out, &tilt, &curve)); },
                                     9);
    };

    const auto smallCost = cost (small), largeCost = cost (large);
    // 35 lies between the about 10 of a linear reader and the about 100 of a quadratic one.
    EXPECT_LT (largeCost, 35.0 * smallCost) << smallCost << " s, " << largeCost << " s";
    EXPECT_FLOAT_EQ (out[0], 0.5f);
    EXPECT_FLOAT_EQ (out[1], 0.0f); // the empty fields between read 0
    EXPECT_FLOAT_EQ (out[127], 1.0f);
    EXPECT_FLOAT_EQ (tilt, 0.5f);
    EXPECT_FLOAT_EQ (curve, 2.0f);

    // A first line longer than any shape is refused whole.
    EXPECT_FALSE (parseShapeText ("0.5" + juce::String::repeatedString (",", 1000000), out, nullptr, nullptr));
}
