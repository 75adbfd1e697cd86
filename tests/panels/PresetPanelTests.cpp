/*
 * Drives the preset browser and the save panels through their public methods, without a window,
 * against the fixture's temporary library. PresetPanelTest builds a PresetPanel over the fixture
 * processor's library and parameter services and counts the load and save callbacks. Its tests
 * call loadEntry, resultClicked, clickDelete, clickRevert and navigateByKey, then read back the
 * model's results, the status text and painted pixels. SavePanelTest builds a SavePresetPanel
 * whose callback records each result as "name|author", so a cancel shows up as "|". Several tests
 * point HOME or PATH elsewhere to reach the panels' failure messages.
 */
#include "PresetLibraryFixture.h"
#include "support/ProcessorAccess.h"

#include "lookandfeel/SkinPalette.h"
#include "model/SafeFileWriter.h"
#include "panels/PresetLibraryCache.h"
#include "panels/PresetPanel.h"
#include "panels/SavePresetPanel.h"
#include "processor/FactoryPrograms.h"
#include "lookandfeel/VeskGlyphs.h"
#include "platform/Platform.h"
#include "support/MessageQueue.h"
#include "support/MouseEvents.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;
using vesk::test::ProcessorAccess;

namespace
{
/** Text change messages are asynchronous: set the text and run the callback now. */
void type (juce::TextEditor& editor, const juce::String& text)
{
    // Passing false sends no change message, so the panel's callback is called here by hand;
    // without it the panel would not react to the new text before the next assertion.
    editor.setText (text, false);
    if (editor.onTextChange != nullptr)
        editor.onTextChange();
}

/** A click whose event carries no button. */
juce::MouseEvent clickEvent (juce::Component& c, juce::Point<float> p)
{
    return test::mouseAt (c, p, juce::ModifierKeys());
}

// The fixture library plus a palette and one counter for each of the panel's two callbacks.
struct PresetPanelTest : public test::PresetLibraryFixture
{
    SkinPalette palette = skinPaletteFor (1);
    // The first callback passed to the panel increments loadedCalls and the second increments
    // saveCalls. Tests use them to tell whether an action loaded a preset or asked for the save
    // panel.
    int loadedCalls = 0, saveCalls = 0;

    std::unique_ptr<PresetPanel> open()
    {
        auto panel = std::make_unique<PresetPanel> (
            &processor.library(), &processor.parameterServices(), &palette, [this]
            { ++loadedCalls; },
            [this]
            { ++saveCalls; });
        // Called by hand so the children have bounds before tests click, navigate or paint.
        panel->resized();
        return panel;
    }

    // Maps a full preset name (folder path included) to its row in the filtered results; each
    // result is an index into getEntries. It returns -1 when the name is not among the current
    // results, and tests also use that value as a row outside the list.
    static int rowOf (PresetPanel& panel, const juce::String& name)
    {
        const auto& results = panel.getModel().getResults();
        for (size_t row = 0; row < results.size(); ++row)
            if (panel.getModel().getEntries()[(size_t) results[row]].name == name)
                return (int) row;
        return -1;
    }

    static juce::String selectedName (PresetPanel& panel)
    {
        // entryAtRow returns null when the selected row has no entry, and this then gives an empty
        // name.
        const auto* entry = panel.getModel().entryAtRow (panel.getSelectedResultRow());
        return entry != nullptr ? entry->name : juce::String();
    }
};
} // namespace

TEST_F (PresetPanelTest, OpensOnTheCurrentPresetsCategory)
{
    processor.setCurrentProgram (9);
    auto panel = open();

    // The panel opens on the side row named after the current program's category, with the side
    // list widget showing the same row.
    EXPECT_EQ (panel->getModel().selectedSideRow().label, getFactoryProgramCategory (9));
    EXPECT_EQ (panel->getSideList().getSelectedRow(), panel->getModel().getSelectedSide());
    EXPECT_EQ (selectedName (*panel), getFactoryProgramName (9));
    EXPECT_EQ (panel->getWidth(), 560);
    // The panel's height follows its side row count. From 2 to 20 rows the height grows by 78, and
    // from 20 to 40 rows by 174, so the growth per row is not constant.
    EXPECT_EQ (panel->getHeight(), PresetPanel::heightForSideRows ((int) panel->getModel().getSideRows().size()));
    // Nothing has been loaded from this panel yet, so there is nothing to revert to.
    EXPECT_FALSE (panel->isRevertEnabled());

    EXPECT_EQ (PresetPanel::heightForSideRows (20), 446);
    EXPECT_EQ (PresetPanel::heightForSideRows (2), 368);
    EXPECT_EQ (PresetPanel::heightForSideRows (40), 620);

    // A user preset in a folder opens on that folder.
    ASSERT_TRUE (processor.library().loadUserPreset ("Pads/Warm"));
    // Opened after a user preset in Pads was loaded: its side row is the folder's, and the
    // selection carries the full relative name.
    auto second = open();
    EXPECT_EQ (second->getModel().selectedSideRow().label, "Pads");
    EXPECT_EQ (selectedName (*second), "Pads/Warm");
}

TEST_F (PresetPanelTest, LoadingAndRevert)
{
    processor.setCurrentProgram (2);
    // The name held before any load from the panel is what revert must bring back.
    const auto originalName = processor.library().getCurrentPresetName();
    auto panel = open();

    // Each successful load calls the load callback once and enables revert.
    panel->loadEntry (rowOf (*panel, getFactoryProgramName (3)));
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (loadedCalls, 1);
    EXPECT_TRUE (panel->isRevertEnabled());

    // A click right of the star column loads too.
    panel->resultClicked (rowOf (*panel, getFactoryProgramName (4)), 60);
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    EXPECT_EQ (loadedCalls, 2);

    // Initialising abSlots first lets the test see that revert leaves them uninitialised.
    processor.library().abSlots().ensureInitialised();
    panel->clickRevert();
    EXPECT_EQ (processor.library().getCurrentPresetName(), originalName);
    EXPECT_FALSE (processor.library().abSlots().isInitialised());
    EXPECT_FALSE (panel->isRevertEnabled());
    // Revert is itself a load, so it makes the third callback and turns revert off again.
    EXPECT_EQ (loadedCalls, 3);

    panel->clickRevert(); // nothing loaded since: nothing happens
    EXPECT_EQ (loadedCalls, 3);

    // Rows outside the results, whether negative or past the end, load nothing and call nothing.
    panel->loadEntry (-1);
    panel->loadEntry (100000);
    EXPECT_EQ (loadedCalls, 3);
}

TEST_F (PresetPanelTest, AUserPresetThatFailsToLoadRebuildsTheLists)
{
    auto panel = open();
    // Side row 0 lists factory, pack and user presets together, as the rows found under it in
    // these tests show.
    panel->selectSideRow (0);
    const auto row = rowOf (*panel, "Pads/Glass");
    ASSERT_GE (row, 0);
    const auto entriesBefore = panel->getModel().getEntries().size();

    // Deleting the file behind a listed entry makes the next load fail. The failed load calls
    // nothing, keeps revert off and rebuilds the lists, so the entry count drops by one.
    presetFile ("Pads/Glass").deleteFile();
    panel->loadEntry (row);

    EXPECT_EQ (loadedCalls, 0);
    EXPECT_FALSE (panel->isRevertEnabled());
    EXPECT_EQ (panel->getModel().getEntries().size(), entriesBefore - 1);
    EXPECT_EQ (rowOf (*panel, "Pads/Glass"), -1);
}

TEST_F (PresetPanelTest, DeleteTakesTwoClicksOnATopLevelPreset)
{
    auto panel = open();
    panel->selectSideRow (0);
    type (panel->getSearchBox(), "Warm Pad"); // also finds Pads/Warm
    panel->getResultList().selectRow (rowOf (*panel, "Warm Pad"));
    ASSERT_EQ (selectedName (*panel), "Warm Pad");

    // The first click only arms delete; the file is still on disk.
    panel->clickDelete();
    EXPECT_TRUE (panel->isDeleteArmed());
    EXPECT_TRUE (presetFile ("Warm Pad").existsAsFile());

    // Any other click disarms.
    panel->mouseDown (clickEvent (*panel, { 300.0f, 12.0f }));
    EXPECT_FALSE (panel->isDeleteArmed());

    // Armed, the second click removes the file, runs the load callback once and drops the entry
    // from the results.
    panel->clickDelete();
    EXPECT_TRUE (panel->isDeleteArmed());
    panel->clickDelete();
    EXPECT_FALSE (panel->isDeleteArmed());
    EXPECT_FALSE (presetFile ("Warm Pad").existsAsFile());
    EXPECT_EQ (loadedCalls, 1);
    EXPECT_EQ (rowOf (*panel, "Warm Pad"), -1);

    // Presets inside folders (the installed pack too) never arm.
    type (panel->getSearchBox(), "Tape Wow");
    panel->getResultList().selectRow (rowOf (*panel, "VESK SPEED/Tape Wow"));
    ASSERT_EQ (selectedName (*panel), "VESK SPEED/Tape Wow");
    panel->clickDelete();
    EXPECT_FALSE (panel->isDeleteArmed());
    EXPECT_TRUE (presetFile ("VESK SPEED/Tape Wow").existsAsFile());
}

TEST_F (PresetPanelTest, ABrokenEntryClickDoesNotListTheLibraryAgain)
{
    // The file has the preset's root and META element followed by plain text, so it is listed
    // under its name yet loading it fails.
    ASSERT_TRUE (presetFile ("Broken").replaceWithText ("<VESKPRESET version=\"2\"><META/>not a preset"));
    // With the folders dated an hour back, the library looks settled, so any move in the cache's
    // counters below comes from the clicks.
    backdateFolders();
    // A cache of the test's own lets listings() and metaReads() be read before and after the
    // clicks.
    PresetLibraryCache cache;
    PresetPanel panel (
        &processor.library(), &processor.parameterServices(), &palette, [this]
        { ++loadedCalls; },
        [] {},
        &cache);
    panel.resized();
    panel.selectSideRow (0);
    const auto row = rowOf (panel, "Broken");
    ASSERT_GE (row, 0);
    const auto listings = cache.listings();
    const auto metaReads = cache.metaReads();
    const auto entries = panel.getModel().getEntries().size();

    // Three clicks right of the star column each fail to load. Unlike the vanished file above,
    // none of them may list the library or read meta data again.
    for (int i = 0; i < 3; ++i)
        panel.resultClicked (row, 100);

    EXPECT_EQ (loadedCalls, 0);
    EXPECT_EQ (cache.listings(), listings);
    EXPECT_EQ (cache.metaReads(), metaReads);
    EXPECT_EQ (panel.getModel().getEntries().size(), entries);
    EXPECT_GE (rowOf (panel, "Broken"), 0); // still there: the file is
}

TEST_F (PresetPanelTest, DeleteThatTheTrashRefusesKeepsThePresetAndSaysWhy)
{
    auto panel = open();
    panel->selectSideRow (0);
    type (panel->getSearchBox(), "Warm Pad");
    panel->getResultList().selectRow (rowOf (*panel, "Warm Pad"));
    ASSERT_EQ (selectedName (*panel), "Warm Pad");

    // A plain file placed where the freedesktop trash folder goes under HOME, so moving the preset
    // to the trash is refused.
    const auto trash = home.folder().getChildFile (".local/share/Trash");
    ASSERT_TRUE (trash.getParentDirectory().createDirectory());
    ASSERT_TRUE (trash.replaceWithText ("in the way"));

    // Arm, then confirm. The refused move leaves the file, the row and the load count as they
    // were.
    panel->clickDelete();
    panel->clickDelete();
    EXPECT_TRUE (presetFile ("Warm Pad").existsAsFile());
    EXPECT_EQ (loadedCalls, 0);
    EXPECT_GE (rowOf (*panel, "Warm Pad"), 0);
    EXPECT_TRUE (panel->getStatusText().startsWith ("Kept \"Warm Pad\": the trash cannot take it (no trash folder: a file is where its folder should be).")) << panel->getStatusText();

    // The notice is drawn in the header row, and goes with the next click.
    juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
    {
        juce::Graphics g (image);
        panel->paintEntireComponent (g, false);
    }
    // Counts pixels with alpha above 100 in the header band: y from 12 to 25, x from 300 to 12
    // short of the right edge. More than 50 means notice text was drawn there.
    int warmPixels = 0;
    for (int y = 12; y < 26; ++y)
        for (int x = 300; x < panel->getWidth() - 12; ++x)
            warmPixels += image.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;
    EXPECT_GT (warmPixels, 50);

    panel->mouseDown (clickEvent (*panel, { 300.0f, 12.0f }));
    EXPECT_TRUE (panel->getStatusText().isEmpty());
}

TEST_F (PresetPanelTest, FolderSaysSoWhenNoFileManagerIsInstalled)
{
    auto panel = open();
    test::ScopedTempFolder emptyBin;
    // PATH is pointed at an empty folder so no file manager can be found, and it is set back right
    // after the click, before any assertion.
    const juce::String previousPath (std::getenv ("PATH"));
    ::setenv ("PATH", emptyBin.folder().getFullPathName().toRawUTF8(), 1);
    panel->clickFolder();
    ::setenv ("PATH", previousPath.toRawUTF8(), 1);

    EXPECT_TRUE (home.appDataFolder().getChildFile ("Presets").isDirectory());
    EXPECT_EQ (panel->getStatusText(), "Could not open the presets folder: no file manager is installed (xdg-open was not found).");
}

TEST_F (PresetPanelTest, WithoutAUserFolderTheHeaderSaysWhyNothingCanBeKept)
{
    // Counts inked pixels in the header band from x 200 on. The normal panel draws none there, so
    // a count above 50 means a notice is shown.
    const auto headerInk = [] (PresetPanel& panel)
    {
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        {
            juce::Graphics g (image);
            panel.paintEntireComponent (g, false);
        }
        int pixels = 0;
        for (int y = 12; y < 26; ++y)
            for (int x = 200; x < panel.getWidth() - 12; ++x)
                pixels += image.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;
        return pixels;
    };

    EXPECT_EQ (headerInk (*open()), 0);

    // A home folder named in Latin-1 that exists: not UTF-8, so there is no user folder.
    const auto latin1 = home.folder().getFullPathName().toStdString() + "/Jos\xe9";
    // mkdir returns 0 on success. The folder must exist so that the only thing wrong with HOME is
    // its encoding.
    ASSERT_EQ (::mkdir (latin1.c_str(), 0700), 0);
    test::ScopedEnvironmentVariable fontPath ("JUCE_FONT_PATH", nullptr);
    test::ScopedEnvironmentVariable badHome ("HOME", latin1.c_str());
    platform::keepFrameworkFontsOffUserFolders();

    auto panel = open();
    const juce::String notice ("Nothing can be saved: HOME is not UTF-8 text, so there is no user folder.");
    // The standing notice comes from the unusable HOME alone, before any click.
    EXPECT_EQ (panel->getUserFolderNotice(), notice);
    EXPECT_GT (headerInk (*panel), 50);

    // The factory programs are there; the user's presets cannot be reached.
    EXPECT_GE (rowOf (*panel, getFactoryProgramName (0)), 0);
    panel->selectSideRow (0);
    type (panel->getSearchBox(), "Warm Pad");
    EXPECT_LT (rowOf (*panel, "Warm Pad"), 0);

    // A click's own notice wins for a while; the standing one comes back after it.
    panel->clickFolder();
    // The click's own message names why the folder could not be opened, and replaces the standing
    // notice for now.
    EXPECT_EQ (panel->getStatusText(), "Could not open the presets folder: HOME is not UTF-8 text.");
    panel->mouseDown (clickEvent (*panel, { 300.0f, 12.0f }));
    EXPECT_TRUE (panel->getStatusText().isEmpty());
    EXPECT_GT (headerInk (*panel), 50);

    // access returns nonzero when the path is absent, so this shows nothing was written under the
    // bad HOME. That also lets rmdir, which only removes empty folders, clean it up.
    EXPECT_NE (::access ((latin1 + "/.config").c_str(), F_OK), 0);
    ::rmdir (latin1.c_str());
}

TEST_F (PresetPanelTest, ButtonsSitWhereTheyArePainted)
{
    auto panel = open();
    // Buttons are indexed from the left; index 0 is save and index 3 the folder button.
    const auto save = panel->getButtonBounds (0);
    const auto folder = panel->getButtonBounds (3);
    EXPECT_FLOAT_EQ (save.getX(), 128.0f);
    EXPECT_FLOAT_EQ (save.getY(), (float) panel->getHeight() - 32.0f);
    // Each button is (536 - 134) / 4 = 100.5 wide. Save starts at x 128, 32 above the bottom edge,
    // and the folder button ends at x 548, 12 short of the 560-wide panel.
    EXPECT_FLOAT_EQ (save.getWidth(), (536.0f - 134.0f) / 4.0f);
    EXPECT_FLOAT_EQ (folder.getRight(), 548.0f);

    // A click at the centre of the painted save bounds must reach the save callback, so hit
    // testing and painting use the same rectangles.
    panel->mouseDown (clickEvent (*panel, save.getCentre()));
    EXPECT_EQ (saveCalls, 1);
}

TEST_F (PresetPanelTest, KeyboardNavigation)
{
    auto panel = open();
    panel->selectSideRow (0);
    const auto count = (int) panel->getModel().getResults().size();
    const auto start = panel->getSelectedResultRow();
    ASSERT_EQ (start, 0); // Synced Throw, the current program, comes first

    using KP = juce::KeyPress;
    // navigateByKey returns true when it handles a key; Up on row 0 is handled but stays at 0.
    EXPECT_TRUE (panel->navigateByKey (KP (KP::downKey)));
    EXPECT_EQ (panel->getSelectedResultRow(), 1);
    EXPECT_TRUE (panel->navigateByKey (KP (KP::upKey)));
    EXPECT_TRUE (panel->navigateByKey (KP (KP::upKey))); // clamped
    EXPECT_EQ (panel->getSelectedResultRow(), 0);
    EXPECT_TRUE (panel->navigateByKey (KP (KP::endKey)));
    EXPECT_EQ (panel->getSelectedResultRow(), count - 1);
    EXPECT_TRUE (panel->navigateByKey (KP (KP::homeKey)));
    EXPECT_EQ (panel->getSelectedResultRow(), 0);
    EXPECT_TRUE (panel->navigateByKey (KP (KP::pageDownKey)));
    EXPECT_GT (panel->getSelectedResultRow(), 1);

    // Modified keys stay with the text editor.
    EXPECT_FALSE (panel->navigateByKey (KP (KP::downKey, juce::ModifierKeys::shiftModifier, 0)));

    // Left and right move the side selection only while the search text is empty.
    EXPECT_TRUE (panel->navigateByKey (KP (KP::rightKey)));
    // Right moves the model to side row 1, and the side list widget follows.
    EXPECT_EQ (panel->getModel().getSelectedSide(), 1);
    EXPECT_EQ (panel->getSideList().getSelectedRow(), 1);
    EXPECT_TRUE (panel->navigateByKey (KP (KP::leftKey)));
    EXPECT_TRUE (panel->navigateByKey (KP (KP::leftKey)));
    EXPECT_EQ (panel->getModel().getSelectedSide(), 0);

    type (panel->getSearchBox(), "glass");
    EXPECT_EQ (panel->getSelectedResultRow(), 0); // with words, row 0 is selected
    // Once there is search text, Home is not handled either.
    EXPECT_FALSE (panel->navigateByKey (KP (KP::rightKey)));
    EXPECT_FALSE (panel->navigateByKey (KP (KP::homeKey)));
    EXPECT_EQ (panel->getModel().getSelectedSide(), 0);

    // With no results, Down has nothing to move to and is not handled.
    type (panel->getSearchBox(), "nothing matches this");
    EXPECT_FALSE (panel->navigateByKey (KP (KP::downKey)));

    // Return in the search box loads the selected row.
    type (panel->getSearchBox(), "Tape Wow");
    // Calling the search box's own Return callback loads the selected row, here the pack preset
    // Tape Wow.
    panel->getSearchBox().onReturnKey();
    EXPECT_EQ (processor.library().getPresetUser(), "VESK SPEED/Tape Wow");
}

TEST_F (PresetPanelTest, StarsAndTheFavouritesRow)
{
    auto panel = open();
    panel->selectSideRow (0);
    const auto row = rowOf (*panel, "Pads/Warm");

    // x 5 lies in the star column: the click toggles the favourite and loads nothing.
    panel->resultClicked (row, 5); // the star column
    EXPECT_TRUE (processor.library().isFavourite (true, "Pads/Warm"));
    EXPECT_EQ (rowOf (*panel, "Pads/Warm"), row); // the row stays outside FAVOURITES
    // Side row 1 is the favourites row, and its count is the number of starred presets.
    EXPECT_EQ (panel->getModel().getSideRows()[1].count, 1);
    EXPECT_EQ (processor.library().getPresetKind(), 0); // a star click loads nothing

    // In the favourites row the one starred preset is row 0; unstarring it there empties the
    // results at once.
    panel->selectSideRow (1);
    ASSERT_EQ (panel->getModel().getResults().size(), 1u);
    panel->resultClicked (0, 5);
    EXPECT_TRUE (panel->getModel().getResults().empty());
    EXPECT_FALSE (processor.library().isFavourite (true, "Pads/Warm"));
}

TEST_F (PresetPanelTest, AStarThatCannotBeStoredGoesOutAndTheHeaderSaysWhy)
{
    forgetUnreadableFiles();
    // A folder named favourites.txt makes storing the star fail.
    ASSERT_TRUE (home.appDataFolder().getChildFile ("favourites.txt").createDirectory());
    auto panel = open();
    panel->selectSideRow (0);
    const auto row = rowOf (*panel, "Pads/Warm");

    // Lit at once, out again once the store failed.
    panel->resultClicked (row, 5);
    EXPECT_TRUE (processor.library().isFavourite (true, "Pads/Warm"));
    EXPECT_EQ (panel->getModel().getSideRows()[1].count, 1);
    // Waiting for the user-file writes and then dispatching messages lets the failed store's
    // result reach the panel.
    processor.library().waitForUserFileChanges();
    test::dispatchMessages();
    EXPECT_FALSE (processor.library().isFavourite (true, "Pads/Warm"));
    EXPECT_EQ (panel->getModel().getSideRows()[1].count, 0);
    EXPECT_EQ (panel->getStatusText(), "Favourite not saved: \"favourites.txt\" cannot be read.");

    // A result that comes after the panel closed is dropped.
    panel->resultClicked (row, 5);
    // The star set by this click is still turned off in the library even though no panel is left
    // to show it.
    panel.reset();
    processor.library().waitForUserFileChanges();
    test::dispatchMessages();
    EXPECT_FALSE (processor.library().isFavourite (true, "Pads/Warm"));
    forgetUnreadableFiles();
}

TEST_F (PresetPanelTest, AStarStoredWithoutTheSettingsLockStaysLitAndTheHeaderSaysSo)
{
    // A folder in place of the lock file (the pack's installation made the file already).
    const auto lockFile = home.appDataFolder().getChildFile (".lock");
    ASSERT_TRUE (lockFile.deleteFile());
    // A folder where the lock file belongs means the lock cannot be taken; the star is still
    // stored, and only the status says so.
    ASSERT_TRUE (lockFile.createDirectory());
    auto panel = open();
    panel->selectSideRow (0);

    panel->resultClicked (rowOf (*panel, "Pads/Warm"), 5);
    processor.library().waitForUserFileChanges();
    test::dispatchMessages();
    EXPECT_TRUE (processor.library().isFavourite (true, "Pads/Warm"));
    EXPECT_EQ (panel->getStatusText(), "Favourite saved without the settings lock: \".lock\" in the settings folder is not a file.");
}

TEST_F (PresetPanelTest, ADetachedPanelDoesNothing)
{
    auto panel = open();
    const auto row = rowOf (*panel, getFactoryProgramName (5));
    // After detach, no action may reach the library or the callbacks: the program stays 0 and both
    // counters stay 0.
    panel->detach();
    panel->loadEntry (row);
    panel->clickSave();
    panel->clickDelete();
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (loadedCalls + saveCalls, 0);

    // Painting after detach must still finish.
    juce::Image image (juce::Image::ARGB, 560, 400, true);
    juce::Graphics g (image);
    panel->paintEntireComponent (g, false);
}

//==============================================================================
namespace
{
// Builds a SavePresetPanel with the existing names Warm Pad and Lead, against which the replace
// check runs, and records each callback.
struct SavePanelTest : public ::testing::Test
{
    SkinPalette palette = skinPaletteFor (1);
    // One entry per callback, as "name|author"; a cancel gives "|".
    juce::StringArray saved;

    std::unique_ptr<SavePresetPanel> open (bool withAuthor, const juce::String& author = {})
    {
        auto panel = std::make_unique<SavePresetPanel> (&palette, "PRESET", "Init", juce::StringArray { "Warm Pad", "Lead" },
                                                        [this] (juce::String name, juce::String by) { saved.add (name + "|" + by); },
                                                        withAuthor, author);
        panel->resized();
        return panel;
    }

    static juce::MouseEvent clickAt (juce::Component& c, juce::Point<float> p) { return clickEvent (c, p); }
};
} // namespace

TEST_F (SavePanelTest, NameMessagesAndButtons)
{
    auto panel = open (true, "Ann");
    // The author field adds 44 to the height: 196 with it, 152 without.
    EXPECT_EQ (panel->getWidth(), 340);
    EXPECT_EQ (panel->getHeight(), 196);
    EXPECT_EQ (open (false)->getHeight(), 152);

    auto& name = panel->getNameField();
    // Leading characters that cannot start a file name are dropped, so "~~ .Lead2" saves as
    // "Lead2".
    type (name, "~~ .Lead2");
    EXPECT_EQ (panel->getMessageText(), "Saves as \"Lead2\".");

    type (name, "Warm Pad");
    // A name equal to an existing one sets replacesExisting, and the message starts with the glyph
    // 0x26a0.
    EXPECT_TRUE (panel->getCheck().replacesExisting);
    EXPECT_TRUE (panel->getMessageText().endsWith ("Replaces the existing preset \"Warm Pad\"."));
    EXPECT_TRUE (panel->getMessageText().startsWithChar (0x26a0));

    // A name that differs only in case counts as a replacement only where file names are not
    // case-sensitive.
    type (name, "warm pad"); // a second file on Linux
    EXPECT_EQ (panel->getCheck().replacesExisting, ! juce::File::areFileNamesCaseSensitive());

    type (name, "   ");
    EXPECT_EQ (panel->getMessageText(), "No usable characters in that name - nothing would be saved.");
    // Neither Return nor a Save click does anything for a name with no usable characters.
    name.onReturnKey();
    panel->mouseDown (clickAt (*panel, panel->getSaveButtonBounds().getCentre()));
    EXPECT_TRUE (saved.isEmpty());

    // Cancel still calls back, with an empty name and an empty author.
    panel->mouseDown (clickAt (*panel, panel->getCancelButtonBounds().getCentre()));
    EXPECT_EQ (saved, juce::StringArray ("|"));

    type (name, "New One");
    panel->mouseDown (clickAt (*panel, panel->getSaveButtonBounds().getCentre()));
    EXPECT_EQ (saved[1], "New One|Ann");

    // Return in the author field saves too, with the same name and author.
    panel->getAuthorField()->onReturnKey();
    EXPECT_EQ (saved[2], "New One|Ann");
}

TEST_F (SavePanelTest, WithoutAUserFolderItSaysWhyAndSavesNothing)
{
    test::ScopedEnvironmentVariable fontPath ("JUCE_FONT_PATH", nullptr);
    test::ScopedEnvironmentVariable badHome ("HOME", "/tmp/x/\xc0\x80\xc0\x80" "abcdefgh");
    platform::keepFrameworkFontsOffUserFolders(); // as the plug-in's entry does, before the first typeface
    const auto expected = VeskGlyphs::toString (VeskGlyphs::warningSign) + "  Nothing can be saved: HOME is not UTF-8 text, so there is no user folder.";

    auto panel = open (true, "Ann");
    EXPECT_EQ (panel->getMessageText(), expected);
    // canSave is false whatever the name. Return, a Save click, a new name and commit all leave
    // saved empty and the message unchanged.
    EXPECT_FALSE (panel->canSave());
    panel->getNameField().onReturnKey();
    panel->mouseDown (clickAt (*panel, panel->getSaveButtonBounds().getCentre()));
    type (panel->getNameField(), "Another");
    panel->commit();
    EXPECT_EQ (panel->getMessageText(), expected);
    EXPECT_TRUE (saved.isEmpty());

    // CANCEL still closes it.
    panel->mouseDown (clickAt (*panel, panel->getCancelButtonBounds().getCentre()));
    EXPECT_EQ (saved, juce::StringArray ("|"));

    // The story and shape panels say the same.
    EXPECT_EQ (makeSaveStoryPanel (&palette, {}, nullptr)->getMessageText(), expected);
    EXPECT_EQ (makeSaveShapePanel (&palette, {}, nullptr, 0, nullptr)->getMessageText(), expected);
}

TEST_F (SavePanelTest, AuthorFieldHoldsAtMost64Characters)
{
    auto panel = open (true);
    auto* author = panel->getAuthorField();
    ASSERT_NE (author, nullptr);
    // Inserting 70 characters leaves the field holding 64.
    author->insertTextAtCaret (juce::String::repeatedString ("a", 70));
    EXPECT_EQ (author->getText().length(), 64);
    // Without the author option there is no author field at all.
    EXPECT_EQ (open (false)->getAuthorField(), nullptr);
}

TEST_F (SavePanelTest, ShapeFactoryKeepsAtMost128Values)
{
    // 300 values with a marker at index 127, the last one that fits in 128. The factory must pass
    // on the first 128 with count 128.
    std::vector<float> values (300, 0.25f);
    values[127] = 0.75f;
    int keptCount = -1;
    std::array<float, 128> kept {};

    auto panel = makeSaveShapePanel (&palette, {}, values.data(), (int) values.size(),
                                     [&] (const juce::String& name, const std::array<float, 128>& v, int count)
                                     {
                                         EXPECT_EQ (name, "My Shape");
                                         kept = v;
                                         keptCount = count;
                                     });
    panel->resized();
    panel->commit();
    EXPECT_EQ (keptCount, 128);
    EXPECT_FLOAT_EQ (kept[127], 0.75f);

    // A story name among the existing ones is flagged as a replacement; its message is read after
    // the two-space glyph prefix.
    auto story = makeSaveStoryPanel (&palette, { "My Story" }, [] (const juce::String&) {});
    EXPECT_TRUE (story->getCheck().replacesExisting);
    EXPECT_EQ (story->getMessageText().fromFirstOccurrenceOf ("  ", false, false), "Replaces the existing story \"My Story\".");
}

TEST_F (SavePanelTest, ANameTooLongForAFileIsSaidAndCannotBeSaved)
{
    auto panel = open (false);
    // One character that takes three UTF-8 bytes, so 100 repeats come to 300 bytes.
    const auto cjk = juce::String::fromUTF8 ("\xe9\x9f\xb3");
    type (panel->getNameField(), juce::String::repeatedString (cjk, 100));

    EXPECT_FALSE (panel->getCheck().canSave());
    EXPECT_EQ (panel->getMessageText(), "Too long for a file name: 300 bytes, at most 237 fit (most accented or non-Latin letters take 2-4). Shorten it.");
    panel->commit();
    panel->mouseDown (clickAt (*panel, panel->getSaveButtonBounds().getCentre()));
    EXPECT_TRUE (saved.isEmpty());

    // 79 repeats are 237 bytes, exactly the limit.
    type (panel->getNameField(), juce::String::repeatedString (cjk, 79)); // 237 bytes fit
    EXPECT_TRUE (panel->getCheck().canSave());
    panel->commit();
    EXPECT_EQ (saved.size(), 1);

    // Stories and shapes have longer extensions, so two bytes less.
    auto story = makeSaveStoryPanel (&palette, {}, [] (const juce::String&) {});
    // With a limit of 235 bytes, 79 repeats (237 bytes) no longer fit, while 78 repeats (234
    // bytes) do.
    type (story->getNameField(), juce::String::repeatedString (cjk, 79));
    EXPECT_FALSE (story->getCheck().canSave());
    type (story->getNameField(), juce::String::repeatedString (cjk, 78));
    EXPECT_TRUE (story->getCheck().canSave());
}

TEST_F (SavePanelTest, AFileThatAppearedSinceOpeningAsksAgainBeforeItIsReplaced)
{
    auto panel = open (false);
    juce::StringArray onDisk;
    // nameExistsNow is asked at commit time, so a file written after the panel opened is caught.
    panel->nameExistsNow = [&] (const juce::String& name)
    { return onDisk.contains (name); };

    type (panel->getNameField(), "Fresh");
    onDisk.add ("Fresh"); // written by another program meanwhile
    // The first commit does not save; it turns into a replace question.
    panel->commit();
    EXPECT_TRUE (saved.isEmpty());
    EXPECT_TRUE (panel->getCheck().replacesExisting);
    EXPECT_TRUE (panel->getMessageText().endsWith ("Replaces the existing preset \"Fresh\"."));

    panel->commit(); // the user has seen REPLACE
    EXPECT_EQ (saved, juce::StringArray ("Fresh|"));

    // A failed save shows why and keeps the panel; the next edit clears the line.
    panel->showSaveFailure ("Could not write \"Fresh.xml\": permission denied");
    EXPECT_TRUE (panel->getMessageText().endsWith ("Could not write \"Fresh.xml\": permission denied"));
    type (panel->getNameField(), "Fresh 2");
    // After the edit the message goes back to the plain one for a new name.
    EXPECT_EQ (panel->getMessageText(), "Saves to your preset library.");
}

TEST_F (SavePanelTest, ADetachedPanelSavesNothing)
{
    auto panel = open (false);
    // After detach, neither commit nor cancel calls back, not even with the empty result a cancel
    // gives.
    panel->detach();
    panel->commit();
    panel->cancel();
    EXPECT_TRUE (saved.isEmpty());
}

TEST_F (PresetPanelTest, OpeningTheBrowserDropsTheStarsOfPresetsThatAreGone)
{
    // "Gone" was deleted by another instance, or by hand.
    const auto favourites = home.appDataFolder().getChildFile ("favourites.txt");
    // Lines starting with U: name user presets and lines starting with F: factory presets,
    // separated by CRLF.
    ASSERT_TRUE (favourites.replaceWithText ("U:Gone\r\nU:Pads/Warm\r\nF:Synced Throw"));

    // Opening the browser prunes stars whose preset is gone. The wait and dispatch let the rewrite
    // finish before the file is read.
    auto panel = open();
    processor.library().waitForUserFileChanges();
    test::dispatchMessages();

    // The rewritten file keeps the remaining lines in their order.
    EXPECT_EQ (juce::StringArray::fromLines (favourites.loadFileAsString()), juce::StringArray ({ "U:Pads/Warm", "F:Synced Throw" }));
    EXPECT_FALSE (processor.library().isFavourite (true, "Gone"));
    EXPECT_TRUE (processor.library().isFavourite (true, "Pads/Warm"));

    // Saved again, it comes back without a star.
    ASSERT_EQ (processor.library().saveUserPreset ("Gone"), "Gone");
    // Reloading favourites from disk shows that the dropped star stays dropped for a new preset of
    // the same name.
    processor.library().loadFavourites();
    EXPECT_FALSE (processor.library().isFavourite (true, "Gone"));
}
