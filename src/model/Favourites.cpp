#include "Favourites.h"

#include "AppDataFolder.h"
#include "PresetLibrary.h"
#include "SafeFileWriter.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace vesk
{

juce::String FavouritesList::makeKey (bool isUser, const juce::String& name)
{
    return (isUser ? "U:" : "F:") + name;
}

namespace
{
/** The non-blank lines of the favourites file; false when it exists but cannot be read. */
bool readFavouritesLines (const juce::File& file, TextFileLines& out)
{
    out.clear();
    TextFileLines read;

    if (file.getFullPathName().isEmpty() || ! readRewritableLines (file, maxFavouritesFileBytes, read))
        return false;

    out.reserve (read.size());

    for (auto& line : read)
        if (! line.isText() || line.text.trim().isNotEmpty())
            out.push_back (std::move (line));

    return true;
}

bool isUserKey (const juce::String& key)
{
    return key.startsWith ("U:");
}

/** True while the user preset a "U:" key names exists as a file. */
bool userPresetExists (const juce::String& key)
{
    const auto file = userPresetFile (key.substring (2));
    return file.getFullPathName().isNotEmpty() && file.existsAsFile();
}
} // namespace

void FavouritesList::load()
{
    readFileLines();
    rebuildList();
}

void FavouritesList::readFileLines()
{
    readFavouritesLines (favouritesFile(), fileLines);
    favouritesLoaded = true;
}

void FavouritesList::rebuildList()
{
    lines = fileLines;

    // Each change rebuilds the lookup in its own pass; without one it is built here.
    for (const auto& p : pending)
        applyChange (lines, p.change, steps, lookup);

    if (! pending.empty())
        return;

    lookup.clear();
    lookup.reserve (lines.size());

    for (const auto& line : lines)
        if (line.isText())
            lookup.insert (line.text);
}

namespace
{
bool sameLines (const TextFileLines& a, const TextFileLines& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].isText() != b[i].isText()
            || (a[i].isText() ? std::strcmp (a[i].text.toRawUTF8(), b[i].text.toRawUTF8()) != 0 : a[i].undecodedBytes != b[i].undecodedBytes))
            return false;

    return true;
}

bool holdsKey (const TextFileLines& lines, const juce::String& key)
{
    const auto* keyBytes = key.toRawUTF8();

    for (const auto& line : lines)
        if (line.isText() && std::strcmp (line.text.toRawUTF8(), keyBytes) == 0)
            return true;

    return false;
}
} // namespace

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

bool FavouritesList::applyChange (TextFileLines& target, const FavouriteChange& change, long& stepCount, KeySet& keysAfter)
{
    keysAfter.clear();
    keysAfter.reserve (target.size() + 1);
    TextFileLines kept;
    kept.reserve (target.size() + 1);
    const auto* keyBytes = change.key.toRawUTF8();
    bool present = false;

    // The keys of gone presets, when that is the change.
    const auto dropsGone = ! change.goneKeys.isEmpty();
    int unused = 0;
    auto gone = makeKeySet (unused);

    for (const auto& key : change.goneKeys)
        gone.insert (key);

    // Copied, not moved: a change that changes nothing leaves the lines as they were.
    for (const auto& line : target)
    {
        ++stepCount;

        if (! line.isText())
            kept.push_back (line);
        else if (dropsGone ? gone.count (line.text) > 0 : std::strcmp (line.text.toRawUTF8(), keyBytes) == 0)
            present = true;
        else if (keysAfter.insert (line.text).second)
            kept.push_back (line);
    }

    if (dropsGone)
    {
        if (! present)
            return false;

        target = std::move (kept);
        return true;
    }

    if (present == change.present)
    {
        if (present)
            keysAfter.insert (change.key);

        return false;
    }

    if (change.present)
    {
        kept.push_back ({ change.key, {} });
        keysAfter.insert (change.key);
    }

    target = std::move (kept);
    return true;
}

UserFileWrite FavouritesList::storeChange (const FavouriteChange& change, TextFileLines& fileLines, bool& fileRead)
{
    fileLines.clear();
    fileRead = false;
    const auto dropsGone = ! change.goneKeys.isEmpty();

    if (! dropsGone && ! isStorableLine (change.key))
        return UserFileWrite::failed ("a favourite cannot hold a line break or bytes that are not text");

    if (! ensureAppDataFolder())
        return UserFileWrite::failed ("the settings folder cannot be made");

    // The file is read again under the lock and only this one change is made to it, so no
    // instance or process writes back a list read before another's change.
    const ScopedUserFilesLock lock;

    if (! lock.mayChange())
        return UserFileWrite::failed (ScopedUserFilesLock::busyReason());

    const auto file = favouritesFile();

    // A link is followed to the file it leads to (writeLinesAtomically); one that leads to no file
    // is refused, saying so.
    if (const auto problem = linkedFileProblem (file); problem.isNotEmpty())
        return UserFileWrite::failed ("\"favourites.txt\" is " + problem);

    if (! readFavouritesLines (file, fileLines) || ! mayRewriteFile (file))
    {
        fileLines.clear();
        return UserFileWrite::failed ("\"favourites.txt\" cannot be read");
    }

    fileRead = true;

    // Whether a preset exists is asked here, under the lock: a delete moves the file away first
    // and then drops the star under the lock, so a star given after the move would stay for good.
    auto applied = change;

    if (dropsGone)
    {
        applied.goneKeys.clear();

        if (presetsFolder().isDirectory())
            for (const auto& key : change.goneKeys)
                if (isUserKey (key) && ! userPresetExists (key))
                    applied.goneKeys.add (key);

        if (applied.goneKeys.isEmpty())
            return UserFileWrite::done();
    }
    else if (change.present && isUserKey (change.key) && ! userPresetExists (change.key))
    {
        return UserFileWrite::failed ("\"" + change.key.substring (2) + "\" is no longer in the presets folder");
    }

    auto changed = fileLines;
    int unused = 0;
    auto keys = makeKeySet (unused);
    long passSteps = 0;

    if (! applyChange (changed, applied, passSteps, keys))
        return UserFileWrite::done (lock.unlockedReason());

    juce::String reason;

    if (! writeLinesAtomically (file, changed, maxFavouritesFileBytes, &reason))
        return UserFileWrite::failed (reason);

    fileLines = std::move (changed);
    return UserFileWrite::done (lock.unlockedReason());
}

void FavouritesList::setChangeRunner (UserFileChangeRunner newRunner)
{
    runner = std::move (newRunner);
}

void FavouritesList::beginChange (const FavouriteChange& change, std::function<void (const UserFileWrite&)> done)
{
    const auto id = nextChangeId++;
    pending.push_back ({ id, change });
    applyChange (lines, change, steps, lookup);

    // What the store step hands to the finish step; the store step touches nothing of the list,
    // which may be gone (with its processor) before it runs.
    struct Outcome
    {
        UserFileWrite write;
        TextFileLines fileLines;
        bool fileRead = false;
    };

    auto outcome = std::make_shared<Outcome>();

    auto store = [change, outcome]
    { outcome->write = storeChange (change, outcome->fileLines, outcome->fileRead); };

    auto finish = [this, id, outcome, done = std::move (done)]
    {
        pending.erase (std::remove_if (pending.begin(), pending.end(), [id] (const PendingChange& p)
                                       { return p.id == id; }),
                       pending.end());

        if (outcome->fileRead)
            fileLines = std::move (outcome->fileLines);

        // Usually the file is now what the list shows already.
        if (! pending.empty() || ! sameLines (fileLines, lines))
            rebuildList();

        if (done != nullptr)
            done (outcome->write);
    };

    if (runner != nullptr)
        runner (std::move (store), std::move (finish));
    else
        runUserFileChangeHere (std::move (store), std::move (finish));
}

void FavouritesList::toggleFavourite (bool isUser, const juce::String& name, std::function<void (const UserFileWrite&)> done)
{
    const auto key = makeKey (isUser, name);

    if (! isStorableLine (key))
    {
        if (done != nullptr)
            done (UserFileWrite::failed ("a favourite cannot hold a line break or bytes that are not text"));

        return;
    }

    // The key flips as the list shows it; a list not shown yet is read first (its lookup is made
    // by the change's own pass).
    bool present = false;

    if (favouritesLoaded)
    {
        present = lookup.count (key) > 0;
    }
    else
    {
        readFileLines();
        lines = fileLines;
        present = holdsKey (lines, key);
    }

    beginChange ({ key, ! present, {} }, std::move (done));
}

void FavouritesList::removeUserFavourite (const juce::String& relativePath, std::function<void (const UserFileWrite&)> done)
{
    const auto key = makeKey (true, relativePath);

    if (! isStorableLine (key))
    {
        if (done != nullptr)
            done (UserFileWrite::failed ("a favourite cannot hold a line break or bytes that are not text"));

        return;
    }

    if (! favouritesLoaded)
    {
        readFileLines();
        lines = fileLines;
    }

    beginChange ({ key, false, {} }, std::move (done));
}

void FavouritesList::forgetGonePresets (const juce::StringArray& listedPaths)
{
    // An empty listing of a folder that is not there says nothing about the presets.
    if (! presetsFolder().isDirectory())
        return;

    if (! favouritesLoaded)
        load();

    std::unordered_set<juce::String, KeyHash> listed;
    listed.reserve ((size_t) listedPaths.size());

    for (const auto& path : listedPaths)
        listed.insert (path);

    std::unordered_set<juce::String, KeyHash> seen;
    juce::StringArray gone;

    for (const auto& line : lines)
        if (line.isText() && isUserKey (line.text) && listed.count (line.text.substring (2)) == 0 && seen.insert (line.text).second)
            gone.add (line.text);

    if (! gone.isEmpty())
        beginChange ({ {}, false, gone }, {});
}

} // namespace vesk
