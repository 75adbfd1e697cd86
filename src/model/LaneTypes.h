#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk
{

/** The nine lanes; the values equal the canvas view kinds 0 to 8. */
enum CurveLane : int
{
    laneDelay = 0,
    laneFeedback = 1,
    lanePan = 2,
    laneLevel = 3,
    laneShimmer = 4,
    laneMod = 5,
    laneLr = 6,
    laneWidth = 7,
    laneSpeed = 8
};

constexpr int numCurveLanes = 9;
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
