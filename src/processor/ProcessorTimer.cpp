#include "TavrinAudioProcessor.h"

#include "model/ParameterLookup.h"
#include "model/ParameterWrites.h"

#include <cmath>

namespace
{
using Rings = vesk::LaneRingWriter;
} // namespace

//==============================================================================
void TavrinAudioProcessor::timerCallback()
{
    // While the host renders offline, the audio callback counts the table ticks in rendered audio
    // and updates the parameter tables itself, between its hops; the timer's wall-clock ticks
    // would let a ring be rewritten several times within one hop of a slow render.
    const bool offline = isNonRealtime();

    // A new tick: every lane ring may be written once more.
    if (! offline)
        laneWriter.nextTick();

    undoHistory.flushPendingParameterEdits();
    programs.applyHeldAfterFirstBlock();

    if (! offline)
        updateEngineTables();

    int latency = -1;
    reconfigureEngines (latency);
    arrangement.makeWantedFeatureStates (raw.read (vesk::ParamId::shimmer) > 0.0f);

    if (latency >= 0 && latency != getLatencySamples())
        setLatencySamples (latency);

    checkStoryGlide (false);
    refreshMorphedLanes();
    flushPendingLaneWrites();
}

bool TavrinAudioProcessor::updateEngineTables()
{
    if (! engineSettingsLock.tryEnter())
        return false;

    tableTimer.update (raw, midiKey, arrangement.engines, stereoActivity);
    engineSettingsLock.exit();
    return true;
}

void TavrinAudioProcessor::publishStoryDelayTable (const float* table) noexcept
{
    // Kept for the engine pairs made later.
    arrangement.publishedStoryDelay.store (table);
    arrangement.engines.forEach ([table] (auto& e)
                     { e.publishStoryDelayTable (table); });
}

void TavrinAudioProcessor::detachStorySpeedTable() noexcept
{
    arrangement.engines.forEach (
        [] (auto& e)
        {
            e.publishStorySpeedTable (nullptr);
            e.requestSpeedReset();
        });
}

//==============================================================================
// Lane writers

bool TavrinAudioProcessor::flushPendingLaneWrites()
{
    if (! laneWriter.hasPending())
        return true;

    if (! laneLock.tryEnter())
        return false;

    laneWriter.flush (arrangement.engines);
    laneLock.exit();
    return true;
}

void TavrinAudioProcessor::publishLaneCurve (vesk::Lane lane, const float* workCurve1025)
{
    const auto ring = Rings::ringOfLane (lane);

    if (ring == Rings::numLaneRings || workCurve1025 == nullptr)
        return;

    const float lo = ring == Rings::ringSpeed ? -2.0f : 0.0f;
    const float hi = ring == Rings::ringSpeed ? 2.0f : 1.0f;

    // The lane's 1025 points, every second one for 1024 points, every fourth for 512.
    arrangement.engines.forEachWithIndex ([&] (auto& e, int index)
                              { laneWriter.write (e, index, ring, workCurve1025, 1 << (index / 2), lo, hi, audioRunning.load (std::memory_order_relaxed)); });
}

void TavrinAudioProcessor::clearLaneCurve (vesk::Lane lane)
{
    auto withdraw = [this] (Rings::LaneRing ring)
    {
        // A held-back write must not bring the lane back after it was withdrawn.
        laneWriter.dropPending (ring);

        arrangement.engines.forEach ([ring] (auto& e)
                         { Rings::laneRing (e, ring).publishNull(); });
    };

    // The Delay lane has two rings (live curve and morph target); without them the engines use
    // the default curve of "tilt" and "curve".
    if (lane == vesk::Lane::delay)
    {
        withdraw (Rings::ringDelayA);
        withdraw (Rings::ringDelayB);
        return;
    }

    const auto ring = Rings::ringOfLane (lane);

    if (ring != Rings::numLaneRings)
        withdraw (ring);
}

void TavrinAudioProcessor::requestSpeedReset()
{
    arrangement.engines.forEach ([] (auto& e)
                     { e.requestSpeedReset(); });
}

void TavrinAudioProcessor::uploadDelaySlot2048 (int slot, const float* values1025)
{
    const auto ring = slot == 0 ? Rings::ringDelayA : Rings::ringDelayB;

    for (int i = 0; i < 2 && arrangement.engines.pair2048.exists(); ++i)
        laneWriter.write (arrangement.engines.pair2048[i], i, ring, values1025, 1, 0.0f, 1.0f, audioRunning.load (std::memory_order_relaxed));
}

void TavrinAudioProcessor::uploadDelaySlot1024 (int slot, const float* values513)
{
    const auto ring = slot == 0 ? Rings::ringDelayA : Rings::ringDelayB;

    for (int i = 0; i < 2 && arrangement.engines.pair1024.exists(); ++i)
        laneWriter.write (arrangement.engines.pair1024[i], 2 + i, ring, values513, 1, 0.0f, 1.0f, audioRunning.load (std::memory_order_relaxed));
}

void TavrinAudioProcessor::uploadDelaySlot512 (int slot, const float* values257)
{
    const auto ring = slot == 0 ? Rings::ringDelayA : Rings::ringDelayB;

    for (int i = 0; i < 2 && arrangement.engines.pair512.exists(); ++i)
        laneWriter.write (arrangement.engines.pair512[i], 4 + i, ring, values257, 1, 0.0f, 1.0f, audioRunning.load (std::memory_order_relaxed));
}

void TavrinAudioProcessor::uploadDelaySide (int side, const float* workCurve1025)
{
    const int s = side <= 0 ? 0 : 1;

    for (auto ring : { Rings::ringDelayA, Rings::ringDelayB })
        arrangement.engines.forEachWithIndex ([&] (auto& e, int index)
                                  {
                                      if (index % 2 == s)
                                          laneWriter.write (e, index, ring, workCurve1025, 1 << (index / 2), 0.0f, 1.0f, audioRunning.load (std::memory_order_relaxed)); });
}

double TavrinAudioProcessor::getLaneSampleRate() const
{
    return sampleRate;
}

std::atomic<float>* TavrinAudioProcessor::getLaneParameterPointer (vesk::ParamId id)
{
    return vesk::findRawValue (parameters, id);
}

