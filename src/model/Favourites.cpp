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

    if (file.getFullPathName().isNotEmpty() && readTextFileCapped (file, maxLibraryFileBytes, text))
        for (const auto& line : splitLines (text))
            if (line.trim().isNotEmpty())
                favourites.add (line);

    favouritesLoaded = true;
}

bool FavouritesList::save() const
{
    if (! ensureAppDataFolder())
        return false;

    return writeTextFileAtomically (favouritesFile(), favourites.joinIntoString ("\r\n"));
}

bool FavouritesList::isFavourite (bool isUser, const juce::String& name)
{
    if (! favouritesLoaded)
        load();

    return favourites.contains (makeKey (isUser, name));
}

void FavouritesList::toggleFavourite (bool isUser, const juce::String& name)
{
    load();
    const auto key = makeKey (isUser, name);

    if (favourites.contains (key))
        favourites.removeString (key);
    else
        favourites.add (key);

    save();
}

void FavouritesList::removeUserFavourite (const juce::String& relativePath)
{
    load();
    const auto key = makeKey (true, relativePath);

    if (favourites.contains (key))
    {
        favourites.removeString (key);
        save();
    }
}

} // namespace vesk
