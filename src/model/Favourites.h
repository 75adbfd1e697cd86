#pragma once

#include "TextFileLines.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_set>

namespace vesk
{

/** The favourite keys of the preset browser ("F:" + factory program name, "U:" + user
    preset path), kept in "favourites.txt" one key a line. The file is read lazily by
    isFavourite and anew before every change, so several instances see each other's edits.
    Each line is decoded on its own: a line that is not UTF-8 text is no key, matches nothing
    and is written back byte for byte. */
class FavouritesList
{
public:
    FavouritesList() = default;
    /** Replaces the list by the file's non-blank lines, unchanged and in order (copies of a
        key too). */
    void load();

    /** Writes the list to the file; false when nothing was written (the file could not be read
        whole, or the list would make a file the reader refuses). */
    bool save() const;

    bool isFavourite (bool isUser, const juce::String& name);

    /** Adds the key at the end when absent, else removes every copy of it, and saves; the other
        keys are each kept once, where they stood first. A key that could not be stored as
        one line of text (a line break, bytes that are not UTF-8 text) changes nothing. */
    void toggleFavourite (bool isUser, const juce::String& name);

    /** Removes every copy of "U:" + relativePath and saves, as toggleFavourite; writes nothing
        when the key is absent. */
    void removeUserFavourite (const juce::String& relativePath);

    /** The keys (the lines that are text), in file order. */
    juce::StringArray keys() const;
    bool isLoaded() const noexcept { return favouritesLoaded; }

    /** How many stored keys lookups have compared a key with so far (a hashed lookup
        compares with the few keys of one bucket, not with the whole list). */
    int keyComparisons() const noexcept { return comparisons; }

    /** How many lines of the list the changes (toggle, remove) have stepped over so far: each
        change takes one pass over the list, however many copies of its key the list holds. */
    long changeSteps() const noexcept { return steps; }

private:
    static juce::String makeKey (bool isUser, const juce::String& name);
    /** Replaces the list by the file's lines, leaving the lookup to the caller (load rebuilds
        it, a change builds it in its own pass). */
    void readLines();
    /** Rebuilds the lookup set from the list. */
    void rebuildLookup();
    /** Removes every copy of key and every second copy of any other key, in one pass; appends
        key when it was absent and append is set. The list is left as it was when key is absent
        and append is not set. Either way the lookup is rebuilt in the same pass. True when key
        was present. */
    bool removeKeyAndCopies (const juce::String& key, bool append);

    // Keys are UTF-8 text (isStorableLine), so their bytes are equal exactly when their
    // characters are; bytes hash and compare without decoding.
    struct KeyHash
    {
        size_t operator() (const juce::String& key) const noexcept { return std::hash<std::string_view> {}(key.toRawUTF8()); }
    };

    struct KeyEqual
    {
        int* count;
        bool operator() (const juce::String& a, const juce::String& b) const noexcept
        {
            ++*count;
            return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) == 0;
        }
    };

    using KeySet = std::unordered_set<juce::String, KeyHash, KeyEqual>;

    KeySet makeKeySet() { return KeySet { 0, KeyHash {}, KeyEqual { &comparisons } }; }

    TextFileLines lines;
    int comparisons = 0;
    long steps = 0;
    KeySet lookup = makeKeySet();
    bool favouritesLoaded = false;

    JUCE_DECLARE_NON_COPYABLE (FavouritesList)
};

} // namespace vesk
