/*
 * Exercises the canvas's tab bar, chip row, amount and MORPH strips, wheel stepping over the Speed
 * chips, hover tracking and presses on a lane that follows the playing storyboard. ChipFixture
 * swaps the three panel callbacks for recorders, so each test can count panel openings and check
 * the global point or rectangle passed. Each test sets a view through show(), which paints once
 * and clears the undo history, so undoDepth() counts only the action under test. Chip and tab
 * rectangles are read through CanvasAccess, and the tests paint again after a view or mode change
 * before reading them.
 */
#include "CanvasInputFixture.h"
#include "support/CanvasAccess.h"

#include <memory>

using vesk::VeskCanvas;

using namespace canvastest;

namespace
{
// Fixture that records every panel request instead of opening one; the rest of the input helpers
// come from CanvasInputFixture.
struct ChipFixture : public CanvasInputFixture
{
    ChipFixture()
    {
        // Each callback appends its argument, so size() counts openings and the stored value is
        // the global location the canvas passed.
        canvas.onStoryPanel = [this] (juce::Point<int> p) { storyPanels.push_back (p); };
        canvas.onSpeedPanel = [this] (juce::Point<int> p) { speedPanels.push_back (p); };
        canvas.onLanePanel = [this] (juce::Rectangle<int> r) { lanePanels.push_back (r); };
    }

    // Switches the view, paints so the layout for that view is in place, then clears undo so
    // switching leaves no entry that the test would count.
    void show (int v)
    {
        canvas.setView (v);
        paintOnce();
        resetUndo();
    }

    /** Draws the shown lane (a flat brush table), so it counts as drawn. */
    void drawLane (float value)
    {
        // Writes all 128 table entries of the lane behind the current view with one value, so the
        // lane reports as drawn; the paint and undo reset keep this setup out of the checked
        // depth.
        auto& lanes = processor.laneDocument().getLaneModel();

        for (int i = 0; i < 128; ++i)
            lanes.brushLane (lane(), i, value, 1.0f);

        paintOnce();
        resetUndo();
    }

    // Modifier set for a right-button press with no keys held.
    static juce::ModifierKeys right() { return juce::ModifierKeys::rightButtonModifier; }

    // A right press followed by a release at the same point, with one click and no drag flag, so
    // it reaches the canvas as a right click and not a drag.
    void rightClick (P p)
    {
        press (p, right());
        canvas.mouseUp (mouseEvent (canvas, p, p, right(), 1, false));
    }

    // Cleared per case in ChipRowPresses so each case sees only its own openings.
    std::vector<juce::Point<int>> storyPanels, speedPanels;
    std::vector<juce::Rectangle<int>> lanePanels;
};
} // namespace

//==============================================================================
TEST_F (ChipFixture, TabsSelectViewsAndMoreOpensTheLanePanel)
{
    // Starts on Delay and clicks the Feedback, Speed and Reverse tabs in turn, painting before
    // each read of tabBounds.
    show (canvasViewDelay);
    click (vesk::test::CanvasAccess::tabBounds (canvas)[tabSlotFeedback].getCentre());
    EXPECT_EQ (canvas.getView(), canvasViewFeedback);

    paintOnce();
    click (vesk::test::CanvasAccess::tabBounds (canvas)[tabSlotSpeed].getCentre());
    EXPECT_EQ (canvas.getView(), canvasViewSpeed);

    paintOnce();
    click (vesk::test::CanvasAccess::tabBounds (canvas)[tabSlotReverse].getCentre());
    EXPECT_EQ (canvas.getView(), canvasViewReverse);

    paintOnce();
    // MORE is a tab slot that selects no view: the view stays Reverse and the lane panel gets the
    // tab's rectangle rounded and converted to global coordinates.
    const auto more = vesk::test::CanvasAccess::tabBounds (canvas)[tabSlotMore];
    click (more.getCentre());
    EXPECT_EQ (canvas.getView(), canvasViewReverse);
    ASSERT_EQ (lanePanels.size(), 1u);
    EXPECT_EQ (lanePanels[0], canvas.localAreaToGlobal (more.toNearestInt()));

    // Without a callback MORE does nothing.
    canvas.onLanePanel = nullptr;
    // With onLanePanel null the click must neither change the view nor call anything.
    click (more.getCentre());
    EXPECT_EQ (canvas.getView(), canvasViewReverse);
}

// In the simple view the tab rectangles lie over the plot, and the canvas must give the press to
// the plot.
TEST_F (ChipFixture, TheSimpleViewHasNoTabsOrChipsAndAPressEditsTheLane)
{
    // The flag is set before the bounds and the view, so the layout is built with the simple view
    // on.
    vesk::test::CanvasAccess::simpleView (canvas) = true;
    canvas.setBounds (0, 0, 1020, 484);
    canvas.setView (canvasViewFeedback);
    // Brush mode, applied through applyLaneEditMode, makes a single press write the table, which
    // is what the undo depth of 1 below shows.
    vesk::test::CanvasAccess::nodesMode (canvas) = false;
    canvas.applyLaneEditMode();
    paintOnce();
    resetUndo();

    // The tab rectangles lie above the canvas top, and a press at the top of the plot edits it.
    const auto tab = vesk::test::CanvasAccess::tabBounds (canvas)[tabSlotDelay];
    // A point 3 units below the plot's top edge; the assert shows it still falls inside the Delay
    // tab's rectangle, so the test proves the tab is ignored and not merely missed.
    const P p (tab.getCentreX(), vesk::test::CanvasAccess::lanePlotBounds (canvas).getY() + 3.0f);
    ASSERT_TRUE (tab.contains (p));
    move (p);
    // No tab is hovered and the cursor stays normal, since tabs do not react in the simple view.
    EXPECT_EQ (vesk::test::CanvasAccess::hoveredTab (canvas), -1);
    EXPECT_EQ (canvas.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    click (p);
    EXPECT_EQ (canvas.getView(), canvasViewFeedback);
    // The press became one lane edit, and the view stayed Feedback, so the Delay tab did not take
    // it.
    EXPECT_EQ (undoDepth(), 1);
    // Both the chip row and the NODES chip have empty bounds in the simple view.
    EXPECT_TRUE (vesk::test::CanvasAccess::chipRowBounds (canvas).isEmpty());
    EXPECT_TRUE (vesk::test::CanvasAccess::nodesChipBounds (canvas).isEmpty());
}

// Table of chip presses: each case names a view, an action, the undo depth it must leave and a
// check of the model or panel recorders afterwards.
TEST_F (ChipFixture, ChipRowPresses)
{
    struct Case
    {
        const char* name;
        int view;
        std::function<void (ChipFixture&)> act;
        int snapshots;
        std::function<void (ChipFixture&)> check;
    };

    // SET B needs a drawn lane; a press 1.5 units left of and 3.5 units above the chip's corner
    // still counts, so the hit area is larger than the drawn chip.
    const Case cases[] = {
        { "SET B on a drawn lane", canvasViewFeedback, [] (ChipFixture& f) { f.drawLane (0.3f); f.click (vesk::test::CanvasAccess::setBChipBounds (f.canvas).getCentre()); }, 1,
          [] (ChipFixture& f) { EXPECT_TRUE (f.processor.laneDocument().getLaneModel().hasMorphTarget (vesk::Lane::feedback)); } },
        { "SET B on an undrawn lane", canvasViewFeedback, [] (ChipFixture& f) { f.click (vesk::test::CanvasAccess::setBChipBounds (f.canvas).getCentre()); }, 0,
          [] (ChipFixture& f) { EXPECT_FALSE (f.processor.laneDocument().getLaneModel().hasMorphTarget (vesk::Lane::feedback)); } },
        { "SET B by its grown edge", canvasViewFeedback, [] (ChipFixture& f) { f.drawLane (0.3f); f.click (vesk::test::CanvasAccess::setBChipBounds (f.canvas).getTopLeft() + P (-1.5f, -3.5f)); }, 1,
          [] (ChipFixture& f) { EXPECT_TRUE (f.processor.laneDocument().getLaneModel().hasMorphTarget (vesk::Lane::feedback)); } },
        { "RESET puts the loaded lane back", canvasViewFeedback, [] (ChipFixture& f) { f.drawLane (0.9f); f.click (vesk::test::CanvasAccess::resetChipBounds (f.canvas).getCentre()); }, 1,
          [] (ChipFixture& f) { EXPECT_FALSE (f.processor.laneDocument().getLaneModel().isLaneDrawn (vesk::Lane::feedback)); } },
        { "STORY without steps opens the story panel", canvasViewDelay, [] (ChipFixture& f) { f.click (vesk::test::CanvasAccess::storyChipBounds (f.canvas).getCentre()); }, 0,
          [] (ChipFixture& f)
          {
              ASSERT_EQ (f.storyPanels.size(), 1u);
              // The story panel opens at the STORY chip's centre in global coordinates, rounded to
              // whole pixels.
              EXPECT_EQ (f.storyPanels[0], f.canvas.localPointToGlobal (vesk::test::CanvasAccess::storyChipBounds (f.canvas).getCentre()).roundToInt());
          } },
        { "STORY right-click without steps opens the story panel", canvasViewSpeed, [] (ChipFixture& f) { f.rightClick (vesk::test::CanvasAccess::storyChipBounds (f.canvas).getCentre()); }, 0,
          [] (ChipFixture& f) { EXPECT_EQ (f.storyPanels.size(), 1u); } },
        { "STORY with steps toggles this lane's arm", canvasViewSpeed, [] (ChipFixture& f)
          {
              // Two steps make STORY toggle the arm instead of opening the panel; Delay is armed
              // first to show a press on Speed's chip leaves other lanes' arms alone.
              f.addSteps (2);
              f.processor.getStoryboard().setStoryArm (vesk::Lane::delay, true);
              f.processor.getStoryboard().setStoryArm (vesk::Lane::speed, false);
              f.click (vesk::test::CanvasAccess::storyChipBounds (f.canvas).getCentre());
          },
          0,
          [] (ChipFixture& f)
          {
              // Speed is now armed, Delay stays armed, and no panel opened.
              EXPECT_TRUE (f.processor.getStoryboard().isStoryArmed (vesk::Lane::speed));
              EXPECT_TRUE (f.processor.getStoryboard().isStoryArmed (vesk::Lane::delay));
              EXPECT_TRUE (f.storyPanels.empty());
          } },
        { "STORY right-click with steps opens the panel", canvasViewDelay, [] (ChipFixture& f)
          {
              // With steps present, a right click still opens the panel and leaves the arm as it
              // was.
              f.addSteps (1);
              f.processor.getStoryboard().setStoryArm (vesk::Lane::delay, true);
              f.rightClick (vesk::test::CanvasAccess::storyChipBounds (f.canvas).getCentre());
          },
          0,
          [] (ChipFixture& f)
          {
              EXPECT_TRUE (f.processor.getStoryboard().isStoryArmed (vesk::Lane::delay));
              EXPECT_EQ (f.storyPanels.size(), 1u);
          } },
        { "GEARS steps the set", canvasViewSpeed, [] (ChipFixture& f) { f.click (vesk::test::CanvasAccess::gearsChipBounds (f.canvas).getCentre()); }, 1,
          [] (ChipFixture& f) { EXPECT_EQ (f.raw ("speedGears"), 1.0f); } },
        { "GEARS wraps from Ratchet to Off", canvasViewSpeed, [] (ChipFixture& f)
          {
              // Gears set to 3 (Ratchet, by the case name), then undo cleared so only the click's
              // snapshot counts; the click wraps to 0.
              vesk::test::setPlain (f.processor, "speedGears", 3.0f);
              f.resetUndo();
              f.click (vesk::test::CanvasAccess::gearsChipBounds (f.canvas).getCentre());
          },
          1, [] (ChipFixture& f) { EXPECT_EQ (f.raw ("speedGears"), 0.0f); } },
        { "GEARS right-click opens the speed panel", canvasViewSpeed, [] (ChipFixture& f) { f.rightClick (vesk::test::CanvasAccess::gearsChipBounds (f.canvas).getCentre()); }, 0,
          [] (ChipFixture& f)
          {
              // A right click on GEARS opens the speed panel and leaves the set at Off.
              EXPECT_EQ (f.raw ("speedGears"), 0.0f);
              EXPECT_EQ (f.speedPanels.size(), 1u);
          } },
        { "RANGE opens the speed panel with either button", canvasViewSpeed, [] (ChipFixture& f)
          {
              // RANGE opens the speed panel on a left and on a right click, giving two entries and
              // no snapshot.
              f.click (vesk::test::CanvasAccess::rangeChipBounds (f.canvas).getCentre());
              f.rightClick (vesk::test::CanvasAccess::rangeChipBounds (f.canvas).getCentre());
          },
          0, [] (ChipFixture& f) { EXPECT_EQ (f.speedPanels.size(), 2u); } },
        { "L while linked splits and edits L", canvasViewDelay, [] (ChipFixture& f) { f.click (vesk::test::CanvasAccess::leftChipBounds (f.canvas).getCentre()); }, 1,
          [] (ChipFixture& f)
          {
              // L on a linked Delay lane splits it and selects side 0 in one undo step.
              EXPECT_TRUE (f.processor.laneDocument().getLaneModel().isDelaySplit());
              EXPECT_EQ (f.processor.laneDocument().getLaneModel().getDelayEditSide(), 0);
          } },
        { "R while linked splits and edits R", canvasViewDelay, [] (ChipFixture& f) { f.click (vesk::test::CanvasAccess::rightChipBounds (f.canvas).getCentre()); }, 1,
          [] (ChipFixture& f)
          {
              // R does the same with side 1.
              EXPECT_TRUE (f.processor.laneDocument().getLaneModel().isDelaySplit());
              EXPECT_EQ (f.processor.laneDocument().getLaneModel().getDelayEditSide(), 1);
          } },
        { "R while split only changes the side", canvasViewDelay, [] (ChipFixture& f)
          {
              // The lane is split before the undo reset, so the click's own effect, a side change
              // only, must leave no entry.
              f.processor.laneDocument().getLaneModel().setDelaySplit (true);
              f.resetUndo();
              f.click (vesk::test::CanvasAccess::rightChipBounds (f.canvas).getCentre());
          },
          0, [] (ChipFixture& f) { EXPECT_EQ (f.processor.laneDocument().getLaneModel().getDelayEditSide(), 1); } },
        { "LINK while linked changes nothing", canvasViewDelay, [] (ChipFixture& f) { f.click (vesk::test::CanvasAccess::linkChipBounds (f.canvas).getCentre()); }, 0,
          [] (ChipFixture& f) { EXPECT_FALSE (f.processor.laneDocument().getLaneModel().isDelaySplit()); } },
        { "LINK while split joins", canvasViewDelay, [] (ChipFixture& f)
          {
              // LINK on a split lane joins it with one snapshot; on a linked lane it does nothing
              // and leaves none.
              f.processor.laneDocument().getLaneModel().setDelaySplit (true);
              f.resetUndo();
              f.click (vesk::test::CanvasAccess::linkChipBounds (f.canvas).getCentre());
          },
          1, [] (ChipFixture& f) { EXPECT_FALSE (f.processor.laneDocument().getLaneModel().isDelaySplit()); } },
        { "split chips are ignored while the story plays", canvasViewDelay, [] (ChipFixture& f)
          {
              // While the story plays, the L chip press is dropped: the lane stays linked and the
              // selected node 0 survives.
              f.addSteps (2);
              f.processor.getStoryboard().setStoryPlaying (true);
              ASSERT_TRUE (f.processor.getStoryboard().isPlaying());
              f.selectNode (0);
              f.click (vesk::test::CanvasAccess::leftChipBounds (f.canvas).getCentre());
          },
          0,
          [] (ChipFixture& f)
          {
              EXPECT_FALSE (f.processor.laneDocument().getLaneModel().isDelaySplit());
              EXPECT_EQ (vesk::test::CanvasAccess::selectedNode (f.canvas), 0);
          } },
    };

    // Every case starts from the same state: the case view's lane reset, Delay linked, storyboard
    // stopped and empty, gears at Off and the story and speed recorders empty.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.laneDocument().getLaneModel().resetLane (vesk::laneOfView (c.view));
        processor.laneDocument().getLaneModel().setDelaySplit (false);
        processor.getStoryboard().setStoryPlaying (false);
        processor.getStoryboard().clearStoryboard();
        parameter ("speedGears")->setValueNotifyingHost (0.0f);
        storyPanels.clear();
        speedPanels.clear();
        show (c.view);

        c.act (*this);
        // No chip press may leave a drag mode behind once its release is handled.
        EXPECT_EQ (undoDepth(), c.snapshots);
        EXPECT_EQ (vesk::test::CanvasAccess::dragMode (canvas), dragModeNone);
        c.check (*this);
    }
}

// A press on the amount strip opens one gesture that the drags reuse and the release closes.
TEST_F (ChipFixture, StripDragsHoldOneGestureFromPressToRelease)
{
    show (canvasViewFeedback);
    drawLane (0.4f);
    ASSERT_TRUE (canvas.isAmountStripEnabled());
    // The recorder's 'b' and 'e' counts track gesture begins and ends; valuesOutsideGesture counts
    // values sent outside one.
    vesk::test::ParameterRecorder amount (parameter ("fbAmt"));
    const auto strip = vesk::test::CanvasAccess::amountSliderBounds (canvas);

    // The value follows the x fraction of the strip: a press at 25% of its width gives 0.25, and
    // the drag to 75% gives 0.75 even 30 units below the strip, so y is ignored.
    const P from (strip.getX() + strip.getWidth() * 0.25f, strip.getCentreY());
    const P to (strip.getX() + strip.getWidth() * 0.75f, strip.getCentreY() + 30.0f);
    // The press alone begins the gesture and sets the value; the end waits for the release.
    press (from);
    EXPECT_EQ (vesk::test::CanvasAccess::dragMode (canvas), dragModeStrip);
    EXPECT_EQ (amount.count ('b'), 1);
    EXPECT_EQ (amount.count ('e'), 0);
    EXPECT_NEAR (parameter ("fbAmt")->getValue(), 0.25f, 1.0e-3f);

    drag (from, to);
    EXPECT_EQ (amount.count ('e'), 0);
    EXPECT_NEAR (parameter ("fbAmt")->getValue(), 0.75f, 1.0e-3f);

    // Past the end of the strip the value stops at 1.
    canvas.mouseDrag (mouseEvent (canvas, to + P (200, 0), from, juce::ModifierKeys::leftButtonModifier, 1, true));
    // A drag 200 units past the strip's end clamps at 1 instead of going over.
    EXPECT_FLOAT_EQ (parameter ("fbAmt")->getValue(), 1.0f);
    release (to, from);

    // After the release there is exactly one begin and one end, and every value was sent inside
    // that gesture.
    EXPECT_EQ (amount.count ('b'), 1);
    EXPECT_EQ (amount.count ('e'), 1);
    EXPECT_EQ (amount.valuesOutsideGesture(), 0);
    EXPECT_GE (amount.values().size(), 5u);
    EXPECT_EQ (vesk::test::CanvasAccess::dragMode (canvas), dragModeNone);
    // The drag state lets go of its parameter at release.
    EXPECT_EQ (vesk::test::CanvasAccess::stripDrag (canvas).gesture.getParameter(), nullptr);

    // Teardown ends a gesture that a drag still holds.
    press (from);
    // endOpenGestures closes the gesture of a press that never got a release, making a second
    // begin and end pair.
    canvas.endOpenGestures();
    EXPECT_EQ (amount.count ('b'), 2);
    EXPECT_EQ (amount.count ('e'), 2);

    // The MORPH strip waits for a morph target.
    vesk::test::ParameterRecorder morph (parameter ("morphFb"));
    // Without a morph target the MORPH strip is disabled and a click sends nothing.
    ASSERT_FALSE (canvas.isMorphStripEnabled());
    click (vesk::test::CanvasAccess::morphSliderBounds (canvas).getCentre());
    EXPECT_EQ (morph.count ('b'), 0);
    EXPECT_TRUE (morph.values().empty());

    // SET B on the lane drawn at 0.4 makes a target; after a paint the strip is enabled and a
    // click at its centre is a full gesture near 0.5.
    click (vesk::test::CanvasAccess::setBChipBounds (canvas).getCentre());
    paintOnce();
    ASSERT_TRUE (canvas.isMorphStripEnabled());
    click (vesk::test::CanvasAccess::morphSliderBounds (canvas).getCentre());
    EXPECT_EQ (morph.count ('b'), 1);
    EXPECT_EQ (morph.count ('e'), 1);
    EXPECT_NEAR (parameter ("morphFb")->getValue(), 0.5f, 0.01f);
    EXPECT_EQ (morph.valuesOutsideGesture(), 0);
}

// The amount strip is enabled only where the lane has a live amount.
TEST_F (ChipFixture, AmountStripEnabling)
{
    // An undrawn lane (other than a playing, armed Speed lane) has no live amount.
    show (canvasViewFeedback);
    // On an undrawn Feedback lane a click on the strip begins no gesture.
    EXPECT_FALSE (canvas.isAmountStripEnabled());
    vesk::test::ParameterRecorder fb (parameter ("fbAmt"));
    click (vesk::test::CanvasAccess::amountSliderBounds (canvas).getCentre());
    EXPECT_EQ (fb.count ('b'), 0);

    drawLane (0.5f);
    EXPECT_TRUE (canvas.isAmountStripEnabled());

    // Pan and L/R need a stereo input.
    show (canvasViewPan);
    // The fixture's processor has a stereo input, so a drawn Pan lane enables the strip.
    drawLane (0.5f);
    EXPECT_TRUE (canvas.isAmountStripEnabled());

    show (canvasViewSpeed);
    // An undrawn Speed lane is disabled until it is armed and the storyboard with two steps plays.
    EXPECT_FALSE (canvas.isAmountStripEnabled());
    addSteps (2);
    processor.getStoryboard().setStoryArm (vesk::Lane::speed, true);
    processor.getStoryboard().setStoryPlaying (true);
    ASSERT_TRUE (processor.getStoryboard().isPlaying());
    EXPECT_TRUE (canvas.isAmountStripEnabled());
}

// Builds its own processor and canvas outside the fixture so the bus layout can be mono.
TEST (CanvasMonoInput, PanAmountIsDisabledWithAMonoInput)
{
    auto processorOwner = std::make_unique<TavrinAudioProcessor>();
    auto& processor = *processorOwner;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    // The test needs the processor to accept a mono input with the second input bus disabled and a
    // mono output.
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (44100.0, 512);
    processor.stopTimer();

    // The canvas is built straight from the processor's services, with no fixture helpers.
    VeskCanvas canvas (processor.parameterServices(), processor.laneDocument(), processor.getStoryboard(), processor.displayFeed());
    canvas.setView (canvasViewPan);
    auto& lanes = processor.laneDocument().getLaneModel();

    for (int i = 0; i < 128; ++i)
        lanes.brushLane (vesk::Lane::pan, i, 0.5f, 1.0f);

    // A drawn Pan lane stays disabled with the mono input, while a drawn Feedback lane is enabled,
    // so only the input layout decides here.
    EXPECT_FALSE (canvas.isAmountStripEnabled());
    canvas.setView (canvasViewFeedback);

    for (int i = 0; i < 128; ++i)
        lanes.brushLane (vesk::Lane::feedback, i, 0.5f, 1.0f);

    EXPECT_TRUE (canvas.isAmountStripEnabled());
    // Pairs with prepareToPlay above.
    processor.releaseResources();
}

// Checks the NODES chip's undo behaviour and that the four tab-bar chips toggle their flags with
// no undo entries.
TEST_F (ChipFixture, NodesChipAndTabBarChips)
{
    show (canvasViewFeedback);
    drawLane (0.3f);
    ASSERT_FALSE (canvas.isLaneNodesMode());
    // Whether switching to NODES changes the lane is read first, since only then may the switch
    // leave a snapshot.
    const bool alters = processor.laneDocument().getLaneModel().nodesSwitchAltersLane (vesk::Lane::feedback);

    click (vesk::test::CanvasAccess::nodesChipBounds (canvas).getCentre());
    EXPECT_TRUE (canvas.isLaneNodesMode());
    EXPECT_EQ (undoDepth(), alters ? 1 : 0);

    resetUndo();
    paintOnce();
    click (vesk::test::CanvasAccess::nodesChipBounds (canvas).getCentre());
    EXPECT_FALSE (canvas.isLaneNodesMode());
    EXPECT_EQ (undoDepth(), 0); // back to BRUSH never changes the lane

    // Each chip's bounds paired with a pointer to the flag it toggles, read through CanvasAccess.
    const std::pair<juce::Rectangle<float>, bool*> chips[] = {
        { vesk::test::CanvasAccess::holdChipBounds (canvas), &vesk::test::CanvasAccess::spectrumHoldOn (canvas) },
        { vesk::test::CanvasAccess::slopeChipBounds (canvas), &vesk::test::CanvasAccess::spectrumSlopeOn (canvas) },
        { vesk::test::CanvasAccess::scopeChipBounds (canvas), &vesk::test::CanvasAccess::scopeOn (canvas) },
        { vesk::test::CanvasAccess::keyChipBounds (canvas), &vesk::test::CanvasAccess::keyOverlayOn (canvas) },
    };

    for (const auto& [bounds, flag] : chips)
    {
        // Two clicks must flip the flag and then restore it.
        const bool before = *flag;
        click (bounds.getCentre());
        EXPECT_NE (*flag, before);
        click (bounds.getCentre());
        EXPECT_EQ (*flag, before);
    }

    // None of the tab-bar chip clicks leaves an undo entry.
    EXPECT_EQ (undoDepth(), 0);
}

// On views without a lane the NODES chip stores a choice for the next lane view instead of
// changing a lane.
TEST_F (ChipFixture, NodesChipOnTheSpecialViewsSetsTheChoiceOfTheNextLaneView)
{
    // Each of these four views is checked in turn, starting each time from a drawn Feedback lane
    // in brush mode.
    for (const int special : { canvasViewEq, canvasViewStereo, canvasViewMatrix, canvasViewReverse })
    {
        SCOPED_TRACE (special);
        show (canvasViewFeedback);
        drawLane (0.3f);
        vesk::test::CanvasAccess::nodesMode (canvas) = false;
        canvas.applyLaneEditMode();
        show (special);
        // The chip is shown on the special view and starts off, since brush mode was applied
        // before switching.
        ASSERT_FALSE (vesk::test::CanvasAccess::nodesChipBounds (canvas).isEmpty());
        ASSERT_FALSE (canvas.isNodesChipOn());

        // The press flips the choice and the chip shows it; no lane changes while the view shows none.
        const auto before = processor.laneDocument().getLaneModel().getState().nodeCurves;
        click (vesk::test::CanvasAccess::nodesChipBounds (canvas).getCentre());
        EXPECT_TRUE (vesk::test::CanvasAccess::nodesMode (canvas));
        EXPECT_TRUE (canvas.isNodesChipOn());
        EXPECT_EQ (undoDepth(), 0);

        // Nine lanes, indexed 0 to 8, are compared.
        for (int lane = 0; lane < 9; ++lane)
            EXPECT_EQ (processor.laneDocument().getLaneModel().getState().nodeCurves[(size_t) lane].nodesMode, before[(size_t) lane].nodesMode);

        // The next lane view takes it; a second press before that takes it back.
        paintOnce();
        // A second press, after a paint, turns the choice back off.
        click (vesk::test::CanvasAccess::nodesChipBounds (canvas).getCentre());
        EXPECT_FALSE (canvas.isNodesChipOn());
        paintOnce();
        // Turned on once more, the choice is taken by the Pan view, which opens in nodes mode;
        // brush mode is restored for the next iteration.
        click (vesk::test::CanvasAccess::nodesChipBounds (canvas).getCentre());
        canvas.setView (canvasViewPan);
        EXPECT_TRUE (canvas.isLaneNodesMode());
        vesk::test::CanvasAccess::nodesMode (canvas) = false;
        canvas.applyLaneEditMode();
    }
}

// Wheel events over GEARS and RANGE accumulate and step the parameters in whole steps.
TEST_F (ChipFixture, WheelOverGearsAndRangeSteps)
{
    struct Case
    {
        const char* name;
        // Each event: over RANGE (otherwise over GEARS), the wheel delta, smooth scrolling,
        // reversed direction, inertial momentum.
        std::vector<std::tuple<bool, float, bool, bool, bool>> events; // on RANGE, delta, smooth, reversed, inertial
        float gears, division;
    };

    // Gears start at Off (0) and the synced division at 6.
    const Case cases[] = {
        { "four smooth events of 0.05 make one step", { { false, 0.05f, true, false, false }, { false, 0.05f, true, false, false }, { false, 0.05f, true, false, false }, { false, 0.05f, true, false, false } }, 1, 6 },
        { "three smooth events do not", { { false, 0.05f, true, false, false }, { false, 0.05f, true, false, false }, { false, 0.05f, true, false, false } }, 0, 6 },
        { "one X11 notch is one step", { { false, 50.0f / 256.0f, false, false, false } }, 1, 6 },
        { "two notches are two steps", { { false, 50.0f / 256.0f, false, false, false }, { false, 50.0f / 256.0f, false, false, false } }, 2, 6 },
        { "a reversed notch steps back and wraps", { { false, 50.0f / 256.0f, false, true, false } }, 3, 6 },
        { "momentum is ignored", { { false, 0.5f, true, false, true }, { false, 0.5f, false, false, true } }, 0, 6 },
        { "moving to RANGE restarts the accumulator", { { false, 0.15f, true, false, false }, { true, 0.1f, true, false, false }, { true, 0.1f, true, false, false } }, 0, 7 },
        { "RANGE down", { { true, -50.0f / 256.0f, false, false, false } }, 0, 5 },
    };

    // Gears, the synced division and the wheel accumulator are reset per case so no remainder
    // carries over.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        parameter ("speedGears")->setValueNotifyingHost (0.0f);
        vesk::test::setPlain (processor, "speedRangeDiv", 6.0f);
        vesk::test::CanvasAccess::wheelAccum (canvas) = 0.0f;
        show (canvasViewSpeed);
        // RANGE steps the synced division only when sync is on, so the test relies on it being on.
        ASSERT_GT (raw ("speedRangeSync"), 0.5f);
        vesk::test::ParameterRecorder gears (parameter ("speedGears"));
        vesk::test::ParameterRecorder division (parameter ("speedRangeDiv"));

        // From the cases: four smooth 0.05 events (0.2) step once but three (0.15) do not; each
        // 50/256 notch steps once; a reversed notch wraps Off back to 3; inertial events do
        // nothing; a negative notch on RANGE takes 6 to 5.
        for (const auto& [onRange, delta, smooth, reversed, inertial] : c.events)
            wheel ((onRange ? vesk::test::CanvasAccess::rangeChipBounds (canvas) : vesk::test::CanvasAccess::gearsChipBounds (canvas)).getCentre(), delta, smooth, reversed, inertial);

        // In the RANGE-restart case, the 0.15 left over GEARS neither steps gears nor stops two
        // 0.1 events on RANGE from stepping 6 to 7.
        EXPECT_EQ (raw ("speedGears"), c.gears);
        EXPECT_EQ (raw ("speedRangeDiv"), c.division);
        // Every gesture opened by the wheel is closed, and no value goes out between them.
        EXPECT_EQ (gears.count ('b'), gears.count ('e'));
        EXPECT_EQ (gears.valuesOutsideGesture(), 0);
        EXPECT_EQ (division.count ('b'), division.count ('e'));
        EXPECT_EQ (division.valuesOutsideGesture(), 0);
    }
}

// With sync off the free range steps by 0.04 of its normalised span per call.
TEST_F (ChipFixture, FreeRangeStepsByFourHundredthsAndStopsAtTheEnd)
{
    show (canvasViewSpeed);
    parameter ("speedRangeSync")->setValueNotifyingHost (0.0f);
    auto* range = parameter ("speedRange");
    range->setValueNotifyingHost (0.5f);
    vesk::test::ParameterRecorder recorder (range);

    // +1 from 0.5 gives about 0.54 and -2 about 0.46; the 0.002 tolerance allows for the snap to
    // whole ms.
    canvas.stepSpeedRange (1);
    EXPECT_NEAR (range->getValue(), 0.54f, 2.0e-3f); // the range snaps to whole ms
    canvas.stepSpeedRange (-2);
    EXPECT_NEAR (range->getValue(), 0.46f, 2.0e-3f);
    // Each call that changes the value is its own gesture: two calls, two begins.
    EXPECT_EQ (recorder.count ('b'), 2);

    range->setValueNotifyingHost (1.0f);
    recorder.clear();
    // At 1.0 a step up changes nothing and opens no gesture.
    canvas.stepSpeedRange (1);
    EXPECT_EQ (recorder.count ('b'), 0); // nothing to change, no gesture
}

// Hover state follows the pointer across tabs, nodes, curve segments and chips, with the matching
// cursor and tooltip.
TEST_F (ChipFixture, HoverTracksTabsNodesSegmentsAndChipTooltips)
{
    showNodesLane (1);

    // Hovering a tab records its id and the current time as the hover start, with a pointing
    // cursor.
    move (vesk::test::CanvasAccess::tabBounds (canvas)[tabSlotShimmer].getCentre());
    EXPECT_EQ (vesk::test::CanvasAccess::hoveredTab (canvas), (int) canvasTabShimmer);
    EXPECT_EQ (vesk::test::CanvasAccess::tabHoverStartMs (canvas), nowMs);
    EXPECT_EQ (canvas.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // Moving along the tab bar keeps the card's clock.
    nowMs += 500;
    // Moving to another tab changes the hovered tab but keeps the start time, 500 ms back.
    move (vesk::test::CanvasAccess::tabBounds (canvas)[tabSlotEq].getCentre());
    EXPECT_EQ (vesk::test::CanvasAccess::hoveredTab (canvas), (int) canvasTabEq);
    EXPECT_EQ (vesk::test::CanvasAccess::tabHoverStartMs (canvas), nowMs - 500);

    // 2 and 5 units off node 2 still hovers it; leaving the tab bar clears the tab and resets its
    // clock to 0.
    move (nodeOnScreen (2) + P (2, 5));
    EXPECT_EQ (vesk::test::CanvasAccess::hoveredTab (canvas), -1);
    EXPECT_EQ (vesk::test::CanvasAccess::tabHoverStartMs (canvas), 0u);
    EXPECT_EQ (vesk::test::CanvasAccess::hoveredNode (canvas), 2);
    EXPECT_EQ (vesk::test::CanvasAccess::hoveredSegment (canvas), -1);
    EXPECT_EQ (canvas.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // A point on the curve hovers segment 2 and no node.
    move (onCurve (0.8f));
    EXPECT_EQ (vesk::test::CanvasAccess::hoveredNode (canvas), -1);
    EXPECT_EQ (vesk::test::CanvasAccess::hoveredSegment (canvas), 2);

    // A point at x 0.45 and y 0.95, off the curve, hovers nothing and shows the normal cursor.
    move (canvas.nodeToScreen (0.45f, 0.95f));
    EXPECT_EQ (vesk::test::CanvasAccess::hoveredSegment (canvas), -1);
    EXPECT_EQ (canvas.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // Leaving the canvas clears the in-plot flag and the rest clock.
    exitCanvas();
    EXPECT_FALSE (vesk::test::CanvasAccess::pointerInLanePlot (canvas));
    EXPECT_EQ (vesk::test::CanvasAccess::restStartMs (canvas), 0u);

    // Chip tooltips on the Speed view.
    show (canvasViewSpeed);
    // Each Speed chip with the hint number it sets and the start of its tooltip.
    const struct
    {
        juce::Rectangle<float> chip;
        int hint;
        const char* starts;
    } chips[] = {
        { vesk::test::CanvasAccess::rangeChipBounds (canvas), 1, "Scrub window" },
        { vesk::test::CanvasAccess::gearsChipBounds (canvas), 2, "Gears - snap" },
        { vesk::test::CanvasAccess::storyChipBounds (canvas), 3, "Storyboard: is THIS lane" },
    };

    for (const auto& c : chips)
    {
        move (c.chip.getCentre());
        EXPECT_EQ (vesk::test::CanvasAccess::chipHint (canvas), c.hint);
        EXPECT_TRUE (canvas.getTooltip().startsWith (c.starts)) << canvas.getTooltip();
        EXPECT_EQ (canvas.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }

    // Over the plot no chip hint is set and the tooltip is empty.
    move (vesk::test::CanvasAccess::lanePlotBounds (canvas).getCentre());
    EXPECT_EQ (vesk::test::CanvasAccess::chipHint (canvas), 0);
    EXPECT_TRUE (canvas.getTooltip().isEmpty());

    // "+ STEP" while the Delay lane is split.
    processor.laneDocument().getLaneModel().setDelaySplit (true);
    show (canvasViewDelay);
    // The add-step chip gives hint 4 and a tooltip about the split Delay lane.
    move (canvas.getStoryStrip().getAddStep().getCentre());
    EXPECT_EQ (vesk::test::CanvasAccess::chipHint (canvas), 4);
    EXPECT_TRUE (canvas.getTooltip().startsWith ("The Delay lane is SPLIT"));

    // A disabled chip keeps the normal cursor.
    show (canvasViewFeedback);
    // Reset leaves the lane undrawn, so SET B is disabled and shows the normal cursor.
    processor.laneDocument().getLaneModel().resetLane (vesk::Lane::feedback);
    ASSERT_FALSE (processor.laneDocument().getLaneModel().isLaneDrawn (vesk::Lane::feedback));
    move (vesk::test::CanvasAccess::setBChipBounds (canvas).getCentre());
    EXPECT_EQ (canvas.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

// Resting over the plot starts a clock that small moves keep and larger moves, presses and exits
// reset.
TEST_F (ChipFixture, RestOverAPlotStartsTheHoverHelpClock)
{
    show (canvasViewFeedback);
    const auto c = vesk::test::CanvasAccess::lanePlotBounds (canvas).getCentre();

    move (c);
    EXPECT_TRUE (vesk::test::CanvasAccess::pointerInLanePlot (canvas));
    // The first move into the plot sets the rest start to the current time.
    EXPECT_EQ (vesk::test::CanvasAccess::restStartMs (canvas), nowMs);
    const auto restedAt = nowMs;

    // Small moves keep resting; more than 6 units restart it.
    nowMs += 900;
    // A move of 4 units on each axis keeps the first start time; 7 along x restarts it at the new
    // time.
    move (c + P (4, 4));
    EXPECT_EQ (vesk::test::CanvasAccess::restStartMs (canvas), restedAt);
    nowMs += 900;
    move (c + P (7, 0));
    EXPECT_EQ (vesk::test::CanvasAccess::restStartMs (canvas), nowMs);

    // A press and leaving the plot stop it.
    click (c + P (7, 0));
    EXPECT_EQ (vesk::test::CanvasAccess::restStartMs (canvas), 0u);
    move (c);
    EXPECT_NE (vesk::test::CanvasAccess::restStartMs (canvas), 0u);
    // 10 units below the plot bottom is outside it, which clears the flag and the clock.
    move ({ vesk::test::CanvasAccess::lanePlotBounds (canvas).getCentreX(), vesk::test::CanvasAccess::lanePlotBounds (canvas).getBottom() + 10.0f });
    EXPECT_FALSE (vesk::test::CanvasAccess::pointerInLanePlot (canvas));
    EXPECT_EQ (vesk::test::CanvasAccess::restStartMs (canvas), 0u);

    // A clock reading 0 still counts as resting.
    nowMs = 0;
    // With the clock at 0 the rest start is still non-zero, so 0 stays reserved for not resting.
    move (c);
    EXPECT_NE (vesk::test::CanvasAccess::restStartMs (canvas), 0u);
}

// A press on a lane following the playing storyboard stops playback and edits nothing.
TEST_F (ChipFixture, APressOnALaneThatFollowsTheStoryStopsPlayback)
{
    show (canvasViewDelay);
    addSteps (2);
    processor.getStoryboard().setStoryArm (vesk::Lane::delay, true);
    processor.getStoryboard().setStoryPlaying (true);
    ASSERT_TRUE (canvas.isLaneFollowingStory());
    float before[128];
    // The Delay lane rendered to 128 values before the press, compared value by value afterwards.
    processor.laneDocument().getLaneModel().renderLane (vesk::Lane::delay, before, 128, true);

    // Press, drag and release over the plot: playback stops, no undo entry, and the rendered lane
    // is unchanged.
    pressDragRelease (vesk::test::CanvasAccess::lanePlotBounds (canvas).getCentre(), vesk::test::CanvasAccess::lanePlotBounds (canvas).getCentre() + P (40, -40));
    EXPECT_FALSE (processor.getStoryboard().isPlaying());
    EXPECT_EQ (undoDepth(), 0);

    float after[128];
    processor.laneDocument().getLaneModel().renderLane (vesk::Lane::delay, after, 128, true);

    for (int i = 0; i < 128; ++i)
        ASSERT_FLOAT_EQ (after[i], before[i]) << i;
}
