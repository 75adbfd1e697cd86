/*
 * Runs the canvas's curve commands on a real, prepared processor and checks what each one does to
 * the lane's table, its nodes and the tilt and curve parameters, how many undo entries it leaves,
 * and that one undo takes it all back. CurveCommandFixture builds on CanvasOnProcessor: show()
 * picks a view and mode, lays out a known four-node curve, paints once and clears the undo stacks,
 * so each case counts entries from zero. The order show, then any preparation, then resetUndo,
 * then the command, is what makes the undo counts exact. Other tests cover the pure text and unit
 * conversions of the command and Edit Node helpers, the context a right-click passes out, the
 * timed status notice when an input is silent, and the Edit Node dialog's apply, cancel and fonts.
 */
#include "CanvasOnProcessor.h"
#include "canvas/CurveCommands.h"
#include "canvas/EditNodeDialog.h"
#include "canvas/VeskCanvas.h"
#include "editor/EditorTestSupport.h"
#include "lookandfeel/SkinPalette.h"
#include "model/LaneTypes.h"
#include "model/StoryShapeFiles.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/CanvasAccess.h"
#include "support/Contrast.h"
#include "support/ImageFiles.h"
#include "support/MouseEvents.h"
#include "support/Parameters.h"
#include "support/ProcessorAccess.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

using vesk::canvasPaletteFor;
using vesk::SkinPalette;
using vesk::skinPaletteFor;
using vesk::VeskCanvas;
using vesk::test::ProcessorAccess;

namespace
{
// The Edit Node dialog is a real window.
const vesk::test::WindowManagerAtoms windowManagerAtoms;

using P = juce::Point<float>;
using Table = std::array<float, 128>;

using vesk::test::mouseAt;

/** A canvas on a lane view; the processor's timer is stopped so undo counts never depend on timing. */
struct CurveCommandFixture : public CanvasOnProcessor
{
    // The lane as it was before a case's preparation step; the reset-lane check expects the
    // command to land back on exactly this table.
    Table beforePreparation {};

    // Deletes every shape the list reports, so a shape saved here, such as "Bump", cannot turn a
    // later recall of a missing shape into a hit.
    ~CurveCommandFixture() override
    {
        for (const auto& name : vesk::listShapes())
            vesk::shapesFolder().getChildFile (name + ".shape").deleteFile();
    }

    /** Shows view v; in NODES mode with nodes at x 0, 0.3, 0.6 and 1 (automatic slopes, segment 1 warped). */
    void show (int v, bool nodes)
    {
        // The nodes flag set through CanvasAccess only reaches the lane once applyLaneEditMode
        // runs, so the three calls go in this order.
        canvas.setView (v);
        vesk::test::CanvasAccess::nodesMode (canvas) = nodes;
        canvas.applyLaneEditMode();

        if (nodes)
        {
            // Deleting index 1 until two nodes remain keeps the end nodes; they are then set to y
            // 0.5 at x 0 and 1 and two inner nodes are added, giving four nodes and three
            // segments, with segment 1 (x 0.3 to 0.6) curved.
            auto& lanes = model();
            while (lanes.getNodeCount (lane()) > 2)
                lanes.deleteNode (lane(), 1);
            lanes.moveNode (lane(), 0, 0.0f, 0.5f);
            lanes.moveNode (lane(), 1, 1.0f, 0.5f);
            lanes.insertNode (lane(), 0.3f, 0.25f);
            lanes.insertNode (lane(), 0.6f, 0.75f);
            lanes.setSegmentCurvature (lane(), 1, 0.6f);
        }

        // The paint makes the plot and chip regions that mouse and hit tests rely on; the reset
        // keeps the setup edits out of the undo count.
        paintOnce();
        resetUndo();
    }

    vesk::LaneModel& model() { return processor.laneDocument().getLaneModel(); }
    vesk::Lane lane() const { return canvas.shownLane(); }

    // With raw true the last argument asks for the lane without tilt and curve; the save-shape
    // test shows the two differ once tilt is non-zero.
    Table lanes (bool raw = false)
    {
        Table t {};
        model().renderLaneCurve (lane(), t.data(), 128, true, raw);
        return t;
    }

    std::vector<P> nodes()
    {
        std::vector<P> result;
        for (int i = 0; i < model().getNodeCount (lane()); ++i)
        {
            float x = 0, y = 0;
            model().getNode (lane(), i, x, y);
            result.push_back ({ x, y });
        }
        return result;
    }

    // Node and segment default to -1, which the commands read as a click on no node and no
    // segment.
    VeskCanvas::CurveCtx ctxAt (float x, float y, int node = -1, int segment = -1)
    {
        VeskCanvas::CurveCtx ctx;
        ctx.x = x;
        ctx.y = y;
        ctx.nodeIndex = node;
        ctx.segmentIndex = segment;
        ctx.lane = lane();
        return ctx;
    }

    // The shapes list is what the recall ids index: curveCommandRecallShape + k names shapes[k].
    void run (int id, const VeskCanvas::CurveCtx& ctx, const juce::StringArray& shapes = {})
    {
        canvas.performCurveCommand (id, ctx, shapes);
    }

    float parameter (const char* id) { return vesk::test::plainValue (processor, id); }
    void setParameter (const char* id, float plain) { vesk::test::setPlain (processor, id, plain); }
};

// True only if all 128 entries lie within tolerance of v; used to check that a flatten left one
// level across the whole lane.
bool isFlatAt (const Table& t, float v, float tolerance = 1.0e-4f)
{
    for (auto x : t)
        if (std::abs (x - v) > tolerance)
            return false;
    return true;
}

// undoDelta is the undo depth expected right after the command, starting from zero; check gets the
// tables from just before and just after it.
struct CommandCase
{
    const char* name;
    int view;
    bool nodes;
    int id;
    int undoDelta;
    std::function<void (CurveCommandFixture&, const Table& before, const Table& after)> check;
};

} // namespace

TEST (CurveCommandText, TitlesFrequenciesAndStepPositions)
{
    // Indices 13 and -1 fall outside the titles and both come back as DELAY.
    EXPECT_STREQ (vesk::curveLaneTitle (0), "DELAY");
    EXPECT_STREQ (vesk::curveLaneTitle (6), "L/R OFFSET");
    EXPECT_STREQ (vesk::curveLaneTitle (12), "REVERSE");
    EXPECT_STREQ (vesk::curveLaneTitle (13), "DELAY");
    EXPECT_STREQ (vesk::curveLaneTitle (-1), "DELAY");

    // The frequency is logarithmic over 20 Hz to 20 kHz: x 0.5 gives 20 * 1000^0.5, about 632 Hz.
    EXPECT_EQ (vesk::curveClickFrequencyText (0.0f), "20 Hz");
    EXPECT_EQ (vesk::curveClickFrequencyText (1.0f), "20.00 kHz");
    EXPECT_EQ (vesk::curveClickFrequencyText (0.5f), "632 Hz");

    // Each step puts its two nodes 0.002 apart around x, clamped inside the lane: 0.5 gives 0.499
    // and 0.501, while 0.0005 and 0 give 0.001 and 0.003, and 0.9995 gives 0.997 and 0.999.
    for (const auto& [x, a, b] : { std::tuple { 0.0005f, 0.001f, 0.003f }, std::tuple { 0.9995f, 0.997f, 0.999f }, std::tuple { 0.5f, 0.499f, 0.501f }, std::tuple { 0.0f, 0.001f, 0.003f } })
    {
        const auto [pa, pb] = vesk::stepNodePositions (x);
        EXPECT_NEAR (pa, a, 1.0e-6f) << x;
        EXPECT_NEAR (pb, b, 1.0e-6f) << x;
    }
}

TEST_F (CurveCommandFixture, EachCommandChangesTheLaneAndTakesItsUndoEntries)
{
    // Used for the ramp-up generator: the start is below a point near the end.
    const auto increasing = [] (CurveCommandFixture&, const Table&, const Table& after)
    { EXPECT_LT (after[0], after[120]); };
    const auto unchanged = [] (CurveCommandFixture&, const Table& before, const Table& after)
    { EXPECT_EQ (before, after); };

    const CommandCase cases[] = {
        { "flatten brush", canvasViewFeedback, false, curveCommandFlatten, 1, [] (auto&, auto&, const Table& after)
          { EXPECT_TRUE (isFlatAt (after, 0.3f)); } },
        { "flatten nodes", canvasViewPan, true, curveCommandFlatten, 1, [] (CurveCommandFixture& f, auto&, const Table& after)
          {
              // The click's y of 0.3 becomes the flat level; in NODES mode the four nodes stay and
              // node 1 keeps x 0.3.
              EXPECT_TRUE (isFlatAt (after, 0.3f));
              EXPECT_EQ (f.nodes().size(), 4u); // nodes keep their x
              EXPECT_FLOAT_EQ (f.nodes()[1].x, 0.3f);
          } },
        { "reset lane", canvasViewLevel, false, curveCommandResetLane, 1, [] (CurveCommandFixture& f, const Table& generated, const Table& after)
          {
              // The preparation generated a ramp, so reset must differ from it and equal the lane
              // from before that ramp.
              EXPECT_NE (after, generated);
              EXPECT_EQ (after, f.beforePreparation);
          } },
        { "edit node opens a dialog only", canvasViewPan, true, curveCommandEditNode, 0, unchanged },
        { "save shape", canvasViewFeedback, false, curveCommandSaveShape, 0, unchanged },
        { "clear morph", canvasViewFeedback, false, curveCommandClearMorph, 1, [] (CurveCommandFixture& f, auto&, auto&)
          { EXPECT_FALSE (f.model().hasMorphTarget (f.lane())); } },
        { "step in nodes", canvasViewPan, true, curveCommandStep, 1, [] (CurveCommandFixture& f, auto&, auto&)
          {
              // A step at x 0.8 falls between nodes at 0.6 and 1, so its nodes at 0.799 and 0.801
              // become indices 3 and 4 of six; the right one takes the click's y of 0.3.
              const auto n = f.nodes();
              ASSERT_EQ (n.size(), 6u);
              EXPECT_NEAR (n[3].x, 0.799f, 1.0e-5f);
              EXPECT_NEAR (n[4].x, 0.801f, 1.0e-5f);
              EXPECT_NEAR (n[4].y, 0.3f, 1.0e-5f);
          } },
        { "straighten a curved segment", canvasViewPan, true, curveCommandStraightenSegment, 1, [] (CurveCommandFixture& f, auto&, auto&)
          { EXPECT_TRUE (f.model().isSegmentStraight (f.lane(), 1)); } },
        { "straighten all with a curved segment", canvasViewPan, true, curveCommandStraightenAll, 1, [] (CurveCommandFixture& f, auto&, auto&)
          {
              // Four nodes make segments 0, 1 and 2; only segment 1 was curved to begin with.
              for (int i = 0; i < 3; ++i)
                  EXPECT_TRUE (f.model().isSegmentStraight (f.lane(), i)) << i;
          } },
        { "generate ramp up on the Speed lane", canvasViewSpeed, false, curveCommandGenerate + 0, 1, increasing },
        { "generate on the Delay lane", canvasViewDelay, false, curveCommandGenerate + 0, 1, increasing },
        { "transform invert", canvasViewFeedback, false, curveCommandTransform + 0, 1, [] (auto&, const Table& before, const Table& after)
          {
              // Invert maps each value y to 1 - y.
              for (size_t i = 0; i < 128; ++i)
                  EXPECT_NEAR (after[i], 1.0f - before[i], 1.0e-5f) << i;
          } },
        { "transform reverse", canvasViewLevel, false, curveCommandTransform + 1, 1, [] (CurveCommandFixture& f, const Table& before, const Table& after)
          {
              // Reversing twice restores every point but the last; the undo inside the check
              // removes only the second reverse, leaving one entry for the loop's undo to take
              // back the first.
              EXPECT_NE (after, before);
              f.run (curveCommandTransform + 1, f.ctxAt (0.5f, 0.5f));
              const auto twice = f.lanes();
              // (the last point: the active ramp generator drew the wrap, the detached table holds 1)
              for (size_t i = 0; i < 127; ++i)
                  EXPECT_NEAR (twice[i], before[i], 1.0e-5f) << i;
              f.canvas.undo();
          } },
        { "follow spectrum of a silent input", canvasViewMod, false, curveCommandFollowSpectrum, 0, unchanged },
        { "recall of a missing shape", canvasViewFeedback, false, curveCommandRecallShape + 0, 0, unchanged },
        { "an unknown id", canvasViewFeedback, false, 99, 0, unchanged },
    };

    // Cases share the fixture, so each one's show() rebuilds the view, the nodes and the undo
    // state.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        show (c.view, c.nodes);

        // Clear morph needs a morph target to clear, captured before beforePreparation and before
        // the undo reset.
        if (c.id == curveCommandClearMorph)
        {
            model().captureMorphTarget (lane());
            ASSERT_TRUE (model().hasMorphTarget (lane()));
        }

        beforePreparation = lanes();

        // Reset and reverse both need a lane that is not at its starting shape, so a ramp is
        // generated first.
        if (c.id == curveCommandResetLane || c.id == curveCommandTransform + 1)
            run (curveCommandGenerate + 0, ctxAt (0.5f, 0.5f)); // something to reset or to reverse

        if (c.id == curveCommandStraightenSegment || c.id == curveCommandStraightenAll)
        {
            // Precondition: the curvature show() gave segment 1 is still there, so the straighten
            // commands have work to do.
            ASSERT_FALSE (model().isSegmentStraight (lane(), 1));
        }

        resetUndo();
        const auto before = lanes();
        // Every case clicks at x 0.8, y 0.3, naming node 1 and segment 1 only in NODES mode; the
        // only shape listed is "Missing", so recall index 0 finds no file.
        run (c.id, ctxAt (0.8f, 0.3f, c.nodes ? 1 : -1, c.nodes ? 1 : -1), { "Missing" });
        EXPECT_EQ (undoDepth(), c.undoDelta);
        c.check (*this, before, lanes());

        // One undo takes back the whole command.
        if (c.undoDelta == 1)
        {
            canvas.undo();
            EXPECT_EQ (lanes(), before);
        }

        // Closes the dialog that the edit-node case opened, so no window carries into the next
        // case.
        canvas.closeEditNodeDialog();
    }
}

TEST_F (CurveCommandFixture, UndoRedoAndSaveShapeTakeNoSnapshot)
{
    show (canvasViewFeedback, false);
    run (curveCommandTransform + 0, ctxAt (0.5f, 0.5f));
    const auto inverted = lanes();
    EXPECT_EQ (undoDepth(), 1);

    // Undo and redo run as commands too: undo leaves no undo entry and one redo entry, and redo
    // puts the inverted lane back without taking a new snapshot.
    run (curveCommandUndo, ctxAt (0.5f, 0.5f));
    EXPECT_EQ (undoDepth(), 0);
    EXPECT_EQ (processor.laneDocument().getUndoHistory().getNumRedoEntries(), 1);
    run (curveCommandRedo, ctxAt (0.5f, 0.5f));
    EXPECT_EQ (lanes(), inverted);
    EXPECT_EQ (undoDepth(), 1);

    // Save as shape hands the raw lane (no tilt and curve) to the save dialog.
    show (canvasViewDelay, false);
    // A non-zero tilt makes the raw and the shown Delay lane differ, so the comparison below can
    // tell them apart.
    setParameter ("tilt", 0.5f);
    int calls = 0;
    Table saved {};
    // The callback gets a pointer to 128 values; they are copied here because the pointer's
    // lifetime after the call is not shown.
    canvas.onSaveShape = [&] (float* values, int count)
    {
        ++calls;
        ASSERT_EQ (count, 128);
        std::copy (values, values + 128, saved.begin());
    };
    run (curveCommandSaveShape, ctxAt (0.5f, 0.5f));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (saved, lanes (true));
    EXPECT_NE (saved, lanes (false));
    EXPECT_EQ (undoDepth(), 0);
}

TEST_F (CurveCommandFixture, StepAtTheEdgesInBrushModeAndOnAFullOrTightCurve)
{
    // In BRUSH mode the step switches the lane to NODES and keeps its shape (the fitted nodes)
    // left and right of the step.
    show (canvasViewFeedback, false);
    // A generated sine gives BRUSH mode a shape for the step to fit nodes to.
    run (curveCommandGenerate + 3, ctxAt (0.5f, 0.5f));
    resetUndo();
    // x 0.0005 clamps the step nodes to 0.001 and 0.003; the step also switches the lane and the
    // canvas's own flag to NODES.
    run (curveCommandStep, ctxAt (0.0005f, 0.9f));
    EXPECT_TRUE (model().isNodesMode (lane()));
    EXPECT_TRUE (vesk::test::CanvasAccess::nodesMode (canvas));
    EXPECT_EQ (undoDepth(), 1);
    auto stepped = nodes();
    // After the undo the lane is back in BRUSH; switching it to NODES directly yields the fit the
    // step started from, so the stepped nodes minus the two at indices 1 and 2 must equal that
    // fit.
    canvas.undo();
    EXPECT_FALSE (model().isNodesMode (lane()));
    model().setNodesMode (lane(), true);
    const auto fitted = nodes();
    ASSERT_EQ (stepped.size(), fitted.size() + 2);
    EXPECT_NEAR (stepped[1].x, 0.001f, 1.0e-6f);
    EXPECT_NEAR (stepped[1].y, fitted[0].y, 0.01f);
    EXPECT_NEAR (stepped[2].x, 0.003f, 1.0e-6f);
    EXPECT_NEAR (stepped[2].y, 0.9f, 1.0e-6f);
    stepped.erase (stepped.begin() + 1, stepped.begin() + 3);
    EXPECT_EQ (stepped, fitted);

    show (canvasViewPan, true);
    // At x 0.9995 the step nodes clamp to 0.997 and 0.999, indices 3 and 4 of six, the right one
    // at the click's y of 0.2.
    run (curveCommandStep, ctxAt (0.9995f, 0.2f));
    {
        const auto n = nodes();
        ASSERT_EQ (n.size(), 6u);
        EXPECT_NEAR (n[3].x, 0.997f, 1.0e-6f);
        EXPECT_NEAR (n[4].x, 0.999f, 1.0e-6f);
        EXPECT_NEAR (n[4].y, 0.2f, 1.0e-6f);
    }

    // A node 0.002 right of the first leaves no room for the step's right node: the model refuses
    // it, the left one goes in, and the one snapshot covers both.
    show (canvasViewPan, true);
    // The step at 0.3005 wants nodes at 0.2995 and 0.3015; the right one would sit between 0.3 and
    // 0.302 and is refused, so the count grows by one and no node carries the click's y of 0.9.
    model().insertNode (lane(), 0.302f, 0.5f);
    resetUndo();
    const auto before = nodes();
    run (curveCommandStep, ctxAt (0.3005f, 0.9f));
    EXPECT_EQ (undoDepth(), 1);
    EXPECT_EQ (nodes().size(), before.size() + 1);
    for (const auto& n : nodes())
        EXPECT_NE (n.y, 0.9f);
    canvas.undo();
    EXPECT_EQ (nodes(), before);

    // A full curve takes no node, and a refused step leaves no undo entry, on the Delay lane
    // (whose tilt and curve the edit bakes) as on the others.
    for (const int v : { canvasViewPan, canvasViewDelay })
    {
        show (v, true);
        // Inserts from x 0.62 in steps of 0.015 until the curve holds maxCurveNodes, so the step
        // has no room for even one node.
        for (int i = 0; model().getNodeCount (lane()) < vesk::maxCurveNodes; ++i)
            model().insertNode (lane(), 0.62f + 0.015f * (float) i, 0.5f);
        setParameter ("tilt", 0.5f);
        resetUndo();
        const auto full = nodes();
        const auto table = lanes();
        run (curveCommandStep, ctxAt (0.1f, 0.9f));
        EXPECT_EQ (nodes(), full);
        EXPECT_EQ (lanes(), table);
        EXPECT_EQ (undoDepth(), 0);
        // On the Delay view an edit would bake tilt into the lane; a refused step leaves the tilt
        // untouched.
        EXPECT_NEAR (parameter ("tilt"), 0.5f, 1.0e-6f);
    }
}

TEST_F (CurveCommandFixture, FollowSpectrumNeedsAnInputAboveTheFloor)
{
    // Counts amber pixels in a 300 by 12 band from 18 to 30 px below the plot's top around its
    // centre; more than 20 means the notice is drawn.
    const auto notice = [this]
    {
        // The notice is drawn in the status line over the plot, in amber.
        juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
        juce::Graphics g (image);
        canvas.paintEntireComponent (g, true);
        const auto P = vesk::test::CanvasAccess::lanePlotBounds (canvas);
        int amber = 0;

        for (int x = (int) P.getCentreX() - 150; x < (int) P.getCentreX() + 150; ++x)
            for (int y = (int) P.getY() + 18; y < (int) P.getY() + 30; ++y)
                if (const auto c = image.getPixelAt (x, y); c.getRed() > 180 && c.getGreen() > 130 && c.getGreen() < 190 && c.getBlue() < 120)
                    ++amber;

        return amber > 20;
    };

    // The canvas reads time from this lambda, so moving ms moves the notice's clock without
    // waiting.
    juce::uint32 ms = 5000;
    vesk::test::CanvasAccess::clock (canvas) = [&ms]
    { return ms; };

    // Silence: on the Delay lane (tilt and curve active) and another lane nothing changes, no entry
    // is taken, and the status line says why for three seconds.
    for (const int v : { canvasViewDelay, canvasViewMod })
    {
        SCOPED_TRACE (v);
        show (v, false);
        const auto before = lanes();
        const float tilt = parameter ("tilt");
        ASSERT_FALSE (notice());

        run (curveCommandFollowSpectrum, ctxAt (0.5f, 0.5f));
        EXPECT_EQ (lanes(), before);
        EXPECT_EQ (undoDepth(), 0);
        EXPECT_EQ (parameter ("tilt"), tilt);
        EXPECT_TRUE (canvas.isStatusNoticeShowing());
        EXPECT_TRUE (notice());

        // Moving the clock just past statusNoticeMs hides the notice; nothing is repainted in
        // between, so it is the time check alone that hides it.
        ms += VeskCanvas::statusNoticeMs + 10;
        EXPECT_FALSE (canvas.isStatusNoticeShowing());
        EXPECT_FALSE (notice());
    }

    // AUTO-SHAPE goes the same way.
    show (canvasViewDelay, false);
    const auto before = lanes();
    // Calling followInputSpectrum directly behaves like the command; the clock is then moved so
    // this notice has expired before the signal part.
    canvas.followInputSpectrum (vesk::Lane::delay);
    EXPECT_EQ (lanes(), before);
    EXPECT_EQ (undoDepth(), 0);
    EXPECT_TRUE (canvas.isStatusNoticeShowing());
    ms += VeskCanvas::statusNoticeMs + 10;

    // With a signal at the input the lane follows its spectrum, in one undo entry.
    processor.audioControls().editorOpened();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // A fixed seed makes the noise the same every run: 60 blocks of 512 samples, about 0.7 s at
    // 44.1 kHz, in the range of plus or minus 0.25.
    juce::Random random (7);

    for (int block = 0; block < 60; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));

        processor.processBlock (buffer, midi);
    }

    processor.audioControls().editorClosed();
    run (curveCommandFollowSpectrum, ctxAt (0.5f, 0.5f));
    EXPECT_NE (lanes(), before);
    EXPECT_EQ (undoDepth(), 1);
    EXPECT_FALSE (canvas.isStatusNoticeShowing());
    canvas.undo();
    EXPECT_EQ (lanes(), before);
}

TEST_F (CurveCommandFixture, TheStatusNoticeStandsOutFromThePlotInEverySkin)
{
    juce::uint32 ms = 5000;
    vesk::test::CanvasAccess::clock (canvas) = [&ms]
    { return ms; };
    show (canvasViewDelay, false);

    // Each skin gets its own palette object, so the canvas draws its cached images again; the
    // clock moves on per skin, so each render without the notice starts clean.
    forEachSkin ([&] (int)
                 {
                     const auto without = render();
                     ASSERT_FALSE (canvas.followInputSpectrum (vesk::Lane::delay));
                     const auto with = render();
                     ms += VeskCanvas::statusNoticeMs + 10;

                     // The text's strongest pixel against the plot behind it.
                     const auto P = vesk::test::CanvasAccess::lanePlotBounds (canvas);
                     // The strongest pixel difference between the two renders, in the notice's
                     // band, must reach a contrast of at least 3.0.
                     EXPECT_GE (vesk::test::strongestContrast (with, without, { (int) P.getCentreX() - 150, (int) P.getY() + 18, 300, 12 }), 3.0);
                 });
}

TEST_F (CurveCommandFixture, StraightenCommandsSkipWhatIsStraightAlready)
{
    show (canvasViewPan, true);
    model().straightenSegment (lane(), 0);
    resetUndo();
    // Three no-op requests: segment 0, already straight; no segment; and segment 7, which does not
    // exist. None takes an undo entry.
    run (curveCommandStraightenSegment, ctxAt (0.1f, 0.5f, -1, 0)); // segment 0 is straight
    run (curveCommandStraightenSegment, ctxAt (0.1f, 0.5f, -1, -1));
    run (curveCommandStraightenSegment, ctxAt (0.1f, 0.5f, -1, 7)); // no such segment
    EXPECT_EQ (undoDepth(), 0);

    model().straightenAllSegments (lane());
    resetUndo();
    run (curveCommandStraightenAll, ctxAt (0.1f, 0.5f));
    EXPECT_EQ (undoDepth(), 0);

    // A node curve of fewer than two nodes has nothing to straighten, so no entry either.
    show (canvasViewFeedback, false);
    // Clears the node list straight through the state, which leaves fewer than two nodes and so no
    // segments.
    model().getState().nodeCurves[(size_t) lane()].clear();
    ASSERT_LT (model().getNodeCount (lane()), 2);
    run (curveCommandStraightenAll, ctxAt (0.1f, 0.5f));
    EXPECT_EQ (undoDepth(), 0);
}

TEST_F (CurveCommandFixture, RandomTwiceGivesTwoDifferentLanes)
{
    show (canvasViewFeedback, false);
    // Generator 6 gives a different lane on each run, and each run takes its own entry.
    run (curveCommandGenerate + 6, ctxAt (0.5f, 0.5f));
    const auto first = lanes();
    run (curveCommandGenerate + 6, ctxAt (0.5f, 0.5f));
    EXPECT_NE (lanes(), first);
    EXPECT_EQ (undoDepth(), 2);
}

TEST_F (CurveCommandFixture, ShapeRecallTakesOneUndoForTableTiltAndCurve)
{
    Table bump {};
    for (size_t i = 0; i < 128; ++i)
        bump[i] = 0.2f + 0.6f * std::sin ((float) i / 127.0f * 3.14159265f);
    // The shape is saved with tilt 0.4 and curve 2.0; index 1 of the list below names it, index 0
    // is a missing file.
    ASSERT_TRUE (vesk::saveShapeFile ("Bump", bump.data(), 128, 0.4f, 2.0f));
    const juce::StringArray names { "Missing", "Bump" };

    // On the Delay view the shape's tilt and curve are written too, without a gesture, so the
    // snapshot taken first is the only undo entry.
    show (canvasViewDelay, false);
    // Set before the undo reset, so these values are the baseline and not entries of their own.
    setParameter ("tilt", -0.2f);
    setParameter ("curve", 1.0f);
    resetUndo();
    const auto before = lanes (true);
    run (curveCommandRecallShape + 1, ctxAt (0.5f, 0.5f), names);
    EXPECT_NEAR (parameter ("tilt"), 0.4f, 0.002f);
    EXPECT_NEAR (parameter ("curve"), 2.0f, 0.002f);
    for (size_t i = 0; i < 128; ++i)
        EXPECT_NEAR (lanes (true)[i], bump[i], 1.0e-4f) << i;
    EXPECT_EQ (undoDepth(), 1);

    canvas.undo();
    EXPECT_NEAR (parameter ("tilt"), -0.2f, 0.002f);
    EXPECT_NEAR (parameter ("curve"), 1.0f, 0.002f);
    EXPECT_EQ (lanes (true), before);
    EXPECT_EQ (undoDepth(), 0);

    // On another view the knobs stay; a missing shape or an index past the list does nothing.
    show (canvasViewFeedback, false);
    // Off the Delay view only the table changes; tilt stays at -0.2 and the recall is the one new
    // entry.
    run (curveCommandRecallShape + 1, ctxAt (0.5f, 0.5f), names);
    EXPECT_NEAR (parameter ("tilt"), -0.2f, 0.002f);
    EXPECT_NEAR (lanes()[64], bump[64], 1.0e-4f);
    EXPECT_EQ (undoDepth(), 1);
    run (curveCommandRecallShape + 0, ctxAt (0.5f, 0.5f), names);
    // Index 2 is past the end of the two names; like the missing shape it changes nothing and adds
    // no entry.
    run (curveCommandRecallShape + 2, ctxAt (0.5f, 0.5f), names);
    EXPECT_EQ (undoDepth(), 1);
}

TEST_F (CurveCommandFixture, FlattenOnTheTiltedDelayLaneIsFlatOnScreenAndUndoesAtOnce)
{
    show (canvasViewDelay, true);
    setParameter ("tilt", 0.6f);
    setParameter ("curve", 2.0f);
    resetUndo();
    const auto shown = lanes();
    const auto raw = lanes (true);
    ASSERT_FALSE (isFlatAt (shown, 0.4f, 0.01f));

    // Flatten at y 0.4 on the tilted, curved Delay lane sets tilt to 0 and curve to 1 as well, so
    // the shown lane is flat, all in one entry that undo reverses together with the raw table.
    run (curveCommandFlatten, ctxAt (0.5f, 0.4f));
    EXPECT_TRUE (isFlatAt (lanes(), 0.4f, 1.0e-3f));
    EXPECT_NEAR (parameter ("tilt"), 0.0f, 0.002f);
    EXPECT_NEAR (parameter ("curve"), 1.0f, 0.002f);
    EXPECT_EQ (undoDepth(), 1);

    canvas.undo();
    EXPECT_NEAR (parameter ("tilt"), 0.6f, 0.002f);
    EXPECT_NEAR (parameter ("curve"), 2.0f, 0.002f);
    EXPECT_EQ (lanes (true), raw);
    for (size_t i = 0; i < 128; ++i)
        EXPECT_NEAR (lanes()[i], shown[i], 1.0e-5f) << i;
}

TEST_F (CurveCommandFixture, RightClickOnThePlotDescribesTheClick)
{
    show (canvasViewPan, true);
    int calls = 0;
    VeskCanvas::CurveCtx seen;
    canvas.onCurvePanel = [&] (const VeskCanvas::CurveCtx& ctx)
    {
        ++calls;
        seen = ctx;
    };

    const auto& plot = vesk::test::CanvasAccess::lanePlotBounds (canvas);
    // Screen point of node 1, which show() placed at 0.3, 0.25.
    const P onNode = canvas.nodeToScreen (0.3f, 0.25f);
    canvas.mouseDown (mouseAt (canvas, onNode, juce::ModifierKeys::rightButtonModifier));
    ASSERT_EQ (calls, 1);
    EXPECT_EQ (seen.lane, vesk::Lane::pan);
    EXPECT_EQ (seen.nodeIndex, 1);
    EXPECT_NEAR (seen.x, 0.3f, 0.002f);
    EXPECT_NEAR (seen.y, 0.25f, 0.002f);
    EXPECT_EQ (seen.laneTitle, "PAN");
    EXPECT_EQ (seen.valueText, canvas.valueText (seen.y));
    EXPECT_EQ (seen.freqText, vesk::curveClickFrequencyText (seen.x));
    // The context carries the model's curve version, so whoever reads it later can tell whether
    // the curve changed since the click.
    EXPECT_EQ (seen.curveRevision, processor.laneDocument().getLaneModel().getCurveVersion());
    EXPECT_EQ (seen.screenPos, canvas.localPointToGlobal (onNode).roundToInt());
    EXPECT_EQ (undoDepth(), 0);
    EXPECT_EQ (model().getNodeCount (lane()), 4); // nothing inserted or dragged

    // The segment under a click between nodes; nothing at all outside the plot or without a listener.
    const P onSegment { plot.getX() + 0.45f * plot.getWidth(), vesk::valueToScreenY (model().evaluateLaneNodes (lane(), 0.45f), plot) };
    canvas.mouseDown (mouseAt (canvas, onSegment, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (seen.nodeIndex, -1);
    EXPECT_EQ (seen.segmentIndex, 1);

    // Six pixels left of the plot nothing reaches the listener; the call count stays at 2 from the
    // two clicks above.
    canvas.mouseDown (mouseAt (canvas, { plot.getX() - 6.0f, plot.getCentreY() }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (calls, 2);
    canvas.onCurvePanel = nullptr;
    canvas.mouseDown (mouseAt (canvas, plot.getCentre(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (calls, 2);

    // In BRUSH mode no node or segment is named.
    show (canvasViewFeedback, false);
    canvas.onCurvePanel = [&] (const VeskCanvas::CurveCtx& ctx)
    { seen = ctx; };
    // The plot bounds from the Pan view are reused here, so this click assumes the plot keeps its
    // place across views.
    canvas.mouseDown (mouseAt (canvas, plot.getCentre(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (seen.nodeIndex, -1);
    EXPECT_EQ (seen.segmentIndex, -1);
    EXPECT_EQ (seen.laneTitle, "FEEDBACK");
}

//==============================================================================
TEST (EditNodeConversion, ValuesInTheLaneUnitsBothWays)
{
    struct Case
    {
        int view;
        float y;
        const char* text;
        const char* label;
    };

    // Unit mappings traced: Pan and L/R show y * 200 - 100 (0.25 gives -50, 0.75 gives 50), Width
    // y * 200 (0.5 gives 100), Rate y * 4 - 2 (0.75 gives 1.00), and the percentages y * 100; the
    // EQ view carries the Shimmer label.
    const Case cases[] = {
        { canvasViewFeedback, 0.25f, "25", "Feedback (%)" },
        { canvasViewPan, 0.25f, "-50", "Pan (-100..100)" },
        { canvasViewLevel, 1.0f, "100", "Level (%)" },
        { canvasViewShimmer, 0.5f, "50", "Shimmer (%)" },
        { canvasViewMod, 0.1f, "10", "Mod depth (%)" },
        { canvasViewLr, 0.75f, "50", "L/R (-R..+L)" },
        { canvasViewWidth, 0.5f, "100", "Width (0..200%, 100=1x)" },
        { canvasViewSpeed, 0.75f, "1.00", "Rate (-2..+2, +1=fwd, 0=STOP)" },
        { canvasViewSpeed, 0.0f, "-2.00", "Rate (-2..+2, +1=fwd, 0=STOP)" },
        { canvasViewEq, 0.3f, "30", "Shimmer (%)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (vesk::editNodeValueText (c.view, c.y, 0.0f), c.text);
        EXPECT_EQ (vesk::editNodeValueLabel (c.view), c.label);
        // Each text parsed back must land on the same y, so the text and its parse are inverses
        // for these values.
        EXPECT_NEAR (vesk::editNodeValueFromNumber (c.view, vesk::editNodeNumber (c.text), 0.0f), c.y, 1.0e-6f);
    }

    // Delay: ms at the node, and a typed time over the full delay time.
    EXPECT_EQ (vesk::editNodeValueText (canvasViewDelay, 0.5f, 249.6f), "250");
    EXPECT_EQ (vesk::editNodeValueLabel (canvasViewDelay), "Delay (ms)");
    EXPECT_NEAR (vesk::editNodeValueFromNumber (canvasViewDelay, 250.0, 500.0f), 0.5f, 1.0e-6f);
    EXPECT_EQ (vesk::editNodeValueFromNumber (canvasViewDelay, 250.0, 0.0f), 0.0f);

    // Frequencies: round(f) out, clamped to 20..20000 back; text that is no number reads as 0.
    EXPECT_EQ (vesk::editNodeFrequencyText (0.0f), "20");
    EXPECT_EQ (vesk::editNodeFrequencyText (1.0f), "20000");
    EXPECT_EQ (vesk::editNodeFrequencyText (0.5f), "632");
    EXPECT_NEAR (vesk::editNodeFrequencyToX (632.456), 0.5f, 1.0e-4f);
    // Frequencies clamp to 20..20000 before mapping, so 5 Hz gives x 0 and 96 kHz gives x 1.
    EXPECT_EQ (vesk::editNodeFrequencyToX (5.0), 0.0f);
    EXPECT_EQ (vesk::editNodeFrequencyToX (96000.0), 1.0f);
    EXPECT_EQ (vesk::editNodeNumber ("abc"), 0.0);
    EXPECT_EQ (vesk::editNodeNumber (" 12.5 "), 12.5);
    EXPECT_EQ (vesk::editNodeFrequencyToX (vesk::editNodeNumber ("")), 0.0f);
}

TEST_F (CurveCommandFixture, EditNodeDialogSetsTheNodeAndCancelOrTeardownChangeNothing)
{
    // The modal callback comes through the message loop.
    const auto pumpUntilClosed = [this]
    {
        // Pumps in 10 ms slices, at most 200 of them, until the dialog is gone, then 20 ms more so
        // the modal callback's work finishes.
        for (int i = 0; i < 200 && canvas.getEditNodeDialog() != nullptr; ++i)
            vesk::test::pumpMessages (10);
        vesk::test::pumpMessages (20);
    };
    show (canvasViewWidth, true);

    // Node 1 sits at y 0.25, which on the Width view reads "50"; opening the dialog takes no
    // entry.
    run (curveCommandEditNode, ctxAt (0.3f, 0.25f, 1));
    auto* window = canvas.getEditNodeDialog();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTextEditorContents ("freq"), vesk::editNodeFrequencyText (0.3f));
    EXPECT_EQ (window->getTextEditorContents ("val"), "50");
    EXPECT_EQ (undoDepth(), 0);

    // "100" on the Width view maps back to y 0.5 and 1000 Hz to frequencyToNormX (1000); a result
    // of 1 applies both in one entry.
    window->getTextEditor ("freq")->setText ("1000");
    window->getTextEditor ("val")->setText ("100");
    window->exitModalState (1);
    pumpUntilClosed();
    EXPECT_EQ (canvas.getEditNodeDialog(), nullptr);
    EXPECT_NEAR (nodes()[1].x, vesk::frequencyToNormX (1000.0f), 1.0e-5f);
    EXPECT_NEAR (nodes()[1].y, 0.5f, 1.0e-6f);
    EXPECT_EQ (undoDepth(), 1);

    // Cancel, a node gone meanwhile, and closing with the editor apply nothing.
    for (const int variant : { 0, 1, 2 })
    {
        SCOPED_TRACE (variant);
        resetUndo();
        const auto kept = nodes();
        // The last node's index, so that deleting node 1 in the second variant leaves that index
        // past the end of the list.
        run (curveCommandEditNode, ctxAt (0.6f, 0.75f, (int) kept.size() - 1)); // the last node
        window = canvas.getEditNodeDialog();
        ASSERT_NE (window, nullptr);
        window->getTextEditor ("val")->setText ("0");

        if (variant == 0)
            window->exitModalState (0);
        else if (variant == 1)
        {
            // The direct model delete takes no entry, so the expected depth of 0 also shows the
            // dialog applied nothing.
            model().deleteNode (lane(), 1);
            window->exitModalState (1);
        }
        else
            canvas.closeEditNodeDialog();

        pumpUntilClosed();
        EXPECT_EQ (canvas.getEditNodeDialog(), nullptr);
        EXPECT_EQ (undoDepth(), 0);

        // The node list changed by the delete in variant 1, so only the other variants can compare
        // it.
        if (variant != 1)
        {
            EXPECT_EQ (nodes(), kept);
        }
    }

    // No dialog for a click away from any node.
    run (curveCommandEditNode, ctxAt (0.6f, 0.75f, -1));
    EXPECT_EQ (canvas.getEditNodeDialog(), nullptr);
}

namespace
{
/** Records every font a paint selects. */
struct FontRecordingContext : juce::LowLevelGraphicsSoftwareRenderer
{
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // Keeps every font selected during the paint, then hands it on so the rendering is unchanged.
    void setFont (const juce::Font& f) override
    {
        fonts.add (f);
        LowLevelGraphicsSoftwareRenderer::setFont (f);
    }

    juce::Array<juce::Font> fonts;
};
} // namespace

TEST (EditNodeDialogLook, TitleMessageLabelsFieldsAndButtonsUseTheEmbeddedFont)
{
    // A full editor window, unlike the canvas-only fixture, so the dialog gets the editor's look
    // and feel.
    vesk::test::EditorFixture f;
    auto& canvas = f.content().canvas;
    canvas.setView (canvasViewPan);
    vesk::test::CanvasAccess::nodesMode (canvas) = true;
    canvas.applyLaneEditMode();
    VeskCanvas::CurveCtx ctx;
    ctx.nodeIndex = 0;
    ctx.lane = canvas.shownLane();
    canvas.performCurveCommand (curveCommandEditNode, ctx, {});
    auto* window = canvas.getEditNodeDialog();
    ASSERT_NE (window, nullptr);

    juce::Image image (juce::Image::ARGB, window->getWidth(), window->getHeight(), true);
    FontRecordingContext context (image);
    {
        juce::Graphics g (context);
        window->paintEntireComponent (g, true);
    }

    // Title, message, two labels, two fields and two buttons.
    ASSERT_GE (context.fonts.size(), 8);
    bool bold = false, regular = false;

    // Every font must resolve to the embedded typeface, with at least one SemiBold and one Regular
    // among them.
    for (const auto& font : context.fonts)
    {
        auto typeface = font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "IBM Plex Sans");
        bold = bold || typeface->getStyle() == "SemiBold";
        regular = regular || typeface->getStyle() == "Regular";
    }

    EXPECT_TRUE (bold);
    EXPECT_TRUE (regular);
    canvas.closeEditNodeDialog();
}

// Writes the Edit Node dialog in a light and a dark skin into $VESK_IMAGE_DIR, for looking at it (the
// test_images target; no CTest entry).
TEST (EditNodeDialogLook, ImageToolWritesTheDialog)
{
    const auto folder = vesk::test::imageFolderFromEnvironment();

    // With no image folder set in the environment the test skips instead of failing.
    if (folder == juce::File())
        GTEST_SKIP() << "VESK_IMAGE_DIR names no folder";

    for (int skin : { 0, 1 })
    {
        vesk::test::EditorFixture f;
        auto& content = f.content();
        content.skinId = skin;
        content.applySkin();
        auto& canvas = content.canvas;
        canvas.setView (canvasViewSpeed);
        vesk::test::CanvasAccess::nodesMode (canvas) = true;
        canvas.applyLaneEditMode();
        VeskCanvas::CurveCtx ctx;
        ctx.nodeIndex = 1;
        ctx.lane = canvas.shownLane();
        canvas.performCurveCommand (curveCommandEditNode, ctx, {});
        auto* window = canvas.getEditNodeDialog();
        ASSERT_NE (window, nullptr);

        // Snapshots at scale 1 and 2 go to files named like edit-node-skin0-x1.png.
        for (float scale : { 1.0f, 2.0f })
        {
            const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, scale);
            const auto file = folder.getChildFile ("edit-node-skin" + juce::String (skin) + "-x" + juce::String ((int) scale) + ".png");
            ASSERT_TRUE (vesk::test::writePng (image, file));
        }

        canvas.closeEditNodeDialog();
    }
}
