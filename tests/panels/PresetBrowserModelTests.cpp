/*
 * Tests the preset browser model and the preset library cache over a temporary home holding the
 * factory programs, an installed pack of 13 presets and the fixture's user presets. The model
 * builds its entries and then its side list. A selected side row plus a search string then yields
 * result rows, which index into the entries and drive starring, tooltips, right-hand text and
 * delete rights. The side row alone sets the library's browse list. The cache lists preset paths
 * at use whenever the library changed, and on refresh reads meta data only for new or changed
 * files.
 */
#include "PresetLibraryFixture.h"
#include "support/ProcessorAccess.h"

#include "model/AppDataFolder.h"
#include "model/Favourites.h"
#include "model/PathGuard.h"
#include "panels/PresetBrowserModel.h"
#include "panels/PresetLibraryCache.h"
#include "processor/FactoryPrograms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace vesk;
using vesk::test::ProcessorAccess;

namespace
{
struct BrowserModelTest : public test::PresetLibraryFixture
{
    // Declared before the model, so it is constructed first and is alive when the model takes it.
    PresetLibraryCache cache;
    PresetBrowserModel model { processor.library(), cache };

    // Entries are built before the side list, whose counts the tests below compare against the
    // entries.
    void build()
    {
        model.buildEntries();
        model.buildSideList();
    }

    // Index of the first side row with both this kind and this label, or -1 when none.
    int sideRowIndex (SideRowKind kind, const juce::String& label) const
    {
        const auto& rows = model.getSideRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].kind == kind && rows[i].label == label)
                return (int) i;
        return -1;
    }

    // Results hold indexes into getEntries(), so names are looked up through them in result order.
    juce::StringArray resultNames() const
    {
        juce::StringArray names;
        for (auto index : model.getResults())
            names.add (model.getEntries()[(size_t) index].name);
        return names;
    }

    // Result row of the first entry with this name, or -1; a row is a position in getResults(),
    // not an entry index.
    int rowOfName (const juce::String& name) const
    {
        const auto& results = model.getResults();
        for (size_t row = 0; row < results.size(); ++row)
            if (model.getEntries()[(size_t) results[row]].name == name)
                return (int) row;
        return -1;
    }
};
} // namespace

TEST_F (BrowserModelTest, EntriesGroupFactoryProgramsByCategoryThenListUserPresets)
{
    build();
    const auto& entries = model.getEntries();
    // 13 is the size of the installed pack, which is listed with the user presets after all
    // factory programs.
    ASSERT_EQ ((int) entries.size(), numFactoryPrograms + 13 + (int) userPresets.size());

    // Factory entries: grouped by category in first-appearance order, index order inside.
    juce::StringArray categoriesSeen;
    // A category may only start once: when the previous entry has another pack this category must
    // not have been seen yet, and inside a category the factory indexes rise.
    for (int i = 0; i < numFactoryPrograms; ++i)
    {
        const auto& e = entries[(size_t) i];
        ASSERT_FALSE (e.isUser);
        EXPECT_EQ (e.pack, getFactoryProgramCategory (e.factoryIndex));
        EXPECT_EQ (e.name, getFactoryProgramName (e.factoryIndex));
        if (i > 0 && entries[(size_t) i - 1].pack == e.pack)
            EXPECT_LT (entries[(size_t) i - 1].factoryIndex, e.factoryIndex);
        else
            EXPECT_FALSE (categoriesSeen.contains (e.pack)) << "category split: " << e.pack;
        categoriesSeen.addIfNotAlreadyThere (e.pack);
    }
    EXPECT_EQ (entries[0].name, "Synced Throw");

    // User entries: pack is the folder or "User Presets"; the display name drops the folder.
    std::map<juce::String, const PresetEntry*> byName;
    for (size_t i = (size_t) numFactoryPrograms; i < entries.size(); ++i)
    {
        ASSERT_TRUE (entries[i].isUser);
        EXPECT_EQ (entries[i].factoryIndex, -1);
        byName[entries[i].name] = &entries[i];
    }

    // A user preset's name is its path under the presets folder and its pack is the folder part,
    // so Pads/Deep/Bottom sits in Pads/Deep, not Pads.
    ASSERT_TRUE (byName.count ("Pads/Warm"));
    EXPECT_EQ (byName["Pads/Warm"]->pack, "Pads");
    EXPECT_EQ (byName["Pads/Warm"]->displayName(), "Warm");
    EXPECT_EQ (byName["Warm Pad"]->pack, "User Presets");
    EXPECT_EQ (byName["Warm Pad"]->author, "Ann Lee");
    EXPECT_EQ (byName["Warm Pad"]->tags, "story,nodes");
    EXPECT_EQ (byName["Pads/Deep/Bottom"]->pack, "Pads/Deep");
    EXPECT_EQ (byName["Pads/Deep/Bottom"]->folder(), "Pads/Deep");
    EXPECT_EQ (byName["VESK SPEED/Tape Wow"]->author, "Vesk");
}

TEST_F (BrowserModelTest, SideRowsAndCounts)
{
    build();
    const auto& rows = model.getSideRows();

    // Expected order: ALL, FAVOURITES, the categories, pack folders, User Presets, other folders, used tags.
    juce::StringArray categories;
    for (int i = 0; i < numFactoryPrograms; ++i)
        categories.addIfNotAlreadyThere (getFactoryProgramCategory (i));

    std::vector<std::tuple<SideRowKind, juce::String, int>> expected;
    // ALL counts every entry: the factory programs, the 13 pack presets and the fixture's 5 user
    // presets. FAVOURITES starts at 0 because nothing is starred yet.
    expected.emplace_back (SideRowKind::All, "ALL", numFactoryPrograms + 13 + 5);
    expected.emplace_back (SideRowKind::Favourites, "FAVOURITES", 0);
    for (const auto& category : categories)
    {
        int count = 0;
        for (int i = 0; i < numFactoryPrograms; ++i)
            count += getFactoryProgramCategory (i) == category ? 1 : 0;
        expected.emplace_back (SideRowKind::FactoryCategory, category, count);
    }
    // The pack folder comes before User Presets, which counts all 18 user entries including the
    // pack's.
    expected.emplace_back (SideRowKind::UserFolder, "VESK SPEED", 13);
    expected.emplace_back (SideRowKind::UserPresets, "User Presets", 13 + 5);
    expected.emplace_back (SideRowKind::UserFolder, "Leads", 1); // folders in scan order
    expected.emplace_back (SideRowKind::UserFolder, "Pads/Deep", 1);
    expected.emplace_back (SideRowKind::UserFolder, "Pads", 2);
    expected.emplace_back (SideRowKind::Tag, "SPEED", 13); // the pack presets
    expected.emplace_back (SideRowKind::Tag, "STORYBOARD", 1); // Warm Pad; "Story" in Leads is not exact
    expected.emplace_back (SideRowKind::Tag, "MOTION", 1); // Pads/Warm
    // NODES is never a side row, although Warm Pad carries it.

    ASSERT_EQ (rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].kind, std::get<0> (expected[i])) << i;
        EXPECT_EQ (rows[i].label, std::get<1> (expected[i])) << i;
        EXPECT_EQ (rows[i].count, std::get<2> (expected[i])) << rows[i].label;
    }
}

TEST_F (BrowserModelTest, TagRowsOnlyWhenUsed)
{
    // With the fixture's presets deleted only the pack remains, so only the pack's tag keeps a
    // row.
    for (const auto& path : userPresets)
        presetFile (path).deleteFile();

    build();
    EXPECT_EQ (sideRowIndex (SideRowKind::Tag, "STORYBOARD"), -1);
    EXPECT_EQ (sideRowIndex (SideRowKind::Tag, "MOTION"), -1);
    EXPECT_GE (sideRowIndex (SideRowKind::Tag, "SPEED"), 0);
    EXPECT_EQ (sideRowIndex (SideRowKind::UserFolder, "Pads"), -1);
}

TEST_F (BrowserModelTest, SearchByWordsAndTags)
{
    build();
    // Side row 0 is ALL, so the results depend on the search alone.
    model.setSelectedSide (0);

    struct Case
    {
        const char* search;
        std::vector<const char*> mustContain;
        std::vector<const char*> mustNotContain;
    };

    // Words are split on whitespace and case is ignored. Each word must match the name, author,
    // pack, path or a whole tag.
    const std::vector<Case> cases {
        { "tape wow", { "VESK SPEED/Tape Wow" }, { "VESK SPEED/Tape Halt", "Synced Throw" } },
        { "  TAPE   wow ", { "VESK SPEED/Tape Wow" }, { "VESK SPEED/Tape Halt" } },
        { "ann", { "Warm Pad" }, { "Pads/Warm" } }, // author
        { "pads", { "Pads/Warm", "Pads/Deep/Bottom" }, { "Warm Pad" } }, // pack and path
        { "MATRIX", { "Pads/Warm" }, { "Warm Pad" } }, // tag, ignoring case
        { "stor", {}, { "Warm Pad" } }, // tags must match whole
        { "nodes", { "Warm Pad" }, {} }, // hidden tags are searchable
        { "zzzz", {}, { "Synced Throw", "Warm Pad" } },
    };

    for (const auto& c : cases)
    {
        model.applyFilter (c.search);
        const auto names = resultNames();
        for (auto* name : c.mustContain)
            EXPECT_TRUE (names.contains (name)) << c.search << " -> " << name;
        for (auto* name : c.mustNotContain)
            EXPECT_FALSE (names.contains (name)) << c.search << " -> " << name;

        // Every result really holds every word somewhere.
        for (auto index : model.getResults())
            EXPECT_TRUE (entryMatchesWords (model.getEntries()[(size_t) index], searchWords (c.search)));
    }

    // An empty search matches every entry while ALL is selected.
    model.applyFilter ("");
    EXPECT_EQ (model.getResults().size(), model.getEntries().size());
    EXPECT_TRUE (model.isStoryListed());

    model.applyFilter ("glass");
    EXPECT_FALSE (model.isStoryListed());
}

TEST_F (BrowserModelTest, BrowseListFollowsTheSideRowNotTheSearch)
{
    build();

    // The browse list follows the Pads row even though the search leaves no results; user keys are
    // "U:" plus the path, in scan order.
    model.setSelectedSide (sideRowIndex (SideRowKind::UserFolder, "Pads"));
    model.applyFilter ("no such words");
    EXPECT_TRUE (model.getResults().empty());
    juce::StringArray expectedPads;
    for (const auto& path : processor.library().userFiles().scanPresets())
        if (folderPartOfPath (path) == "Pads")
            expectedPads.add ("U:" + path);
    EXPECT_EQ (processor.library().getPresetBrowseList(), expectedPads);

    // Factory keys are "F:" plus the program index. The search narrows the results to names
    // containing throw, but the browse list keeps the whole category.
    const auto category = getFactoryProgramCategory (0);
    model.setSelectedSide (sideRowIndex (SideRowKind::FactoryCategory, category));
    model.applyFilter ("throw");
    juce::StringArray expectedFactory;
    for (int i = 0; i < numFactoryPrograms; ++i)
        if (getFactoryProgramCategory (i) == category)
            expectedFactory.add ("F:" + juce::String (i));
    EXPECT_EQ (processor.library().getPresetBrowseList(), expectedFactory);
    for (auto index : model.getResults())
        EXPECT_TRUE (model.getEntries()[(size_t) index].name.containsIgnoreCase ("throw"));

    // A tag row puts only the presets carrying that exact tag in the browse list.
    model.setSelectedSide (sideRowIndex (SideRowKind::Tag, "STORYBOARD"));
    model.applyFilter ("");
    EXPECT_EQ (processor.library().getPresetBrowseList(), juce::StringArray ("U:Warm Pad"));
}

TEST_F (BrowserModelTest, StarringWritesTheFavouritesFile)
{
    build();
    model.setSelectedSide (0);
    model.applyFilter ("");

    const auto factoryRow = rowOfName ("Synced Throw");
    const auto userRow = rowOfName ("Pads/Warm");
    ASSERT_GE (factoryRow, 0);
    ASSERT_GE (userRow, 0);

    // Outside FAVOURITES starring leaves the results unchanged, so toggleFavourite returns false.
    EXPECT_FALSE (model.toggleFavourite (factoryRow, {})); // ALL stays as it is
    EXPECT_FALSE (model.toggleFavourite (userRow, {}));
    // Waits for the library's file changes before reading the favourites file back.
    processor.library().waitForUserFileChanges();

    const auto file = home.appDataFolder().getChildFile ("favourites.txt");
    // Keys are "F:" plus the factory name and "U:" plus the user path; side row 1, FAVOURITES,
    // counts both.
    EXPECT_EQ (juce::StringArray::fromLines (file.loadFileAsString().trim()), juce::StringArray ({ "F:Synced Throw", "U:Pads/Warm" }));
    EXPECT_EQ (model.getSideRows()[1].count, 2);
    EXPECT_TRUE (model.isFavourite (*model.entryAtRow (factoryRow)));

    // In FAVOURITES, unstarring removes the row at once.
    model.setSelectedSide (1);
    model.applyFilter ("");
    ASSERT_EQ (model.getResults().size(), 2u);
    // Here the row leaves the results at once and toggleFavourite returns true, while the
    // selection stays on FAVOURITES.
    EXPECT_TRUE (model.toggleFavourite (rowOfName ("Synced Throw"), {}));
    EXPECT_EQ (resultNames(), juce::StringArray ("Pads/Warm"));
    processor.library().waitForUserFileChanges();
    EXPECT_EQ (juce::StringArray::fromLines (file.loadFileAsString().trim()), juce::StringArray ("U:Pads/Warm"));
    EXPECT_EQ (model.getSideRows()[1].count, 1);
    EXPECT_EQ (model.getSelectedSide(), 1);

    // An out-of-range row changes nothing and returns false.
    EXPECT_FALSE (model.toggleFavourite (99999, {}));
}

TEST_F (BrowserModelTest, PresetsNamedWithBytesThatAreNotUtf8AreNotListedAndStarsStayText)
{
    // Latin-1 names copied from elsewhere ("Café", "Glass ©"), beside a UTF-8 one; the file
    // system takes them all.
    const auto folder = home.appDataFolder().getChildFile ("Presets").getFullPathName().toStdString();
    ASSERT_TRUE (presetFile ("Pads/Warm").copyFileTo (juce::File (juce::String (folder) + "/Pads/Caf" + juce::String::fromUTF8 ("\xc3\xa9") + ".xml")));
    ASSERT_TRUE (presetFile ("Pads/Warm").copyFileTo (juce::File (juce::String (folder) + "/Pads/Spare.xml")));
    // std::rename takes the raw bytes, so these two names reach the disk as bytes that are not
    // UTF-8.
    ASSERT_EQ (std::rename ((folder + "/Pads/Spare.xml").c_str(), (folder + "/Pads/Caf\xe9.xml").c_str()), 0);
    ASSERT_EQ (std::rename ((folder + "/Pads/Glass.xml").c_str(), (folder + "/Pads/Glass \xa9.xml").c_str()), 0);

    build();
    model.setSelectedSide (0);
    model.applyFilter ("");

    juce::StringArray userNames;
    for (const auto& entry : model.getEntries())
        if (entry.isUser)
            userNames.add (entry.name);

    EXPECT_TRUE (userNames.contains (juce::String::fromUTF8 ("Pads/Caf\xc3\xa9")));
    EXPECT_EQ (userNames.size(), 13 + 5); // the pack, the fixture's five less "Pads/Glass", and "Pads/Café"

    // Every name the browser shows can be starred and reads back starred.
    for (int row = 0; row < (int) model.getResults().size(); ++row)
        if (model.entryAtRow (row)->isUser)
            model.toggleFavourite (row, {});

    // Waits for the favourites writes before reading the raw bytes back.
    processor.library().waitForUserFileChanges();
    const auto file = home.appDataFolder().getChildFile ("favourites.txt");
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    // The whole written file must be valid UTF-8.
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString ((const char*) written.getData(), (int) written.getSize()));

    // A fresh list loading the same file must find one key per listed user name, each read back
    // starred.
    FavouritesList reread;
    reread.load();
    EXPECT_EQ (reread.keys().size(), userNames.size());

    for (const auto& name : userNames)
        EXPECT_TRUE (reread.isFavourite (true, name)) << name;
}

TEST_F (BrowserModelTest, CurrentEntryAndStartingSideRow)
{
    build();
    // With factory program 9 current, the starting side row is its category.
    processor.setCurrentProgram (9);
    auto current = model.findCurrentEntry();
    ASSERT_GE (current, 0);
    EXPECT_EQ (model.getEntries()[(size_t) current].factoryIndex, 9);
    EXPECT_EQ (model.getSideRows()[(size_t) model.initialSideRow()].label, getFactoryProgramCategory (9));

    // A user preset in a folder starts the browser on that folder's row; one outside any folder
    // starts on User Presets.
    ASSERT_TRUE (processor.library().loadUserPreset ("Pads/Deep/Bottom"));
    current = model.findCurrentEntry();
    ASSERT_GE (current, 0);
    EXPECT_EQ (model.getEntries()[(size_t) current].name, "Pads/Deep/Bottom");
    EXPECT_EQ (model.getSideRows()[(size_t) model.initialSideRow()].label, "Pads/Deep");

    ASSERT_TRUE (processor.library().loadUserPreset ("Warm Pad"));
    EXPECT_EQ (model.getSideRows()[(size_t) model.initialSideRow()].kind, SideRowKind::UserPresets);

    model.setSelectedSide (model.initialSideRow());
    model.applyFilter ("");
    // resultRowOfEntry maps an entry index back to its result row; -1 in gives -1 out.
    EXPECT_EQ (model.resultRowOfEntry (model.findCurrentEntry()), rowOfName ("Warm Pad"));
    EXPECT_EQ (model.resultRowOfEntry (-1), -1);
}

TEST_F (BrowserModelTest, SideSelectionSurvivesARebuild)
{
    build();
    model.setSelectedSide (sideRowIndex (SideRowKind::UserFolder, "Pads/Deep"));

    // A new folder above it shifts the rows; the selection follows its label.
    writePreset ("Bass/One", "", "");
    // markStale makes the cache list the folder again, so the new Bass folder is in the rebuilt
    // side list.
    cache.markStale();
    build();
    EXPECT_EQ (model.selectedSideRow().label, "Pads/Deep");
    EXPECT_EQ (model.selectedSideRow().kind, SideRowKind::UserFolder);

    // When the selected row disappears, the index is kept within the rows.
    presetFile ("Pads/Deep/Bottom").deleteFile();
    cache.markStale();
    // With the last row selected, removing a folder shrinks the list so the old index would run
    // past the end; the rebuild keeps it inside.
    model.setSelectedSide ((int) model.getSideRows().size() - 1);
    build();
    EXPECT_LT (model.getSelectedSide(), (int) model.getSideRows().size());
}

TEST_F (BrowserModelTest, TooltipsRightTextAndDeletableRows)
{
    build();
    model.setSelectedSide (0);
    model.applyFilter ("");

    // A tooltip has the name, then "by" and the author when there is one, then the tags in
    // capitals joined by a middle dot. A factory tooltip adds its category, and row -1 gives an
    // empty string.
    EXPECT_EQ (model.tooltipForRow (rowOfName ("Synced Throw")), "Synced Throw\n" + getFactoryProgramCategory (0));
    EXPECT_EQ (model.tooltipForRow (rowOfName ("Warm Pad")), juce::String::fromUTF8 ("Warm Pad\nby Ann Lee\nSTORYBOARD \xc2\xb7 NODES"));
    EXPECT_EQ (model.tooltipForRow (rowOfName ("Pads/Warm")), "Pads/Warm\nMOTION");
    EXPECT_EQ (model.tooltipForRow (-1), "");

    // Right text is the author when there is one, else the pack or the factory category.
    EXPECT_EQ (model.rightTextForRow (rowOfName ("Warm Pad")), "Ann Lee");
    EXPECT_EQ (model.rightTextForRow (rowOfName ("Pads/Warm")), "Pads");
    EXPECT_EQ (model.rightTextForRow (rowOfName ("Synced Throw")), getFactoryProgramCategory (0));

    model.setSelectedSide (sideRowIndex (SideRowKind::UserFolder, "Pads"));
    model.applyFilter ("");
    // Inside the Pads row the pack text is dropped.
    EXPECT_EQ (model.rightTextForRow (rowOfName ("Pads/Warm")), "");

    model.setSelectedSide (0);
    model.applyFilter ("");
    // Of these rows only the user preset outside any folder can be deleted; folder presets, pack
    // presets, factory programs and row -1 cannot.
    EXPECT_TRUE (model.canDeleteRow (rowOfName ("Warm Pad")));
    EXPECT_FALSE (model.canDeleteRow (rowOfName ("Pads/Warm")));
    EXPECT_FALSE (model.canDeleteRow (rowOfName ("VESK SPEED/Tape Wow")));
    EXPECT_FALSE (model.canDeleteRow (rowOfName ("Synced Throw")));
    EXPECT_FALSE (model.canDeleteRow (-1));
}

TEST (PresetLibraryCache, ListsAgainOnlyWhenTheLibraryChangedAndReadsMetaOnlyOfNewOrChangedFiles)
{
    // Each cache test makes its own temporary home and processor rather than using the fixture.
    test::ScopedTempHome home;
    auto processorOwner = std::make_unique<TavrinAudioProcessor>();
    auto& processor = *processorOwner;
    processor.library().userFiles().scanPresets(); // the processor's first look at the library installs the pack
    PresetLibraryCache cache;
    const auto presets = home.appDataFolder().getChildFile ("Presets");
    // Setting both folders an hour back lets a later change to them show as a newer modification
    // time.
    const auto backdate = [&]
    {
        for (auto f : { presets, presets.getChildFile ("VESK SPEED") })
            f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
    };

    backdate();
    EXPECT_TRUE (cache.isStale());
    auto& counters = pathGuardCounters();
    counters.reset();
    // paths() lists the folder on first use, and listing needs no meta data.
    EXPECT_EQ (cache.paths().size(), 13);
    EXPECT_EQ (cache.metaReads(), 0); // the names alone need no meta data
    cache.refresh();
    EXPECT_EQ (cache.metaReads(), 13);

    // Each file was checked once, when it was listed, and the folder resolved once.
    EXPECT_EQ (counters.filesChecked.load(), 13);
    EXPECT_EQ (counters.rootResolutions.load(), 1);
    // A refresh with nothing changed neither lists again nor reads meta data.
    cache.refresh();
    EXPECT_EQ (cache.paths().size(), 13);
    EXPECT_EQ (cache.metaReads(), 13);
    EXPECT_EQ (cache.listings(), 1);

    // A preset saved here or by anything else shows at the next use, without a refresh.
    ASSERT_EQ (processor.library().saveUserPreset ("Mine"), "Mine");
    EXPECT_TRUE (cache.paths().contains ("Mine"));
    EXPECT_EQ (cache.listings(), 2);
    cache.refresh();
    EXPECT_EQ (cache.metaReads(), 14);
    EXPECT_EQ (cache.meta ("VESK SPEED/Tape Wow").author, "Vesk");
    // A path the cache does not hold gives empty meta data.
    EXPECT_EQ (cache.meta ("nothing").author, "");

    // A file rewritten in place keeps its name; its meta data is read again at the next refresh.
    const auto file = presets.getChildFile ("Mine.xml");
    ASSERT_TRUE (file.replaceWithText (file.loadFileAsString().replace ("<META", "<META author=\"Zoe\"")));
    // The folders go an hour back and the file 5 seconds ahead, so its time differs from the
    // recorded one; only its meta data is read again (14 to 15).
    backdate();
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    cache.refresh();
    EXPECT_EQ (cache.meta ("Mine").author, "Zoe");
    EXPECT_EQ (cache.metaReads(), 15);

    // Deleting from outside: gone at the next use.
    ASSERT_TRUE (file.deleteFile());
    EXPECT_FALSE (cache.paths().contains ("Mine"));
}

TEST (PresetLibraryCache, WaitsForTheLibraryBeforeEachLook)
{
    test::ScopedTempHome home;
    PresetLibraryCache cache;
    int waits = 0, listingsAtWait = -1;
    // The wait records how many listings had happened when it ran, showing it runs before listing.
    cache.setLibraryWait ([&]
                          {
                              ++waits;
                              listingsAtWait = cache.listings(); });

    cache.paths();
    EXPECT_EQ (waits, 1);
    EXPECT_EQ (listingsAtWait, 0); // before the first listing
    // refresh and listedPaths each wait once more, giving 3.
    cache.refresh();
    cache.listedPaths();
    EXPECT_EQ (waits, 3);
    cache.meta ("anything");
    EXPECT_EQ (waits, 3); // meta data of the listing as it is
}
