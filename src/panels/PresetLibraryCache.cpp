#include "PresetLibraryCache.h"

namespace vesk
{

void PresetLibraryCache::refresh()
{
    scanned = scanPresets();
    std::map<juce::String, CachedMeta> fresh;

    for (const auto& path : scanned)
    {
        const auto file = userPresetFile (path);
        const auto size = file.getSize();
        const auto modified = file.getLastModificationTime();
        const auto known = metaByPath.find (path);

        if (known != metaByPath.end() && known->second.size == size && known->second.modified == modified)
        {
            fresh.emplace (path, known->second);
            continue;
        }

        ++metaReadCount;
        fresh.emplace (path, CachedMeta { size, modified, readPresetMeta (path) });
    }

    metaByPath = std::move (fresh);
    stale = false;
}

const juce::StringArray& PresetLibraryCache::paths()
{
    if (stale)
        refresh();

    return scanned;
}

PresetMeta PresetLibraryCache::meta (const juce::String& relativePath)
{
    if (stale)
        refresh();

    const auto found = metaByPath.find (relativePath);
    return found != metaByPath.end() ? found->second.meta : PresetMeta {};
}

} // namespace vesk
