#pragma once

#include "engine/SpectralFrameEngine.h"

#include <atomic>
#include <memory>

namespace vesk
{

/** The two engines (left, right) of one FFT size, made on demand: an instance holds a pair only once an
    arrangement that runs it was asked for, and keeps it from then on (a pair that stops running gives up
    its histories, not its object), so a pointer to a pair stays valid while the processor lives.

    make() allocates and runs on the message thread (or where a preparation runs), never on the audio
    thread; the pair is published with release order, so a thread that sees it sees it constructed. */
template <typename Engine>
class EnginePairSlot
{
public:
    EnginePairSlot() = default;
    EnginePairSlot (const EnginePairSlot&) = delete;
    EnginePairSlot& operator= (const EnginePairSlot&) = delete;

    /** The two engines, or nullptr while the pair has not been made. */
    Engine* get() const noexcept { return engines.load (std::memory_order_acquire); }
    bool exists() const noexcept { return get() != nullptr; }

    /** Engine 0 (left) or 1 (right) of a pair that exists. */
    Engine& operator[] (int index) const noexcept { return get()[index]; }

    /** Both engines, or none while the pair has not been made. */
    Engine* begin() const noexcept { return get(); }
    Engine* end() const noexcept
    {
        auto* e = get();
        return e != nullptr ? e + 2 : nullptr;
    }

    /** Makes the pair (allocates); true when it was made now, false when it existed. */
    bool make()
    {
        if (exists())
            return false;

        auto pair = Engine::makeStereoPair();
        return adopt (pair);
    }

    /** Takes a pair made elsewhere (two engines) when none exists; true when it was taken (pair is then
        empty), false when a pair existed (pair is left alone). */
    bool adopt (std::unique_ptr<Engine[]>& pair) noexcept
    {
        if (exists() || pair == nullptr)
            return false;

        owned = std::move (pair);
        engines.store (owned.get(), std::memory_order_release);
        return true;
    }

private:
    std::unique_ptr<Engine[]> owned;
    std::atomic<Engine*> engines { nullptr };
};

/** The processor's engines, two per FFT size (left, right), and which of them run: the pair of the
    active order (11 = 2048 points, 10 = 1024, 9 = 512), or under Multi-Res the 2048-point pair and the
    512-point pair. A pair is made when an arrangement that runs it is prepared or asked for
    (EnginePairSlot); only the running engines hold histories and are touched by the audio thread. The
    arrangement is written on the message thread under the callback lock and read anywhere. */
class EngineSet
{
public:
    using Engine2048 = SpectralFrameEngine<11>;
    using Engine1024 = SpectralFrameEngine<10>;
    using Engine512 = SpectralFrameEngine<9>;

    static constexpr int numEngines = 6;

    EnginePairSlot<Engine2048> pair2048;
    EnginePairSlot<Engine1024> pair1024;
    EnginePairSlot<Engine512> pair512;

    /** Makes the pairs an arrangement runs that do not exist yet (allocates; never on the audio thread);
        fn is called with each pair made now (Engine*). */
    template <typename Fn>
    void makePairsFor (bool multiResOn, int order, Fn&& fn)
    {
        if (pairRunsIn (11, multiResOn, order) && pair2048.make())
            fn (pair2048.get());

        if (pairRunsIn (10, multiResOn, order) && pair1024.make())
            fn (pair1024.get());

        if (pairRunsIn (9, multiResOn, order) && pair512.make())
            fn (pair512.get());
    }

    /** Whether every pair an arrangement runs exists. */
    bool hasPairsFor (bool multiResOn, int order) const noexcept
    {
        return (! pairRunsIn (11, multiResOn, order) || pair2048.exists()) && (! pairRunsIn (10, multiResOn, order) || pair1024.exists())
               && (! pairRunsIn (9, multiResOn, order) || pair512.exists());
    }

    int getActiveOrder() const noexcept { return activeOrder.load (std::memory_order_relaxed); }
    bool isMultiResRunning() const noexcept { return multiRes.load (std::memory_order_relaxed); }

    /** Makes an arrangement the running one: Multi-Res (order 11), or the pair of order 9, 10 or 11. */
    void setArrangement (bool multiResOn, int order) noexcept
    {
        activeOrder.store (order);
        multiRes.store (multiResOn);
    }

    /** Whether engine index (0..5, in the order of forEach) runs in an arrangement. */
    static bool runsIn (int engineIndex, bool multiResOn, int order) noexcept
    {
        switch (engineIndex / 2)
        {
            case 0:
                return multiResOn || order == 11;
            case 1:
                return ! multiResOn && order == 10;
            default:
                return multiResOn || order == 9;
        }
    }

    /** Whether the pair of FFT order pairOrder (9, 10 or 11) runs in an arrangement. */
    static bool pairRunsIn (int pairOrder, bool multiResOn, int order) noexcept
    {
        return runsIn (2 * (11 - pairOrder), multiResOn, order);
    }

    /** Calls fn on every engine made, in the order 2048 L, 2048 R, 1024 L, 1024 R, 512 L, 512 R. */
    template <typename Fn>
    void forEach (Fn&& fn)
    {
        forEachWithIndex ([&fn] (auto& e, int)
                          { fn (e); });
    }

    /** forEach, with each engine's index (0..5, the same whichever pairs exist). */
    template <typename Fn>
    void forEachWithIndex (Fn&& fn)
    {
        if (auto* e = pair2048.get())
        {
            fn (e[0], 0);
            fn (e[1], 1);
        }

        if (auto* e = pair1024.get())
        {
            fn (e[0], 2);
            fn (e[1], 3);
        }

        if (auto* e = pair512.get())
        {
            fn (e[0], 4);
            fn (e[1], 5);
        }
    }

    /** Calls fn on every engine of the running arrangement: the pair of the active order, or under
        Multi-Res the 2048-point pair and then the 512-point pair. */
    template <typename Fn>
    void forEachRunning (Fn&& fn)
    {
        const bool multiResOn = isMultiResRunning();
        const int order = getActiveOrder();

        forEachWithIndex ([&] (auto& e, int index)
                          {
                              if (runsIn (index, multiResOn, order))
                                  fn (e); });
    }

    /** Calls fn with the engine pair that leads the running arrangement (the one whose key chroma,
        display spectra and modulation values are read): the pair of the active order, or the
        2048-point pair under Multi-Res. Not called while that pair has not been made. */
    template <typename Fn>
    void withLeadPair (Fn&& fn)
    {
        callWithLeadPair (*this, fn);
    }

    template <typename Fn>
    void withLeadPair (Fn&& fn) const
    {
        callWithLeadPair (*this, fn);
    }

private:
    // One body for the const and non-const forms: Self is EngineSet or const EngineSet.
    template <typename Self, typename Fn>
    static void callWithLeadPair (Self& self, Fn& fn)
    {
        const int order = self.getActiveOrder();

        if (self.isMultiResRunning() || order == 11)
        {
            if (auto* pair = self.pair2048.get())
                fn (pair);
        }
        else if (order == 10)
        {
            if (auto* pair = self.pair1024.get())
                fn (pair);
        }
        else if (auto* pair = self.pair512.get())
        {
            fn (pair);
        }
    }

    std::atomic<int> activeOrder { 11 };
    std::atomic<bool> multiRes { false };
};

} // namespace vesk
