#include "ContentKnobTable.h"

#include "model/ParameterIds.h"

namespace vesk
{

const char* const knobTooltipHint = "drag = adjust  -  double-click = default  -  click the read-out = type exact";
const char* const knobTooltipHintWithoutReadOut = "drag = adjust  -  double-click = default";

const char* knobTooltipHintFor (bool readOutShown) noexcept
{
    return readOutShown ? knobTooltipHint : knobTooltipHintWithoutReadOut;
}

namespace
{
using B = KnobBinding;
using V = KnobViews;

constexpr const char* timeTip = "TIME - the same knob in both modes. FREE: delay time in ms. TEMPO SYNC: steps through note divisions (1/16 ... 1/1) locked to the host tempo. Switch mode via the DELAY gear (or the MS|SYNC switch in Simple).";
constexpr const char* tiltTip = "TILT - leans the delay curve across the spectrum (which end echoes longer). A live, visible post-shaper of the one delay curve; 0 = no lean. Folds into the curve on your next edit.";
constexpr const char* curveTip = "CURVE - bends the delay curve (soft ramp to sharp knee). A live, visible post-shaper of the one delay curve; 1.0 = no bend. Folds into the curve on your next edit.";
constexpr const char* sweepTip = "SWEEP - a resonant band travels across the spectrum, driven by the curve-LFO (a spectral filter-sweep). 0 = still.";
constexpr const char* feedbackTip = "FEEDBACK - recirculation per repeat. Inactive while FREEZE is on (the loop is held at unity; a drawn FB curve still shapes the freeze decay per band).";
constexpr const char* morphTip = "MORPH - blends the active lane's curve A -> B. Inactive until you press SET B (right-click the curve > Clear Morph Target to release it), and overridden while the story loop plays (Delay lane).";
constexpr const char* lrDepthTip = "L/R DEPTH - how much of the drawn L/R offset curve applies. Inactive until an L/R curve is drawn; stereo tracks only.";
constexpr const char* panDepthTip = "PAN DEPTH - how much of the drawn PAN curve applies. Inactive until a PAN curve is drawn; stereo tracks only.";
constexpr const char* lvlDepthTip = "LVL DEPTH - how much of the drawn LEVEL curve applies. Inactive until a LEVEL curve is drawn.";
constexpr const char* lfoDepthTip = "LFO Amount - how far the curve-LFO sweeps the drawn delay curve.";
constexpr const char* rateTip = "LFO Rate in Hz. Inactive while LFO Sync is on (the rate follows the host tempo / note division).";
constexpr const char* reachTip = "Key Reach - the pull radius. Full = every bin is pulled to the scale; turn down so only near-in-tune bins snap and natural content passes through. Needs KEY LOCK > 0.";
constexpr const char* envDepthTip = "Env Depth - the drawn delay curve rises (+) or dives (-) with the input's energy. Shaped per band by the MOD lane, like the LFO.";
constexpr const char* fbDepthTip = "FB DEPTH - scales the drawn Feedback curve toward neutral. Engages once a Feedback-lane curve is drawn; can only REDUCE recirculation.";
constexpr const char* shimDepthTip = "SHIM DEPTH - scales the drawn per-band Shimmer curve toward neutral. Engages once a Shimmer-lane curve is drawn.";
constexpr const char* modDepthTip = "MOD DEPTH - scales the drawn Mod curve (per-band LFO/Env depth) toward neutral. Engages once a Mod-lane curve is drawn.";

constexpr std::array<KnobSpec, numKnobs> specs { {
    { KnobId::mix, "MIX", nullptr, ParamId::mix, 0, true, B::attachment, nullptr, V::both },
    { KnobId::feedback, "FEEDBACK", nullptr, ParamId::feedback, 1, true, B::attachment, feedbackTip, V::both },
    { KnobId::time, "TIME", nullptr, ParamId::time, 0, false, B::timeByHand, timeTip, V::both },
    { KnobId::tilt, "TILT", nullptr, ParamId::tilt, 1, false, B::attachment, tiltTip, V::advanced },
    { KnobId::curve, "CURVE", nullptr, ParamId::curve, 1, false, B::attachment, curveTip, V::advanced },
    { KnobId::spread, "SPREAD", nullptr, ParamId::spread, 2, false, B::attachment, nullptr, V::both },
    { KnobId::width, "WIDTH", nullptr, ParamId::width, 2, false, B::attachment, nullptr, V::both },
    { KnobId::duck, "DUCK", nullptr, ParamId::duck, 0, false, B::attachment, nullptr, V::advanced },
    { KnobId::sweep, "SWEEP", nullptr, ParamId::motion, 5, false, B::attachment, sweepTip, V::both },
    { KnobId::keyLock, "KEY LOCK", nullptr, ParamId::keylock, 4, false, B::attachment, nullptr, V::advanced },
    { KnobId::shimmer, "AMOUNT", "SHIMMER", ParamId::shimmer, 3, false, B::attachment, nullptr, V::both },
    { KnobId::drive, "DRIVE", nullptr, ParamId::drive, 0, false, B::attachment, nullptr, V::advanced },
    { KnobId::diffuse, "DIFFUSE", nullptr, ParamId::diffuse, 1, false, B::attachment, nullptr, V::advanced },
    { KnobId::morph, "MORPH", nullptr, ParamId::morph, 0, false, B::morphByHand, morphTip, V::never },
    { KnobId::lrDepth, "L/R DEPTH", nullptr, ParamId::lrAmt, 2, false, B::attachment, lrDepthTip, V::never },
    { KnobId::lowCut, "LOW CUT", nullptr, ParamId::locut, 6, false, B::attachment, nullptr, V::advanced },
    { KnobId::highCut, "HIGH CUT", "TONE", ParamId::hicut, 6, false, B::attachment, nullptr, V::both },
    { KnobId::trim, "TRIM", nullptr, ParamId::output, 6, false, B::attachment, nullptr, V::advanced },
    { KnobId::offset, "OFFSET", nullptr, ParamId::dlyShift, 0, false, B::attachment, nullptr, V::never },
    { KnobId::panDepth, "PAN DEPTH", nullptr, ParamId::panDepth, 2, false, B::attachment, panDepthTip, V::never },
    { KnobId::lvlDepth, "LVL DEPTH", nullptr, ParamId::lvlAmt, 6, false, B::attachment, lvlDepthTip, V::never },
    { KnobId::lfoDepth, "LFO DEPTH", nullptr, ParamId::modLfo1Dly, 5, false, B::attachment, lfoDepthTip, V::advanced },
    { KnobId::rate, "RATE", nullptr, ParamId::lfoRate, 5, false, B::rateByHand, rateTip, V::advanced },
    { KnobId::reach, "REACH", nullptr, ParamId::keyreach, 4, false, B::attachment, reachTip, V::advanced },
    { KnobId::envDepth, "ENV DEPTH", nullptr, ParamId::modEnvDly, 5, false, B::attachment, envDepthTip, V::advanced },
    { KnobId::fbDepth, "FB DEPTH", nullptr, ParamId::fbAmt, 0, false, B::attachment, fbDepthTip, V::never },
    { KnobId::shimDepth, "SHIM DEPTH", nullptr, ParamId::shimAmt, 3, false, B::attachment, shimDepthTip, V::never },
    { KnobId::modDepth, "MOD DEPTH", nullptr, ParamId::modAmt, 5, false, B::attachment, modDepthTip, V::never },
} };
} // namespace

const std::array<KnobSpec, numKnobs>& knobSpecsInSetUpOrder() noexcept
{
    return specs;
}

const KnobSpec& knobSpec (KnobId id) noexcept
{
    for (auto& spec : specs)
        if (spec.id == id)
            return spec;

    return specs.front();
}

const char* knobCaption (KnobId id, bool simpleView) noexcept
{
    const auto& spec = knobSpec (id);
    return simpleView && spec.simpleCaption != nullptr ? spec.simpleCaption : spec.caption;
}

bool knobFollowsMode (KnobId id) noexcept
{
    const auto binding = knobSpec (id).binding;
    return binding == KnobBinding::timeByHand || binding == KnobBinding::rateByHand;
}

bool knobReadOutShown (KnobId id, bool simpleView) noexcept
{
    if (knobSpec (id).views == KnobViews::never)
        return false;

    return ! simpleView || id == KnobId::mix || id == KnobId::feedback;
}

} // namespace vesk
