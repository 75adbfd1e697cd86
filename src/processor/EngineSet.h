#pragma once

#include "engine/SpectralFrameEngine.h"

#include <atomic>

namespace vesk
{

/** The processor's six engines, two per FFT size (left, right), and which of them run: the pair of the
    active order (11 = 2048 points, 10 = 1024, 9 = 512), or under Multi-Res the 2048-point pair and the
    512-point pair. Every engine is always there; only the running ones hold histories and are touched
    by the audio thread. The arrangement is written on the message thread under the callback lock and
    read anywhere. */
class EngineSet
{
public:
    using Engine2048 = SpectralFrameEngine<11>;
    using Engine1024 = SpectralFrameEngine<10>;
    using Engine512 = SpectralFrameEngine<9>;

    static constexpr int numEngines = 6;

    Engine2048 pair2048[2];
    Engine1024 pair1024[2];
    Engine512 pair512[2];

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

    /** Calls fn on every engine in the order 2048 L, 2048 R, 1024 L, 1024 R, 512 L, 512 R. */
    template <typename Fn>
    void forEach (Fn&& fn)
    {
        forEachWithIndex ([&fn] (auto& e, int)
                          { fn (e); });
    }

    /** forEach, with each engine's index (0..5). */
    template <typename Fn>
    void forEachWithIndex (Fn&& fn)
    {
        fn (pair2048[0], 0);
        fn (pair2048[1], 1);
        fn (pair1024[0], 2);
        fn (pair1024[1], 3);
        fn (pair512[0], 4);
        fn (pair512[1], 5);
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
        2048-point pair under Multi-Res. */
    template <typename Fn>
    void withLeadPair (Fn&& fn) { callWithLeadPair (*this, fn); }

    template <typename Fn>
    void withLeadPair (Fn&& fn) const { callWithLeadPair (*this, fn); }

private:
    // One body for the const and non-const forms: Self is EngineSet or const EngineSet.
    template <typename Self, typename Fn>
    static void callWithLeadPair (Self& self, Fn& fn)
    {
        const int order = self.getActiveOrder();

        if (self.isMultiResRunning() || order == 11)
            fn (self.pair2048);
        else if (order == 10)
            fn (self.pair1024);
        else
            fn (self.pair512);
    }

    std::atomic<int> activeOrder { 11 };
    std::atomic<bool> multiRes { false };
};

} // namespace vesk
