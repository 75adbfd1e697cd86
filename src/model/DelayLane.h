#pragma once

#include "model/LaneTypes.h"

namespace vesk
{

/** True when a "tilt" / "curve" pair changes a curve (|tilt| > 1e-4 or |curve - 1| > 1e-4). */
bool tiltCurveActive (float tilt, float curve) noexcept;

/** The Delay lane's two modifiers at lane position x: the "curve" bend
    v / ((1 - v) (curve - 1) + 1), then the tilt v + (x - 0.5) tilt, then a clamp to 0..1.
    A non-finite tilt or curve acts as neutral. */
float applyTiltCurve (float v, float x, float tilt, float curve) noexcept;

/** applyTiltCurve on every point i of a 128-point table at x = i / 127. */
void applyTiltCurveToTable (float tilt, float curve, float* table) noexcept;

/** applyTiltCurve on the y of every node in use, at the node's x. */
void applyTiltCurveToNodes (float tilt, float curve, NodeCurve& curveNodes) noexcept;

/** The default Delay curve: with c = (tilt + 1) / 2,
    table[i] = clamp ((1 - x)^curve (1 - c) + x^curve c, 0, 1) at x = i / 127. */
void fillDefaultDelayCurve (float* table, float tilt, float curve) noexcept;

/** The same formula at one position x (0..1). */
float defaultDelayCurveAt (float x, float tilt, float curve) noexcept;

} // namespace vesk
