#include "Favourites.h"

#include "AppDataFolder.h"
#include "SafeFileWriter.h"

namespace vesk
{

juce::String FavouritesList::makeKey (bool isUser, const juce::String& name)
{
    return (isUser ? "U:" : "F:") + name;
}

void FavouritesList::load()
{
    favourites.clear();

    const auto file = favouritesFile();
    juce::String text;

    if (file.getFullPathName().isNotEmpty() && readRewritableTextFile (file, maxFavouritesFileBytes, text))
    {
        auto lines = splitLines (text);
        text = {};

        for (const auto& line : lines)
            if (line.trim().isNotEmpty())
                favourites.add (line);
    }

    rebuildLookup();
    favouritesLoaded = true;
}

void FavouritesList::rebuildLookup()
{
    lookup.clear();
    lookup.reserve ((size_t) favourites.size());

    for (const auto& key : favourites)
        lookup.insert (key);
}

bool FavouritesList::save() const
{
    if (! ensureAppDataFolder())
        return false;

    // A file that could not be read whole is not replaced by the part of it the list holds.
    const auto file = favouritesFile();

    if (! mayRewriteFile (file))
        return false;

    return writeTextFileAtomically (file, favourites.joinIntoString ("\r\n"));
}

bool FavouritesList::isFavourite (bool isUser, const juce::String& name)
{
    if (! favouritesLoaded)
        load();

    return lookup.count (makeKey (isUser, name)) > 0;
}

void FavouritesList::toggleFavourite (bool isUser, const juce::String& name)
{
    load();
    const auto key = makeKey (isUser, name);

    if (favourites.contains (key))
        favourites.removeString (key);
    else
        favourites.add (key);

    rebuildLookup();
    save();
}

void FavouritesList::removeUserFavourite (const juce::String& relativePath)
{
    load();
    const auto key = makeKey (true, relativePath);

    if (favourites.contains (key))
    {
        favourites.removeString (key);
        rebuildLookup();
        save();
    }
}

} // namespace vesk
