#include "Favourites.h"

#include "AppDataFolder.h"
#include "SafeFileWriter.h"

#include <cstring>

namespace vesk
{

juce::String FavouritesList::makeKey (bool isUser, const juce::String& name)
{
    return (isUser ? "U:" : "F:") + name;
}

void FavouritesList::load()
{
    readLines();
    rebuildLookup();
}

void FavouritesList::readLines()
{
    lines.clear();
    const auto file = favouritesFile();
    TextFileLines read;

    if (file.getFullPathName().isNotEmpty() && readRewritableLines (file, maxFavouritesFileBytes, read))
    {
        lines.reserve (read.size());

        for (auto& line : read)
            if (! line.isText() || line.text.trim().isNotEmpty())
                lines.push_back (std::move (line));
    }

    favouritesLoaded = true;
}

void FavouritesList::rebuildLookup()
{
    lookup.clear();
    lookup.reserve (lines.size());

    for (const auto& line : lines)
        if (line.isText())
            lookup.insert (line.text);
}

bool FavouritesList::save() const
{
    if (! ensureAppDataFolder())
        return false;

    // A file that could not be read whole is not replaced by the part of it the list holds.
    const auto file = favouritesFile();

    if (! mayRewriteFile (file))
        return false;

    return writeLinesAtomically (file, lines, maxFavouritesFileBytes);
}

juce::StringArray FavouritesList::keys() const
{
    juce::StringArray result;
    result.ensureStorageAllocated ((int) lines.size());

    for (const auto& line : lines)
        if (line.isText())
            result.add (line.text);

    return result;
}

bool FavouritesList::isFavourite (bool isUser, const juce::String& name)
{
    if (! favouritesLoaded)
        load();

    // Bytes that are not text could still compare equal to a key, character by character.
    const auto key = makeKey (isUser, name);
    return isStorableLine (key) && lookup.count (key) > 0;
}

bool FavouritesList::removeKeyAndCopies (const juce::String& key, bool append)
{
    auto seen = makeKeySet();
    seen.reserve (lines.size() + 1);
    TextFileLines kept;
    kept.reserve (lines.size() + 1);
    const auto* keyBytes = key.toRawUTF8();
    bool present = false;

    // Copied, not moved: a removal of an absent key leaves the list as it was read.
    for (const auto& line : lines)
    {
        ++steps;

        if (! line.isText())
            kept.push_back (line);
        else if (std::strcmp (line.text.toRawUTF8(), keyBytes) == 0)
            present = true;
        else if (seen.insert (line.text).second)
            kept.push_back (line);
    }

    if (append && ! present)
    {
        kept.push_back ({ key, {} });
        seen.insert (key);
    }

    if (append || present)
        lines = std::move (kept);

    // Every text line but key: the lookup of the list either way.
    lookup = std::move (seen);
    return present;
}

void FavouritesList::toggleFavourite (bool isUser, const juce::String& name)
{
    const auto key = makeKey (isUser, name);

    if (! isStorableLine (key))
        return;

    readLines();
    removeKeyAndCopies (key, true);
    save();
}

void FavouritesList::removeUserFavourite (const juce::String& relativePath)
{
    const auto key = makeKey (true, relativePath);

    if (! isStorableLine (key))
        return;

    readLines();

    if (removeKeyAndCopies (key, false))
        save();
}

} // namespace vesk
