/*
 * Shapes the Delay lane with a tilt and curve pair: applied to one value, to a 128-point table or
 * to a node curve's used nodes, and also used to build the default Delay curve. Every result is
 * clamped to 0..1, and a non-finite tilt or curve acts as neutral in the bend.
 */
#include "model/DelayLane.h"

#include "model/FiniteClamp.h"

#include <cmath>

namespace vesk
{

namespace
{
// Changes at or below this size count as none.
constexpr float neutralThreshold = 1.0e-4f;
}

bool tiltCurveActive (float tilt, float curve) noexcept
{
    return std::abs (tilt) > neutralThreshold || std::abs (curve - 1.0f) > neutralThreshold;
}

float applyTiltCurve (float v, float x, float tilt, float curve) noexcept
{
    v = clampUnit (v);

    // Limited to the parameter's range, so the denominator stays at 0.2 or above.
    const float c = std::isfinite (curve) ? clampFinite (curve, 0.2f, 5.0f) : 1.0f;
    const float t = std::isfinite (tilt) ? tilt : 0.0f;

    if (std::abs (c - 1.0f) > neutralThreshold)
        v = v / ((1.0f - v) * (c - 1.0f) + 1.0f);

    if (std::abs (t) > neutralThreshold)
        v = v + (finiteOrZero (x) - 0.5f) * t;

    return clampUnit (v);
}

void applyTiltCurveToTable (float tilt, float curve, float* table) noexcept
{
    if (table == nullptr)
        return;

    for (int i = 0; i < laneTableSize; ++i)
        table[i] = applyTiltCurve (table[i], (float) i / 127.0f, tilt, curve);
}

void applyTiltCurveToNodes (float tilt, float curve, NodeCurve& curveNodes) noexcept
{
    const int n = curveNodes.validCount();

    for (int i = 0; i < n; ++i)
    {
        auto& node = curveNodes.nodes[(size_t) i];
        node.y = applyTiltCurve (node.y, node.x, tilt, curve);
    }
}

float defaultDelayCurveAt (float x, float tilt, float curve) noexcept
{
    const float t = clampFinite (tilt, -1.0f, 1.0f);
    const float e = std::isfinite (curve) ? clampFinite (curve, 0.2f, 5.0f) : 1.0f;
    // Tilt -1 gives c = 0, a falling (1 - x)^curve; tilt 1 gives a rising x^curve; tilt 0 with
    // curve 1 gives 0.5 everywhere.
    const float c = (t + 1.0f) * 0.5f;
    const float xc = clampUnit (x);
    return clampUnit (std::pow (1.0f - xc, e) * (1.0f - c) + std::pow (xc, e) * c);
}

void fillDefaultDelayCurve (float* table, float tilt, float curve) noexcept
{
    if (table == nullptr)
        return;

    for (int i = 0; i < laneTableSize; ++i)
        table[i] = defaultDelayCurveAt ((float) i / 127.0f, tilt, curve);
}

} // namespace vesk
