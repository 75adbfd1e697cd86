#include "platform/FileLock.h"

#include <algorithm>
#include <chrono>
#include <thread>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vesk::platform
{

namespace
{
std::timed_mutex& processFileLock()
{
    static std::timed_mutex lock;
    return lock;
}

/** Sleeps between two tries for a lock that another process holds: briefly at first (the holders
    hold it for one small read and write), longer later. */
void pauseBeforeRetry (int attempt)
{
    std::this_thread::sleep_for (std::chrono::microseconds (std::min (100 << std::min (attempt, 5), 2000)));
}

#if ! JUCE_WINDOWS
/** How long a holder of this process leaves the lock file free before it locks it again: longer
    than the longest pause between two tries of a waiter (pauseBeforeRetry), so that a process
    whose changes follow one another closely never shuts the others out. */
constexpr auto handOverPause = std::chrono::microseconds (3000);

/** When this process last let the lock file go; only touched while the process's lock is held. */
std::chrono::steady_clock::time_point lastFileRelease;
#endif

#if ! JUCE_WINDOWS
using Deadline = std::chrono::steady_clock::time_point;

/** Locks fd exclusively, trying again until the deadline while another holder has it: held, busy,
    or unavailable (no locks here). */
FileLockState lockDescriptor (int fd, Deadline deadline, int& attempt)
{
    for (;; ++attempt)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return FileLockState::held;

        if (errno == EINTR)
            continue;

        if (errno != EWOULDBLOCK)
            return FileLockState::unavailable;

        if (std::chrono::steady_clock::now() >= deadline)
            return FileLockState::busy;

        pauseBeforeRetry (attempt);
    }
}

/** Opens (makes when missing) and locks the regular file at path; its descriptor goes to locked
    when held. */
FileLockState lockRegularFile (const std::string& path, Deadline deadline, int& attempt, int& locked)
{
    for (;;)
    {
        struct stat existing
        {
        };

        // Only a regular file is opened (a device may act on an open); a link is not followed.
        if (::lstat (path.c_str(), &existing) == 0 && ! S_ISREG (existing.st_mode))
            return FileLockState::notAFile;

        int fd = -1;

        do
            fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
        while (fd < 0 && errno == EINTR);

        if (fd < 0)
            return errno == ELOOP ? FileLockState::notAFile : FileLockState::unavailable; // ELOOP: a link put there meanwhile

        struct stat opened
        {
        };

        if (::fstat (fd, &opened) != 0 || ! S_ISREG (opened.st_mode))
        {
            const auto regular = S_ISREG (opened.st_mode) || opened.st_mode == 0;
            ::close (fd);
            return regular ? FileLockState::unavailable : FileLockState::notAFile;
        }

        const auto state = lockDescriptor (fd, deadline, attempt);

        if (state != FileLockState::held)
        {
            ::close (fd);
            return state;
        }

        // The file locked must still be the lock file: one removed or replaced meanwhile is no
        // longer what the others lock.
        struct stat atPath
        {
        };

        if (::lstat (path.c_str(), &atPath) == 0 && atPath.st_dev == opened.st_dev && atPath.st_ino == opened.st_ino)
        {
            locked = fd;
            return FileLockState::held;
        }

        ::close (fd);

        if (std::chrono::steady_clock::now() >= deadline)
            return FileLockState::busy;
    }
}
#endif
} // namespace

ScopedFileLock::ScopedFileLock (const juce::File& lockFile, int maxWaitMilliseconds)
    : processLock (processFileLock(), std::defer_lock)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (std::max (0, maxWaitMilliseconds));

    if (! processLock.try_lock_until (deadline))
    {
        state = FileLockState::busy;
        return;
    }

    state = FileLockState::unavailable;

    if (lockFile.getFullPathName().isEmpty())
        return;

#if JUCE_WINDOWS
    const auto h = ::CreateFileW (lockFile.getFullPathName().toWideCharPointer(),
                                  GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr,
                                  OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr);

    if (h == INVALID_HANDLE_VALUE)
        return;

    for (int attempt = 0;; ++attempt)
    {
        OVERLAPPED whole {};

        if (::LockFileEx (h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole))
        {
            handle = h;
            state = FileLockState::held;
            return;
        }

        if (::GetLastError() != ERROR_LOCK_VIOLATION)
            break; // no locks on this file system

        if (std::chrono::steady_clock::now() >= deadline)
        {
            state = FileLockState::busy;
            break;
        }

        pauseBeforeRetry (attempt);
    }

    ::CloseHandle (h);
#else
    if (const auto sinceRelease = std::chrono::steady_clock::now() - lastFileRelease; sinceRelease < handOverPause)
        std::this_thread::sleep_for (handOverPause - sinceRelease);

    int attempt = 0;
    state = lockRegularFile (lockFile.getFullPathName().toStdString(), deadline, attempt, descriptor);

    // The folder too, once the file is held. A lock file removed while it is held lets a later
    // holder make and lock a new one while this one still works (the check above comes too late
    // for that); the folder stays, so every holder of the file waits there as well. Where folders
    // take no locks, the file's lock is all there is.
    if (state == FileLockState::held)
    {
        const auto folder = ::open (lockFile.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (folder >= 0)
        {
            const auto folderState = lockDescriptor (folder, deadline, attempt);

            if (folderState == FileLockState::held)
            {
                folderDescriptor = folder;
            }
            else
            {
                ::close (folder);

                if (folderState == FileLockState::busy)
                {
                    ::close (descriptor);
                    descriptor = -1;
                    state = FileLockState::busy;
                }
            }
        }
    }
#endif

    // Nothing but the process's own lock would be held while busy: let that go too.
    if (state == FileLockState::busy)
        processLock.unlock();
}

ScopedFileLock::~ScopedFileLock()
{
#if JUCE_WINDOWS
    if (handle != nullptr)
    {
        OVERLAPPED whole {};
        ::UnlockFileEx (handle, 0, 1, 0, &whole);
        ::CloseHandle (handle);
    }
#else
    // Closing the only descriptor of an open file releases its lock.
    if (folderDescriptor >= 0)
        ::close (folderDescriptor);

    if (descriptor >= 0)
    {
        ::close (descriptor);
        lastFileRelease = std::chrono::steady_clock::now();
    }
#endif
}

} // namespace vesk::platform
