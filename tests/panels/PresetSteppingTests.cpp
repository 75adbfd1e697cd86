#include "PresetLibraryFixture.h"

#include "model/UserSettings.h"
#include "panels/PresetLibraryCache.h"
#include "panels/PresetStepping.h"
#include "processor/FactoryPrograms.h"

using namespace vesk;

namespace
{
struct SteppingTest : public test::PresetLibraryFixture
{
    PresetLibraryCache cache;

    juce::String current()
    {
        return processor.getPresetKind() == 1 ? "U:" + processor.getPresetUser()
                                              : "F:" + juce::String (processor.getCurrentProgram());
    }
};
} // namespace

TEST_F (SteppingTest, FactoryCategoryWrapsAtBothEnds)
{
    const auto category = getFactoryProgramCategory (0);
    juce::Array<int> group;
    for (int i = 0; i < numFactoryPrograms; ++i)
        if (getFactoryProgramCategory (i) == category)
            group.add (i);
    ASSERT_GT (group.size(), 2);

    processor.setCurrentProgram (group.getLast());
    EXPECT_TRUE (stepPreset (processor, cache, 1));
    EXPECT_EQ (processor.getCurrentProgram(), group.getFirst());
    EXPECT_TRUE (stepPreset (processor, cache, -1));
    EXPECT_EQ (processor.getCurrentProgram(), group.getLast());
    EXPECT_TRUE (stepPreset (processor, cache, -1));
    EXPECT_EQ (processor.getCurrentProgram(), group[group.size() - 2]);
}

TEST_F (SteppingTest, UserPresetsStepInsideTheirFolder)
{
    ASSERT_TRUE (processor.loadUserPreset ("Pads/Glass"));
    EXPECT_TRUE (stepPreset (processor, cache, 1));
    EXPECT_EQ (processor.getPresetUser(), "Pads/Warm");
    EXPECT_TRUE (stepPreset (processor, cache, 1)); // wraps, never into Pads/Deep
    EXPECT_EQ (processor.getPresetUser(), "Pads/Glass");

    // The top folder: "Warm Pad" is alone there.
    ASSERT_TRUE (processor.loadUserPreset ("Warm Pad"));
    EXPECT_TRUE (stepPreset (processor, cache, -1));
    EXPECT_EQ (processor.getPresetUser(), "Warm Pad");
}

TEST_F (SteppingTest, BrowseListTable)
{
    struct Case
    {
        const char* name;
        juce::StringArray list;
        int startProgram;        // -1: start on the user preset "Pads/Warm"
        int direction;
        const char* expectedCurrent;
        bool loaded;
        bool listKept;
    };

    const std::vector<Case> cases {
        { "next in the list", { "U:Pads/Warm", "F:5", "U:Warm Pad" }, -1, 1, "F:5", true, true },
        { "wraps backwards", { "U:Pads/Warm", "F:5", "U:Warm Pad" }, -1, -1, "U:Warm Pad", true, true },
        { "current not found, forwards: first", { "F:5", "U:Warm Pad" }, 0, 1, "F:5", true, true },
        { "current not found, backwards: last", { "F:5", "U:Warm Pad" }, 0, -1, "U:Warm Pad", true, true },
        { "a stale user entry clears the list", { "U:Gone Away", "F:5" }, 3, 1, "F:3", false, false },
        { "an index past the programs clears it", { "F:121" }, 3, 1, "F:3", false, false },
        { "a malformed index is not program 0", { "F:abc" }, 3, 1, "F:3", false, false },
        { "an unknown prefix clears it", { "X:1" }, 3, 1, "F:3", false, false },
    };

    for (const auto& c : cases)
    {
        if (c.startProgram >= 0)
            processor.setCurrentProgram (c.startProgram);
        else
            ASSERT_TRUE (processor.loadUserPreset ("Pads/Warm"));

        processor.presetBrowseList = c.list;
        EXPECT_EQ (stepPreset (processor, cache, c.direction), c.loaded) << c.name;
        EXPECT_EQ (current(), c.expectedCurrent) << c.name;
        EXPECT_EQ (processor.presetBrowseList.isEmpty(), ! c.listKept) << c.name;
    }

    // With the list cleared, the next step walks the current group again.
    processor.setCurrentProgram (0);
    processor.clearPresetBrowseList();
    EXPECT_TRUE (stepPreset (processor, cache, 1));
    EXPECT_EQ (getFactoryProgramCategory (processor.getCurrentProgram()), getFactoryProgramCategory (0));
}

TEST_F (SteppingTest, SavingAPresetStoresTheCleanedAuthor)
{
    EXPECT_EQ (savePresetWithAuthor (processor, "", "Someone"), "");
    EXPECT_EQ (readUiSetting ("author"), "");

    const auto longAuthor = juce::String ("  Ann\r\nLee") + juce::String::repeatedString ("x", 80);
    EXPECT_EQ (savePresetWithAuthor (processor, "~My Sound", longAuthor), "My Sound");
    const auto expectedAuthor = ("AnnLee" + juce::String::repeatedString ("x", 80)).substring (0, 64);
    EXPECT_EQ (readUiSetting ("author"), expectedAuthor);
    EXPECT_EQ (readPresetMeta ("My Sound").author, expectedAuthor);
}
