/*
 * Every function here is static and keeps no state of its own: it takes the canvas and hands back
 * a reference to one of its private members, so a caller reads or writes the canvas's real field,
 * with no copy taken. Most fields come in a pair of overloads, a mutable one for setting a scene
 * up and a const one for checking a canvas already drawn. Only the status notice is reachable just
 * for reading. Three functions, for the equaliser view, the selected band and the step delete
 * mode, reach into the canvas's own views, so they rely on those views naming this struct their
 * friend as well.
 */
#pragma once

// The way tests and the snapshot tool reach the canvas's private state: its view objects, the
// regions, gestures and display state it keeps, and the fields a scene sets up directly. The
// canvas and its views name this struct their friend; nothing else does.

#include "canvas/VeskCanvas.h"

namespace vesk::test
{

// Changing a member's name or type in the canvas changes these functions with it: auto& deduces
// the reference from the member, so callers see the new type without any edit here.
struct CanvasAccess
{
    // The whole equaliser view is handed out, so a test can reach any of its public members
    // through this one reference.
    static EqView& eqView (VeskCanvas& canvas) noexcept { return canvas.eqView; }
    // Writes the band index straight into the view and passes it through no check, so the caller
    // must give a band the view can draw; nothing here repaints the canvas.
    static void selectEqBand (VeskCanvas& canvas, int band) noexcept { canvas.eqView.selectedBand = band; }
    // Sets the flag on the canvas's story strip directly, without the gesture that normally
    // switches delete mode on, so a scene can be drawn in that mode.
    static void setStepDeleteMode (VeskCanvas& canvas, bool on) noexcept { canvas.storyStrip.stepDeleteMode = on; }

    // The canvas's own state: regions of the last paint, gestures, hover, display and timer fields
    static auto& amountSliderBounds (VeskCanvas& canvas) noexcept { return canvas.amountSliderBounds; }
    // The const overload lets a test inspect a canvas it holds only by const reference, such as
    // one just painted; the mutable one beside it is what a scene uses to place regions before a
    // paint.
    static const auto& amountSliderBounds (const VeskCanvas& canvas) noexcept { return canvas.amountSliderBounds; }
    static auto& animationPhase (VeskCanvas& canvas) noexcept { return canvas.animationPhase; }
    static const auto& animationPhase (const VeskCanvas& canvas) noexcept { return canvas.animationPhase; }
    static auto& brushLineEndX (VeskCanvas& canvas) noexcept { return canvas.brushLineEndX; }
    static const auto& brushLineEndX (const VeskCanvas& canvas) noexcept { return canvas.brushLineEndX; }
    static auto& brushLineMode (VeskCanvas& canvas) noexcept { return canvas.brushLineMode; }
    static const auto& brushLineMode (const VeskCanvas& canvas) noexcept { return canvas.brushLineMode; }
    static auto& canvasPalette (VeskCanvas& canvas) noexcept { return canvas.canvasPalette; }
    static const auto& canvasPalette (const VeskCanvas& canvas) noexcept { return canvas.canvasPalette; }
    static auto& chipHint (VeskCanvas& canvas) noexcept { return canvas.chipHint; }
    static const auto& chipHint (const VeskCanvas& canvas) noexcept { return canvas.chipHint; }
    static auto& chipRowBounds (VeskCanvas& canvas) noexcept { return canvas.chipRowBounds; }
    static const auto& chipRowBounds (const VeskCanvas& canvas) noexcept { return canvas.chipRowBounds; }
    // There is no mutable form: a test can read the notice the canvas last showed, but must bring
    // it about through the canvas itself.
    static const juce::String& statusNotice (const VeskCanvas& canvas) noexcept { return canvas.statusNotice; }
    static auto& clock (VeskCanvas& canvas) noexcept { return canvas.clock; }
    static const auto& clock (const VeskCanvas& canvas) noexcept { return canvas.clock; }
    static auto& cutBandHigh (VeskCanvas& canvas) noexcept { return canvas.cutBandHigh; }
    static const auto& cutBandHigh (const VeskCanvas& canvas) noexcept { return canvas.cutBandHigh; }
    static auto& cutBandLow (VeskCanvas& canvas) noexcept { return canvas.cutBandLow; }
    static const auto& cutBandLow (const VeskCanvas& canvas) noexcept { return canvas.cutBandLow; }
    static auto& cutBandVisible (VeskCanvas& canvas) noexcept { return canvas.cutBandVisible; }
    static const auto& cutBandVisible (const VeskCanvas& canvas) noexcept { return canvas.cutBandVisible; }
    static auto& delaySpectrum (VeskCanvas& canvas) noexcept { return canvas.delaySpectrum; }
    static const auto& delaySpectrum (const VeskCanvas& canvas) noexcept { return canvas.delaySpectrum; }
    static auto& dragMode (VeskCanvas& canvas) noexcept { return canvas.dragMode; }
    static const auto& dragMode (const VeskCanvas& canvas) noexcept { return canvas.dragMode; }
    static auto& dragSegment (VeskCanvas& canvas) noexcept { return canvas.dragSegment; }
    static const auto& dragSegment (const VeskCanvas& canvas) noexcept { return canvas.dragSegment; }
    static auto& eqPlotBounds (VeskCanvas& canvas) noexcept { return canvas.eqPlotBounds; }
    static const auto& eqPlotBounds (const VeskCanvas& canvas) noexcept { return canvas.eqPlotBounds; }
    static auto& frozen (VeskCanvas& canvas) noexcept { return canvas.frozen; }
    static const auto& frozen (const VeskCanvas& canvas) noexcept { return canvas.frozen; }
    static auto& gearsChipBounds (VeskCanvas& canvas) noexcept { return canvas.gearsChipBounds; }
    static const auto& gearsChipBounds (const VeskCanvas& canvas) noexcept { return canvas.gearsChipBounds; }
    static auto& gridImage (VeskCanvas& canvas) noexcept { return canvas.gridImage; }
    static const auto& gridImage (const VeskCanvas& canvas) noexcept { return canvas.gridImage; }
    static auto& holdChipBounds (VeskCanvas& canvas) noexcept { return canvas.holdChipBounds; }
    static const auto& holdChipBounds (const VeskCanvas& canvas) noexcept { return canvas.holdChipBounds; }
    static auto& hoveredNode (VeskCanvas& canvas) noexcept { return canvas.hoveredNode; }
    static const auto& hoveredNode (const VeskCanvas& canvas) noexcept { return canvas.hoveredNode; }
    static auto& hoveredSegment (VeskCanvas& canvas) noexcept { return canvas.hoveredSegment; }
    static const auto& hoveredSegment (const VeskCanvas& canvas) noexcept { return canvas.hoveredSegment; }
    static auto& hoveredTab (VeskCanvas& canvas) noexcept { return canvas.hoveredTab; }
    static const auto& hoveredTab (const VeskCanvas& canvas) noexcept { return canvas.hoveredTab; }
    static auto& inputPeak (VeskCanvas& canvas) noexcept { return canvas.inputPeak; }
    static const auto& inputPeak (const VeskCanvas& canvas) noexcept { return canvas.inputPeak; }
    static auto& keyChipBounds (VeskCanvas& canvas) noexcept { return canvas.keyChipBounds; }
    static const auto& keyChipBounds (const VeskCanvas& canvas) noexcept { return canvas.keyChipBounds; }
    static auto& keyOverlayOn (VeskCanvas& canvas) noexcept { return canvas.keyOverlayOn; }
    static const auto& keyOverlayOn (const VeskCanvas& canvas) noexcept { return canvas.keyOverlayOn; }
    static auto& lanePlotBounds (VeskCanvas& canvas) noexcept { return canvas.lanePlotBounds; }
    static const auto& lanePlotBounds (const VeskCanvas& canvas) noexcept { return canvas.lanePlotBounds; }
    static auto& lastSpectrumMs (VeskCanvas& canvas) noexcept { return canvas.lastSpectrumMs; }
    static const auto& lastSpectrumMs (const VeskCanvas& canvas) noexcept { return canvas.lastSpectrumMs; }
    static auto& leftChipBounds (VeskCanvas& canvas) noexcept { return canvas.leftChipBounds; }
    static const auto& leftChipBounds (const VeskCanvas& canvas) noexcept { return canvas.leftChipBounds; }
    static auto& linkChipBounds (VeskCanvas& canvas) noexcept { return canvas.linkChipBounds; }
    static const auto& linkChipBounds (const VeskCanvas& canvas) noexcept { return canvas.linkChipBounds; }
    static auto& mainPalette (VeskCanvas& canvas) noexcept { return canvas.mainPalette; }
    static const auto& mainPalette (const VeskCanvas& canvas) noexcept { return canvas.mainPalette; }
    static auto& morphSliderBounds (VeskCanvas& canvas) noexcept { return canvas.morphSliderBounds; }
    static const auto& morphSliderBounds (const VeskCanvas& canvas) noexcept { return canvas.morphSliderBounds; }
    static auto& nodesChipBounds (VeskCanvas& canvas) noexcept { return canvas.nodesChipBounds; }
    static const auto& nodesChipBounds (const VeskCanvas& canvas) noexcept { return canvas.nodesChipBounds; }
    static auto& nodesMode (VeskCanvas& canvas) noexcept { return canvas.nodesMode; }
    static const auto& nodesMode (const VeskCanvas& canvas) noexcept { return canvas.nodesMode; }
    static auto& pointerInEqPlot (VeskCanvas& canvas) noexcept { return canvas.pointerInEqPlot; }
    static const auto& pointerInEqPlot (const VeskCanvas& canvas) noexcept { return canvas.pointerInEqPlot; }
    static auto& pointerInLanePlot (VeskCanvas& canvas) noexcept { return canvas.pointerInLanePlot; }
    static const auto& pointerInLanePlot (const VeskCanvas& canvas) noexcept { return canvas.pointerInLanePlot; }
    static auto& previewLabel (VeskCanvas& canvas) noexcept { return canvas.previewLabel; }
    static const auto& previewLabel (const VeskCanvas& canvas) noexcept { return canvas.previewLabel; }
    static auto& previewLane (VeskCanvas& canvas) noexcept { return canvas.previewLane; }
    static const auto& previewLane (const VeskCanvas& canvas) noexcept { return canvas.previewLane; }
    static auto& previewValues (VeskCanvas& canvas) noexcept { return canvas.previewValues; }
    static const auto& previewValues (const VeskCanvas& canvas) noexcept { return canvas.previewValues; }
    static auto& previewVisible (VeskCanvas& canvas) noexcept { return canvas.previewVisible; }
    static const auto& previewVisible (const VeskCanvas& canvas) noexcept { return canvas.previewVisible; }
    static auto& rangeChipBounds (VeskCanvas& canvas) noexcept { return canvas.rangeChipBounds; }
    static const auto& rangeChipBounds (const VeskCanvas& canvas) noexcept { return canvas.rangeChipBounds; }
    static auto& resetChipBounds (VeskCanvas& canvas) noexcept { return canvas.resetChipBounds; }
    static const auto& resetChipBounds (const VeskCanvas& canvas) noexcept { return canvas.resetChipBounds; }
    static auto& restStartMs (VeskCanvas& canvas) noexcept { return canvas.restStartMs; }
    static const auto& restStartMs (const VeskCanvas& canvas) noexcept { return canvas.restStartMs; }
    static auto& rightChipBounds (VeskCanvas& canvas) noexcept { return canvas.rightChipBounds; }
    static const auto& rightChipBounds (const VeskCanvas& canvas) noexcept { return canvas.rightChipBounds; }
    static auto& scopeChipBounds (VeskCanvas& canvas) noexcept { return canvas.scopeChipBounds; }
    static const auto& scopeChipBounds (const VeskCanvas& canvas) noexcept { return canvas.scopeChipBounds; }
    static auto& scopeOn (VeskCanvas& canvas) noexcept { return canvas.scopeOn; }
    static const auto& scopeOn (const VeskCanvas& canvas) noexcept { return canvas.scopeOn; }
    static auto& selectedNode (VeskCanvas& canvas) noexcept { return canvas.selectedNode; }
    static const auto& selectedNode (const VeskCanvas& canvas) noexcept { return canvas.selectedNode; }
    static auto& selectedNodeView (VeskCanvas& canvas) noexcept { return canvas.selectedNodeView; }
    static const auto& selectedNodeView (const VeskCanvas& canvas) noexcept { return canvas.selectedNodeView; }
    static auto& setBChipBounds (VeskCanvas& canvas) noexcept { return canvas.setBChipBounds; }
    static const auto& setBChipBounds (const VeskCanvas& canvas) noexcept { return canvas.setBChipBounds; }
    static auto& shownDelay (VeskCanvas& canvas) noexcept { return canvas.shownDelay; }
    static const auto& shownDelay (const VeskCanvas& canvas) noexcept { return canvas.shownDelay; }
    static auto& shownInput (VeskCanvas& canvas) noexcept { return canvas.shownInput; }
    static const auto& shownInput (const VeskCanvas& canvas) noexcept { return canvas.shownInput; }
    static auto& simpleView (VeskCanvas& canvas) noexcept { return canvas.simpleView; }
    static const auto& simpleView (const VeskCanvas& canvas) noexcept { return canvas.simpleView; }
    static auto& slopeChipBounds (VeskCanvas& canvas) noexcept { return canvas.slopeChipBounds; }
    static const auto& slopeChipBounds (const VeskCanvas& canvas) noexcept { return canvas.slopeChipBounds; }
    static auto& spectrumHoldOn (VeskCanvas& canvas) noexcept { return canvas.spectrumHoldOn; }
    static const auto& spectrumHoldOn (const VeskCanvas& canvas) noexcept { return canvas.spectrumHoldOn; }
    static auto& spectrumSlopeOn (VeskCanvas& canvas) noexcept { return canvas.spectrumSlopeOn; }
    static const auto& spectrumSlopeOn (const VeskCanvas& canvas) noexcept { return canvas.spectrumSlopeOn; }
    static auto& storyChipBounds (VeskCanvas& canvas) noexcept { return canvas.storyChipBounds; }
    static const auto& storyChipBounds (const VeskCanvas& canvas) noexcept { return canvas.storyChipBounds; }
    static auto& stripDrag (VeskCanvas& canvas) noexcept { return canvas.stripDrag; }
    static const auto& stripDrag (const VeskCanvas& canvas) noexcept { return canvas.stripDrag; }
    static auto& tabBounds (VeskCanvas& canvas) noexcept { return canvas.tabBounds; }
    static const auto& tabBounds (const VeskCanvas& canvas) noexcept { return canvas.tabBounds; }
    static auto& tabHoverStartMs (VeskCanvas& canvas) noexcept { return canvas.tabHoverStartMs; }
    static const auto& tabHoverStartMs (const VeskCanvas& canvas) noexcept { return canvas.tabHoverStartMs; }
    static auto& view (VeskCanvas& canvas) noexcept { return canvas.view; }
    static const auto& view (const VeskCanvas& canvas) noexcept { return canvas.view; }
    static auto& wheelAccum (VeskCanvas& canvas) noexcept { return canvas.wheelAccum; }
    static const auto& wheelAccum (const VeskCanvas& canvas) noexcept { return canvas.wheelAccum; }
};

} // namespace vesk::test
