/*
 * Checks stepPreset, which moves to the next or previous preset, against the fixture library and a
 * PresetLibraryCache. Without a browse list, a step wraps within the current preset's group: its
 * factory category, or the user preset's own folder without entering subfolders. A browse list set
 * on the library, with entries "U:<name>" or "F:<program index>", takes over while every entry
 * resolves; an unresolvable entry clears it and the step loads nothing. The cache's counters show
 * how often the library is listed, so the tests can tell that an unchanged library is not listed
 * again on every step.
 */
#include "PresetLibraryFixture.h"

#include "model/UserSettings.h"
#include "panels/PresetBrowserModel.h"
#include "panels/PresetLibraryCache.h"
#include "panels/PresetStepping.h"
#include "processor/FactoryPrograms.h"

using namespace vesk;

namespace
{
struct SteppingTest : public test::PresetLibraryFixture
{
    PresetLibraryCache cache;

    // Names the current preset in browse-list form: "U:" and the user path when the kind is 1,
    // otherwise "F:" and the program index.
    juce::String current()
    {
        return processor.library().getPresetKind() == 1 ? "U:" + processor.library().getPresetUser()
                                              : "F:" + juce::String (processor.getCurrentProgram());
    }
};
} // namespace

TEST_F (SteppingTest, FactoryCategoryWrapsAtBothEnds)
{
    const auto category = getFactoryProgramCategory (0);
    const auto group = getFactoryProgramsInCategory (category);
    // At least three programs are needed so the last backward step lands on a program that is
    // neither the first nor the last.
    ASSERT_GT (group.size(), 2);

    processor.setCurrentProgram (group.getLast());
    EXPECT_TRUE (stepPreset (processor.library(), cache, 1));
    EXPECT_EQ (processor.getCurrentProgram(), group.getFirst());
    EXPECT_TRUE (stepPreset (processor.library(), cache, -1));
    EXPECT_EQ (processor.getCurrentProgram(), group.getLast());
    EXPECT_TRUE (stepPreset (processor.library(), cache, -1));
    EXPECT_EQ (processor.getCurrentProgram(), group[group.size() - 2]);
}

TEST_F (SteppingTest, UserPresetsStepInsideTheirFolder)
{
    // Pads holds Glass and Warm at its own level and Deep/Bottom one level down, so forward steps
    // alternate between Glass and Warm.
    ASSERT_TRUE (processor.library().loadUserPreset ("Pads/Glass"));
    EXPECT_TRUE (stepPreset (processor.library(), cache, 1));
    EXPECT_EQ (processor.library().getPresetUser(), "Pads/Warm");
    EXPECT_TRUE (stepPreset (processor.library(), cache, 1)); // wraps, never into Pads/Deep
    EXPECT_EQ (processor.library().getPresetUser(), "Pads/Glass");

    // The top folder: "Warm Pad" is alone there.
    ASSERT_TRUE (processor.library().loadUserPreset ("Warm Pad"));
    // A step in a folder with one preset loads that preset again and still reports success.
    EXPECT_TRUE (stepPreset (processor.library(), cache, -1));
    EXPECT_EQ (processor.library().getPresetUser(), "Warm Pad");
}

TEST_F (SteppingTest, BrowseListTable)
{
    struct Case
    {
        const char* name;
        juce::StringArray list;
        int startProgram; // -1: start on the user preset "Pads/Warm"
        int direction;
        const char* expectedCurrent;
        bool loaded;
        // Whether the browse list is still set after the step.
        bool listKept;
    };

    // When the current preset is not in the list, forwards goes to the first entry and backwards
    // to the last. An entry that cannot be resolved clears the whole list, the step returns false,
    // and program 3 stays loaded.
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
            ASSERT_TRUE (processor.library().loadUserPreset ("Pads/Warm"));

        // Each case sets its own list, so a list cleared by the previous case does not carry over.
        processor.library().setPresetBrowseList (c.list);
        EXPECT_EQ (stepPreset (processor.library(), cache, c.direction), c.loaded) << c.name;
        EXPECT_EQ (current(), c.expectedCurrent) << c.name;
        EXPECT_EQ (processor.library().getPresetBrowseList().isEmpty(), ! c.listKept) << c.name;
    }

    // With the list cleared, the next step walks the current group again.
    processor.setCurrentProgram (0);
    processor.library().clearPresetBrowseList();
    EXPECT_TRUE (stepPreset (processor.library(), cache, 1));
    // Only the category is checked, because which program comes next depends on the order within
    // the category.
    EXPECT_EQ (getFactoryProgramCategory (processor.getCurrentProgram()), getFactoryProgramCategory (0));
}

TEST_F (SteppingTest, StepsSeePresetsAddedFromOutsideWithoutListingAgainEveryStep)
{
    // With backdated folders, the cache can treat the library as unchanged until something is
    // written into it.
    backdateFolders();
    ASSERT_TRUE (processor.library().loadUserPreset ("Pads/Glass"));

    // An unchanged library is listed once, however often the arrows step through it.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (stepPreset (processor.library(), cache, 1));

    EXPECT_EQ (processor.library().getPresetUser(), "Pads/Glass");
    // Six steps alternate between Glass and Warm, end back on Glass, and list the library once.
    EXPECT_EQ (cache.listings(), 1);

    // Another program adds a preset to the folder: the next step goes to it.
    ASSERT_TRUE (presetFile ("Pads/Warm").copyFileTo (presetFile ("Pads/Glass 2")));
    // The new file sorts between Glass and Warm, so the step from Glass lands on it, and the
    // changed folder causes a second listing.
    EXPECT_TRUE (stepPreset (processor.library(), cache, 1));
    EXPECT_EQ (processor.library().getPresetUser(), "Pads/Glass 2");
    EXPECT_EQ (cache.listings(), 2);

    // And one removed from outside is no longer stepped to.
    backdateFolders();
    EXPECT_TRUE (stepPreset (processor.library(), cache, 1));
    EXPECT_EQ (processor.library().getPresetUser(), "Pads/Warm");
    ASSERT_TRUE (presetFile ("Pads/Glass").deleteFile());
    EXPECT_TRUE (stepPreset (processor.library(), cache, 1));
    EXPECT_EQ (processor.library().getPresetUser(), "Pads/Glass 2");
}

TEST_F (SteppingTest, ABrowseListIsMadeAgainWhenTheLibraryChanged)
{
    backdateFolders();

    // The browser lists the folder "Pads": its browse list holds Glass and Warm.
    PresetBrowserModel model (processor.library(), cache);
    // The model is built by hand: refresh the cache, build entries and side rows, choose Pads,
    // apply an empty filter. After that, the library's browse list holds the folder's presets.
    cache.refresh();
    model.buildEntries();
    model.buildSideList();
    const auto& rows = model.getSideRows();
    const auto pads = std::find_if (rows.begin(), rows.end(), [] (const SideRow& r)
                                    { return r.label == "Pads"; });
    ASSERT_NE (pads, rows.end());
    model.setSelectedSide ((int) (pads - rows.begin()));
    model.applyFilter ({});
    EXPECT_EQ (processor.library().getPresetBrowseList(), juce::StringArray ({ "U:Pads/Glass", "U:Pads/Warm" }));

    ASSERT_TRUE (processor.library().loadUserPreset ("Pads/Glass"));
    ASSERT_TRUE (presetFile ("Pads/Warm").copyFileTo (presetFile ("Pads/Glass 2")));
    // The added file changes the library, so the list the browser made is rebuilt with Glass 2 in
    // its sorted place, and the step lands on it.
    EXPECT_TRUE (stepPreset (processor.library(), cache, 1));
    EXPECT_EQ (processor.library().getPresetUser(), "Pads/Glass 2");
    EXPECT_EQ (processor.library().getPresetBrowseList(), juce::StringArray ({ "U:Pads/Glass", "U:Pads/Glass 2", "U:Pads/Warm" }));

    // A list the browser did not make (another editor's) is left as it is.
    processor.library().setPresetBrowseList ({ "U:Pads/Glass 2", "U:Warm Pad" });
    ASSERT_TRUE (presetFile ("Pads/Warm").copyFileTo (presetFile ("Pads/Glass 3")));
    EXPECT_TRUE (stepPreset (processor.library(), cache, 1));
    EXPECT_EQ (processor.library().getPresetUser(), "Warm Pad");
    EXPECT_EQ (processor.library().getPresetBrowseList(), juce::StringArray ({ "U:Pads/Glass 2", "U:Warm Pad" }));
}

TEST_F (SteppingTest, SavingAPresetStoresTheCleanedAuthor)
{
    // An empty name saves nothing, returns an empty name and leaves the stored author empty.
    EXPECT_EQ (savePresetWithAuthor (processor.library(), "", "Someone"), "");
    EXPECT_EQ (readUiSetting ("author"), "");

    const auto longAuthor = juce::String ("  Ann\r\nLee") + juce::String::repeatedString ("x", 80);
    EXPECT_EQ (savePresetWithAuthor (processor.library(), "~My Sound", longAuthor), "My Sound");
    // Cleaning drops the leading spaces and the line break and keeps 64 characters: "  Ann\r\nLee"
    // plus 80 x becomes "AnnLee" plus 58 x.
    const auto expectedAuthor = ("AnnLee" + juce::String::repeatedString ("x", 80)).substring (0, 64);
    // Pending user-file writes are awaited before the author setting is read back.
    processor.library().waitForUserFileChanges();
    EXPECT_EQ (readUiSetting ("author"), expectedAuthor);
    EXPECT_EQ (readPresetMeta ("My Sound").author, expectedAuthor);
}
