#pragma once

#include "model/PresetLibrary.h"

#include <functional>
#include <unordered_map>

namespace vesk
{

/** The user preset paths and their meta data. The listing is read again only when the
    library changed on disk since it was read (a folder of the library got a new time stamp,
    or the presets folder moved) or after markStale: a large library is not listed again on
    every use, and a name added, removed or renamed by anything else shows at the next use.
    Meta data of a file whose size and modification time did not change is not read again. */
class PresetLibraryCache
{
public:
    /** What refresh, paths and listedPaths call first: the wait for a library still being
        completed (LibraryServices::waitForPresetLibrary), set by whoever makes the cache. */
    void setLibraryWait (std::function<void()> wait) { libraryWait = std::move (wait); }

    /** What every new listing is handed to (the relative paths found, in scan order): the drop of
        the favourites of presets that are gone (LibraryServices::noteListedPresets), set by whoever
        makes the cache. */
    void setListingHandler (std::function<void (const juce::StringArray&)> handler) { listingHandler = std::move (handler); }

    /** The browser opening: lists again when the library changed, and re-reads the meta
        data of new or changed files. */
    void refresh();

    /** refresh without looking at the folders: re-reads the meta data of new or changed files
        of the listing as it is. */
    void refreshMeta();

    /** The next use lists again, whatever the time stamps say. */
    void markStale() noexcept { stale = true; }
    bool isStale() const noexcept { return stale; }

    /** Relative preset paths in scan order (listed again first when the library changed). */
    const juce::StringArray& paths();

    /** The paths of the last listing as they are (listed now only when stale): for work that
        follows a refresh() or paths() at once, such as building the browser's entries. */
    const juce::StringArray& listedPaths();

    /** Meta data of a path of the last listing (paths() or refresh()), as of the last refresh
        (read now when not known yet); empty for paths that are not listed. */
    PresetMeta meta (const juce::String& relativePath);

    /** Increases each time a new listing differs from the one before. */
    int generation() const noexcept { return listingGeneration; }

    /** The side row ("kind" as vesk::SideRowKind, and its label) and the browse keys the preset
        browser handed to the processor last, with the generation they were made from. */
    void rememberBrowseList (int sideKind, const juce::String& sideLabel, const juce::StringArray& keys);
    bool hasBrowseList() const noexcept { return browseKind >= 0; }
    int browseSideKind() const noexcept { return browseKind; }
    const juce::String& browseSideLabel() const noexcept { return browseLabel; }
    const juce::StringArray& browseKeys() const noexcept { return browseList; }
    int browseGeneration() const noexcept { return browseListGeneration; }

    /** How often the library was listed, and how many preset files had their meta data read
        so far (for checks of the caching). */
    int listings() const noexcept { return listingCount; }
    int metaReads() const noexcept { return metaReadCount; }

private:
    struct StringHash
    {
        size_t operator() (const juce::String& s) const noexcept { return s.hash(); }
    };

    struct Record
    {
        juce::File file;
        juce::int64 size = -1, modifiedNs = 0;
        PresetMeta meta;
        bool metaRead = false;
    };

    void waitForLibrary() const;
    /** Lists the library again when it is stale or changed on disk. */
    void ensureListed();
    void readMeta (Record&);

    std::function<void()> libraryWait;
    std::function<void (const juce::StringArray&)> listingHandler;
    PresetScan scan;
    juce::StringArray scanned;
    std::unordered_map<juce::String, Record, StringHash> records;
    bool stale = true;
    int listingGeneration = 0, listingCount = 0, metaReadCount = 0;

    int browseKind = -1, browseListGeneration = -1;
    juce::String browseLabel;
    juce::StringArray browseList;
};

} // namespace vesk
