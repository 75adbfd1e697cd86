/*
 * Drives a lane canvas running on a real processor with synthetic mouse, wheel and key events, and
 * sets up lanes, selections and story steps for the tests. Each setup helper edits the lane model,
 * paints once so the plot has bounds to map nodes onto, then clears undo so that a test counts
 * only the edits its own gesture makes. Pointer helpers build events from the fixture's own
 * positions and modifiers. They call the canvas handlers directly, in the order a real press, drag
 * and release would arrive. The canvas reads time from nowMs instead of a real clock.
 */
#pragma once

#include "CanvasOnProcessor.h"
#include "support/CanvasAccess.h"
#include "canvas/VeskCanvas.h"
#include "lookandfeel/SkinPalette.h"
#include "model/LaneTypes.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/MouseEvents.h"
#include "support/ParameterRecorder.h"
#include "support/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace canvastest
{
using P = juce::Point<float>;

using vesk::test::mouseEvent;

/** A lane view in NODES mode with nodes at known places; the processor's timer is stopped so
    the undo count never depends on timing. */
struct CanvasInputFixture : public CanvasOnProcessor
{
    CanvasInputFixture()
    {
        // The lambda captures this, so the canvas sees whatever nowMs holds at each call; a test
        // moves time on by changing nowMs.
        vesk::test::CanvasAccess::clock (canvas) = [this] { return nowMs; };
    }

    /** Shows the lane of view v in NODES mode with nodes at x 0, 0.3, 0.6 and 1. */
    void showNodesLane (int v)
    {
        canvas.setView (v);
        auto& lanes = processor.laneDocument().getLaneModel();
        const auto lane = canvas.shownLane();
        lanes.resetLane (lane);
        vesk::test::CanvasAccess::nodesMode (canvas) = true;
        canvas.applyLaneEditMode();

        // Index 1 is deleted until only the two end nodes are left, so the lane starts from the
        // same two nodes however it was built before.
        while (lanes.getNodeCount (lane) > 2)
            lanes.deleteNode (lane, 1);

        lanes.moveNode (lane, 0, 0.0f, 0.5f);
        lanes.moveNode (lane, lanes.getNodeCount (lane) - 1, 1.0f, 0.5f);
        // With the ends at (0, 0.5) and (1, 0.5), the two inserts give four nodes at x 0, 0.3, 0.6
        // and 1, with y 0.5, 0.25, 0.75 and 0.5.
        lanes.insertNode (lane, 0.3f, 0.25f);
        lanes.insertNode (lane, 0.6f, 0.75f);
        vesk::test::CanvasAccess::selectedNode (canvas) = -1;
        // The plot-bounds assertion below relies on this paint, because screen positions of nodes
        // are mapped into those bounds.
        paintOnce();
        ASSERT_FALSE (vesk::test::CanvasAccess::lanePlotBounds (canvas).isEmpty());
        ASSERT_EQ (lanes.getNodeCount (lane), 4);
        // Undo is cleared last so the setup edits above never count toward a test's undo depth.
        resetUndo();
    }

    vesk::Lane lane() const { return canvas.shownLane(); }
    int nodeCount() { return processor.laneDocument().getLaneModel().getNodeCount (lane()); }

    P node (int i)
    {
        float x = 0, y = 0;
        processor.laneDocument().getLaneModel().getNode (lane(), i, x, y);
        return { x, y };
    }

    P nodeOnScreen (int i)
    {
        const auto n = node (i);
        return canvas.nodeToScreen (n.x, n.y);
    }

    void press (P p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        canvas.mouseDown (mouseEvent (canvas, p, p, mods, clicks, false));
    }

    void drag (P from, P to, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Sends four moves, at a quarter, a half, three quarters and all of the way. From (0, 0)
        // to (0, -80) that gives y -20, -40, -60 and -80, each with from kept as the press point.
        for (int i = 1; i <= 4; ++i)
            canvas.mouseDrag (mouseEvent (canvas, from + (to - from) * ((float) i / 4.0f), from, mods, 1, true));
    }

    void release (P p, P from, int clicks = 1)
    {
        // The last flag is set only when the release lands away from the press point.
        canvas.mouseUp (mouseEvent (canvas, p, from, juce::ModifierKeys::leftButtonModifier, clicks, p != from));
    }

    void click (P p)
    {
        press (p);
        release (p, p);
    }

    void doubleClick (P p)
    {
        // Mirrors the order a real double click arrives in: a full single click, then a second
        // press and release carrying a count of 2, then the double-click callback.
        click (p);
        press (p, juce::ModifierKeys::leftButtonModifier, 2);
        release (p, p, 2);
        canvas.mouseDoubleClick (mouseEvent (canvas, p, p, juce::ModifierKeys::leftButtonModifier, 2, false));
    }

    void pressDragRelease (P from, P to)
    {
        press (from);
        drag (from, to);
        release (to, from);
    }

    /** A point on the curve at x inside the plot, away from nodes and handles. */
    void selectNode (int i)
    {
        // Sets the selection directly, together with the view it belongs to, so no click is needed
        // and no undo entry is made.
        vesk::test::CanvasAccess::selectedNode (canvas) = i;
        vesk::test::CanvasAccess::selectedNodeView (canvas) = canvas.getView();
    }

    void bendSegment (int i, float y)
    {
        processor.laneDocument().getLaneModel().setSegmentBend (lane(), i, y);
        // Cleared so that a bend made as setup does not count as the test's own edit.
        resetUndo();
    }

    void toBrushMode()
    {
        vesk::test::CanvasAccess::nodesMode (canvas) = false;
        canvas.applyLaneEditMode();
        resetUndo();
    }

    static juce::ModifierKeys ctrl() { return juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier; }

    void ctrlPressDragRelease (P from, P to)
    {
        press (from, ctrl());
        drag (from, to, ctrl());
        // Released with ctrl still held, unlike release, which passes only the left button.
        canvas.mouseUp (mouseEvent (canvas, to, from, ctrl(), 1, to != from));
    }

    P onCurve (float x)
    {
        // The y comes from evaluating the lane's nodes at x, so the returned screen point lies on
        // the curve they define.
        const float y = processor.laneDocument().getLaneModel().evaluateLaneNodes (lane(), x);
        return canvas.nodeToScreen (x, y);
    }

    void move (P p) { canvas.mouseMove (mouseEvent (canvas, p, p, {}, 0, false)); }
    // (-10, -10) lies outside the component, and no buttons are held.
    void exitCanvas() { canvas.mouseExit (mouseEvent (canvas, { -10, -10 }, { -10, -10 }, {}, 0, false)); }

    void wheel (P p, float deltaY, bool smooth, bool reversed = false, bool inertial = false)
    {
        juce::MouseWheelDetails w;
        // Only vertical scrolling is sent.
        w.deltaX = 0.0f;
        w.deltaY = deltaY;
        w.isReversed = reversed;
        w.isSmooth = smooth;
        w.isInertial = inertial;
        canvas.mouseWheelMove (mouseEvent (canvas, p, p, {}, 0, false), w);
    }

    // Returns whether the canvas handled the key.
    bool key (int code, juce::ModifierKeys mods = {}) { return canvas.keyPressed (juce::KeyPress (code, mods, 0)); }

    /** Story steps captured from the Delay lane as it stands. */
    void addSteps (int n)
    {
        // A negative result from addStep fails the test here and ends the helper early.
        for (int s = 0; s < n; ++s)
            ASSERT_GE (processor.getStoryboard().addStep(), 0);

        paintOnce();
        resetUndo();
    }

    float raw (const char* id) { return vesk::test::plainValue (processor, id); }
    juce::RangedAudioParameter* parameter (const char* id) { return vesk::test::parameter (processor, id); }

    // Starts at 1000 ms; the canvas clock moves only when a test changes this value.
    juce::uint32 nowMs = 1000;
};

} // namespace canvastest
