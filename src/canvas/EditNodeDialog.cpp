/*
 * Converts between a node's lane value (0..1) and the number typed in the view's own units, and
 * runs the Edit Node dialog on the canvas. showEditNodeDialog builds a two-field AlertWindow and
 * records lane, node and view in editNodeRecord. The modal callback hands the result to
 * applyEditNodeDialog, which converts both fields and moves the node inside one
 * beginLaneEdit/endLaneEdit pair. editNodeWindow is the shared state: it blocks a second dialog,
 * and the callback checks it to confirm its window is still the current one. closeEditNodeDialog
 * deletes the window so that callback applies nothing.
 */
#include "canvas/EditNodeDialog.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/VeskCanvas.h"
#include "lookandfeel/VeskFonts.h"

#include <cmath>

namespace vesk
{

// Any view not listed, including out-of-range ids, gets the Shimmer label, matching the default
// branches of the two conversions below.
juce::String editNodeValueLabel (int view)
{
    switch (view)
    {
        case canvasViewDelay:
            return "Delay (ms)";
        case canvasViewFeedback:
            return "Feedback (%)";
        case canvasViewPan:
            return "Pan (-100..100)";
        case canvasViewLevel:
            return "Level (%)";
        case canvasViewMod:
            return "Mod depth (%)";
        case canvasViewLr:
            return "L/R (-R..+L)";
        case canvasViewWidth:
            return "Width (0..200%, 100=1x)";
        case canvasViewSpeed:
            return "Rate (-2..+2, +1=fwd, 0=STOP)";
        default:
            return "Shimmer (%)";
    }
}

// y is the lane value 0..1. Pan and L/R map 0.5 to 0, so y = 0.75 reads "50". Width y = 0.5 reads
// "100". Speed keeps two decimals, so y = 0.75 reads "1.00". Other views show a rounded percent.
juce::String editNodeValueText (int view, float y, float delayMs)
{
    const auto rounded = [] (float v)
    { return juce::String ((int) std::lround (v)); };

    switch (view)
    {
        case canvasViewDelay:
            return rounded (delayMs);
        case canvasViewPan:
        case canvasViewLr:
            return rounded ((y - 0.5f) * 200.0f);
        case canvasViewWidth:
            return rounded (y * 200.0f);
        case canvasViewSpeed:
            return juce::String ((y - 0.5f) * 4.0f, 2);
        default:
            return rounded (y * 100.0f);
    }
}

// The inverse of editNodeValueText: pan 50 gives 0.75, width 100 gives 0.5, and speed 1 gives 1 x
// 0.25 + 0.5 = 0.75. The result can fall outside 0..1; applyEditNodeDialog clamps it.
float editNodeValueFromNumber (int view, double number, float fullDelayMs) noexcept
{
    const auto v = (float) number;

    switch (view)
    {
        case canvasViewDelay:
            // The Delay view divides the typed ms by the time at y = 1. A zero or negative full
            // time returns 0 instead of dividing by it.
            return fullDelayMs > 0.0f ? v / fullDelayMs : 0.0f;
        case canvasViewPan:
        case canvasViewLr:
            return v / 200.0f + 0.5f;
        case canvasViewWidth:
            return v / 200.0f;
        case canvasViewSpeed:
            return v * 0.25f + 0.5f;
        default:
            return v / 100.0f;
    }
}

juce::String editNodeFrequencyText (float x)
{
    return juce::String ((int) std::lround (normXToFrequency (x)));
}

// A typed 5 Hz or 50000 Hz lands at the axis ends instead of outside them.
float editNodeFrequencyToX (double hz) noexcept
{
    return frequencyToNormX ((float) juce::jlimit (20.0, 20000.0, hz));
}

double editNodeNumber (const juce::String& text) noexcept
{
    const double v = text.trim().getDoubleValue();
    // Infinite or NaN values become 0, so the axis and value conversions always receive a finite
    // number.
    return std::isfinite (v) ? v : 0.0;
}

//==============================================================================
void VeskCanvas::showEditNodeDialog (int nodeIndex)
{
    // Only one dialog exists at a time. A second request while one is open is ignored.
    if (editNodeWindow != nullptr)
        return;

    const auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    float x = 0.0f, y = 0.0f;

    // An index out of range, or a node the model fails to return, opens nothing.
    if (nodeIndex < 0 || nodeIndex >= lanes.getNodeCount (lane) || ! lanes.getNode (lane, nodeIndex, x, y))
        return;

    auto* window = new juce::AlertWindow ("Edit Node", "Type an exact frequency and value.", juce::MessageBoxIconType::NoIcon, this);
    window->setLookAndFeel (&getLookAndFeel());
    window->addTextEditor ("freq", vesk::editNodeFrequencyText (x), "Frequency (Hz)");
    // Only the Delay view needs a time, read from delayMsAt at the node's y. The other views pass
    // 0, which their branch ignores.
    window->addTextEditor ("val", vesk::editNodeValueText (view, y, view == canvasViewDelay ? delayMsAt (y) : 0.0f), vesk::editNodeValueLabel (view));
    window->addButton ("Set", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The shared fonts and the framed button look of the panels.
    for (auto* name : { "freq", "val" })
        if (auto* editor = window->getTextEditor (name))
            VeskFonts::apply (*editor, 14.0f);

    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->getProperties().set ("action", true);

    // The lane, node and view are captured when the dialog opens, so applying uses them even if
    // the shown lane or view changes while it is open.
    editNodeWindow = window;
    editNodeRecord = { lane, nodeIndex, view };

    // The callback runs before the window is deleted, so it can still read the fields.
    juce::Component::SafePointer<VeskCanvas> canvas (this);
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    // The final true lets the modal manager delete the window after the callback. The guard
    // applies only while both canvas and window are alive and this window is still editNodeWindow.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([canvas, safeWindow] (int result)
                                                                        {
                                                                            if (canvas != nullptr && safeWindow != nullptr
                                                                                && canvas->editNodeWindow == safeWindow.getComponent())
                                                                                canvas->applyEditNodeDialog (result); }),
                             true);
}

void VeskCanvas::applyEditNodeDialog (int result)
{
    auto* window = editNodeWindow.getComponent();
    // Cleared before any early return, so a cancelled dialog also frees the slot for the next one.
    editNodeWindow = nullptr;

    // Result 1 comes from the Set button (or Return). Cancel, Escape or dismissal give 0.
    if (window == nullptr || result != 1)
        return;

    const auto record = editNodeRecord;
    auto& lanes = laneServices.getLaneModel();

    // The node count may have changed while the dialog was open, so the recorded index is checked
    // again.
    if (record.node < 0 || record.node >= lanes.getNodeCount (record.lane))
        return;

    const float x = vesk::editNodeFrequencyToX (vesk::editNodeNumber (window->getTextEditorContents ("freq")));
    const float y = vesk::editNodeValueFromNumber (record.view, vesk::editNodeNumber (window->getTextEditorContents ("val")), delayMsAt (1.0f));

    // As the other node edits: one snapshot, and on the Delay lane the bake right after it.
    beginLaneEdit (true, record.lane);
    // x is already inside 20..20000 Hz. y is clamped here because editNodeValueFromNumber returns
    // it unclamped.
    lanes.moveNode (record.lane, record.node, x, juce::jlimit (0.0f, 1.0f, y));
    endLaneEdit();
    repaint();
}

void VeskCanvas::closeEditNodeDialog()
{
    // Deleting a modal window cancels it: its callback then finds no window and applies nothing.
    std::unique_ptr<juce::AlertWindow> window (editNodeWindow.getComponent());
    // The unique_ptr deletes the window when this function returns, after the field has been
    // cleared.
    editNodeWindow = nullptr;
}

} // namespace vesk
