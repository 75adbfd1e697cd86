/*
 * Tests a canvas component that paints lane, EQ and stereo views of a delay processor by building
 * a real processor, pointing the canvas at palettes the fixture owns, and painting it off screen
 * into images. The fixture wires the canvas to the processor's parameter services, lane document,
 * storyboard and display feed, and swaps its clock for a counter the tests advance by hand. Tests
 * read layout rectangles and inner state through the access helper, compare pixel brightness
 * between two paints, or count undo entries on the lane document. Regions are read after a paint,
 * because painting is what lays them out.
 */
#include "canvas/VeskCanvas.h"
#include "support/CanvasAccess.h"
#include "lookandfeel/SkinPalette.h"
#include "lookandfeel/VeskFonts.h"
#include "lookandfeel/VeskGlyphs.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/ImageFiles.h"
#include "support/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using vesk::canvasPaletteFor;
using vesk::SkinPalette;
using vesk::skinPalette0;
using vesk::skinPalette1;
using vesk::skinPaletteFor;
using vesk::VeskCanvas;
using vesk::VeskFonts;
using vesk::VeskGlyphs;

using vesk::frequencyToNormX;
using vesk::tabHoverCardBounds;

namespace
{
using R = juce::Rectangle<float>;

// Shared setup. Each test gets a fresh processor and a canvas bound to it, sized to the advanced
// layout, with test-owned palettes and a manual clock.
struct CanvasFixture : public ::testing::Test
{
    CanvasFixture()
    {
        // Readies the processor at 44.1 kHz with 512-sample blocks before anything paints. The
        // destructor's releaseResources call is its counterpart.
        processor.prepareToPlay (44100.0, 512);
        // The palettes are fixture fields whose addresses the canvas keeps. Tests can assign new
        // contents to them later and the canvas picks them up on the next paint without any
        // pointer being reset.
        palette = skinPalette1();
        canvasPalette = canvasPaletteFor (palette);
        // The access helper returns writable references into the canvas. Setting this pointer to
        // nullptr is what makes the canvas draw nothing in the null-palette test.
        vesk::test::CanvasAccess::canvasPalette (canvas) = &canvasPalette;
        vesk::test::CanvasAccess::mainPalette (canvas) = &palette;
        // 796 by 418 is the size every expected rectangle in the advanced-view region tests
        // assumes. The simple-view tests switch to 1020 by 484 themselves.
        canvas.setBounds (0, 0, 796, 418);
        // The lambda captures this and returns the fixture's ms field. Adding to ms therefore
        // moves the canvas's time, as the spectrum decay and tab hover tests do.
        vesk::test::CanvasAccess::clock (canvas) = [this] { return ms; };
    }

    ~CanvasFixture() override { processor.releaseResources(); }

    // Renders the whole canvas into a new image of its size times scale. With scale 2 the 796 by
    // 418 canvas fills a 1592 by 836 image.
    juce::Image paintOnce (float scale = 1.0f)
    {
        // The last argument clears the image to transparent black. Any pixel with nonzero alpha
        // was therefore put there by the canvas, which isFullyTransparent relies on.
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) canvas.getWidth() * scale), juce::roundToInt ((float) canvas.getHeight() * scale), true);
        juce::Graphics g (image);
        // The transform lets the canvas paint in its own logical coordinates while the image holds
        // the scaled pixels. Pixel positions read by tests at scale 1 match component coordinates.
        g.addTransform (juce::AffineTransform::scale (scale));
        // Passing true ignores the component's alpha level, so only what the canvas paints decides
        // the result.
        canvas.paintEntireComponent (g, true);
        return image;
    }

    // Number of undo entries on the lane document. Tests compare it before and after an action to
    // see whether that action recorded exactly one snapshot or none.
    int undoDepth() { return processor.laneDocument().getUndoHistory().getNumUndoEntries(); }

    /** A busy scene for looking at: curves, nodes, generators, a morph target, a live-looking
        spectrum, the key and EQ overlays. */
    void dressLane (int v)
    {
        // Lane tables are written in place through this model. Each write is followed by
        // laneTableChanged so the model notices the raw edit.
        auto& lanes = processor.laneDocument().getLaneModel();
        // Sets a parameter by its plain, unnormalised value through the test support helper.
        const auto set = [this] (const char* id, float plain)
        { vesk::test::setPlain (processor, id, plain); };

        set ("eq2Gain", 6.0f);
        set ("keyreach", 1.0f);
        set ("keylock", 0.8f);
        set ("speedGears", 2.0f);
        set ("mod_lfo1_dly", 0.2f);
        // The key overlay is switched on only outside the simple view, matching the test that
        // shows the simple view never draws it.
        vesk::test::CanvasAccess::keyOverlayOn (canvas) = ! canvas.isSimpleView();
        vesk::test::CanvasAccess::spectrumHoldOn (canvas) = true;
        vesk::test::CanvasAccess::animationPhase (canvas) = 1.0f;

        for (int i = 0; i < 128; ++i)
        {
            // A Gaussian bump centred on bin 50 with width 18. At bin 50 bump is 1, so the input
            // reads 84; at bin 68 bump is exp(-1) ≈ 0.368 and the input reads about 33.4. The
            // offsets 4, 2 and 6 keep a floor under the curves.
            const float bump = std::exp (-std::pow (((float) i - 50.0f) / 18.0f, 2.0f));
            vesk::test::CanvasAccess::shownInput (canvas)[i] = 80.0f * bump + 4.0f;
            vesk::test::CanvasAccess::shownDelay (canvas)[i] = 30.0f * bump + 2.0f;
            vesk::test::CanvasAccess::inputPeak (canvas)[i] = 140.0f * bump + 6.0f;
            vesk::test::CanvasAccess::delaySpectrum (canvas)[i] = vesk::test::CanvasAccess::shownDelay (canvas)[i];
        }

        // Views 1, 3 and 8 get a sine table on the lane they show. The 0.35 swing around 0.5 keeps
        // every value between 0.15 and 0.85. Adding v to the phase makes each view's curve differ.
        if (v == 1 || v == 3 || v == 8)
        {
            float* t = lanes.laneTable (vesk::laneOfView (v));

            for (int i = 0; i < 128; ++i)
                t[i] = 0.5f + 0.35f * std::sin ((float) i * 0.07f + (float) v);

            lanes.laneTableChanged (vesk::laneOfView (v));
        }

        if (v == 1)
        {
            // View 1 shows a node editor with one selected and one hovered node. This only lasts
            // because the image tool calls dressLane after setView, and setView clears the
            // selection.
            lanes.setNodesMode (vesk::Lane::feedback, true);
            vesk::test::CanvasAccess::selectedNode (canvas) = 2;
            vesk::test::CanvasAccess::selectedNodeView (canvas) = 1;
            vesk::test::CanvasAccess::hoveredNode (canvas) = 3;
        }

        if (v == 2)
        {
            lanes.generateLane (vesk::Lane::pan, 0); // a ramp up, then three cycles of it: jumps
            lanes.setLaneGenerator (vesk::Lane::pan, 3, 0.8f);
        }

        if (v == 3)
        {
            // The morph target is captured before the table is scaled. The target keeps the sine
            // curve while the live lane becomes 0.6 times it; a value of 0.85, for example, drops
            // to 0.51.
            lanes.captureMorphTarget (vesk::Lane::level);
            float* t = lanes.laneTable (vesk::Lane::level);

            for (int i = 0; i < 128; ++i)
                t[i] *= 0.6f;

            lanes.laneTableChanged (vesk::Lane::level);
        }

        if (v == 4)
        {
            const float preview[] = { 0.1f, 0.9f, 0.2f, 0.8f };
            // Four points on the Shimmer lane; setShapePreview stretches them to the full table,
            // as ShapePreviewResamplesAndHides shows.
            canvas.setShapePreview (preview, 4, vesk::Lane::shimmer, "Zigzag");
        }

        if (v == 5)
            lanes.generateLane (vesk::Lane::mod, 5); // stairs

        // The L/R lane shows the hover card, help line, freeze label and cut band.
        const bool extras = v == 6;
        // Every view resets these fields, not just view 6. The same canvas is dressed for each
        // view in turn, and without the reset one view's hover, freeze or band would leak into the
        // next.
        vesk::test::CanvasAccess::hoveredTab (canvas) = extras ? (int) canvasTabPan : -1;
        // 2000 ms back is past the rest delay, which TabHoverCardWaitsForTheRestDelay places
        // between 1500 and 1600 ms, so the card is already up.
        vesk::test::CanvasAccess::tabHoverStartMs (canvas) = extras ? ms - 2000 : 0;
        vesk::test::CanvasAccess::restStartMs (canvas) = extras ? ms - 2000 : 0;
        vesk::test::CanvasAccess::frozen (canvas) = extras;
        // The band spans 20 to 180 Hz and is visible only for view 6.
        canvas.setCutBandOverlay (20.0f, 180.0f, extras);
    }

    std::unique_ptr<TavrinAudioProcessor> processorOwner = std::make_unique<TavrinAudioProcessor>(); // several megabytes: never on the stack
    // A plain reference so the rest of the fixture can write processor instead of going through
    // the pointer.
    TavrinAudioProcessor& processor = *processorOwner;
    // Fields are initialised in declaration order. The processor must exist before the canvas,
    // whose constructor takes four of its services, and the canvas is destroyed before the
    // processor.
    SkinPalette palette, canvasPalette;
    VeskCanvas canvas { processor.parameterServices(), processor.laneDocument(), processor.getStoryboard(), processor.displayFeed() };
    // Starts at 10000 so tests can subtract 1500, 1600 or 2000 from this unsigned value without
    // wrapping around zero.
    juce::uint32 ms = 10000;
};

// Checks each of the four edges within 0.001 and labels any failure with what, so a failing region
// test names the rectangle.
void expectRect (R actual, R expected, const char* what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-3f) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-3f) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-3f) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-3f) << what;
}

// Scans every pixel and returns false at the first one with nonzero alpha. A 796 by 418 image is
// about 330 000 reads when nothing was drawn.
bool isFullyTransparent (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour (x, y).getAlpha() != 0)
                return false;

    return true;
}

// Perceived brightness of one pixel, from 0 to 1. Tests compare it at the same spot across two
// paints that differ in one setting.
float brightness (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getPerceivedBrightness();
}
} // namespace

//==============================================================================
TEST_F (CanvasFixture, NullPaletteDrawsNothingAndKeepsRegions)
{
    // No paint has laid out regions yet, so with the palette gone they start and stay empty.
    vesk::test::CanvasAccess::canvasPalette (canvas) = nullptr;
    EXPECT_TRUE (isFullyTransparent (paintOnce()));
    EXPECT_TRUE (vesk::test::CanvasAccess::lanePlotBounds (canvas).isEmpty());
    EXPECT_TRUE (vesk::test::CanvasAccess::chipRowBounds (canvas).isEmpty());

    // One paint with a palette lays out the regions so there is something to keep.
    vesk::test::CanvasAccess::canvasPalette (canvas) = &canvasPalette;
    paintOnce();
    const auto plot = vesk::test::CanvasAccess::lanePlotBounds (canvas);
    ASSERT_FALSE (plot.isEmpty());

    vesk::test::CanvasAccess::canvasPalette (canvas) = nullptr;
    // With the palette gone again, a resize to 500 by 300 and a paint leave the plot rectangle
    // from the 796-wide layout untouched. Painting without a palette neither draws nor lays out.
    canvas.setBounds (0, 0, 500, 300);
    EXPECT_TRUE (isFullyTransparent (paintOnce()));
    EXPECT_EQ (vesk::test::CanvasAccess::lanePlotBounds (canvas), plot);
}

TEST_F (CanvasFixture, RegionsOfTheAdvancedDelayView)
{
    paintOnce();

    // In the 418-high advanced layout the chip row spans y 33 to 55, the plot 55 to 375, and the
    // strip 375 to 417, stacked without gaps. The plot and strip share x 33 to 783.
    expectRect (vesk::test::CanvasAccess::lanePlotBounds (canvas), { 33, 55, 750, 320 }, "plot");
    EXPECT_TRUE (vesk::test::CanvasAccess::eqPlotBounds (canvas).isEmpty());
    expectRect (vesk::test::CanvasAccess::chipRowBounds (canvas), { 1, 33, 794, 22 }, "chip row");
    expectRect (canvas.getStoryStrip().getBounds(), { 33, 375, 750, 42 }, "strip");
    expectRect (vesk::test::CanvasAccess::tabBounds (canvas)[tabSlotDelay], { 36, 6, 38, 18 }, "DELAY tab");
    expectRect (vesk::test::CanvasAccess::tabBounds (canvas)[tabSlotReverse], { 426, 6, 60, 18 }, "REVERSE tab");
    // Tab slot 5 has no rectangle in this layout.
    EXPECT_TRUE (vesk::test::CanvasAccess::tabBounds (canvas)[5].isEmpty());
    expectRect (vesk::test::CanvasAccess::nodesChipBounds (canvas), { 727, 8, 52, 14 }, "NODES chip");
    expectRect (vesk::test::CanvasAccess::keyChipBounds (canvas), { 555, 8, 30, 14 }, "KEY chip");
    expectRect (vesk::test::CanvasAccess::linkChipBounds (canvas), { 43, 37, 34, 14 }, "LINK");
    expectRect (vesk::test::CanvasAccess::amountSliderBounds (canvas), { 181, 35, 92, 18 }, "amount");
    expectRect (vesk::test::CanvasAccess::morphSliderBounds (canvas), { 397, 35, 82, 18 }, "morph");
    // Only left edges are checked for these three chips. They run left to right after the morph
    // slider, which ends at 479.
    EXPECT_FLOAT_EQ (vesk::test::CanvasAccess::setBChipBounds (canvas).getX(), 499.0f);
    EXPECT_FLOAT_EQ (vesk::test::CanvasAccess::resetChipBounds (canvas).getX(), 545.0f);
    EXPECT_FLOAT_EQ (vesk::test::CanvasAccess::storyChipBounds (canvas).getX(), 593.0f);
    // GEARS belongs to the Speed view only.
    EXPECT_TRUE (vesk::test::CanvasAccess::gearsChipBounds (canvas).isEmpty());
}

TEST_F (CanvasFixture, RegionsFollowTheView)
{
    // A lane in the middle of the tabs: centred cluster, no strip, no story chip.
    canvas.setView (canvasViewShimmer);
    paintOnce();
    EXPECT_TRUE (canvas.getStoryStrip().getBounds().isEmpty());
    EXPECT_TRUE (vesk::test::CanvasAccess::linkChipBounds (canvas).isEmpty());
    EXPECT_TRUE (vesk::test::CanvasAccess::storyChipBounds (canvas).isEmpty());
    // Without the LINK chip the cluster is centred, so the amount slider moves from 181 to 231.
    EXPECT_FLOAT_EQ (vesk::test::CanvasAccess::amountSliderBounds (canvas).getX(), 231.0f);

    // Width: no chip row at all, the plot right under the tab bar.
    canvas.setView (canvasViewWidth);
    paintOnce();
    EXPECT_TRUE (vesk::test::CanvasAccess::chipRowBounds (canvas).isEmpty());
    EXPECT_TRUE (vesk::test::CanvasAccess::amountSliderBounds (canvas).isEmpty());
    EXPECT_TRUE (vesk::test::CanvasAccess::setBChipBounds (canvas).isEmpty());
    // With no chip row or strip the plot starts at 29 and runs 388 high to 417, taking the room of
    // both.
    expectRect (vesk::test::CanvasAccess::lanePlotBounds (canvas), { 33, 29, 750, 388 }, "width plot");

    // Speed: GEARS and RANGE, the strip again.
    canvas.setView (canvasViewSpeed);
    paintOnce();
    EXPECT_FALSE (canvas.getStoryStrip().getBounds().isEmpty());
    // RANGE ends at 691, eight units before GEARS starts at 699.
    expectRect (vesk::test::CanvasAccess::gearsChipBounds (canvas), { 699, 37, 74, 14 }, "GEARS");
    expectRect (vesk::test::CanvasAccess::rangeChipBounds (canvas), { 603, 37, 88, 14 }, "RANGE");

    // Output EQ: the EQ plot instead of the lane plot, no lane chips.
    canvas.setView (canvasViewEq);
    paintOnce();
    EXPECT_TRUE (vesk::test::CanvasAccess::lanePlotBounds (canvas).isEmpty());
    // The EQ plot starts where the lane plot did but runs 362 high to 417, taking the strip's room
    // as well.
    expectRect (vesk::test::CanvasAccess::eqPlotBounds (canvas), { 33, 55, 750, 362 }, "eq plot");
    EXPECT_TRUE (vesk::test::CanvasAccess::amountSliderBounds (canvas).isEmpty());
    EXPECT_TRUE (vesk::test::CanvasAccess::gearsChipBounds (canvas).isEmpty());

    // Stereo image: no plots, no chip row.
    canvas.setView (canvasViewStereo);
    paintOnce();
    EXPECT_TRUE (vesk::test::CanvasAccess::lanePlotBounds (canvas).isEmpty());
    EXPECT_TRUE (vesk::test::CanvasAccess::eqPlotBounds (canvas).isEmpty());
    EXPECT_TRUE (vesk::test::CanvasAccess::chipRowBounds (canvas).isEmpty());
}

TEST_F (CanvasFixture, RegionsOfTheSimpleView)
{
    // Simple view is forced through the access helper and the canvas is given the larger simple
    // size.
    vesk::test::CanvasAccess::simpleView (canvas) = true;
    canvas.setBounds (0, 0, 1020, 484);
    paintOnce();

    // The plot fills almost the whole 1020 by 484 canvas: 33 to 1007 across, 1 to 483 down.
    expectRect (vesk::test::CanvasAccess::lanePlotBounds (canvas), { 33, 1, 974, 482 }, "plot");
    // The tab keeps its width and height but sits at y -8, above the top edge. It stays non-empty
    // for mouse handling while painting out of sight.
    expectRect (vesk::test::CanvasAccess::tabBounds (canvas)[tabSlotDelay], { 36, -8, 38, 18 }, "tab kept for the mouse code");

    // Every chip, slider and strip rectangle of the advanced layout is empty in the simple view.
    for (auto r : { vesk::test::CanvasAccess::chipRowBounds (canvas), canvas.getStoryStrip().getBounds(), vesk::test::CanvasAccess::nodesChipBounds (canvas), vesk::test::CanvasAccess::keyChipBounds (canvas), vesk::test::CanvasAccess::holdChipBounds (canvas),
                    vesk::test::CanvasAccess::linkChipBounds (canvas), vesk::test::CanvasAccess::amountSliderBounds (canvas), vesk::test::CanvasAccess::morphSliderBounds (canvas), vesk::test::CanvasAccess::setBChipBounds (canvas),
                    vesk::test::CanvasAccess::resetChipBounds (canvas), vesk::test::CanvasAccess::storyChipBounds (canvas), vesk::test::CanvasAccess::gearsChipBounds (canvas), vesk::test::CanvasAccess::rangeChipBounds (canvas) })
        EXPECT_TRUE (r.isEmpty());
}

//==============================================================================
TEST_F (CanvasFixture, SetViewCarriesTheEditModeWithOneSnapshotWhenFittingChangesTheLane)
{
    // All lane edits below go through the model the canvas shares with the processor.
    auto& lanes = processor.laneDocument().getLaneModel();

    // Give the Pan lane a table that nodes cannot reproduce exactly, so fitting changes it.
    float* pan = lanes.laneTable (vesk::Lane::pan);

    // Steps of 0.9 radians per entry make a fast wobble that node fitting cannot match exactly.
    for (int i = 0; i < 128; ++i)
        pan[i] = 0.5f + 0.45f * std::sin ((float) i * 0.9f);

    lanes.laneTableChanged (vesk::Lane::pan);

    // Feedback is shown in NODES mode and Pan is not, so switching to Pan must carry the mode
    // over.
    canvas.setView (canvasViewFeedback);
    lanes.setNodesMode (vesk::Lane::feedback, true);
    ASSERT_FALSE (lanes.isNodesMode (vesk::Lane::pan));
    // Read before the switch, because afterwards Pan is already fitted to nodes.
    const bool alters = lanes.nodesSwitchAltersLane (vesk::Lane::pan);
    const int before = undoDepth();

    // A selected node that should not survive a change of view.
    vesk::test::CanvasAccess::selectedNode (canvas) = 3;
    canvas.setView (canvasViewPan);
    EXPECT_TRUE (lanes.isNodesMode (vesk::Lane::pan));
    EXPECT_TRUE (vesk::test::CanvasAccess::nodesMode (canvas));
    EXPECT_EQ (vesk::test::CanvasAccess::selectedNode (canvas), -1);
    // Carrying NODES records one undo snapshot only when fitting altered the lane. The next line
    // confirms that this table does alter it.
    EXPECT_EQ (undoDepth(), before + (alters ? 1 : 0));
    EXPECT_TRUE (alters);

    // Through the EQ view and back: NODES is kept, nothing more to undo.
    canvas.setView (canvasViewEq);
    // Level picks up NODES even though the EQ view, which shows no lane, came between.
    lanes.setNodesMode (vesk::Lane::pan, true);
    canvas.setView (canvasViewLevel);
    EXPECT_TRUE (lanes.isNodesMode (vesk::Lane::level));

    // BRUSH carries without a snapshot.
    lanes.setNodesMode (vesk::Lane::level, false);
    const int beforeBrush = undoDepth();
    lanes.setNodesMode (vesk::Lane::shimmer, true);
    canvas.setView (canvasViewShimmer);
    EXPECT_FALSE (lanes.isNodesMode (vesk::Lane::shimmer));
    EXPECT_EQ (undoDepth(), beforeBrush);

    // Selecting the shown view changes nothing.
    vesk::test::CanvasAccess::selectedNode (canvas) = 2;
    // Setting the view already shown returns before the selection is cleared.
    canvas.setView (canvasViewShimmer);
    EXPECT_EQ (vesk::test::CanvasAccess::selectedNode (canvas), 2);

    // Out-of-range views are clamped.
    canvas.setView (40);
    EXPECT_EQ (canvas.getView(), canvasViewReverse);
    EXPECT_EQ (canvas.shownLane(), vesk::Lane::delay);
}

TEST_F (CanvasFixture, ResetUndoAndRedoGoThroughTheProcessor)
{
    // The Stereo view shows no lane, so reset has nothing to restore and records nothing.
    canvas.setView (canvasViewStereo);
    const int before = undoDepth();
    canvas.resetLaneToPreset();
    EXPECT_EQ (undoDepth(), before);

    canvas.setView (canvasViewLevel);
    auto& lanes = processor.laneDocument().getLaneModel();
    const float original = lanes.laneTable (vesk::Lane::level)[40];
    // Moves entry 40 to the opposite extreme, so it surely differs from the preset value that
    // reset brings back.
    lanes.laneTable (vesk::Lane::level)[40] = original > 0.5f ? 0.0f : 1.0f;
    lanes.laneTableChanged (vesk::Lane::level);

    // Reset restores the preset table and records one undo entry, which undo and redo then walk
    // through.
    canvas.resetLaneToPreset();
    EXPECT_EQ (undoDepth(), before + 1);
    EXPECT_FLOAT_EQ (lanes.laneTable (vesk::Lane::level)[40], original);

    canvas.undo();
    EXPECT_NE (lanes.laneTable (vesk::Lane::level)[40], original);
    canvas.redo();
    EXPECT_FLOAT_EQ (lanes.laneTable (vesk::Lane::level)[40], original);

    // Undo clears the selection even with nothing to undo.
    processor.laneDocument().getUndoHistory().clearStacks();
    vesk::test::CanvasAccess::selectedNode (canvas) = 4;
    canvas.undo();
    EXPECT_EQ (vesk::test::CanvasAccess::selectedNode (canvas), -1);
    vesk::test::CanvasAccess::selectedNode (canvas) = 4;
    canvas.redo();
    EXPECT_EQ (vesk::test::CanvasAccess::selectedNode (canvas), -1);
}

TEST_F (CanvasFixture, HelpModeCallsBackOnlyOnAChange)
{
    int calls = 0;
    canvas.onHelpModeChanged = [&] { ++calls; };

    // The second call with the same value makes no callback, so the count stays at 1.
    canvas.setHelpMode (true);
    canvas.setHelpMode (true);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (canvas.isHelpMode());
    canvas.setHelpMode (false);
    EXPECT_EQ (calls, 2);

    // With no callback set, setHelpMode still changes the mode.
    canvas.onHelpModeChanged = nullptr;
    canvas.setHelpMode (true);
    EXPECT_TRUE (canvas.isHelpMode());
}

TEST_F (CanvasFixture, CutBandKeepsItsEdgesWithinTheTolerance)
{
    // 20 Hz maps to the left edge. The expected 0.5663 for 1000 Hz equals log10 (1000 / 20) / 3.
    canvas.setCutBandOverlay (20.0f, 1000.0f, true);
    EXPECT_TRUE (vesk::test::CanvasAccess::cutBandVisible (canvas));
    EXPECT_FLOAT_EQ (vesk::test::CanvasAccess::cutBandLow (canvas), 0.0f);
    EXPECT_NEAR (vesk::test::CanvasAccess::cutBandHigh (canvas), 0.5663f, 1.0e-4f);

    const float high = vesk::test::CanvasAccess::cutBandHigh (canvas);
    canvas.setCutBandOverlay (20.0f, 1000.5f, true); // moves the edge by less than 0.001
    // Exact equality: within the tolerance the stored edge is not rewritten at all.
    EXPECT_EQ (vesk::test::CanvasAccess::cutBandHigh (canvas), high);

    // 1100 Hz moves the edge by about log10 (1.1) / 3 ≈ 0.014 under the same formula, which is
    // past the tolerance.
    canvas.setCutBandOverlay (20.0f, 1100.0f, true);
    EXPECT_GT (vesk::test::CanvasAccess::cutBandHigh (canvas), high);

    canvas.setCutBandOverlay (20.0f, 5000.0f, false);
    EXPECT_FALSE (vesk::test::CanvasAccess::cutBandVisible (canvas));
    // Hiding keeps whatever edges the hiding call left; a further hide with a new frequency leaves
    // them as they are.
    const float hiddenHigh = vesk::test::CanvasAccess::cutBandHigh (canvas);
    canvas.setCutBandOverlay (20.0f, 9000.0f, false); // hiding a hidden band changes nothing
    EXPECT_EQ (vesk::test::CanvasAccess::cutBandHigh (canvas), hiddenHigh);
}

TEST_F (CanvasFixture, CutBandDarkensThePlot)
{
    // Overwrites the pointed-to palette in place. The canvas's pointer is unchanged and sees the
    // light skin on the next paint.
    canvasPalette = canvasPaletteFor (skinPalette0()); // dark ink on a light ground
    canvas.setView (canvasViewFeedback);
    const auto plain = paintOnce();
    // A band from 20 to 100 Hz covers only the low end of the plot.
    canvas.setCutBandOverlay (20.0f, 100.0f, true);
    const auto banded = paintOnce();

    // 10% across the plot, 30 units below its top, lies inside the 20 to 100 Hz band, so the
    // banded paint must be darker there by more than 0.01.
    const int x = juce::roundToInt (vesk::test::CanvasAccess::lanePlotBounds (canvas).getX() + vesk::test::CanvasAccess::lanePlotBounds (canvas).getWidth() * 0.1f);
    const int y = juce::roundToInt (vesk::test::CanvasAccess::lanePlotBounds (canvas).getY() + 30.0f);
    EXPECT_LT (brightness (banded, x, y), brightness (plain, x, y) - 0.01f);

    // Far outside the band nothing changes.
    const int outside = juce::roundToInt (vesk::test::CanvasAccess::lanePlotBounds (canvas).getX() + vesk::test::CanvasAccess::lanePlotBounds (canvas).getWidth() * 0.8f);
    EXPECT_NEAR (brightness (banded, outside, y), brightness (plain, outside, y), 1.0e-3f);
}

TEST_F (CanvasFixture, ShapePreviewResamplesAndHides)
{
    const float two[] = { 0.2f, 0.8f };
    // Two values are stretched linearly to 128 entries: entry 0 holds 0.2, entry 127 holds 0.8,
    // and entry 64 holds 0.2 + 0.6 × 64/127 ≈ 0.5024.
    canvas.setShapePreview (two, 2, vesk::Lane::level, "Ramp");
    EXPECT_TRUE (vesk::test::CanvasAccess::previewVisible (canvas));
    EXPECT_EQ (vesk::test::CanvasAccess::previewLane (canvas), vesk::Lane::level);
    EXPECT_EQ (vesk::test::CanvasAccess::previewLabel (canvas), "Ramp");
    EXPECT_FLOAT_EQ (vesk::test::CanvasAccess::previewValues (canvas)[0], 0.2f);
    EXPECT_FLOAT_EQ (vesk::test::CanvasAccess::previewValues (canvas)[127], 0.8f);
    EXPECT_NEAR (vesk::test::CanvasAccess::previewValues (canvas)[64], 0.2f + 0.6f * 64.0f / 127.0f, 1.0e-5f);

    std::vector<float> many (300);

    for (size_t i = 0; i < many.size(); ++i)
        many[i] = (float) i * 2.0f; // values outside 0..1 are kept: the painting clamps them

    // 300 values are sampled down to 128. Entry 127 maps to the last input, 299 × 2 = 598. Entry 1
    // maps to position 299/127 ≈ 2.354, worth about 4.709.
    canvas.setShapePreview (many.data(), 300, vesk::Lane::feedback, {});
    EXPECT_FLOAT_EQ (vesk::test::CanvasAccess::previewValues (canvas)[127], 598.0f);
    EXPECT_NEAR (vesk::test::CanvasAccess::previewValues (canvas)[1], 299.0f / 127.0f * 2.0f, 1.0e-3f);

    // Painted on its own lane without trouble, also with values out of range.
    canvas.setView (canvasViewFeedback);
    paintOnce();

    // Null data hides the preview and clears its lane and label, even with a nonzero count.
    canvas.setShapePreview (nullptr, 10, vesk::Lane::feedback, "x");
    EXPECT_FALSE (vesk::test::CanvasAccess::previewVisible (canvas));
    EXPECT_EQ (vesk::test::CanvasAccess::previewLane (canvas), std::nullopt);
    EXPECT_TRUE (vesk::test::CanvasAccess::previewLabel (canvas).isEmpty());

    // A zero count hides the preview as well, even with valid data.
    canvas.setShapePreview (two, 0, vesk::Lane::feedback, "x");
    EXPECT_FALSE (vesk::test::CanvasAccess::previewVisible (canvas));
    canvas.clearShapePreview();
    EXPECT_FALSE (vesk::test::CanvasAccess::previewVisible (canvas));
}

//==============================================================================
TEST_F (CanvasFixture, SpectrumDecaysByTheInjectedClockAndHoldFreezesIt)
{
    // No audio has run, so the processor's spectra are zero and only the decay shows.
    canvas.updateSpectrumDisplay();

    // Seeded after the first update, so that update has already stamped the clock and the next one
    // measures exactly 33 ms.
    for (int i = 0; i < 128; ++i)
    {
        vesk::test::CanvasAccess::shownInput (canvas)[i] = 1.0f;
        vesk::test::CanvasAccess::shownDelay (canvas)[i] = 2.0f;
        vesk::test::CanvasAccess::inputPeak (canvas)[i] = 1.0f;
    }

    ms += 33;
    canvas.updateSpectrumDisplay();
    // Shown curves decay with a 90 ms time constant: exp(-33/90) ≈ 0.693. Peaks use 869 ms:
    // exp(-33/869) ≈ 0.963.
    EXPECT_NEAR (vesk::test::CanvasAccess::shownInput (canvas)[10], std::exp (-33.0f / 90.0f), 1.0e-5f);
    EXPECT_NEAR (vesk::test::CanvasAccess::shownDelay (canvas)[100], 2.0f * std::exp (-33.0f / 90.0f), 1.0e-5f);
    EXPECT_NEAR (vesk::test::CanvasAccess::inputPeak (canvas)[64], std::exp (-33.0f / 869.0f), 1.0e-5f);
    EXPECT_EQ (vesk::test::CanvasAccess::lastSpectrumMs (canvas), ms);

    // After a long pause it decays as if 100 ms had passed.
    const float input = vesk::test::CanvasAccess::shownInput (canvas)[10];
    // A 5000 ms gap is capped at 100 ms of decay, so the value drops only by exp(-100/90) ≈ 0.329
    // rather than to nearly zero.
    ms += 5000;
    canvas.updateSpectrumDisplay();
    EXPECT_NEAR (vesk::test::CanvasAccess::shownInput (canvas)[10], input * std::exp (-100.0f / 90.0f), 1.0e-5f);

    // HOLD keeps everything, the clock reading included.
    vesk::test::CanvasAccess::spectrumHoldOn (canvas) = true;
    const float held = vesk::test::CanvasAccess::shownInput (canvas)[10];
    const auto lastMs = vesk::test::CanvasAccess::lastSpectrumMs (canvas);
    ms += 33;
    paintOnce();
    canvas.updateSpectrumDisplay();
    EXPECT_EQ (vesk::test::CanvasAccess::shownInput (canvas)[10], held);
    EXPECT_EQ (vesk::test::CanvasAccess::lastSpectrumMs (canvas), lastMs);
}

TEST_F (CanvasFixture, GridImageWaitsForTheScaleToSettle)
{
    // At scale 1 the cached grid image matches the canvas width of 796.
    paintOnce (1.0f);
    ASSERT_TRUE (vesk::test::CanvasAccess::gridImage (canvas).isValid());
    EXPECT_EQ (vesk::test::CanvasAccess::gridImage (canvas).getWidth(), 796);
    const auto first = vesk::test::CanvasAccess::gridImage (canvas);

    // The first paint at scale 2 reuses the old image.
    paintOnce (2.0f);
    EXPECT_EQ (vesk::test::CanvasAccess::gridImage (canvas).getWidth(), 796);
    EXPECT_TRUE (vesk::test::CanvasAccess::gridImage (canvas) == first);

    // The second one agrees with it: rebuilt at the new scale.
    paintOnce (2.0f);
    EXPECT_EQ (vesk::test::CanvasAccess::gridImage (canvas).getWidth(), 1592);
    EXPECT_EQ (vesk::test::CanvasAccess::gridImage (canvas).getHeight(), 836);
    const auto atTwo = vesk::test::CanvasAccess::gridImage (canvas);

    // Unchanged key and scale: kept.
    paintOnce (2.0f);
    EXPECT_TRUE (vesk::test::CanvasAccess::gridImage (canvas) == atTwo);

    // A new palette object rebuilds at once.
    SkinPalette other = canvasPalette;
    vesk::test::CanvasAccess::canvasPalette (canvas) = &other;
    paintOnce (2.0f);
    EXPECT_FALSE (vesk::test::CanvasAccess::gridImage (canvas) == atTwo);

    // So does a change of view.
    const auto beforeView = vesk::test::CanvasAccess::gridImage (canvas);
    // A view change also rebuilds at once, at the current scale.
    canvas.setView (canvasViewPan);
    paintOnce (2.0f);
    EXPECT_FALSE (vesk::test::CanvasAccess::gridImage (canvas) == beforeView);
}

TEST_F (CanvasFixture, KeyOverlayShadesTheLowEndOnlyWithKeyOn)
{
    // Level view with the key overlay off gives the baseline image.
    canvas.setView (canvasViewLevel);
    const auto off = paintOnce();
    vesk::test::CanvasAccess::keyOverlayOn (canvas) = true;
    const auto on = paintOnce();

    const auto& P = vesk::test::CanvasAccess::lanePlotBounds (canvas);
    const int y = juce::roundToInt (P.getY() + 40.0f);

    // Below 160 Hz the plot is shaded: the 100 Hz grid line loses contrast.
    const int lowX = (int) std::trunc (P.getX() + P.getWidth() * frequencyToNormX (100.0f));
    EXPECT_GT (std::abs (brightness (on, lowX, y) - brightness (off, lowX, y)), 0.01f);

    // The root (C, the effective key before any audio) gets a line: middle C.
    const int rootX = juce::roundToInt (P.getX() + P.getWidth() * frequencyToNormX (261.63f));
    EXPECT_GT (brightness (on, rootX, y), brightness (off, rootX, y) + 0.05f);

    // The simple view never shows it.
    vesk::test::CanvasAccess::simpleView (canvas) = true;
    canvas.setView (canvasViewDelay);
    const auto simpleOn = paintOnce();
    vesk::test::CanvasAccess::keyOverlayOn (canvas) = false;
    const auto simpleOff = paintOnce();
    const auto& S = vesk::test::CanvasAccess::lanePlotBounds (canvas);
    const int sx = juce::roundToInt (S.getX() + S.getWidth() * frequencyToNormX (100.0f)) + 3;
    EXPECT_NEAR (brightness (simpleOn, sx, 300), brightness (simpleOff, sx, 300), 1.0e-3f);
}

TEST_F (CanvasFixture, EqResponseIsDrawnOnlyWhenABandCounts)
{
    canvas.setView (canvasViewLevel);
    paintOnce();
    // With the default EQ settings no band counts, so no overlay path is built.
    EXPECT_FALSE (canvas.getEqView().getOverlayPath().valid);

    auto* type = processor.getParameterTree().getParameter ("eq1Type");
    ASSERT_NE (type, nullptr);
    // The parameter takes a 0..1 value, so the plain type 3 is converted first.
    type->setValueNotifyingHost (type->convertTo0to1 (3.0f)); // Low Cut at 0 dB counts
    paintOnce();
    EXPECT_TRUE (canvas.getEqView().getOverlayPath().valid);
    EXPECT_FALSE (canvas.getEqView().getOverlayPath().path.isEmpty());

    // Setting type 0 makes the overlay invalid again on the next paint.
    type->setValueNotifyingHost (type->convertTo0to1 (0.0f));
    paintOnce();
    EXPECT_FALSE (canvas.getEqView().getOverlayPath().valid);
}

TEST_F (CanvasFixture, EveryViewPaintsInEverySkin)
{
    // Five skins, both layouts and views 0 to 12: each combination must put at least one opaque
    // pixel on the image.
    for (int skin = 0; skin < 5; ++skin)
    {
        // Assigned into the fixture fields, so the canvas's stored pointers keep pointing at the
        // new skin.
        palette = skinPaletteFor (skin);
        canvasPalette = canvasPaletteFor (palette);

        for (bool simple : { false, true })
        {
            vesk::test::CanvasAccess::simpleView (canvas) = simple;

            for (int v = 0; v <= 12; ++v)
            {
                canvas.setView (v);
                const auto image = paintOnce();
                EXPECT_FALSE (isFullyTransparent (image)) << skin << " " << v;
            }
        }
    }

    // Without the current palette the bars fall back to the canvas palette.
    vesk::test::CanvasAccess::mainPalette (canvas) = nullptr;
    vesk::test::CanvasAccess::simpleView (canvas) = false;

    for (int v : { 0, 8, 9 })
    {
        canvas.setView (v);
        EXPECT_FALSE (isFullyTransparent (paintOnce()));
    }
}

TEST (CanvasSymbols, EverySymbolTheCanvasDrawsHasAGlyph)
{
    // Symbols the typeface lacks are drawn by the glyph helper.
    for (const char* utf8 : { "\xe2\x97\x86", "\xe2\x96\xbe", "\xe2\x96\xb8", "\xe2\x96\xb6", "\xe2\x99\xaa", "\xe2\x9c\x8e" })
        EXPECT_TRUE (VeskGlyphs::isSymbol (juce::String::fromUTF8 (utf8)[0])) << utf8;

    // The middle dot comes from the typeface: its outline differs from the box of a character
    // the typeface does not hold.
    const auto outlineBounds = [] (juce::juce_wchar c)
    {
        // Lays out one character at size 20 in the canvas font and returns the bounds of its
        // outline.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (VeskFonts::plain (20.0f), juce::String::charToString (c), 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath (path);
        return path.getBounds();
    };

    // 0xe000 is a private-use code point, used as the character the typeface does not hold.
    const auto dot = outlineBounds (0x00b7);
    const auto missing = outlineBounds (0xe000);
    EXPECT_FALSE (dot.isEmpty());
    EXPECT_NE (dot, missing);
    // At size 20 the dot's outline must be under 6 units high, so it is small rather than a
    // full-height box.
    EXPECT_LT (dot.getHeight(), 6.0f);
}

// Writes the views as PNG files into $VESK_IMAGE_DIR, for looking at them (the test_images target;
// no CTest entry).
TEST_F (CanvasFixture, ImageToolWritesTheViews)
{
    // An empty File means the variable is unset or names no folder, and the test skips rather than
    // fails.
    const auto folder = vesk::test::imageFolderFromEnvironment();

    if (folder == juce::File())
        GTEST_SKIP() << "VESK_IMAGE_DIR names no folder";

    for (int skin : { 0, 1 })
    {
        palette = skinPaletteFor (skin);
        canvasPalette = canvasPaletteFor (palette);

        for (bool simple : { false, true })
        {
            vesk::test::CanvasAccess::simpleView (canvas) = simple;
            // Uses the same sizes as the region tests, so images match what those tests measure.
            canvas.setBounds (0, 0, simple ? 1020 : 796, simple ? 484 : 418);

            for (int v = 0; v <= 8; ++v)
            {
                canvas.setView (v);
                // Dressed after setView, because setView clears the node selection that dressLane
                // sets for view 1.
                dressLane (v);

                for (float scale : { 1.0f, 2.0f })
                {
                    paintOnce (scale); // the first paint at a new scale keeps the old background
                    const auto image = paintOnce (scale);
                    // Names files like canvas-skin1-simple-view3-x2.png, one for each skin,
                    // layout, view and scale.
                    const auto file = folder.getChildFile ("canvas-skin" + juce::String (skin) + (simple ? "-simple" : "-advanced") + "-view" + juce::String (v) + "-x" + juce::String ((int) scale) + ".png");
                    ASSERT_TRUE (vesk::test::writePng (image, file));
                }
            }
        }
    }
}

TEST_F (CanvasFixture, TabHoverCardWaitsForTheRestDelay)
{
    // Baseline with no tab hovered.
    const auto plain = paintOnce();
    vesk::test::CanvasAccess::hoveredTab (canvas) = canvasTabShimmer;

    // 1500 ms of hovering shows no card, but 1600 ms does, so the rest delay lies between the two.
    vesk::test::CanvasAccess::tabHoverStartMs (canvas) = ms - 1500;
    const auto early = paintOnce();
    vesk::test::CanvasAccess::tabHoverStartMs (canvas) = ms - 1600;
    const auto shown = paintOnce();

    // The card hangs under the SHIM tab, over the chip row.
    const auto card = tabHoverCardBounds (vesk::test::CanvasAccess::tabBounds (canvas)[tabSlotShimmer], vesk::test::CanvasAccess::lanePlotBounds (canvas), vesk::test::CanvasAccess::nodesChipBounds (canvas).getY());
    // The sample point is 4 units inside the card's left edge, at its vertical centre.
    const int x = juce::roundToInt (card.getX() + 4.0f), y = juce::roundToInt (card.getCentreY());
    EXPECT_NEAR (brightness (early, x, y), brightness (plain, x, y), 1.0e-3f);
    EXPECT_GT (std::abs (brightness (shown, x, y) - brightness (plain, x, y)), 0.01f);

    // Never in the simple view.
    vesk::test::CanvasAccess::simpleView (canvas) = true;
    canvas.setBounds (0, 0, 1020, 484);
    const auto simplePlain = paintOnce();
    vesk::test::CanvasAccess::hoveredTab (canvas) = -1;
    const auto simpleNoHover = paintOnce();
    EXPECT_NEAR (brightness (simplePlain, x, y), brightness (simpleNoHover, x, y), 1.0e-3f);
}
