#include "VeskCanvas.h"

#include "processor/TavrinAudioProcessor.h"

VeskCanvas::VeskCanvas (TavrinAudioProcessor& p)
    : processor (&p)
{
    setWantsKeyboardFocus (true);
}

VeskCanvas::~VeskCanvas() = default;

void VeskCanvas::paint (juce::Graphics& g)
{
    if (canvasPalette == nullptr)
        return;

    g.fillAll ((*canvasPalette)[0]);
}

//==============================================================================
void VeskCanvas::setView (int newView)
{
    newView = juce::jlimit (0, 12, newView);

    if (newView == view)
    {
        repaint();
        return;
    }

    auto& lanes = processor->getLaneModel();

    if (view <= 8)
        nodesMode = lanes.isNodesMode (laneIndex());

    view = newView;

    if (view <= 8)
    {
        const int lane = laneIndex();

        if (nodesMode != lanes.isNodesMode (lane))
        {
            if (nodesMode && lanes.nodesSwitchAltersLane (lane))
                processor->pushUndoSnapshot();

            lanes.setNodesMode (lane, nodesMode);
            selectedNode = -1;
        }
    }

    repaint();
}

int VeskCanvas::laneIndex() const noexcept
{
    return view >= 1 && view <= 8 ? view : 0;
}

void VeskCanvas::applyLaneEditMode()
{
    if (view > 8)
        return;

    auto& lanes = processor->getLaneModel();
    const int lane = laneIndex();

    if (nodesMode != lanes.isNodesMode (lane))
    {
        lanes.setNodesMode (lane, nodesMode);
        selectedNode = -1;
    }
}

const char* VeskCanvas::morphParameterIdForLane (int lane) noexcept
{
    static const char* const ids[] = { "morph", "morphFb", "morphPan", "morphLvl", "morphShim",
                                       "morphMod", "morphLr", "morphWidth", "morphSpeed" };
    return lane >= 0 && lane <= 8 ? ids[lane] : "morph";
}

//==============================================================================
void VeskCanvas::resetLaneToPreset()
{
    if (view > 8)
        return;

    processor->pushUndoSnapshot();
    processor->resetLane (laneIndex());
    repaint();
}

void VeskCanvas::undo()
{
    selectedNode = -1;
    processor->undo();

    if (simpleView && processor->getEditedStoryStep() >= 0)
        processor->clearEditedStep();

    repaint();
}

void VeskCanvas::redo()
{
    selectedNode = -1;
    processor->redo();

    if (simpleView && processor->getEditedStoryStep() >= 0)
        processor->clearEditedStep();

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

void VeskCanvas::setCutBandOverlay (float, float, bool visible)
{
    if (visible == cutBandVisible && ! visible)
        return;

    cutBandVisible = visible;
    repaint();
}

void VeskCanvas::setShapePreview (const float* values, int count, int lane, const juce::String& label)
{
    if (values == nullptr || count <= 0)
    {
        clearShapePreview();
        return;
    }

    const int last = count - 1;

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
    if (! previewVisible)
        return;

    previewVisible = false;
    previewLane = -1;
    previewLabel.clear();
    repaint();
}

void VeskCanvas::performCurveCommand (int, const CurveCtx&, const juce::StringArray&)
{
    repaint();
}

//==============================================================================
void VeskCanvas::closeEditNodeDialog()
{
}

void VeskCanvas::endOpenGestures()
{
}
