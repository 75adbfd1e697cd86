#pragma once

#include "canvas/ParameterDrag.h"
#include "lookandfeel/SkinPalette.h"
#include "model/ParameterIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vesk
{

class VeskCanvas;

/** The canvas's stereo image view (view 10): a goniometer of the output with its correlation
    meter, the SPREAD and WIDTH strips and the stereo character choices; and the scope overlay,
    the same goniometer drawn small over the other views. It owns its regions (those of the last
    paint) and its strip drag; it reads the scope feed the content's display timer writes into the
    canvas. A strip drag keeps its gesture open until the release; a choice is one gesture. */
class StereoView
{
public:
    explicit StereoView (VeskCanvas&);

    void paint (juce::Graphics&);
    void paintScopeOverlay (juce::Graphics&, juce::Rectangle<float> plot);

    // The canvas's pointer handlers hand over to these first; each returns whether it took the event.
    bool mouseDown (const juce::MouseEvent&);
    bool mouseDrag (const juce::MouseEvent&);
    bool mouseUp (const juce::MouseEvent&);
    void endGesture();

    // Regions of the last paint
    juce::Rectangle<float> getViewBounds() const noexcept { return viewBounds; }
    juce::Rectangle<float> getSquare() const noexcept { return squareBounds; }
    juce::Rectangle<float> getSpreadTrack() const noexcept { return spreadTrackBounds; }
    juce::Rectangle<float> getWidthTrack() const noexcept { return widthTrackBounds; }
    /** The selector of choice row 0..5: Stereoize, Morph, Shuffler, Mono Maker, Mono Guard, Transient. */
    juce::Rectangle<float> getChoiceRow (size_t row) const noexcept { return row < rowBounds.size() ? rowBounds[row] : juce::Rectangle<float>(); }
    /** How many choices each row's parameter has (as last painted). */
    const std::array<int, 6>& getChoiceCounts() const noexcept { return choiceCounts; }

private:
    VeskCanvas& canvas;

    juce::Rectangle<float> viewBounds, squareBounds, spreadTrackBounds, widthTrackBounds;
    std::array<juce::Rectangle<float>, 6> rowBounds {};
    std::array<int, 6> choiceCounts { 4, 4, 4, 8, 4, 4 };
    ParameterDrag drag;

    void paintStrip (juce::Graphics&, juce::Rectangle<float> row, const char* label, ParamId parameterId, juce::Rectangle<float>& trackOut);
    void paintChoiceRow (juce::Graphics&, juce::Rectangle<float> row, const char* label, ParamId parameterId, int index);

    JUCE_DECLARE_NON_COPYABLE (StereoView)
};

} // namespace vesk
