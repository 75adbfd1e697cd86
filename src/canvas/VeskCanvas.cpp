/*
 * Core of the curve canvas: construction, view switching, undo and redo, overlay setters,
 * parameter reads and the lane plot's handle geometry. setView and applyLaneEditMode keep the
 * shown lane's NODES flag equal to the canvas's nodesMode choice, which is carried over from the
 * lane view being left to the next one. Parameters are read through the parameter services, with a
 * fallback for absent ids or values. Screen positions come from lanePlotBounds as set by the last
 * paint, so they match what was drawn.
 */
#include "canvas/VeskCanvas.h"

#include "lookandfeel/SkinPalette.h"
#include "model/ParameterIds.h"
#include "model/ParameterLookup.h"

namespace vesk
{

VeskCanvas::VeskCanvas (vesk::ParameterServices& parameters, vesk::LaneServices& lanes, vesk::Storyboard& story, const vesk::DisplayFeed& display)
    : parameterServices (parameters), laneServices (lanes), storyboard (story), displayFeed (display)
{
    setOpaque (true);

    eqView.attach (parameters);

    setWantsKeyboardFocus (true);
}

VeskCanvas::~VeskCanvas()
{
    closeEditNodeDialog();
}

void VeskCanvas::setSimpleView (bool on) noexcept
{
    simpleView = on;

    // Assigns the view directly rather than through setView, so no NODES flag is carried over and
    // no snapshot is taken.
    if (on)
        view = canvasViewDelay;
}

void VeskCanvas::setPalettes (const SkinPalette* canvasPaletteToUse, const SkinPalette* mainPaletteToUse) noexcept
{
    canvasPalette = canvasPaletteToUse;
    mainPalette = mainPaletteToUse;
    // The cached background depends on the palettes, so it is drawn again on the next paint.
    gridCacheValid = false;
}

void VeskCanvas::followCurveVersion (int version) noexcept
{
    // A new curve version may renumber the nodes, so the selected index no longer names the same
    // node.
    if (version != curveRevisionSeen)
    {
        curveRevisionSeen = version;
        selectedNode = -1;
    }
}

//==============================================================================
juce::uint32 VeskCanvas::now() const
{
    return clock != nullptr ? clock() : juce::Time::getMillisecondCounter();
}

const SkinPalette& VeskCanvas::main() const noexcept
{
    // canvasPalette is dereferenced when there is no main palette, so at least one of the two must
    // be set before painting.
    return mainPalette != nullptr ? *mainPalette : *canvasPalette;
}

juce::RangedAudioParameter* VeskCanvas::parameter (std::optional<ParamId> id) const
{
    return id.has_value() ? parameterServices.parameter (*id) : nullptr;
}

float VeskCanvas::rawValue (std::optional<ParamId> id, float fallback) const noexcept
{
    if (! id.has_value())
        return fallback;

    if (auto* raw = parameterServices.rawValue (*id))
        return raw->load();

    return fallback;
}

int VeskCanvas::speedGears() const noexcept
{
    // The raw gear count is rounded to the nearest integer; 0 when the parameter is absent.
    return juce::roundToInt (rawValue (vesk::ParamId::speedGears, 0.0f));
}

float VeskCanvas::delayMsAt (float x) const
{
    return displayFeed.delayMsAt (x);
}

//==============================================================================
bool VeskCanvas::isLaneNodesMode() const noexcept
{
    return laneServices.getLaneModel().isNodesMode (shownLane());
}

bool VeskCanvas::isNodesChipOn() const noexcept
{
    return vesk::isLaneView (view) ? isLaneNodesMode() : nodesMode;
}

bool VeskCanvas::isLaneFollowingStory() const noexcept
{
    return isStoryLaneView() && storyboard.isPlaying()
           && storyboard.isStoryArmed (view == canvasViewSpeed ? vesk::Lane::speed : vesk::Lane::delay);
}

void VeskCanvas::setView (int newView)
{
    // Views run from 0 to 12; out-of-range requests are limited to those ends.
    newView = juce::jlimit (0, 12, newView);

    if (newView != view)
    {
        auto& lanes = laneServices.getLaneModel();

        // The lane being left hands its NODES flag to nodesMode, so the next lane view opens in
        // the same mode.
        if (vesk::isLaneView (view))
            nodesMode = lanes.isNodesMode (shownLane());

        view = newView;

        if (vesk::isLaneView (view))
        {
            const auto lane = shownLane();

            if (nodesMode != lanes.isNodesMode (lane))
            {
                // Only a switch into NODES that alters the lane takes an undo snapshot; a switch
                // to BRUSH takes none.
                if (nodesMode && lanes.nodesSwitchAltersLane (lane))
                    laneServices.getUndoHistory().pushUndoSnapshot();

                lanes.setNodesMode (lane, nodesMode);
                // Node indices change with the mode, so the selection is dropped.
                selectedNode = -1;
            }
        }
    }

    // Repaints even when the view did not change.
    repaint();
}

void VeskCanvas::applyLaneEditMode()
{
    if (! vesk::isLaneView (view))
        return;

    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();

    if (nodesMode != lanes.isNodesMode (lane))
    {
        lanes.setNodesMode (lane, nodesMode);
        selectedNode = -1;
    }
}

//==============================================================================
void VeskCanvas::resetLaneToPreset()
{
    if (! vesk::isLaneView (view))
        return;

    // Without the Delay bake: the reset becomes an undo entry only if it changed the curves.
    beginLaneEdit (false);
    laneServices.getUndoHistory().resetLane (shownLane());
    endLaneEdit();
    repaint();
}

void VeskCanvas::undo()
{
    // The open lane edit is ended before the history moves; otherwise its record would meet a
    // changed history and be dropped.
    endLaneEdit();
    // Closing the nudge group makes the next arrow-key nudge start a new undo entry.
    nudgeGroupOpen = false;
    selectedNode = -1;
    laneServices.getUndoHistory().undo();

    // In the simple view an undo also forgets the story step being edited.
    if (simpleView && storyboard.getEditedStoryStep() >= 0)
        storyboard.clearEditedStep();

    repaint();
}

void VeskCanvas::redo()
{
    endLaneEdit();
    nudgeGroupOpen = false;
    selectedNode = -1;
    laneServices.getUndoHistory().redo();

    if (simpleView && storyboard.getEditedStoryStep() >= 0)
        storyboard.clearEditedStep();

    repaint();
}

void VeskCanvas::setHelpMode (bool on)
{
    if (helpMode == on)
        return;

    helpMode = on;

    if (onHelpModeChanged != nullptr)
        onHelpModeChanged();

    if (auto* parent = getParentComponent())
        parent->repaint();

    repaint();
}

void VeskCanvas::setCutBandOverlay (float lowHz, float highHz, bool visible)
{
    const float low = vesk::frequencyToNormX (lowHz);
    const float high = vesk::frequencyToNormX (highHz);

    // Returns early when visibility is unchanged and, while visible, both edges moved by no more
    // than 0.001, so tiny frequency changes cause no repaint.
    if (visible == cutBandVisible
        && (! visible || (std::abs (low - cutBandLow) <= 0.001f && std::abs (high - cutBandHigh) <= 0.001f)))
        return;

    cutBandLow = low;
    cutBandHigh = high;
    cutBandVisible = visible;
    repaint();
}

void VeskCanvas::setShapePreview (const float* values, int count, vesk::Lane lane, const juce::String& label)
{
    if (values == nullptr || count <= 0)
    {
        clearShapePreview();
        return;
    }

    const int last = count - 1;

    // Resampled to 128 points by linear interpolation: with 5 values, j = 64 gives t = 2.016,
    // between values[2] and values[3]; a single value fills all 128.
    for (int j = 0; j < 128; ++j)
    {
        const float t = (float) j / 127.0f * (float) last;
        const int i0 = juce::jlimit (0, last, (int) t);
        const int i1 = juce::jmin (i0 + 1, last);
        previewValues[j] = values[i0] + (values[i1] - values[i0]) * (t - (float) i0);
    }

    previewVisible = true;
    previewLane = lane;
    previewLabel = label;
    repaint();
}

void VeskCanvas::clearShapePreview()
{
    // Nothing to clear: no repaint.
    if (! previewVisible)
        return;

    previewVisible = false;
    previewLane.reset();
    previewLabel = {};
    repaint();
}

//==============================================================================
juce::String VeskCanvas::valueText (float y) const
{
    // Only the Delay view passes a delay time in milliseconds.
    return vesk::laneValueText (view, y, speedGears(), view == canvasViewDelay ? delayMsAt (y) : 0.0f);
}

float VeskCanvas::laneMorphAmount() const noexcept
{
    return rawValue (morphParameterIdForLane (shownLane()), 0.0f);
}

//==============================================================================
juce::Point<float> VeskCanvas::nodeToScreen (float x, float y) const noexcept
{
    return { lanePlotBounds.getX() + x * lanePlotBounds.getWidth(), vesk::valueToScreenY (y, lanePlotBounds) };
}

juce::Point<float> VeskCanvas::segmentHandlePosition (int segment) const noexcept
{
    const auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    // A segment needs both end nodes; otherwise an off-screen point is returned.
    if (segment < 0 || segment >= lanes.getNodeCount (lane) - 1
        || ! lanes.getNode (lane, segment, x0, y0) || ! lanes.getNode (lane, segment + 1, x1, y1))
        return { -100.0f, -100.0f };

    const float c = lanes.getSegmentCurvature (lane, segment);
    // The handle's x leans with curvature: c = 0 gives the midpoint, c = 1 gives 0.5^exp(-1.5) =
    // 0.857 of the way; its y lies on the curve.
    const float xm = x0 + (x1 - x0) * std::pow (0.5f, std::exp (-1.5f * c));
    return nodeToScreen (xm, lanes.evaluateLaneNodes (lane, xm));
}

bool VeskCanvas::hasSelectedNode() const noexcept
{
    // A selection counts only in the nodes mode, on the view it was made in, and while its index
    // is still within the lane's nodes.
    return isLaneNodesMode() && selectedNode >= 0 && selectedNodeView == view
           && selectedNode < laneServices.getLaneModel().getNodeCount (shownLane());
}

juce::Point<float> VeskCanvas::tangentHandlePosition (bool outSide) const noexcept
{
    const auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    float x = 0, y = 0, in = 0, out = 0;

    if (! hasSelectedNode() || ! lanes.getNode (lane, selectedNode, x, y))
        return { -1000.0f, -1000.0f };

    // Each handle sits 0.033 in x either side of the node, with y following the tangent slope:
    // node (0.5, 0.2) with out slope 2 gives (0.533, 0.266). x is limited to 0..1 but y still
    // moves by the full slope step.
    lanes.getNodeTangents (lane, selectedNode, in, out);

    if (outSide)
        return nodeToScreen (juce::jlimit (0.0f, 1.0f, x + 0.033f), y + out * 0.033f);

    return nodeToScreen (juce::jlimit (0.0f, 1.0f, x - 0.033f), y - in * 0.033f);
}

//==============================================================================
// The output EQ view's pinch.
void VeskCanvas::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    // Falls back to the component's default when the EQ view does not take the pinch.
    if (! eqView.magnify (e, scaleFactor))
        Component::mouseMagnify (e, scaleFactor);
}

} // namespace vesk
