/*
 * Pins the output of computeContentLayout to fixed rectangles for the advanced and the simple
 * view. The tests expect a 1080 by 700 content area. Every test starts from designInput, calls
 * computeContentLayout once and compares named rectangles through expectAll, so a failure names
 * the element and prints both rectangles. Some tests check rules instead of coordinates: each
 * placed knob lies inside the content, non-hero knobs lie in the bottom panel, no two knobs
 * overlap, and the views place 8 and 20 knobs. The last test calls knobBadgeRect directly.
 */
#include "editor/ContentLayout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vesk;
using R = juce::Rectangle<int>;

namespace
{
// Only simpleView differs between calls, so both views see the same image sizes and shimmer text
// widths. A test that needs another value copies this input and changes one field. The expected
// 39-wide logo at height 34 fits 34 × 1963 / 1720 ≈ 38.8 rounded, and the 138-wide wordmark at
// height 32 fits 32 × 1794 / 415 ≈ 138.3.
ContentLayoutInput designInput (bool simple)
{
    ContentLayoutInput in;
    in.simpleView = simple;
    in.wordmarkImageSize = { 1794, 415 };
    in.logoImageSize = { 1963, 1720 };
    in.shimmerTitleWidth = 62.3f;
    in.shimmerValueWidth = 29.1f;
    return in;
}

// Pairs a rectangle taken from the layout with the rectangle the test expects; name is used only
// in the failure message.
struct Expected
{
    const char* name;
    R actual;
    R expected;
};

// Uses EXPECT_EQ rather than ASSERT_EQ, so one run reports every mismatching row instead of
// stopping at the first.
void expectAll (std::initializer_list<Expected> rows)
{
    for (const auto& row : rows)
        EXPECT_EQ (row.actual, row.expected) << row.name << ": " << row.actual.toString() << " expected " << row.expected.toString();
}
} // namespace

// One table serves both views, so any change that makes the top bar depend on simpleView fails
// here. powerButton shares wordmarkRect and skinButton shares logoView, so each button covers its
// image exactly.
TEST (ContentLayout, TopBarIsTheSameInBothViews)
{
    for (bool simple : { false, true })
    {
        const auto l = computeContentLayout (designInput (simple));
        expectAll ({
            { "brandRect", l.brandRect, { 20, 10, 272, 36 } },
            { "wordmarkRect", l.wordmarkRect, { 20, 12, 138, 32 } },
            { "powerButton", l.powerButton, { 20, 12, 138, 32 } },
            { "engineIconRect", l.engineIconRect, { 168, 20, 15, 16 } },
            { "engineButton", l.engineButton, { 163, 15, 25, 26 } },
            { "copyCompare", l.copyCompareButton, { 302, 17, 32, 22 } },
            { "compare", l.compareButton, { 340, 17, 42, 22 } },
            { "presetPrev", l.presetPrevButton, { 390, 13, 32, 30 } },
            { "presetName", l.presetNameButton, { 426, 13, 228, 30 } },
            { "presetNext", l.presetNextButton, { 658, 13, 32, 30 } },
            { "help", l.helpButton, { 756, 17, 22, 22 } },
            { "undo", l.undoButton, { 782, 17, 32, 22 } },
            { "redo", l.redoButton, { 818, 17, 32, 22 } },
            { "view", l.viewButton, { 925, 15, 88, 26 } },
            { "logo", l.logoView, { 1021, 11, 39, 34 } },
            { "skin", l.skinButton, { 1021, 11, 39, 34 } },
            { "helpScrim", l.helpScrim, { 0, 0, 1080, 700 } },
        });
    }
}

// An empty wordmark size and a logo with zero height both fall back: the wordmark stays 138 by 32
// and the logo becomes a 34 square. The logo shrinks by 5 but its right edge stays at 1060 (1021 +
// 39 = 1026 + 34), and viewButton moves by the same 5, so the 8-pixel gap before the logo is kept.
TEST (ContentLayout, MissingImagesGiveTheDefaultWidths)
{
    auto in = designInput (false);
    in.wordmarkImageSize = {};
    in.logoImageSize = { 10, 0 };
    const auto l = computeContentLayout (in);
    EXPECT_EQ (l.wordmarkRect, R (20, 12, 138, 32));
    EXPECT_EQ (l.logoView, R (1026, 11, 34, 34));
    EXPECT_EQ (l.skinButton, l.logoView);
    EXPECT_EQ (l.viewButton, R (930, 15, 88, 26));
}

// The main area runs from x 8 to 1072 and from y 52 to 470. Each meter sits 15 pixels outside the
// canvas (117 + 10 + 15 = 142, 938 + 15 = 953). The side columns are 106 wide (8 to 114, 966 to
// 1072). The strip starts 4 below the main area at 474. The bottom panel starts 4 below the strip
// at 502 and ends at 692, 8 above the bottom edge.
TEST (ContentLayout, AdvancedViewFrameColumnsAndStrip)
{
    const auto l = computeContentLayout (designInput (false));
    const auto& mix = l.knob (KnobId::mix);
    const auto& fb = l.knob (KnobId::feedback);
    expectAll ({
        { "main", l.mainArea, { 8, 52, 1064, 418 } },
        { "canvas", l.canvas, { 142, 52, 796, 418 } },
        { "inputMeter", l.inputMeter, { 117, 56, 10, 384 } },
        { "outputMeter", l.outputMeter, { 953, 56, 10, 384 } },
        { "inCaption", l.inCaptionRect, { 102, 444, 40, 26 } },
        { "outCaption", l.outCaptionRect, { 938, 444, 40, 26 } },
        { "freezeLabel", l.freezeLabel, { 8, 52, 106, 15 } },
        { "freezeButton", l.freezeButton, { 33, 72, 56, 26 } },
        { "mix slider", mix.slider, { 11, 221, 100, 100 } },
        { "mix caption", mix.caption, { 8, 321, 106, 22 } },
        { "mix value", mix.value, { 8, 343, 106, 16 } },
        { "mixLock", l.mixLockButton, { 50, 170, 22, 22 } },
        { "clipLabel", l.clipLabel, { 966, 52, 106, 15 } },
        { "clipButton", l.clipButton, { 991, 72, 56, 26 } },
        { "fb slider", fb.slider, { 969, 221, 100, 100 } },
        { "fb caption", fb.caption, { 966, 321, 106, 22 } },
        { "fb value", fb.value, { 966, 343, 106, 16 } },
        { "panic", l.panicButton, { 993, 170, 52, 22 } },
        { "strip", l.stripRect, { 8, 474, 1064, 24 } },
        { "throw", l.throwBar, { 16, 476, 196, 20 } },
        { "tail", l.tailBar, { 284, 476, 196, 20 } },
        { "material", l.materialBar, { 552, 476, 196, 20 } },
        { "pads", l.freezePads, { 820, 476, 244, 20 } },
        { "bottomPanel", l.bottomPanelRect, { 8, 502, 1064, 190 } },
        { "keyReadout", l.keyReadout, { 58, 602, 180, 12 } },
        { "GR", l.gainReductionRect, { 959, 621, 9, 54 } },
    });
    // The advanced view gives no separator positions; only the simple view sets them (200 and
    // 880).
    EXPECT_EQ (l.bottomSeparatorX[0], 0);
    EXPECT_EQ (l.bottomSeparatorX[1], 0);
}

// Both section rows tile the width exactly: 8 + 354 + 585 + 125 = 1072 and 8 + 237 + 234 + 468 +
// 125 = 1072. Knob centres step by 117 from 70. Each slider is a 62 square centred on its knob, 14
// below the row top. Each caption is 12 high at row top + 78 and is centred by integer halving of
// its width. The knobs in the 125-wide last column use narrower 72 labels.
TEST (ContentLayout, AdvancedViewSectionsAndKnobs)
{
    const auto l = computeContentLayout (designInput (false));

    const std::pair<const char*, R> sections[] = {
        { "DELAY", { 8, 506, 354, 90 } },
        { "TONE & FEEDBACK", { 362, 506, 585, 90 } },
        { "SHIMMER", { 947, 506, 125, 90 } },
        { "KEY", { 8, 601, 237, 90 } },
        { "STEREO", { 245, 601, 234, 90 } },
        { "MOTION", { 479, 601, 468, 90 } },
        { "OUTPUT", { 947, 601, 125, 90 } },
    };
    // ASSERT rather than EXPECT, so the loop below never indexes past a shorter sections list.
    ASSERT_EQ (l.sections.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_STREQ (l.sections[i].title, sections[i].first);
        EXPECT_EQ (l.sections[i].bounds, sections[i].second) << sections[i].first;
    }

    struct KnobRow
    {
        KnobId id;
        int centreX, rowY, labelWidth;
    };
    const KnobRow knobs[] = {
        { KnobId::time, 70, 506, 80 }, { KnobId::tilt, 187, 506, 80 }, { KnobId::curve, 304, 506, 80 },
        { KnobId::lowCut, 421, 506, 80 }, { KnobId::highCut, 538, 506, 80 }, { KnobId::drive, 655, 506, 80 },
        { KnobId::diffuse, 772, 506, 80 }, { KnobId::duck, 889, 506, 80 }, { KnobId::shimmer, 1006, 506, 72 },
        { KnobId::keyLock, 70, 601, 88 }, { KnobId::reach, 187, 601, 88 }, { KnobId::spread, 304, 601, 80 },
        { KnobId::width, 421, 601, 80 }, { KnobId::sweep, 538, 601, 80 }, { KnobId::lfoDepth, 655, 601, 80 },
        { KnobId::rate, 772, 601, 80 }, { KnobId::envDepth, 889, 601, 80 }, { KnobId::trim, 1006, 601, 72 },
    };
    for (const auto& k : knobs)
    {
        const auto& p = l.knob (k.id);
        const auto name = knobSpec (k.id).caption;
        // Stops the test before the rectangles of an unplaced knob are compared.
        ASSERT_TRUE (p.placed) << name;
        EXPECT_EQ (p.slider, R (k.centreX - 31, k.rowY + 14, 62, 62)) << name;
        EXPECT_EQ (p.caption, R (k.centreX - k.labelWidth / 2, k.rowY + 78, k.labelWidth, 12)) << name;
        EXPECT_EQ (p.value, p.caption) << name;
    }

    // These knobs have no row in the table above and must stay unplaced in the advanced view.
    for (auto id : { KnobId::morph, KnobId::lrDepth, KnobId::offset, KnobId::panDepth, KnobId::lvlDepth, KnobId::fbDepth, KnobId::shimDepth, KnobId::modDepth })
        EXPECT_FALSE (l.knob (id).placed) << knobSpec (id).caption;
}

// Knobs are visited in knobSpecsInSetUpOrder, and placed holds the earlier ones, so each new knob
// is compared with every knob before it. Each pair is checked once.
TEST (ContentLayout, EachViewPlacesExactlyTheKnobsItsTableRowsGiveASlot)
{
    for (const bool simple : { false, true })
    {
        SCOPED_TRACE (simple ? "simple" : "advanced");
        const auto l = computeContentLayout (designInput (simple));
        const R content { 0, 0, 1080, 700 };
        std::vector<const KnobSpec*> placed;

        for (const auto& spec : knobSpecsInSetUpOrder())
        {
            const auto& p = l.knob (spec.id);
            // ASSERT inside the loop ends the whole test, not just this knob, when placement
            // disagrees with isShownIn.
            ASSERT_EQ (p.placed, spec.isShownIn (simple)) << spec.caption;

            if (! p.placed)
                continue;

            EXPECT_FALSE (p.slider.isEmpty()) << spec.caption;
            EXPECT_FALSE (p.caption.isEmpty()) << spec.caption;
            // value is checked for containment only; the advanced view makes it equal to caption,
            // so an overlap test on it would add nothing.
            EXPECT_TRUE (content.contains (p.slider) && content.contains (p.caption) && content.contains (p.value)) << spec.caption;

            // A hero stands beside the bottom panel or in a side column; every other knob is in the panel.
            if (! (simple ? spec.simpleSlot.isHero() : spec.advancedSlot.isHero()))
            {
                EXPECT_TRUE (l.bottomPanelRect.contains (p.slider) && l.bottomPanelRect.contains (p.caption)) << spec.caption;
            }

            for (const auto* other : placed)
            {
                const auto& q = l.knob (other->id);
                // Only slider against slider and caption against caption are compared; a slider
                // crossing another knob's caption is not checked.
                EXPECT_FALSE (p.slider.intersects (q.slider) || p.caption.intersects (q.caption)) << spec.caption << " / " << other->caption;
            }

            placed.push_back (&spec);
        }

        // Advanced: the 18 table knobs plus mix and feedback make 20. Simple: the six row knobs
        // plus mix and feedback make 8.
        EXPECT_EQ (placed.size(), simple ? 8u : 20u);
    }
}

// Each mode button is its 12-pixel icon grown by 4 on every side (90 − 4 = 86, 12 + 8 = 20); the
// key button grows by 3. The mode icons sit 20 right of a knob centre and 12 below the row top,
// for example 70 + 20 = 90 and 506 + 12 = 518. Each arc label starts 88 right of and 43 below its
// bounds' corner (22 + 88 = 110, 592 + 43 = 635).
TEST (ContentLayout, AdvancedViewSmallItemsAndArcs)
{
    const auto l = computeContentLayout (designInput (false));
    expectAll ({
        { "timeIcon", l.modeIcon0, { 90, 518, 12, 12 } },
        { "timeMode", l.timeModeButton, { 86, 514, 20, 20 } },
        { "lfoShapeIcon", l.modeIcon2, { 675, 613, 12, 12 } },
        { "lfoShape", l.lfoShapeButton, { 671, 609, 20, 20 } },
        { "rateIcon", l.modeIcon1, { 792, 613, 12, 12 } },
        { "rateMode", l.rateModeButton, { 788, 609, 20, 20 } },
        { "envDestIcon", l.envDestIconRect, { 909, 613, 12, 12 } },
        { "envDest", l.envDestButton, { 905, 609, 20, 20 } },
        { "keyIcon", l.sectionIconRects[2], { 109, 613, 12, 12 } },
        { "keyButton", l.keySectionButton, { 106, 610, 18, 18 } },
        { "glide", l.glideArc.bounds, { 22, 592, 96, 98 } },
        { "glideLabel", l.glideArc.label, { 110, 635, 42, 13 } },
        { "formant", l.formantArc.bounds, { 958, 497, 96, 98 } },
        { "formantLabel", l.formantArc.label, { 1046, 540, 30, 13 } },
        { "swirl", l.swirlArc.bounds, { 724, 497, 96, 98 } },
        { "swirlLabel", l.swirlArc.label, { 812, 540, 44, 13 } },
        { "wet", l.wetArc.bounds, { 958, 592, 96, 98 } },
        { "wetLabel", l.wetArc.label, { 1046, 635, 30, 13 } },
    });
    // Only index 2 of the section icons is given a rectangle in the advanced view.
    for (int i : { 0, 1, 3, 4 })
        EXPECT_TRUE (l.sectionIconRects[(size_t) i].isEmpty());
    EXPECT_EQ (l.glideArc.centre, juce::Point<float> (48.0f, 54.0f));
    EXPECT_FLOAT_EQ (l.glideArc.radius, 27.0f);
    EXPECT_FALSE (l.mixWetArc.placed);

    // The interval field starts after the title, but leaves room for its widest value, and runs to 1064.
    EXPECT_EQ (l.shimIntervalField, R (1072 - 20 - 30, 510, 1064 - (1072 - 20 - 30), 14));
    auto narrow = designInput (false);
    narrow.shimmerTitleWidth = 39.2f;
    // With title width 39.2, the start 947 + 18 + 40 = 1005 lies below the cap, so the title
    // decides and the field is 59 wide.
    EXPECT_EQ (computeContentLayout (narrow).shimIntervalField, R (947 + 18 + 40, 510, 1064 - (947 + 18 + 40), 14));
}

// The main area grows to end at 536, and the meters move to the outer edges with an 8-pixel gap to
// the canvas (12 + 10 + 8 = 30). The button row sits 6 below at 542, and the panel runs from 570
// to 692. The mix and feedback sliders are 84 squares centred over 152-wide captions (28 + 76 =
// 104 = 62 + 42).
TEST (ContentLayout, SimpleView)
{
    const auto l = computeContentLayout (designInput (true));
    const auto& mix = l.knob (KnobId::mix);
    const auto& fb = l.knob (KnobId::feedback);
    expectAll ({
        { "main", l.mainArea, { 8, 52, 1064, 484 } },
        { "canvas", l.canvas, { 30, 52, 1020, 484 } },
        { "inputMeter", l.inputMeter, { 12, 56, 10, 476 } },
        { "outputMeter", l.outputMeter, { 1058, 56, 10, 476 } },
        { "autoShape", l.autoShapeButton, { 30, 542, 120, 22 } },
        { "stopLoop", l.stopLoopButton, { 480, 542, 120, 22 } },
        { "freezeLabel", l.freezeLabel, { 846, 545, 52, 16 } },
        { "freezeButton", l.freezeButton, { 902, 542, 56, 22 } },
        { "panic", l.panicButton, { 968, 542, 82, 22 } },
        { "bottomPanel", l.bottomPanelRect, { 8, 570, 1064, 122 } },
        { "mix slider", mix.slider, { 62, 578, 84, 84 } },
        { "mix caption", mix.caption, { 28, 662, 152, 16 } },
        { "mix value", mix.value, { 28, 678, 152, 13 } },
        { "fb slider", fb.slider, { 934, 578, 84, 84 } },
        { "fb caption", fb.caption, { 900, 662, 152, 16 } },
        { "fb value", fb.value, { 900, 678, 152, 13 } },
        { "mixWetArc", l.mixWetArc.bounds, { 48, 558, 112, 118 } },
        { "mixWetLabel", l.mixWetArc.label, { 24, 609, 30, 13 } },
        { "mixLock", l.mixLockButton, { 131, 577, 16, 16 } },
        { "timeIcon", l.modeIcon0, { 303, 581, 16, 16 } },
        { "timeMode", l.timeModeButton, { 299, 577, 24, 24 } },
    });

    // The six knobs step by 104 from 248. Each 96-wide label is centred under a 64 slider (248 −
    // 16 = 232). The caption sits 4 below the slider (588 + 64 + 4 = 656), and the value sits
    // directly under the caption at 669.
    const KnobId row[] = { KnobId::time, KnobId::highCut, KnobId::spread, KnobId::width, KnobId::shimmer, KnobId::sweep };
    for (int k = 0; k < 6; ++k)
    {
        const auto& p = l.knob (row[k]);
        EXPECT_EQ (p.slider, R (248 + 104 * k, 588, 64, 64)) << k;
        EXPECT_EQ (p.caption, R (232 + 104 * k, 656, 96, 13)) << k;
        EXPECT_EQ (p.value, R (232 + 104 * k, 669, 96, 12)) << k;
    }

    // Knobs of the advanced view keep their place (nothing is given to them).
    for (auto id : { KnobId::tilt, KnobId::curve, KnobId::lowCut, KnobId::trim, KnobId::rate, KnobId::morph })
        EXPECT_FALSE (l.knob (id).placed) << knobSpec (id).caption;

    // Sections, strip, meter captions and the gain reduction area belong only to the advanced view
    // and are left empty here.
    EXPECT_TRUE (l.sections.empty());
    EXPECT_TRUE (l.stripRect.isEmpty());
    EXPECT_TRUE (l.inCaptionRect.isEmpty());
    EXPECT_TRUE (l.outCaptionRect.isEmpty());
    EXPECT_TRUE (l.gainReductionRect.isEmpty());
    // The separators fall between the mix column (ending at 180) and the first row label (232),
    // and between the last row label (ending at 848) and the feedback column (900).
    EXPECT_EQ (l.bottomSeparatorX[0], 200);
    EXPECT_EQ (l.bottomSeparatorX[1], 880);
    EXPECT_FALSE (l.glideArc.placed);
    EXPECT_FLOAT_EQ (l.mixWetArc.radius, 38.0f);
}

TEST (ContentLayout, BadgeStaysInsideItsArea)
{
    // The badge of a knob near the panel's top edge never rises above area.y + 2; the
    // TIME mode button is clipped to the panel and never exceeds 24 x 24.
    const R panel { 0, 100, 400, 60 };
    // The knob rectangle starts 4 above the panel top, yet the badge still lands at 100 + 2.
    const auto badge = knobBadgeRect (panel, { 100, 96, 64, 64 }, false);
    EXPECT_EQ (badge.getY(), 102);
    EXPECT_EQ (badge.getWidth(), 16);
    // The badge at y 102 grown by 4 spans 98 to 122; clipping to the panel top at 100 leaves 22,
    // which also shows the badge is 16 high.
    EXPECT_EQ (badge.expanded (4).getIntersection (panel).getHeight(), 22);
}
