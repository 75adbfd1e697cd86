#include "canvas/CurveCommands.h"

#include "canvas/VeskCanvas.h"
#include "model/NodeCurve.h"
#include "model/ParameterIds.h"
#include "model/StoryShapeFiles.h"

#include <cmath>

namespace vesk
{

// The commands of the curve panel, run on the lane the canvas shows. Every command that changes
// the lane takes one undo snapshot first (the Delay lane's tilt and curve are baked right after it
// where the command reads values off the display), and every command ends with a repaint.

const char* curveLaneTitle (int view) noexcept
{
    static const char* const titles[] = { "DELAY", "FEEDBACK", "PAN", "LEVEL", "SHIMMER", "MOD", "L/R OFFSET", "WIDTH", "SPEED", "OUTPUT EQ", "STEREO IMAGE", "MOTION MATRIX", "REVERSE" };
    return view >= 0 && view < (int) std::size (titles) ? titles[view] : titles[0];
}

juce::String curveClickFrequencyText (float x)
{
    return formatNodeFrequency (normXToFrequency (x));
}

std::pair<float, float> stepNodePositions (float x) noexcept
{
    float a = x - 0.001f, b = x + 0.001f;

    if (a < 0.001f)
        return { 0.001f, 0.003f };

    if (b > 0.999f)
        return { 0.997f, 0.999f };

    return { a, b };
}

namespace
{

bool allSegmentsStraight (const vesk::LaneEdits& lanes, vesk::Lane lane)
{
    const int count = lanes.getNodeCount (lane);

    if (count < 2)
        return false;

    for (int i = 0; i < count - 1; ++i)
        if (! lanes.isSegmentStraight (lane, i))
            return false;

    return true;
}

/** Whether the nodes fitted to a table draw it within the fit's own error limit. */
bool fittedNodesReproduce (const float* table)
{
    vesk::NodeCurve probe;
    probe.nodesMode = 1;
    vesk::fitNodeCurveToTable (probe, table);

    float drawn[vesk::laneTableSize];
    vesk::renderNodeCurve (probe, drawn);

    for (int i = 0; i < vesk::laneTableSize; ++i)
        if (! (std::abs (drawn[i] - table[i]) <= 0.003f))
            return false;

    return probe.validCount() >= 2;
}

} // namespace

//==============================================================================
VeskCanvas::CurveCtx VeskCanvas::makeCurveCtx (juce::Point<float> position) const
{
    const auto& plot = lanePlotBounds;
    CurveCtx ctx;
    ctx.y = juce::jlimit (0.0f, 1.0f, (plot.getBottom() - 2.0f - position.y) / juce::jmax (plot.getHeight() - 4.0f, 1.0f));
    ctx.x = juce::jlimit (0.0f, 1.0f, (position.x - plot.getX()) / juce::jmax (plot.getWidth(), 1.0f));

    if (isLaneNodesMode())
    {
        ctx.nodeIndex = findNodeAt (position);
        ctx.segmentIndex = findSegmentUnder (position);

        if (ctx.segmentIndex < 0)
            ctx.segmentIndex = findSegmentHandleAt (position);
    }

    ctx.lane = shownLane();
    ctx.curveRevision = laneServices.getLaneModel().getCurveVersion();
    ctx.simpleView = simpleView;
    ctx.valueText = valueText (ctx.y);
    ctx.freqText = vesk::curveClickFrequencyText (ctx.x);
    ctx.laneTitle = vesk::curveLaneTitle (view);
    ctx.screenPos = localPointToGlobal (position).roundToInt();
    return ctx;
}

void VeskCanvas::requestCurvePanel (const juce::MouseEvent& e)
{
    if (onCurvePanel == nullptr)
        return;

    const auto ctx = makeCurveCtx (e.position);
    onCurvePanel (ctx);
}

void VeskCanvas::performCurveCommand (int id, const CurveCtx& ctx, const juce::StringArray& shapeNames)
{
    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();

    // A command that changes nothing leaves no undo entry (see beginLaneEdit).
    endLaneEdit();
    const juce::ScopeGuard endEdit { [this]
                                     { endLaneEdit(); } };

    switch (id)
    {
        case curveCommandUndo:
            undo();
            break;

        case curveCommandRedo:
            redo();
            break;

        case curveCommandFlatten:
            takeLaneEditSnapshot();
            flattenLane (ctx.y);
            break;

        case curveCommandResetLane:
            resetLaneToPreset();
            break;

        case curveCommandEditNode:
            showEditNodeDialog (ctx.nodeIndex);
            break;

        case curveCommandSaveShape:
            if (onSaveShape != nullptr)
            {
                float values[vesk::laneTableSize] {};
                lanes.renderLaneCurve (lane, values, vesk::laneTableSize, true, true);
                onSaveShape (values, vesk::laneTableSize);
            }
            break;

        case curveCommandClearMorph:
            beginLaneEdit (false);
            lanes.clearMorphTarget (lane);
            break;

        case curveCommandStep:
        {
            const auto [a, b] = vesk::stepNodePositions (ctx.x);
            takeLaneEditSnapshot();

            if (! lanes.isNodesMode (lane))
            {
                lanes.setNodesMode (lane, true);
                nodesMode = true;
                selectedNode = -1;
            }

            // Either insert is refused by the model when the curve is full or the gap too small.
            // Both go in on the curve, so that it keeps its shape left and right of the step, and
            // the right one then takes the clicked value.
            lanes.insertNodeOnCurve (lane, a);

            if (const int right = lanes.insertNodeOnCurve (lane, b); right >= 0)
            {
                float x = b, y = 0.0f;
                lanes.getNode (lane, right, x, y);
                lanes.moveNode (lane, right, x, ctx.y);
            }

            break;
        }

        case curveCommandStraightenSegment:
            if (ctx.segmentIndex >= 0 && ctx.segmentIndex < lanes.getNodeCount (lane) - 1
                && ! lanes.isSegmentStraight (lane, ctx.segmentIndex))
            {
                beginLaneEdit (false);
                lanes.straightenSegment (lane, ctx.segmentIndex);
            }
            break;

        case curveCommandStraightenAll:
            if (! allSegmentsStraight (lanes, lane))
            {
                beginLaneEdit (false);
                lanes.straightenAllSegments (lane);
            }
            break;

        case curveCommandFollowSpectrum:
            if (followInputSpectrum (lane))
                keepEditModeAfterTableCommand();
            break;

        default:
            if (vesk::isGenerateCommand (id))
            {
                beginLaneEdit (false);
                lanes.generateLane (lane, id - curveCommandGenerate);
                keepEditModeAfterTableCommand();
            }
            else if (vesk::isTransformCommand (id))
            {
                beginLaneEdit (false);
                lanes.transformLane (lane, id - curveCommandTransform);
                keepEditModeAfterTableCommand();
            }
            else if (vesk::isRecallShapeCommand (id))
            {
                recallShape (id - curveCommandRecallShape, shapeNames);
            }
            break;
    }

    repaint();
}

bool VeskCanvas::followInputSpectrum (vesk::Lane lane)
{
    beginLaneEdit (false);
    const bool followed = laneServices.getLaneModel().followSpectrum (lane);
    endLaneEdit();

    // A silent input leaves the lane alone; the status line says why nothing happened.
    if (! followed)
        showStatusNotice ("NO INPUT SPECTRUM TO FOLLOW  -  LANE UNCHANGED");

    repaint();
    return followed;
}

void VeskCanvas::showStatusNotice (const juce::String& text)
{
    statusNotice = text;
    statusNoticeUntilMs = now() + statusNoticeMs;
    repaint();
}

bool VeskCanvas::isStatusNoticeShowing() const
{
    return statusNotice.isNotEmpty() && (juce::int32) (statusNoticeUntilMs - now()) > 0;
}

void VeskCanvas::keepEditModeAfterTableCommand()
{
    keepEditModeAfterTableCommand (nodesMode);
}

void VeskCanvas::keepEditModeAfterTableCommand (bool nodesWanted)
{
    // A new table drops the lane's nodes, which leaves it in BRUSH. When NODES was the choice,
    // nodes are fitted to the new table if they draw it faithfully; a shape they cannot draw
    // (a square, a spectrum) stays exact in BRUSH, and the choice follows so that no later
    // mode switch replaces it by a fit without an undo entry. The fit keeps the lane's generator.
    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();

    if (! vesk::isLaneView (view) || ! nodesWanted || lanes.isNodesMode (lane))
        return;

    const bool faithful = lane == vesk::Lane::delay && lanes.isDelaySplit()
                              ? fittedNodesReproduce (lanes.getDelaySideTable (0)) && fittedNodesReproduce (lanes.getDelaySideTable (1))
                              : fittedNodesReproduce (lanes.getLaneTable (lane));

    if (faithful)
        lanes.setNodesMode (lane, true);
    else
        nodesMode = false;

    selectedNode = -1;
}

void VeskCanvas::recallShape (int index, const juce::StringArray& shapeNames)
{
    if (index < 0 || index >= shapeNames.size())
        return;

    float values[vesk::laneTableSize] {};
    float tilt = 0.0f, curve = 1.0f;

    if (! vesk::loadShape (shapeNames[index], values, &tilt, &curve))
        return;

    // The snapshot holds the lane and the "tilt" and "curve" values, so one undo takes back the
    // whole recall: the two writes below go without a gesture and leave no undo entries of their own.
    beginLaneEdit (false);
    laneServices.getLaneModel().setLaneTable (shownLane(), values);

    if (view == canvasViewDelay)
    {
        parameterServices.setParameterPlainValue (vesk::ParamId::tilt, tilt);
        parameterServices.setParameterPlainValue (vesk::ParamId::curve, curve);
    }

    applyLaneEditMode();
}

} // namespace vesk
