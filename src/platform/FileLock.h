#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace vesk::platform
{

/** How taking a ScopedFileLock ended. */
enum class FileLockState
{
    held, // the lock file is locked until the ScopedFileLock goes
    unavailable, // the lock file cannot be made or locked (a folder that cannot be written, a file
    // system without locks): only the process's own lock is held
    notAFile, // something other than a regular file is in the lock file's place (a folder, a
    // named pipe, a link): only the process's own lock is held
    busy // another holder kept it for longer than the wait: nothing is held
};

/** An advisory lock that every thread and process takes around a read, change and replace of a
    file that several of them change. The lock is on a lock file of its own, never on the file
    changed (a replace would leave a waiter holding the lock of a file nobody uses any more), and
    the lock file is never replaced or removed. Each lock opens it anew (made when missing, a link
    or anything but a regular file in its place is not opened), so that two threads of one process
    exclude each other as two processes do; a lock of the process is taken first, so its threads
    wait for each other there and not on the file. One lock at a time per thread.

    A lock file removed (or replaced) by someone else would let the next holder lock a new file
    while the old one is still held: once locked, the file opened must still be the one at the
    path, or it is opened and locked again, within the same wait; and while the file is held,
    its folder is locked too (where folders take locks), which a removal leaves in place.

    On a lock file that cannot be made or locked (unavailable, notAFile) the caller may go ahead:
    only the process's own lock is held then, which keeps the changes of one process whole. */
class ScopedFileLock
{
public:
    /** Waits at most maxWaitMilliseconds for the lock. */
    ScopedFileLock (const juce::File& lockFile, int maxWaitMilliseconds);
    ~ScopedFileLock();

    FileLockState getState() const noexcept { return state; }

private:
    std::unique_lock<std::timed_mutex> processLock;
    FileLockState state = FileLockState::unavailable;
#if JUCE_WINDOWS
    void* handle = nullptr;
#else
    int descriptor = -1, folderDescriptor = -1;
#endif

    JUCE_DECLARE_NON_COPYABLE (ScopedFileLock)
};

} // namespace vesk::platform
