#pragma once

#include "model/PresetLibrary.h"

#include <map>

namespace vesk
{

/** The user preset paths and their meta data, read from disk only when asked to refresh
    (the browser opening) or after something marked them stale (a save, a delete, a load).
    Meta data of a file whose size and modification time did not change is not read again. */
class PresetLibraryCache
{
public:
    /** Scans the presets folder now, re-reading meta data only of new or changed files. */
    void refresh();

    /** The next use of paths() or meta() scans again. */
    void markStale() noexcept { stale = true; }
    bool isStale() const noexcept { return stale; }

    /** Relative preset paths in scan order (refreshed first when stale). */
    const juce::StringArray& paths();

    /** Meta data of a scanned path (refreshed first when stale); empty for unknown paths. */
    PresetMeta meta (const juce::String& relativePath);

    /** How many preset files had their meta data read so far (for checks of the caching). */
    int metaReads() const noexcept { return metaReadCount; }

private:
    struct CachedMeta
    {
        juce::int64 size = -1;
        juce::Time modified;
        PresetMeta meta;
    };

    juce::StringArray scanned;
    std::map<juce::String, CachedMeta> metaByPath;
    bool stale = true;
    int metaReadCount = 0;
};

} // namespace vesk
