/*
 * Keeps the user preset listing and each file's meta data between uses. ensureListed scans again
 * only when marked stale, when the presets folder differs from the one scanned, or when
 * isListingCurrent rejects the last scan; records whose path still maps to the same file carry
 * over with their meta. refresh waits for the library, lists, then re-reads meta only for files
 * whose size or modification time changed, while meta() reads a listed path lazily.
 * listingGeneration rises only when the scanned paths differ, and rememberBrowseList stamps the
 * browse list with it.
 */
#include "PresetLibraryCache.h"

namespace vesk
{

void PresetLibraryCache::waitForLibrary() const
{
    if (libraryWait != nullptr)
        libraryWait();
}

void PresetLibraryCache::ensureListed()
{
    if (! stale && presetsFolder() == scan.listing.folder && isListingCurrent (scan.listing))
        return;

    scan = scanPresetFiles();
    ++listingCount;
    stale = false;

    juce::StringArray listed;
    std::unordered_map<juce::String, Record, StringHash> kept;
    kept.reserve (scan.presets.size());

    for (const auto& preset : scan.presets)
    {
        listed.add (preset.relativePath);
        auto known = records.find (preset.relativePath);

        // A record, with its meta, survives only when the path still maps to the same file;
        // otherwise it starts unread with size -1, so the next refreshMeta or meta() reads it.
        if (known != records.end() && known->second.file == preset.file)
            kept.emplace (preset.relativePath, std::move (known->second));
        else
            kept.emplace (preset.relativePath, Record { preset.file, -1, 0, {}, false });
    }

    // Paths that are no longer listed drop out here, since only scanned paths went into kept.
    records = std::move (kept);

    // A rescan that finds the same paths in the same order leaves the generation as it was.
    if (listed != scanned)
    {
        scanned = std::move (listed);
        ++listingGeneration;
    }

    // The handler gets every listing made, whether or not it changed.
    if (listingHandler != nullptr)
        listingHandler (scanned);
}

void PresetLibraryCache::readMeta (Record& record)
{
    // Size and time are taken before the file is read, so refreshMeta compares against the state
    // this read was based on.
    fileSizeAndTime (record.file, record.size, record.modifiedNs);
    ++metaReadCount;
    record.meta = readPresetMetaOfFile (record.file);
    record.metaRead = true;
}

void PresetLibraryCache::refresh()
{
    waitForLibrary();
    ensureListed();
    refreshMeta();
}

void PresetLibraryCache::refreshMeta()
{
    for (auto& [path, record] : records)
    {
        juce::int64 size = -1, modifiedNs = 0;
        fileSizeAndTime (record.file, size, modifiedNs);

        // Any difference in size or time, or a record never read, causes a fresh read.
        if (! record.metaRead || record.size != size || record.modifiedNs != modifiedNs)
            readMeta (record);
    }
}

const juce::StringArray& PresetLibraryCache::paths()
{
    waitForLibrary();
    ensureListed();
    return scanned;
}

const juce::StringArray& PresetLibraryCache::listedPaths()
{
    waitForLibrary();

    // Unlike paths(), a listing that is not stale is not checked against the disk here.
    if (stale)
        ensureListed();

    return scanned;
}

PresetMeta PresetLibraryCache::meta (const juce::String& relativePath)
{
    // The listing as it was when paths() or refresh() last looked: the browser asks this for
    // every entry it builds from that listing.
    const auto found = records.find (relativePath);

    if (found == records.end())
        return {};

    if (! found->second.metaRead)
        readMeta (found->second);

    return found->second.meta;
}

void PresetLibraryCache::rememberBrowseList (int sideKind, const juce::String& sideLabel, const juce::StringArray& keys)
{
    browseKind = sideKind;
    browseLabel = sideLabel;
    browseList = keys;
    browseListGeneration = listingGeneration;
}

} // namespace vesk
