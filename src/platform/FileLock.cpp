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
    const auto path = lockFile.getFullPathName().toStdString();
    struct stat existing
    {
    };

    // Only a regular file is opened (a device may act on an open); a link is not followed.
    if (::lstat (path.c_str(), &existing) == 0 && ! S_ISREG (existing.st_mode))
        return;

    int fd = -1;

    do
        fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
        return;

    struct stat opened
    {
    };

    if (::fstat (fd, &opened) != 0 || ! S_ISREG (opened.st_mode))
    {
        ::close (fd);
        return;
    }

    for (int attempt = 0;; ++attempt)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            descriptor = fd;
            state = FileLockState::held;
            return;
        }

        if (errno == EINTR)
            continue;

        if (errno != EWOULDBLOCK)
            break; // no locks on this file system

        if (std::chrono::steady_clock::now() >= deadline)
        {
            state = FileLockState::busy;
            break;
        }

        pauseBeforeRetry (attempt);
    }

    ::close (fd);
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
    // Closing the only descriptor of this open file releases the lock.
    if (descriptor >= 0)
        ::close (descriptor);
#endif
}

} // namespace vesk::platform
