#include "model/LaneModel.h"
#include "support/LanePrinting.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

using namespace vesk;

// A number that names a lane comes from outside (a view or a row under the pointer, a step or a
// field of a file, a value from the host): findLane takes 0..8 and answers nothing for the rest.
TEST (LaneTypes, FindLaneTakesOnlyTheNineLaneNumbers)
{
    const struct
    {
        int number;
        std::optional<Lane> lane;
    } cases[] = {
        { 0, Lane::delay },
        { 1, Lane::feedback },
        { 2, Lane::pan },
        { 3, Lane::level },
        { 4, Lane::shimmer },
        { 5, Lane::mod },
        { 6, Lane::lr },
        { 7, Lane::width },
        { 8, Lane::speed },
        { -1, std::nullopt },
        { 9, std::nullopt }, // the first view after the lanes
        { 12, std::nullopt },
        { 255, std::nullopt }, // a byte read from a file
        { INT_MIN, std::nullopt },
        { INT_MAX, std::nullopt },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (findLane (c.number), c.lane) << c.number;

        if (c.lane.has_value())
        {
            EXPECT_EQ (toIndex (*c.lane), c.number);
        }
    }
}

// Storage keeps Level before Pan; every slot holds exactly one lane after Delay and back.
TEST (LaneTypes, SlotsHoldTheLanesAfterDelayInStorageOrder)
{
    const Lane storageOrder[] = { Lane::feedback, Lane::level, Lane::pan, Lane::shimmer, Lane::mod, Lane::lr, Lane::width, Lane::speed };

    for (auto slot : allLaneSlots)
    {
        const auto lane = laneOfSlot (slot);
        EXPECT_EQ (lane, storageOrder[toIndex (slot)]) << toIndex (slot);
        EXPECT_EQ (slotOfLane (lane), slot) << toIndex (slot);
    }

    EXPECT_EQ (slotOfLane (Lane::delay), std::nullopt);

    for (size_t i = 0; i < allLanes.size(); ++i)
        EXPECT_EQ (toIndex (allLanes[i]), (int) i);

    for (size_t i = 0; i < slottedLanes.size(); ++i)
        EXPECT_EQ (toIndex (slottedLanes[i]), (int) i + 1);
}

// A lane's record is the one in its slot: marking each lane reaches a distinct slot.
TEST (LaneTypes, EachLaneReachesItsOwnRecord)
{
    LaneState state;
    state.setDefaults();

    for (auto lane : slottedLanes)
        state.curves (lane).live[0] = (float) toIndex (lane) / 10.0f;

    for (auto slot : allLaneSlots)
        EXPECT_FLOAT_EQ (state.curves (slot).live[0], (float) toIndex (laneOfSlot (slot)) / 10.0f);

    EXPECT_FLOAT_EQ (state.curves (LaneSlot::level).live[0], 0.3f);
    EXPECT_FLOAT_EQ (state.curves (LaneSlot::pan).live[0], 0.2f);
}
