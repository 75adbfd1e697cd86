#pragma once

#include "canvas/MatrixReverseLayout.h"
#include "canvas/ParameterDrag.h"
#include "lookandfeel/SkinPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vesk
{

class VeskCanvas;

/** The canvas's reverse view (view 12): the live delay spectrum with the reversed part tinted and
    the split crossover as a handle, the mix track and the choices of how the reverse reads and
    combines. It owns its regions (those of the last paint, empty where a parameter is missing or
    the row is hidden) and its drag; the canvas hands it the paint and the pointer while the view
    shows. Every write is a parameter gesture; a drag on the spectrum box or the mix track keeps
    its gesture open until endGesture (the canvas calls it at the release). */
class ReverseView
{
public:
    explicit ReverseView (VeskCanvas&);

    void paint (juce::Graphics&, const SkinPalette&, juce::Rectangle<float> area);
    void mouseDown (const juce::MouseEvent&);
    void mouseDrag (const juce::MouseEvent&);
    void endGesture();

    /** The crossover the split, side and FFT size parameters give now. */
    ReverseCrossover currentCrossover() const;

    // Regions of the last paint and the open drag
    juce::Rectangle<float> getSplitTrack() const noexcept { return splitTrackBounds; }
    juce::Rectangle<float> getMixTrack() const noexcept { return mixTrackBounds; }
    /** The selector of slot 0..5: source, mode, length, law, anchor, side. */
    juce::Rectangle<float> getSelector (size_t slot) const noexcept { return slot < selectorBounds.size() ? selectorBounds[slot] : juce::Rectangle<float>(); }
    juce::RangedAudioParameter* getDraggedParameter() const noexcept { return drag.gesture.getParameter(); }

private:
    VeskCanvas& canvas;

    juce::Rectangle<float> splitTrackBounds, mixTrackBounds;
    std::array<juce::Rectangle<float>, 6> selectorBounds {};
    ParameterDrag drag;

    juce::RangedAudioParameter* parameter (ParamId id) const;
    float rawValue (ParamId id, float fallback) const noexcept;
    void repaint();

    JUCE_DECLARE_NON_COPYABLE (ReverseView)
};

} // namespace vesk
