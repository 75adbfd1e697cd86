/*
 * Checks with GoogleTest the canvas's pure geometry and text helpers. These cover mapping
 * frequencies and values to normalized and screen coordinates, snapping lane values, readout text,
 * the tab, view and lane tables, hit areas, frame and chip layout, spectrum repaint regions and
 * the grid-image rebuild rule. Each test calls the helpers directly with literal rectangles and
 * values and compares the result with hand-worked numbers, so a changed layout constant or mapping
 * fails a specific case. The frame from layoutCanvasFrame feeds layoutTabs, layoutTabBarChips and
 * layoutLaneChipRow, and shownSpectrum's results feed spectrumChangeRows and spectrumChangeAreas,
 * so those tests use the helpers in that order.
 */
#include "canvas/CanvasGeometry.h"

#include "support/Parameters.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace vesk;

namespace
{
using R = juce::Rectangle<float>;

// Compares the four fields separately within 1e-3, so float rounding in layout sums does not fail
// a case, and tags each failure with the case name.
void expectRect (R actual, R expected, const char* what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-3f) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-3f) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-3f) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-3f) << what;
}
} // namespace

TEST (CanvasGeometry, FrequencyAxisBothWays)
{
    // Frequencies map to a log axis over 20 Hz to 20 kHz: 1000 Hz gives log(1000/20)/log(20000/20)
    // = log10(50)/3 ≈ 0.5663, and 632.456 Hz, the geometric mean sqrt(20 × 20000), gives 0.5.
    // Values below or above the range, negative, infinite or NaN are expected clamped, with NaN
    // landing at 0.
    const struct
    {
        float hz, x;
    } cases[] = { { 10.0f, 0.0f }, { 20.0f, 0.0f }, { 1000.0f, 0.5663f }, { 20000.0f, 1.0f }, { 30000.0f, 1.0f }, { 632.456f, 0.5f }, { -5.0f, 0.0f }, { INFINITY, 1.0f }, { NAN, 0.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (frequencyToNormX (c.hz), c.x, 1.0e-4f) << c.hz;

    // The round trip through normXToFrequency and back must hold to 1e-5 across the axis, both
    // ends included.
    for (float x : { 0.0f, 0.25f, 0.5663f, 0.9f, 1.0f })
        EXPECT_NEAR (frequencyToNormX (normXToFrequency (x)), x, 1.0e-5f) << x;

    // Positions outside 0..1 clamp to the axis ends rather than extrapolating.
    EXPECT_FLOAT_EQ (normXToFrequency (-1.0f), 20.0f);
    EXPECT_FLOAT_EQ (normXToFrequency (2.0f), 20000.0f);
}

TEST (CanvasGeometry, ValueAndScreenYKeepTwoUnitsClear)
{
    // The expected Y keeps 2 units clear at each edge: value 0 sits at bottom 375 − 2 = 373, value
    // 1 at top 55 + 2 = 57, and the 316 units between scale linearly, so 0.5 gives 373 − 158 =
    // 215. Out-of-range and NaN values clamp.
    const R plot (33, 55, 750, 320);
    const struct
    {
        float value, y;
    } cases[] = { { 0.0f, 373.0f }, { 1.0f, 57.0f }, { 0.5f, 215.0f }, { -3.0f, 373.0f }, { 7.0f, 57.0f }, { NAN, 373.0f } };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (valueToScreenY (c.value, plot), c.y) << c.value;

        // Only in-range values are checked back through screenYToValue, since clamped inputs
        // cannot round-trip.
        if (std::isfinite (c.value) && c.value >= 0.0f && c.value <= 1.0f)
        {
            EXPECT_NEAR (screenYToValue (c.y, plot), c.value, 1.0e-6f);
        }
    }

    // Y positions above or below the plot clamp to 1 and 0.
    EXPECT_FLOAT_EQ (screenYToValue (0.0f, plot), 1.0f);
    EXPECT_FLOAT_EQ (screenYToValue (500.0f, plot), 0.0f);

    // A plot of 3 units or less still maps over one unit.
    const R flat (0, 0, 100, 2);
    // Traced: the bottom minus 2 is 0 and the span is held at one unit, so value 1 lands at −1,
    // above the plot.
    EXPECT_FLOAT_EQ (valueToScreenY (1.0f, flat), -1.0f);

    // Sample 384 lands on the plot's right edge 783 and sample 192 on its centre, 33 + 375 = 408;
    // table index 127 also reaches the right edge.
    EXPECT_FLOAT_EQ (sampleToScreenX (384, plot), 783.0f);
    EXPECT_FLOAT_EQ (sampleToScreenX (192, plot), 408.0f);
    EXPECT_FLOAT_EQ (tableIndexToScreenX (127.0f, plot), 783.0f);
}

TEST (CanvasGeometry, SnappingPerView)
{
    // Speed: gears first, then the 1x and STOP catches, then the 0.125 step.
    EXPECT_FLOAT_EQ (snapLaneValue (canvasViewSpeed, 0.68f, 0), 0.75f);
    // 0.68 is nearer the 0.625 step yet is caught at 0.75, and 0.59, also nearer 0.625, is caught
    // by STOP at 0.5.
    EXPECT_FLOAT_EQ (snapLaneValue (canvasViewSpeed, 0.59f, 0), 0.5f);
    // 0.2 is clear of both catches and goes to the nearest 0.125 step, 0.25 (0.05 away, against
    // 0.075 to 0.125).
    EXPECT_FLOAT_EQ (snapLaneValue (canvasViewSpeed, 0.2f, 0), 0.25f);
    // With gear table 2, 0.3 snaps to 1/3, an entry off the 0.125 grid.
    EXPECT_FLOAT_EQ (snapLaneValue (canvasViewSpeed, 0.3f, 2), 1.0f / 3.0f);
    // Delay steps by 0.125: 0.1 rounds up to 0.125 and 0.03 down to 0.
    EXPECT_FLOAT_EQ (snapLaneValue (canvasViewDelay, 0.1f, 0), 0.125f);
    EXPECT_FLOAT_EQ (snapLaneValue (canvasViewDelay, 0.03f, 0), 0.0f);
    // Pan 0.44 goes to centre 0.5 and feedback 0.33 to 0.35, so these lanes snap on their own
    // grids; level values are clamped to 0..1.
    EXPECT_FLOAT_EQ (snapLaneValue (canvasViewPan, 0.44f, 0), 0.5f);
    EXPECT_FLOAT_EQ (snapLaneValue (canvasViewFeedback, 0.33f, 0), 0.35f);
    EXPECT_FLOAT_EQ (snapLaneValue (canvasViewLevel, 1.4f, 0), 1.0f);
    EXPECT_FLOAT_EQ (snapLaneValue (canvasViewLevel, -1.0f, 0), 0.0f);

    // Gear tables: nearest entry, the earlier one on a tie; any other non-zero gear is Octaves.
    EXPECT_FLOAT_EQ (snapToSpeedGear (0.3125f, 1), 0.25f);
    // Table 3 takes 0.66 to 0.6875, gear 7 snaps 0.8 to 0.75, and gear 0 returns the value
    // unchanged.
    EXPECT_FLOAT_EQ (snapToSpeedGear (0.66f, 3), 0.6875f);
    EXPECT_FLOAT_EQ (snapToSpeedGear (0.8f, 7), 0.75f);
    EXPECT_FLOAT_EQ (snapToSpeedGear (0.42f, 0), 0.42f);
    // Table 2 holds nine entries and gear 0 none, matching its no-snap result.
    EXPECT_EQ (speedGearValues (2).size(), 9);
    EXPECT_EQ (speedGearValues (0).size(), 0);

    // Semitones: the position of the nearest note, or an end of the axis when nearer.
    const float a440 = frequencyToNormX (440.0f);
    // A point just above A440 snaps back to A440's position; points at or past the axis ends go to
    // 0 or 1.
    EXPECT_NEAR (snapToSemitone (a440 + 0.001f), a440, 1.0e-5f);
    EXPECT_FLOAT_EQ (snapToSemitone (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (snapToSemitone (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (snapToSemitone (-0.2f), 0.0f);
}

TEST (CanvasGeometry, ValueTexts)
{
    // Each case gives a view, the normalized Y, a gear table, a delay time in milliseconds and the
    // exact readout expected.
    const struct
    {
        int view;
        float y;
        int gears;
        float ms;
        const char* text;
    } cases[] = {
        { canvasViewDelay, 0.5f, 0, 249.6f, "250ms" },
        { canvasViewPan, 0.25f, 0, 0, "pan L50" },
        { canvasViewPan, 0.5f, 0, 0, "pan C" },
        { canvasViewPan, 0.75f, 0, 0, "pan R50" },
        { canvasViewLr, 0.75f, 0, 0, "L/R L+50" },
        { canvasViewLr, 0.5f, 0, 0, "L/R 0" },
        { canvasViewLr, 0.25f, 0, 0, "L/R R+50" },
        { canvasViewSpeed, 0.5f, 0, 0, "STOP" },
        { canvasViewSpeed, 0.75f, 0, 0, "1x (normal)" },
        { canvasViewSpeed, 1.0f, 0, 0, "rate 2.00x" },
        { canvasViewSpeed, 0.1f, 0, 0, "rate -1.60x" },
        { canvasViewSpeed, 0.7f, 1, 0, "1x (normal) (gear)" },
        { canvasViewSpeed, 0.52f, 2, 0, "STOP (gear)" },
        { canvasViewFeedback, 0.456f, 0, 0, "46%" },
        { canvasViewWidth, 1.0f, 0, 0, "100%" },
    };

    // Speed reads the rate as (y − 0.5) × 4: 0.5 is STOP, 0.75 is 1x, 1.0 gives 2.00x and 0.1
    // gives −1.60x. Pan reads percent from the centre, while the L/R view runs the other way, with
    // 0.75 as L+50. With a gear table the value snaps first and " (gear)" is appended, so 0.7 in
    // table 1 reads as 1x.
    for (const auto& c : cases)
        EXPECT_EQ (laneValueText (c.view, c.y, c.gears, c.ms), juce::String (c.text)) << c.view << " " << c.y;

    // Node labels switch to kHz with two decimals and round Hz to whole numbers; cursor labels use
    // three decimals and no space, and 999.4 Hz rounds down to 999Hz.
    EXPECT_EQ (formatNodeFrequency (1200.0f), "1.20 kHz");
    EXPECT_EQ (formatNodeFrequency (249.6f), "250 Hz");
    EXPECT_EQ (formatCursorFrequency (1200.0f), "1.200kHz");
    EXPECT_EQ (formatCursorFrequency (999.4f), "999Hz");
}

TEST (CanvasGeometry, TabTablesClampAndMapSlots)
{
    // Out-of-range tab indexes clamp: negatives to the first tab, DELAY, too-large ones to the
    // last, MORE; descriptions clamp the same way.
    EXPECT_STREQ (viewTabTitle (-5), "DELAY");
    EXPECT_STREQ (viewTabTitle (99), "MORE");
    EXPECT_STREQ (viewTabTitle (canvasTabSpeed), "SPEED");
    EXPECT_STREQ (viewTabDescription (-1), viewTabDescription (0));
    // Slot and tab numbers differ, so both lookups are checked; slot 14 has no tab and yields −1.
    EXPECT_EQ (canvasTabOfSlot (tabSlotSpeed), canvasTabSpeed);
    EXPECT_EQ (canvasTabOfSlot (tabSlotReverse), canvasTabReverse);
    EXPECT_EQ (canvasTabOfSlot (14), -1);
    EXPECT_EQ (tabSlotOfCanvasTab (canvasTabEq), tabSlotEq);
    EXPECT_EQ (tabSlotOfCanvasTab (canvasTabMore), tabSlotMore);

    // Every tab but MORE shows a view, and each view has one tab.
    juce::Array<int> views;

    // addIfNotAlreadyThere drops repeats, so the count is of distinct views across all tabs.
    for (int tab = 0; tab < numCanvasTabs; ++tab)
        if (const int v = viewOfCanvasTab (tab); v >= 0)
            views.addIfNotAlreadyThere (v);

    EXPECT_EQ (views.size(), 13);
    EXPECT_EQ (viewOfCanvasTab (canvasTabMore), -1);
    EXPECT_EQ (viewOfCanvasTab (canvasTabSpeed), (int) canvasViewSpeed);
    EXPECT_EQ (viewOfCanvasTab (canvasTabEq), (int) canvasViewEq);
    EXPECT_EQ (viewOfCanvasTab (canvasTabReverse), (int) canvasViewReverse);
    EXPECT_EQ (viewOfCanvasTab (-1), -1);

    // The width lane has no amount parameter; delay's morph is the plain morph ID while speed has
    // its own.
    EXPECT_EQ (amountParameterIdForLane (vesk::Lane::delay), vesk::ParamId::dlyShift);
    EXPECT_EQ (amountParameterIdForLane (vesk::Lane::width), std::nullopt);
    EXPECT_EQ (amountParameterIdForLane (vesk::Lane::speed), vesk::ParamId::speedAmt);
    EXPECT_EQ (morphParameterIdForLane (vesk::Lane::speed), vesk::ParamId::morphSpeed);
    EXPECT_EQ (morphParameterIdForLane (vesk::Lane::delay), vesk::ParamId::morph);
}

// A view number, from a tab or a key, gives the lane it edits: the lane views their own, every
// other number (the EQ, stereo, matrix and reverse views, or none) the Delay lane.
TEST (CanvasGeometry, EveryViewNumberEditsOneLane)
{
    // Besides the named views, the cases include the MORE tab's −1, 13 and the int extremes, each
    // expected to fall back to Delay and to count as no lane view.
    const struct
    {
        int view;
        vesk::Lane lane;
        bool laneView;
    } cases[] = {
        { canvasViewDelay, vesk::Lane::delay, true },
        { canvasViewFeedback, vesk::Lane::feedback, true },
        { canvasViewPan, vesk::Lane::pan, true },
        { canvasViewLevel, vesk::Lane::level, true },
        { canvasViewShimmer, vesk::Lane::shimmer, true },
        { canvasViewMod, vesk::Lane::mod, true },
        { canvasViewLr, vesk::Lane::lr, true },
        { canvasViewWidth, vesk::Lane::width, true },
        { canvasViewSpeed, vesk::Lane::speed, true },
        { canvasViewEq, vesk::Lane::delay, false },
        { canvasViewReverse, vesk::Lane::delay, false },
        { viewOfCanvasTab (canvasTabMore), vesk::Lane::delay, false },
        { 13, vesk::Lane::delay, false },
        { INT_MIN, vesk::Lane::delay, false },
        { INT_MAX, vesk::Lane::delay, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (laneOfView (c.view), c.lane) << c.view;
        EXPECT_EQ (isLaneView (c.view), c.laneView) << c.view;
    }
}

TEST (CanvasGeometry, EmptyRegionsNeverHitEvenWhenGrown)
{
    const juce::Point<float> origin (0.0f, 0.0f), inside (50.0f, 40.0f);

    // An empty rectangle stays a miss even when the offsets would give it area: the zero-width
    // case grown by −10, −4, +11, +8 would span x 0 to 11 and y 6 to 34, yet (9, 12) still misses.
    EXPECT_FALSE (hitsGrown ({}, -2, -4, 4, 8, origin));
    EXPECT_FALSE (hitsGrown ({}, -14, -14, 28, 28, { 5.0f, 5.0f }));
    EXPECT_FALSE (hitsGrown (R (10, 10, 0, 20), -10, -4, 11, 8, { 9.0f, 12.0f }));

    // The four offsets move the left and top edges and add to width and height, so the chip grows
    // to (38, 33, 46, 22): its top-left corner (38, 33) hits and x = 38 + 46 = 84 does not.
    const R chip (40, 37, 42, 14);
    EXPECT_TRUE (hitsGrown (chip, -2, -4, 4, 8, { 38.0f, 33.0f })); // left and top edges grown in
    EXPECT_FALSE (hitsGrown (chip, -2, -4, 4, 8, { 84.0f, 40.0f })); // right edge exclusive
    // Without growth, a point half a unit left of the chip or exactly on a right edge misses,
    // while a point inside hits.
    EXPECT_FALSE (hitsGrown (chip, 0, 0, 0, 0, { 39.5f, 40.0f }));
    EXPECT_FALSE (hitsGrown (R (0, 0, 100, 100), 0, 0, 0, 0, { 100.0f, 40.0f }));
    EXPECT_TRUE (hitsGrown (R (0, 0, 100, 100), 0, 0, 0, 0, inside));

    // The split chips' shared hit areas, with an empty chip left empty.
    const auto split = splitChipHitAreas (R (43, 37, 34, 14), R (79, 37, 16, 14), {});
    expectRect (split[0], { 33, 33, 45, 22 }, "LINK");
    expectRect (split[1], { 78, 33, 18, 22 }, "L");
    EXPECT_TRUE (split[2].isEmpty());
    EXPECT_FALSE (split[2].contains (origin));

    // The tab bar's hover zone spans DELAY to REVERSE, or DELAY alone.
    expectRect (tabBarHoverZone (R (36, 6, 38, 18), R (426, 6, 60, 18)), { 32, 3, 458, 24 }, "tab zone");
    expectRect (tabBarHoverZone (R (36, 6, 38, 18), {}), { 32, 3, 46, 24 }, "DELAY alone");
    EXPECT_TRUE (tabBarHoverZone ({}, R (426, 6, 60, 18)).isEmpty());
}

TEST (CanvasGeometry, FrameLayoutPerView)
{
    // In the advanced layout of 796 × 418 the plot starts 33 from the left and ends at 783 under a
    // 22-unit chip row at y 33, with a 42-unit story strip below reaching 417 and a 20-unit axis
    // column just left of the plot.
    const R advanced (0, 0, 796, 418);

    {
        const auto f = layoutCanvasFrame (advanced, canvasViewDelay, false);
        expectRect (f.plot, { 33, 55, 750, 320 }, "delay plot");
        expectRect (f.lanePlot, f.plot, "delay lane plot");
        EXPECT_TRUE (f.eqPlot.isEmpty());
        expectRect (f.chipRow, { 1, 33, 794, 22 }, "chip row");
        expectRect (f.chipBar, { 33, 33, 750, 22 }, "chip bar");
        expectRect (f.storyStrip, { 33, 375, 750, 42 }, "story strip");
        expectRect (f.axisColumn, { 13, 55, 20, 320 }, "axis");
    }
    {
        // Without a chip row the plot starts at y 29, right under the tab bar, and without a story
        // strip it runs to 417; feedback keeps the chip row, so its plot runs from 55 to 417, 362
        // tall.
        const auto f = layoutCanvasFrame (advanced, canvasViewWidth, false);
        EXPECT_TRUE (f.chipRow.isEmpty());
        EXPECT_TRUE (f.storyStrip.isEmpty());
        expectRect (f.plot, { 33, 29, 750, 388 }, "width plot starts under the tab bar");
    }
    {
        const auto f = layoutCanvasFrame (advanced, canvasViewFeedback, false);
        EXPECT_FALSE (f.chipRow.isEmpty());
        EXPECT_TRUE (f.storyStrip.isEmpty());
        expectRect (f.plot, { 33, 55, 750, 362 }, "feedback plot");
    }
    {
        // In the EQ view the plot belongs to eqPlot and lanePlot is empty; the stereo, matrix and
        // reverse views get neither.
        const auto f = layoutCanvasFrame (advanced, canvasViewEq, false);
        EXPECT_TRUE (f.lanePlot.isEmpty());
        expectRect (f.eqPlot, f.plot, "eq plot");
        EXPECT_FALSE (f.chipRow.isEmpty());
    }
    for (int view : { canvasViewStereo, canvasViewMatrix, canvasViewReverse })
    {
        const auto f = layoutCanvasFrame (advanced, view, false);
        EXPECT_TRUE (f.chipRow.isEmpty());
        EXPECT_TRUE (f.lanePlot.isEmpty());
        EXPECT_TRUE (f.eqPlot.isEmpty());
    }
    {
        // The last argument selects the simple layout: no chip row, no story strip and a
        // zero-height tab bar, with the plot filling almost all of 1020 × 484, while layoutTabs
        // still places tabs at y −8, above the frame.
        const auto f = layoutCanvasFrame ({ 0, 0, 1020, 484 }, canvasViewDelay, true);
        expectRect (f.plot, { 33, 1, 974, 482 }, "simple plot");
        EXPECT_TRUE (f.chipRow.isEmpty());
        EXPECT_TRUE (f.storyStrip.isEmpty());
        EXPECT_EQ (f.tabBar.getHeight(), 0.0f);

        const auto tabs = layoutTabs (f);
        expectRect (tabs[tabSlotDelay], { 36, -8, 38, 18 }, "simple tab");
    }
}

TEST (CanvasGeometry, TabsAndTabBarChips)
{
    const auto f = layoutCanvasFrame ({ 0, 0, 796, 418 }, canvasViewDelay, false);
    const auto tabs = layoutTabs (f);

    // Tabs run left to right, 18 tall at y 6, with 2 units between them up to MORE and 12 after
    // it: DELAY ends at 74 so SPEED starts at 76, and MORE ends at 258 so EQ starts at 270.
    expectRect (tabs[tabSlotDelay], { 36, 6, 38, 18 }, "DELAY");
    const struct
    {
        int slot;
        float x, w;
    } cases[] = { { tabSlotSpeed, 76, 42 }, { tabSlotFeedback, 120, 20 }, { tabSlotPan, 142, 24 }, { tabSlotLevel, 168, 24 }, { tabSlotShimmer, 194, 28 }, { tabSlotMore, 224, 34 }, { tabSlotEq, 270, 26 }, { tabSlotStereo, 308, 44 }, { tabSlotMatrix, 364, 50 }, { tabSlotReverse, 426, 60 } };

    for (const auto& c : cases)
        expectRect (tabs[(size_t) c.slot], { c.x, 6, c.w, 18 }, viewTabTitle (canvasTabOfSlot (c.slot)));

    // Slots 5 to 7 hold no tab and get empty rectangles.
    for (int slot : { 5, 6, 7 })
        EXPECT_TRUE (tabs[(size_t) slot].isEmpty());

    // The chips run right to left from NODES, which ends at 779, 4 inside the plot's right edge,
    // with 6 units between chips; each separator sits 6 from its neighbours, as 715 + 6 = 721 and
    // 555 − 6 = 549 show.
    const auto chips = layoutTabBarChips (f);
    expectRect (chips.nodes, { 727, 8, 52, 14 }, "NODES");
    expectRect (chips.slope, { 677, 8, 38, 14 }, "SLOPE");
    expectRect (chips.hold, { 637, 8, 34, 14 }, "HOLD");
    expectRect (chips.scope, { 591, 8, 40, 14 }, "SCOPE");
    expectRect (chips.key, { 555, 8, 30, 14 }, "KEY");
    EXPECT_FLOAT_EQ (chips.separator1X, 721.0f);
    EXPECT_FLOAT_EQ (chips.separator2X, 549.0f);
}

TEST (CanvasGeometry, ChipRowPerLane)
{
    const R bounds (0, 0, 796, 418);

    {
        // For the delay lane the row starts with LINK 10 in from the plot's left edge and runs
        // rightwards through the L and R chips, the amount and morph sliders, SET B, RESET and
        // STORY, with GEARS and RANGE empty.
        const auto c = layoutLaneChipRow (layoutCanvasFrame (bounds, canvasViewDelay, false), canvasViewDelay);
        expectRect (c.link, { 43, 37, 34, 14 }, "LINK");
        EXPECT_FLOAT_EQ (c.left.getX(), 79.0f);
        EXPECT_FLOAT_EQ (c.right.getX(), 97.0f);
        expectRect (c.amountSlider, { 181, 35, 92, 18 }, "amount");
        expectRect (c.morphSlider, { 397, 35, 82, 18 }, "morph");
        EXPECT_FLOAT_EQ (c.setB.getX(), 499.0f);
        EXPECT_FLOAT_EQ (c.reset.getX(), 545.0f);
        EXPECT_FLOAT_EQ (c.story.getX(), 593.0f);
        EXPECT_TRUE (c.gears.isEmpty());
        EXPECT_TRUE (c.range.isEmpty());
    }
    {
        // Pan has no LINK or STORY chip, and its amount label and slider sit at 177 and 231.
        const auto c = layoutLaneChipRow (layoutCanvasFrame (bounds, canvasViewPan, false), canvasViewPan);
        EXPECT_TRUE (c.link.isEmpty());
        EXPECT_TRUE (c.story.isEmpty());
        EXPECT_FLOAT_EQ (c.amountLabel.getX(), 177.0f);
        EXPECT_FLOAT_EQ (c.amountSlider.getX(), 231.0f);
    }
    {
        // Speed adds GEARS ending 10 inside the plot's right edge (699 + 74 = 773) and RANGE 8
        // units to its left, ending at 691.
        const auto c = layoutLaneChipRow (layoutCanvasFrame (bounds, canvasViewSpeed, false), canvasViewSpeed);
        expectRect (c.gears, { 699, 37, 74, 14 }, "GEARS");
        expectRect (c.range, { 603, 37, 88, 14 }, "RANGE");
        EXPECT_FALSE (c.story.isEmpty());
    }
    // Width, EQ and stereo get no amount slider and no SET B chip, and the simple layout leaves
    // out the slider and LINK too.
    for (int view : { canvasViewWidth, canvasViewEq, canvasViewStereo })
    {
        const auto c = layoutLaneChipRow (layoutCanvasFrame (bounds, view, false), view);
        EXPECT_TRUE (c.amountSlider.isEmpty()) << view;
        EXPECT_TRUE (c.setB.isEmpty()) << view;
    }
    {
        const auto c = layoutLaneChipRow (layoutCanvasFrame ({ 0, 0, 1020, 484 }, canvasViewDelay, true), canvasViewDelay);
        EXPECT_TRUE (c.amountSlider.isEmpty());
        EXPECT_TRUE (c.link.isEmpty());
    }
}

TEST (CanvasGeometry, HairlineAndHoverCard)
{
    // At scales 1 and 2 the line is one unit; at 1.5 it is 2/1.5 units, and at a scale as small as
    // 0.1 it is held at 2 units.
    EXPECT_FLOAT_EQ (hairlineThickness (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (hairlineThickness (2.0f), 1.0f);
    EXPECT_FLOAT_EQ (hairlineThickness (1.5f), 2.0f / 1.5f);
    EXPECT_FLOAT_EQ (hairlineThickness (0.1f), 2.0f);

    const R plot (33, 55, 750, 320);
    // The card is 300 × 34 at y 26, 2 below the tab, centred on the tab when it fits: REVERSE's
    // centre 456 gives x 306. DELAY's centre 55 would give −95, so the card is kept 2 inside the
    // plot's left edge at 35, and it may start no further right than 783 − 302 = 481.
    expectRect (tabHoverCardBounds ({ 36, 6, 38, 18 }, plot, 8), { 35, 26, 300, 34 }, "card kept inside the left edge");
    expectRect (tabHoverCardBounds ({ 426, 6, 60, 18 }, plot, 8), { 306, 26, 300, 34 }, "card centred");
    expectRect (tabHoverCardBounds ({ 700, 6, 60, 18 }, plot, 8), { 481, 26, 300, 34 }, "card kept 302 from the right");
    // A plot narrower than the card keeps the card at its left edge.
    EXPECT_FLOAT_EQ (tabHoverCardBounds ({ 100, 6, 60, 18 }, R (33, 55, 200, 100), 8).getX(), 35.0f);
}

TEST (CanvasGeometry, SpectrumGapsAndDecay)
{
    // Finite non-zero values act as anchors; every other entry is a gap to be filled.
    float v[128] = {};
    v[10] = 0.4f;
    v[20] = 0.2f;
    v[24] = 0.6f;
    v[30] = NAN;
    v[40] = INFINITY;
    // Zeros before the first anchor take its value, gaps between anchors fill linearly, and all
    // after the last finite anchor stays 0, NaN and infinity included. So band 15 is midway from
    // 0.4 to 0.2, giving 0.3, and bands 21 to 23 climb 0.3, 0.4, 0.5 toward 0.6.
    fillSpectrumGaps (v);

    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (v[i], 0.4f) << i;

    EXPECT_NEAR (v[21], 0.3f, 1.0e-6f);
    EXPECT_NEAR (v[22], 0.4f, 1.0e-6f);
    EXPECT_NEAR (v[23], 0.5f, 1.0e-6f);
    EXPECT_NEAR (v[15], 0.3f, 1.0e-6f);

    for (int i = 25; i < 128; ++i)
        EXPECT_EQ (v[i], 0.0f) << i;

    // A null array must be accepted.
    fillSpectrumGaps (nullptr);

    // The fast factor is exp(−elapsed/90): 33 ms gives exp(−0.367) ≈ 0.693.
    const auto d33 = spectrumDecayBetween (1000, 1033);
    EXPECT_NEAR (d33.fast, 0.693f, 1.0e-3f);
    EXPECT_NEAR (d33.slow, 0.963f, 1.0e-3f);

    // Gaps over 100 ms decay as 100 ms would; a start later than the end is a huge unsigned gap
    // and is capped the same way, while a counter wrapping from 0xfffffff0 to 0x10 is a 32 ms gap.
    const auto d100 = spectrumDecayBetween (1000, 1100);
    const auto late = spectrumDecayBetween (1000, 6000);
    const auto backwards = spectrumDecayBetween (6000, 1000);
    EXPECT_FLOAT_EQ (late.fast, d100.fast);
    EXPECT_FLOAT_EQ (backwards.slow, d100.slow);
    EXPECT_FLOAT_EQ (spectrumDecayBetween (0xfffffff0u, 0x10u).fast, std::exp (-32.0f / 90.0f));

    // Band levels are held to 0..1: silence gives 0 and a flat 2000 gives 1.
    float flat[128];
    std::fill (std::begin (flat), std::end (flat), 0.0f);
    EXPECT_EQ (spectrumBandLevel (flat, 0, false), 0.0f);
    std::fill (std::begin (flat), std::end (flat), 2000.0f);
    EXPECT_EQ (spectrumBandLevel (flat, 64, false), 1.0f);

    // With the last argument set, band 72 reads the same and band 90 reads higher than without it.
    std::fill (std::begin (flat), std::end (flat), 10.0f);
    EXPECT_FLOAT_EQ (spectrumBandLevel (flat, 72, true), spectrumBandLevel (flat, 72, false));
    EXPECT_GT (spectrumBandLevel (flat, 90, true), spectrumBandLevel (flat, 90, false));
}

TEST (CanvasGeometry, SpectrumChangeRowsCoverWhatMovedDownToTheBottom)
{
    const R plot (33.0f, 55.0f, 768.0f, 320.0f);
    float input[128] {}, delay[128] {}, peak[128] {};
    // shownSpectrum turns the three 128-band arrays into shown levels per curve: index 0 for
    // input, 1 for delay and 2 for peak, with −1 marking a point left out.
    const auto quiet = shownSpectrum (input, delay, peak, false, plot);
    EXPECT_TRUE (spectrumChangeRows (plot, quiet, quiet).isEmpty());

    // A peak near the bottom is left out of the peak line: a change among left-out points draws nothing.
    peak[40] = 0.001f;
    const auto faint = shownSpectrum (input, delay, peak, false, plot);
    EXPECT_EQ (faint.levels[2][40], -1.0f);
    EXPECT_TRUE (spectrumChangeRows (plot, quiet, faint).isEmpty());

    // One band rises from the bottom: the plot's width, from 2 units above the highest point to the
    // bottom; falling back needs the same rows (the old drawing is erased).
    peak[40] = 0.0f;
    delay[50] = 300.0f;
    // delay[50] = 300 rises from the bottom, so the rows run full width from 2 above its highest
    // shown level down to the plot bottom, the same in both directions.
    const auto one = shownSpectrum (input, delay, peak, false, plot);
    const float top = plot.getBottom() - one.levels[1][50] * plot.getHeight() - 2.0f;
    expectRect (spectrumChangeRows (plot, quiet, one), R::leftTopRightBottom (plot.getX(), top, plot.getRight(), plot.getBottom()), "rise");
    expectRect (spectrumChangeRows (plot, one, quiet), R::leftTopRightBottom (plot.getX(), top, plot.getRight(), plot.getBottom()), "fall");

    // Only the curve that changed counts, between its old and new heights at the bands and beside
    // them: the tall input fill under a moving delay curve stays as it was.
    input[90] = 1000.0f;
    // delay[91] moves from 20 to 40 under input[90] = 1000; the rows must cover the delay curve's
    // old and new heights over bands 89 to 93, 2 units above and below, clamped at the plot
    // bottom, and stay below the input's tall level at band 90.
    delay[91] = 20.0f;
    const auto tall = shownSpectrum (input, delay, peak, false, plot);
    delay[91] = 40.0f;
    const auto moved = shownSpectrum (input, delay, peak, false, plot);
    float high = 0.0f, low = 1.0f;

    for (int b = 89; b <= 93; ++b) // the smoothing moves bands 90..92; their lines reach 89 and 93
        for (const auto* shown : { &tall, &moved })
        {
            high = juce::jmax (high, shown->levels[1][(size_t) b]);
            low = juce::jmin (low, shown->levels[1][(size_t) b]);
        }

    const auto rows = spectrumChangeRows (plot, tall, moved);
    EXPECT_NEAR (rows.getY(), plot.getBottom() - high * plot.getHeight() - 2.0f, 1.0e-3f);
    EXPECT_NEAR (rows.getBottom(), juce::jmin (plot.getBottom(), plot.getBottom() - low * plot.getHeight() + 2.0f), 1.0e-3f);
    EXPECT_GT (rows.getY(), plot.getBottom() - tall.levels[0][90] * plot.getHeight());

    // Capped at the plot's top.
    std::fill (std::begin (input), std::end (input), 5000.0f);
    // A spectrum loud everywhere would rise above the plot, so the rows' top is expected to stop
    // at the plot's top.
    EXPECT_FLOAT_EQ (spectrumChangeRows (plot, quiet, shownSpectrum (input, delay, peak, false, plot)).getY(), plot.getY());
}

TEST (CanvasGeometry, SpectrumChangeAreasCoverEachChangedSegmentAndSpanThePlot)
{
    const R plot (33.0f, 55.0f, 768.0f, 320.0f);
    // With the plot 768 wide, each of the 128 bands is 6 units.
    const float band = plot.getWidth() / 128.0f;
    float input[128] {}, delay[128] {}, peak[128] {};
    const auto quiet = shownSpectrum (input, delay, peak, false, plot);
    EXPECT_TRUE (spectrumChangeAreas (plot, quiet, quiet).empty());

    // Merges the areas into a RectangleList so coverage is checked against their union rather than
    // any single area.
    const auto unionOf = [] (const std::vector<R>& areas)
    {
        juce::RectangleList<float> list;

        for (const auto& a : areas)
            list.add (a);

        return list;
    };

    // Every changed band's segments (to the bands beside it), between the old and new heights of
    // their ends, lie in the areas; the areas stay in the plot and their bounds span its width.
    const auto expectCovered = [&] (const ShownSpectrum& a, const ShownSpectrum& b, const char* what) -> std::vector<R>
    {
        SCOPED_TRACE (what);
        const auto areas = spectrumChangeAreas (plot, a, b);
        const auto list = unionOf (areas);
        EXPECT_FALSE (areas.empty());
        EXPECT_FLOAT_EQ (list.getBounds().getX(), plot.getX());
        EXPECT_FLOAT_EQ (list.getBounds().getRight(), plot.getRight());

        for (const auto& r : areas)
            EXPECT_TRUE (plot.contains (r)) << r.toString();

        // Each segment to a neighbour band runs one band across from the lower band's centre, (i +
        // 0.5) × band, between the highest and lowest of its ends in both spectra. Left-out −1
        // levels count as 0, and the box grows by half a unit and is clipped to the plot.
        for (size_t c = 0; c < 3; ++c)
            for (int i = 0; i < 128; ++i)
            {
                if (a.levels[c][(size_t) i] == b.levels[c][(size_t) i])
                    continue;

                for (const int j : { i - 1, i + 1 })
                {
                    if (j < 0 || j > 127)
                        continue;

                    float high = 0.0f, low = 1.0f;

                    for (const auto* shown : { &a, &b })
                        for (const int k : { i, j })
                        {
                            high = juce::jmax (high, juce::jmax (0.0f, shown->levels[c][(size_t) k]));
                            low = juce::jmin (low, juce::jmax (0.0f, shown->levels[c][(size_t) k]));
                        }

                    const float x0 = plot.getX() + ((float) juce::jmin (i, j) + 0.5f) * band;
                    const auto r = R::leftTopRightBottom (x0, plot.getBottom() - high * plot.getHeight(), x0 + band, plot.getBottom() - low * plot.getHeight())
                                       .expanded (0.5f)
                                       .getIntersection (plot);
                    EXPECT_TRUE (list.containsRectangle (r)) << "curve " << c << " band " << i << " to " << j;
                }
            }

        return areas;
    };

    // One band rising in the middle (shown over bands 49 to 51): the columns of 4 bands that draw
    // those bands' segments (and the two edge strips), not the plot's width.
    delay[50] = 300.0f;
    // delay[50] shows over bands 49 to 51, whose segments reach band centres 48.5 to 51.5. The
    // expected areas are 4-band columns 48 to 52 and 52 to 56, each widened 2 on both sides, plus
    // two edge strips: four in all, the first starting at 33 + 288 − 2.
    const auto one = shownSpectrum (input, delay, peak, false, plot);
    const auto rise = expectCovered (quiet, one, "one band");
    ASSERT_EQ (rise.size(), 4u);
    EXPECT_FLOAT_EQ (rise[0].getX(), plot.getX() + 48.0f * band - 2.0f);
    EXPECT_FLOAT_EQ (rise[0].getRight(), plot.getX() + 52.0f * band + 2.0f);
    EXPECT_FLOAT_EQ (rise[1].getX(), plot.getX() + 52.0f * band - 2.0f);
    EXPECT_FLOAT_EQ (rise[1].getRight(), plot.getX() + 56.0f * band + 2.0f);
    expectCovered (one, quiet, "falling back");

    // At a column's edge (band 31 smooths into 32): both columns.
    std::fill (std::begin (delay), std::end (delay), 0.0f);
    delay[31] = 300.0f;
    // Band 31 ends the column 28 to 31 and spreads into 32, so both columns change and the count
    // is again four.
    EXPECT_EQ (expectCovered (quiet, shownSpectrum (input, delay, peak, false, plot), "column edge").size(), 4u);

    // The first and last bands reach the plot's sides.
    std::fill (std::begin (delay), std::end (delay), 0.0f);
    // Changes at bands 0 and 127 must still be covered where their areas meet the plot's sides.
    delay[0] = delay[127] = 300.0f;
    expectCovered (quiet, shownSpectrum (input, delay, peak, false, plot), "ends");

    // A busy spectrum that moves everywhere, by random steps: still covered.
    juce::Random random (7);

    // The seed is fixed at 7, so the 20 rounds repeat exactly; the shownSpectrum flag alternates
    // each round and about a third of the delay bands are rescaled each time.
    for (int round = 0; round < 20; ++round)
    {
        for (int i = 0; i < 128; ++i)
        {
            input[i] = random.nextFloat() * 400.0f;
            delay[i] = random.nextFloat() * 400.0f;
            peak[i] = random.nextBool() ? random.nextFloat() * 600.0f : 0.0f;
        }

        const auto before = shownSpectrum (input, delay, peak, round % 2 == 0, plot);

        for (int i = 0; i < 128; ++i)
            if (random.nextInt (3) == 0)
                delay[i] *= random.nextFloat() * 2.0f;

        expectCovered (before, shownSpectrum (input, delay, peak, round % 2 == 0, plot), "busy");
    }
}

TEST (CanvasGeometry, GridImageRebuildRule)
{
    // Invalid cache or a changed key: always.
    EXPECT_TRUE (gridImageNeedsRebuild (false, true, 1, 1, 1, false));
    EXPECT_TRUE (gridImageNeedsRebuild (true, false, 1, 1, 1, false));
    // Nothing changed.
    EXPECT_FALSE (gridImageNeedsRebuild (true, true, 1, 1, 1, false));
    // The scale just changed: the old image serves this paint.
    EXPECT_FALSE (gridImageNeedsRebuild (true, true, 2, 1, 1, false));
    // While the scale is unsettled, a size change also keeps the old image for this paint.
    EXPECT_FALSE (gridImageNeedsRebuild (true, true, 2, 1, 1, true));
    // Two paints agree on the new scale: rebuild.
    EXPECT_TRUE (gridImageNeedsRebuild (true, true, 2, 2, 1, false));
    // The size changed at a settled scale.
    EXPECT_TRUE (gridImageNeedsRebuild (true, true, 1, 1, 1, true));
}

TEST (CanvasGeometry, SegmentedSelectorSegments)
{
    // No segments are made for a count of 0, or when the width is too small to split, such as 1.5
    // units into 3.
    EXPECT_TRUE (segmentedSelectorSegments ({ 0, 0, 100, 20 }, 0).isEmpty());
    EXPECT_TRUE (segmentedSelectorSegments ({ 0, 0, 1.5f, 20 }, 3).isEmpty());

    // Segments sit 1 in from the sides and 2 from top and bottom: 122 − 2 = 120 split four ways
    // gives 30 wide, x 11 to 101, each 24 − 4 = 20 tall.
    const auto s = segmentedSelectorSegments ({ 10, 20, 122, 24 }, 4);
    ASSERT_EQ (s.size(), 4);
    expectRect (s[0], { 11, 22, 30, 20 }, "first");
    expectRect (s[3], { 101, 22, 30, 20 }, "last");

    // Bounds smaller than the insets still give the requested count, with sizes floored at 0
    // rather than going negative.
    const auto tiny = segmentedSelectorSegments ({ 0, 0, 2, 3 }, 2);
    ASSERT_EQ (tiny.size(), 2);
    EXPECT_EQ (tiny[0].getHeight(), 0.0f);
    EXPECT_EQ (tiny[1].getWidth(), 0.0f);
}
