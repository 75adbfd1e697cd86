#pragma once

// The way tests and benchmark programs reach an engine's internals, for what shows in no output or public
// query: the memory a benchmark weighs (histories, diffusion lines, ring slots, freeze spectra, the shared
// hop scratch), the histories a reference reader compares with an optimised path and the tail rows the
// key-lock tests weigh (the lock moves energy between bins but keeps its phase), the rings and story
// tables a test latches as a hop does, memory and page invariants (histories made, zeroed or freed, freeze
// slots and EQ work arrays made on demand, rows written unbacked), the bins a crossover skip leaves out, and three values that
// reach the output only through long chains: the loop-bound counter, the Speed lane's pending reset and the
// swirl phase; and the default curve's refresh count, whose refresh is work a test checks was done
// before an engine's first hop. Everything else is checked through what the engine outputs or a public query (samples,
// clampedParams, binDelayFrames, delayedBin, the LFO, envelope and display getters, framePosition,
// samplesUntilHop, the flags' getters, nonFiniteStatePart for the soak's scan; the windows and seeded
// tables on EngineBinMaps): smoothing, followers and derived frame counts show in when an echo or a gate
// comes and how fast a level moves. The engine names this struct its friend; nothing else does. Each
// accessor takes the engine and returns the member by reference.

#include "engine/SpectralFrameEngine.h"

namespace vesk::test
{

struct EngineAccess
{
#define VESK_ENGINE_ACCESS(member)                                                           \
    template <int Order>                                                                     \
    static auto& member (SpectralFrameEngine<Order>& e) noexcept                             \
    {                                                                                        \
        return e.member;                                                                     \
    }                                                                                        \
    template <int Order>                                                                     \
    static const auto& member (const SpectralFrameEngine<Order>& e) noexcept                 \
    {                                                                                        \
        return e.member;                                                                     \
    }

    VESK_ENGINE_ACCESS (inputHist)
    VESK_ENGINE_ACCESS (tailHist)
    VESK_ENGINE_ACCESS (historyWritePos)
    VESK_ENGINE_ACCESS (historyPopulated)
    VESK_ENGINE_ACCESS (unbackedRowWrites)
    VESK_ENGINE_ACCESS (skipBelowWeight)
    VESK_ENGINE_ACCESS (liveBins)
    VESK_ENGINE_ACCESS (freezeSpectra)
    VESK_ENGINE_ACCESS (eqScratch)
    VESK_ENGINE_ACCESS (ringSlotStorage)
    VESK_ENGINE_ACCESS (scratchOwner)
    VESK_ENGINE_ACCESS (stereoModeRing)
    VESK_ENGINE_ACCESS (stereoBandRing)
    VESK_ENGINE_ACCESS (reverseSplitRing)
    VESK_ENGINE_ACCESS (noteMapRing)
    VESK_ENGINE_ACCESS (scaleMapRing)
    VESK_ENGINE_ACCESS (eqResponseRing)
    VESK_ENGINE_ACCESS (dynEqRing)
    VESK_ENGINE_ACCESS (storyDelayTable)
    VESK_ENGINE_ACCESS (storySpeedTable)
    VESK_ENGINE_ACCESS (diffusion)
    VESK_ENGINE_ACCESS (swirlPhase)
    VESK_ENGINE_ACCESS (speedLaneMade)
    VESK_ENGINE_ACCESS (loopBound)
    VESK_ENGINE_ACCESS (defaultCurveVersion)

    /** The shared maps the engine reads (the same object for every engine of the order and rate). */
    template <int Order>
    static const EngineBinMaps<Order>* binMaps (const SpectralFrameEngine<Order>& e) noexcept
    {
        return e.binMaps;
    }

#undef VESK_ENGINE_ACCESS
};

} // namespace vesk::test
