// Lane gestures that change nothing mark nothing: the lane stays as it was (drawn or not, so SET B
// stays as it was too) and no undo entry is left.

#include "CanvasInputFixture.h"
#include "model/UndoHistory.h"
#include "support/CanvasAccess.h"

using namespace canvastest;

namespace
{
using Access = vesk::test::CanvasAccess;

/** The lane of view v reset to its default (undrawn, flat), in NODES or BRUSH mode, painted once. */
void showDefaultLane (CanvasInputFixture& f, int v, bool nodes)
{
    // Resetting leaves the lane undrawn and at its default. Painting then gives the plot its
    // bounds, and undo is cleared so the setup never counts.
    f.canvas.setView (v);
    f.processor.laneDocument().getLaneModel().resetLane (f.lane());
    Access::nodesMode (f.canvas) = nodes;
    f.canvas.applyLaneEditMode();
    Access::selectedNode (f.canvas) = -1;
    f.paintOnce();
    f.resetUndo();
}

/** The lane of view v drawn flat at value, in BRUSH mode. */
void showFlatLane (CanvasInputFixture& f, int v, float value)
{
    showDefaultLane (f, v, false);
    float table[128];
    // All 128 entries get the same value, so the lane is drawn and flat. A value of 0 or 1 puts it
    // at the plot's bottom or top edge.
    std::fill (std::begin (table), std::end (table), value);
    f.processor.laneDocument().getLaneModel().setLaneTable (f.lane(), table);
    f.paintOnce();
    f.resetUndo();
}

P plotPoint (CanvasInputFixture& f, float x, float y)
{
    const auto plot = Access::lanePlotBounds (f.canvas);
    // x and y are fractions of the plot, with y counting down from its top. For example, x 0.45 on
    // a plot 400 wide starting at 20 gives 20 + 180 = 200.
    return { plot.getX() + x * plot.getWidth(), plot.getY() + y * plot.getHeight() };
}

vesk::CurveSnapshot snapshotOf (CanvasInputFixture& f)
{
    vesk::CurveSnapshot s;
    // This snapshot is what sameCurveState compares before and after a gesture.
    f.processor.laneDocument().getUndoHistory().captureCurveSnapshot (s);
    return s;
}

struct NoOpCase
{
    const char* name;
    std::function<void (CanvasInputFixture&)> setUp, gesture;
};
} // namespace

TEST_F (CanvasInputFixture, GesturesThatChangeNothingMarkNothingAndLeaveNoUndoEntry)
{
    const auto offsetUp = [] (CanvasInputFixture& f)
    {
        const auto p = plotPoint (f, 0.45f, 0.5f);
        // Each case using these starts at its limit in the drag's direction, so an 80 px ctrl-drag
        // must leave the lane unchanged.
        f.ctrlPressDragRelease (p, p + P (0, -80));
    };
    const auto offsetDown = [] (CanvasInputFixture& f)
    {
        const auto p = plotPoint (f, 0.45f, 0.5f);
        f.ctrlPressDragRelease (p, p + P (0, 80));
    };

    const NoOpCase cases[] = {
        { "Feedback at 100 % (as it starts), BRUSH, ctrl-drag up", [] (CanvasInputFixture& f) { showDefaultLane (f, 1, false); }, offsetUp },
        { "Feedback at 100 % (as it starts), NODES, ctrl-drag up", [] (CanvasInputFixture& f) { showDefaultLane (f, 1, true); }, offsetUp },
        { "Shimmer at 100 % (as it starts), ctrl-drag up", [] (CanvasInputFixture& f) { showDefaultLane (f, 4, false); }, offsetUp },
        { "Feedback drawn at 0 %, ctrl-drag down", [] (CanvasInputFixture& f) { showFlatLane (f, 1, 0.0f); }, offsetDown },
        { "Pan drawn at its top, ctrl-drag up", [] (CanvasInputFixture& f) { showFlatLane (f, 3, 1.0f); }, offsetUp },
        { "Delay drawn at its top, ctrl-drag up", [] (CanvasInputFixture& f) { showFlatLane (f, 0, 1.0f); }, offsetUp },
        { "Feedback at 100 %, ctrl-drag up past the plot and back down to it",
          [] (CanvasInputFixture& f) { showDefaultLane (f, 1, false); },
          [] (CanvasInputFixture& f)
          {
              // Goes 400 px up, far past the plot, then back to 6 px above the start. The release
              // is flagged as dragged because it ends away from the press.
              const auto p = plotPoint (f, 0.45f, 0.5f);
              f.press (p, CanvasInputFixture::ctrl());
              f.drag (p, p + P (0, -400), CanvasInputFixture::ctrl());
              f.drag (p + P (0, -400), p + P (0, -6), CanvasInputFixture::ctrl());
              f.canvas.mouseUp (mouseEvent (f.canvas, p + P (0, -6), p, CanvasInputFixture::ctrl(), 1, true));
          } },
        { "Feedback at 100 %, BRUSH, a stroke along its top",
          [] (CanvasInputFixture& f) { showDefaultLane (f, 1, false); },
          [] (CanvasInputFixture& f) { f.pressDragRelease (plotPoint (f, 0.2f, 0.0f) + P (0, -3), plotPoint (f, 0.6f, 0.0f) + P (0, -3)); } },
        { "Feedback at 100 %, NODES, the first node dragged up",
          [] (CanvasInputFixture& f) { showDefaultLane (f, 1, true); },
          [] (CanvasInputFixture& f)
          {
              // Fails the case if the default lane has fewer than two nodes, since node 0 is
              // dragged.
              ASSERT_GE (f.nodeCount(), 2);
              f.pressDragRelease (f.nodeOnScreen (0), f.nodeOnScreen (0) + P (0, -30));
          } },
    };

    // Each case sets up its own lane first, so the cases run one after another on one fixture.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.setUp (*this);
        const bool drawnBefore = processor.laneDocument().getLaneModel().isLaneDrawn (lane());
        // Drawn state and curve are taken after setUp, so only the gesture is judged.
        const auto before = snapshotOf (*this);

        c.gesture (*this);

        EXPECT_EQ (undoDepth(), 0);
        EXPECT_EQ (processor.laneDocument().getLaneModel().isLaneDrawn (lane()), drawnBefore);
        EXPECT_TRUE (vesk::sameCurveState (snapshotOf (*this), before));
        // The gesture must also end with no drag still in progress.
        EXPECT_EQ (Access::dragMode (canvas), dragModeNone);
    }
}

TEST_F (CanvasInputFixture, CtrlDragDownOnAnUntouchedFullLaneDrawsItAndOneUndoTakesItBack)
{
    showDefaultLane (*this, 1, false);
    ASSERT_FALSE (processor.laneDocument().getLaneModel().isLaneDrawn (lane()));
    const auto before = snapshotOf (*this);

    const auto p = plotPoint (*this, 0.45f, 0.5f);
    // A 40 px drag down lowers a full lane, which must draw it.
    ctrlPressDragRelease (p, p + P (0, 40));

    EXPECT_EQ (undoDepth(), 1);
    EXPECT_TRUE (processor.laneDocument().getLaneModel().isLaneDrawn (lane()));
    const auto* table = processor.laneDocument().getLaneModel().laneTable (lane());

    // Every entry must be below 0.96 and match entry 0 to within 1e-6, so the lane moved down as
    // one flat line.
    for (int i = 0; i < 128; ++i)
    {
        ASSERT_LT (table[i], 0.96f) << "index " << i;
        ASSERT_NEAR (table[i], table[0], 1.0e-6f) << "index " << i;
    }

    // One undo must restore both the undrawn state and the earlier snapshot.
    canvas.undo();
    EXPECT_FALSE (processor.laneDocument().getLaneModel().isLaneDrawn (lane()));
    EXPECT_TRUE (vesk::sameCurveState (snapshotOf (*this), before));
}
