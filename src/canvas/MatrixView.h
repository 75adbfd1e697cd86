#pragma once

#include "canvas/MatrixReverseLayout.h"
#include "canvas/ParameterDrag.h"
#include "lookandfeel/SkinPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vesk
{

class VeskCanvas;

/** The canvas's motion matrix view (view 11): the 21 depths of LFO 1, LFO 2 and ENV on seven
    destinations, the source amounts and the two LFO panels, with the live modulation the processor
    publishes. It owns its regions (those of the last paint, empty where a parameter is missing or
    the control is hidden), the hovered cell and its drag; the canvas hands it the paint and the
    pointer while the view shows. Every write is a parameter gesture; a press on a cell or a track
    keeps its gesture open until endGesture (the canvas calls it at the release). */
class MatrixView
{
public:
    explicit MatrixView (VeskCanvas&);

    void paint (juce::Graphics&, const SkinPalette&, juce::Rectangle<float> area);
    void mouseDown (const juce::MouseEvent&);
    void mouseDrag (const juce::MouseEvent&);
    void mouseWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&);
    /** A double-click: a cell's depth back to 0, a source amount back to 1. */
    void resetValue (const juce::MouseEvent&);
    void endGesture();

    /** Hover: the cell under p while the matrix shows (repaints on a change), none on exit. */
    void trackHoveredCell (juce::Point<float> p);
    void clearHoveredCell();

    /** Source 0..2's published value (LFO 1, LFO 2, ENV), 0 when not finite. */
    float liveSourceValue (int source) const noexcept;

    // Regions of the last paint, hover and the open drag
    juce::Rectangle<float> getCell (int source, int destination) const noexcept;
    juce::Rectangle<float> getAmountTrack (int source) const noexcept;
    juce::Rectangle<float> getRateTrack (int lfo) const noexcept;
    juce::Rectangle<float> getSlewTrack (int lfo) const noexcept;
    /** The LFO selectors: shape, sync and division of LFO 1, then of LFO 2. */
    juce::Rectangle<float> getLfoSelector (size_t slot) const noexcept;
    juce::Point<int> getHoveredCell() const noexcept { return hoveredCell; }
    /** The cell being dragged ({ -1, -1 } for none or a track). */
    juce::Point<int> getDraggedCell() const noexcept { return dragCell; }
    juce::RangedAudioParameter* getDraggedParameter() const noexcept { return drag.gesture.getParameter(); }

private:
    VeskCanvas& canvas;

    std::array<std::array<juce::Rectangle<float>, matrixDestinations>, matrixSources> cellBounds {};
    std::array<juce::Rectangle<float>, 2> rateTrackBounds {}, slewTrackBounds {};
    std::array<juce::Rectangle<float>, matrixSources> amountTrackBounds {};
    std::array<juce::Rectangle<float>, numLfoSelectors> lfoSelectorBounds {};
    std::array<int, numLfoSelectors> lfoChoiceCounts { 4, 2, 9, 4, 2, 9 };
    juce::Point<int> hoveredCell { -1, -1 };

    ParameterDrag drag; // a depth cell or a slider track
    juce::Point<int> dragCell { -1, -1 };
    float dragStartY = 0.0f, dragStartDepth = 0.0f;

    /** What one paint reads: each cell's depth (and whether its parameter exists), each source's
        amount and its live value as applied (published value times amount). */
    struct Values
    {
        float depths[matrixSources][matrixDestinations] {};
        bool present[matrixSources][matrixDestinations] {};
        float amounts[matrixSources] {}, live[matrixSources] {};
    };

    Values readValues() const;
    void paintHeader (juce::Graphics&, const SkinPalette&, const MotionMatrixLayout&, const Values&);
    void paintSourceRow (juce::Graphics&, const SkinPalette&, const MotionMatrixLayout&, const Values&, int source);
    void paintCell (juce::Graphics&, const SkinPalette&, juce::Rectangle<float> cell, const Values&, int source, int destination);
    void paintLfoPanel (juce::Graphics&, const SkinPalette&, const MotionMatrixLayout&, int lfo);
    void paintLfoChoiceRow (juce::Graphics&, const SkinPalette&, juce::Rectangle<float> row, const char* label, float labelColumn, ParamId id, size_t slot, float fontHeight, bool isSync);
    juce::Rectangle<float> paintLfoSliderRow (juce::Graphics&, const SkinPalette&, juce::Rectangle<float> row, const char* label, ParamId id);

    juce::RangedAudioParameter* parameter (std::optional<ParamId> id) const;
    float rawValue (std::optional<ParamId> id, float fallback) const noexcept;
    void repaint();

    JUCE_DECLARE_NON_COPYABLE (MatrixView)
};

} // namespace vesk
