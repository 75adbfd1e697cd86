// Needs real keyboard focus on a window: runs in a program of its own, serially.

#include "editor/EditorTestSupport.h"
#include "support/CanvasAccess.h"
#include "support/MouseEvents.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

TEST (CanvasKeyFocus, APressOnANodeTakesTheKeysAndArrowsReachTheCanvas)
{
    vesk::test::EditorFixture f;
    auto& p = *f.processor;
    // Both timers are stopped so nothing runs between the steps below and changes the lane or the
    // undo history.
    p.stopTimer();
    auto& content = f.content();
    content.stopTimer();
    auto& canvas = content.canvas;

    ASSERT_TRUE (vesk::test::showFocusedWindow (*f.editor));

    canvas.setView (1);
    vesk::test::CanvasAccess::nodesMode (canvas) = true;
    canvas.applyLaneEditMode();
    auto& lanes = p.laneDocument().getLaneModel();
    // View 1 shows the feedback lane, which is the lane the node is inserted into.
    lanes.insertNode (vesk::Lane::feedback, 0.4f, 0.3f);
    ASSERT_GE (lanes.getNodeCount (vesk::Lane::feedback), 3);
    {
        // Painting once into an offscreen image gives the canvas its plot before node positions
        // are mapped to the screen.
        juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
        juce::Graphics g (image);
        canvas.paintEntireComponent (g, true);
    }

    float x = 0, y = 0;
    lanes.getNode (vesk::Lane::feedback, 1, x, y);
    const auto at = canvas.nodeToScreen (x, y);
    const auto press = vesk::test::mouseAt (canvas, at);
    canvas.mouseDown (press);
    canvas.mouseUp (press);
    // Focus can arrive through the event loop, so messages are pumped for up to 5000 ms until the
    // canvas holds it.
    vesk::test::pumpUntil ([&canvas] { return juce::Component::getCurrentlyFocusedComponent() == &canvas; }, 5000);

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // On failure, the type of whatever holds focus is printed, or "none" if nothing does.
    ASSERT_EQ (focused, &canvas) << (focused != nullptr ? typeid (*focused).name() : "none");
    ASSERT_EQ (vesk::test::CanvasAccess::selectedNode (canvas), 1);

    // The key goes through the window, as a typed key does; the editor's own keys stay its own.
    auto* peer = f.editor->getPeer();
    ASSERT_NE (peer, nullptr);
    // Up moves the selected node 0.01 upward in value and leaves x as it was, as the checks below
    // expect.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::upKey)));

    float x2 = 0, y2 = 0;
    lanes.getNode (vesk::Lane::feedback, 1, x2, y2);
    EXPECT_NEAR (y2, y + 0.01f, 1.0e-4f);
    EXPECT_NEAR (x2, x, 1.0e-5f);

    // Pending edits are flushed first so that the arrow move is counted as an undo entry.
    p.laneDocument().getUndoHistory().flushPendingParameterEdits();
    const int entries = p.laneDocument().getUndoHistory().getNumUndoEntries();
    EXPECT_GE (entries, 1);
    // Ctrl+Z, sent through the window the same way, undoes the move and restores the first y.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    lanes.getNode (vesk::Lane::feedback, 1, x2, y2);
    EXPECT_NEAR (y2, y, 1.0e-4f);
}
