/*
 * Tests how the lane canvas turns simulated mouse and key input into edits, driven through
 * CanvasInputFixture in screen coordinates. After each gesture they check the lane model, the undo
 * depth and the canvas drag mode. LaneShot records a lane's state before a gesture: its nodes,
 * node 1's slopes and a 128-sample rendered table. Checks then compare that record with a fresh
 * LaneShot taken afterwards. The large table-driven test runs every GestureCase on a freshly shown
 * lane, and the later tests cover snapping, undo, tilt baking, generator reshaping, flattening and
 * edits that must leave no undo entry.
 */
#include "CanvasInputFixture.h"
#include "support/CanvasAccess.h"

#include <array>

using namespace canvastest;

namespace
{
/** The shown lane before a gesture: nodes, node 1's slopes and the rendered table. */
struct LaneShot
{
    // Reads everything from the lane the fixture currently shows, so a shot built after a gesture
    // is directly comparable with one built before it; the slopes are read for node 1 only.
    explicit LaneShot (CanvasInputFixture& f)
    {
        for (int i = 0; i < f.nodeCount(); ++i)
            nodes.add (f.node (i));

        f.processor.laneDocument().getLaneModel().getNodeTangents (f.lane(), 1, in, out);
        f.processor.laneDocument().getLaneModel().renderLane (f.lane(), table, 128, true);
    }

    // Linear interpolation into the rendered table: x in 0..1 maps to t in 0..127, and i is capped
    // at 126 so i + 1 never passes 127. Example: x = 0.7 gives t = 88.9, i = 88, result table[88]
    // + 0.9 * (table[89] - table[88]); x = 1 gives i = 126 with fraction 1, so table[127].
    float valueAt (float x) const
    {
        const float t = juce::jlimit (0.0f, 127.0f, x * 127.0f);
        const int i = juce::jmin ((int) t, 126);
        return table[i] + (table[i + 1] - table[i]) * (t - (float) i);
    }

    // One entry per node, in the fixture's index order, so before.nodes[i] pairs with f.node (i)
    // only while the node count is unchanged.
    juce::Array<P> nodes;
    // Incoming and outgoing slope of node 1 only, as read at construction.
    float in = 0, out = 0;
    // Zero-initialised so every entry is defined even before renderLane fills it.
    float table[128] {};
};

using LaneCheck = std::function<void (CanvasInputFixture&, const LaneShot& before)>;

// One row of the table-driven gesture test: the gesture runs on a fresh lane, then the runner
// compares undo depth and node count, and check receives the shot taken before the gesture.
struct GestureCase
{
    const char* name;
    // Passed to showNodesLane; the Delay rows use 0, all others 1.
    int view;
    std::function<void (CanvasInputFixture&)> gesture;
    int expectedSnapshots;
    // Signed change in node count: +1 for an insertion, -1 for a deletion, 0 when nodes only move.
    int expectedNodeCountChange;
    LaneCheck check;
};

// Both coordinates use EXPECT rather than ASSERT, so a failure in x still reports y; the node
// index is added to each message.
void expectNode (CanvasInputFixture& f, int i, P expected, float tolerance = 1.0e-4f)
{
    EXPECT_NEAR (f.node (i).x, expected.x, tolerance) << "node " << i;
    EXPECT_NEAR (f.node (i).y, expected.y, tolerance) << "node " << i;
}

void expectNodesUnchanged (CanvasInputFixture& f, const LaneShot& before)
{
    // ASSERT returns from this helper on a count mismatch, before the loop could index past the
    // end of either list.
    ASSERT_EQ (f.nodeCount(), before.nodes.size());

    for (int i = 0; i < before.nodes.size(); ++i)
        expectNode (f, i, before.nodes[i]);
}

void expectTableUnchanged (CanvasInputFixture& f, const LaneShot& before)
{
    // A fresh shot renders the table as it is now; ASSERT stops at the first differing index
    // instead of printing up to 128 failures.
    const LaneShot after (f);

    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR (after.table[i], before.table[i], 1.0e-5f) << "index " << i;
}

/** Every table value moved by the same delta, a non-zero multiple of step with the given sign. */
void expectTableOffset (CanvasInputFixture& f, const LaneShot& before, float sign, float step)
{
    const LaneShot after (f);
    // The delta is taken at index 0, and every other index must then match it.
    const float delta = after.table[0] - before.table[0];
    // Rejects a zero delta and a wrong sign: with sign -1 and step 0.05, a delta of -0.1 gives 0.1
    // > 0.025 and passes, while +0.1 fails.
    EXPECT_GT (delta * sign, step * 0.5f);
    // The delta must be a whole number of steps: 0.1 / 0.05 = 2.0 passes, 0.07 / 0.05 = 1.4 fails.
    EXPECT_NEAR (delta / step, std::round (delta / step), 1.0e-3f);

    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR (after.table[i] - before.table[i], delta, 1.0e-4f) << "index " << i;
}

} // namespace

//==============================================================================
TEST_F (CanvasInputFixture, EachGestureTakesTheStatedUndoSnapshots)
{
    // Nodes of every case: (0, 0.5), (0.3, 0.25), (0.6, 0.75), (1, 0.5), automatic slopes.
    const GestureCase cases[] = {
        { "press on a node without moving", 1, [] (CanvasInputFixture& f) { f.click (f.nodeOnScreen (1)); }, 0, 0, expectNodesUnchanged },
        { "node drag", 1, [] (CanvasInputFixture& f) { f.pressDragRelease (f.nodeOnScreen (1), f.nodeOnScreen (1) + P (30, -40)); }, 1, 0,
          [] (CanvasInputFixture& f, const LaneShot& b)
          {
              // The drag went 30 right and 40 up on screen; screen y grows downwards, so the
              // node's value must rise.
              EXPECT_GT (f.node (1).x, b.nodes[1].x + 0.01f);
              EXPECT_GT (f.node (1).y, b.nodes[1].y + 0.05f);
              // The neighbouring node must not be dragged along.
              expectNode (f, 2, b.nodes[2]);
          } },
        { "insertion on the empty plot", 1, [] (CanvasInputFixture& f) { f.click (f.canvas.nodeToScreen (0.45f, 0.95f)); }, 1, 1,
          [] (CanvasInputFixture& f, const LaneShot&) { expectNode (f, 2, { vesk::snapToSemitone (0.45f), 0.95f }, 1.0e-3f); } },
        { "insertion then drag of the new node", 1, [] (CanvasInputFixture& f) { const auto p = f.canvas.nodeToScreen (0.45f, 0.95f); f.pressDragRelease (p, p + P (10, 30)); }, 1, 1,
          [] (CanvasInputFixture& f, const LaneShot&)
          {
              // A click at x 0.45 lands between nodes 1 (0.3) and 2 (0.6), so the new node takes
              // index 2; dragging it 30 pixels down must pull it below 0.9 from 0.95.
              EXPECT_GT (f.node (2).x, 0.45f);
              EXPECT_LT (f.node (2).y, 0.9f);
          } },
        { "double-click deletes an interior node", 1, [] (CanvasInputFixture& f) { f.doubleClick (f.nodeOnScreen (2)); }, 1, -1,
          [] (CanvasInputFixture& f, const LaneShot& b) { expectNode (f, 2, b.nodes[3]); } },
        { "double-click on the last node is refused", 1, [] (CanvasInputFixture& f) { f.doubleClick (f.nodeOnScreen (3) + P (-2, 0)); }, 0, 0, expectNodesUnchanged },
        { "double-click on the first node is refused", 1, [] (CanvasInputFixture& f) { f.doubleClick (f.nodeOnScreen (0) + P (2, 0)); }, 0, 0, expectNodesUnchanged },
        { "double-click on the empty plot inserts then deletes", 1, [] (CanvasInputFixture& f) { f.doubleClick (f.canvas.nodeToScreen (0.45f, 0.95f)); }, 2, 0, expectNodesUnchanged },
        { "segment handle drag", 1, [] (CanvasInputFixture& f) { const auto h = f.canvas.segmentHandlePosition (1); f.pressDragRelease (h, h + P (0, -60)); }, 1, 0,
          [] (CanvasInputFixture& f, const LaneShot& b)
          {
              // The handle drag bends segment 1 without moving any node.
              EXPECT_FALSE (f.processor.laneDocument().getLaneModel().isSegmentStraight (f.lane(), 1));
              expectNodesUnchanged (f, b);
          } },
        { "segment handle press without moving", 1, [] (CanvasInputFixture& f) { f.click (f.canvas.segmentHandlePosition (1)); }, 0, 0, expectTableUnchanged },
        { "segment handle double-click resets the shape", 1, [] (CanvasInputFixture& f) { f.bendSegment (1, 0.9f); f.doubleClick (f.canvas.segmentHandlePosition (1)); }, 1, 0, expectTableUnchanged },
        { "click on the segment body adds a node on the curve", 1, [] (CanvasInputFixture& f) { f.click (f.onCurve (0.7f)); }, 1, 1,
          [] (CanvasInputFixture& f, const LaneShot& b)
          {
              // x 0.7 lies in segment 2 (0.6 to 1), so the new node becomes index 3 and its value
              // must be the value of the curve drawn before the click at that x.
              EXPECT_NEAR (f.node (3).x, 0.7f, 0.002f);
              EXPECT_NEAR (f.node (3).y, b.valueAt (f.node (3).x), 0.01f);
          } },
        { "segment body moved 3 units is still a click", 1, [] (CanvasInputFixture& f) { const auto p = f.onCurve (0.7f); f.pressDragRelease (p, p + P (0, 3)); }, 1, 1,
          [] (CanvasInputFixture& f, const LaneShot& b) { EXPECT_NEAR (f.node (3).y, b.valueAt (f.node (3).x), 0.01f); } },
        { "segment body drag warps and bends", 1, [] (CanvasInputFixture& f) { const auto p = f.onCurve (0.7f); f.pressDragRelease (p, p + P (6, -30)); }, 1, 0,
          [] (CanvasInputFixture& f, const LaneShot& b)
          {
              // Dragging the body at x 0.7 bends segment 2, the segment under the press, and
              // leaves all nodes in place.
              EXPECT_FALSE (f.processor.laneDocument().getLaneModel().isSegmentStraight (f.lane(), 2));
              expectNodesUnchanged (f, b);
          } },
        { "press outside the grab zone", 1, [] (CanvasInputFixture& f) { const auto p = P (vesk::test::CanvasAccess::lanePlotBounds (f.canvas).getCentreX(), vesk::test::CanvasAccess::lanePlotBounds (f.canvas).getBottom() + 40); f.pressDragRelease (p, p + P (20, -80)); }, 0, 0, expectTableUnchanged },
        { "tangent handle drag", 1, [] (CanvasInputFixture& f) { f.selectNode (1); const auto h = f.canvas.tangentHandlePosition (true); f.pressDragRelease (h, h + P (0, -20)); }, 1, 0,
          [] (CanvasInputFixture& f, const LaneShot& b)
          {
              // Re-reads node 1's slopes after the drag and compares them with the automatic
              // slopes held in b.
              float in = 0, out = 0;
              f.processor.laneDocument().getLaneModel().getNodeTangents (f.lane(), 1, in, out);
              EXPECT_GT (out, b.out + 0.1f);
              // Without alt, both sides of the node take the same slope.
              EXPECT_FLOAT_EQ (in, out);
          } },
        { "tangent handle press without moving", 1, [] (CanvasInputFixture& f) { f.selectNode (1); f.click (f.canvas.tangentHandlePosition (false)); }, 0, 0, expectTableUnchanged },
        { "tangent handle double-click restores automatic slopes", 1, [] (CanvasInputFixture& f)
          {
              // Sets explicit slopes straight on the model and clears undo, so only the
              // double-click is counted; b was taken before this setup, so it still holds the
              // automatic slopes the check expects back.
              f.processor.laneDocument().getLaneModel().setNodeTangents (f.lane(), 1, 5.0f, -5.0f);
              f.resetUndo();
              f.selectNode (1);
              f.doubleClick (f.canvas.tangentHandlePosition (true));
          },
          1, 0,
          [] (CanvasInputFixture& f, const LaneShot& b)
          {
              float in = 0, out = 0;
              f.processor.laneDocument().getLaneModel().getNodeTangents (f.lane(), 1, in, out);
              EXPECT_NEAR (in, b.in, 1.0e-4f);
              EXPECT_NEAR (out, b.out, 1.0e-4f);
          } },
        { "ctrl-click on a bent segment straightens it", 1, [] (CanvasInputFixture& f) { f.bendSegment (2, 0.2f); f.ctrlPressDragRelease (f.onCurve (0.7f), f.onCurve (0.7f)); }, 1, 0,
          [] (CanvasInputFixture& f, const LaneShot&) { EXPECT_TRUE (f.processor.laneDocument().getLaneModel().isSegmentStraight (f.lane(), 2)); } },
        { "ctrl-click on a straight segment changes nothing", 1, [] (CanvasInputFixture& f) { f.processor.laneDocument().getLaneModel().straightenSegment (vesk::Lane::feedback, 2); f.resetUndo(); f.ctrlPressDragRelease (f.onCurve (0.7f), f.onCurve (0.7f)); }, 0, 0,
          [] (CanvasInputFixture& f, const LaneShot& b) { EXPECT_TRUE (f.processor.laneDocument().getLaneModel().isSegmentStraight (vesk::Lane::feedback, 2)); expectNodesUnchanged (f, b); } },
        { "ctrl-drag offsets every node by one snapped step count", 1, [] (CanvasInputFixture& f) { const auto p = f.canvas.nodeToScreen (0.45f, 0.95f); f.ctrlPressDragRelease (p, p + P (0, -40)); }, 1, 0,
          [] (CanvasInputFixture& f, const LaneShot& b)
          {
              // Ctrl-drag 40 pixels up from an empty spot: node 0 must rise by at least one whole
              // 0.05 step.
              const float delta = f.node (0).y - b.nodes[0].y;
              EXPECT_GT (delta, 0.04f);
              EXPECT_NEAR (delta / 0.05f, std::round (delta / 0.05f), 1.0e-3f);

              // Every node shifts by the same delta with x unchanged, and the rendered table must
              // move by the same whole number of steps.
              for (int i = 0; i < 4; ++i)
                  expectNode (f, i, { b.nodes[i].x, b.nodes[i].y + delta });

              expectTableOffset (f, b, 1.0f, 0.05f);
          } },
        { "ctrl-drag in BRUSH mode offsets the table, not the nodes", 1, [] (CanvasInputFixture& f)
          {
              // In BRUSH mode the ctrl-drag goes 40 pixels down, so the table must drop, hence
              // sign -1 in the check.
              f.toBrushMode();
              const auto p = f.canvas.nodeToScreen (0.45f, 0.5f);
              f.ctrlPressDragRelease (p, p + P (0, 40));
          },
          1, 0,
          [] (CanvasInputFixture& f, const LaneShot& b)
          {
              expectTableOffset (f, b, -1.0f, 0.05f);
              expectNodesUnchanged (f, b); // the stored nodes wait for the next switch to NODES

              // Back in NODES mode the nodes are fitted to the moved table, so the offset stays.
              const LaneShot moved (f);
              // Sets the NODES flag directly and reapplies the mode, which fits the nodes to the
              // moved table; the refit must stay within 0.03 of the moved table at every ninth
              // index (0, 9, ..., 126).
              vesk::test::CanvasAccess::nodesMode (f.canvas) = true;
              f.canvas.applyLaneEditMode();
              const LaneShot refitted (f);

              for (int i = 0; i < 128; i += 9)
                  EXPECT_NEAR (refitted.table[i], moved.table[i], 0.03f) << "index " << i;
          } },
        { "ctrl-drag on a lane at its top is clamped", 1, [] (CanvasInputFixture& f)
          {
              // Puts node 2 at the top of the range and clears undo, so the setup itself leaves no
              // snapshot.
              f.processor.laneDocument().getLaneModel().moveNode (f.lane(), 2, 0.6f, 1.0f);
              f.resetUndo();
              const auto p = f.canvas.nodeToScreen (0.45f, 0.5f);
              // The check expects node 2 to stay at 1 and node 1 to stay at 0.25, so the 60-pixel
              // upward offset is limited by the node already at the top.
              f.ctrlPressDragRelease (p, p + P (0, -60));
          },
          1, 0,
          [] (CanvasInputFixture& f, const LaneShot&) { EXPECT_NEAR (f.node (2).y, 1.0f, 1.0e-4f); EXPECT_NEAR (f.node (1).y, 0.25f, 1.0e-4f); } },
        { "Delay node drag", 0, [] (CanvasInputFixture& f) { f.pressDragRelease (f.nodeOnScreen (1), f.nodeOnScreen (1) + P (20, -30)); }, 1, 0,
          [] (CanvasInputFixture& f, const LaneShot& b) { EXPECT_GT (f.node (1).y, b.nodes[1].y + 0.03f); } },
        { "Delay node press without moving", 0, [] (CanvasInputFixture& f) { f.click (f.nodeOnScreen (1)); }, 0, 0, expectNodesUnchanged },
        { "brush stroke writes the dragged values", 1, [] (CanvasInputFixture& f)
          {
              // Brush stroke at value 0.9 from x 0.2 to 0.5, which spans table positions 25.4 to
              // 63.5.
              f.toBrushMode();
              f.pressDragRelease (f.canvas.nodeToScreen (0.2f, 0.9f), f.canvas.nodeToScreen (0.5f, 0.9f));
          },
          1, 0,
          [] (CanvasInputFixture& f, const LaneShot& b)
          {
              const LaneShot after (f);

              // Indices 26 to 63 lie inside the stroke and must hold the brushed value; indices 10
              // and 100 lie outside and must be untouched.
              for (int i = 26; i <= 63; ++i)
                  ASSERT_NEAR (after.table[i], 0.9f, 2.0e-3f) << "index " << i;

              EXPECT_NEAR (after.table[10], b.table[10], 1.0e-5f);
              EXPECT_NEAR (after.table[100], b.table[100], 1.0e-5f);
          } },
        { "brush click leaves a raised-cosine dab", 1, [] (CanvasInputFixture& f)
          {
              f.toBrushMode();
              // 40 / 127 puts the click exactly on table index 40, the centre of the dab.
              f.click (f.canvas.nodeToScreen (40.0f / 127.0f, 0.9f));
          },
          1, 0,
          [] (CanvasInputFixture& f, const LaneShot& b)
          {
              const LaneShot after (f);

              for (int i = 33; i <= 47; ++i)
              {
                  // g is the distance from index 40 in units of a 5-index radius, and s is a
                  // raised-cosine weight: 1 at the centre, 0 from g = 1 outward. Example: i = 42
                  // gives g = 0.4 and s about 0.655, so the expected value is 0.345 * old + 0.655
                  // * 0.9.
                  const float g = std::abs ((float) i - 40.0f) / 5.0f;
                  const float s = g < 1.0f ? 0.5f * std::cos (g * juce::MathConstants<float>::pi) + 0.5f : 0.0f;
                  // At index 40, s is 1, so the expected value is 0.9 whatever old is; indices 33
                  // to 35 and 45 to 47 have s = 0 and must keep their old values.
                  const float old = i == 40 ? 0.9f : b.table[i];
                  ASSERT_NEAR (after.table[i], (1.0f - s) * old + s * 0.9f, 2.0e-3f) << "index " << i;
              }
          } },
    };

    // Each case starts from showNodesLane with its own view; its before-shot is taken only after
    // that call, so the reset itself is never compared.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        showNodesLane (c.view);
        const int nodesBefore = nodeCount();
        const LaneShot before (*this);
        c.gesture (*this);
        EXPECT_EQ (undoDepth(), c.expectedSnapshots);
        EXPECT_EQ (nodeCount(), nodesBefore + c.expectedNodeCountChange);
        // Every gesture, including the refused ones, must finish with the canvas out of any drag
        // mode.
        EXPECT_EQ (vesk::test::CanvasAccess::dragMode (canvas), dragModeNone);
        c.check (*this, before);
    }
}

TEST_F (CanvasInputFixture, NodeDragMovesTheNodeAndOneUndoTakesItBack)
{
    showNodesLane (1);
    const auto before = node (1);
    const auto from = nodeOnScreen (1);
    pressDragRelease (from, from + P (40, -60));

    const auto after = node (1);
    EXPECT_GT (after.x, before.x + 0.01f);
    EXPECT_GT (after.y, before.y + 0.05f);
    // Snapped to the Feedback step of 0.05.
    EXPECT_NEAR (after.y / 0.05f, std::round (after.y / 0.05f), 1.0e-3f);
    // The dragged node also becomes the selected node.
    EXPECT_EQ (vesk::test::CanvasAccess::selectedNode (canvas), 1);

    // One undo step must restore both coordinates together.
    canvas.undo();
    EXPECT_NEAR (node (1).x, before.x, 1.0e-5f);
    EXPECT_NEAR (node (1).y, before.y, 1.0e-5f);

    // Shift turns the snap off.
    resetUndo();
    press (from, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    drag (from, from + P (0, -37), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    release (from + P (0, -37), from);
    // With shift held, the expected value is the unsnapped conversion of the release y, clamped to
    // 0..1.
    EXPECT_NEAR (node (1).y, juce::jlimit (0.0f, 1.0f, vesk::screenYToValue (from.y - 37, vesk::test::CanvasAccess::lanePlotBounds (canvas))), 1.0e-3f);
}

TEST_F (CanvasInputFixture, SegmentHandleIsReachedBeforeTheSegmentBody)
{
    showNodesLane (1);
    const auto h = canvas.segmentHandlePosition (1);
    // The handle sits on the curve, so this press could hit either the handle or the body; the
    // handle must win.
    press (h);
    EXPECT_EQ (vesk::test::CanvasAccess::dragMode (canvas), dragModeSegmentHandle);
    EXPECT_EQ (vesk::test::CanvasAccess::dragSegment (canvas), 1);
    drag (h, h + P (0, -50));
    release (h + P (0, -50), h);

    // The curve now passes through the dragged value at the handle's x.
    const float xm = (canvas.segmentHandlePosition (1).x - vesk::test::CanvasAccess::lanePlotBounds (canvas).getX()) / vesk::test::CanvasAccess::lanePlotBounds (canvas).getWidth();
    const float y = processor.laneDocument().getLaneModel().evaluateLaneNodes (lane(), xm);
    // The curve must pass, within 0.02, through the snapped value of the y the handle was dragged
    // to.
    EXPECT_NEAR (y, vesk::snapLaneValue (1, vesk::screenYToValue (h.y - 50, vesk::test::CanvasAccess::lanePlotBounds (canvas)), 0), 0.02f);
}

TEST_F (CanvasInputFixture, DelayNodeEditBakesTiltAfterItsSnapshot)
{
    showNodesLane (0);
    auto* tilt = processor.getParameterTree().getParameter ("tilt");
    ASSERT_NE (tilt, nullptr);
    // Sets tilt to 0.6 in plain units and clears undo, so only the node edit can add an entry.
    tilt->setValueNotifyingHost (tilt->convertTo0to1 (0.6f));
    resetUndo();

    const auto from = nodeOnScreen (1);
    press (from);
    EXPECT_NEAR (tilt->convertFrom0to1 (tilt->getValue()), 0.6f, 1.0e-3f); // a press alone bakes nothing
    drag (from, from + P (10, -10));
    release (from + P (10, -10), from);

    // After a real drag, tilt is baked into the lane and reset to 0, within a single undo entry.
    EXPECT_NEAR (tilt->convertFrom0to1 (tilt->getValue()), 0.0f, 1.0e-3f);
    EXPECT_EQ (undoDepth(), 1);

    canvas.undo();
    // Undo brings tilt back to 0.6, so the snapshot holds the state from before the bake.
    EXPECT_NEAR (tilt->convertFrom0to1 (tilt->getValue()), 0.6f, 1.0e-3f);
}

TEST_F (CanvasInputFixture, BrushPressesLeaveTheNodesAndOtherViewsIgnoreLanePresses)
{
    showNodesLane (1);
    toBrushMode();
    const LaneShot before (*this);
    // A brush stroke across node 1 writes the table, not the nodes, and still adds one entry.
    pressDragRelease (nodeOnScreen (1), nodeOnScreen (1) + P (30, -30));
    EXPECT_EQ (undoDepth(), 1);
    expectNodesUnchanged (*this, before);

    // In the EQ view a drag at a fixed screen point must add no entry.
    canvas.setView (canvasViewEq);
    resetUndo();
    const P centre (400, 250);
    pressDragRelease (centre, centre + P (30, -30));
    EXPECT_EQ (undoDepth(), 0);
}

TEST_F (CanvasInputFixture, TangentDragSteersBothSlopesAndCtrlGesturesEditTheLane)
{
    showNodesLane (1);
    selectNode (1);
    const auto n = nodeOnScreen (1);
    const auto h = canvas.tangentHandlePosition (true);
    // Up and to the right of the node: a rising slope, on both sides without alt.
    pressDragRelease (h, n + P (40, -40));
    float in = 0, out = 0;
    processor.laneDocument().getLaneModel().getNodeTangents (lane(), 1, in, out);
    EXPECT_GT (out, 0.5f);
    EXPECT_FLOAT_EQ (in, out);

    // Straight up: the steepest slope.
    pressDragRelease (canvas.tangentHandlePosition (true), n + P (1, -30));
    processor.laneDocument().getLaneModel().getNodeTangents (lane(), 1, in, out);
    EXPECT_FLOAT_EQ (out, 24.0f);

    // Ctrl-click straightens a bent segment.
    bendSegment (2, 0.2f);
    // ASSERT makes sure the bend took effect, so the straightening check below has meaning.
    ASSERT_FALSE (processor.laneDocument().getLaneModel().isSegmentStraight (lane(), 2));
    ctrlPressDragRelease (onCurve (0.7f), onCurve (0.7f));
    EXPECT_TRUE (processor.laneDocument().getLaneModel().isSegmentStraight (lane(), 2));
}

TEST_F (CanvasInputFixture, CtrlDragReshapesAnActiveGenerator)
{
    // move.x is in pixels and move.y is a fraction of the plot's usable height h; the last three
    // fields are the expected entries, cycles and depth.
    struct Case
    {
        const char* name;
        P move;
        juce::ModifierKeys extra;
        int snapshots, cycles;
        float depth;
    };

    const float quarter = 0.25f; // a quarter of the plot's value height, as a fraction
    const Case cases[] = {
        { "press and release", {}, {}, 0, 2, 0.5f },
        { "48 right and a quarter down", { 48, quarter }, {}, 1, 4, 0.25f },
        { "far left keeps one wave", { -400, 0 }, {}, 1, 1, 0.5f },
        { "up past the top", { 0, -2.0f }, {}, 1, 2, 1.0f },
        { "a little down snaps back: nothing changed, no entry", { 0, 0.02f }, {}, 0, 2, 0.5f },
        { "a little down with shift", { 0, 0.02f }, juce::ModifierKeys::shiftModifier, 1, 2, 0.48f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        showNodesLane (1);
        // Every case starts from a 2-cycle wave of depth 0.5 with empty undo, so the expected
        // values are absolute. Example: a quarter-height drag down lowers depth from 0.5 to 0.25,
        // and 48 pixels right raises cycles from 2 to 4.
        processor.laneDocument().getLaneModel().setLaneGenerator (lane(), 2, 0.5f);
        paintOnce();
        resetUndo();

        // Ctrl is always held; shift is added for the one case that needs it.
        const auto mods = ctrl().withFlags (c.extra.getRawFlags());
        const float h = vesk::test::CanvasAccess::lanePlotBounds (canvas).getHeight() - 4.0f;
        const auto from = canvas.nodeToScreen (0.5f, 0.5f);
        // Only y is scaled: quarter becomes 0.25 * h pixels down.
        const P to = from + P (c.move.x, c.move.y * h);
        press (from, mods);

        // No drag event is sent when the pointer does not move, so a plain press and release is
        // tested as such.
        if (to != from)
            drag (from, to, mods);

        // Release is sent directly, and its last argument tells whether the pointer moved.
        canvas.mouseUp (mouseEvent (canvas, to, from, mods, 1, to != from));

        int cycles = 0;
        float depth = 0;
        // The generator must stay attached after every case, including the ones that change
        // nothing.
        EXPECT_TRUE (processor.laneDocument().getLaneModel().getLaneGenerator (lane(), cycles, depth));
        EXPECT_EQ (undoDepth(), c.snapshots);
        EXPECT_EQ (cycles, c.cycles);
        EXPECT_NEAR (depth, c.depth, 1.0e-3f);

        // The table is the wave regenerated with the new cycles and depth.
        const auto* table = processor.laneDocument().getLaneModel().laneTable (lane());
        // lo and hi start at opposite ends of 0..1, so the first sample replaces both.
        float lo = 1, hi = 0;

        for (int i = 0; i < 128; ++i)
        {
            lo = std::fmin (lo, table[i]);
            hi = std::fmax (hi, table[i]);
        }

        // The wave's peak-to-peak range must equal the new depth within 0.02.
        EXPECT_NEAR (hi - lo, c.depth, 0.02f);
        EXPECT_EQ (vesk::test::CanvasAccess::dragMode (canvas), dragModeNone);
    }
}

TEST_F (CanvasInputFixture, FlattenSetsTheWholeLaneAndDetachesTheGenerator)
{
    for (const bool nodes : { false, true })
    {
        SCOPED_TRACE (nodes ? "NODES" : "BRUSH");
        showNodesLane (1);

        if (! nodes)
        {
            toBrushMode();
            // In BRUSH mode a 3-cycle generator is attached first, so the flatten must also detach
            // it.
            processor.laneDocument().getLaneModel().setLaneGenerator (lane(), 3, 1.0f);
        }

        const LaneShot before (*this);
        // 1.7 lies above the range; the check expects every sample at 1.0.
        canvas.flattenLane (1.7f);

        int cycles = 0;
        float depth = 0;
        EXPECT_FALSE (processor.laneDocument().getLaneModel().getLaneGenerator (lane(), cycles, depth));
        const LaneShot after (*this);

        for (int i = 0; i < 128; ++i)
            ASSERT_NEAR (after.table[i], 1.0f, 1.0e-3f) << i;

        // In NODES mode each node keeps its x and moves to 1.
        if (nodes)
            for (int i = 0; i < 4; ++i)
                expectNode (*this, i, { before.nodes[i].x, 1.0f });
    }
}

TEST_F (CanvasInputFixture, AClickOnABentSegmentAddsANodeWithoutReshapingTheCurve)
{
    // Segment 2 (0.6 to 1) bent so that its middle reaches y; clicks along it, on the Feedback and
    // the Delay lane. The lane as drawn (385 samples) stays within 1 % of the range everywhere.
    const auto drawn = [this]
    {
        // 385 samples give a finer comparison than the 128-entry table.
        std::array<float, 385> out {};
        processor.laneDocument().getLaneModel().renderLaneCurve (lane(), out.data(), 385, true, false);
        return out;
    };

    for (const int v : { 1, 0 })
    {
        for (const float bendY : { 0.05f, 0.5f, 0.95f })
        {
            for (const float x : { 0.65f, 0.72f, 0.9f }) // away from the segment handle at 0.8
            {
                SCOPED_TRACE (juce::String (v) + " bent to " + juce::String (bendY) + " at " + juce::String (x));
                showNodesLane (v);
                // Each combination starts fresh: shown lane, segment 2 bent, and the curve drawn
                // before the click.
                bendSegment (2, bendY);
                const auto before = drawn();

                click (onCurve (x));
                // The click adds one node between 0.6 and 1; it takes index 3 and becomes
                // selected, with one undo entry.
                ASSERT_EQ (nodeCount(), 5);
                EXPECT_EQ (vesk::test::CanvasAccess::selectedNode (canvas), 3);
                EXPECT_EQ (undoDepth(), 1);

                const auto after = drawn();
                float largest = 0.0f;

                for (size_t i = 0; i < after.size(); ++i)
                    largest = std::fmax (largest, std::abs (after[i] - before[i]));

                // Largest pointwise change of the drawn curve must stay within 0.01.
                EXPECT_LE (largest, 0.01f);

                canvas.undo();
                EXPECT_EQ (nodeCount(), 4);
                // Undo must restore the drawn curve exactly; std::array compares element by
                // element.
                EXPECT_EQ (drawn(), before);
            }
        }
    }
}

TEST_F (CanvasInputFixture, EditsThatChangeNothingLeaveNoUndoEntry)
{
    // Each gesture reaches the model but leaves every curve as it was: no undo entry, and on the
    // Delay lane the bake of "tilt" and "curve" that the edit began with is taken back as well.
    const struct
    {
        const char* name;
        std::function<void (CanvasInputFixture&)> setUp, gesture;
    } cases[] = {
        { "ctrl-drag up on the default Delay lane, already at the top",
          [] (CanvasInputFixture& f)
          {
              // Default Delay lane in BRUSH mode with tilt and curve set to values that an edit
              // would bake.
              f.canvas.setView (canvasViewDelay);
              f.toBrushMode();
              f.processor.laneDocument().getUndoHistory().resetLaneToDefault (vesk::Lane::delay);
              f.processor.parameterServices().setParameterPlainValue (vesk::ParamId::tilt, -1.0f);
              f.processor.parameterServices().setParameterPlainValue (vesk::ParamId::curve, 0.2f);
              f.paintOnce();
          },
          [] (CanvasInputFixture& f)
          {
              const auto p = vesk::test::CanvasAccess::lanePlotBounds (f.canvas).getCentre();
              // Dragging up 60 pixels on a lane that is already at the top moves nothing.
              f.ctrlPressDragRelease (p, p + P (0, -60));
          } },
        { "ctrl-drag down on a lane flat at 0",
          [] (CanvasInputFixture& f)
          {
              f.canvas.setView (canvasViewFeedback);
              f.toBrushMode();
              f.paintOnce();
              // Flattened to 0 during setup, so dragging down cannot lower it.
              f.canvas.flattenLane (0.0f);
          },
          [] (CanvasInputFixture& f)
          {
              const auto p = vesk::test::CanvasAccess::lanePlotBounds (f.canvas).getCentre();
              f.ctrlPressDragRelease (p, p + P (0, 60));
          } },
        { "up key on a node at the top",
          [] (CanvasInputFixture& f)
          {
              f.showNodesLane (1);
              // Node 1 at value 1 and selected, so the up key has no room to move it.
              f.processor.laneDocument().getLaneModel().moveNode (vesk::Lane::feedback, 1, 0.3f, 1.0f);
              f.selectNode (1);
          },
          [] (CanvasInputFixture& f)
          { f.key (juce::KeyPress::upKey, {}); } },
        { "double-click on the handle of a plain segment",
          [] (CanvasInputFixture& f)
          { f.showNodesLane (1); },
          [] (CanvasInputFixture& f)
          { f.doubleClick (f.canvas.segmentHandlePosition (1)); } },
        { "SET B on a lane whose target is its table already",
          [] (CanvasInputFixture& f)
          {
              f.canvas.setView (canvasViewFeedback);
              f.toBrushMode();
              // Flattening to 0.4 and then capturing the morph target makes the target equal the
              // table before SET B is pressed.
              f.canvas.flattenLane (0.4f);
              f.processor.laneDocument().getLaneModel().captureMorphTarget (vesk::Lane::feedback);
              f.paintOnce();
          },
          [] (CanvasInputFixture& f)
          { f.click (vesk::test::CanvasAccess::setBChipBounds (f.canvas).getCentre()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Advances the fixture clock by 1000 before each case, so each case's input comes later
        // than the previous case's.
        nowMs += 1000;
        c.setUp (*this);
        resetUndo();
        // Raw values are read after setUp, so the check covers only what the gesture does to tilt
        // and curve.
        const float tilt = raw ("tilt"), curve = raw ("curve");

        vesk::CurveSnapshot before, after;
        // Curve snapshots are taken around the gesture alone, and sameCurveState must find them
        // equal.
        processor.laneDocument().getUndoHistory().captureCurveSnapshot (before);
        c.gesture (*this);
        processor.laneDocument().getUndoHistory().captureCurveSnapshot (after);

        EXPECT_EQ (undoDepth(), 0);
        EXPECT_TRUE (vesk::sameCurveState (before, after));

        // Exact equality: any bake the edit began with must be fully taken back.
        EXPECT_EQ (raw ("tilt"), tilt);
        EXPECT_EQ (raw ("curve"), curve);
    }
}
