#include "UserFileLock.h"

#include "AppDataFolder.h"

#include <atomic>

namespace vesk
{

namespace
{
using Clock = std::chrono::steady_clock;

/** When a wait for the lock last ran out (nanoseconds of the steady clock; 0 before any). */
std::atomic<Clock::rep> lastWaitRanOut { 0 };

/** When the change this thread stores was made, while one is marked. */
thread_local std::optional<Clock::time_point> changeMadeAt;

int waitForThisThreadsChange()
{
    const auto ranOut = lastWaitRanOut.load();

    // A change made before a wait ran out would only wait as long again, behind that one.
    if (changeMadeAt.has_value() && ranOut != 0 && changeMadeAt->time_since_epoch().count() <= ranOut)
        return 0;

    return userFilesLockWaitMilliseconds;
}
} // namespace

juce::File userFilesLockFile()
{
    const auto folder = appDataFolder();
    return folder.getFullPathName().isEmpty() ? juce::File() : folder.getChildFile (".lock");
}

ScopedUserFilesLock::ScopedUserFilesLock()
    : waitMilliseconds (waitForThisThreadsChange())
    , lock (userFilesLockFile(), waitMilliseconds)
{
    if (lock.getState() == platform::FileLockState::busy && waitMilliseconds > 0)
    {
        const auto now = Clock::now().time_since_epoch().count();
        auto previous = lastWaitRanOut.load();

        while (previous < now && ! lastWaitRanOut.compare_exchange_weak (previous, now))
        {
        }
    }
}

juce::String ScopedUserFilesLock::unlockedReason() const
{
    if (lock.getState() == platform::FileLockState::notAFile)
        return "\".lock\" in the settings folder is not a file";

    return {};
}

ScopedUserFileChange::ScopedUserFileChange (std::chrono::steady_clock::time_point madeAt)
    : previous (changeMadeAt)
{
    changeMadeAt = madeAt;
}

ScopedUserFileChange::~ScopedUserFileChange()
{
    changeMadeAt = previous;
}

void runUserFileChangeHere (std::function<void()> store, std::function<void()> finish)
{
    if (store != nullptr)
        store();

    if (finish != nullptr)
        finish();
}

} // namespace vesk
