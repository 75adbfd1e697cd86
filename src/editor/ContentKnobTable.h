#pragma once

#include "model/ParameterIds.h"

#include <array>

namespace vesk
{

/** The 28 labelled knobs of the main content, in the content's declaration order. */
enum class KnobId
{
    mix,
    time,
    tilt,
    curve,
    spread,
    shimmer,
    width,
    duck,
    sweep,
    keyLock,
    feedback,
    drive,
    diffuse,
    morph,
    lrDepth,
    lowCut,
    highCut,
    trim,
    offset,
    panDepth,
    lvlDepth,
    lfoDepth,
    rate,
    reach,
    envDepth,
    fbDepth,
    shimDepth,
    modDepth
};

constexpr int numKnobs = 28;

/** Which view shows a knob. */
enum class KnobViews
{
    both,
    advanced,
    never
};

/** How a knob is bound: by an attachment, or by hand (TIME and RATE follow a mode, MORPH the
    canvas's lane; VeskContent::bindHandKnobs). */
enum class KnobBinding
{
    attachment,
    timeByHand,
    rateByHand,
    morphByHand
};

struct KnobSpec
{
    KnobId id;
    const char* caption;
    const char* simpleCaption; // the caption in the simple view, null when the same
    ParamId paramId; // for hand-bound knobs the free-mode (or construction) parameter
    int accentGroup;
    bool hero;
    KnobBinding binding;
    const char* ownTooltip; // null when the knob has none of its own
    KnobViews views;
};

/** Every knob in the order it is set up (the order of the content's knob list). */
const std::array<KnobSpec, numKnobs>& knobSpecsInSetUpOrder() noexcept;

/** The spec of one knob. */
const KnobSpec& knobSpec (KnobId) noexcept;

/** A knob's caption in a view: the simple view's own where the table gives one. */
const char* knobCaption (KnobId, bool simpleView) noexcept;

/** True for a knob bound by hand to the parameter of its mode (TIME, RATE). */
bool knobFollowsMode (KnobId) noexcept;

/** The hint appended to every knob's tooltip except MORPH's, where its value read-out is shown. */
extern const char* const knobTooltipHint;

/** The same hint without the typing part, for a knob shown without its read-out. */
extern const char* const knobTooltipHintWithoutReadOut;

/** The hint for a knob whose read-out is shown or not. */
const char* knobTooltipHintFor (bool readOutShown) noexcept;

/** Whether a knob shows its value read-out in that view: every knob the advanced view shows; in
    the simple view only MIX and FEEDBACK. */
bool knobReadOutShown (KnobId, bool simpleView) noexcept;

} // namespace vesk
