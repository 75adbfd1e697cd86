/*
 * Maps lanes to rings and, in flush, publishes each held-back lane table into its engine's ring,
 * stamping the current tick.
 */
#include "LaneRingWriter.h"

namespace vesk
{

// Room for Engine2048::numBins floats per ring of each of the 6 engines, allocated once so write
// and flush only copy.
LaneRingWriter::LaneRingWriter()
    : pendingLaneValues (new float[(size_t) numLaneRings * 6 * (size_t) EngineSet::Engine2048::numBins])
{
}

LaneRingWriter::LaneRing LaneRingWriter::ringOfLane (Lane lane) noexcept
{
    switch (lane)
    {
        case Lane::feedback:
            return ringFeedback;
        case Lane::pan:
            return ringPan;
        case Lane::level:
            return ringLevel;
        case Lane::shimmer:
            return ringShimmer;
        case Lane::mod:
            return ringMod;
        case Lane::lr:
            return ringLr;
        case Lane::width:
            return ringWidth;
        case Lane::speed:
            return ringSpeed;
        case Lane::delay:
        // The Delay lane and any other value map to numLaneRings, which write ignores.
        default:
            return numLaneRings;
    }
}

void LaneRingWriter::flush (EngineSet& engines) noexcept
{
    // Read once, so every ring published here carries the same tick and a write later in this tick
    // is held again.
    const uint32_t tick = tableTick.load();

    engines.forEachWithIndex (
        [&] (auto& e, int engineIndex)
        {
            for (int r = 0; r < numLaneRings; ++r)
            {
                const auto index = (size_t) r * 6 + (size_t) engineIndex;
                auto& held = pendingLaneWrites[index];

                if (! held.pending)
                    continue;

                if (r == ringSpeed)
                    e.makeSpeedLaneState();

                auto& target = laneRing (e, (LaneRing) r);
                auto& slot = target.nextSlot();
                const auto* heldValues = pendingLaneValuesOf (r, engineIndex);

                for (size_t k = 0; k < slot.size(); ++k)
                    slot[k] = heldValues[k];

                target.publish();
                held.pending = false;
                held.lastPublishTick = tick;
            }
        });

    // Cleared once the loop has published or skipped every held write.
    anyPendingLaneWrite.store (false);
}

} // namespace vesk
