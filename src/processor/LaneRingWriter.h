#pragma once

#include "model/LaneTypes.h"
#include "processor/EngineSet.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

namespace vesk
{

/** Writes the drawn lanes' tables into the engines' lane rings from the message thread. While blocks
    run, a ring is published at most once per table tick: a write that finds its ring already written
    in this tick is held (the newest table wins) and published by flush on a later tick. */
class LaneRingWriter
{
public:
    // The engines' lane rings, numbered as they are (laneRing casts).
    enum LaneRing
    {
        ringFeedback = (int) BinTableRing::feedback,
        ringPan = (int) BinTableRing::pan,
        ringLevel = (int) BinTableRing::level,
        ringShimmer = (int) BinTableRing::shimmer,
        ringMod = (int) BinTableRing::mod,
        ringLr = (int) BinTableRing::lr,
        ringWidth = (int) BinTableRing::width,
        ringSpeed = (int) BinTableRing::speed,
        ringDelayA = (int) BinTableRing::delayA,
        ringDelayB = (int) BinTableRing::delayB,
        numLaneRings
    };
    static_assert (ringFeedback == 0 && numLaneRings == (int) BinTableRing::crossover, "the lane rings come first, from 0");

    LaneRingWriter();

    /** The ring a lane's drawn curve goes to; numLaneRings for the Delay lane (its own slots). */
    static LaneRing ringOfLane (Lane lane) noexcept;

    template <typename Engine>
    static TableRing<typename Engine::BinTable>& laneRing (Engine& e, LaneRing ring) noexcept
    {
        // Out of range (numLaneRings) falls to the Delay lane's morph target, never the crossover weights.
        return e.binTableRing (ring >= 0 && ring < numLaneRings ? (BinTableRing) ring : BinTableRing::delayB);
    }

    /** Starts a new tick: every ring may be written once more. */
    void nextTick() noexcept { tableTick.fetch_add (1); }

    /** Writes values (every stride-th, clamped to lo .. hi, not finite as 0) into ring of engine
        engineIndex (0 .. 5, EngineSet's order), or holds them when the ring was written in this tick
        while blocksRun. */
    template <typename Engine>
    void write (Engine& engine, int engineIndex, LaneRing ring, const float* values, int stride, float lo, float hi, bool blocksRun) noexcept;

    /** Forgets the held-back writes of ring (a lane withdrawn must not come back with them). */
    void dropPending (LaneRing ring) noexcept
    {
        for (int i = 0; i < 6; ++i)
            pendingLaneWrites[(size_t) ring * 6 + (size_t) i].pending = false;
    }

    bool hasPending() const noexcept { return anyPendingLaneWrite.load(); }

    /** Publishes the writes that were held back; the caller holds the lane lock. */
    void flush (EngineSet& engines) noexcept;

private:
    static float clampedLaneValue (float v, float lo, float hi) noexcept
    {
        return std::isfinite (v) ? juce::jlimit (lo, hi, v) : juce::jlimit (lo, hi, 0.0f);
    }

    /** One lane ring of one engine: whether a write was held back until the next tick (its values in
        pendingLaneValues), and the tick it was last published in. */
    struct PendingLaneWrite
    {
        bool pending = false;
        uint32_t lastPublishTick = 0xffffffffu;
    };

    PendingLaneWrite pendingLaneWrites[numLaneRings * 6];
    // The held values, Engine2048::numBins for each of the numLaneRings x 6, engine after engine. Left
    // uninitialised: a page is backed only once a write is held there (read only while pending).
    std::unique_ptr<float[]> pendingLaneValues;
    float* pendingLaneValuesOf (int ring, int engineIndex) noexcept
    {
        return pendingLaneValues.get() + ((size_t) engineIndex * numLaneRings + (size_t) ring) * (size_t) EngineSet::Engine2048::numBins;
    }
    std::atomic<bool> anyPendingLaneWrite { false };
    std::atomic<uint32_t> tableTick { 0 };

    JUCE_DECLARE_NON_COPYABLE (LaneRingWriter)
};

template <typename Engine>
void LaneRingWriter::write (Engine& engine, int engineIndex, LaneRing ring, const float* values, int stride, float lo, float hi, bool blocksRun) noexcept
{
    if (values == nullptr || ring == numLaneRings)
        return;

    // The Speed lane's state comes before its first table.
    if (ring == ringSpeed)
        engine.makeSpeedLaneState();

    const auto index = (size_t) ring * 6 + (size_t) engineIndex;
    auto& held = pendingLaneWrites[index];
    const uint32_t tick = tableTick.load();

    if (held.lastPublishTick == tick && blocksRun)
    {
        // This ring was already written in this tick while the engines run: keep the newest table
        // for the next tick, so that a ring is published at most once per tick.
        auto* heldValues = pendingLaneValuesOf (ring, engineIndex);

        for (int k = 0; k < Engine::numBins; ++k)
            heldValues[k] = clampedLaneValue (values[k * stride], lo, hi);

        held.pending = true;
        anyPendingLaneWrite.store (true);
        return;
    }

    auto& target = laneRing (engine, ring);
    auto& slot = target.nextSlot();

    for (int k = 0; k < Engine::numBins; ++k)
        slot[(size_t) k] = clampedLaneValue (values[k * stride], lo, hi);

    target.publish();
    held.pending = false;
    held.lastPublishTick = tick;
}

} // namespace vesk
