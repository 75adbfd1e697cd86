#pragma once

#include "platform/FileLock.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace vesk
{

/** The lock file of the files in the application-data folder that are read, changed and replaced
    by several instances and processes ("ui.settings", "favourites.txt"): ".lock" in that folder. */
juce::File userFilesLockFile();

/** How long a change waits for another holder of that lock. */
constexpr int userFilesLockWaitMilliseconds = 2000;

/** Holds the lock of the user's shared files for one read, change and replace (platform::
    ScopedFileLock on userFilesLockFile). Made once the application-data folder exists. When the
    lock file cannot be made or locked the change goes ahead unlocked (mayChange), guarded only
    against the other threads of this process; when another holder keeps the lock too long it
    does not (failureReason). */
class ScopedUserFilesLock
{
public:
    ScopedUserFilesLock();

    bool mayChange() const noexcept { return lock.getState() != platform::FileLockState::busy; }

    /** Why a change may not go ahead, as a reason in lower case. */
    static juce::String busyReason() { return "another Vesk holds the settings lock"; }

private:
    platform::ScopedFileLock lock;
};

/** How storing a change of a user file ended: saved (also when the file held the change already),
    or not, with the reason in lower case ("permission denied"). */
struct UserFileWrite
{
    bool saved = false;
    juce::String failure;

    static UserFileWrite done() { return { true, {} }; }
    static UserFileWrite failed (const juce::String& reason) { return { false, reason }; }
};

/** Runs a change of a user file in two steps: store (read, change and replace under the lock)
    and then finish (take in the result). The default runs both at once, here; a processor runs
    store on its worker thread and finish on the message thread, and only while it lives. */
using UserFileChangeRunner = std::function<void (std::function<void()> store, std::function<void()> finish)>;

/** Runs store, then finish, at once. */
void runUserFileChangeHere (std::function<void()> store, std::function<void()> finish);

} // namespace vesk
