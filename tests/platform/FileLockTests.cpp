#include "platform/FileLock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using vesk::platform::FileLockState;
using vesk::platform::ScopedFileLock;

namespace
{
/** What the helper's "count" mode does: count times, under the lock, the file's number + 1 with a
    plain read and a write in place. */
void countUnderLock (const juce::File& file, const juce::File& lockFile, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const ScopedFileLock lock (lockFile, 20000);
        ASSERT_EQ (lock.getState(), FileLockState::held);
        const auto value = file.loadFileAsString().getIntValue();
        auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "w");
        ASSERT_NE (out, nullptr);
        std::fprintf (out, "%d", value + 1);
        std::fclose (out);
    }
}
} // namespace

TEST (FileLock, TwoProcessesAndTwoThreadsCountingUnderItLoseNoStep)
{
    vesk::test::ScopedTempFolder tmp;
    const auto counter = tmp.folder().getChildFile ("counter");
    const auto lockFile = tmp.folder().getChildFile (".lock");
    const auto go = tmp.folder().getChildFile ("go");
    ASSERT_TRUE (counter.replaceWithText ("0"));

    std::vector<std::unique_ptr<juce::ChildProcess>> processes;

    for (int i = 0; i < 2; ++i)
    {
        processes.push_back (std::make_unique<juce::ChildProcess>());
        ASSERT_TRUE (processes.back()->start (juce::StringArray { VESK_USER_FILES_HELPER, "count", go.getFullPathName(), counter.getFullPathName(), lockFile.getFullPathName(), "300" }, 0));
    }

    ASSERT_TRUE (go.create());
    std::thread other (countUnderLock, counter, lockFile, 300);
    countUnderLock (counter, lockFile, 300);
    other.join();

    for (auto& process : processes)
    {
        ASSERT_TRUE (process->waitForProcessToFinish (120000));
        EXPECT_EQ (process->getExitCode(), 0u);
    }

    EXPECT_EQ (counter.loadFileAsString(), "1200");

    // The lock file is left in place, never replaced.
    EXPECT_TRUE (lockFile.existsAsFile());
}

TEST (FileLock, AProcessTakingItAgainAndAgainLeavesTheOthersTheirTurn)
{
    // Another process takes the lock back to back for seconds; each wait here gets it well within
    // its time, not only by the luck of a try landing between two of the other's holds.
    vesk::test::ScopedTempFolder tmp;
    const auto lockFile = tmp.folder().getChildFile (".lock");
    const auto go = tmp.folder().getChildFile ("go");
    juce::ChildProcess churner;
    ASSERT_TRUE (churner.start (juce::StringArray { VESK_USER_FILES_HELPER, "churn", go.getFullPathName(), lockFile.getFullPathName(), "4000" }, 0));
    ASSERT_TRUE (go.create());
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    int held = 0;

    for (int i = 0; i < 6; ++i)
    {
        const ScopedFileLock lock (lockFile, 200);
        held += lock.getState() == FileLockState::held ? 1 : 0;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    EXPECT_EQ (held, 6);
    ASSERT_TRUE (churner.waitForProcessToFinish (120000));
    EXPECT_EQ (churner.getExitCode(), 0u);
}

TEST (FileLock, EachLockOpensItsOwnDescriptorSoAnotherHolderInTheProcessExcludesIt)
{
    vesk::test::ScopedTempFolder tmp;
    const auto lockFile = tmp.folder().getChildFile (".lock");

    // A holder that is not a ScopedFileLock of this process (as another process would be).
    const auto fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::flock (fd, LOCK_EX), 0);

    {
        const ScopedFileLock lock (lockFile, 100);
        EXPECT_EQ (lock.getState(), FileLockState::busy);
    }

    // Busy holds nothing: the process lock is free for the next one.
    std::thread releaser ([fd]
                          {
                              std::this_thread::sleep_for (std::chrono::milliseconds (100));
                              ::close (fd); });

    {
        const ScopedFileLock lock (lockFile, 5000);
        EXPECT_EQ (lock.getState(), FileLockState::held);
    }

    releaser.join();
}

TEST (FileLock, ALockFileThatCannotBeMadeLeavesTheProcessLockOnlyAndSaysWhatIsInItsPlace)
{
    vesk::test::ScopedTempFolder tmp;
    const auto folder = tmp.folder();
    const auto elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.replaceWithText ("kept"));
    ASSERT_TRUE (folder.getChildFile ("folder.lock").createDirectory());
    ASSERT_TRUE (elsewhere.createSymbolicLink (folder.getChildFile ("link.lock"), true));
    ASSERT_TRUE (folder.getChildFile ("missing").createSymbolicLink (folder.getChildFile ("dangling.lock"), true));
    ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe.lock").getFullPathName().toRawUTF8(), 0600), 0);

    const struct
    {
        const char* name;
        FileLockState state;
    } cases[] = {
        { "missing/x.lock", FileLockState::unavailable }, // its folder is missing
        { "folder.lock", FileLockState::notAFile },
        { "link.lock", FileLockState::notAFile },
        { "dangling.lock", FileLockState::notAFile },
        { "pipe.lock", FileLockState::notAFile },
    };

    for (const auto& c : cases)
    {
        const ScopedFileLock lock (folder.getChildFile (c.name), 1000);
        EXPECT_EQ (lock.getState(), c.state) << c.name;

        // The threads of this process still wait for each other.
        std::thread other ([&folder, &c]
                           {
                               const ScopedFileLock second (folder.getChildFile (c.name), 50);
                               EXPECT_EQ (second.getState(), FileLockState::busy) << c.name; });
        other.join();
    }

    // Nothing was made or followed.
    EXPECT_FALSE (folder.getChildFile ("missing").exists());
    EXPECT_EQ (elsewhere.loadFileAsString(), "kept");
    EXPECT_TRUE (folder.getChildFile ("link.lock").isSymbolicLink());
    EXPECT_TRUE (folder.getChildFile ("folder.lock").isDirectory());
}

TEST (FileLock, ALockFileRemovedWhileAWaiterWaitsIsNotTakenForTheLock)
{
    // Someone holds the lock file; a waiter waits on it. The file is removed, and another process
    // coming later makes a new one and locks that. When the first holder lets go, the waiter holds
    // a file nobody else locks any more: it must lock the file now at the path, which it gets only
    // once the later process lets go.
    vesk::test::ScopedTempFolder tmp;
    const auto lockFile = tmp.folder().getChildFile (".lock");
    const auto path = lockFile.getFullPathName().toStdString();

    const auto first = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE (first, 0);
    ASSERT_EQ (::flock (first, LOCK_EX), 0);

    std::atomic<bool> laterHolderGone { false }, heldWhileLaterHeld { false };
    std::atomic<int> state { -1 };

    std::thread waiter ([&]
                        {
                            const ScopedFileLock lock (lockFile, 10000);
                            heldWhileLaterHeld = lock.getState() == FileLockState::held && ! laterHolderGone.load();
                            state = (int) lock.getState(); });

    std::this_thread::sleep_for (std::chrono::milliseconds (100)); // the waiter is waiting
    ASSERT_EQ (::unlink (path.c_str()), 0);
    const auto later = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE (later, 0);
    ASSERT_EQ (::flock (later, LOCK_EX | LOCK_NB), 0);
    ::close (first);

    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    laterHolderGone = true;
    ::close (later);
    waiter.join();

    EXPECT_EQ (state.load(), (int) FileLockState::held);
    EXPECT_FALSE (heldWhileLaterHeld.load());
    EXPECT_TRUE (lockFile.existsAsFile());
}
