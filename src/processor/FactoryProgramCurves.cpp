/*
 * Fills the lane model's curves from a factory program, the Delay lane first and then the six ramp
 * lanes. The Delay lane comes from a numbered shape, optionally with a morph target, or from the
 * default curve of tilt and curve. shapeLane either resets a lane or fills its live curve with a
 * ramp, clamps the curve, marks it drawn, sets the morph target equal to live and uploads it.
 */
#include "FactoryProgramCurves.h"

#include "FactoryPrograms.h"
#include "model/DelayLane.h"
#include "model/FiniteClamp.h"
#include "model/LaneGenerator.h"
#include "model/LaneModel.h"

namespace vesk
{

namespace
{
void shapeLane (LaneModel& model, Lane lane, const FactoryLaneRamp& ramp, bool centred)
{
    if (! isFactoryLaneShaped (ramp))
    {
        model.resetLane (lane);
        return;
    }

    // The ramp is written straight into the live curve of the lane's state.
    auto& c = model.getState().curves (lane);

    if (centred)
        fillFactoryCentredRamp (c.live.data(), ramp.tilt, ramp.depth);
    else
        fillFactoryTiltRamp (c.live.data(), ramp.tilt, ramp.depth);

    // Each point is clamped to the unit range after filling, whichever ramp filled it.
    for (auto& v : c.live)
        v = clampUnit (v);

    c.drawn.exchange (1);
    // The morph target is set equal to the live curve with no target flag, so morphing changes
    // nothing until a target is drawn.
    c.hasMorphTarget = 0;
    c.morphTarget = c.live;
    model.uploadLane (lane);
}
} // namespace

void applyFactoryProgramCurves (LaneModel& model, const FactoryProgram& p)
{
    auto& state = model.getState();

    for (auto& nc : state.nodeCurves)
        nc.clear();

    // Generators are made inactive before any lane is uploaded, so no uploaded curve comes from
    // one.
    for (auto& g : state.generators)
        g.active = 0;

    model.bumpCurveVersion();

    auto& d = state.delay;
    d.split = 0;
    d.editSide = 0;

    // A delay shape of 0 or below uses the default tilt-and-curve Delay instead.
    if (p.delayShape > 0)
    {
        fillFactoryCurve (d.live.data(), p.delayShape, p.delayShapeAmount);

        // A negative target shape means no morph target, and the target becomes a copy of live.
        if (p.delayTargetShape >= 0)
        {
            fillFactoryCurve (d.morphTarget.data(), p.delayTargetShape, p.delayTargetAmount);
            d.hasMorphTarget = 1;
        }
        else
        {
            d.morphTarget = d.live;
            d.hasMorphTarget = 0;
        }
    }
    else
    {
        // Tilt is clamped to -1..1 and curve to 0.2..5, so a program curve of 0 gives 0.2.
        fillDefaultDelayCurve (d.live.data(), clampFinite (p.delayTilt, -1.0f, 1.0f), clampFinite (p.delayCurve, 0.2f, 5.0f));
        d.morphTarget = d.live;
        d.hasMorphTarget = 0;
    }

    // The right side takes the live curve. Together with the split of 0 set above, both sides
    // carry the same Delay.
    d.right = d.live;
    d.drawn.exchange (1);
    model.uploadDelayLane();

    shapeLane (model, Lane::feedback, p.feedbackLane, false);
    shapeLane (model, Lane::level, p.levelLane, false);
    shapeLane (model, Lane::shimmer, p.shimmerLane, false);
    shapeLane (model, Lane::mod, p.modLane, false);
    // Pan and L/R use the centred ramp, which starts at 0.5. The other four use the tilt ramp,
    // which starts at 1 or ends at 1.
    shapeLane (model, Lane::pan, p.panLane, true);
    shapeLane (model, Lane::lr, p.lrLane, true);
    model.resetLane (Lane::width);
    model.resetLane (Lane::speed);

    d.dirty.exchange (0);
}

} // namespace vesk
