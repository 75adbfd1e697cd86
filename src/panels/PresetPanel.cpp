/*
 * Shows the preset browser: a side list, a search box and a result list, all drawn from a
 * PresetBrowserModel that holds the entries, side rows and filtered results. The constructor keeps
 * the state for REVERT, loads favourites, refreshes the cache (its own unless one is shared),
 * builds the model and selects a starting side row. Typing, side selection and favourite changes
 * go through applyFilter, which reruns the model's filter and picks a result row; loading,
 * deleting and reverting go through LibraryServices and then rebuildLists. The four bottom buttons
 * are painted, not components, and mouseDown hit-tests them against the buttonBounds that resized
 * computes.
 */
#include "PresetPanel.h"

#include "lookandfeel/SkinPalette.h"
#include "lookandfeel/VeskFonts.h"
#include "lookandfeel/VeskGlyphs.h"
#include "model/AppDataFolder.h"
#include "model/PresetLibrary.h"
#include "platform/Platform.h"

namespace vesk
{

using vesk::SideRowKind;

PresetPanel::PresetPanel (vesk::LibraryServices* library,
                          vesk::ParameterServices* parameters,
                          const SkinPalette* paletteToUse,
                          std::function<void()> loaded,
                          std::function<void()> save,
                          vesk::PresetLibraryCache* sharedCache)
    : VeskPanel (paletteToUse)
    , onLoaded (std::move (loaded))
    , onSave (std::move (save))
    , libraryServices (library)
    , parameterServices (parameters)
    , cache (sharedCache != nullptr ? sharedCache : &ownCache)
    , userFolderNotice (vesk::noUserFolderMessage())
{
    // Without services no model is made, and the methods below that need one return early.
    jassert (hasServices());

    // Only a cache the panel owns gets its wait and listing handler here; a shared cache is set up
    // by whoever made it.
    if (sharedCache == nullptr)
    {
        ownCache.setLibraryWait ([this]
                                 {
                                     // The services are checked at call time because dropServices
                                     // can clear them while the cache lives on.
                                     if (libraryServices != nullptr)
                                         libraryServices->waitForPresetLibrary(); });
        ownCache.setListingHandler ([this] (const juce::StringArray& paths)
                                    {
                                        if (libraryServices != nullptr)
                                            libraryServices->noteListedPresets (paths); });
    }

    if (hasServices())
    {
        // The state before any load in this panel is what REVERT later applies back.
        libraryServices->getStateInformation (revertSnapshot);
        libraryServices->loadFavourites();
        // The library is read when the browser opens (the cache waits for the factory pack), never on a timer.
        cache->refresh();
        model = std::make_unique<vesk::PresetBrowserModel> (*libraryServices, *cache);
        model->buildEntries();
        model->buildSideList();
    }

    searchBox.setTextToShowWhenEmpty (juce::String::fromUTF8 ("search\xe2\x80\xa6"),
                                      palette != nullptr ? (*palette).withAlphaByte (PaletteSlot::ink, 115) : juce::Colour (0xff808080));
    searchBox.onTextChange = [this] { applyFilter(); };
    // Return loads the selected result, or the first one when nothing is selected.
    searchBox.onReturnKey = [this]
    {
        const auto row = resultList.getSelectedRow();
        loadEntry (row >= 0 ? row : 0);
    };
    searchBox.onKey = [this] (const juce::KeyPress& key) { return navigateByKey (key); };
    VeskFonts::apply (searchBox, 12.0f);
    // Escape and Return are not consumed by the editor, so they can still reach the components
    // above it.
    searchBox.setEscapeAndReturnKeysConsumed (false);

    if (palette != nullptr)
    {
        const auto& p = *palette;
        searchBox.setColour (juce::TextEditor::textColourId, p[PaletteSlot::ink]);
        searchBox.setColour (juce::TextEditor::highlightedTextColourId, p[PaletteSlot::inkOnLight]);
        searchBox.setColour (juce::TextEditor::highlightColourId, p.withAlphaByte (PaletteSlot::ink, 64));
        searchBox.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 46));
        searchBox.setColour (juce::TextEditor::outlineColourId, p.withAlphaByte (PaletteSlot::boxOutline, 102));
        searchBox.setColour (juce::TextEditor::focusedOutlineColourId, p.withAlphaByte (PaletteSlot::highlight, 178));
        searchBox.setColour (juce::CaretComponent::caretColourId, p[PaletteSlot::ink]);
    }
    addAndMakeVisible (searchBox);

    for (auto* list : { &sideList, &resultList })
    {
        list->setOutlineThickness (0);
        // The lists never take focus, so keys stay in the search box, where navigateByKey handles
        // them.
        list->setWantsKeyboardFocus (false);
        list->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        list->setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
        addAndMakeVisible (*list);
    }

    sideList.setRowHeight (sideRowHeight);
    resultList.setRowHeight (resultRowHeight);
    sideList.setModel (&sideModel);
    resultList.setModel (&resultModel);

    const auto sideRows = model != nullptr ? (int) model->getSideRows().size() : 0;
    // The width is fixed at 560; the height comes from heightForSideRows with the side row count,
    // zero without a model.
    setSize (560, heightForSideRows (sideRows));

    if (model != nullptr)
    {
        model->setSelectedSide (model->initialSideRow());
        // The guard makes SideModel::selectedRowsChanged ignore this selection, so the filter runs
        // once below instead of also from the list.
        const juce::ScopedValueSetter<bool> guard (updatingSideSelection, true);
        sideList.updateContent();
        sideList.selectRow (model->getSelectedSide());
    }

    applyFilter();

    juce::Component::SafePointer<PresetPanel> safeThis (this);
    // Focus is taken after the constructor returns, once the panel can be showing; the SafePointer
    // covers a panel deleted before the call runs.
    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis != nullptr && safeThis->isShowing())
            safeThis->searchBox.grabKeyboardFocus();
    });
}

PresetPanel::~PresetPanel()
{
    // The list models are members of the panel, so they are detached before the lists could call
    // into them during destruction.
    sideList.setModel (nullptr);
    resultList.setModel (nullptr);
}

void PresetPanel::dropServices()
{
    libraryServices = nullptr;
    parameterServices = nullptr;
}

void PresetPanel::releaseBindings()
{
    onLoaded = nullptr;
    onSave = nullptr;
}

//==============================================================================
void PresetPanel::disarmDelete()
{
    // Any header message therefore lasts only until the next action that disarms.
    pendingDelete.clear();
    statusText.clear();
}

void PresetPanel::applyFilter()
{
    // Runs even without services, so typing still clears an armed delete and the status text.
    disarmDelete();

    if (! hasServices() || model == nullptr)
        return;

    model->applyFilter (searchBox.getText());
    resultList.deselectAllRows();
    resultList.updateContent();

    // With no search words the loaded preset's row is selected and scrolled to; with words the
    // first match is selected, so Return loads it.
    if (! model->hasSearchWords())
    {
        const auto row = model->resultRowOfEntry (model->findCurrentEntry());
        if (row >= 0)
        {
            resultList.selectRow (row);
            resultList.scrollToEnsureRowIsOnscreen (row);
        }
    }
    else if (! model->getResults().empty())
    {
        resultList.selectRow (0);
    }

    // With nothing selected the list is still scrolled back to the top of the new results.
    if (resultList.getSelectedRow() < 0 && ! model->getResults().empty())
        resultList.scrollToEnsureRowIsOnscreen (0);

    resultList.repaint();
    repaint();
}

void PresetPanel::rebuildLists()
{
    if (! hasServices() || model == nullptr)
        return;

    // Favourites and the cache are refreshed before the entries are rebuilt, because buildEntries
    // takes the user presets and their meta from the cache as it was last listed.
    libraryServices->loadFavourites();
    cache->refresh();
    model->buildEntries();
    model->buildSideList();

    {
        // buildSideList keeps the selected row by kind and label, and the guard stops that
        // reselection from running the filter twice.
        const juce::ScopedValueSetter<bool> guard (updatingSideSelection, true);
        sideList.updateContent();
        sideList.selectRow (model->getSelectedSide());
    }

    sideList.repaint();
    applyFilter();
}

void PresetPanel::selectSideRow (int row)
{
    sideList.selectRow (row);
}

void PresetPanel::selectResultRow (int row)
{
    resultList.selectRow (row);
    resultList.scrollToEnsureRowIsOnscreen (row);
}

void PresetPanel::loadEntry (int row)
{
    if (! hasServices() || model == nullptr)
        return;

    const auto* entry = model->entryAtRow (row);
    if (entry == nullptr)
        return;

    if (entry->isUser)
    {
        // A user preset is loaded by its relative path, which is what PresetEntry::name holds for
        // user entries.
        if (! libraryServices->loadUserPreset (entry->name))
        {
            // The file went away or is broken: show the library as it is now.
            rebuildLists();
            return;
        }
    }
    else
    {
        libraryServices->loadFactoryProgram (entry->factoryIndex);
    }

    // Enables REVERT and keeps it enabled until a revert or a new panel.
    loadedSinceOpen = true;
    resultList.selectRow (row);
    resultList.repaint();
    repaint();

    if (onLoaded != nullptr)
        onLoaded();
}

void PresetPanel::resultClicked (int row, int x)
{
    if (! hasServices() || model == nullptr || model->entryAtRow (row) == nullptr)
        return;

    disarmDelete();

    // A click in the first 20 pixels hits the star that paintResultRow centres in that column;
    // anything further right loads the preset.
    if (x < 20)
    {
        juce::Component::SafePointer<PresetPanel> self (this);
        // The store can finish after the panel is gone, so the callback goes through a
        // SafePointer.
        const auto stored = [self] (const UserFileWrite& result)
        {
            if (self != nullptr)
                self->favouriteStored (result);
        };

        // True only when the FAVOURITES row is selected and the results changed; then the list is
        // refiltered, otherwise only the clicked row repaints.
        if (model->toggleFavourite (row, searchBox.getText(), stored))
            applyFilter();
        else
            resultList.repaintRow (row);

        // The side counts changed either way, FAVOURITES included.
        sideList.updateContent();
        sideList.repaint();
        repaint();
        return;
    }

    resultList.selectRow (row);
    loadEntry (row);
}

void PresetPanel::favouriteStored (const UserFileWrite& result)
{
    if (! hasServices() || model == nullptr)
        return;

    // The list now follows the file (other instances' stars included); a star that could not be
    // stored is off again, and the header says why (or that it was stored without the lock).
    if (model->refreshFavourites (searchBox.getText()))
        applyFilter();

    // An empty text leaves whatever the header already showed.
    if (const auto text = favouriteStoredText (result); text.isNotEmpty())
        statusText = text;

    resultList.repaint();
    sideList.updateContent();
    sideList.repaint();
    repaint();
}

bool PresetPanel::navigateByKey (const juce::KeyPress& key)
{
    if (model == nullptr)
        return false;

    const auto mods = key.getModifiers();
    // Keys with modifiers are left to the text editor for its own editing shortcuts.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const auto code = key.getKeyCode();
    const bool searchEmpty = searchBox.getText().isEmpty();

    // Left and Right move between side rows only while the search is empty; otherwise they move
    // the caret.
    if ((code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey) && searchEmpty)
    {
        const auto rows = (int) model->getSideRows().size();
        if (rows == 0)
            return false;

        // Clamped to the ends, so Left on row 0 stays on row 0.
        const auto target = juce::jlimit (0, rows - 1, model->getSelectedSide() + (code == juce::KeyPress::leftKey ? -1 : 1));
        sideList.selectRow (target);
        sideList.scrollToEnsureRowIsOnscreen (target);
        return true;
    }

    const auto count = (int) model->getResults().size();
    if (count == 0)
        return false;

    const auto selected = resultList.getSelectedRow();
    // A page is the number of visible rows minus one, at least 1: a list 200 high with rows 20
    // high gives a page of 9.
    const auto page = juce::jmax (resultList.getHeight() / resultRowHeight - 1, 1);
    int target;

    // With no selection, Down starts at the top, Up at the bottom, Page Down at the end of the
    // first page and Page Up a page before the end; every target is clamped below.
    if (code == juce::KeyPress::downKey)
        target = selected < 0 ? 0 : selected + 1;
    else if (code == juce::KeyPress::upKey)
        target = selected < 0 ? count - 1 : selected - 1;
    else if (code == juce::KeyPress::pageDownKey)
        target = selected < 0 ? page - 1 : selected + page;
    else if (code == juce::KeyPress::pageUpKey)
        target = selected < 0 ? count - page : selected - page;
    else if (code == juce::KeyPress::homeKey && searchEmpty)
        target = 0;
    else if (code == juce::KeyPress::endKey && searchEmpty)
        target = count - 1;
    else
        return false;

    selectResultRow (juce::jlimit (0, count - 1, target));
    repaint();
    return true;
}

//==============================================================================
void PresetPanel::clickSave()
{
    disarmDelete();
    if (onSave != nullptr)
        onSave();
}

void PresetPanel::clickFolder()
{
    disarmDelete();
    if (! hasServices())
        return;

    const auto folder = vesk::ensurePresetsFolder();
    const auto problem = vesk::platform::userFolderProblem();
    // reason starts as the platform's user-folder problem or a general text;
    // openFolderInFileManager gets it by pointer and may replace it.
    juce::String reason = problem.isNotEmpty() ? problem : juce::String ("the presets folder cannot be created");

    if (! folder.isDirectory() || ! vesk::platform::openFolderInFileManager (folder, &reason))
        statusText = "Could not open the presets folder: " + reason + ".";

    repaint();
}

void PresetPanel::clickRevert()
{
    disarmDelete();

    // Nothing to undo until a preset was loaded since the panel opened or since the last revert.
    if (! hasServices() || ! loadedSinceOpen)
    {
        repaint();
        return;
    }

    // With an empty snapshot only the A/B comparison is reset and the lists rebuilt.
    if (! revertSnapshot.isEmpty())
        libraryServices->applyStateXml (revertSnapshot.getData(), (int) revertSnapshot.getSize(), vesk::StateLoadMode::host);

    libraryServices->resetAbComparison();
    loadedSinceOpen = false;
    rebuildLists();

    if (onLoaded != nullptr)
        onLoaded();
}

void PresetPanel::clickDelete()
{
    if (! hasServices() || model == nullptr)
        return;

    const auto row = resultList.getSelectedRow();

    // Factory programs, presets in folders and an invalid row cannot be deleted; clicking then
    // just disarms.
    if (! model->canDeleteRow (row))
    {
        disarmDelete();
        repaint();
        return;
    }

    const auto path = model->entryAtRow (row)->name;

    // Deleting takes two clicks on the same preset: the first arms it and DELETE shows as SURE?,
    // the second deletes; any other action between them disarms.
    if (pendingDelete != path)
    {
        pendingDelete = path;
        repaint();
        return;
    }

    disarmDelete();
    juce::String reason;

    if (libraryServices->deleteUserPreset (path, &reason))
    {
        rebuildLists();
        if (onLoaded != nullptr)
            onLoaded();
    }
    else
    {
        // The preset stays; the header says why until the next click.
        statusText = reason;
        repaint();
    }
}

void PresetPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.position;

    // The buttons are painted, so clicks on them are found here by position.
    if (buttonBounds[0].contains (pos))
        clickSave();
    else if (buttonBounds[1].contains (pos))
        clickRevert();
    else if (buttonBounds[2].contains (pos))
        clickDelete();
    else if (buttonBounds[3].contains (pos))
        clickFolder();
    else
    {
        disarmDelete();
        repaint();
    }
}

//==============================================================================
void PresetPanel::resized()
{
    // Margins of 12 at each side and 10 at top and bottom; with a 400 high panel h is 380 and the
    // lists get 380 - 46 = 334.
    const auto w = juce::jmax (0, getWidth() - 24);
    const auto h = juce::jmax (0, getHeight() - 20);
    // The side list is at most 128 wide; the search box and results start at x 150 regardless.
    const auto sideWidth = juce::jmin (w, 128);
    const auto listHeight = juce::jmax (0, h - 18 - 22 - 6);

    sideList.setBounds (12, 28, sideWidth, listHeight);
    searchBox.setBounds (150, 28, juce::jmax (0, w - 138), 22);
    resultList.setBounds (150, 56, juce::jmax (0, w - 138), juce::jmax (0, 28 + listHeight - 56));

    // The button row is painted: SAVE, REVERT, DELETE, FOLDER.
    const auto rowY = (float) getHeight() - 32.0f;
    // The buttons start after the result count text: at width 560, w is 536, x starts at 128, each
    // button is (536 - 134) / 4 = 100.5 wide, and FOLDER takes what is left up to 548, again
    // 100.5.
    auto x = 70.0f + (float) juce::jmin (w - 58, 58);
    const auto buttonWidth = (float) (w - 134) / 4.0f;
    const auto right = 12.0f + (float) w;

    for (size_t i = 0; i < 4; ++i)
    {
        // The last button fills to the right margin so rounding never leaves a gap there.
        const auto width = i == 3 ? juce::jmax (0.0f, right - x) : buttonWidth;
        buttonBounds[i] = { x, rowY, width, 22.0f };
        x += width + 6.0f;
    }
}

void PresetPanel::paint (juce::Graphics& g)
{
    if (palette == nullptr || ! hasServices() || model == nullptr)
        return;

    const auto& p = *palette;
    const auto w = juce::jmax (0, getWidth() - 24);

    g.setColour (p[PaletteSlot::ink]);
    g.setFont (VeskFonts::bold (11.0f, 0.1f));
    g.drawText ("PRESETS", juce::Rectangle<int> (12, 10, w, 18), juce::Justification::centredLeft, false);

    // The status text wins over the folder notice, and either one hides the motion lock warning.
    if (statusText.isNotEmpty() || userFolderNotice.isNotEmpty())
    {
        g.setColour (p[PaletteSlot::warning]);
        g.setFont (VeskFonts::bold (9.0f));
        g.drawText (statusText.isNotEmpty() ? statusText : userFolderNotice, juce::Rectangle<int> (80, 10, juce::jmax (0, w - 70), 18), juce::Justification::centredRight, true);
    }
    else if (model->isStoryListed() && parameterServices->isMotionLocked())
    {
        g.setColour (p.withAlphaByte (PaletteSlot::warning, 217));
        g.setFont (VeskFonts::bold (9.0f));
        g.drawText (juce::String::fromUTF8 ("MOTION LOCK ON \xe2\x80\x94 STORIES WILL NOT LOAD"), juce::Rectangle<int> (14, 10, w - 4, 18), juce::Justification::centredRight, false);
    }

    g.setColour (p.withAlphaByte (PaletteSlot::ink, 36));
    // The divider sits just right of the side list, 17 pixels past its width.
    g.fillRect ((float) juce::jmin (w, 128) + 17.0f, 28.0f, 1.0f, (float) sideList.getHeight());

    const auto rowY = getHeight() - 32;
    g.setColour (p.withAlphaByte (PaletteSlot::ink, 140));
    g.setFont (VeskFonts::plain (9.0f));
    g.drawText (juce::String ((int) model->getResults().size()) + " / " + juce::String ((int) model->getEntries().size()),
                juce::Rectangle<int> (12, rowY, juce::jmin (w, 58), 22), juce::Justification::centredLeft, false);

    const auto selectedRow = resultList.getSelectedRow();
    // canDelete is checked first, so entryAtRow is only dereferenced for a valid row.
    const bool canDelete = model->canDeleteRow (selectedRow);
    const bool armed = canDelete && pendingDelete == model->entryAtRow (selectedRow)->name;

    paintPanelButton (g, buttonBounds[0], "SAVE", true, false, p[PaletteSlot::highlight]);
    paintPanelButton (g, buttonBounds[1], "REVERT", loadedSinceOpen, false, p[PaletteSlot::highlight]);
    paintPanelButton (g, buttonBounds[2], armed ? "SURE?" : "DELETE", canDelete, armed, p[PaletteSlot::warning]);
    paintPanelButton (g, buttonBounds[3], "FOLDER", true, false, p[PaletteSlot::highlight]);
}

void PresetPanel::paintSideRow (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (palette == nullptr || model == nullptr || row < 0 || row >= (int) model->getSideRows().size())
        return;

    const auto& p = *palette;
    const auto& side = model->getSideRows()[(size_t) row];

    if (selected)
    {
        g.setColour (p.withAlphaByte (PaletteSlot::highlight, 56));
        g.fillRoundedRectangle (1.0f, 0.5f, (float) width - 2.0f, (float) height - 1.0f, 3.0f);
    }

    g.setColour (p.withAlphaByte (PaletteSlot::ink, 115));
    g.setFont (VeskFonts::plain (9.0f));
    // The count sits in the rightmost 26 pixels, and the label is cut 36 pixels short of the width
    // to leave room for it.
    g.drawText (juce::String (side.count), juce::Rectangle<int> (width - 26 + 3, 0, 20, height), juce::Justification::centredRight, false);

    const bool plainLabel = side.kind == SideRowKind::FactoryCategory || side.kind == SideRowKind::UserFolder;
    auto label = side.label;
    if (side.kind == SideRowKind::Favourites)
        label = VeskGlyphs::toString (VeskGlyphs::blackStar) + "  " + label;

    g.setColour (p.withAlpha (PaletteSlot::ink, selected ? 1.0f : 0.85f));
    VeskGlyphs::drawText (g, label, VeskFonts::font (11.0f, ! plainLabel), juce::Rectangle<int> (5, 0, juce::jmax (0, width - 36), height), juce::Justification::centredLeft, true);
}

void PresetPanel::paintResultRow (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (palette == nullptr || ! hasServices() || model == nullptr)
        return;

    const auto* entry = model->entryAtRow (row);
    if (entry == nullptr)
        return;

    const auto& p = *palette;

    if (selected)
    {
        g.setColour (p.withAlphaByte (PaletteSlot::highlight, 56));
        g.fillRoundedRectangle (1.0f, 0.5f, (float) width - 2.0f, (float) height - 1.0f, 3.0f);
    }

    const bool favourite = model->isFavourite (*entry);
    const auto starSize = 11.0f;
    g.setColour (favourite ? p[PaletteSlot::accent] : p.withAlphaByte (PaletteSlot::ink, 56));
    VeskGlyphs::drawSymbol (g, favourite ? VeskGlyphs::blackStar : VeskGlyphs::whiteStar,
                            { (20.0f - starSize) * 0.5f, ((float) height - starSize) * 0.5f, starSize, starSize });

    const auto rest = juce::jmax (0, width - 24);
    const auto rightWidth = juce::jmin (rest, 78);
    const auto rightText = model->rightTextForRow (row);

    if (rightText.isNotEmpty())
    {
        g.setColour (p.withAlphaByte (PaletteSlot::ink, 158));
        g.setFont (VeskFonts::plain (10.0f));
        g.drawText (rightText, juce::Rectangle<int> (width - rightWidth + 4, 0, juce::jmax (0, rightWidth - 8), height), juce::Justification::centredRight, true);
    }

    auto badgeX = width - rightWidth;
    const auto& tags = vesk::presetTagTable();

    // Walking the table backwards while stepping left puts the badges in table order from left to
    // right, each 22 wide with a 2 pixel gap; the name then stops 8 pixels before the leftmost
    // badge.
    for (auto it = tags.rbegin(); it != tags.rend(); ++it)
    {
        if (! it->shown || ! vesk::tagListContains (entry->tags, it->key, false))
            continue;

        badgeX -= 22;
        const auto box = juce::Rectangle<float> ((float) badgeX, 3.0f, 22.0f, (float) height - 6.0f);
        g.setColour (p.withAlphaByte (PaletteSlot::ink, 26));
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (p.withAlphaByte (PaletteSlot::ink, 153));
        g.setFont (VeskFonts::bold (9.0f));
        g.drawText (it->badge, box, juce::Justification::centred, false);
        badgeX -= 2;
    }

    // The row of the loaded preset is drawn in the accent colour, whether or not it is selected.
    const bool current = model->resultRowOfEntry (model->findCurrentEntry()) == row;
    g.setColour (current ? p[PaletteSlot::accent] : p.withAlpha (PaletteSlot::ink, selected ? 1.0f : 0.88f));
    g.setFont (VeskFonts::plain (12.0f));
    g.drawText (entry->displayName(), juce::Rectangle<int> (24, 0, juce::jmax (0, badgeX - 8 - 24), height), juce::Justification::centredLeft, true);
}

//==============================================================================
int PresetPanel::SideModel::getNumRows()
{
    return panel.model != nullptr ? (int) panel.model->getSideRows().size() : 0;
}

void PresetPanel::SideModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    panel.paintSideRow (row, g, width, height, selected);
}

void PresetPanel::SideModel::selectedRowsChanged (int row)
{
    // Selections the panel makes itself are ignored here; the panel runs the filter on its own
    // afterwards.
    if (panel.updatingSideSelection || panel.model == nullptr)
        return;

    // A deselection (row -1) counts as side row 0, and row 0 is selected again below.
    panel.model->setSelectedSide (juce::jmax (row, 0));

    if (row < 0 && getNumRows() > 0)
    {
        // There is always a side selection.
        const juce::ScopedValueSetter<bool> guard (panel.updatingSideSelection, true);
        panel.sideList.selectRow (0);
    }

    panel.applyFilter();
}

int PresetPanel::ResultModel::getNumRows()
{
    return panel.model != nullptr ? (int) panel.model->getResults().size() : 0;
}

void PresetPanel::ResultModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    panel.paintResultRow (row, g, width, height, selected);
}

void PresetPanel::ResultModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // The x position lets resultClicked tell a click on the star column from one on the name.
    panel.resultClicked (row, e.x);
}

void PresetPanel::ResultModel::returnKeyPressed (int row)
{
    panel.loadEntry (row);
}

juce::String PresetPanel::ResultModel::getTooltipForRow (int row)
{
    return panel.model != nullptr ? panel.model->tooltipForRow (row) : juce::String();
}

} // namespace vesk
