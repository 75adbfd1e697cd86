#pragma once

#include "model/Favourites.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <thread>

namespace vesk
{

namespace platform
{
class SerialWorker;
}

/** One instance's side of the user's library folder: the factory pack, installed on a thread of its
    own; the favourites; the stored skin and default author; the preset browse list. Changes of the
    user's files run on the process's worker thread, and their results come back to the message
    thread while this object lives. Message thread. */
class UserLibrary
{
public:
    /** How a change ended: stored (perhaps without the lock other processes take), or not and why. */
    using Done = std::function<void (const UserFileWrite& result)>;

    /** Orders the pack installation from the message thread, just after the caller returns. */
    UserLibrary();
    /** Drops the results still to come, stores what is queued (the worker's last holder waits for
        it; a lock another program holds keeps that to one wait) and installs the pack here when
        its thread has not started. */
    ~UserLibrary();

    /** Returns once the factory pack is in place (or could not be installed); installs it here when
        its thread has not started. */
    void waitForPack() const { packInstall.waitUntilDone(); }
    /** Relative paths of the user presets, sorted (after the pack); the favourites of presets that
        are gone are dropped (forgetGonePresets). */
    juce::StringArray scanPresets();
    /** Moves a user preset to the recycle bin and forgets its favourite (after the pack). */
    bool deletePreset (const juce::String& relativePath, juce::String* failureReason);

    void loadFavourites() { favourites.load(); }
    bool isFavourite (bool isUser, const juce::String& name) { return favourites.isFavourite (isUser, name); }
    /** Shown at once; stored in the background (a change that could not be stored is gone again). */
    void toggleFavourite (bool isUser, const juce::String& name, Done done);
    void removeUserFavourite (const juce::String& relativePath) { favourites.removeUserFavourite (relativePath); }
    /** Drops the favourites of presets a listing did not find that are still gone when the change
        is stored (FavouritesList::forgetGonePresets), in the background. */
    void forgetGonePresets (const juce::StringArray& listedPaths) { favourites.forgetGonePresets (listedPaths); }

    /** Stores the skin later editors start with, in the background. */
    void storeSkinIndex (int skinId, Done done);

    /** Presets saved from now on carry the author (cleaned); stored in the background. */
    void setDefaultAuthor (const juce::String& author);
    /** The author set last in this instance, else the stored one. */
    juce::String defaultAuthor() const;
    /** The author set in this instance for saves, or nullptr (the stored one applies). */
    const juce::String* authorForSaves() const noexcept { return authorSet ? &authorForNewSaves : nullptr; }

    /** Returns once every change posted so far is stored (results reach the message thread later). */
    void waitForChanges();

    /** Browse keys of the presets the preset browser listed last, in its order; never saved. */
    const juce::StringArray& getBrowseList() const noexcept { return browseList; }
    void setBrowseList (const juce::StringArray& keys) { browseList = keys; }
    void clearBrowseList() { browseList.clear(); }

private:
    void runChange (std::function<void()> store, std::function<void()> finish);

    /** The pack installation: started from the message thread just after construction, not inside
        it (no block needs it, and neither the host nor an editor's first paint waits for a first
        start's writes). The thread touches nothing of this object. */
    struct PackInstall : juce::AsyncUpdater
    {
        ~PackInstall() override;
        void handleAsyncUpdate() override;
        void waitUntilDone();

        bool started = false;
        std::thread thread;
    };

    mutable PackInstall packInstall;
    FavouritesList favourites;
    juce::StringArray browseList;
    juce::String authorForNewSaves;
    bool authorSet = false;
    std::shared_ptr<platform::SerialWorker> worker;
    // Results of changes reach the message thread while this token lives.
    std::shared_ptr<bool> resultsWanted = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (UserLibrary)
};

} // namespace vesk
