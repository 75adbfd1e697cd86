#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace vesk
{

/** The nine lanes, in the order of the canvas's lane views (view n shows lane n). A lane is named
    only by its constant; a number from outside (a file, the host, a view or a row under the
    pointer) becomes a Lane through findLane, which answers nothing outside 0..8. */
enum class Lane : int
{
    delay = 0,
    feedback = 1,
    pan = 2,
    level = 3,
    shimmer = 4,
    mod = 5,
    lr = 6,
    width = 7,
    speed = 8
};

constexpr int numCurveLanes = 9;

/** A slot of LaneState::lanes: the eight lanes after Delay in storage order, which puts Level
    before Pan (unlike Lane). A slot and a lane never convert into each other implicitly. */
enum class LaneSlot : int
{
    feedback = 0,
    level = 1,
    pan = 2,
    shimmer = 3,
    mod = 4,
    lr = 5,
    width = 6,
    speed = 7
};

constexpr int numLaneSlots = 8;

/** The position of a lane in the arrays kept in lane order (0..8), and of a slot in storage order (0..7). */
constexpr int toIndex (Lane lane) noexcept { return static_cast<int> (lane); }
constexpr int toIndex (LaneSlot slot) noexcept { return static_cast<int> (slot); }

/** The one way from a number to a lane: 0..8 are the lanes, anything else is none. */
constexpr std::optional<Lane> findLane (int index) noexcept
{
    if (index < 0 || index >= numCurveLanes)
        return std::nullopt;

    return static_cast<Lane> (index);
}

/** Every lane in lane order, and the eight after Delay. */
constexpr std::array<Lane, numCurveLanes> allLanes { Lane::delay, Lane::feedback, Lane::pan, Lane::level, Lane::shimmer,
                                                     Lane::mod, Lane::lr, Lane::width, Lane::speed };
constexpr std::array<Lane, numLaneSlots> slottedLanes { Lane::feedback, Lane::pan, Lane::level, Lane::shimmer,
                                                        Lane::mod, Lane::lr, Lane::width, Lane::speed };

/** Every slot in storage order. */
constexpr std::array<LaneSlot, numLaneSlots> allLaneSlots { LaneSlot::feedback, LaneSlot::level, LaneSlot::pan, LaneSlot::shimmer,
                                                            LaneSlot::mod, LaneSlot::lr, LaneSlot::width, LaneSlot::speed };

/** The lane a slot holds. */
constexpr Lane laneOfSlot (LaneSlot slot) noexcept
{
    switch (slot)
    {
        case LaneSlot::level:
            return Lane::level;
        case LaneSlot::pan:
            return Lane::pan;
        case LaneSlot::shimmer:
            return Lane::shimmer;
        case LaneSlot::mod:
            return Lane::mod;
        case LaneSlot::lr:
            return Lane::lr;
        case LaneSlot::width:
            return Lane::width;
        case LaneSlot::speed:
            return Lane::speed;
        case LaneSlot::feedback:
        default:
            return Lane::feedback;
    }
}

/** The slot of a lane; the Delay lane has none. */
constexpr std::optional<LaneSlot> slotOfLane (Lane lane) noexcept
{
    for (auto slot : allLaneSlots)
        if (laneOfSlot (slot) == lane)
            return slot;

    return std::nullopt;
}

constexpr int laneTableSize = 128;
constexpr int laneWorkCurveSize = 1025;

/** 128 values in 0..1; point i sits at x = i / 127 of the axis x = ln (f / 20) / ln (1000). */
using LaneTable = std::array<float, laneTableSize>;

/** A byte changed only by atomic exchange that still copies like plain data, so the lane
    records stay copyable for snapshots. A copy is a load followed by an exchange. */
struct AtomicByte
{
    AtomicByte() noexcept = default;
    explicit AtomicByte (uint8_t v) noexcept
        : value (v) {}
    AtomicByte (const AtomicByte& other) noexcept
        : value (other.load()) {}

    AtomicByte& operator= (const AtomicByte& other) noexcept
    {
        value.exchange (other.load());
        return *this;
    }

    uint8_t exchange (uint8_t v) noexcept { return value.exchange (v); }
    uint8_t load() const noexcept { return value.load(); }
    void store (uint8_t v) noexcept { value.exchange (v); }
    explicit operator bool() const noexcept { return load() != 0; }

private:
    std::atomic<uint8_t> value { 0 };
};

/** One of the lanes 1 to 8. */
struct LaneCurves
{
    LaneTable live {};
    LaneTable morphTarget {};
    uint8_t hasMorphTarget = 0;
    AtomicByte drawn;
    AtomicByte dirty;
};

/** The Delay lane: the live (left) curve, its morph target and the right curve while split. */
struct DelayLaneCurves
{
    LaneTable live {};
    LaneTable morphTarget {};
    LaneTable right {};
    uint8_t split = 0;
    int32_t generatorSide = 0; // 0 left, 1 right
    int32_t editSide = 0; // 0 left, 1 right; written by the editor
    uint8_t hasMorphTarget = 0;
    AtomicByte drawn;
    AtomicByte dirty;
};

/** One node of a node curve. */
struct CurveNode
{
    float x = 0.0f;
    float y = 0.0f;
    float bend = 0.0f; // -1..1
    float curvature = 0.0f; // -1..1
    uint8_t autoTangent = 1;
    float inSlope = 0.0f;
    float outSlope = 0.0f;
};

constexpr int maxCurveNodes = 24;

/** The largest float below 1000: the limit of manual slopes. */
constexpr float maxNodeSlope = 999.99994f;

/** A lane's node curve: up to 24 nodes sorted by x, and the NODES / BRUSH switch. */
struct NodeCurve
{
    std::array<CurveNode, maxCurveNodes> nodes {};
    int32_t count = 0;
    uint8_t nodesMode = 0;

    /** Count limited to 0..24 (a stored state may hold anything). */
    int validCount() const noexcept { return count < 0 ? 0 : (count > maxCurveNodes ? maxCurveNodes : count); }

    /** True when the curve drives its lane: NODES mode with at least 2 nodes. */
    bool isActive() const noexcept { return nodesMode != 0 && validCount() >= 2; }

    /** The value at x (not clamped; callers clamp). Never NaN and never reads outside the
        nodes in use, whatever the stored nodes hold. */
    float evaluate (float x) const noexcept;

    /** Fritsch-Carlson slopes, one per node in use. */
    void computeAutoTangents (float* slopes) const noexcept;

    /** count >= 2 and every point i of the table within 0.001 of the clamped curve at i / 127. */
    bool matchesTable (const float* table) const noexcept;

    /** Back to the empty default: 24 default nodes, count 0, BRUSH mode. */
    void clear() noexcept { *this = NodeCurve(); }

    /** Makes every field finite and in range and limits count to 0..24 (for stored states). */
    void sanitise() noexcept;
};

/** GeneratorShape values. Any other value evaluates as Sine. */
enum GeneratorShape : int
{
    shapeSine = 0,
    shapeTriangle = 1,
    shapeRampUp = 2,
    shapeRampDown = 3,
    shapeSquare = 4,
    shapeSmoothRandom = 5,
    shapeStairs = 6,
    shapeSampleHold = 7
};

constexpr uint32_t defaultGeneratorSeed = 2463534242u;

/** A lane's generator. */
struct LaneGenerator
{
    int32_t shape = shapeSine;
    int32_t cycles = 1;
    float depth = 1.0f;
    uint8_t active = 0;
    uint32_t seed = defaultGeneratorSeed;
};

} // namespace vesk
