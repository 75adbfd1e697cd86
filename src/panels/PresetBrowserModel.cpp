/*
 * Builds the data behind the preset browser: a flat list of entries (factory programs grouped by
 * category, then user presets as the library cache lists them), a side list of rows with counts,
 * and the filtered results. The calls run in order buildEntries, buildSideList, applyFilter;
 * results hold indices into entries, and every row-based query goes through results, so results
 * must be rebuilt whenever entries change. applyFilter also hands the library and the cache the
 * favourite keys of every entry the selected side row passes. Favourites are read and toggled
 * through the library, and a toggle rebuilds the side list so its counts stay current.
 */
#include "PresetBrowserModel.h"

#include "PresetLibraryCache.h"
#include "PresetStepping.h"
#include "model/AppDataFolder.h"
#include "model/PresetLibrary.h"
#include "processor/FactoryPrograms.h"
#include "processor/LibraryServices.h"

#include <unordered_map>

namespace vesk
{

namespace
{
// Lets juce::String be an unordered_map key by way of its own hash.
struct StringHash
{
    size_t operator() (const juce::String& s) const noexcept { return s.hash(); }
};
} // namespace

juce::String PresetEntry::displayName() const
{
    return presetDisplayName (isUser, name);
}

juce::String PresetEntry::folder() const
{
    // A user preset named "Pads/Warm/Glass" is in folder "Pads/Warm"; factory presets and user
    // names without a slash have none.
    return isUser && name.containsChar ('/') ? name.upToLastOccurrenceOf ("/", false, false) : juce::String();
}

const std::array<PresetTag, 4>& presetTagTable()
{
    // Only entries flagged true get a side row; "nodes" still shows in tooltips and matches
    // searches.
    static const std::array<PresetTag, 4> table { {
        { "speed", "SPD", "SPEED", true },
        { "story", "STY", "STORYBOARD", true },
        { "matrix", "MTX", "MOTION", true },
        { "nodes", "NOD", "NODES", false },
    } };
    return table;
}

bool tagListContains (const juce::String& tags, const juce::String& key, bool ignoreCase)
{
    // A key containing a comma could never equal a single item, so it is refused up front.
    if (tags.isEmpty() || key.isEmpty() || key.containsChar (','))
        return false;

    // Item by item in place: the browser asks this for every entry on every filter run.
    const auto length = key.length();

    for (int start = 0;;)
    {
        const auto end = tags.indexOfChar (start, ',');
        const auto itemEnd = end < 0 ? tags.length() : end;

        // Items must match the key exactly and are not trimmed: in "speed, story" the second item
        // is " story", which does not match "story".
        if (itemEnd - start == length)
        {
            const auto item = tags.getCharPointer() + start;
            const auto same = ignoreCase ? item.compareIgnoreCaseUpTo (key.getCharPointer(), length) == 0
                                         : item.compareUpTo (key.getCharPointer(), length) == 0;

            if (same)
                return true;
        }

        if (end < 0)
            return false;

        start = end + 1;
    }
}

juce::StringArray searchWords (const juce::String& searchText)
{
    // Runs of spaces give empty tokens, which are removed, so "  warm   pad " yields two words.
    auto words = juce::StringArray::fromTokens (searchText.trim(), " ", "");
    words.removeEmptyStrings();
    return words;
}

bool entryMatchesWords (const PresetEntry& entry, const juce::StringArray& words)
{
    // Every word must match somewhere (AND); an empty word list matches every entry. Name, pack
    // and author match on a case-insensitive substring, tags only as a whole item.
    for (const auto& word : words)
    {
        const bool found = entry.name.containsIgnoreCase (word)
                           || entry.pack.containsIgnoreCase (word)
                           || (entry.author.isNotEmpty() && entry.author.containsIgnoreCase (word))
                           || tagListContains (entry.tags, word, true);
        if (! found)
            return false;
    }

    return true;
}

juce::String presetEntryTooltip (const PresetEntry& entry)
{
    auto text = entry.name;

    // Only factory entries show their pack; a user preset's name already includes its folder.
    if (! entry.isUser)
        text << "\n"
             << entry.pack;

    if (entry.author.isNotEmpty())
        text << "\nby " << entry.author;

    juce::StringArray labels;
    for (const auto& tag : presetTagTable())
        if (tagListContains (entry.tags, tag.key, false))
            labels.add (tag.label);

    if (! labels.isEmpty())
        text << "\n"
             << labels.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 "));

    return text;
}

//==============================================================================
PresetBrowserModel::PresetBrowserModel (vesk::LibraryServices& l, PresetLibraryCache& c)
    : library (l), cache (c)
{
}

void PresetBrowserModel::buildEntries()
{
    entries.clear();
    const auto n = vesk::getNumFactoryPrograms();

    juce::StringArray categories;
    for (int i = 0; i < n; ++i)
        categories.addIfNotAlreadyThere (getFactoryProgramCategory (i), false);

    // Factory entries follow the categories in first-appearance order, and within each the
    // category's own program order.
    for (const auto& category : categories)
        for (auto i : getFactoryProgramsInCategory (category))
            entries.push_back ({ false, i, vesk::getFactoryProgramName (i), category, {}, {} });

    // The library as the caller's refresh (the browser opening) or step has just listed it.
    for (const auto& path : cache.listedPaths())
    {
        const auto meta = cache.meta (path);
        const auto folder = folderPartOfPath (path);
        // User presets inside a folder take the folder as their pack; the rest go under "User
        // Presets".
        entries.push_back ({ true, -1, path, path.containsChar ('/') && folder.isNotEmpty() ? folder : juce::String ("User Presets"), meta.author, meta.covers });
    }
}

void PresetBrowserModel::addUserFolderRows (bool packFolders)
{
    // One pass counts every folder; the rows follow the order of first appearance.
    juce::StringArray order;
    std::unordered_map<juce::String, int, StringHash> counts;

    for (const auto& entry : entries)
    {
        if (! entry.isUser)
            continue;

        const auto folder = entry.folder();

        if (folder.isEmpty())
            continue;

        // Counts hold only presets directly in that folder, not in folders below it.
        auto& count = counts[folder];

        // Every folder is counted, but only those whose pack-path test equals packFolders get a
        // row, at their first appearance.
        if (count++ == 0 && isFactoryPackPath (folder) == packFolders)
            order.add (folder);
    }

    for (const auto& folder : order)
        sideRows.push_back ({ folder, SideRowKind::UserFolder, counts[folder] });
}

void PresetBrowserModel::buildSideList()
{
    // The selection is remembered by kind and label so that it follows its row when the rebuilt
    // list shifts; if the row is gone, the old index is clamped instead.
    const bool hadSelection = selectedSide >= 0 && selectedSide < (int) sideRows.size();
    const auto remembered = hadSelection ? sideRows[(size_t) selectedSide] : SideRow {};

    sideRows.clear();
    // Row order: ALL, FAVOURITES, factory categories, pack folders, User Presets, other user
    // folders, then tags.
    sideRows.push_back ({ "ALL", SideRowKind::All, (int) entries.size() });

    int favouriteCount = 0;
    for (const auto& entry : entries)
        if (isFavourite (entry))
            ++favouriteCount;
    sideRows.push_back ({ "FAVOURITES", SideRowKind::Favourites, favouriteCount });

    juce::StringArray categories;
    for (const auto& entry : entries)
        if (! entry.isUser)
            categories.addIfNotAlreadyThere (entry.pack, false);

    for (const auto& category : categories)
    {
        int count = 0;
        for (const auto& entry : entries)
            if (! entry.isUser && entry.pack == category)
                ++count;
        sideRows.push_back ({ category, SideRowKind::FactoryCategory, count });
    }

    addUserFolderRows (true);

    int userCount = 0;
    for (const auto& entry : entries)
        if (entry.isUser)
            ++userCount;
    sideRows.push_back ({ "User Presets", SideRowKind::UserPresets, userCount });

    addUserFolderRows (false);

    for (const auto& tag : presetTagTable())
    {
        if (! tag.shown)
            continue;

        int count = 0;
        for (const auto& entry : entries)
            if (tagListContains (entry.tags, tag.key, false))
                ++count;

        // Tags no entry carries get no row.
        if (count > 0)
            sideRows.push_back ({ tag.label, SideRowKind::Tag, count });
    }

    if (hadSelection)
    {
        for (size_t i = 0; i < sideRows.size(); ++i)
        {
            if (sideRows[i].kind == remembered.kind && sideRows[i].label == remembered.label)
            {
                selectedSide = (int) i;
                break;
            }
        }
    }

    // Never empty at this point, since ALL is always added, so the index ends within the list.
    selectedSide = juce::jlimit (0, juce::jmax (0, (int) sideRows.size() - 1), selectedSide);
}

void PresetBrowserModel::setSelectedSide (int row)
{
    selectedSide = juce::jlimit (0, juce::jmax (0, (int) sideRows.size() - 1), row);
}

SideRow PresetBrowserModel::selectedSideRow() const
{
    // Falls back to an ALL row when the side list has not been built yet.
    if (sideRows.empty())
        return { "ALL", SideRowKind::All, 0 };

    return sideRows[(size_t) juce::jlimit (0, (int) sideRows.size() - 1, selectedSide)];
}

bool PresetBrowserModel::passesSideTest (const PresetEntry& entry, const SideRow& row) const
{
    switch (row.kind)
    {
        case SideRowKind::All:
            return true;
        case SideRowKind::Favourites:
            return isFavourite (entry);
        case SideRowKind::FactoryCategory:
            return ! entry.isUser && entry.pack == row.label;
        case SideRowKind::UserPresets:
            return entry.isUser;
        case SideRowKind::UserFolder:
            return entry.isUser && entry.folder() == row.label;
        case SideRowKind::Tag:
            // A tag row's label is mapped back to its tag key to test the entry.
            for (const auto& tag : presetTagTable())
                if (row.label == tag.label)
                    return tagListContains (entry.tags, tag.key, false);
            return false;
    }

    return false;
}

void PresetBrowserModel::applyFilter (const juce::String& searchText)
{
    const auto side = selectedSideRow();
    const auto words = searchWords (searchText);

    results.clear();
    // Set when any listed result carries the "story" tag.
    storyListed = false;
    searchActive = ! words.isEmpty();
    juce::StringArray browseKeys;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];

        if (! passesSideTest (entry, side))
            continue;

        // The browse list follows the side row only; the search words do not narrow it.
        browseKeys.add (entry.isUser ? userFavouriteKey (entry.name) : factoryFavouriteKey (entry.factoryIndex));

        if (! entryMatchesWords (entry, words))
            continue;

        results.push_back ((int) i);
        if (tagListContains (entry.tags, "story", false))
            storyListed = true;
    }

    library.setPresetBrowseList (browseKeys);
    cache.rememberBrowseList ((int) side.kind, side.label, browseKeys);
}

int PresetBrowserModel::findCurrentEntry() const
{
    // Preset kind 1 means the current preset is a user preset, found by name; otherwise the
    // current factory program is found by index.
    if (library.getPresetKind() == 1)
    {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].isUser && entries[i].name == library.getPresetUser())
                return (int) i;

        return -1;
    }

    const auto program = library.getCurrentProgram();
    for (size_t i = 0; i < entries.size(); ++i)
        if (! entries[i].isUser && entries[i].factoryIndex == program)
            return (int) i;

    return -1;
}

int PresetBrowserModel::resultRowOfEntry (int entryIndex) const
{
    if (entryIndex < 0)
        return -1;

    // Linear scan of the results, -1 when the entry is filtered out.
    for (size_t row = 0; row < results.size(); ++row)
        if (results[row] == entryIndex)
            return (int) row;

    return -1;
}

// Opens on the current preset's category or folder row; a user preset without a folder row falls
// to User Presets, and anything else to row 0, ALL.
int PresetBrowserModel::initialSideRow() const
{
    const auto current = findCurrentEntry();
    const bool userCurrent = library.getPresetKind() == 1;

    if (current >= 0)
    {
        const auto& entry = entries[(size_t) current];
        const auto wantedKind = userCurrent ? SideRowKind::UserFolder : SideRowKind::FactoryCategory;
        const auto wantedLabel = userCurrent ? entry.folder() : entry.pack;

        if (wantedLabel.isNotEmpty())
            for (size_t i = 0; i < sideRows.size(); ++i)
                if (sideRows[i].kind == wantedKind && sideRows[i].label == wantedLabel)
                    return (int) i;
    }

    if (userCurrent)
        for (size_t i = 0; i < sideRows.size(); ++i)
            if (sideRows[i].kind == SideRowKind::UserPresets)
                return (int) i;

    return 0;
}

const PresetEntry* PresetBrowserModel::entryAtRow (int row) const
{
    if (row < 0 || row >= (int) results.size())
        return nullptr;

    return &entries[(size_t) results[(size_t) row]];
}

juce::String PresetBrowserModel::tooltipForRow (int row) const
{
    const auto* entry = entryAtRow (row);
    return entry != nullptr ? presetEntryTooltip (*entry) : juce::String();
}

juce::String PresetBrowserModel::rightTextForRow (int row) const
{
    const auto* entry = entryAtRow (row);
    if (entry == nullptr)
        return {};

    if (entry->author.isNotEmpty())
        return entry->author;

    const auto kind = selectedSideRow().kind;
    // The pack is shown only in lists that mix packs; in a category or folder row it would repeat
    // the row's name.
    if (kind == SideRowKind::All || kind == SideRowKind::Favourites || kind == SideRowKind::UserPresets)
        return entry->pack;

    return {};
}

bool PresetBrowserModel::canDeleteRow (int row) const
{
    const auto* entry = entryAtRow (row);
    // Only top-level user presets, whose names contain no slash, can be deleted from the list.
    return entry != nullptr && entry->isUser && ! entry->name.containsChar ('/');
}

bool PresetBrowserModel::isFavourite (const PresetEntry& entry) const
{
    return library.isFavourite (entry.isUser, entry.name);
}

// Returns whether the results were refiltered, which happens only while the favourites row is
// selected.
bool PresetBrowserModel::toggleFavourite (int row, const juce::String& searchText, LibraryServices::UserFileDone done)
{
    const auto* entry = entryAtRow (row);
    if (entry == nullptr)
        return false;

    // Only this one change is made to the file, so other instances' edits are kept.
    library.toggleFavourite (entry->isUser, entry->name, std::move (done));
    return refreshFavourites (searchText);
}

bool PresetBrowserModel::refreshFavourites (const juce::String& searchText)
{
    // The side list is rebuilt because the favourites count changes; other lists' membership does
    // not depend on favourites, so they are not refiltered.
    buildSideList();

    if (selectedSideRow().kind != SideRowKind::Favourites)
        return false;

    applyFilter (searchText);
    return true;
}

// Empty when the favourite was saved under the settings lock; otherwise the failure or the reason
// the lock was not held.
juce::String favouriteStoredText (const UserFileWrite& result)
{
    if (! result.saved)
        return "Favourite not saved: " + result.failure + ".";

    if (result.unlockedReason.isNotEmpty())
        return "Favourite saved without the settings lock: " + result.unlockedReason + ".";

    return {};
}

} // namespace vesk
