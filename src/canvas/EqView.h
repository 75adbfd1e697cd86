#pragma once

#include "model/ParameterGesture.h"
#include "lookandfeel/SkinPalette.h"
#include "processor/ParameterServices.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

namespace vesk
{
class VeskCanvas;
namespace test
{
struct CanvasAccess;
}

/** The canvas's output EQ view (view 9): the response of the three output bands drawn from the
    engine's own cascade, one handle per band dragged in frequency and gain, the band chips of the
    chip row, the band menu and the phase button; and the faint response overlay of the lane views,
    built the same way. It owns its regions (those of the last paint), the band hover, selection and
    glow, its band drag and both response paths. Every parameter write is a begin / set / end
    gesture; a band drag keeps its gestures open from press to release. */
class EqView
{
public:
    explicit EqView (VeskCanvas&);

    /** Finds the bands' parameters in the processor's tree (the canvas calls it once). */
    void attach (const ParameterServices&);

    void paint (juce::Graphics&);
    /** The lane views' overlay: the response over plot while a band changes the sound. */
    void paintResponseOverlay (juce::Graphics&, const SkinPalette&, juce::Rectangle<float> plot);
    /** Forgets the chips' regions (the canvas calls it when another view paints). */
    void clearRegions() noexcept;

    // The canvas's pointer handlers hand over to these first; each returns whether it took the event.
    bool mouseDown (const juce::MouseEvent&);
    bool mouseDrag (const juce::MouseEvent&);
    bool mouseUp (const juce::MouseEvent&);
    bool mouseDoubleClick (const juce::MouseEvent&);
    bool mouseWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&);
    bool magnify (const juce::MouseEvent&, float scaleFactor);
    void mouseMove (const juce::MouseEvent&);
    void clearHoveredBand() noexcept { hoveredBand = -1; }
    void endGesture();

    /** The band whose handle is within 12 units of p (the nearest; the lower band on a tie), or
        -1, also for a point outside the EQ plot. */
    int findBandAt (juce::Point<float>) const noexcept;

    /** Opens the band menu at a screen position; the result arrives through applyBandMenuResult. */
    void showBandMenu (int band, juce::Point<int> screenPosition);

    /** Applies a band menu result (items 1..6 the type, 20..26 the dynamic gain; others nothing). */
    void applyBandMenuResult (int band, int menuResult);

    // Regions of the last paint, hover, selection and the open drag
    juce::Rectangle<float> getTypeChip() const noexcept { return typeChipBounds; }
    juce::Rectangle<float> getDynamicChip() const noexcept { return dynChipBounds; }
    juce::Rectangle<float> getPhaseChip() const noexcept { return phaseChipBounds; }
    int getHoveredBand() const noexcept { return hoveredBand; }
    int getSelectedBand() const noexcept { return selectedBand; }
    int getDraggedBand() const noexcept { return draggedBand; }
    /** Whether band b's handle is lit (hovered, or dragged); its glow follows over a few paints. */
    bool isBandLit (int band) const noexcept;
    float getBandGlow (int band) const noexcept { return band >= 0 && band < 3 ? bandGlow[band] : 0.0f; }

    /** A response path and the key it was built for. */
    struct ResponsePath
    {
        juce::Path path;
        juce::Rectangle<float> plot;
        double binWidth = -1.0;
        float values[3][4] {};
        bool valid = false;
    };
    /** The view's response curve, and the lane views' overlay (invalid while no band counts). */
    const ResponsePath& getCurvePath() const noexcept { return curvePath; }
    const ResponsePath& getOverlayPath() const noexcept { return overlayPath; }

private:
    friend struct test::CanvasAccess;

    VeskCanvas& canvas;

    // Index band + 3 x kind: the three frequencies, then the gains, types, slopes and dynamics; 15 the phase.
    std::array<std::atomic<float>*, 16> rawValues {};
    std::array<juce::RangedAudioParameter*, 16> parameters {};

    juce::Rectangle<float> typeChipBounds, dynChipBounds, phaseChipBounds;
    int hoveredBand = -1, selectedBand = -1, draggedBand = -1;
    ParameterGesture frequencyGesture, gainGesture;
    float bandGlow[3] {};
    juce::uint32 glowLastMs = 0;
    ResponsePath curvePath, overlayPath;

    struct Band
    {
        float frequency = 1000.0f, gain = 0.0f, slope = 0.5f, dyn = 0.0f;
        int type = 0;
    };

    Band readBand (int band) const noexcept;
    bool isLinearPhase() const noexcept;
    std::array<juce::Point<float>, 3> handlePositions() const noexcept;
    void setParameter (size_t index, float plainValue);
    void dragBandTo (juce::Point<float>);
    void changeSlope (int band, float delta, bool snap);
    void paintCurve (juce::Graphics&, juce::Rectangle<float> plot);
    void paintHandles (juce::Graphics&, juce::Rectangle<float> plot);
    void paintButtons (juce::Graphics&, juce::Rectangle<float> plot);
    void paintChipRow (juce::Graphics&, juce::Rectangle<float> strip);

    /** The three bands' frequency, gain, type and slope, as the response curves are built from. */
    void readCurveValues (float values[3][4]) const noexcept;

    /** Rebuilds a response path over plot from the engine's cascade when its key changed: 0 dB at
        the plot's middle, unitsPer18Db units per 18 dB, segments + 1 points. */
    void refreshResponsePath (ResponsePath&, const float values[3][4], juce::Rectangle<float> plot, int segments, float unitsPer18Db);

    JUCE_DECLARE_NON_COPYABLE (EqView)
};

} // namespace vesk
