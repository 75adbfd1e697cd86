#pragma once

#include <juce_core/juce_core.h>

#include <unordered_set>

namespace vesk
{

/** The favourite keys of the preset browser ("F:" + factory program name, "U:" + user
    preset path), kept in "favourites.txt" one key a line. The file is read lazily by
    isFavourite and anew before every change, so several instances see each other's edits. */
class FavouritesList
{
public:
    FavouritesList() = default;
    /** Replaces the list by the file's non-blank lines, unchanged and in order. */
    void load();

    /** Writes the list to the file; false when nothing was written. */
    bool save() const;

    bool isFavourite (bool isUser, const juce::String& name);
    void toggleFavourite (bool isUser, const juce::String& name);
    void removeUserFavourite (const juce::String& relativePath);

    const juce::StringArray& keys() const noexcept { return favourites; }
    bool isLoaded() const noexcept { return favouritesLoaded; }

    /** How many stored keys lookups have compared a key with so far (a hashed lookup
        compares with the few keys of one bucket, not with the whole list). */
    int keyComparisons() const noexcept { return comparisons; }

private:
    static juce::String makeKey (bool isUser, const juce::String& name);
    /** Rebuilds the lookup set from the list; called after every change of the list. */
    void rebuildLookup();

    struct KeyHash
    {
        size_t operator() (const juce::String& key) const noexcept { return key.hash(); }
    };

    struct KeyEqual
    {
        int* count;
        bool operator() (const juce::String& a, const juce::String& b) const noexcept
        {
            ++*count;
            return a == b;
        }
    };

    juce::StringArray favourites;
    int comparisons = 0;
    std::unordered_set<juce::String, KeyHash, KeyEqual> lookup { 0, KeyHash {}, KeyEqual { &comparisons } };
    bool favouritesLoaded = false;

    JUCE_DECLARE_NON_COPYABLE (FavouritesList)
};

} // namespace vesk
