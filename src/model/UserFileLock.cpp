#include "UserFileLock.h"

#include "AppDataFolder.h"

namespace vesk
{

juce::File userFilesLockFile()
{
    const auto folder = appDataFolder();
    return folder.getFullPathName().isEmpty() ? juce::File() : folder.getChildFile (".lock");
}

ScopedUserFilesLock::ScopedUserFilesLock()
    : lock (userFilesLockFile(), userFilesLockWaitMilliseconds)
{
}

void runUserFileChangeHere (std::function<void()> store, std::function<void()> finish)
{
    if (store != nullptr)
        store();

    if (finish != nullptr)
        finish();
}

} // namespace vesk
