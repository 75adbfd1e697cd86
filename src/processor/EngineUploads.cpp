/*
 * Carries the document model's writes into the running engines. Lane curves and Delay slot tables
 * go through laneWriter, which is given the engine, its index, the ring, the source values, a
 * stride, a clamp range and whether blocks have run. A withdrawal first drops the ring's held-back
 * write and then publishes null on that ring in every engine. Story tables are stored in the
 * arrangement before each current engine is pointed at them, and a table counts as in use while
 * any engine of the three pairs announces it.
 */
#include "EngineUploads.h"

namespace vesk
{

namespace
{
using Rings = LaneRingWriter;
} // namespace

//==============================================================================
// Lane writers

void EngineUploads::publishLaneCurve (Lane lane, const float* workCurve1025)
{
    // numLaneRings marks a lane with no single ring. Such a lane, or a null curve, writes nothing.
    const auto ring = Rings::ringOfLane (lane);

    if (ring == Rings::numLaneRings || workCurve1025 == nullptr)
        return;

    const float lo = ring == Rings::ringSpeed ? -2.0f : 0.0f;
    // Speed values are clamped to -2..2 and every other lane to 0..1. Below, index / 2 picks the
    // pair, so engines 0 and 1 read with stride 1, engines 2 and 3 with stride 2, and engines 4
    // and 5 with stride 4.
    const float hi = ring == Rings::ringSpeed ? 2.0f : 1.0f;

    // The lane's 1025 points, every second one for 1024 points, every fourth for 512.
    arrangement.engines.forEachWithIndex ([&] (auto& e, int index)
                                          { laneWriter.write (e, index, ring, workCurve1025, 1 << (index / 2), lo, hi, audioRunning.load (std::memory_order_relaxed)); });
}

void EngineUploads::clearLaneCurve (Lane lane)
{
    auto withdraw = [this] (Rings::LaneRing ring)
    {
        // A held-back write must not bring the lane back after it was withdrawn.
        laneWriter.dropPending (ring);

        // Null is published on this ring in every engine, whatever the arrangement.
        arrangement.engines.forEach ([ring] (auto& e)
                                     { Rings::laneRing (e, ring).publishNull(); });
    };

    // The Delay lane has two rings (live curve and morph target); without them the engines use
    // the default curve of "tilt" and "curve".
    if (lane == Lane::delay)
    {
        withdraw (Rings::ringDelayA);
        withdraw (Rings::ringDelayB);
        return;
    }

    const auto ring = Rings::ringOfLane (lane);

    // A lane without a ring has nothing to withdraw.
    if (ring != Rings::numLaneRings)
        withdraw (ring);
}

void EngineUploads::requestSpeedReset()
{
    arrangement.engines.forEach ([] (auto& e)
                                 { e.requestSpeedReset(); });
}

void EngineUploads::uploadDelaySlot2048 (int slot, const float* values1025)
{
    // Slot 0 goes to ring A and any other slot to ring B.
    const auto ring = slot == 0 ? Rings::ringDelayA : Rings::ringDelayB;

    // The table already has the 2048 pair's resolution, so the stride is 1. If the pair does not
    // exist, the loop writes nothing.
    for (int i = 0; i < 2 && arrangement.engines.pair2048.exists(); ++i)
        laneWriter.write (arrangement.engines.pair2048[i], i, ring, values1025, 1, 0.0f, 1.0f, audioRunning.load (std::memory_order_relaxed));
}

void EngineUploads::uploadDelaySlot1024 (int slot, const float* values513)
{
    const auto ring = slot == 0 ? Rings::ringDelayA : Rings::ringDelayB;

    // Indexes 2 + i give the 1024 pair the same numbering that forEachWithIndex uses, where index
    // / 2 is 1.
    for (int i = 0; i < 2 && arrangement.engines.pair1024.exists(); ++i)
        laneWriter.write (arrangement.engines.pair1024[i], 2 + i, ring, values513, 1, 0.0f, 1.0f, audioRunning.load (std::memory_order_relaxed));
}

void EngineUploads::uploadDelaySlot512 (int slot, const float* values257)
{
    const auto ring = slot == 0 ? Rings::ringDelayA : Rings::ringDelayB;

    // Indexes 4 + i are the 512 pair's place in that numbering.
    for (int i = 0; i < 2 && arrangement.engines.pair512.exists(); ++i)
        laneWriter.write (arrangement.engines.pair512[i], 4 + i, ring, values257, 1, 0.0f, 1.0f, audioRunning.load (std::memory_order_relaxed));
}

void EngineUploads::uploadDelaySide (int side, const float* workCurve1025)
{
    // Side 0 or below picks the engines with even indexes (0, 2, 4); any other side picks the odd
    // ones (1, 3, 5).
    const int s = side <= 0 ? 0 : 1;

    // The same curve goes into both rings, so the live curve and the morph target of that side
    // match.
    for (auto ring : { Rings::ringDelayA, Rings::ringDelayB })
        arrangement.engines.forEachWithIndex ([&] (auto& e, int index)
                                              {
                                      if (index % 2 == s)
                                          laneWriter.write (e, index, ring, workCurve1025, 1 << (index / 2), 0.0f, 1.0f, audioRunning.load (std::memory_order_relaxed)); });
}

//==============================================================================
// Story tables

void EngineUploads::publishStoryDelayTable (const float* table) noexcept
{
    // Kept for the engine pairs made later.
    arrangement.publishedStoryDelay.store (table);
    // Only the engines that exist now are pointed here; the stored table covers the rest.
    arrangement.engines.forEach ([table] (auto& e)
                                 { e.publishStoryDelayTable (table); });
}

void EngineUploads::publishStorySpeedTable (const float* table) noexcept
{
    // Kept for the engine pairs made later.
    arrangement.publishedStorySpeed.store (table);
    arrangement.engines.forEach ([table] (auto& e)
                                 {
                         // The speed lane state is made only when a table arrives. A null table is
                         // just published.
                         if (table != nullptr)
                             e.makeSpeedLaneState();

                         e.publishStorySpeedTable (table); });
}

bool EngineUploads::isStoryTableInUse (const float* table) const noexcept
{
    // Returns at the first engine of the pair that announces the table.
    auto announces = [table] (const auto& pair)
    {
        for (const auto& e : pair)
            if (e.announcesStoryTable (table))
                return true;

        return false;
    };

    // A null table never counts as in use. Otherwise the pairs are checked in turn and the check
    // stops at the first match.
    return table != nullptr && (announces (arrangement.engines.pair2048) || announces (arrangement.engines.pair1024) || announces (arrangement.engines.pair512));
}

} // namespace vesk
