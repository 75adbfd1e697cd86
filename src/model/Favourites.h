#pragma once

#include "TextFileLines.h"
#include "UserFileLock.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vesk
{

/** One change of the favourites: the key made present or absent; or, with goneKeys, the "U:" keys
    of presets a listing did not find made absent (key empty), each only when its preset is found
    gone as the change is stored. */
struct FavouriteChange
{
    juce::String key;
    bool present = false;
    juce::StringArray goneKeys;
};

/** The favourite keys of the preset browser ("F:" + factory program name, "U:" + user
    preset path), kept in "favourites.txt" one key a line. The file is read lazily by
    isFavourite and by load. Each line is decoded on its own: a line that is not UTF-8 text is
    no key, matches nothing and is written back byte for byte.

    A change (toggle, remove) shows in the list at once and is stored as that one change: the
    file is read again under the lock of the user's shared files, the key set present or absent,
    and the file replaced (storeChange), so several instances and processes keep each other's
    changes. Then the list is the file as that left it, with the changes still being stored on
    top; a change that could not be stored is gone from it again. How the two steps run is the
    change runner's business (at once by default; a processor stores on its worker thread). */
class FavouritesList
{
public:
    FavouritesList() = default;

    /** Replaces the list by the file's non-blank lines, unchanged and in order (copies of a
        key too), with the changes still being stored applied. A plain read, without the lock. */
    void load();

    bool isFavourite (bool isUser, const juce::String& name);

    /** Flips the key as the list shows it (loading the file first when it is not loaded): an
        absent key is added at the end, a present one removed (every copy); the other keys are
        each kept once, where they stood first. done (when given) receives how storing it ended,
        after the list has taken that in. A key that could not be stored as one line of text
        (a line break, bytes that are not UTF-8 text) changes nothing; done then says so. */
    void toggleFavourite (bool isUser, const juce::String& name, std::function<void (const UserFileWrite&)> done = {});

    /** Makes "U:" + relativePath absent, as toggleFavourite; the file is not written when the
        key is absent from it. */
    void removeUserFavourite (const juce::String& relativePath, std::function<void (const UserFileWrite&)> done = {});

    /** Drops the stars of presets that are gone, after a listing of the presets folder found the
        relative paths listed: every "U:" key of a path not listed is made absent, as one change,
        where its preset is still gone when the change is stored (a preset saved meanwhile keeps its
        star). Nothing when every starred preset is listed, or when there is no presets folder. */
    void forgetGonePresets (const juce::StringArray& listedPaths);

    /** How changes are stored from now on (runUserFileChangeHere when none is set). */
    void setChangeRunner (UserFileChangeRunner runner);

    /** Stores one change in "favourites.txt": under the lock of the user's shared files, reads the
        file, applies the change as toggleFavourite describes and replaces the file when that
        changed it. A "U:" key is made present only while its preset exists (userPresetFile), and
        a key of goneKeys made absent only while its preset does not: a preset moved to the trash
        by another instance gets no star, and one saved again keeps its star. A "favourites.txt"
        that is a link stays one (writeLinesAtomically); a link to anything but a file is refused.
        fileLines receives the file's lines as they are afterwards, and fileRead whether it could
        be read at all. Any thread; may wait for the lock. */
    static UserFileWrite storeChange (const FavouriteChange& change, TextFileLines& fileLines, bool& fileRead);

    /** The keys (the lines that are text), in file order. */
    juce::StringArray keys() const;
    bool isLoaded() const noexcept { return favouritesLoaded; }

    /** How many changes are being stored. */
    int pendingChanges() const noexcept { return (int) pending.size(); }

    /** How many stored keys lookups have compared a key with so far (a hashed lookup
        compares with the few keys of one bucket, not with the whole list). */
    int keyComparisons() const noexcept { return comparisons; }

    /** How many lines of the list the changes (toggle, remove) have stepped over so far: each
        change takes one pass over the list, however many copies of its key the list holds. */
    long changeSteps() const noexcept { return steps; }

private:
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

    struct PendingChange
    {
        juce::uint64 id = 0;
        FavouriteChange change;
    };

    static juce::String makeKey (bool isUser, const juce::String& name);
    static KeySet makeKeySet (int& counter) { return KeySet { 0, KeyHash {}, KeyEqual { &counter } }; }

    /** Applies a change to target in one pass: the key made present (at the end) or absent, and,
        when that changes the lines, every second copy of any other text key dropped. keysAfter
        receives the text keys of the lines afterwards. True when the lines changed. */
    static bool applyChange (TextFileLines& target, const FavouriteChange& change, long& stepCount, KeySet& keysAfter);

    /** Reads the file's lines into fileLines (a plain read, without the lock). */
    void readFileLines();
    /** The list: fileLines with the pending changes applied, and its lookup. */
    void rebuildList();
    /** Shows the change at once and hands it to the runner. */
    void beginChange (const FavouriteChange& change, std::function<void (const UserFileWrite&)> done);

    TextFileLines fileLines; // the file as last read or written
    TextFileLines lines; // what the list shows
    std::vector<PendingChange> pending;
    juce::uint64 nextChangeId = 1;
    UserFileChangeRunner runner;
    int comparisons = 0;
    long steps = 0;
    KeySet lookup = makeKeySet (comparisons);
    bool favouritesLoaded = false;

    JUCE_DECLARE_NON_COPYABLE (FavouritesList)
};

} // namespace vesk
