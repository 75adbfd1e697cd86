#include "canvas/VeskCanvas.h"
#include "model/NodeCurve.h"
#include "processor/TavrinAudioProcessor.h"

#include <cmath>

// Pointer gestures of the curve lanes: in NODES mode node insert, move and delete, segment bend
// and warp, tangent handles; in both modes the ctrl gesture (click straightens, drag offsets). Each edit takes exactly one curve undo snapshot: at the press for an insertion,
// at the first drag step for node and handle drags, after 4 units for a segment-body drag, and
// none for a press that never moves.

//==============================================================================
juce::Point<float> VeskCanvas::pointToCurveValue (juce::Point<float> p, bool snap) const noexcept
{
    const auto& plot = lanePlotBounds;
    float x = juce::jlimit (0.0f, 1.0f, (p.x - plot.getX()) / juce::jmax (plot.getWidth(), 1.0f));
    float y = juce::jlimit (0.0f, 1.0f, vesk::screenYToValue (p.y, plot));

    if (snap)
    {
        x = vesk::snapToSemitone (x);
        y = vesk::snapLaneValue (view, y, speedGears());
    }

    return { x, y };
}

int VeskCanvas::findNodeAt (juce::Point<float> p) const noexcept
{
    const auto& lanes = processor->getLaneModel();
    const int lane = laneIndex();
    int best = -1;
    float bestDistance = 14.0f;

    for (int i = 0; i < lanes.getNodeCount (lane); ++i)
    {
        float x = 0, y = 0;

        if (! lanes.getNode (lane, i, x, y))
            continue;

        const auto d = p - nodeToScreen (x, y);
        const float distance = std::abs (d.x) <= 4.0f ? std::abs (d.y) : std::hypot (d.x, d.y);

        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }

    return best;
}

int VeskCanvas::findSegmentHandleAt (juce::Point<float> p) const noexcept
{
    const int count = processor->getLaneModel().getNodeCount (laneIndex());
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
    const auto& lanes = processor->getLaneModel();
    const int lane = laneIndex();
    const int count = lanes.getNodeCount (lane);

    if (count < 2)
        return -1;

    const float x = juce::jlimit (0.0f, 1.0f, (p.x - lanePlotBounds.getX()) / juce::jmax (lanePlotBounds.getWidth(), 1.0f));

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

    const int count = processor->getLaneModel().getNodeCount (laneIndex());

    if ((outSide && selectedNode == count - 1) || (! outSide && selectedNode == 0))
        return false;

    return p.getDistanceFrom (tangentHandlePosition (outSide)) <= 8.0f;
}

//==============================================================================
void VeskCanvas::takeLaneEditSnapshot()
{
    // The bake comes after the snapshot, so one undo takes back the bake with the edit.
    processor->pushUndoSnapshot();

    if (laneIndex() == vesk::laneDelay)
        processor->getLaneModel().bakeTiltAndCurve();
}

void VeskCanvas::startNodeDrag (int node, juce::Point<float> press, bool existing)
{
    float x = 0, y = 0;
    processor->getLaneModel().getNode (laneIndex(), node, x, y);

    selectedNode = dragNode = node;
    selectedNodeView = view;
    dragMode = dragModeNode;
    grabOffset = nodeToScreen (x, y) - press;
    virtualPointer = lastPointer = press;
    undoPending = existing;
}

void VeskCanvas::mouseDown (const juce::MouseEvent& e)
{
    if (storyStripMouseDown (e))
        return;

    endPointerGesture();

    if (processor == nullptr || ! vesk::isLaneView (view) || lanePlotBounds.isEmpty() || e.mods.isPopupMenu())
        return;

    const auto p = e.position;
    const bool nodes = isLaneNodesMode();
    pressPos = p;

    if (nodes)
    {
        for (const bool outSide : { false, true })
        {
            if (hitTangentHandle (p, outSide))
            {
                dragMode = outSide ? dragModeOutHandle : dragModeInHandle;
                dragNode = selectedNode;
                undoPending = true;
                tangentAltAtPress = e.mods.isAltDown();

                if (isShowing())
                    grabKeyboardFocus();

                repaint();
                return;
            }
        }

        if (const int node = lanePlotBounds.expanded (14.0f).contains (p) ? findNodeAt (p) : -1; node >= 0)
        {
            startNodeDrag (node, p, true);
            repaint();
            return;
        }
    }

    if (! lanePlotBounds.contains (p))
        return;

    if (e.mods.isCommandDown())
    {
        // Ctrl: a click straightens the segment under the pointer, a drag offsets the whole lane.
        // A lane with an active generator is left to the reshape gesture.
        int cycles = 0;
        float depth = 0.0f;

        if (! processor->getLaneModel().getLaneGenerator (laneIndex(), cycles, depth))
        {
            dragMode = dragModeOffset;
            dragSegment = nodes ? findSegmentUnder (p) : -1;
            offsetDragAmount = 0.0f;
        }

        return;
    }

    if (! nodes)
        return;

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
        segmentPending = true;
        repaint();
        return;
    }

    auto& lanes = processor->getLaneModel();
    const int lane = laneIndex();
    const auto value = pointToCurveValue (p, ! e.mods.isShiftDown());

    if (! lanes.canInsertNode (lane, value.x))
        return;

    takeLaneEditSnapshot();
    const int node = lanes.insertNode (lane, value.x, value.y);

    if (node >= 0)
        startNodeDrag (node, p, false);

    repaint();
}

void VeskCanvas::dragNodeTo (const juce::MouseEvent& e)
{
    auto& lanes = processor->getLaneModel();

    if (dragNode < 0 || dragNode >= lanes.getNodeCount (laneIndex()))
        return;

    const float fine = e.mods.isAltDown() ? 0.25f : 1.0f;
    virtualPointer += (e.position - lastPointer) * fine;
    lastPointer = e.position;

    const auto value = pointToCurveValue (virtualPointer + grabOffset, ! (e.mods.isShiftDown() || e.mods.isAltDown()));
    lanes.moveNode (laneIndex(), dragNode, value.x, value.y);
}

void VeskCanvas::dragSegmentHandleTo (const juce::MouseEvent& e)
{
    auto& lanes = processor->getLaneModel();
    const int lane = laneIndex();
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    if (dragSegment < 0 || ! lanes.getNode (lane, dragSegment, x0, y0) || ! lanes.getNode (lane, dragSegment + 1, x1, y1))
        return;

    if (segmentAltAtPress)
    {
        const float x = (e.position.x - lanePlotBounds.getX()) / juce::jmax (lanePlotBounds.getWidth(), 1.0f);
        const float t = x1 > x0 ? (x - x0) / (x1 - x0) : 0.5f;
        lanes.setSegmentCurvature (lane, dragSegment, vesk::curvatureForMidpoint (t));
        return;
    }

    float y = juce::jlimit (0.0f, 1.0f, vesk::screenYToValue (e.position.y, lanePlotBounds));

    if (! e.mods.isShiftDown())
        y = vesk::snapLaneValue (view, y, speedGears());

    lanes.setSegmentBend (lane, dragSegment, y);
}

void VeskCanvas::dragSegmentBodyTo (const juce::MouseEvent& e)
{
    auto& lanes = processor->getLaneModel();
    const int lane = laneIndex();
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    if (dragSegment < 0 || ! lanes.getNode (lane, dragSegment, x0, y0) || ! lanes.getNode (lane, dragSegment + 1, x1, y1))
        return;

    if (segmentPending)
    {
        if (e.position.getDistanceFrom (pressPos) < 4.0f)
            return;

        takeLaneEditSnapshot();
        segmentPending = false;
    }

    const float x = (e.position.x - lanePlotBounds.getX()) / juce::jmax (lanePlotBounds.getWidth(), 1.0f);
    const float t = x1 > x0 ? juce::jlimit (0.145f, 0.855f, (x - x0) / (x1 - x0)) : 0.5f;
    lanes.setSegmentCurvature (lane, dragSegment, vesk::curvatureForMidpoint (t));
    lanes.setSegmentBend (lane, dragSegment, juce::jlimit (0.0f, 1.0f, vesk::screenYToValue (e.position.y, lanePlotBounds)));
}

void VeskCanvas::dragTangentTo (const juce::MouseEvent& e)
{
    auto& lanes = processor->getLaneModel();
    const int lane = laneIndex();
    const auto& plot = lanePlotBounds;
    float x = 0, y = 0, in = 0, out = 0;

    if (dragNode < 0 || dragNode >= lanes.getNodeCount (lane) || plot.getWidth() <= 1.0f || ! lanes.getNode (lane, dragNode, x, y))
        return;

    const auto d = e.position - nodeToScreen (x, y);
    float s = 0.0f;

    if (std::abs (d.x) <= 3.0f)
        s = d.y > 0.0f ? -24.0f : 24.0f;
    else
        s = (-d.y / juce::jmax (plot.getHeight() - 4.0f, 1.0f)) / (d.x / plot.getWidth());

    s = juce::jlimit (-24.0f, 24.0f, s);
    lanes.getNodeTangents (lane, dragNode, in, out);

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
    auto& lanes = processor->getLaneModel();
    const int lane = laneIndex();

    if (! offsetDragStarted)
    {
        if (e.position.getDistanceFrom (pressPos) < 4.0f)
            return;

        takeLaneEditSnapshot();
        lanes.beginLaneOffsetDrag (lane);
        offsetDragStarted = true;
    }

    const float delta = (pressPos.y - e.position.y) / juce::jmax (lanePlotBounds.getHeight() - 4.0f, 1.0f);
    offsetDragAmount = lanes.dragLaneOffset (lane, delta, e.mods.isShiftDown() ? 0.0f : vesk::laneValueStep (view));
}

void VeskCanvas::mouseDrag (const juce::MouseEvent& e)
{
    if (storyStripMouseDrag (e))
        return;

    if (processor == nullptr || ! vesk::isLaneView (view))
        return;

    if (undoPending && (dragMode == dragModeNode || dragMode == dragModeSegmentHandle || dragMode == dragModeInHandle || dragMode == dragModeOutHandle))
    {
        takeLaneEditSnapshot();
        undoPending = false;
    }

    if (dragMode == dragModeNode)
        dragNodeTo (e);
    else if (dragMode == dragModeSegmentHandle)
        dragSegmentHandleTo (e);
    else if (dragMode == dragModeSegmentBody)
        dragSegmentBodyTo (e);
    else if (dragMode == dragModeInHandle || dragMode == dragModeOutHandle)
        dragTangentTo (e);
    else if (dragMode == dragModeOffset)
        dragOffsetTo (e);
    else
        return;

    repaint();
}

void VeskCanvas::mouseUp (const juce::MouseEvent& e)
{
    if (storyStripMouseUp (e))
        return;

    if (processor != nullptr && dragMode == dragModeSegmentBody && segmentPending && e.getNumberOfClicks() == 1)
    {
        // A click on the curve adds a node exactly on it.
        auto& lanes = processor->getLaneModel();
        const int lane = laneIndex();
        const float x = juce::jlimit (0.0f, 1.0f, (e.position.x - lanePlotBounds.getX()) / juce::jmax (lanePlotBounds.getWidth(), 1.0f));

        if (lanes.canInsertNode (lane, x))
        {
            takeLaneEditSnapshot();
            selectedNode = lanes.insertNode (lane, x, lanes.evaluateLaneNodes (lane, x));
            selectedNodeView = view;
        }
    }

    if (processor != nullptr && dragMode == dragModeOffset && ! offsetDragStarted && dragSegment >= 0)
    {
        auto& lanes = processor->getLaneModel();

        if (dragSegment + 1 < lanes.getNodeCount (laneIndex()) && ! lanes.isSegmentStraight (laneIndex(), dragSegment))
        {
            takeLaneEditSnapshot();
            lanes.straightenSegment (laneIndex(), dragSegment);
        }
    }

    endPointerGesture();
    repaint();
}

void VeskCanvas::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (storyStripDoubleClick (e))
        return;

    if (processor == nullptr || ! vesk::isLaneView (view) || lanePlotBounds.isEmpty() || ! isLaneNodesMode())
        return;

    auto& lanes = processor->getLaneModel();
    const int lane = laneIndex();
    const auto p = e.position;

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

    if (const int handle = findSegmentHandleAt (p); handle >= 0 && handle + 1 < lanes.getNodeCount (lane))
    {
        takeLaneEditSnapshot();
        lanes.resetSegmentShape (lane, handle);
        repaint();
    }
}

void VeskCanvas::endPointerGesture()
{
    dragMode = dragModeNone;
    dragNode = dragSegment = -1;
    undoPending = segmentPending = segmentAltAtPress = tangentAltAtPress = offsetDragStarted = false;
    offsetDragAmount = 0.0f;
}
