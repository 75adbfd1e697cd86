/*
 * Ties one instance to the user library. At construction the factory pack install is queued
 * through an AsyncUpdater that later starts it on its own thread, and calls that read or delete
 * presets first wait for it. File changes (favourites, skin, author) go through runChange, which
 * posts the store step to the shared serial worker and sends the finish step back to the message
 * thread. A shared token, reset in the destructor, lets finish steps that arrive after the object
 * is gone be dropped. The destructor then waits for the pack install, so its thread never outlives
 * this object.
 */
#include "UserLibrary.h"

#include "model/PresetLibrary.h"
#include "model/PresetPackInstaller.h"
#include "model/UserSettings.h"
#include "platform/StartupTrace.h"
#include "platform/WorkerThread.h"

#include <chrono>

namespace vesk
{

namespace
{
void installPresetPacksAndTrace()
{
    installPresetPacks();
    // Marks the point after installPresetPacks returns.
    platform::traceStartup ("pack-installed");
}
} // namespace

UserLibrary::UserLibrary()
    : worker (platform::SerialWorker::shared())
{
    // Queued rather than started here, so construction returns at once; handleAsyncUpdate starts
    // it later on the message thread.
    packInstall.triggerAsyncUpdate();
    // Favourites route their writes through runChange, so they share the worker queue and the
    // dropped-result rule with the other changes.
    favourites.setChangeRunner ([this] (std::function<void()> store, std::function<void()> finish)
                                { runChange (std::move (store), std::move (finish)); });
}

UserLibrary::~UserLibrary()
{
    // Reset first, so any finish still queued on the message thread finds the weak pointer expired
    // and skips; only then is the pack waited for.
    resultsWanted.reset();
    packInstall.waitUntilDone();
}

juce::StringArray UserLibrary::scanPresets()
{
    // Scanning before the pack is in place would miss its presets.
    waitForPack();
    auto paths = vesk::scanPresets();
    favourites.forgetGonePresets (paths);
    return paths;
}

bool UserLibrary::deletePreset (const juce::String& relativePath, juce::String* failureReason)
{
    waitForPack();
    return vesk::deleteUserPreset (relativePath, favourites, failureReason);
}

void UserLibrary::toggleFavourite (bool isUser, const juce::String& name, Done done)
{
    favourites.toggleFavourite (isUser, name, std::move (done));
}

void UserLibrary::storeSkinIndex (int skinId, Done done)
{
    // Shared so the store step on the worker and the finish step on the message thread see the
    // same object; the store writes it before the finish is posted.
    auto result = std::make_shared<UserFileWrite>();

    runChange ([skinId, result]
               { *result = storeSkinSetting (skinId); },
               [result, done = std::move (done)]
               {
                   if (done != nullptr)
                       done (*result); });
}

void UserLibrary::setDefaultAuthor (const juce::String& author)
{
    authorForNewSaves = cleanedAuthorName (author);
    authorSet = true;
    // The cached value is set before posting, so defaultAuthor returns it at once even while the
    // store is still queued.
    runChange ([cleaned = authorForNewSaves]
               { vesk::setDefaultAuthor (cleaned); },
               {});
}

juce::String UserLibrary::defaultAuthor() const
{
    // Until setDefaultAuthor runs in this instance, the stored author is read again on each call.
    return authorSet ? authorForNewSaves : getDefaultAuthor();
}

void UserLibrary::waitForChanges()
{
    worker->waitUntilIdle();
}

void UserLibrary::runChange (std::function<void()> store, std::function<void()> finish)
{
    // The store step holds nothing of this object: it still runs when the object is gone (the
    // worker's last holder waits for it). The result goes back to the message thread, and is
    // dropped there once the object is gone. The change is marked with the moment it was made,
    // so that it does not wait for a lock whose wait ran out after that.
    std::weak_ptr<bool> wanted = resultsWanted;
    const auto madeAt = std::chrono::steady_clock::now();

    worker->post ([store = std::move (store), finish = std::move (finish), wanted, madeAt]() mutable
                  {
                      // A null store skips the change scope, but a finish still runs.
                      if (store != nullptr)
                      {
                          const ScopedUserFileChange change (madeAt);
                          store();
                      }

                      // Without a finish, nothing is posted back to the message thread.
                      if (finish == nullptr)
                          return;

                      juce::MessageManager::callAsync ([finish = std::move (finish), wanted]
                                                       {
                                                           // Runs the finish only while resultsWanted still
                                                           // lives; once the destructor has reset it, the lock
                                                           // gives null and the result is dropped.
                                                           if (wanted.lock() != nullptr)
                                                               finish(); }); });
}

//==============================================================================
UserLibrary::PackInstall::~PackInstall()
{
    waitUntilDone();
}

void UserLibrary::PackInstall::handleAsyncUpdate()
{
    // Guards against a second start, for example after waitUntilDone already ran the install
    // inline.
    if (started)
        return;

    started = true;
    thread = platform::startThreadOrRunHere (installPresetPacksAndTrace);
}

void UserLibrary::PackInstall::waitUntilDone()
{
    // Cancelling first keeps handleAsyncUpdate from starting a thread after an inline run.
    cancelPendingUpdate();

    // If the update never fired, the install runs synchronously here instead.
    if (! started)
    {
        started = true;
        installPresetPacksAndTrace();
    }
    else if (thread.joinable())
    {
        // After the join the thread is no longer joinable, so later calls return at once.
        thread.join();
    }
}

} // namespace vesk
