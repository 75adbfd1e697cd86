/*
 * Turns pointer positions, drags, brush strokes and arrow or delete keys on the lane plot into
 * calls on the lane model. Node edits use x and y in 0..1, and brush edits use table indices
 * 0..127. Each gesture has a start call that records press state in canvas fields such as
 * dragNode, dragSegment, pressPos and the brush arrays, then repeated drag calls that read those
 * fields. Undo runs through beginLaneEdit, settleLaneEdit and endLaneEdit. These keep a before
 * snapshot and a baseline after any Delay bake, and push the before snapshot only when the curve
 * differs from the baseline and nothing else entered the history.
 */
#include "canvas/VeskCanvas.h"
#include "model/NodeCurve.h"

#include <cmath>

namespace vesk
{

// The edits of the curve lanes: hit tests, node, segment and tangent drags, the offset drag,
// brush strokes, reshaping a generated wave and the node keys. VeskCanvasInput.cpp decides which
// one an event starts; each edit takes exactly one curve undo snapshot before it changes anything.

//==============================================================================
juce::Point<float> VeskCanvas::pointToCurveValue (juce::Point<float> p, bool snap) const noexcept
{
    // x is the fraction of the plot width, with the width floored at 1 to avoid a divide by zero,
    // then clamped. For a plot at x 100 with width 400, p.x 300 gives 0.5.
    const auto& plot = lanePlotBounds;
    float x = juce::jlimit (0.0f, 1.0f, (p.x - plot.getX()) / juce::jmax (plot.getWidth(), 1.0f));
    float y = juce::jlimit (0.0f, 1.0f, vesk::screenYToValue (p.y, plot));

    // When snapping, x goes to a semitone grid and y to the lane's value step for the current view
    // and speed gears.
    if (snap)
    {
        x = vesk::snapToSemitone (x);
        y = vesk::snapLaneValue (view, y, speedGears());
    }

    return { x, y };
}

// Returns the nearest node within 14 px, or -1 if none is that close. Ties keep the lower index
// because the test is strict.
int VeskCanvas::findNodeAt (juce::Point<float> p) const noexcept
{
    const auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    int best = -1;
    float bestDistance = 14.0f;

    for (int i = 0; i < lanes.getNodeCount (lane); ++i)
    {
        float x = 0, y = 0;

        if (! lanes.getNode (lane, i, x, y))
            continue;

        const auto d = p - nodeToScreen (x, y);
        // Within 4 px horizontally only the vertical gap counts, so a node is easy to grab
        // anywhere in a narrow column. For example, d=(3,10) scores 10 and hits, d=(5,13) scores
        // about 13.9 and hits, and d=(10,12) scores about 15.6 and misses.
        const float distance = std::abs (d.x) <= 4.0f ? std::abs (d.y) : std::hypot (d.x, d.y);

        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }

    return best;
}

// There is one handle per segment, so count nodes give count-1 candidates. The nearest handle
// within 9 px wins.
int VeskCanvas::findSegmentHandleAt (juce::Point<float> p) const noexcept
{
    const int count = laneServices.getLaneModel().getNodeCount (shownLane());
    int best = -1;
    float bestDistance = 9.0f;

    for (int i = 0; i < count - 1; ++i)
    {
        const float distance = p.getDistanceFrom (segmentHandlePosition (i));

        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }

    return best;
}

int VeskCanvas::findSegmentUnder (juce::Point<float> p) const noexcept
{
    const auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    const int count = lanes.getNodeCount (lane);

    if (count < 2)
        return -1;

    const float x = juce::jlimit (0.0f, 1.0f, (p.x - lanePlotBounds.getX()) / juce::jmax (lanePlotBounds.getWidth(), 1.0f));

    // The first segment whose x span contains the pointer decides the result. A shared node's x
    // belongs to the earlier segment, and the search stops there even when the pointer is too far
    // from the curve.
    for (int i = 0; i < count - 1; ++i)
    {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;

        if (! lanes.getNode (lane, i, x0, y0) || ! lanes.getNode (lane, i + 1, x1, y1))
            return -1;

        if (x0 <= x && x <= x1)
            return std::abs (p.y - vesk::valueToScreenY (lanes.evaluateLaneNodes (lane, x), lanePlotBounds)) <= 12.0f ? i : -1;
    }

    return -1;
}

bool VeskCanvas::hitTangentHandle (juce::Point<float> p, bool outSide) const noexcept
{
    if (! hasSelectedNode())
        return false;

    const int count = laneServices.getLaneModel().getNodeCount (shownLane());

    // The last node has no out handle and the first has no in handle, so those sides never hit.
    // The handle radius is 8 px.
    if ((outSide && selectedNode == count - 1) || (! outSide && selectedNode == 0))
        return false;

    return p.getDistanceFrom (tangentHandlePosition (outSide)) <= 8.0f;
}

//==============================================================================
void VeskCanvas::beginLaneEdit (bool bakeDelay, std::optional<vesk::Lane> lane)
{
    // Closing any open edit first lets its push or restore land before this edit's before
    // snapshot.
    endLaneEdit();

    // The three snapshots are allocated on first use and reused by later edits.
    for (auto* s : { &laneEditBefore, &laneEditBaseline, &laneEditNow })
        if (*s == nullptr)
            *s = std::make_unique<vesk::CurveSnapshot>();

    // Parameter changes made before the edit stay before it in the history.
    laneServices.getUndoHistory().flushPendingParameterEdits();
    // laneEditBefore is the state that one undo of this edit returns to.
    laneServices.getUndoHistory().captureCurveSnapshot (*laneEditBefore);

    // The bake comes after the record, so one undo takes back the bake with the edit.
    if (bakeDelay && lane.value_or (shownLane()) == vesk::Lane::delay)
    {
        laneServices.getLaneModel().bakeTiltAndCurve();
        laneServices.getUndoHistory().captureCurveSnapshot (*laneEditBaseline);
    }
    else
    {
        *laneEditBaseline = *laneEditBefore;
    }

    laneEditOpen = true;
    laneEditPushed = false;
    // The change count taken here lets settleLaneEdit notice anything else recorded into the
    // history while the edit was open.
    laneEditHistoryCount = laneServices.getUndoHistory().getChangeCount();
}

// Pushes at most once per open edit, and can be called repeatedly during it.
void VeskCanvas::settleLaneEdit()
{
    if (! laneEditOpen || laneEditPushed)
        return;

    // Something else entered the history meanwhile, so the edit closes without pushing anything.
    // endLaneEdit then also skips its restore.
    if (laneServices.getUndoHistory().getChangeCount() != laneEditHistoryCount)
    {
        laneEditOpen = false;
        return;
    }

    laneServices.getUndoHistory().captureCurveSnapshot (*laneEditNow);

    // The comparison is against the baseline, not the before state, so a bake alone never creates
    // an undo step.
    if (! vesk::sameCurveState (*laneEditNow, *laneEditBaseline))
    {
        laneServices.getUndoHistory().pushUndoSnapshot (*laneEditBefore);
        laneEditPushed = true;
    }
}

void VeskCanvas::endLaneEdit()
{
    if (! laneEditOpen)
        return;

    // Settling may close the edit, and the test below rechecks laneEditOpen for that case.
    settleLaneEdit();

    // Nothing but the bake changed: the lane draws the same either way, so the knobs go back too.
    if (laneEditOpen && ! laneEditPushed && ! vesk::sameCurveState (*laneEditBefore, *laneEditBaseline))
        laneServices.getUndoHistory().restoreCurveSnapshot (*laneEditBefore);

    laneEditOpen = false;
}

void VeskCanvas::startNodeDrag (int node, juce::Point<float> press, bool existing)
{
    float x = 0, y = 0;
    laneServices.getLaneModel().getNode (shownLane(), node, x, y);

    selectedNode = dragNode = node;
    selectedNodeView = view;
    dragMode = dragModeNode;
    // grabOffset keeps the node at the same offset from the pointer, so the node does not jump
    // onto the cursor at press.
    grabOffset = nodeToScreen (x, y) - press;
    virtualPointer = lastPointer = press;
    undoPending = existing;
}

void VeskCanvas::dragNodeTo (const juce::MouseEvent& e)
{
    auto& lanes = laneServices.getLaneModel();

    // The node index is rechecked on each drag because the lane's node count can change between
    // events.
    if (dragNode < 0 || dragNode >= lanes.getNodeCount (shownLane()))
        return;

    // Alt scales pointer motion to a quarter. A 20 px move shifts the virtual pointer by 5 px, and
    // the grab offset is added afterwards.
    const float fine = e.mods.isAltDown() ? 0.25f : 1.0f;
    virtualPointer += (e.position - lastPointer) * fine;
    lastPointer = e.position;

    // Snapping is off while Shift or Alt is held.
    const auto value = pointToCurveValue (virtualPointer + grabOffset, ! (e.mods.isShiftDown() || e.mods.isAltDown()));
    lanes.moveNode (shownLane(), dragNode, value.x, value.y);
}

void VeskCanvas::dragSegmentHandleTo (const juce::MouseEvent& e)
{
    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    if (dragSegment < 0 || ! lanes.getNode (lane, dragSegment, x0, y0) || ! lanes.getNode (lane, dragSegment + 1, x1, y1))
        return;

    // With Alt held at press, the pointer's horizontal place inside the segment sets the
    // curvature. A zero-width segment uses t 0.5. Here t is not clamped.
    if (segmentAltAtPress)
    {
        const float x = (e.position.x - lanePlotBounds.getX()) / juce::jmax (lanePlotBounds.getWidth(), 1.0f);
        const float t = x1 > x0 ? (x - x0) / (x1 - x0) : 0.5f;
        lanes.setSegmentCurvature (lane, dragSegment, vesk::curvatureForMidpoint (t));
        return;
    }

    // Otherwise the pointer's height sets the segment bend, snapped to the lane step unless Shift
    // is held.
    float y = juce::jlimit (0.0f, 1.0f, vesk::screenYToValue (e.position.y, lanePlotBounds));

    if (! e.mods.isShiftDown())
        y = vesk::snapLaneValue (view, y, speedGears());

    lanes.setSegmentBend (lane, dragSegment, y);
}

void VeskCanvas::dragSegmentBodyTo (const juce::MouseEvent& e)
{
    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    if (dragSegment < 0 || ! lanes.getNode (lane, dragSegment, x0, y0) || ! lanes.getNode (lane, dragSegment + 1, x1, y1))
        return;

    // The snapshot waits until the pointer has moved 4 px from the press, so a click with no
    // movement records nothing.
    if (segmentPending)
    {
        if (e.position.getDistanceFrom (pressPos) < 4.0f)
            return;

        takeLaneEditSnapshot();
        segmentPending = false;
    }

    const float x = (e.position.x - lanePlotBounds.getX()) / juce::jmax (lanePlotBounds.getWidth(), 1.0f);
    // t is clamped to 0.145..0.855 before conversion to curvature, and the bend below is never
    // snapped.
    const float t = x1 > x0 ? juce::jlimit (0.145f, 0.855f, (x - x0) / (x1 - x0)) : 0.5f;
    lanes.setSegmentCurvature (lane, dragSegment, vesk::curvatureForMidpoint (t));
    lanes.setSegmentBend (lane, dragSegment, juce::jlimit (0.0f, 1.0f, vesk::screenYToValue (e.position.y, lanePlotBounds)));
}

void VeskCanvas::dragTangentTo (const juce::MouseEvent& e)
{
    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    const auto& plot = lanePlotBounds;
    float x = 0, y = 0, in = 0, out = 0;

    if (dragNode < 0 || dragNode >= lanes.getNodeCount (lane) || plot.getWidth() <= 1.0f || ! lanes.getNode (lane, dragNode, x, y))
        return;

    // The slope is the value change per unit of plot width, measured from the node's screen
    // position to the pointer.
    const auto d = e.position - nodeToScreen (x, y);
    float s = 0.0f;

    // Within 3 px horizontally the handle is treated as vertical. A pointer below the node gives
    // -24 and a pointer above gives +24.
    if (std::abs (d.x) <= 3.0f)
        s = d.y > 0.0f ? -24.0f : 24.0f;
    else
        s = (-d.y / juce::jmax (plot.getHeight() - 4.0f, 1.0f)) / (d.x / plot.getWidth());

    s = juce::jlimit (-24.0f, 24.0f, s);
    lanes.getNodeTangents (lane, dragNode, in, out);

    // Without Alt at press, both tangents take the slope. With Alt, only the side being dragged
    // changes.
    if (! tangentAltAtPress)
        in = out = s;
    else if (dragMode == dragModeInHandle)
        in = s;
    else
        out = s;

    lanes.setNodeTangents (lane, dragNode, in, out);
}

void VeskCanvas::dragOffsetTo (const juce::MouseEvent& e)
{
    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();

    // Like the segment body drag, nothing is recorded or started until the pointer is 4 px from
    // the press.
    if (! offsetDragStarted)
    {
        if (e.position.getDistanceFrom (pressPos) < 4.0f)
            return;

        takeLaneEditSnapshot();
        lanes.beginLaneOffsetDrag (lane);
        offsetDragStarted = true;
    }

    // delta is measured from the press, not from the last event, so it is the whole drag so far. A
    // move of 100 px up on a 204 px plot gives 0.5.
    const float delta = (pressPos.y - e.position.y) / juce::jmax (lanePlotBounds.getHeight() - 4.0f, 1.0f);
    // Shift passes a step of 0, which leaves the offset unsnapped.
    offsetDragAmount = lanes.dragLaneOffset (lane, delta, e.mods.isShiftDown() ? 0.0f : vesk::laneValueStep (view));
}

//==============================================================================
void VeskCanvas::repaintLanePlot()
{
    // The 12 px margin covers handles and nodes drawn past the plot edges.
    repaint (lanePlotBounds.expanded (12.0f).getSmallestIntegerContainer());
}

void VeskCanvas::brushPoint (int index, float value, float strength)
{
    // Indices outside 0..127 are clamped to the nearest table end.
    laneServices.getLaneModel().brushLane (shownLane(), juce::jlimit (0, 127, index), value, strength);
}

float VeskCanvas::brushValueAt (float screenY, bool magnet) const noexcept
{
    float v = juce::jlimit (0.0f, 1.0f, vesk::screenYToValue (screenY, lanePlotBounds));

    // A 7-unit magnet at the top and bottom of the plot.
    if (magnet && lanePlotBounds.getHeight() > 1.0f)
    {
        // The magnet band is 7 px as a fraction of the plot height. On a 74 px plot, h is
        // 7/70=0.1, so values of 0.9 or more become 1 and values of 0.1 or less become 0.
        const float h = 7.0f / juce::jmax (lanePlotBounds.getHeight() - 4.0f, 1.0f);

        if (v >= 1.0f - h)
            v = 1.0f;
        else if (v <= h)
            v = 0.0f;
    }

    return v;
}

// Records undo and detaches the lane's generator before painting. It then resets the run state and
// paints the press point through brushStrokeTo with no previous index.
void VeskCanvas::startBrushStroke (const juce::MouseEvent& e)
{
    takeLaneEditSnapshot();
    laneServices.getLaneModel().detachLaneGenerator (shownLane());

    dragMode = dragModeBrush;
    axisLock = 0;
    brushMoved = false;
    brushDirection = 0;
    brushLineMode = false;
    std::fill (std::begin (brushAccum), std::end (brushAccum), 0.0f);
    std::fill (std::begin (brushHits), std::end (brushHits), 0);
    brushLastIndex = -1;
    pressPos = e.position;
    brushStrokeTo (e);
}

void VeskCanvas::brushStrokeTo (const juce::MouseEvent& e)
{
    const auto& plot = lanePlotBounds;
    auto p = e.position;

    // With Alt held, the axis locks once the pointer is 5 px from the press (25 squared). Mode 1
    // keeps the press y and mode 2 keeps the press x. The lock is chosen only once per stroke.
    if (e.mods.isAltDown() && axisLock == 0 && p.getDistanceSquaredFrom (pressPos) >= 25.0f)
        axisLock = std::abs (p.x - pressPos.x) >= std::abs (p.y - pressPos.y) ? 1 : 2;

    if (axisLock == 1)
        p.y = pressPos.y;
    else if (axisLock == 2)
        p.x = pressPos.x;

    const float v = brushValueAt (p.y, ! e.mods.isShiftDown());
    // fx is the unrounded table position in 0..127. It is kept in brushPrevX for the dab and the
    // line.
    const float fx = juce::jlimit (0.0f, 1.0f, (p.x - plot.getX()) / juce::jmax (plot.getWidth(), 1.0f)) * 127.0f;
    const int i = juce::jlimit (0, 127, juce::roundToInt (fx));

    // The first point, or another event on the same index, overwrites that index and restarts its
    // average at one hit.
    if (brushLastIndex < 0 || i == brushLastIndex)
    {
        brushAccum[i] = v;
        brushHits[i] = 1;
        brushPoint (i, v, 1.0f);
    }
    else
    {
        brushMoved = true;
        const int d = i > brushLastIndex ? 1 : -1;

        // A change of direction starts a new run: only values of the current run are averaged.
        if (brushDirection != 0 && brushDirection != d)
        {
            std::fill (std::begin (brushAccum), std::end (brushAccum), 0.0f);
            std::fill (std::begin (brushHits), std::end (brushHits), 0);
        }

        brushDirection = d;

        // Values are interpolated linearly from the previous index to this one, both ends
        // included, and each index shows the average over this run. Going from index 10 at 0.2 to
        // index 13 at 0.8 adds 0.2, 0.4, 0.6 and 0.8.
        for (int t = brushLastIndex;; t += d)
        {
            const float w = brushPrevValue + (v - brushPrevValue) * (float) (t - brushLastIndex) / (float) (i - brushLastIndex);
            brushAccum[t] += w;
            brushHits[t] += 1;
            brushPoint (t, brushAccum[t] / (float) brushHits[t], 1.0f);

            if (t == i)
                break;
        }
    }

    brushPrevValue = v;
    brushPrevX = fx;
    brushLastIndex = i;
}

void VeskCanvas::moveBrushLineEnd (const juce::MouseEvent& e)
{
    const auto& plot = lanePlotBounds;
    // Only the line's end is recorded here. Nothing is painted until commitBrushLine.
    brushLineMode = true;
    brushLineEndX = juce::jlimit (0.0f, 1.0f, (e.position.x - plot.getX()) / juce::jmax (plot.getWidth(), 1.0f)) * 127.0f;
    brushLineEndValue = brushValueAt (e.position.y, ! e.mods.isShiftDown());
}

void VeskCanvas::commitBrushLine()
{
    // With no brushed point there is no start for the line, so line mode is just dropped.
    if (brushLastIndex < 0)
    {
        brushLineMode = false;
        return;
    }

    const int a = juce::jlimit (0, 127, juce::roundToInt (brushPrevX));
    const int b = juce::jlimit (0, 127, juce::roundToInt (brushLineEndX));
    const int d = b >= a ? 1 : -1;

    for (int f = a;; f += d)
    {
        // When both ends fall on the same index, g is 1 so the end value is used.
        const float g = a == b ? 1.0f : (float) (f - a) / (float) (b - a);
        const float w = brushPrevValue + (brushLineEndValue - brushPrevValue) * g;
        brushPoint (f, w, 1.0f);
        // Line values replace the accumulators with one hit each, so later strokes average from
        // the line.
        brushAccum[f] = w;
        brushHits[f] = 1;

        if (f == b)
            break;
    }

    brushPrevValue = brushLineEndValue;
    brushPrevX = brushLineEndX;
    brushDirection = d;
    brushLastIndex = b;
    brushMoved = true;
    brushLineMode = false;
}

void VeskCanvas::finishBrushStroke()
{
    if (brushLineMode)
        commitBrushLine();

    // A click that never reached a second index leaves a soft bump.
    if (! brushMoved && brushLastIndex >= 0)
        brushDab (brushPrevX, brushPrevValue);

    repaintLanePlot();
}

void VeskCanvas::brushDab (float centreX, float value)
{
    // The dab covers up to 5 indices each side, weighted by a raised cosine. With centre 20, index
    // 20 gets strength 1, index 22 gets about 0.65, and index 25 is skipped.
    const int first = juce::jmax ((int) std::floor (centreX - 5.0f), 0);
    const int last = juce::jmin ((int) std::ceil (centreX + 5.0f), 127);

    for (int i = first; i <= last; ++i)
    {
        const float g = std::abs ((float) i - centreX) / 5.0f;

        if (g < 1.0f)
            brushPoint (i, value, 0.5f * std::cos (g * juce::MathConstants<float>::pi) + 0.5f);
    }
}

//==============================================================================
void VeskCanvas::reshapeGenerator (const juce::MouseEvent& e)
{
    // The first reshape event opens an edit without baking. Later events in the same gesture reuse
    // it.
    if (! reshapeUndoTaken)
    {
        beginLaneEdit (false);
        reshapeUndoTaken = true;
    }

    const auto& plot = lanePlotBounds;
    // Each 24 px to the right adds a cycle to the start count, within 1..16. A move of 50 px from
    // 3 cycles gives round(2.08)=2, so 5 cycles.
    const int cycles = juce::jlimit (1, 16, juce::roundToInt ((e.position.x - pressPos.x) / 24.0f) + reshapeStartCycles);
    // Dragging up raises the depth from its start value by the fraction of the plot height moved.
    float depth = juce::jlimit (0.0f, 1.0f, reshapeStartDepth - (e.position.y - pressPos.y) / juce::jmax (plot.getHeight() - 4.0f, 1.0f));

    if (! e.mods.isShiftDown())
        depth = juce::jlimit (0.0f, 1.0f, vesk::snapLaneValue (view, depth, speedGears()));

    // Sets cycles, depth and the active flag (and the Delay lane's generator side), then
    // regenerates and commits the table.
    laneServices.getLaneModel().setLaneGenerator (shownLane(), cycles, depth);
    reshapeCycles = cycles;
    reshapeDepth = depth;
    reshaping = true;
}

//==============================================================================
bool VeskCanvas::nudgeSelectedNode (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const bool erase = code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey;
    const bool horizontal = code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey;
    const bool vertical = code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;

    // Only delete, backspace and arrow keys in a lane view are handled. Returning false leaves the
    // key to other handlers.
    if (! (erase || horizontal || vertical) || ! vesk::isLaneView (view))
        return false;

    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    const int count = lanes.getNodeCount (lane);

    if (! hasSelectedNode())
    {
        // A selection index left past the node count is cleared.
        if (selectedNode >= count)
            selectedNode = -1;

        return false;
    }

    // A lane that follows the playing storyboard is not edited: the key stops playback.
    if (isLaneFollowingStory())
    {
        storyboard.setStoryPlaying (false);
        repaint();
        return true;
    }

    if (erase)
    {
        // End nodes are never deleted, so the key is left unhandled.
        if (selectedNode == 0 || selectedNode == count - 1)
            return false;

        takeLaneEditSnapshot();
        lanes.deleteNode (lane, selectedNode);
        selectedNode = -1;
        nudgeGroupOpen = false;
        repaint();
        return true;
    }

    // Keys held or repeated within 600 ms of each other are one undo step: the group's first key
    // that moves the node takes it (the key's edit ends with the key).
    const auto t = now();
    // A new undo step starts when no group is open or more than 600 ms have passed since the last
    // nudge.
    const bool recording = ! nudgeGroupOpen || t - lastNudgeMs > 600;

    if (recording)
        takeLaneEditSnapshot();
    else if (lane == vesk::Lane::delay)
        lanes.bakeTiltAndCurve();

    lastNudgeMs = t;

    float x = 0, y = 0;
    lanes.getNode (lane, selectedNode, x, y);
    const bool coarse = key.getModifiers().isShiftDown();

    // Steps are 0.005 across and 0.01 up or down, or 0.02 and 0.05 with Shift.
    if (horizontal)
        x += (code == juce::KeyPress::leftKey ? -1.0f : 1.0f) * (coarse ? 0.02f : 0.005f);
    else
        y += (code == juce::KeyPress::downKey ? -1.0f : 1.0f) * (coarse ? 0.05f : 0.01f);

    x = juce::jlimit (0.0f, 1.0f, x);
    y = juce::jlimit (0.0f, 1.0f, y);

    // The end nodes keep their x; an interior node stays 0.001 inside its neighbours.
    if (selectedNode > 0 && selectedNode < count - 1)
    {
        float px = 0, py = 0, nx = 0, ny = 0;
        lanes.getNode (lane, selectedNode - 1, px, py);
        lanes.getNode (lane, selectedNode + 1, nx, ny);
        const float lo = px + 0.001f;
        // With neighbours at 0.3 and 0.5, x 0.55 becomes 0.499. If the neighbours are closer than
        // 0.002 apart, the lower bound wins.
        x = juce::jmax (lo, juce::jmin (juce::jmax (nx - 0.001f, lo), x));
    }

    lanes.moveNode (lane, selectedNode, x, y);

    if (recording)
    {
        // Settling at once means the group stays open only if this key pushed a step, so a key
        // that changed nothing leaves the next key recording.
        settleLaneEdit();
        nudgeGroupOpen = laneEditPushed;
    }

    repaint();
    return true;
}

//==============================================================================
void VeskCanvas::applyLaneEditModeWithUndo (bool withUndo)
{
    if (! vesk::isLaneView (view))
        return;

    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();

    // Nothing happens when the lane is already in the requested mode.
    if (nodesMode == lanes.isNodesMode (lane))
        return;

    // An undo step is pushed only with withUndo set, when switching into nodes mode and when the
    // switch would alter the lane.
    if (withUndo && nodesMode && lanes.nodesSwitchAltersLane (lane))
        laneServices.getUndoHistory().pushUndoSnapshot();

    lanes.setNodesMode (lane, nodesMode);
    // The selection is cleared because node indices do not carry over a mode switch.
    selectedNode = -1;
}

void VeskCanvas::flattenLane (float value)
{
    if (! vesk::isLaneView (view))
        return;

    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    value = juce::jlimit (0.0f, 1.0f, value);
    lanes.detachLaneGenerator (lane);

    if (! lanes.isNodesMode (lane))
    {
        // In table mode every one of the 128 indices is written at full strength.
        for (int i = 0; i < 128; ++i)
            brushPoint (i, value, 1.0f);

        return;
    }

    // In nodes mode each node keeps its x and takes the new value.
    for (int i = 0; i < lanes.getNodeCount (lane); ++i)
    {
        float x = 0, y = 0;

        if (lanes.getNode (lane, i, x, y))
            lanes.moveNode (lane, i, x, value);
    }
}

} // namespace vesk
