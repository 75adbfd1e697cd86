/*
 * Routes the canvas's mouse, wheel and key events to the right region or gesture, and decides
 * where the pointing-hand cursor and chip tooltips appear. Each press opens a fresh undo group and
 * an EventScope that binds the group for the handler's duration, then settles or ends the lane
 * edit on exit. Presses are tried in a fixed order: story strip, tab bar, chip row, nodes chip,
 * following lane, tab-bar chips, EQ and stereo views, matrix or reverse view, and finally the lane
 * plot. The press records a dragMode that mouseDrag switches on, and mouseUp resets it through
 * endPointerGesture.
 */
#include "canvas/VeskCanvas.h"
#include "model/ParameterIds.h"

#include <cmath>

namespace vesk
{

// Pointer, wheel and key dispatch of the canvas: which region or gesture an event belongs to.
// The edits themselves are in VeskCanvasEditing.cpp; the story strip, the special views and the
// curve panel take their events through the hooks below. Every parameter the canvas writes goes
// through a begin/end gesture pair; a strip drag holds its gesture from press to release.

namespace
{
// Maps a chip hint code from chipHintAt to its tooltip text: 1 range, 2 gears, 3 story, 4
// split-delay add-step; any other code gives no text.
const char* chipHintText (int hint) noexcept
{
    switch (hint)
    {
        case 1:
            return "Scrub window - how much history each band loops through. Wheel = step it, click = the SPEED engine panel.";
        case 2:
            return "Gears - snap every band's rate to a musical ratio set, so neighbours move together instead of smearing. Click = next set, wheel = step, right-click = the SPEED engine panel.";
        case 3:
            return "Storyboard: is THIS lane driven by the loop, or holding its own drawn curve? Click toggles it once a story exists; right-click always opens the storyboard panel.";
        case 4:
            return "The Delay lane is SPLIT (L / R drawn independently), and a storyboard step is ONE contour - so steps cannot be captured or played. Set LINK in the toolbar to use the storyboard.";
        default:
            return "";
    }
}

bool hitsPill (juce::Rectangle<float> chip, juce::Point<float> p) noexcept
{
    // Tests the point against the chip grown through hitsGrown, so a press just outside the drawn
    // pill still counts.
    return vesk::hitsGrown (chip, -2.0f, -4.0f, 4.0f, 8.0f, p);
}

bool hitsStrip (juce::Rectangle<float> strip, juce::Point<float> p) noexcept
{
    // Uses the same helper with larger horizontal numbers than hitsPill (12 and 24 against 2 and
    // 4), so the thin slider strips get a wider grab zone sideways.
    return vesk::hitsGrown (strip, -12.0f, -2.0f, 24.0f, 4.0f, p);
}
} // namespace

//==============================================================================
bool VeskCanvas::isAmountStripEnabled() const noexcept
{
    // Enabled only in a lane view whose amount parameter exists.
    const auto lane = shownLane();

    if (! vesk::isLaneView (view) || parameter (amountParameterIdForLane (lane)) == nullptr)
        return false;

    // A drawn lane can always use its strip, except pan and lr, which also need a main bus with
    // more than one input channel.
    if (laneServices.getLaneModel().isLaneDrawn (lane))
        return (lane != vesk::Lane::pan && lane != vesk::Lane::lr) || displayFeed.getMainBusNumInputChannels() > 1;

    // An undrawn lane has a usable strip only for speed, and only while the storyboard plays with
    // the speed lane armed.
    return lane == vesk::Lane::speed && storyboard.isPlaying() && storyboard.isStoryArmed (vesk::Lane::speed);
}

bool VeskCanvas::isMorphStripEnabled() const noexcept
{
    // Needs a lane view, an existing morph parameter and a captured morph target on the shown
    // lane.
    return vesk::isLaneView (view) && parameter (morphParameterIdForLane (shownLane())) != nullptr
           && laneServices.getLaneModel().hasMorphTarget (shownLane());
}

// Begins a strip drag that lasts until endOpenGestures on release. The parameter is written right
// away from the pointer's x, so a press without movement still sets the value.
void VeskCanvas::dragAmountStrip (juce::Rectangle<float> strip, juce::RangedAudioParameter* p)
{
    // An empty strip or missing parameter leaves no drag started.
    if (strip.isEmpty() || p == nullptr)
        return;

    dragMode = dragModeStrip;
    stripDrag.begin (p, strip);
    stripDrag.setAlongRegion (pointerPos.x);
    repaint();
}

// RAII guard around one event. While it lives, parameter changes join the press's undo group.
VeskCanvas::EventScope::EventScope (VeskCanvas& c, bool withPressGroup, bool ends)
    : canvas (c), grouped (withPressGroup), endsEdit (ends)
{
    // Binds the undo history to the group made in mouseDown; keyPressed passes false and so stays
    // outside any group.
    if (grouped)
        canvas.laneServices.getUndoHistory().setCurrentGroup (canvas.pressUndoGroup);
}

VeskCanvas::EventScope::~EventScope()
{
    // Group 0 unbinds the history, so later parameter changes do not join this press.
    if (grouped)
        canvas.laneServices.getUndoHistory().setCurrentGroup (0);

    // Release, double click and key events end the lane edit. Press and drag only settle it, so
    // the edit stays open across the drag.
    if (endsEdit)
        canvas.endLaneEdit();
    else
        canvas.settleLaneEdit();
}

// Closes every gesture a sub-view or strip might hold, so no begin/end pair is left open when a
// new press or a release arrives.
void VeskCanvas::endOpenGestures()
{
    endLaneEdit();
    eqView.endGesture();
    stereoView.endGesture();

    stripDrag.end();

    // Only the strip mode is cleared here; the other drag modes are reset by endPointerGesture.
    if (dragMode == dragModeStrip)
        dragMode = dragModeNone;

    matrixView.endGesture();
    reverseView.endGesture();
}

void VeskCanvas::stepSpeedGears (int delta)
{
    // Gears is a four-way setting; the step wraps around in both directions.
    auto* p = parameter (vesk::ParamId::speedGears);

    if (p == nullptr)
        return;

    // The double modulo keeps negative steps in range. For example, gears 0 with delta -1 gives
    // ((-1 % 4) + 4) % 4 = 3, and gears 3 with delta +1 gives 0.
    const int g = ((speedGears() + delta) % 4 + 4) % 4;
    vesk::ParameterGesture::setPlainOnce (p, (float) g);
    repaint();
}

void VeskCanvas::stepSpeedRange (int delta)
{
    // In sync mode the range is an integer division index; otherwise it is a free normalized
    // value.
    if (rawValue (vesk::ParamId::speedRangeSync, 0.0f) > 0.5f)
    {
        const int current = juce::roundToInt (rawValue (vesk::ParamId::speedRangeDiv, 0.0f));
        // Division indices are clamped to 0..8, and the value is written only when the index
        // actually changes.
        const int d = juce::jlimit (0, 8, current + delta);

        if (auto* p = parameter (vesk::ParamId::speedRangeDiv); p != nullptr && d != current)
            vesk::ParameterGesture::setPlainOnce (p, (float) d);
    }
    else if (auto* p = parameter (vesk::ParamId::speedRange))
    {
        const float v = p->getValue();
        // Each step moves the normalized value by 0.04, so 25 steps cross the full range.
        const float next = juce::jlimit (0.0f, 1.0f, v + (float) delta * 0.04f);

        // A step that the clamp swallows, such as stepping up at 1.0, writes nothing.
        if (std::abs (next - v) > 1.0e-6f)
            vesk::ParameterGesture::setOnce (p, next);
    }

    repaint();
}

//==============================================================================
void VeskCanvas::updatePointerPlots (juce::Point<float> p) noexcept
{
    // Caches which plot holds the pointer; hover repaints and the rest timer read these flags.
    pointerInLanePlot = lanePlotBounds.contains (p);
    pointerInEqPlot = eqPlotBounds.contains (p);
}

juce::Point<int> VeskCanvas::screenPositionOf (const juce::MouseEvent& e) const
{
    // Converts the event to screen coordinates, where the panel callbacks expect their anchor.
    return localPointToGlobal (e.position).roundToInt();
}

void VeskCanvas::rightClickOnPlot (const juce::MouseEvent& e)
{
    requestCurvePanel (e);
}

bool VeskCanvas::pressTabBar (const juce::MouseEvent& e)
{
    // The simple view hides the tab bar, so its rectangles take no presses.
    if (simpleView)
        return false;

    for (int slot = 0; slot < numTabSlots; ++slot)
    {
        const auto r = tabBounds[(size_t) slot];

        if (r.isEmpty() || ! r.contains (e.position))
            continue;

        // The "more" slot opens the lane panel anchored at the tab's screen rectangle instead of
        // switching view.
        if (slot == tabSlotMore)
        {
            if (onLanePanel != nullptr)
                onLanePanel (localAreaToGlobal (r.toNearestInt()));
        }
        else if (const int v = vesk::viewOfCanvasTab (vesk::canvasTabOfSlot (slot)); v >= 0)
        {
            setView (v);
        }

        // A hit always consumes the press, even when the slot maps to no view.
        return true;
    }

    return false;
}

bool VeskCanvas::pressChipRow (const juce::MouseEvent& e)
{
    // The chip row exists only in the full lane views. Hits are tested strips first, then pills,
    // then the delay chips.
    if (simpleView || ! vesk::isLaneView (view))
        return false;

    const auto p = e.position;
    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();

    // A hit on a strip consumes the press even while the strip is disabled, so the press never
    // falls through to the plot below.
    if (hitsStrip (amountSliderBounds, p))
    {
        if (isAmountStripEnabled())
            dragAmountStrip (amountSliderBounds, parameter (amountParameterIdForLane (lane)));

        return true;
    }

    if (hitsStrip (morphSliderBounds, p))
    {
        if (isMorphStripEnabled())
            dragAmountStrip (morphSliderBounds, parameter (morphParameterIdForLane (lane)));

        return true;
    }

    if (hitsPill (setBChipBounds, p))
    {
        // Captures the lane's current curve as its morph target. The capture runs inside a lane
        // edit so it can be undone.
        if (lanes.isLaneDrawn (lane))
        {
            beginLaneEdit (false);
            lanes.captureMorphTarget (lane);
            repaint();
        }

        return true;
    }

    if (hitsPill (resetChipBounds, p))
    {
        resetLaneToPreset();
        return true;
    }

    if (hitsPill (storyChipBounds, p))
    {
        // A left click toggles this lane's arm once the storyboard has steps. A right click, or a
        // click with no steps yet, opens the storyboard panel.
        if (storyboard.getStoryStepCount() > 0 && ! e.mods.isPopupMenu())
        {
            storyboard.setStoryArm (lane, ! storyboard.isStoryArmed (lane));
            repaint();
        }
        else if (onStoryPanel != nullptr)
        {
            onStoryPanel (screenPositionOf (e));
        }

        return true;
    }

    if (hitsPill (gearsChipBounds, p))
    {
        // A left click cycles gears forward; a right click opens the speed panel instead.
        if (! e.mods.isPopupMenu())
            stepSpeedGears (1);
        else if (onSpeedPanel != nullptr)
            onSpeedPanel (screenPositionOf (e));

        return true;
    }

    if (hitsPill (rangeChipBounds, p))
    {
        if (onSpeedPanel != nullptr)
            onSpeedPanel (screenPositionOf (e));

        return true;
    }

    if (view == canvasViewDelay)
    {
        // Area 0 is the link chip, 1 the left chip and 2 the right chip; the first area containing
        // the point wins.
        const auto areas = vesk::splitChipHitAreas (linkChipBounds, leftChipBounds, rightChipBounds);
        int chip = -1;

        for (int i = 0; i < 3 && chip < 0; ++i)
            if (areas[(size_t) i].contains (p))
                chip = i;

        if (chip < 0)
            return false;

        // While the storyboard plays, the press is consumed but the split state is left unchanged.
        if (storyboard.isPlaying())
            return true;

        selectedNode = -1;
        const bool split = lanes.isDelaySplit();

        // An undo snapshot is pushed only when the split state actually flips, so clicking the
        // chip that is already active leaves no undo entry.
        if (chip == 0)
        {
            if (split)
            {
                laneServices.getUndoHistory().pushUndoSnapshot();
                lanes.setDelaySplit (false);
            }
        }
        else
        {
            if (! split)
            {
                laneServices.getUndoHistory().pushUndoSnapshot();
                lanes.setDelaySplit (true);
            }

            // Left edits side 0 and right edits side 1. Choosing a side also splits a linked lane.
            lanes.setDelayEditSide (chip == 1 ? 0 : 1);
        }

        repaint();
        return true;
    }

    return false;
}

bool VeskCanvas::pressNodesChip (const juce::MouseEvent& e)
{
    if (nodesChipBounds.isEmpty() || ! nodesChipBounds.contains (e.position))
        return false;

    // The EQ, stereo, matrix and reverse views edit no lane: there the chip flips the choice
    // that the next lane view takes.
    nodesMode = ! isNodesChipOn();
    // Applies the flipped mode through the undo-aware path, so the mode switch can be undone.
    applyLaneEditModeWithUndo (true);
    repaint();
    return true;
}

bool VeskCanvas::pressFollowingLane (const juce::MouseEvent& e)
{
    if (! lanePlotBounds.contains (e.position) || ! isLaneFollowingStory())
        return false;

    // A lane that follows the playing storyboard is not edited: the press stops playback.
    storyboard.setStoryPlaying (false);
    dragMode = dragModeNone;
    repaint();

    // A right click both stops playback and opens the curve panel.
    if (e.mods.isPopupMenu())
        rightClickOnPlot (e);

    return true;
}

bool VeskCanvas::pressTabBarChips (const juce::MouseEvent& e)
{
    // Each entry pairs a chip's bounds with the flag it toggles; the first chip hit flips its flag
    // and consumes the press.
    const std::pair<juce::Rectangle<float>, bool*> chips[] = {
        { holdChipBounds, &spectrumHoldOn },
        { slopeChipBounds, &spectrumSlopeOn },
        { scopeChipBounds, &scopeOn },
        { keyChipBounds, &keyOverlayOn },
    };

    for (const auto& [bounds, flag] : chips)
    {
        if (! bounds.isEmpty() && bounds.contains (e.position))
        {
            *flag = ! *flag;
            repaint();
            return true;
        }
    }

    return false;
}

void VeskCanvas::pressLanePlot (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const bool nodes = isLaneNodesMode();
    const bool ctrl = e.mods.isCommandDown();
    const bool right = e.mods.isPopupMenu();

    // Focus is grabbed only when the canvas is showing, so a press on a hidden canvas cannot steal
    // focus.
    const auto takeFocus = [this]
    {
        if (isShowing())
            grabKeyboardFocus();
    };

    // Plain left presses in node mode first try the selected node's tangent handles, then a node
    // in the grab zone. Ctrl and right presses skip both.
    if (nodes && ! ctrl && ! right)
    {
        // The selected node's tangent handles, then a node in the grab zone.
        for (const bool outSide : { false, true })
        {
            if (hitTangentHandle (p, outSide))
            {
                takeFocus();
                dragMode = outSide ? dragModeOutHandle : dragModeInHandle;
                dragNode = selectedNode;
                // The undo snapshot is deferred to the first drag movement, so a click without
                // movement leaves no undo entry.
                undoPending = true;
                tangentAltAtPress = e.mods.isAltDown();
                repaint();
                return;
            }
        }

        // Nodes are searched within the plot grown by 14 px, so a node at the plot's edge can
        // still be grabbed from just outside it.
        if (const int node = lanePlotBounds.expanded (14.0f).contains (p) ? findNodeAt (p) : -1; node >= 0)
        {
            takeFocus();
            startNodeDrag (node, p, true);
            repaint();
            return;
        }
    }

    if (! lanePlotBounds.contains (p))
        return;

    pressPos = p;

    // Ctrl presses never brush or add nodes; what they do depends on whether the lane holds a
    // generated wave.
    if (ctrl)
    {
        int cycles = 1;
        float depth = 1.0f;

        if (laneServices.getLaneModel().getLaneGenerator (shownLane(), cycles, depth))
        {
            // Ctrl on a generated wave reshapes it: cycles across, depth up and down.
            takeFocus();
            reshapeStartCycles = cycles;
            reshapeStartDepth = depth;
            // Both flags start false; the first reshape drag sets them, and mouseUp reads
            // reshaping to decide whether to restore node mode.
            reshapeUndoTaken = reshaping = false;
            reshapeStartedInNodes = nodes;
            dragMode = dragModeReshape;
        }
        else if (right)
        {
            rightClickOnPlot (e);
        }
        else
        {
            // Otherwise a ctrl click straightens the segment under the pointer and a ctrl drag
            // offsets the whole lane.
            dragMode = dragModeOffset;
            // Only node mode tracks the segment; mouseUp straightens it if the press ends without
            // an offset drag.
            dragSegment = nodes ? findSegmentUnder (p) : -1;
            offsetDragAmount = 0.0f;
        }

        return;
    }

    if (right)
    {
        rightClickOnPlot (e);
        return;
    }

    takeFocus();

    // Outside node mode, a press always starts a brush stroke.
    if (! nodes)
    {
        startBrushStroke (e);
        repaintLanePlot();
        return;
    }

    // The handle lies on the segment, so it is tested before the segment body.
    if (const int handle = findSegmentHandleAt (p); handle >= 0)
    {
        dragMode = dragModeSegmentHandle;
        dragSegment = handle;
        undoPending = true;
        segmentAltAtPress = e.mods.isAltDown();
        repaint();
        return;
    }

    if (const int segment = findSegmentUnder (p); segment >= 0)
    {
        dragMode = dragModeSegmentBody;
        dragSegment = segment;
        // Pending means a release without drag counts as a click; mouseUp then adds a node on the
        // curve.
        segmentPending = true;
        repaint();
        return;
    }

    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    const auto value = pointToCurveValue (p, ! e.mods.isShiftDown());

    // The check runs before the snapshot, so a refused insert leaves no empty undo entry.
    if (! lanes.canInsertNode (lane, value.x))
        return;

    takeLaneEditSnapshot();
    const int node = lanes.insertNode (lane, value.x, value.y);

    // A failed insert returns a negative index and starts no drag.
    if (node >= 0)
        startNodeDrag (node, p, false);

    repaint();
}

//==============================================================================
void VeskCanvas::mouseDown (const juce::MouseEvent& e)
{
    // Every press is one user gesture: one undo group for its parameters, one lane edit at most.
    endLaneEdit();

    // The previous edit ends before the new group is made, so its changes never join this press's
    // group.
    pressUndoGroup = laneServices.getUndoHistory().makeGroup();

    // The scope settles rather than ends, so an edit begun by this press stays open for the drag.
    const EventScope scope (*this, true, false);

    // The story strip gets the press first; when it takes the press, the canvas's own gestures and
    // pointer state are left as they were.
    if (storyStrip.mouseDown (e))
        return;

    // Closes anything still open from an earlier drag before the new press is routed.
    endOpenGestures();
    endPointerGesture();

    pointerPos = e.position;
    updatePointerPlots (e.position);
    restStartMs = 0;
    // Clearing the rest clock hides hover help during the press.
    nudgeGroupOpen = false;

    if (pressTabBar (e) || pressChipRow (e))
        return;

    if (pressNodesChip (e) || pressFollowingLane (e) || pressTabBarChips (e))
        return;

    if (eqView.mouseDown (e) || stereoView.mouseDown (e))
        return;

    // Matrix and reverse views take every remaining press; the lane plot is never reached from
    // them.
    if (view == canvasViewMatrix)
        return matrixView.mouseDown (e);

    if (view == canvasViewReverse)
        return reverseView.mouseDown (e);

    if (! vesk::isLaneView (view) || lanePlotBounds.isEmpty())
        return;

    pressLanePlot (e);
}

void VeskCanvas::mouseDrag (const juce::MouseEvent& e)
{
    // Drags run in the press's undo group, so all parameter writes of one drag undo together.
    const EventScope scope (*this, true, false);

    if (storyStrip.mouseDrag (e) || eqView.mouseDrag (e) || stereoView.mouseDrag (e))
        return;

    // Pointer state is updated only after the story strip and EQ/stereo views decline the drag.
    pointerPos = e.position;
    updatePointerPlots (e.position);

    if (view == canvasViewMatrix)
        return matrixView.mouseDrag (e);

    if (view == canvasViewReverse)
        return reverseView.mouseDrag (e);

    if (dragMode == dragModeStrip)
    {
        // The strip parameter follows the pointer's x for the whole drag.
        stripDrag.setAlongRegion (e.position.x);

        repaint();
        return;
    }

    if (! vesk::isLaneView (view))
        return;

    // The snapshot deferred at press time is taken on the first real movement of a node, segment
    // handle or tangent drag, and only once per drag.
    if (undoPending && (dragMode == dragModeNode || dragMode == dragModeSegmentHandle || dragMode == dragModeInHandle || dragMode == dragModeOutHandle))
    {
        takeLaneEditSnapshot();
        undoPending = false;
    }

    switch (dragMode)
    {
        case dragModeBrush:
            // Holding ctrl moves the end of a pending straight line instead of painting.
            if (e.mods.isCommandDown())
            {
                moveBrushLineEnd (e);
            }
            else
            {
                // Releasing ctrl mid-drag writes the pending line before normal painting resumes.
                if (brushLineMode)
                    commitBrushLine();

                brushStrokeTo (e);
            }
            break;
        case dragModeReshape: reshapeGenerator (e); break;
        case dragModeNode: dragNodeTo (e); break;
        case dragModeSegmentHandle: dragSegmentHandleTo (e); break;
        case dragModeSegmentBody: dragSegmentBodyTo (e); break;
        case dragModeInHandle:
        case dragModeOutHandle: dragTangentTo (e); break;
        case dragModeOffset: dragOffsetTo (e); break;
        // Any other mode does no lane work and skips the plot repaint.
        default: return;
    }

    repaintLanePlot();
}

void VeskCanvas::mouseUp (const juce::MouseEvent& e)
{
    // The scope ends the lane edit when the release handler returns.
    const EventScope scope (*this, true, true);

    if (storyStrip.mouseUp (e) || eqView.mouseUp (e) || stereoView.mouseUp (e))
        return;

    undoPending = false;

    // Only a single click on a segment body, with no drag, adds a node; double clicks are handled
    // in mouseDoubleClick.
    if (dragMode == dragModeSegmentBody && segmentPending && e.getNumberOfClicks() == 1)
    {
        // A click on the curve adds a node exactly on it.
        auto& lanes = laneServices.getLaneModel();
        const auto lane = shownLane();
        // Normalizes the pointer's x across the plot and clamps it to 0..1, with the width held at
        // least 1 to avoid dividing by zero. Example: plot at x 100, width 400, pointer at 300
        // gives 0.5.
        const float x = juce::jlimit (0.0f, 1.0f, (e.position.x - lanePlotBounds.getX()) / juce::jmax (lanePlotBounds.getWidth(), 1.0f));

        if (lanes.canInsertNode (lane, x))
        {
            takeLaneEditSnapshot();
            selectedNode = lanes.insertNodeOnCurve (lane, x);
            selectedNodeView = view;
        }
    }

    // A ctrl click that never moved straightens the segment under it.
    if (dragMode == dragModeOffset && ! offsetDragStarted && dragSegment >= 0)
    {
        auto& lanes = laneServices.getLaneModel();

        // Skips the last node, which starts no segment, and segments that are already straight, so
        // no empty undo entry is made.
        if (dragSegment + 1 < lanes.getNodeCount (shownLane()) && ! lanes.isSegmentStraight (shownLane(), dragSegment))
        {
            takeLaneEditSnapshot();
            lanes.straightenSegment (shownLane(), dragSegment);
        }
    }

    if (dragMode == dragModeBrush)
        finishBrushStroke();

    // A reshape writes a new table, which drops the nodes: a lane that showed nodes gets them back.
    if (dragMode == dragModeReshape && reshaping)
        keepEditModeAfterTableCommand (reshapeStartedInNodes);

    // Sub-view gestures and the strip gesture are closed, then every drag field is reset for the
    // next press.
    endOpenGestures();
    endPointerGesture();
    repaint();
}

void VeskCanvas::mouseDoubleClick (const juce::MouseEvent& e)
{
    const EventScope scope (*this, true, true);

    // Stereo view ignores double clicks; the story strip and EQ view may take them first.
    if (storyStrip.mouseDoubleClick (e) || eqView.mouseDoubleClick (e) || view == canvasViewStereo)
        return;

    if (view == canvasViewMatrix)
        return matrixView.resetValue (e);

    // Double clicks edit only node-mode lane plots.
    if (! vesk::isLaneView (view) || lanePlotBounds.isEmpty() || ! isLaneNodesMode())
        return;

    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    const auto p = e.position;

    // A double click on a tangent handle restores automatic tangents for the selected node.
    if (hitTangentHandle (p, false) || hitTangentHandle (p, true))
    {
        takeLaneEditSnapshot();
        lanes.setNodeAutoTangent (lane, selectedNode);
        repaint();
        return;
    }

    if (! lanePlotBounds.expanded (14.0f).contains (p))
        return;

    if (const int node = findNodeAt (p); node >= 0)
    {
        // The model keeps the first and the last node; a refused delete leaves no undo entry.
        if (node > 0 && node < lanes.getNodeCount (lane) - 1)
        {
            takeLaneEditSnapshot();
            lanes.deleteNode (lane, node);
            selectedNode = -1;
        }

        repaint();
        return;
    }

    // Resets a segment handle's shape only when that handle starts an existing segment.
    if (const int handle = findSegmentHandleAt (p); handle >= 0 && handle + 1 < lanes.getNodeCount (lane))
    {
        takeLaneEditSnapshot();
        lanes.resetSegmentShape (lane, handle);
        repaint();
    }
}

// Returns every drag field to idle, so no flag from one gesture leaks into the next press.
void VeskCanvas::endPointerGesture()
{
    dragMode = dragModeNone;
    dragNode = dragSegment = -1;
    brushLastIndex = -1;
    axisLock = 0;
    undoPending = segmentPending = segmentAltAtPress = tangentAltAtPress = offsetDragStarted = false;
    brushLineMode = reshaping = false;
    offsetDragAmount = 0.0f;
}

//==============================================================================
void VeskCanvas::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Stereo and reverse views take no wheel input; the matrix view takes all of it.
    if (view == canvasViewStereo || view == canvasViewReverse)
        return;

    if (view == canvasViewMatrix)
        return matrixView.mouseWheel (e, wheel);

    if (storyStrip.mouseWheel (e, wheel) || eqView.mouseWheel (e, wheel))
        return;

    const auto p = e.position;

    if (view == canvasViewSpeed && ! simpleView)
    {
        const bool onRange = hitsPill (rangeChipBounds, p);

        // In the full speed view, the range and gears chips turn wheel motion into whole steps.
        // Any other wheel event goes to the default handling.
        if (onRange || hitsPill (gearsChipBounds, p))
        {
            // Inertial scroll after a flick is ignored, so a chip cannot keep stepping after the
            // user lets go.
            if (wheel.isInertial)
                return;

            const float d = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;

            // Moving between the two chips discards motion left over from the other chip.
            if (onRange != wheelAccumOnRange)
            {
                wheelAccum = 0.0f;
                wheelAccumOnRange = onRange;
            }

            int step = 0;

            if (! wheel.isSmooth)
            {
                // A notch of a stepped wheel is one step (X11 reports a notch as about 0.195).
                step = d > 0.0f ? 1 : (d < 0.0f ? -1 : 0);
                wheelAccum = 0.0f;
            }
            else
            {
                // Smooth deltas build up until they reach ±0.2, then step once and discard the
                // rest. Example: deltas of 0.08 reach 0.16 and then 0.24, so the third event
                // steps.
                wheelAccum += d;

                if (wheelAccum >= 0.2f)
                    step = 1;
                else if (wheelAccum <= -0.2f)
                    step = -1;

                if (step != 0)
                    wheelAccum = 0.0f;
            }

            if (step != 0)
            {
                if (onRange)
                    stepSpeedRange (step);
                else
                    stepSpeedGears (step);
            }

            return;
        }
    }

    Component::mouseWheelMove (e, wheel);
}

//==============================================================================
int VeskCanvas::chipHintAt (juce::Point<float> p) const noexcept
{
    // Codes returned here match chipHintText; 0 means no hint, and the simple view shows none.
    if (simpleView)
        return 0;

    if (view == canvasViewSpeed)
    {
        if (hitsPill (rangeChipBounds, p))
            return 1;

        if (hitsPill (gearsChipBounds, p))
            return 2;
    }

    if (isStoryLaneView() && hitsPill (storyChipBounds, p))
        return 3;

    // The add-step hint appears only while the delay lane is split.
    if (! storyStrip.getAddStep().isEmpty() && storyStrip.getAddStep().contains (p) && laneServices.getLaneModel().isDelaySplit())
        return 4;

    return 0;
}

bool VeskCanvas::wantsPointingHandAt (juce::Point<float> p) const noexcept
{
    // In the simple view the tab rectangles lie over the plot's top but are not shown.
    if (! simpleView)
        for (const auto& r : tabBounds)
            if (! r.isEmpty() && r.contains (p))
                return true;

    // The story strip's motion lock shows a hand in every view.
    if (! storyStrip.getMotionLock().isEmpty() && storyStrip.getMotionLock().contains (p))
        return true;

    if (! simpleView && vesk::isLaneView (view))
    {
        auto& lanes = laneServices.getLaneModel();

        // Strips show a hand only while they would react, and set-B only on a drawn lane; the
        // other pills always do.
        if ((hitsStrip (amountSliderBounds, p) && isAmountStripEnabled())
            || (hitsStrip (morphSliderBounds, p) && isMorphStripEnabled())
            || (hitsPill (setBChipBounds, p) && lanes.isLaneDrawn (shownLane()))
            || hitsPill (resetChipBounds, p) || hitsPill (storyChipBounds, p)
            || hitsPill (gearsChipBounds, p) || hitsPill (rangeChipBounds, p))
            return true;

        // The delay chips show a hand only while a press would change them, that is, when no story
        // is playing.
        if (view == canvasViewDelay && ! storyboard.isPlaying())
            for (const auto& area : vesk::splitChipHitAreas (linkChipBounds, leftChipBounds, rightChipBounds))
                if (area.contains (p))
                    return true;
    }

    // In node mode, the hand marks anything a press would grab: a node, a segment handle or a
    // segment.
    if (vesk::isLaneView (view) && lanePlotBounds.contains (p) && isLaneNodesMode())
        return findNodeAt (p) >= 0 || findSegmentHandleAt (p) >= 0 || findSegmentUnder (p) >= 0;

    return false;
}

void VeskCanvas::updateRest (juce::Point<float> p)
{
    // The rest clock runs only while the pointer is over the lane or EQ plot.
    if (! pointerInLanePlot && ! pointerInEqPlot)
    {
        restStartMs = 0;
        return;
    }

    // Any move of more than 6 px from where the rest started restarts the clock at the new spot.
    if (restStartMs == 0 || p.getDistanceFrom (restPos) > 6.0f)
    {
        restStartMs = juce::jmax ((juce::uint32) 1, now()); // 0 means "not resting"
        restPos = p;
    }
}

void VeskCanvas::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    pointerPos = p;
    // Sub-views update their hover state on every move, whatever view is shown.
    matrixView.trackHoveredCell (p);
    storyStrip.mouseMove (e);
    eqView.mouseMove (e);

    // Tabs.
    int tab = -1;

    // The first tab slot containing the point gives the hovered tab.
    if (! simpleView)
        for (int slot = 0; slot < numTabSlots && tab < 0; ++slot)
            if (! tabBounds[(size_t) slot].isEmpty() && tabBounds[(size_t) slot].contains (p))
                tab = vesk::canvasTabOfSlot (slot);

    const bool tabChanged = tab != hoveredTab;
    hoveredTab = tab;

    // Nodes and segments.
    int node = -1, segment = -1;

    if (! simpleView && vesk::isLaneView (view) && lanePlotBounds.contains (p) && isLaneNodesMode())
    {
        node = findNodeAt (p);
        // A segment counts as hovered only when no node is, so node highlights win.
        segment = node < 0 ? findSegmentUnder (p) : -1;
    }

    // Repaints only when the hovered node or segment changes.
    if (node != hoveredNode || segment != hoveredSegment)
    {
        hoveredNode = node;
        hoveredSegment = segment;
        repaint();
    }

    // Chip tooltips (the padlock's own tooltip wins while it is hovered).
    if (const int hint = chipHintAt (p); hint != chipHint)
    {
        chipHint = hint;

        // The hint is still recorded while the padlock is hovered, but the padlock's tooltip is
        // left in place.
        if (! storyStrip.isMotionLockHovered())
            setTooltip (chipHintText (hint));
    }

    // Cursor.
    if (const bool hand = wantsPointingHandAt (p); hand != pointingHand)
    {
        pointingHand = hand;
        // The cursor is reset only when the choice changes, not on every move.
        setMouseCursor (hand ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    }

    // The tab hover card's clock.
    if (! simpleView && vesk::tabBarHoverZone (tabBounds[tabSlotDelay], tabBounds[tabSlotReverse]).contains (p))
    {
        // The clock starts on entry to the zone and keeps its first time while the pointer stays.
        // A value of 1 stands in for a clock reading of 0, since 0 means not hovering.
        if (tabHoverStartMs == 0)
            tabHoverStartMs = juce::jmax ((juce::uint32) 1, now());
    }
    else
    {
        tabHoverStartMs = 0;
    }

    // Rest over a plot (hover help).
    const bool wasInLane = pointerInLanePlot, wasInEq = pointerInEqPlot;
    updatePointerPlots (p);
    updateRest (p);

    // Repaints on every move inside a plot so hover effects follow the pointer; outside, it
    // repaints only on a plot or tab change.
    if (pointerInLanePlot || pointerInEqPlot || wasInLane != pointerInLanePlot || wasInEq != pointerInEqPlot || tabChanged)
        repaint();
}

void VeskCanvas::mouseExit (const juce::MouseEvent&)
{
    storyStrip.mouseExit();
    matrixView.clearHoveredCell();
    tabHoverStartMs = 0;
    restStartMs = 0;

    // Hover state is cleared, with one repaint, only when something was actually hovered.
    if (pointerInLanePlot || pointerInEqPlot || eqView.getHoveredBand() >= 0 || hoveredTab >= 0 || hoveredNode >= 0 || hoveredSegment >= 0)
    {
        pointerInLanePlot = pointerInEqPlot = false;
        eqView.clearHoveredBand();
        hoveredTab = hoveredNode = hoveredSegment = -1;
        repaint();
    }
}

//==============================================================================
bool VeskCanvas::keyPressed (const juce::KeyPress& key)
{
    // A key event uses no press undo group, and the edit it makes ends when the handler returns.
    const EventScope scope (*this, false, true);
    return nudgeSelectedNode (key);
}

void VeskCanvas::modifierKeysChanged (const juce::ModifierKeys& mods)
{
    // Modifier changes matter only during a brush drag.
    if (dragMode != dragModeBrush)
        return;

    // Pressing ctrl mid-stroke starts a straight line from the last painted point; it needs at
    // least one point painted.
    if (mods.isCommandDown() && ! brushLineMode && brushLastIndex >= 0)
    {
        // A straight line from the last brush point; it is written when ctrl goes up.
        brushLineEndX = brushPrevX;
        brushLineEndValue = brushPrevValue;
        brushLineMode = true;
    }
    else if (! mods.isCommandDown() && brushLineMode)
    {
        // Releasing ctrl writes the line that was pending.
        commitBrushLine();
    }

    repaintLanePlot();
}

} // namespace vesk
