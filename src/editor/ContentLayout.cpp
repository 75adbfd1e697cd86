/*
 * Computes every rectangle of the main content from its width, height and view, plus a few
 * measured image and text sizes, without touching any component. computeContentLayout lays out the
 * parts both views share (top bar, preset buttons, logo area) and then hands the area under the
 * bar to layoutSimple or layoutAdvanced. Each of those walks the knob table in set-up order and
 * places each knob by its slot for that view. They then hang buttons, icons and arcs off knob
 * rectangles already placed, so knob placement must come first. Many coordinates are fixed pixels,
 * so only some rectangles follow the width.
 */
#include "ContentLayout.h"

#include <cmath>

namespace vesk
{

namespace
{
using R = juce::Rectangle<int>;

// Writable counterpart of ContentLayout::knob, used while placing.
KnobPlacement& at (ContentLayout& layout, KnobId id)
{
    return layout.knobs[static_cast<size_t> (id)];
}

R grownClamped (R r, int by)
{
    // Grows r by `by` on each side, clamping width and height at zero. For example, a 15 x 16 icon
    // grown by 5 becomes 25 x 26, moved 5 up and left.
    return { r.getX() - by, r.getY() - by, std::max (0, r.getWidth() + 2 * by), std::max (0, r.getHeight() + 2 * by) };
}

juce::Point<double> sliderCentre (R slider)
{
    // Integer halving comes before the conversion to double. For example, a 62-wide slider at x =
    // 100 has its centre at 131.0, not 131.5.
    return { (double) (slider.getX() + slider.getWidth() / 2), (double) (slider.getY() + slider.getHeight() / 2) };
}

/** An arc on its knob in the advanced view. */
ArcPlacement arcOnKnob (R slider, int labelWidth)
{
    // The centre is built from integer halves, so `bounds` is a 96 x 98 box reaching 48 left of
    // and 54 above it. That puts `centre` at (48, 54) in the arc's own coordinates. A 62-wide
    // slider gives radius 27, and the label starts 40 px right of the centre.
    const auto c = sliderCentre (slider);
    ArcPlacement arc;
    arc.placed = true;
    arc.bounds = { juce::roundToInt (c.x - 48.0), juce::roundToInt (c.y - 54.0), 96, 98 };
    arc.centre = { static_cast<float> (c.x - arc.bounds.getX()), static_cast<float> (c.y - arc.bounds.getY()) };
    arc.radius = static_cast<float> (slider.getWidth()) * 0.5f - 4.0f;
    arc.label = { juce::roundToInt (c.x + 40.0), juce::roundToInt (c.y - 11.0), labelWidth, 13 };
    return arc;
}

void placeKnob (ContentLayout& layout, R row, int centreX, KnobId id, int labelWidth)
{
    auto& k = at (layout, id);
    k.placed = true;
    // The 62 x 62 slider is centred on centreX, 14 px below the row top, and the caption sits 78
    // px below the top. The read-out shares the caption's rectangle.
    k.slider = { centreX - 31, row.getY() + 14, 62, 62 };
    k.caption = { centreX - labelWidth / 2, row.getY() + 78, labelWidth, 12 };
    k.value = k.caption;
}

/** The advanced view's hero knob, centred in its column. */
void layoutHeroKnob (ContentLayout& layout, R column, KnobId id)
{
    // A full block is 138 px: a 100 px slider, a 22 px caption and a 16 px read-out, centred
    // vertically. A shorter column shrinks the lower parts first through jlimit. For example, a
    // height of 110 gives a caption of 10 and a read-out of 0.
    const auto block = std::min (138, column.getHeight());
    const auto top = column.getY() + (column.getHeight() - block) / 2;
    auto& k = at (layout, id);
    k.placed = true;
    k.slider = { column.getX() + (column.getWidth() - 100) / 2, top, 100, std::min (100, block) };
    k.caption = { column.getX(), top + 100, column.getWidth(), juce::jlimit (0, 22, block - 100) };
    k.value = { column.getX(), top + 122, column.getWidth(), juce::jlimit (0, 16, block - 122) };
}

void layoutTopBar (ContentLayout& layout, R bar, const ContentLayoutInput& in)
{
    // The brand area is at most 272 wide and never negative.
    layout.brandRect = { bar.getX() + 12, bar.getY() + 2, std::min (272, std::max (0, bar.getWidth() - 12)), std::max (0, bar.getHeight() - 4) };

    const auto& wm = in.wordmarkImageSize;
    // The wordmark is drawn 32 px high at its image's aspect ratio, so a 400 x 100 image gives
    // 128. Without an image the width is 138.
    const auto wordmarkWidth = (wm.x > 0 && wm.y > 0) ? juce::roundToInt (32.0 * wm.x / wm.y) : 138;
    layout.wordmarkRect = { layout.brandRect.getX(), bar.getY() - 16 + bar.getHeight() / 2, wordmarkWidth, 32 };
    // The engine icon starts 10 px after the wordmark and is vertically centred on its 32 px
    // height.
    layout.engineIconRect = { layout.wordmarkRect.getX() + 10 + wordmarkWidth, layout.wordmarkRect.getY() - 8 + 32 / 2, 15, 16 };
    layout.powerButton = layout.wordmarkRect;
    layout.engineButton = grownClamped (layout.engineIconRect, 5);
}

void layoutLogoArea (ContentLayout& layout, const ContentLayoutInput& in)
{
    const auto& logo = in.logoImageSize;
    // The logo is 34 px high at its aspect ratio, for example 68 wide for a 200 x 100 image, and
    // ends 20 px from the right edge. The 88-wide view button ends 28 px left of the logo.
    const auto logoWidth = (logo.x > 0 && logo.y > 0) ? juce::roundToInt (34.0 * logo.x / logo.y) : 34;
    layout.logoView = { in.width - logoWidth - 20, 11, logoWidth, 34 };
    layout.skinButton = layout.logoView;
    layout.viewButton = { in.width - logoWidth - 116, 15, 88, 26 };
}

void layoutAdvanced (ContentLayout& layout, R area, const ContentLayoutInput& in, int barHeight)
{
    const auto W = in.width;

    // The bottom is carved in order: the 190 px knob panel, a 4 px gap, the 24 px perform strip
    // and another 4 px gap. The main area then starts 12 px below the bar.
    layout.bottomPanelRect = area.removeFromBottom (190);
    area.removeFromBottom (4);
    layout.stripRect = area.removeFromBottom (24);
    area.removeFromBottom (4);
    auto main = area.withTop (barHeight + 12);
    layout.mainArea = main;

    // Columns, meter lanes and the canvas.
    auto left = main.removeFromLeft (122);
    main.removeFromLeft (12);
    auto right = main.removeFromRight (122);
    layout.canvas = main.withTrimmedRight (12);

    // The 16 px meter lanes come from the inner edges of the columns. Each meter is inset 3 px and
    // 10 px wide, and leaves 26 px at the bottom for its caption plus 8 px.
    const auto inLane = left.removeFromRight (16);
    const auto outLane = right.removeFromLeft (16);
    const auto meterHeight = std::max (0, layout.mainArea.getHeight() - 26 - 8);
    layout.inputMeter = { inLane.getX() + 3, layout.mainArea.getY() + 4, std::max (0, 16 - 6), meterHeight };
    layout.outputMeter = { outLane.getX() + 3, layout.mainArea.getY() + 4, std::max (0, 16 - 6), meterHeight };
    layout.inCaptionRect = { inLane.getCentreX() - 20, layout.mainArea.getBottom() - 26, 40, 26 };
    layout.outCaptionRect = { outLane.getCentreX() - 20, layout.mainArea.getBottom() - 26, 40, 26 };

    // Column heads: label and switch, then the hero knob.
    auto columnHead = [] (R& column, R& label, R& button)
    {
        // The 52 px head holds a 15 px label with a 56 x 26 switch centred below it. A 6 px gap
        // follows before the hero knob takes the rest of the column.
        auto head = column.removeFromTop (52);
        label = head.removeFromTop (15);
        button = head.withSizeKeepingCentre (56, 26);
        column.removeFromTop (6);
    };
    columnHead (left, layout.freezeLabel, layout.freezeButton);
    columnHead (right, layout.clipLabel, layout.clipButton);
    // Both rows are 90 px tall. The lower row starts 95 px below the upper one, leaving a 5 px
    // gap.
    const R rowA { 8, layout.bottomPanelRect.getY() + 4, W - 16, 90 };
    const R rowB { 8, layout.bottomPanelRect.getY() + 99, W - 16, 90 };
    // Column n is centred at 70 + 117n. Column 0 is at 70 and column 8 at 1006.
    auto centre = [] (int column) { return 70 + 117 * column; };

    for (const auto& spec : knobSpecsInSetUpOrder())
    {
        const auto& slot = spec.advancedSlot;

        // A nowhere slot leaves the knob's placed flag false, so the content leaves that knob
        // alone.
        switch (slot.place)
        {
            case AdvancedKnobSlot::Place::nowhere: break;
            case AdvancedKnobSlot::Place::leftColumn: layoutHeroKnob (layout, left, spec.id); break;
            case AdvancedKnobSlot::Place::rightColumn: layoutHeroKnob (layout, right, spec.id); break;
            case AdvancedKnobSlot::Place::upperRow: placeKnob (layout, rowA, centre (slot.column), spec.id, slot.captionWidth); break;
            case AdvancedKnobSlot::Place::lowerRow: placeKnob (layout, rowB, centre (slot.column), spec.id, slot.captionWidth); break;
        }
    }

    // Padlock at the golden section between the FREEZE switch and MIX; PANIC level with it.
    const auto& mix = layout.knob (KnobId::mix).slider;
    const auto& feedback = layout.knob (KnobId::feedback).slider;
    const auto f = layout.freezeButton.getBottom();
    // The padlock sits at 0.618 of the free space between the FREEZE switch's bottom and a point
    // 15 px below MIX's top, less its own 22 px. For example, a switch bottom of 100 and a MIX top
    // of 200 give a space of 93 and lockY = 157.
    const auto lockY = juce::roundToInt (f + 0.618034 * std::max (0, (mix.getY() + 15) - f - 22));
    layout.mixLockButton = { mix.getCentreX() - 11, lockY, 22, 22 };
    // PANIC is centred on FEEDBACK horizontally and on the padlock vertically.
    layout.panicButton = { feedback.getCentreX() - 26, layout.mixLockButton.getCentreY() - 11, 52, 22 };

    // Perform strip.
    const R inner { layout.stripRect.getX() + 8, layout.stripRect.getY() + 2, layout.stripRect.getWidth() - 16, std::max (0, layout.stripRect.getHeight() - 4) };
    // Three 196 px bars and the 244 px pads add up to 832. What the inner strip has left over is
    // split into three gaps of at least 24 px. For example, an inner width of 1048 gives gaps of
    // 72.
    const auto gap = std::max (24, (inner.getWidth() - 832) / 3);
    auto strip = inner;
    layout.throwBar = strip.removeFromLeft (196);
    strip.removeFromLeft (gap);
    layout.tailBar = strip.removeFromLeft (196);
    strip.removeFromLeft (gap);
    layout.materialBar = strip.removeFromLeft (196);
    strip.removeFromLeft (gap);
    // The pads take at most 244 px and shrink when less remains.
    layout.freezePads = strip.removeFromLeft (std::min (244, strip.getWidth()));

    // Section frames.
    layout.sections = {
        { { 8, rowA.getY(), 354, 90 }, "DELAY" },
        { { 362, rowA.getY(), 585, 90 }, "TONE & FEEDBACK" },
        { { 947, rowA.getY(), 125, 90 }, "SHIMMER" },
        { { 8, rowB.getY(), 237, 90 }, "KEY" },
        { { 245, rowB.getY(), 234, 90 }, "STEREO" },
        { { 479, rowB.getY(), 468, 90 }, "MOTION" },
        { { 947, rowB.getY(), 125, 90 }, "OUTPUT" },
    };

    // Small icon buttons beside their knobs.
    auto iconBeside = [&layout] (KnobId id)
    {
        // Each icon is 12 x 12, placed 20 px right of the slider's centre and 2 px above its top.
        // Its button is the icon expanded by 4, making it 20 x 20.
        const auto& slider = layout.knob (id).slider;
        return R (slider.getCentreX() + 20, slider.getY() - 2, 12, 12);
    };
    layout.modeIcon0 = iconBeside (KnobId::time);
    layout.timeModeButton = layout.modeIcon0.expanded (4);
    layout.modeIcon2 = iconBeside (KnobId::lfoDepth);
    layout.lfoShapeButton = layout.modeIcon2.expanded (4);
    layout.modeIcon1 = iconBeside (KnobId::rate);
    layout.rateModeButton = layout.modeIcon1.expanded (4);
    layout.envDestIconRect = iconBeside (KnobId::envDepth);
    layout.envDestButton = layout.envDestIconRect.expanded (4);
    // Reset so that the four icon rects not set here stay empty.
    layout.sectionIconRects = {};
    const auto& keyLock = layout.knob (KnobId::keyLock).slider;
    layout.sectionIconRects[2] = { keyLock.getCentreX() + 39, keyLock.getY() - 2, 12, 12 };
    layout.keySectionButton = layout.sectionIconRects[2].expanded (3);

    // Arcs on their knobs.
    layout.glideArc = arcOnKnob (layout.knob (KnobId::keyLock).slider, 42);
    layout.formantArc = arcOnKnob (layout.knob (KnobId::shimmer).slider, 30);
    layout.swirlArc = arcOnKnob (layout.knob (KnobId::diffuse).slider, 44);
    layout.wetArc = arcOnKnob (layout.knob (KnobId::trim).slider, 30);

    // The interval field in the SHIMMER title line, after the title.
    const auto& shimmerSection = layout.sections[2].bounds;
    // The field starts 18 px after the section's left edge plus the title width. It is capped so
    // that the widest value plus 20 px still fits, and it runs to 8 px short of the section's
    // right edge.
    const auto fieldX = std::min (shimmerSection.getX() + 18 + static_cast<int> (std::ceil (in.shimmerTitleWidth)),
                                  shimmerSection.getRight() - 20 - static_cast<int> (std::ceil (in.shimmerValueWidth)));
    layout.shimIntervalField = { fieldX, rowA.getY() + 4, shimmerSection.getRight() - 8 - fieldX, 14 };

    layout.keyReadout = { 58, rowB.getY() + 1, 180, 12 };
    layout.gainReductionRect = { 959, rowB.getY() + 20, 9, 54 };
}

void layoutSimple (ContentLayout& layout, R area, const ContentLayoutInput& in, int barHeight)
{
    const auto W = in.width;

    // The bottom is carved in order: a 122 px panel, a 4 px gap, a 26 px strip and another 4 px
    // gap.
    layout.bottomPanelRect = area.removeFromBottom (122);
    area.removeFromBottom (4);
    const auto strip = area.removeFromBottom (26);
    area.removeFromBottom (4);
    const auto main = area.withTop (barHeight + 12);
    layout.mainArea = main;
    layout.bottomSeparatorX = { 200, 880 };

    // The meters are 10 px wide, 12 px from the left edge and 22 px from the right. The canvas
    // spans the space between them, from x = 30 with a width of W - 60.
    layout.inputMeter = { 12, main.getY() + 4, 10, main.getHeight() - 8 };
    layout.outputMeter = { W - 22, main.getY() + 4, 10, main.getHeight() - 8 };
    layout.canvas = { 30, main.getY(), W - 16 - 44, main.getHeight() };

    const auto y = strip.getY() + 2;
    layout.autoShapeButton = { 30, y, 120, 22 };
    layout.stopLoopButton = { 480, y, 120, 22 };
    layout.freezeLabel = { 846, y + 3, 52, 16 };
    layout.freezeButton = { 902, y, 56, 22 };
    layout.panicButton = { 968, y, 82, 22 };

    const auto& P = layout.bottomPanelRect;
    auto hero = [&] (KnobId id, int cx)
    {
        auto& k = at (layout, id);
        k.placed = true;
        // A hero has an 84 px slider on cx. Its 152 px caption and read-out are centred under it.
        k.slider = { cx - 42, P.getY() + 8, 84, 84 };
        k.caption = { cx - 76, P.getY() + 92, 152, 16 };
        k.value = { cx - 76, P.getY() + 108, 152, 13 };
    };
    auto inRow = [&] (KnobId id, int column)
    {
        // Row cells are 96 px wide, starting at 232 + 104n, with the 64 px slider inset 16 px.
        // Column 5 starts at 752.
        const auto x = 232 + 104 * column;
        auto& k = at (layout, id);
        k.placed = true;
        k.slider = { x + 16, P.getY() + 18, 64, 64 };
        k.caption = { x, P.getY() + 86, 96, 13 };
        k.value = { x, P.getY() + 99, 96, 12 };
    };

    for (const auto& spec : knobSpecsInSetUpOrder())
    {
        switch (spec.simpleSlot.place)
        {
            case SimpleKnobSlot::Place::nowhere: break;
            // The heroes are centred 104 px in from each edge.
            case SimpleKnobSlot::Place::leftOfPanel: hero (spec.id, 104); break;
            case SimpleKnobSlot::Place::rightOfPanel: hero (spec.id, W - 104); break;
            case SimpleKnobSlot::Place::panelRow: inRow (spec.id, spec.simpleSlot.column); break;
        }
    }

    // The WET arc on the left of MIX.
    const auto& mix = layout.knob (KnobId::mix).slider;
    const auto c = sliderCentre (mix);
    // The arc radius is half the slider width minus 4, so the 84 px MIX hero gives 38. Then t =
    // 4.94 + 38 + 5 = 47.94, m = 56 and e = 62. The bounds are therefore 112 wide, running 62
    // above the centre and 56 below it.
    const auto radius = mix.getWidth() * 0.5 - 4.0;
    const auto t = std::max (0.13 * radius, 3.0) + radius + 5.0;
    const auto m = static_cast<int> (std::ceil (t)) + 8;
    const auto e = static_cast<int> (std::ceil (radius + 24.0));
    auto& arc = layout.mixWetArc;
    arc.placed = true;
    arc.bounds = { juce::roundToInt (c.x) - m, juce::roundToInt (c.y) - e, 2 * m, e + m };
    arc.centre = { static_cast<float> (c.x - arc.bounds.getX()), static_cast<float> (c.y - arc.bounds.getY()) };
    arc.radius = static_cast<float> (radius);
    // The 30 px label ends 2 px left of x = c.x - t.
    arc.label = { juce::roundToInt (c.x - t) - 32, juce::roundToInt (c.y - 11.0), 30, 13 };

    layout.mixLockButton = knobBadgeRect (P, mix, true);
    layout.modeIcon0 = knobBadgeRect (P, layout.knob (KnobId::time).slider, false);
    // Clipped to the panel so that the grown button cannot reach above it.
    layout.timeModeButton = layout.modeIcon0.expanded (4).getIntersection (P);
}
} // namespace

juce::Rectangle<int> knobBadgeRect (juce::Rectangle<int> area, juce::Rectangle<int> slider, bool hero) noexcept
{
    const auto c = sliderCentre (slider);
    const auto inset = hero ? 13.5 : 9.0;
    // d is the offset along each axis from the slider's centre to the badge's centre. For the 84
    // px hero it is about 35.1.
    const auto d = ((slider.getWidth() * 0.5 - inset) + 9.888544 + 11.313708) * 0.70710677;
    // The badge's top is held at least 2 px below area's top.
    return { juce::roundToInt (c.x + d) - 8, std::max (area.getY() + 2, juce::roundToInt (c.y - d) - 8), 16, 16 };
}

ContentLayout computeContentLayout (const ContentLayoutInput& in)
{
    ContentLayout layout;
    const auto W = in.width;
    const auto H = in.height;

    // The help scrim covers the whole content.
    layout.helpScrim = { 0, 0, W, H };

    // The bar is inset 8 px and at most 40 px high.
    const R bar { 8, 8, W - 16, std::min (40, H - 16) };
    layoutTopBar (layout, bar, in);

    // The 30 px preset buttons are centred vertically in the bar, so a 40 px bar gives y = 13.
    // Horizontally they are centred on W / 2 with 4 px gaps.
    const auto presetY = (bar.getHeight() - 30) / 2 + 8;
    layout.presetPrevButton = { W / 2 - 150, presetY, 32, 30 };
    layout.presetNextButton = { W / 2 + 118, presetY, 32, 30 };
    layout.presetNameButton = { W / 2 - 114, presetY, 228, 30 };
    // These buttons use fixed x positions that do not follow the width.
    layout.helpButton = { 756, 17, 22, 22 };
    layout.undoButton = { 782, 17, 32, 22 };
    layout.redoButton = { 818, 17, 32, 22 };
    layout.copyCompareButton = { 302, 17, 32, 22 };
    layout.compareButton = { 340, 17, 42, 22 };
    layoutLogoArea (layout, in);

    // Each view carves its area from the bottom up. Its main area then starts 12 px under the bar.
    const R area { 8, 48, W - 16, H - 56 };

    if (in.simpleView)
        layoutSimple (layout, area, in, bar.getHeight());
    else
        layoutAdvanced (layout, area, in, bar.getHeight());

    return layout;
}

} // namespace vesk
