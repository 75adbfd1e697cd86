#pragma once

#include "UserFileWrite.h"
#include "platform/FileLock.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <optional>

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
    against the other threads of this process, and says so when something else is in the lock
    file's place (unlockedReason); when another holder keeps the lock too long it does not
    (busyReason).

    A wait that runs out holds up every change queued behind it: the changes made before it ran
    out (ScopedUserFileChange) try the lock once and do not wait again. */
class ScopedUserFilesLock
{
public:
    ScopedUserFilesLock();

    bool mayChange() const noexcept { return lock.getState() != platform::FileLockState::busy; }

    /** Why a change goes ahead without the lock other processes take ("\".lock\" in the settings
        folder is not a file"); empty while it holds it, and on a file system without locks,
        where no more can be had. */
    juce::String unlockedReason() const;

    /** Why a change may not go ahead, as a reason in lower case. */
    static juce::String busyReason() { return "another program holds the settings lock"; }

private:
    const int waitMilliseconds;
    platform::ScopedFileLock lock;
};

/** Marks the change of a user file that this thread stores, for the object's lifetime, as made at
    madeAt: once a wait for the lock of the user's files has run out after that moment, its lock
    is tried once, without waiting (ScopedUserFilesLock). */
class ScopedUserFileChange
{
public:
    explicit ScopedUserFileChange (std::chrono::steady_clock::time_point madeAt);
    ~ScopedUserFileChange();

private:
    std::optional<std::chrono::steady_clock::time_point> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedUserFileChange)
};

/** Runs a change of a user file in two steps: store (read, change and replace under the lock)
    and then finish (take in the result). The default runs both at once, here; a processor runs
    store on its worker thread and finish on the message thread, and only while it lives. */
using UserFileChangeRunner = std::function<void (std::function<void()> store, std::function<void()> finish)>;

/** Runs store, then finish, at once. */
void runUserFileChangeHere (std::function<void()> store, std::function<void()> finish);

} // namespace vesk
