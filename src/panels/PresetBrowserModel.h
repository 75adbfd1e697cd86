#pragma once

#include <juce_core/juce_core.h>
#include "processor/LibraryServices.h"

#include <array>
#include <vector>

namespace vesk
{

class PresetLibraryCache;

/** One row of the preset browser: a factory program or a user preset file. */
struct PresetEntry
{
    bool isUser = false;
    int factoryIndex = -1;
    juce::String name; // program name, or the relative path of a user preset
    juce::String pack; // program category, or the user preset's folder ("User Presets" at the top)
    juce::String author;
    juce::String tags; // comma list of tag keys

    /** The name the list shows (presetDisplayName). */
    juce::String displayName() const;
    /** The part of a user preset's path before its last '/' (empty at the top). */
    juce::String folder() const;
};

enum class SideRowKind
{
    All = 0,
    Favourites,
    FactoryCategory,
    UserPresets,
    UserFolder,
    Tag
};

struct SideRow
{
    juce::String label;
    SideRowKind kind = SideRowKind::All;
    int count = 0;
};

struct PresetTag
{
    const char* key;
    const char* badge;
    const char* label;
    bool shown;
};

/** speed / story / matrix (shown as side rows and badges) and nodes (tooltips only). */
const std::array<PresetTag, 4>& presetTagTable();

/** Whether one item of a comma-separated tag list equals key (exactly or ignoring case). */
bool tagListContains (const juce::String& tags, const juce::String& key, bool ignoreCase);

/** The search text trimmed and split at spaces, empty items dropped. */
juce::StringArray searchWords (const juce::String& searchText);

/** Every word occurs (ignoring case) in the name, pack or author, or equals a tag. */
bool entryMatchesWords (const PresetEntry&, const juce::StringArray& words);

/** The row tooltip: name, pack (factory), "by" author, tag labels. */
juce::String presetEntryTooltip (const PresetEntry&);

/** The data side of the preset browser: entries, side rows with counts, the filter and
    the browse list it hands to the library services. No components; the browser panel shows it. */
class PresetBrowserModel
{
public:
    PresetBrowserModel (vesk::LibraryServices&, PresetLibraryCache&);

    /** Factory programs grouped by category, then the user presets with their meta data as the
        cache listed them last (the caller refreshes the cache first). */
    void buildEntries();
    /** Rebuilds the side rows, keeping the selected row by kind and label when it remains. */
    void buildSideList();
    /** Rebuilds the results and the library's browse list for the side row and the search text. */
    void applyFilter (const juce::String& searchText);

    /** The entry that is loaded, or -1. */
    int findCurrentEntry() const;
    /** The result row showing an entry, or -1. */
    int resultRowOfEntry (int entryIndex) const;
    /** The side row to start on: the current preset's folder or category, else User Presets or ALL. */
    int initialSideRow() const;

    void setSelectedSide (int row);
    int getSelectedSide() const noexcept { return selectedSide; }
    /** The selected side row, or an ALL row when there are none. */
    SideRow selectedSideRow() const;

    const std::vector<PresetEntry>& getEntries() const noexcept { return entries; }
    const std::vector<SideRow>& getSideRows() const noexcept { return sideRows; }
    const std::vector<int>& getResults() const noexcept { return results; }
    bool isStoryListed() const noexcept { return storyListed; }
    /** True when the last filter ran with search words. */
    bool hasSearchWords() const noexcept { return searchActive; }

    /** The entry of a result row, or null for an invalid row. */
    const PresetEntry* entryAtRow (int row) const;
    juce::String tooltipForRow (int row) const;
    /** The text at the right of a result row: the author, else the pack in ALL, FAVOURITES and User Presets. */
    juce::String rightTextForRow (int row) const;
    /** A top-level user preset can be deleted; presets in folders (packs included) cannot. */
    bool canDeleteRow (int row) const;

    bool isFavourite (const PresetEntry&) const;
    /** Stars or unstars a result row and rebuilds the side counts. True when the results
        changed (the FAVOURITES row is selected and the filter ran again). done (when given) is
        told later how storing the star ended (LibraryServices::toggleFavourite). */
    bool toggleFavourite (int row, const juce::String& searchText, LibraryServices::UserFileDone done = {});
    /** Rebuilds the side counts, and the results when the FAVOURITES row is selected (then
        true), after the favourites changed. */
    bool refreshFavourites (const juce::String& searchText);

private:
    void addUserFolderRows (bool packFolders);
    bool passesSideTest (const PresetEntry&, const SideRow&) const;

    vesk::LibraryServices& library;
    PresetLibraryCache& cache;

    std::vector<PresetEntry> entries;
    std::vector<SideRow> sideRows;
    std::vector<int> results;
    int selectedSide = 0;
    bool storyListed = false;
    bool searchActive = false;
};

/** The browser's header line when a star could not be stored, or was stored without the
    settings lock; empty when there is nothing to say. */
juce::String favouriteStoredText (const UserFileWrite& result);

} // namespace vesk
