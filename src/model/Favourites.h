#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{

/** The favourite keys of the preset browser ("F:" + factory program name, "U:" + user
    preset path), kept in "favourites.txt" one key a line. The file is read lazily by
    isFavourite and anew before every change, so several instances see each other's edits. */
class FavouritesList
{
public:
    /** Replaces the list by the file's non-blank lines, unchanged and in order. */
    void load();

    /** Writes the list to the file; false when nothing was written. */
    bool save() const;

    bool isFavourite (bool isUser, const juce::String& name);
    void toggleFavourite (bool isUser, const juce::String& name);
    void removeUserFavourite (const juce::String& relativePath);

    const juce::StringArray& keys() const noexcept { return favourites; }
    bool isLoaded() const noexcept { return favouritesLoaded; }

private:
    static juce::String makeKey (bool isUser, const juce::String& name);

    juce::StringArray favourites;
    bool favouritesLoaded = false;
};

} // namespace vesk
