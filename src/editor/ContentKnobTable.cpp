/*
 * Builds the table of knob specs from the rows of ContentKnobs.def, checks it while compiling, and
 * answers per-knob questions about captions, binding, tooltip hints and read-outs. The VESK_KNOB
 * macro turns each row into one KnobSpec in row order, so a spec's index in the array is its
 * KnobId. Constexpr checks run over the finished table in static_asserts, so a row that puts two
 * knobs in one slot, puts a column outside its row or gives a knob the wrong binding fails the
 * build. Every lookup goes through knobSpec.
 */
#include "ContentKnobTable.h"

namespace vesk
{

const char* const knobTooltipHint = "drag = adjust  -  double-click = default  -  click the read-out = type exact";
const char* const knobTooltipHintWithoutReadOut = "drag = adjust  -  double-click = default";

// Only a knob with a visible read-out offers typing an exact value, so only it gets the hint with
// the typing part.
const char* knobTooltipHintFor (bool readOutShown) noexcept
{
    return readOutShown ? knobTooltipHint : knobTooltipHintWithoutReadOut;
}

namespace
{
// The slots the rows of ContentKnobs.def name.
constexpr AdvancedKnobSlot leftColumn { AdvancedKnobSlot::Place::leftColumn };
constexpr AdvancedKnobSlot rightColumn { AdvancedKnobSlot::Place::rightColumn };

constexpr AdvancedKnobSlot upperRow (int column, int captionWidth) noexcept
{
    return { AdvancedKnobSlot::Place::upperRow, column, captionWidth };
}

constexpr AdvancedKnobSlot lowerRow (int column, int captionWidth) noexcept
{
    return { AdvancedKnobSlot::Place::lowerRow, column, captionWidth };
}

constexpr SimpleKnobSlot leftOfPanel { SimpleKnobSlot::Place::leftOfPanel };
constexpr SimpleKnobSlot rightOfPanel { SimpleKnobSlot::Place::rightOfPanel };

constexpr SimpleKnobSlot panelRow (int column) noexcept
{
    return { SimpleKnobSlot::Place::panelRow, column };
}

/** No slot: the view hides the knob. */
struct Nowhere
{
    // Both conversions give a default-built slot whose place is nowhere, so the one `nowhere`
    // constant can fill either slot field of a row.
    constexpr operator AdvancedKnobSlot() const noexcept { return {}; }
    constexpr operator SimpleKnobSlot() const noexcept { return {}; }
};
constexpr Nowhere nowhere;

// Each row expands into one aggregate in file order. specs[i] therefore belongs to KnobId i only
// while the enum is built from the same .def in the same order.
constexpr std::array<KnobSpec, numKnobs> specs { {
#define VESK_KNOB(constant, caption, simpleCaption, parameter, accentGroup, binding, advancedSlot, simpleSlot, ownTooltip) \
    { KnobId::constant, caption, simpleCaption, ParamId::parameter, accentGroup, KnobBinding::binding, advancedSlot, simpleSlot, ownTooltip },
#include "ContentKnobs.def"
#undef VESK_KNOB
} };

//==============================================================================
// What the rows must agree on, checked when this compiles.

constexpr bool sameSlot (AdvancedKnobSlot a, AdvancedKnobSlot b) noexcept
{
    // Only a needs checking for placement, because equal places then make b placed too. A side
    // column holds a single hero, so heroes clash by place alone, while row knobs clash only when
    // their columns also match.
    return a.isPlaced() && a.place == b.place && (a.isHero() || a.column == b.column);
}

constexpr bool sameSlot (SimpleKnobSlot a, SimpleKnobSlot b) noexcept
{
    return a.isPlaced() && a.place == b.place && (a.isHero() || a.column == b.column);
}

constexpr bool noTwoKnobsShareASlot() noexcept
{
    // Each unordered pair is compared once (j < i). A clash in either view fails the check.
    for (size_t i = 0; i < specs.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (sameSlot (specs[i].advancedSlot, specs[j].advancedSlot) || sameSlot (specs[i].simpleSlot, specs[j].simpleSlot))
                return false;

    return true;
}

constexpr bool everySlotIsInItsRow() noexcept
{
    for (const auto& spec : specs)
    {
        const auto& advanced = spec.advancedSlot;
        const auto& simple = spec.simpleSlot;

        // Hero slots carry no column, so only row slots are range-checked. For the advanced view
        // that means a column from 0 to 8 and a caption width above zero.
        if (advanced.isPlaced() && ! advanced.isHero()
            && (advanced.column < 0 || advanced.column >= advancedRowColumns || advanced.captionWidth <= 0))
            return false;

        // Simple-view row columns run from 0 to 5.
        if (simple.isPlaced() && ! simple.isHero() && (simple.column < 0 || simple.column >= simpleRowColumns))
            return false;
    }

    return true;
}

// A knob is set up as a hero or not once, for both views.
constexpr bool heroesAreHeroesInBothViews() noexcept
{
    // Only knobs the simple view places are compared, so a knob hidden in the simple view may
    // still be an advanced-view hero.
    for (const auto& spec : specs)
        if (spec.simpleSlot.isPlaced() && spec.simpleSlot.isHero() != spec.advancedSlot.isHero())
            return false;

    return true;
}

constexpr bool everyKnobHasACaptionAndAnAccent() noexcept
{
    // Rejects a null or empty caption. simpleCaption may stay null because knobCaption falls back
    // to caption.
    for (const auto& spec : specs)
        if (spec.caption == nullptr || spec.caption[0] == 0 || spec.accentGroup < 0 || spec.accentGroup > 6)
            return false;

    return true;
}

// The content binds these knobs by hand by name (bindHandKnobs), so each binding is its knob's own.
constexpr bool handBindingsAreTheirKnobs() noexcept
{
    for (const auto& spec : specs)
    {
        // Any knob other than TIME, RATE and MORPH must use an attachment. For example, a row that
        // binds timeByHand to some other knob fails the build.
        const auto expected = spec.id == KnobId::time    ? KnobBinding::timeByHand
                              : spec.id == KnobId::rate  ? KnobBinding::rateByHand
                              : spec.id == KnobId::morph ? KnobBinding::morphByHand
                                                         : KnobBinding::attachment;
        if (spec.binding != expected)
            return false;
    }

    return true;
}

static_assert (noTwoKnobsShareASlot(), "two knobs in one slot of a view");
static_assert (everySlotIsInItsRow(), "a knob's column lies outside its row, or its caption has no width");
static_assert (heroesAreHeroesInBothViews(), "a knob is a hero in one view and a row knob in the other");
static_assert (everyKnobHasACaptionAndAnAccent(), "a knob without a caption, or with an accent group outside 0..6");
static_assert (handBindingsAreTheirKnobs(), "only TIME, RATE and MORPH are bound by hand, each in its own way");
} // namespace

const std::array<KnobSpec, numKnobs>& knobSpecsInSetUpOrder() noexcept
{
    return specs;
}

const KnobSpec& knobSpec (KnobId id) noexcept
{
    // An id outside the table gets the first row instead of a read past the array.
    return knobIndex (id) < specs.size() ? specs[knobIndex (id)] : specs.front();
}

const char* knobCaption (KnobId id, bool simpleView) noexcept
{
    const auto& spec = knobSpec (id);
    // A null simpleCaption means the simple view uses the general caption.
    return simpleView && spec.simpleCaption != nullptr ? spec.simpleCaption : spec.caption;
}

bool knobFollowsMode (KnobId id) noexcept
{
    const auto binding = knobSpec (id).binding;
    // MORPH is also hand-bound, but it is excluded because it follows the canvas's lane rather
    // than a mode.
    return binding == KnobBinding::timeByHand || binding == KnobBinding::rateByHand;
}

bool knobTakesTooltipHint (KnobId id) noexcept
{
    // Every binding except morphByHand gets the hint.
    return knobSpec (id).binding != KnobBinding::morphByHand;
}

bool knobReadOutShown (KnobId id, bool simpleView) noexcept
{
    const auto& spec = knobSpec (id);
    // The simple view shows read-outs only on its heroes, while the advanced view shows one on
    // every knob it places.
    return simpleView ? spec.simpleSlot.isHero() : spec.advancedSlot.isPlaced();
}

} // namespace vesk
