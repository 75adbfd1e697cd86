#pragma once

#include "model/ParameterIds.h"

#include <array>
#include <cstddef>

namespace vesk
{

/** The labelled knobs of the main content: the rows of editor/ContentKnobs.def, in the order the
    content sets them up. The content keeps its knobs in an array indexed by these. */
enum class KnobId : int
{
#define VESK_KNOB(constant, ...) constant,
#include "ContentKnobs.def"
#undef VESK_KNOB
};

constexpr int numKnobs = 0
#define VESK_KNOB(...) +1
#include "ContentKnobs.def"
#undef VESK_KNOB
    ;

constexpr size_t knobIndex (KnobId id) noexcept
{
    return static_cast<size_t> (id);
}

/** How a knob is bound: by an attachment, or by hand (TIME and RATE follow a mode, MORPH the
    canvas's lane; VeskContent::bindHandKnobs). */
enum class KnobBinding
{
    attachment,
    timeByHand,
    rateByHand,
    morphByHand
};

/** The columns of the advanced view's two knob rows and of the simple view's one. */
constexpr int advancedRowColumns = 9;
constexpr int simpleRowColumns = 6;

/** Where the advanced view puts a knob: as the hero of the left or right column, or in a column of
    the bottom panel's upper or lower row, with a caption that wide. */
struct AdvancedKnobSlot
{
    enum class Place
    {
        nowhere,
        leftColumn,
        rightColumn,
        upperRow,
        lowerRow
    };

    Place place = Place::nowhere;
    int column = 0;
    int captionWidth = 0;

    constexpr bool isPlaced() const noexcept { return place != Place::nowhere; }
    constexpr bool isHero() const noexcept { return place == Place::leftColumn || place == Place::rightColumn; }
};

/** Where the simple view puts a knob: as a hero left or right of the bottom panel, or in a column
    of the panel's row. */
struct SimpleKnobSlot
{
    enum class Place
    {
        nowhere,
        leftOfPanel,
        rightOfPanel,
        panelRow
    };

    Place place = Place::nowhere;
    int column = 0;

    constexpr bool isPlaced() const noexcept { return place != Place::nowhere; }
    constexpr bool isHero() const noexcept { return place == Place::leftOfPanel || place == Place::rightOfPanel; }
};

/** One row of editor/ContentKnobs.def. A view shows a knob where it gives it a slot. */
struct KnobSpec
{
    KnobId id;
    const char* caption;
    const char* simpleCaption; // the caption in the simple view, null when the same
    ParamId paramId; // for hand-bound knobs the free-mode (or construction) parameter
    int accentGroup;
    KnobBinding binding;
    AdvancedKnobSlot advancedSlot;
    SimpleKnobSlot simpleSlot;
    const char* ownTooltip; // null when the knob has none of its own

    /** A hero is drawn larger, with a bigger caption and read-out, in a side column. */
    constexpr bool isHero() const noexcept { return advancedSlot.isHero(); }
    constexpr bool isShownIn (bool simpleView) const noexcept
    {
        return simpleView ? simpleSlot.isPlaced() : advancedSlot.isPlaced();
    }
};

/** Every knob in the order it is set up (the order of the content's knob list), indexed by KnobId. */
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

/** Whether a knob's tooltip gets the common hint: every knob but the MORPH crossfader. */
bool knobTakesTooltipHint (KnobId) noexcept;

/** Whether a knob shows its value read-out in that view: every knob the advanced view shows; in
    the simple view only its heroes (MIX and FEEDBACK). */
bool knobReadOutShown (KnobId, bool simpleView) noexcept;

} // namespace vesk
