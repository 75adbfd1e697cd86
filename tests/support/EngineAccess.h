#pragma once

// The way tests and benchmark programs reach an engine's internals, for what shows in no output or public
// query: the histories and spectra a benchmark or a reference reader looks at, the rings, a few smoothed
// values and per-hop constants that reach the output only through long chains, and state a test sets
// up. Tests check behaviour through the output first (the clamped block is clampedParams, every bin's
// delay binDelayFrames, the LFOs' and envelope's values their getters). The engine names this struct its
// friend; nothing else does. Each accessor takes the engine and returns the member by reference.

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

// The windows and per-bin maps, shared by every engine of the order and rate: read only.
#define VESK_ENGINE_MAP_ACCESS(member)                                                       \
    template <int Order>                                                                     \
    static const auto& member (const SpectralFrameEngine<Order>& e) noexcept                 \
    {                                                                                        \
        return e.binMaps->member;                                                            \
    }

    VESK_ENGINE_ACCESS (inputRing)
    VESK_ENGINE_ACCESS (outputRing)
    VESK_ENGINE_ACCESS (driveRing)
    VESK_ENGINE_ACCESS (ringPos)
    VESK_ENGINE_ACCESS (hopCountdown)
    VESK_ENGINE_ACCESS (blockHopCount)
    VESK_ENGINE_ACCESS (keyDetectActive)
    VESK_ENGINE_ACCESS (displayActive)
    VESK_ENGINE_ACCESS (stereoLfoPhase)
    VESK_ENGINE_ACCESS (dryGain)
    VESK_ENGINE_MAP_ACCESS (analysisWindow)
    VESK_ENGINE_MAP_ACCESS (synthesisWindow)
    VESK_ENGINE_ACCESS (wetRe)
    VESK_ENGINE_ACCESS (wetIm)
    VESK_ENGINE_ACCESS (currentRe)
    VESK_ENGINE_ACCESS (currentIm)
    VESK_ENGINE_ACCESS (uiInputAccum)
    VESK_ENGINE_ACCESS (uiOutputAccum)
    VESK_ENGINE_ACCESS (historyFrames)
    VESK_ENGINE_ACCESS (inputHist)
    VESK_ENGINE_ACCESS (tailHist)
    VESK_ENGINE_ACCESS (historyWritePos)
    VESK_ENGINE_ACCESS (historyPopulated)
    VESK_ENGINE_ACCESS (unbackedRowWrites)
    VESK_ENGINE_ACCESS (skipBelowWeight)
    VESK_ENGINE_ACCESS (liveBins)
    VESK_ENGINE_ACCESS (freezeSpectra)
    VESK_ENGINE_ACCESS (freezeGain)
    VESK_ENGINE_ACCESS (delayRingA)
    VESK_ENGINE_ACCESS (ringSlotStorage)
    VESK_ENGINE_ACCESS (stereoModeRing)
    VESK_ENGINE_ACCESS (stereoBandRing)
    VESK_ENGINE_ACCESS (reverseSplitRing)
    VESK_ENGINE_ACCESS (noteMapRing)
    VESK_ENGINE_ACCESS (scaleMapRing)
    VESK_ENGINE_ACCESS (eqResponseRing)
    VESK_ENGINE_ACCESS (dynEqRing)
    VESK_ENGINE_ACCESS (storyDelayTable)
    VESK_ENGINE_ACCESS (storySpeedTable)
    VESK_ENGINE_ACCESS (speedRangeFrames)
    VESK_ENGINE_ACCESS (revLengthFrames)
    VESK_ENGINE_ACCESS (smoothMix)
    VESK_ENGINE_ACCESS (smoothWetGain)
    VESK_ENGINE_ACCESS (smoothDrive)
    VESK_ENGINE_ACCESS (smoothShimmerRatio)
    VESK_ENGINE_ACCESS (smoothDelayFrames)
    VESK_ENGINE_ACCESS (delayFrames)
    VESK_ENGINE_ACCESS (smoothFeedback)
    VESK_ENGINE_MAP_ACCESS (binAdvance)
    VESK_ENGINE_MAP_ACCESS (binAdvanceCos)
    VESK_ENGINE_MAP_ACCESS (binAdvanceSin)
    VESK_ENGINE_MAP_ACCESS (randomPhase)
    VESK_ENGINE_MAP_ACCESS (randomCurveA)
    VESK_ENGINE_MAP_ACCESS (randomCurveB)
    VESK_ENGINE_ACCESS (diffusion)
    VESK_ENGINE_ACCESS (throwPeakDecay)
    VESK_ENGINE_ACCESS (decay98)
    VESK_ENGINE_ACCESS (slowCoef)
    VESK_ENGINE_ACCESS (throwHoldHops)
    VESK_ENGINE_ACCESS (noteRelease)
    VESK_ENGINE_ACCESS (lfo1Phase)
    VESK_ENGINE_ACCESS (swirlPhase)
    VESK_ENGINE_ACCESS (lfo2Phase)
    VESK_ENGINE_ACCESS (lfo1Held)
    VESK_ENGINE_ACCESS (lfo1Target)
    VESK_ENGINE_ACCESS (lfo2Held)
    VESK_ENGINE_ACCESS (lfo2Target)
    VESK_ENGINE_ACCESS (lfo1RandomState)
    VESK_ENGINE_ACCESS (lfo2RandomState)
    VESK_ENGINE_ACCESS (rmsAverage)
    VESK_ENGINE_ACCESS (gateLevel)
    VESK_ENGINE_ACCESS (throwWetGain)
    VESK_ENGINE_ACCESS (duckLevel)
    VESK_ENGINE_ACCESS (speedLane)
    VESK_ENGINE_ACCESS (speedLaneMade)
    VESK_ENGINE_ACCESS (loopBound)

    /** The shared maps the engine reads (the same object for every engine of the order and rate). */
    template <int Order>
    static const EngineBinMaps<Order>* binMaps (const SpectralFrameEngine<Order>& e) noexcept
    {
        return e.binMaps;
    }

#undef VESK_ENGINE_ACCESS
#undef VESK_ENGINE_MAP_ACCESS
};

} // namespace vesk::test
