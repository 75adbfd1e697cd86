#pragma once

#include "platform/Platform.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace vesk
{

/** A tiny lock on one 32-bit word. Acquire tries a compare-exchange of 0 to 1 once and up
    to twenty more times, then keeps trying with a zero-length sleep between tries. The
    audio thread only ever calls tryEnter, once, and skips its work when the lock is taken.

    A thread that holds the lock, through enter() or a successful tryEnter(), may enter() it again
    (each enter needs its exit), so an edit that takes the lock can call another that takes it too.
    tryEnter never nests: it fails while the lock is held, by any thread. */
class SpinLock
{
public:
    SpinLock() noexcept = default;

    bool tryEnter() noexcept
    {
        if (! tryTake())
            return false;

        owner.store (std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }

    void enter() noexcept
    {
        const auto me = std::this_thread::get_id();

        if (owner.load (std::memory_order_relaxed) == me)
        {
            ++depth;
            return;
        }

        for (int i = 0; i < 21; ++i)
        {
            if (tryTake())
            {
                owner.store (me, std::memory_order_relaxed);
                return;
            }
        }

        while (! tryTake())
            platform::yieldThread();

        owner.store (me, std::memory_order_relaxed);
    }

    void exit() noexcept
    {
        if (depth > 0)
        {
            --depth;
            return;
        }

        owner.store (std::thread::id(), std::memory_order_relaxed);
        word.exchange (0u, std::memory_order_release);
    }

    bool isHeld() const noexcept { return word.load (std::memory_order_relaxed) != 0; }

    /** Whether the calling thread holds the lock. */
    bool isHeldByCurrentThread() const noexcept { return isHeld() && owner.load (std::memory_order_relaxed) == std::this_thread::get_id(); }

    /** Holds the lock for a scope (full acquire). */
    class ScopedLock
    {
    public:
        explicit ScopedLock (SpinLock& l) noexcept
            : lock (l) { lock.enter(); }
        ~ScopedLock() { lock.exit(); }

    private:
        SpinLock& lock;
        ScopedLock (const ScopedLock&) = delete;
        ScopedLock& operator= (const ScopedLock&) = delete;
    };

    /** Tries the lock once for a scope; check isLocked() before doing the guarded work. */
    class ScopedTryLock
    {
    public:
        explicit ScopedTryLock (SpinLock& l) noexcept
            : lock (l), locked (l.tryEnter()) {}
        ~ScopedTryLock()
        {
            if (locked)
                lock.exit();
        }

        bool isLocked() const noexcept { return locked; }

    private:
        SpinLock& lock;
        const bool locked;
        ScopedTryLock (const ScopedTryLock&) = delete;
        ScopedTryLock& operator= (const ScopedTryLock&) = delete;
    };

private:
    bool tryTake() noexcept
    {
        uint32_t expected = 0;
        return word.compare_exchange_strong (expected, 1u, std::memory_order_acquire, std::memory_order_relaxed);
    }

    std::atomic<uint32_t> word { 0 };
    std::atomic<std::thread::id> owner {}; // the thread that holds the lock
    int depth = 0; // nested enters of the owner (touched only while the lock is held)

    SpinLock (const SpinLock&) = delete;
    SpinLock& operator= (const SpinLock&) = delete;
};

} // namespace vesk
