#include "CanvasInputFixture.h"
#include "support/CanvasAccess.h"

using namespace canvastest;

namespace
{
struct BrushFixture : public CanvasInputFixture
{
    /** The Feedback lane in BRUSH mode, flat at 0.5. */
    void showBrushLane()
    {
        showNodesLane (1);
        toBrushMode();

        for (int i = 0; i < 128; ++i)
            processor.laneDocument().getLaneModel().brushLane (vesk::Lane::feedback, i, 0.5f, 1.0f);

        resetUndo();
    }

    P at (float index, float value) const
    {
        const auto& plot = vesk::test::CanvasAccess::lanePlotBounds (canvas);
        return { plot.getX() + plot.getWidth() * index / 127.0f, vesk::valueToScreenY (value, plot) };
    }

    void dragTo (P p, P from, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        canvas.mouseDrag (mouseEvent (canvas, p, from, mods, 1, true));
    }

    float table (int i) { return processor.laneDocument().getLaneModel().laneTable (vesk::Lane::feedback)[i]; }
};

juce::ModifierKeys leftWith (int flags)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | flags);
}
} // namespace

//==============================================================================
TEST_F (BrushFixture, AStrokeBackOverItsPathStartsANewAverage)
{
    showBrushLane();
    const auto a = at (20, 0.8f), b = at (40, 0.8f), c = at (20, 0.2f);
    press (a);
    dragTo (b, a);
    EXPECT_NEAR (table (30), 0.8f, 1.0e-3f);

    // Back to the left at 0.2: the change of direction clears the averages, so the values of the
    // new run replace the old ones instead of being averaged with them.
    dragTo (c, a);
    release (c, a);

    for (int i = 21; i <= 39; ++i)
    {
        const float expected = 0.8f + (0.2f - 0.8f) * (float) (40 - i) / 20.0f;
        ASSERT_NEAR (table (i), expected, 2.0e-3f) << i;
    }

    EXPECT_EQ (undoDepth(), 1);
}

TEST_F (BrushFixture, EdgesSnapUnlessShiftAndAltLocksTheAxis)
{
    showBrushLane();
    const auto& plot = vesk::test::CanvasAccess::lanePlotBounds (canvas);

    // 5 units under the top edge of the value range: the magnet gives exactly 1; with shift the
    // raw value is kept.
    const float nearTop = vesk::valueToScreenY (1.0f, plot) + 5.0f;
    click ({ at (10, 0).x, nearTop });
    EXPECT_FLOAT_EQ (table (10), 1.0f);

    const auto shiftPoint = P (at (60, 0).x, nearTop);
    press (shiftPoint, leftWith (juce::ModifierKeys::shiftModifier));
    canvas.mouseUp (mouseEvent (canvas, shiftPoint, shiftPoint, leftWith (juce::ModifierKeys::shiftModifier), 1, false));
    EXPECT_NEAR (table (60), vesk::screenYToValue (nearTop, plot), 1.0e-4f);
    EXPECT_LT (table (60), 1.0f);

    // Alt: free for 5 units, then locked to the dominant axis (horizontal here) for the stroke.
    showBrushLane();
    const auto alt = leftWith (juce::ModifierKeys::altModifier);
    const auto start = at (30, 0.5f);
    press (start, alt);
    dragTo (start + P (40, -8), start, alt);
    dragTo (start + P (80, -120), start, alt);
    release (start + P (80, -120), start);

    const int far = juce::roundToInt ((start.x + 80 - plot.getX()) / plot.getWidth() * 127.0f);
    EXPECT_NEAR (table (far), 0.5f, 1.0e-3f);
    EXPECT_NEAR (table (far - 3), 0.5f, 1.0e-3f);
}

TEST_F (BrushFixture, CtrlDrawsAStraightLineWrittenWhenCtrlGoesUp)
{
    showBrushLane();
    const auto a = at (20, 0.3f), b = at (30, 0.3f), lineEnd = at (60, 0.9f);
    press (a);
    dragTo (b, a);

    canvas.modifierKeysChanged (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (vesk::test::CanvasAccess::brushLineMode (canvas));
    dragTo (lineEnd, a, leftWith (juce::ModifierKeys::ctrlModifier));
    EXPECT_NEAR (vesk::test::CanvasAccess::brushLineEndX (canvas), 60.0f, 0.01f);
    EXPECT_FLOAT_EQ (table (45), 0.5f); // a pending line writes nothing

    canvas.modifierKeysChanged (juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (vesk::test::CanvasAccess::brushLineMode (canvas));

    for (int i = 30; i <= 60; ++i)
        ASSERT_NEAR (table (i), 0.3f + 0.6f * (float) (i - 30) / 30.0f, 2.0e-3f) << i;

    // The stroke goes on from the line's end.
    const auto c = at (70, 0.9f);
    dragTo (c, a);
    release (c, a);
    EXPECT_NEAR (table (65), 0.9f, 1.0e-3f);
    EXPECT_EQ (undoDepth(), 1);

    // A line still pending at the release is written then; no dab follows a line.
    showBrushLane();
    press (a);
    canvas.modifierKeysChanged (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    dragTo (at (50, 0.1f), a, leftWith (juce::ModifierKeys::ctrlModifier));
    release (at (50, 0.1f), a);
    EXPECT_NEAR (table (35), 0.3f - 0.2f * 15.0f / 30.0f, 2.0e-3f);
    EXPECT_FLOAT_EQ (table (15), 0.5f);
    EXPECT_EQ (undoDepth(), 1);

    // Outside a stroke ctrl does nothing.
    canvas.modifierKeysChanged (juce::ModifierKeys::ctrlModifier);
    EXPECT_FALSE (vesk::test::CanvasAccess::brushLineMode (canvas));
}

TEST_F (BrushFixture, AStrokeDetachesTheGeneratorAndOneUndoTakesItBack)
{
    showBrushLane();
    processor.laneDocument().getLaneModel().setLaneGenerator (vesk::Lane::feedback, 3, 1.0f);
    resetUndo();
    float before[128];
    std::copy_n (processor.laneDocument().getLaneModel().laneTable (vesk::Lane::feedback), 128, before);

    const auto a = at (10, 0.9f), b = at (20, 0.9f);
    pressDragRelease (a, b);

    int cycles = 0;
    float depth = 0;
    EXPECT_FALSE (processor.laneDocument().getLaneModel().getLaneGenerator (vesk::Lane::feedback, cycles, depth));
    EXPECT_NEAR (table (15), 0.9f, 1.0e-3f);

    canvas.undo();
    EXPECT_TRUE (processor.laneDocument().getLaneModel().getLaneGenerator (vesk::Lane::feedback, cycles, depth));

    for (int i = 0; i < 128; ++i)
        ASSERT_FLOAT_EQ (table (i), before[i]) << i;
}

//==============================================================================
TEST_F (CanvasInputFixture, NodeKeysNudgeTheSelectedNode)
{
    struct Case
    {
        const char* name;
        int key;
        juce::ModifierKeys mods;
        int node;
        P delta;
    };

    const Case cases[] = {
        { "left", juce::KeyPress::leftKey, {}, 1, { -0.005f, 0 } },
        { "shift right", juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 1, { 0.02f, 0 } },
        { "up", juce::KeyPress::upKey, {}, 1, { 0, 0.01f } },
        { "shift down", juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 1, { 0, -0.05f } },
        { "the first node keeps its x", juce::KeyPress::rightKey, {}, 0, { 0, 0 } },
        { "the last node keeps its x", juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 3, { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        showNodesLane (1);
        selectNode (c.node);
        const auto before = node (c.node);
        nowMs += 1000;
        EXPECT_TRUE (key (c.key, c.mods));
        EXPECT_NEAR (node (c.node).x, before.x + c.delta.x, 1.0e-4f);
        EXPECT_NEAR (node (c.node).y, before.y + c.delta.y, 1.0e-4f);
        EXPECT_EQ (undoDepth(), c.delta == P() ? 0 : 1); // a key that moves nothing leaves no entry
    }

    // An interior node stops 0.001 before its neighbour.
    showNodesLane (1);
    selectNode (1);

    for (int i = 0; i < 30; ++i)
        key (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier);

    EXPECT_NEAR (node (1).x, node (2).x - 0.001f, 1.0e-4f);
    EXPECT_EQ (nodeCount(), 4);
}

TEST_F (CanvasInputFixture, HeldNodeKeysAreOneUndoStepPerPause)
{
    showNodesLane (1);
    selectNode (1);

    // The very first nudge takes its snapshot even while the clock reads less than 600.
    nowMs = 10;
    key (juce::KeyPress::upKey);
    EXPECT_EQ (undoDepth(), 1);
    resetUndo();

    for (const juce::uint32 t : { 1000u, 1300u, 1600u, 2100u })
    {
        nowMs = t;
        key (juce::KeyPress::upKey);
    }

    EXPECT_EQ (undoDepth(), 1); // no gap above 600 ms

    nowMs = 2800;
    key (juce::KeyPress::upKey);
    EXPECT_EQ (undoDepth(), 2);

    // A press in between starts a new step even within 600 ms.
    click (vesk::test::CanvasAccess::lanePlotBounds (canvas).getTopLeft() + P (1, -30));
    nowMs = 2900;
    key (juce::KeyPress::upKey);
    EXPECT_EQ (undoDepth(), 3);

}

TEST_F (CanvasInputFixture, DeleteKeysAndKeysTheCanvasLeavesAlone)
{
    showNodesLane (1);

    // Without a selection no key is taken.
    EXPECT_FALSE (key (juce::KeyPress::deleteKey));
    EXPECT_FALSE (key (juce::KeyPress::upKey));

    // End nodes are refused, with no undo entry.
    for (const int end : { 0, 3 })
    {
        selectNode (end);
        EXPECT_FALSE (key (juce::KeyPress::deleteKey));
        EXPECT_FALSE (key (juce::KeyPress::backspaceKey));
    }

    EXPECT_EQ (nodeCount(), 4);
    EXPECT_EQ (undoDepth(), 0);

    selectNode (2);
    EXPECT_TRUE (key (juce::KeyPress::backspaceKey));
    EXPECT_EQ (nodeCount(), 3);
    EXPECT_EQ (vesk::test::CanvasAccess::selectedNode (canvas), -1);
    EXPECT_EQ (undoDepth(), 1);

    // Other keys go on to the editor (undo and redo live there).
    selectNode (1);
    EXPECT_FALSE (key ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE (key (juce::KeyPress::returnKey));

    // A selection made on another view, or past the node count, does not count.
    vesk::test::CanvasAccess::selectedNodeView (canvas) = canvasViewPan;
    EXPECT_FALSE (key (juce::KeyPress::upKey));
    selectNode (7);
    EXPECT_FALSE (key (juce::KeyPress::upKey));
    EXPECT_EQ (vesk::test::CanvasAccess::selectedNode (canvas), -1);
    EXPECT_EQ (undoDepth(), 1);
}

TEST_F (CanvasInputFixture, DelayNodeKeysBakeTiltAfterTheirSnapshotAndStopAFollowingStory)
{
    showNodesLane (0);
    auto* tilt = processor.getParameterTree().getParameter ("tilt");
    tilt->setValueNotifyingHost (tilt->convertTo0to1 (0.6f));
    resetUndo();

    selectNode (1);
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_NEAR (tilt->convertFrom0to1 (tilt->getValue()), 0.0f, 1.0e-3f);
    EXPECT_EQ (undoDepth(), 1);
    canvas.undo();
    EXPECT_NEAR (tilt->convertFrom0to1 (tilt->getValue()), 0.6f, 1.0e-3f);

    // While the Delay lane follows the playing storyboard a key stops playback and edits nothing.
    tilt->setValueNotifyingHost (tilt->convertTo0to1 (0.0f));
    showNodesLane (0);
    addSteps (2);
    processor.getStoryboard().setStoryArm (vesk::Lane::delay, true);
    processor.getStoryboard().setStoryPlaying (true);
    ASSERT_TRUE (canvas.isLaneFollowingStory());
    selectNode (1);
    const auto before = node (1);
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_FALSE (processor.getStoryboard().isPlaying());
    EXPECT_NEAR (node (1).y, before.y, 1.0e-5f);
    EXPECT_EQ (undoDepth(), 0);
}
