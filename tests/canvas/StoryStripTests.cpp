/*
 * Tests the storyboard strip under the canvas plot in two layers. First, the pure functions of
 * StoryStripGeometry are checked with worked numbers: layout, cell and step hit tests, drop slots,
 * scroll thumb, animation easing and playhead. Then StoryStripFixture drives a real canvas over
 * the processor with synthetic mouse events. It advances an injected clock and repaints after each
 * gesture, because paint refreshes the strip's stored regions and animations. Steps are told apart
 * by the flat Delay level each was captured at, and undo depth counts the curve snapshots a
 * gesture leaves.
 */
#include "CanvasOnProcessor.h"
#include "canvas/StoryStripGeometry.h"
#include "canvas/VeskCanvas.h"
#include "lookandfeel/SkinPalette.h"
#include "model/LaneTypes.h"
#include "model/ParameterLookup.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/CanvasAccess.h"
#include "support/Contrast.h"
#include "support/ImageFiles.h"
#include "support/MouseEvents.h"
#include "support/ParameterRecorder.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

using vesk::canvasPaletteFor;
using vesk::skinPaletteFor;
using vesk::test::ProcessorAccess;

namespace
{
using P = juce::Point<float>;
using R = juce::Rectangle<float>;

// Compares each field within 1e-3 so that float layout arithmetic passes; `what` names the region
// in a failure message.
void expectRect (R actual, R expected, const char* what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1e-3f) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), 1e-3f) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1e-3f) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1e-3f) << what;
}

//==============================================================================
// Geometry

TEST (StoryStripGeometry, CarvesTheStripIntoItsControls)
{
    // The strip of the advanced Delay view at 796 x 418.
    const auto l = vesk::layoutStoryStrip ({ 33.0f, 375.0f, 750.0f, 42.0f });
    // From the strip at x 33, y 375, a 12-unit left inset puts the padlock at 45, and +18 plus an
    // 8 gap puts + STEP at 71. Controls sit 6 below the top and are 30 tall (42 - 12). From the
    // right, PLAY ends at 783 - 12 = 771, and the BARS and GLIDE cells with their labels pack
    // leftwards down to 523. That leaves the step row 131..513.
    expectRect (l.motionLock, { 45, 381, 18, 30 }, "padlock");
    expectRect (l.addStep, { 71, 381, 52, 30 }, "+ STEP");
    expectRect (l.playStop, { 725, 381, 46, 30 }, "PLAY");
    expectRect (l.barsCells, { 657, 381, 60, 30 }, "BARS cells");
    expectRect (l.barsLabel, { 627, 381, 30, 30 }, "BARS label");
    expectRect (l.glideCells, { 557, 381, 60, 30 }, "GLIDE cells");
    expectRect (l.glideLabel, { 523, 381, 34, 30 }, "GLIDE label");
    expectRect (l.stepLane, { 131, 381, 382, 30 }, "step row");

    // Too narrow a strip leaves an empty row, never a negative one.
    EXPECT_GE (vesk::layoutStoryStrip ({ 0, 0, 200, 42 }).stepLane.getWidth(), 0.0f);
}

TEST (StoryStripGeometry, CellsUnderThePointer)
{
    // BARS spreads four 15-unit cells and GLIDE five 12-unit cells across their 60 units.
    const R bars { 657, 381, 60, 30 }, glide { 557, 381, 60, 30 };

    const struct
    {
        float x;
        int barsCell, glideCell;
    } cases[] = {
        { 600.0f, 0, 3 }, // left of the BARS cells, inside GLIDE
        { 657.0f, 0, 4 },
        { 672.0f, 1, 4 },
        { 702.5f, 3, 4 },
        { 760.0f, 3, 4 },
        { 557.0f, 0, 0 },
        { 580.9f, 0, 1 },
        { 581.0f, 0, 2 },
        { std::nanf (""), 0, 0 },
    };

    // Pointers beyond either end clamp to the first or last cell, so 600 is BARS cell 0 and 657 is
    // GLIDE cell 4. 580.9 gives (580.9 - 557) / 12 = 1.99, cell 1, while 581 reaches cell 2; NaN
    // falls to cell 0 in both.
    for (const auto& c : cases)
    {
        EXPECT_EQ (vesk::storyBarsCellAt (bars, c.x), c.barsCell) << c.x;
        EXPECT_EQ (vesk::storyGlideCellAt (glide, c.x), c.glideCell) << c.x;
    }

    EXPECT_EQ (vesk::storyBarsCellOf (8), 3);
    // A bar count that no cell shows maps to -1, while 8 is the last of the four cells.
    EXPECT_EQ (vesk::storyBarsCellOf (3), -1);
    // Glide values 0.5 and 0.6 share cell 2; 2.0 and NaN both land in the last cell, 4.
    EXPECT_EQ (vesk::storyGlideCellOf (0.5f), 2);
    EXPECT_EQ (vesk::storyGlideCellOf (0.6f), 2);
    EXPECT_EQ (vesk::storyGlideCellOf (2.0f), 4);
    EXPECT_EQ (vesk::storyGlideCellOf (std::nanf ("")), 4);

    // BARS cell 2 starts at 657 + 2 * 15 = 687, and its drawn 12 x 24 box is centred in the 15 x
    // 30 cell, hence 688.5 and 384. GLIDE cell 4 starts at 605, so its 9 x 20 box sits at 606.5,
    // 386.
    expectRect (vesk::storyBarsCell (bars, 2), { 688.5f, 384, 12, 24 }, "bars cell 2");
    expectRect (vesk::storyGlideCell (glide, 4), { 606.5f, 386, 9, 20 }, "glide cell 4");
}

TEST (StoryStripGeometry, StepUnderThePointerAndDropSlot)
{
    const struct
    {
        float x, origin, pitch;
        int steps, expected;
    } pressCases[] = {
        { 131.0f, 131.0f, 40.0f, 5, 0 }, { 170.9f, 131.0f, 40.0f, 5, 0 }, { 171.0f, 131.0f, 40.0f, 5, 1 }, { 330.9f, 131.0f, 40.0f, 5, 4 }, { 331.0f, 131.0f, 40.0f, 5, -1 }, // past the last step
        { 130.0f, 131.0f, 40.0f, 5, 0 }, // truncated toward zero
        { 200.0f, 131.0f, 0.0f, 5, -1 }, // a hidden strip has no pitch
        { 200.0f, 131.0f, 40.0f, 0, -1 },
        { std::nanf (""), 131.0f, 40.0f, 5, -1 },
        { 200.0f, 51.0f, 40.0f, 12, 3 }, // scrolled by 80
    };

    // The step is (x - origin) / pitch truncated toward zero. 170.9 gives 0.9975, step 0; 331
    // gives 5, past five steps, so -1; 130 gives -0.025, still step 0. With origin 51 (scrolled by
    // 80), 200 gives 3.725, step 3. A zero pitch, zero steps or NaN give -1.
    for (const auto& c : pressCases)
        EXPECT_EQ (vesk::storyStepAt (c.x, c.origin, c.pitch, c.steps), c.expected) << c.x << " " << c.pitch;

    const struct
    {
        float dragX, grab;
        int steps, expected;
    } dropCases[] = {
        { 191.0f, 20.0f, 5, 1 },
        { 271.0f, 20.0f, 5, 3 },
        { 100.0f, 20.0f, 5, 0 },
        { 900.0f, 20.0f, 5, 4 },
        { 300.0f, 0.0f, 1, 0 },
    };

    // The dragged tile's left edge, dragX - grab, is measured in 40-unit pitches from origin 131.
    // So 191 - 20 is one pitch (slot 1) and 271 - 20 is three (slot 3). Pointers far to the left
    // or right clamp to 0 and to steps - 1.
    for (const auto& c : dropCases)
        EXPECT_EQ (vesk::storyDropIndex (c.dragX, c.grab, 131.0f, 40.0f, c.steps), c.expected) << c.dragX;

    // Step 1 of 5 lifted over slot 3: steps 2 and 3 close up into slots 1 and 2, slot 3 stays
    // free, step 4 keeps slot 4.
    const int expectedSlots[] = { 0, -1, 1, 2, 4 };

    // Index 1 is the lifted step itself, so only the others are asked about.
    for (int i : { 0, 2, 3, 4 })
        EXPECT_EQ (vesk::storySlotDuringDrag (i, 1, 3), expectedSlots[i]) << i;

    // The button centre is 7.5 left of the tile's right edge 171 and 6.5 below the row top 381,
    // the same point deleteButton() uses.
    EXPECT_TRUE (vesk::hitsStoryDeleteButton ({ 163.5f, 387.5f }, 171.0f, 381.0f));
    EXPECT_TRUE (vesk::hitsStoryDeleteButton ({ 169.0f, 385.0f }, 171.0f, 381.0f));
    EXPECT_FALSE (vesk::hitsStoryDeleteButton ({ 150.0f, 395.0f }, 171.0f, 381.0f));
}

TEST (StoryStripGeometry, ScrollThumbAndTrack)
{
    const R row { 131, 381, 382, 30 };

    // The maximum scroll is steps * 40 - row width when that is positive: 12 * 40 - 382 = 98. Five
    // steps (200) fit, giving 0, and then the thumb is empty.
    EXPECT_FLOAT_EQ (vesk::storyScrollMax (5, 382.0f), 0.0f);
    EXPECT_FLOAT_EQ (vesk::storyScrollMax (12, 382.0f), 98.0f);
    EXPECT_TRUE (vesk::storyScrollThumb (row, 0.0f, 0.0f, 5).isEmpty());

    // Twelve steps: the thumb is the row's share of the steps, at the left, then at the right.
    const float m = 382.0f * 382.0f / 480.0f;
    // The thumb lies 2 units below the 30-tall row (381 + 32 = 413) and is 3 tall.
    expectRect (vesk::storyScrollThumb (row, 0.0f, 98.0f, 12), { 131, 413, m, 3 }, "thumb at 0");
    EXPECT_NEAR (vesk::storyScrollThumb (row, 98.0f, 98.0f, 12).getRight(), row.getRight(), 1e-3f);

    // A narrow row of many steps keeps a 20-unit thumb.
    EXPECT_FLOAT_EQ (vesk::storyScrollThumb ({ 0, 0, 60, 30 }, 0.0f, 580.0f, 16).getWidth(), 20.0f);

    // A press on the track centres the thumb on the pointer; a thumb drag follows the grab.
    EXPECT_FLOAT_EQ (vesk::storyScrollForTrackPress (row.getRight(), row, m, 98.0f), 98.0f);
    // The thumb's left edge is pointer - m / 2 clamped to the track, and scroll = (left - row x) /
    // (382 - m) * 98. Half the free travel therefore gives 49.
    EXPECT_FLOAT_EQ (vesk::storyScrollForTrackPress (row.getX(), row, m, 98.0f), 0.0f);
    EXPECT_NEAR (vesk::storyScrollForTrackPress (row.getX() + m * 0.5f + (382.0f - m) * 0.5f, row, m, 98.0f), 49.0f, 1e-3f);
    // A thumb drag takes pointer - grab as the left edge: a quarter of the free travel gives 98 /
    // 4 = 24.5, and 2000 clamps to 98.
    EXPECT_NEAR (vesk::storyScrollForThumbDrag (row.getX() + 10.0f + (382.0f - m) * 0.25f, 10.0f, row, m, 98.0f), 24.5f, 1e-3f);
    EXPECT_FLOAT_EQ (vesk::storyScrollForThumbDrag (2000.0f, 10.0f, row, m, 98.0f), 98.0f);
}

TEST (StoryStripGeometry, AnimationStepAndPlayhead)
{
    // The eased fraction is 1 - exp(-dt / 55) with dt in ms. So 55 ms gives 1 - 1/e, and a 5000 ms
    // gap is capped at 100 ms.
    EXPECT_FLOAT_EQ (vesk::storyAnimationStep (1000, 1000), 0.0f);
    EXPECT_NEAR (vesk::storyAnimationStep (1000, 1055), 1.0f - std::exp (-1.0f), 1e-6f);
    EXPECT_NEAR (vesk::storyAnimationStep (1000, 6000), 1.0f - std::exp (-100.0f / 55.0f), 1e-6f); // at most 100 ms
    // dt is taken with unsigned wrap-around, so 0x10 - 0xfffffff0 gives 32.
    EXPECT_NEAR (vesk::storyAnimationStep (0xfffffff0u, 0x10u), 1.0f - std::exp (-32.0f / 55.0f), 1e-6f); // counter wrap

    // Position 1 of three steps: the right edge of the third tile's slot.
    EXPECT_FLOAT_EQ (vesk::storyPlayheadX (1.0f, 3, 131.0f), 251.0f);
    // The playhead is origin + position * steps * 40: 131 + 0.5 * 4 * 40 = 211, and 131 + 1 * 3 *
    // 40 = 251.
    EXPECT_FLOAT_EQ (vesk::storyPlayheadX (0.5f, 4, 131.0f), 211.0f);

    const R row { 131, 381, 382, 30 };
    // Tiles are 40 wide, so one at 92 still reaches into the row starting at 131 while one at 89
    // ends at 129. On the right, a tile at 514 still counts as visible and one at 515 does not,
    // against the row's right edge at 513.
    EXPECT_TRUE (vesk::isStoryTileVisible (92.0f, row));
    EXPECT_FALSE (vesk::isStoryTileVisible (89.0f, row));
    EXPECT_TRUE (vesk::isStoryTileVisible (514.0f, row));
    EXPECT_FALSE (vesk::isStoryTileVisible (515.0f, row));
}

//==============================================================================
// The strip on the canvas

using vesk::test::mouseEvent;

/** The advanced Delay view with a storyboard of steps whose Delay lanes are flat at 0.1, 0.2, ...
    so that a step is known by its curve. The processor's timer is stopped. */
struct StoryStripFixture : public CanvasOnProcessor
{
    // The canvas reads time from `ms`, so tests move animations forward by changing it rather than
    // waiting.
    StoryStripFixture()
    {
        vesk::test::CanvasAccess::clock (canvas) = [this]
        { return ms; };
        vesk::test::CanvasAccess::nodesMode (canvas) = false; // a double-click in the plot then edits nothing
        canvas.applyLaneEditMode();
        // Paints once so the strip's regions exist before any event is sent.
        paintOnce();
    }

    // Each new step is captured from a Delay lane flat at 0.1 times its 1-based number, so the
    // third step added to an empty story sits at 0.3. The live lane is then left at 0.5, unlike
    // every step, and undo is reset so each test counts only its own entries.
    void addSteps (int n)
    {
        auto& lanes = processor.laneDocument().getLaneModel();
        float values[128];

        for (int s = 0; s < n; ++s)
        {
            std::fill (std::begin (values), std::end (values), 0.1f * (float) (processor.getStoryboard().getStoryStepCount() + 1));
            lanes.setLaneTable (vesk::Lane::delay, values);
            // A failing ASSERT returns only from addSteps; the failure is still recorded for the
            // test.
            ASSERT_GE (processor.getStoryboard().addStep(), 0);
        }

        std::fill (std::begin (values), std::end (values), 0.5f);
        lanes.setLaneTable (vesk::Lane::delay, values);
        paintOnce();
        resetUndo();
    }

    /** The flat level a step's Delay curve was captured at, as its number 1, 2, ... */
    int stepLabel (int step)
    {
        float v[8];
        processor.getStoryboard().renderStepDelayCurve (step, v, 8);
        // Sample 3 of eight, times ten and rounded: a flat 0.2 curve gives 2, and a drawn 0.9
        // gives 9.
        return juce::roundToInt (v[3] * 10.0f);
    }

    // Sends a left-button press whose position and press position are the same point; clicks is 2
    // for the second press of a double-click.
    void press (P p, int clicks = 1) { canvas.mouseDown (mouseEvent (canvas, p, p, juce::ModifierKeys::leftButtonModifier, clicks, false)); }
    // The release counts as dragged whenever its point differs from the press point.
    void release (P p, P from, int clicks = 1)
    {
        canvas.mouseUp (mouseEvent (canvas, p, from, juce::ModifierKeys::leftButtonModifier, clicks, p != from));
    }
    void dragTo (P p, P from) { canvas.mouseDrag (mouseEvent (canvas, p, from, juce::ModifierKeys::leftButtonModifier, 1, true)); }

    // Repaints after the release so the next gesture hits regions refreshed by this click.
    void click (P p)
    {
        press (p);
        release (p, p);
        paintOnce();
    }

    /** The events of a double-click, in the framework's order. */
    void doubleClick (P p)
    {
        press (p);
        release (p, p);
        press (p, 2);
        release (p, p, 2);
        // mouseDoubleClick arrives only after the second release, so both single clicks have
        // already acted by then.
        canvas.mouseDoubleClick (mouseEvent (canvas, p, p, juce::ModifierKeys::leftButtonModifier, 2, false));
        paintOnce();
    }

    // Six units below the row's centre, clear of the delete mark near the tile's top right. Slot i
    // spans origin + i * width to origin + (i + 1) * width.
    P tileCentre (int i) const { return { canvas.getStoryStrip().getStepOriginX() + ((float) i + 0.5f) * canvas.getStoryStrip().getStepWidth(), canvas.getStoryStrip().getStepRow().getCentreY() + 6.0f }; }
    // The delete mark's centre: 7.5 left of the slot's right edge and 6.5 below the row top.
    P deleteButton (int i) const { return { canvas.getStoryStrip().getStepOriginX() + (float) (i + 1) * canvas.getStoryStrip().getStepWidth() - 7.5f, canvas.getStoryStrip().getStepRow().getY() + 6.5f }; }

    std::vector<float> delayLane()
    {
        // Copies all 128 values of the Delay table so tests can compare lanes bit for bit.
        const float* t = processor.laneDocument().getLaneModel().laneTable (vesk::Lane::delay);
        return { t, t + 128 };
    }

    // Advanced by 33 for each animation frame in the drag tests.
    juce::uint32 ms = 1000;
};

TEST_F (StoryStripFixture, StoresItsRegionsOnlyWhereTheStripShows)
{
    // In the default layout the row is 131..513 with a 40-unit pitch, and with no steps there is
    // nothing to scroll.
    expectRect (canvas.getStoryStrip().getStepRow(), { 131, 381, 382, 30 }, "step row");
    expectRect (canvas.getStoryStrip().getPlayStop(), { 725, 381, 46, 30 }, "PLAY");
    EXPECT_EQ (canvas.getStoryStrip().getStepCount(), 0);
    EXPECT_FLOAT_EQ (canvas.getStoryStrip().getStepWidth(), 40.0f);
    EXPECT_TRUE (canvas.getStoryStrip().getScrollThumb().isEmpty());

    // The Feedback view and the simple view have no strip: every region is empty and the pitch 0.
    for (const bool simple : { false, true })
    {
        // The Feedback view, or simple view on the Delay view, has no strip; the next paint must
        // clear every stored region and zero the pitch.
        canvas.setView (simple ? canvasViewDelay : canvasViewFeedback);
        vesk::test::CanvasAccess::simpleView (canvas) = simple;
        paintOnce();
        EXPECT_TRUE (canvas.getStoryStrip().getBounds().isEmpty());
        EXPECT_TRUE (canvas.getStoryStrip().getAddStep().isEmpty());
        EXPECT_TRUE (canvas.getStoryStrip().getStepRow().isEmpty());
        EXPECT_FLOAT_EQ (canvas.getStoryStrip().getStepWidth(), 0.0f);
    }
}

TEST_F (StoryStripFixture, AddStepIsRefusedWhileSplitAndAtSixteen)
{
    // The first click adds a step. While the Delay lane is split the same click is refused, and 20
    // further clicks stop at the limit of 16.
    click (canvas.getStoryStrip().getAddStep().getCentre());
    EXPECT_EQ (processor.getStoryboard().getStoryStepCount(), 1);

    processor.laneDocument().getLaneModel().setDelaySplit (true);
    paintOnce();
    click (canvas.getStoryStrip().getAddStep().getCentre());
    EXPECT_EQ (processor.getStoryboard().getStoryStepCount(), 1);

    processor.laneDocument().getLaneModel().setDelaySplit (false);
    paintOnce();

    for (int i = 0; i < 20; ++i)
        click (canvas.getStoryStrip().getAddStep().getCentre());

    EXPECT_EQ (processor.getStoryboard().getStoryStepCount(), 16);
    // Adding steps leaves no undo entry.
    EXPECT_EQ (undoDepth(), 0);
}

TEST_F (StoryStripFixture, ClickEditsAStepAndAClickOnTheEditedStepCommitsIt)
{
    addSteps (3);
    const auto before = delayLane();

    // The click starts editing step 1: its flat 0.2 curve is loaded into the live lane and one
    // curve snapshot is pushed.
    click (tileCentre (1));
    EXPECT_EQ (processor.getStoryboard().getEditedStoryStep(), 1);
    EXPECT_EQ (undoDepth(), 1);
    EXPECT_NEAR (delayLane()[40], 0.2f, 1e-5f);

    // Draw on the lane while the step is edited, then click the edited tile: the step keeps the
    // drawing and the lanes from before the edit return.
    float drawn[128];
    std::fill (std::begin (drawn), std::end (drawn), 0.9f);
    processor.laneDocument().getLaneModel().setLaneTable (vesk::Lane::delay, drawn);
    // Pushes the drawn lane into the edited step before the commit.
    processor.laneUploadTarget().refreshEditedStep();

    // Clicking the edited tile again commits it. The step now holds 0.9 (label 9), the live lane
    // returns to 0.5, and a second snapshot is pushed.
    click (tileCentre (1));
    EXPECT_EQ (processor.getStoryboard().getEditedStoryStep(), -1);
    EXPECT_EQ (stepLabel (1), 9);
    EXPECT_EQ (delayLane(), before);
    EXPECT_EQ (undoDepth(), 2);
}

TEST_F (StoryStripFixture, DraggingATileMovesTheStepAndAnimatesTheOthers)
{
    addSteps (5);
    const float origin = canvas.getStoryStrip().getStepOriginX();
    const P from = tileCentre (1);
    // Slot 3 spans origin + 120 to origin + 160, so its centre is origin + 140.
    const P to { origin + 3.0f * 40.0f + 20.0f, from.y }; // over slot 3

    press (from);
    // A 3-unit move stays below the drag threshold, so no tile is lifted yet.
    dragTo ({ from.x + 3.0f, from.y }, from);
    EXPECT_FALSE (canvas.getStoryStrip().isStepDragActive()); // not past 4 units yet
    dragTo (to, from);
    EXPECT_TRUE (canvas.getStoryStrip().isStepDragActive());
    EXPECT_EQ (canvas.getStoryStrip().getDropIndex(), 3);

    // Frames of the animation: the others slide to their slots, leaving slot 3 free.
    for (int frame = 0; frame < 40; ++frame)
    {
        // Each 33 ms frame closes 1 - exp(-33/55), about 45%, of the remaining distance; after 40
        // frames every tile is within 0.01 of its slot.
        ms += 33;
        paintOnce();
    }

    // Step 0 stays in slot 0, steps 2 and 3 close up into slots 1 and 2, and step 4 keeps slot 4
    // at origin + 160.
    EXPECT_NEAR (canvas.getStoryStrip().getSlidingTileX (0), origin, 0.01f);
    EXPECT_NEAR (canvas.getStoryStrip().getSlidingTileX (2), origin + 40.0f, 0.01f);
    EXPECT_NEAR (canvas.getStoryStrip().getSlidingTileX (3), origin + 80.0f, 0.01f);
    EXPECT_NEAR (canvas.getStoryStrip().getSlidingTileX (4), origin + 160.0f, 0.01f);

    release (to, from);
    paintOnce();

    // The lifted step (label 2) is inserted at index 3, so the labels read 1, 3, 4, 2, 5.
    const int expectedOrder[] = { 1, 3, 4, 2, 5 };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (stepLabel (i), expectedOrder[i]) << i;

    EXPECT_EQ (processor.getStoryboard().getEditedStoryStep(), -1); // a move does not edit
    EXPECT_EQ (undoDepth(), 0); // steps are not in the curve history
    // The release ends the drag fully: no drag mode and no dragged step remain.
    EXPECT_EQ (vesk::test::CanvasAccess::dragMode (canvas), (int) dragModeNone);
    EXPECT_EQ (canvas.getStoryStrip().getDraggedStep(), -1);
}

TEST_F (StoryStripFixture, PaintCancelsATileDragWhenTheStoryGoes)
{
    addSteps (2);
    const P from = tileCentre (0);
    press (from);
    dragTo ({ from.x + 30.0f, from.y }, from);
    ASSERT_EQ (vesk::test::CanvasAccess::dragMode (canvas), (int) dragModeStoryStep);

    // With the story cleared mid-drag, the next paint must drop the drag, so the later release
    // moves no step on the empty story.
    processor.getStoryboard().clearStoryboard();
    paintOnce();
    EXPECT_EQ (vesk::test::CanvasAccess::dragMode (canvas), (int) dragModeNone);
    EXPECT_EQ (canvas.getStoryStrip().getDraggedStep(), -1);
    EXPECT_FALSE (canvas.getStoryStrip().isStepDragActive());

    release ({ from.x + 30.0f, from.y }, from);
    EXPECT_EQ (processor.getStoryboard().getStoryStepCount(), 0);
}

TEST_F (StoryStripFixture, DoubleClickRestoresTheRawLanesAndTogglesDeleteMode)
{
    addSteps (3);

    // A morph target on the Delay lane: rendering and setting the table back would blend twice.
    auto& lanes = processor.laneDocument().getLaneModel();
    float target[128];

    for (int i = 0; i < 128; ++i)
        target[i] = (float) i / 127.0f;

    lanes.setLaneTable (vesk::Lane::delay, target);
    lanes.captureMorphTarget (vesk::Lane::delay);
    float live[128];
    std::fill (std::begin (live), std::end (live), 0.3f);
    lanes.setLaneTable (vesk::Lane::delay, live);
    // The morph parameter is looked up by the Delay lane's id, and it is set only when found.
    if (auto* morph = vesk::findParameter (processor.getParameterTree(), vesk::laneMorphParameterId (vesk::Lane::delay)))
        morph->setValueNotifyingHost (0.5f);

    paintOnce();
    resetUndo();
    const auto before = delayLane();
    ASSERT_TRUE (lanes.hasMorphTarget (vesk::Lane::delay));

    // The double-click's first click starts editing step 2. The double-click then takes that edit
    // back: it restores the lanes exactly, keeps the morph target and turns delete mode on.
    doubleClick (tileCentre (2));
    EXPECT_TRUE (canvas.getStoryStrip().isDeleteMode());
    EXPECT_EQ (processor.getStoryboard().getEditedStoryStep(), -1);
    EXPECT_EQ (delayLane(), before); // bit for bit
    EXPECT_TRUE (lanes.hasMorphTarget (vesk::Lane::delay));
    EXPECT_EQ (undoDepth(), 1); // the first click's snapshot only

    // Again, while step 0 is edited: the edit of step 0 is back and delete mode is off.
    click (tileCentre (0));
    ASSERT_EQ (processor.getStoryboard().getEditedStoryStep(), -1); // delete mode: a click on the tile body does nothing
    // A second double-click toggles delete mode off again.
    doubleClick (tileCentre (0));
    EXPECT_FALSE (canvas.getStoryStrip().isDeleteMode());

    click (tileCentre (0));
    ASSERT_EQ (processor.getStoryboard().getEditedStoryStep(), 0);
    // With step 0 already in edit, the double-click on tile 2 puts back step 0's edit rather than
    // the raw lanes.
    doubleClick (tileCentre (2));
    EXPECT_EQ (processor.getStoryboard().getEditedStoryStep(), 0);
    EXPECT_TRUE (canvas.getStoryStrip().isDeleteMode());
}

TEST_F (StoryStripFixture, DoubleClickRestoresPlayback)
{
    addSteps (2);
    processor.getStoryboard().setStoryPlaying (true);
    ASSERT_TRUE (processor.getStoryboard().isPlaying());
    paintOnce();

    // Playback is on before the double-click and must still be on after it, with no step left in
    // edit.
    doubleClick (tileCentre (1));
    EXPECT_TRUE (processor.getStoryboard().isPlaying());
    EXPECT_EQ (processor.getStoryboard().getEditedStoryStep(), -1);
    EXPECT_TRUE (canvas.getStoryStrip().isDeleteMode());
}

TEST_F (StoryStripFixture, DoubleClicksOutsideTheRowLeaveTheStoryAlone)
{
    addSteps (3);
    click (tileCentre (1));
    ASSERT_EQ (processor.getStoryboard().getEditedStoryStep(), 1);
    const int undo = undoDepth();

    // In the plot just above the strip, and on the strip's GLIDE label right of the row.
    const P above { tileCentre (1).x, canvas.getStoryStrip().getBounds().getY() - 20.0f };
    const P label { canvas.getStoryStrip().getGlideCells().getX() - 5.0f, canvas.getStoryStrip().getStepRow().getCentreY() };

    for (const auto p : { above, label })
    {
        canvas.mouseDoubleClick (mouseEvent (canvas, p, p, juce::ModifierKeys::leftButtonModifier, 2, false));
        EXPECT_FALSE (canvas.getStoryStrip().isDeleteMode());
        EXPECT_EQ (processor.getStoryboard().getEditedStoryStep(), 1);
        EXPECT_EQ (undoDepth(), undo);
    }

    // With the strip hidden (simple view), the old step position is plain plot.
    const P old = tileCentre (1);
    // Once painted in simple view the strip is gone, so the same point reaches only the plot.
    vesk::test::CanvasAccess::simpleView (canvas) = true;
    paintOnce();
    canvas.mouseDoubleClick (mouseEvent (canvas, old, old, juce::ModifierKeys::leftButtonModifier, 2, false));
    EXPECT_FALSE (canvas.getStoryStrip().isDeleteMode());
    EXPECT_EQ (processor.getStoryboard().getEditedStoryStep(), 1);
}

TEST_F (StoryStripFixture, ADoubleClickOnlyUndoesItsOwnFirstClick)
{
    addSteps (3);
    click (tileCentre (0));
    ASSERT_EQ (processor.getStoryboard().getEditedStoryStep(), 0);
    const int undo = undoDepth();

    // The first press lands past the last tile, the second on it: nothing of the earlier click on
    // tile 0 is put back.
    const P past { canvas.getStoryStrip().getStepOriginX() + 125.0f, tileCentre (0).y };
    // Origin + 125 lies past the three 40-unit tiles, which end at origin + 120, while origin +
    // 118 is inside tile 2. Since the first click edited nothing, the double-click only toggles
    // delete mode.
    const P last { canvas.getStoryStrip().getStepOriginX() + 118.0f, tileCentre (0).y };
    press (past);
    release (past, past);
    press (last, 2);
    release (last, last, 2);
    canvas.mouseDoubleClick (mouseEvent (canvas, last, last, juce::ModifierKeys::leftButtonModifier, 2, false));

    EXPECT_TRUE (canvas.getStoryStrip().isDeleteMode());
    EXPECT_EQ (processor.getStoryboard().getEditedStoryStep(), 0);
    EXPECT_EQ (undoDepth(), undo);
}

TEST_F (StoryStripFixture, UndoEntriesOfEachGesture)
{
    // Curve snapshots only where a step's edit begins or is committed; a parameter edit for GLIDE;
    // nothing for the steps themselves, the lock, the length or playback.
    const struct
    {
        const char* name;
        std::function<void (StoryStripFixture&)> gesture;
        int expected;
    } cases[] = {
        { "+ STEP", [] (StoryStripFixture& f)
          { f.click (f.canvas.getStoryStrip().getAddStep().getCentre()); },
          0 },
        { "padlock", [] (StoryStripFixture& f)
          { f.click (f.canvas.getStoryStrip().getMotionLock().getCentre()); },
          0 },
        { "BARS", [] (StoryStripFixture& f)
          { f.click (vesk::storyBarsCell (f.canvas.getStoryStrip().getBarsCells(), 2).getCentre()); },
          0 },
        { "GLIDE", [] (StoryStripFixture& f)
          { f.click (vesk::storyGlideCell (f.canvas.getStoryStrip().getGlideCells(), 1).getCentre()); },
          1 },
        { "PLAY", [] (StoryStripFixture& f)
          { f.click (f.canvas.getStoryStrip().getPlayStop().getCentre()); },
          0 },
        { "tile click", [] (StoryStripFixture& f)
          { f.click (f.tileCentre (2)); },
          1 },
        { "tile click twice", [] (StoryStripFixture& f)
          { f.click (f.tileCentre (2)); f.click (f.tileCentre (2)); },
          2 },
        { "PLAY while editing", [] (StoryStripFixture& f)
          { f.click (f.tileCentre (2)); f.click (f.canvas.getStoryStrip().getPlayStop().getCentre()); },
          2 },
        { "tile drag",
          [] (StoryStripFixture& f)
          {
              // A full drag reorders steps but pushes no curve snapshot.
              const P from = f.tileCentre (0), to = f.tileCentre (2);
              f.press (from);
              f.dragTo (to, from);
              f.release (to, from);
          },
          0 },
        { "tile press moved 3 units",
          [] (StoryStripFixture& f)
          {
              // Three units stays under the drag threshold, so this counts as a click on tile 0
              // and starts an edit.
              const P from = f.tileCentre (0), to = from + P (3.0f, 0.0f);
              f.press (from);
              f.dragTo (to, from);
              f.release (to, from);
          },
          1 },
        { "double-click", [] (StoryStripFixture& f)
          { f.doubleClick (f.tileCentre (1)); },
          1 },
        { "delete",
          [] (StoryStripFixture& f)
          {
              vesk::test::CanvasAccess::setStepDeleteMode (f.canvas, true);
              f.paintOnce();
              // The delete mark of tile 1 removes that step without an undo entry.
              f.click (f.deleteButton (1));
          },
          0 },
    };

    addSteps (4);

    // Each case starts from the same state: playback off, no step in edit, delete mode off,
    // repainted, undo empty. Steps added or moved by earlier cases remain, and the deleting case
    // is last.
    for (const auto& c : cases)
    {
        processor.getStoryboard().setStoryPlaying (false);
        processor.laneUploadTarget().endStepEdit (false);
        vesk::test::CanvasAccess::setStepDeleteMode (canvas, false);
        paintOnce();
        resetUndo();

        c.gesture (*this);
        EXPECT_EQ (undoDepth(), c.expected) << c.name;
    }
}

TEST_F (StoryStripFixture, DeleteModeDeletesThroughTheTileButton)
{
    addSteps (3);
    vesk::test::CanvasAccess::setStepDeleteMode (canvas, true);
    paintOnce();

    click (tileCentre (1)); // the tile body: nothing
    EXPECT_EQ (processor.getStoryboard().getStoryStepCount(), 3);

    // Deleting step 1 shifts step 2 (label 3) into index 1; delete mode stays on while any step
    // remains.
    click (deleteButton (1));
    ASSERT_EQ (processor.getStoryboard().getStoryStepCount(), 2);
    EXPECT_EQ (stepLabel (1), 3);
    EXPECT_TRUE (canvas.getStoryStrip().isDeleteMode());

    click (deleteButton (0));
    // Two more deletes at index 0 empty the story, and an empty story turns delete mode off.
    click (deleteButton (0));
    EXPECT_EQ (processor.getStoryboard().getStoryStepCount(), 0);
    EXPECT_FALSE (canvas.getStoryStrip().isDeleteMode());
    EXPECT_EQ (undoDepth(), 0);
}

TEST_F (StoryStripFixture, ADoubleClickOnADeleteMarkDeletesOneStep)
{
    // The second press of the double-click lands on the mark of the step that slid into the slot.
    for (const int first : { 0, 3 })
    {
        processor.getStoryboard().clearStoryboard();
        addSteps (16);
        vesk::test::CanvasAccess::setStepDeleteMode (canvas, true);
        paintOnce();

        // The first click deletes step `first`, and the following step slides into its slot under
        // the second press. Even so, the double-click as a whole must delete only one step. Index
        // `first` then holds label first + 2, and the step before it keeps its label.
        doubleClick (deleteButton (first));
        ASSERT_EQ (processor.getStoryboard().getStoryStepCount(), 15) << first;
        EXPECT_EQ (stepLabel (first), first + 2) << first;
        EXPECT_EQ (stepLabel (first > 0 ? first - 1 : 0), first > 0 ? first : 2) << first;
    }
}

TEST_F (StoryStripFixture, BarsGlideAndPlayNeedAStory)
{
    // The recorder watches only the glide parameter, so events from the GLIDE cells can be
    // counted.
    auto* glide = processor.getParameterTree().getParameter ("glide");
    ASSERT_NE (glide, nullptr);
    vesk::test::ParameterRecorder counter (glide);
    const float glideBefore = glide->getValue();
    const int barsBefore = processor.getStoryboard().getStoryBars();

    // No story: the three are inert.
    click (vesk::storyBarsCell (canvas.getStoryStrip().getBarsCells(), 3).getCentre());
    click (vesk::storyGlideCell (canvas.getStoryStrip().getGlideCells(), 2).getCentre());
    click (canvas.getStoryStrip().getPlayStop().getCentre());
    EXPECT_EQ (processor.getStoryboard().getStoryBars(), barsBefore);
    EXPECT_FLOAT_EQ (glide->getValue(), glideBefore);
    EXPECT_EQ (counter.count ('b'), 0);
    EXPECT_FALSE (processor.getStoryboard().isPlaying());

    addSteps (2);
    // BARS cell 3 sets 8 bars and cell 0 sets 1.
    click (vesk::storyBarsCell (canvas.getStoryStrip().getBarsCells(), 3).getCentre());
    EXPECT_EQ (processor.getStoryboard().getStoryBars(), 8);
    click (vesk::storyBarsCell (canvas.getStoryStrip().getBarsCells(), 0).getCentre());
    EXPECT_EQ (processor.getStoryboard().getStoryBars(), 1);

    click (vesk::storyGlideCell (canvas.getStoryStrip().getGlideCells(), 2).getCentre());
    EXPECT_FLOAT_EQ (glide->getValue(), 0.5f);
    // One click on GLIDE cell 2 sets glide to 0.5 and yields exactly one recorded event of each
    // kind.
    EXPECT_EQ (counter.count ('b'), 1);
    EXPECT_EQ (counter.count ('e'), 1);

    // PLAY is refused with neither lane armed, and while the Delay lane is split.
    processor.getStoryboard().setStoryArm (vesk::Lane::delay, false);
    processor.getStoryboard().setStoryArm (vesk::Lane::speed, false);
    paintOnce();
    click (canvas.getStoryStrip().getPlayStop().getCentre());
    EXPECT_FALSE (processor.getStoryboard().isPlaying());

    // Re-arming Speed alone is enough for PLAY once the Delay split is cleared below.
    processor.getStoryboard().setStoryArm (vesk::Lane::speed, true);
    processor.laneDocument().getLaneModel().setDelaySplit (true);
    paintOnce();
    click (canvas.getStoryStrip().getPlayStop().getCentre());
    EXPECT_FALSE (processor.getStoryboard().isPlaying());

    processor.laneDocument().getLaneModel().setDelaySplit (false);
    paintOnce();
    click (canvas.getStoryStrip().getPlayStop().getCentre());
    EXPECT_TRUE (processor.getStoryboard().isPlaying());
    click (canvas.getStoryStrip().getPlayStop().getCentre());
    EXPECT_FALSE (processor.getStoryboard().isPlaying());
}

TEST_F (StoryStripFixture, PadlockTogglesTheMotionLockAndShowsItsTooltip)
{
    const bool before = processor.parameterServices().isMotionLocked();
    const auto lock = canvas.getStoryStrip().getMotionLock().getCentre();

    // Hovering the padlock sets the tooltip; mouseExit must clear both the hover flag and the
    // tooltip.
    canvas.mouseMove (mouseEvent (canvas, lock, lock, {}, 1, false));
    EXPECT_TRUE (canvas.getStoryStrip().isMotionLockHovered());
    EXPECT_TRUE (canvas.getTooltip().startsWith ("Motion lock: keeps this storyboard"));

    // Each click flips the motion lock, so two clicks restore it.
    click (lock);
    EXPECT_NE (processor.parameterServices().isMotionLocked(), before);
    click (lock);
    EXPECT_EQ (processor.parameterServices().isMotionLocked(), before);

    canvas.mouseExit (mouseEvent (canvas, lock, lock, {}, 1, false));
    EXPECT_FALSE (canvas.getStoryStrip().isMotionLockHovered());
    EXPECT_TRUE (canvas.getTooltip().isEmpty());
}

TEST_F (StoryStripFixture, TheRowScrollsByWheelTrackAndThumb)
{
    addSteps (12);
    const auto row = canvas.getStoryStrip().getStepRow();
    ASSERT_FLOAT_EQ (canvas.getStoryStrip().getScrollMax(), 98.0f);
    ASSERT_FALSE (canvas.getStoryStrip().getScrollThumb().isEmpty());

    // The wheel over the row: a notch down scrolls right, limited to the end.
    const P inRow = row.getCentre();
    // Each -0.2 notch over the row scrolls 44 to the right: 0, 44, 88. The third notch would pass
    // 98 and is held at the maximum.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.2f;
    canvas.mouseWheelMove (mouseEvent (canvas, inRow, inRow, {}, 0, false), wheel);
    EXPECT_FLOAT_EQ (canvas.getStoryStrip().getScroll(), 44.0f);
    canvas.mouseWheelMove (mouseEvent (canvas, inRow, inRow, {}, 0, false), wheel);
    EXPECT_FLOAT_EQ (canvas.getStoryStrip().getScroll(), 88.0f);
    canvas.mouseWheelMove (mouseEvent (canvas, inRow, inRow, {}, 0, false), wheel);
    paintOnce();
    EXPECT_FLOAT_EQ (canvas.getStoryStrip().getScroll(), 98.0f);

    // Scrolled to the end, the last tile's slot ends at the row's right edge.
    EXPECT_FLOAT_EQ (canvas.getStoryStrip().getStepOriginX() + 12.0f * 40.0f, row.getRight());

    // A press on the track left of the thumb jumps there; the thumb then drags to the far end.
    const float trackY = canvas.getStoryStrip().getScrollThumb().getCentreY();
    // Two units in from the row's left, at the thumb's height, is track left of the thumb. The
    // press starts a scroll drag and jumps to 0.
    press ({ row.getX() + 2.0f, trackY });
    EXPECT_EQ (vesk::test::CanvasAccess::dragMode (canvas), (int) dragModeScrollSteps);
    EXPECT_FLOAT_EQ (canvas.getStoryStrip().getScroll(), 0.0f);
    release ({ row.getX() + 2.0f, trackY }, { row.getX() + 2.0f, trackY });
    paintOnce();

    const P thumb = canvas.getStoryStrip().getScrollThumb().getCentre();
    press (thumb);
    // Dragging the thumb 500 units right clamps at 98; the release then ends the scroll drag.
    dragTo ({ thumb.x + 500.0f, thumb.y }, thumb);
    EXPECT_FLOAT_EQ (canvas.getStoryStrip().getScroll(), 98.0f);
    release ({ thumb.x + 500.0f, thumb.y }, thumb);
    EXPECT_EQ (vesk::test::CanvasAccess::dragMode (canvas), (int) dragModeNone);

    // Removing steps scrolls the row back on the next paint.
    for (int i = 0; i < 6; ++i)
        processor.getStoryboard().deleteStep (0);

    // Six steps (240) fit in 382, so the maximum falls to 0; the paint clamps the scroll and
    // clears the thumb.
    paintOnce();
    EXPECT_FLOAT_EQ (canvas.getStoryStrip().getScroll(), 0.0f);
    EXPECT_TRUE (canvas.getStoryStrip().getScrollThumb().isEmpty());
}

TEST_F (StoryStripFixture, TilesShowDeleteMarksAndThePlayhead)
{
    addSteps (3);

    // Renders the whole canvas into a fresh image on every call, so each reading reflects the
    // state just set.
    const auto brightnessAt = [this] (P p)
    {
        juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
        {
            juce::Graphics g (image);
            canvas.paintEntireComponent (g, true);
        }
        return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y)).getBrightness();
    };

    // The delete mark is a dark disc at the tile's top right.
    const P nearMark = deleteButton (1) + P (-3.5f, 0.0f); // on the disc, off the cross
    // A point 3.5 left of the mark's centre lies on the dark disc but off its cross; it must
    // darken by more than 0.03 in delete mode.
    const float plain = brightnessAt (nearMark);
    vesk::test::CanvasAccess::setStepDeleteMode (canvas, true);
    EXPECT_LT (brightnessAt (nearMark), plain - 0.03f);
    vesk::test::CanvasAccess::setStepDeleteMode (canvas, false);

    // Playing just past the middle of three steps: a bar over the middle of tile 2.
    processor.getStoryboard().setStoryPlaying (true);
    // With three steps over 120 units, position 60.5 / 120 puts the playhead at origin + 60.5,
    // inside the middle tile (40..80). The brightness there must change by more than 0.1 compared
    // with position 0.
    const P playhead { canvas.getStoryStrip().getStepOriginX() + 60.5f, canvas.getStoryStrip().getStepRow().getY() + 2.0f };
    ProcessorAccess::display (processor).storyPosition.store (0.0f);
    const float without = brightnessAt (playhead);
    ProcessorAccess::display (processor).storyPosition.store (60.5f / 120.0f);
    EXPECT_GT (std::abs (brightnessAt (playhead) - without), 0.1f);
}

TEST_F (StoryStripFixture, TheEditStepLineStandsOutFromThePlotInEverySkin)
{
    addSteps (2);

    forEachSkin ([&] (int)
                 {
                     // For each skin the canvas is rendered without and with step 1 in edit;
                     // endStepEdit(false) leaves the next skin unedited.
                     const auto without = render();
                     processor.getStoryboard().beginStepEdit (1);
                     ASSERT_EQ (processor.getStoryboard().getEditedStoryStep(), 1);
                     const auto with = render();
                     processor.laneUploadTarget().endStepEdit (false);

                     // The text's strongest pixel against the plot behind it ("EDIT STEP 2/2  -  draw").
                     const auto plot = vesk::test::CanvasAccess::lanePlotBounds (canvas);
                     // The 160 x 12 box, centred on the plot and 18 below its top, holds the edit
                     // text. Its strongest contrast against the same pixels without the text must
                     // reach 3.
                     EXPECT_GE (vesk::test::strongestContrast (with, without, { (int) plot.getCentreX() - 80, (int) plot.getY() + 18, 160, 12 }), 3.0);
                 });
}

} // namespace

namespace
{
/** Renders the strip in its states for looking at: VESK_IMAGE_DIR names the folder (the test_images
    target; no CTest entry). */
TEST_F (StoryStripFixture, ImageToolWritesTheStrip)
{
    const auto folder = vesk::test::imageFolderFromEnvironment();

    if (folder == juce::File())
        GTEST_SKIP() << "VESK_IMAGE_DIR names no folder";

    const auto write = [&] (const juce::String& name, float scale)
    {
        // Painting through a scale transform into a scaled image gives renders at 1x and 2x. The
        // strip, widened by 8 units above and below and scaled the same way, is cut out and saved
        // as strip-<name>-x<scale>.png.
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) canvas.getWidth() * scale), juce::roundToInt ((float) canvas.getHeight() * scale), true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            canvas.paintEntireComponent (g, true);
        }

        const auto strip = (canvas.getStoryStrip().getBounds().expanded (0.0f, 8.0f) * scale).toNearestInt();
        const auto file = folder.getChildFile ("strip-" + name + "-x" + juce::String ((int) scale) + ".png");
        ASSERT_TRUE (vesk::test::writePng (image.getClippedImage (strip), file));
    };

    addSteps (12);

    for (int skin : { 0, 1 })
    {
        // Both the palette and the canvas palette derived from it are swapped, for skins 0 and 1.
        palette = skinPaletteFor (skin);
        canvasPalette = canvasPaletteFor (palette);
        const auto prefix = "skin" + juce::String (skin) + "-";

        for (float scale : { 1.0f, 2.0f })
        {
            paintOnce();
            write (prefix + "steps", scale);

            vesk::test::CanvasAccess::setStepDeleteMode (canvas, true);
            write (prefix + "delete", scale);
            vesk::test::CanvasAccess::setStepDeleteMode (canvas, false);

            // A tile lifted half-way to slot 4, three frames into the slide.
            paintOnce();
            const P from = tileCentre (1);
            press (from);
            // The tile is dragged 110 units right of tile 1's centre, then three 33 ms frames run,
            // so the other tiles are caught mid-slide.
            dragTo ({ from.x + 110.0f, from.y }, from);

            for (int frame = 0; frame < 3; ++frame)
            {
                ms += 33;
                paintOnce();
            }

            write (prefix + "drag", scale);
            release ({ from.x + 110.0f, from.y }, from);
            processor.getStoryboard().moveStep (3, 1); // back as it was

            // The split state is rendered too, then cleared again for the next scale.
            processor.laneDocument().getLaneModel().setDelaySplit (true);
            paintOnce();
            write (prefix + "split", scale);
            processor.laneDocument().getLaneModel().setDelaySplit (false);
        }
    }
}
} // namespace
