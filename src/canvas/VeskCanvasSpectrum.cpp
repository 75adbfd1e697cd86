/*
 * Paints the canvas's back layers: the decaying input and delay spectra with a slower input peak
 * trace, the frequency grid and axis labels, and the key overlay's scale lines, reach bands and
 * energy dots. updateSpectrumDisplay pulls fresh spectra from displayFeed and folds them into the
 * shown arrays. paintSpectrum only reads those arrays, so updateSpectrumDisplay has to run first
 * for the picture to move. Every spectrum has 128 bands spread evenly across the plot's width. The
 * grid, the labels and the overlay all place frequencies through frequencyToNormX, so their marks
 * line up.
 */
#include "canvas/CanvasText.h"
#include "canvas/VeskCanvas.h"
#include "model/ParameterIds.h"
#include "model/SpectralDisplay.h"

#include "lookandfeel/SkinPalette.h"

#include <cmath>

namespace vesk
{

namespace
{

// Curved joints and rounded caps let the polylines bend through each band's point instead of
// forming mitred spikes at steep steps.
juce::PathStrokeType curvedStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}
} // namespace

//==============================================================================
void VeskCanvas::updateSpectrumDisplay()
{
    // While held, nothing is copied or decayed and lastSpectrumMs is not advanced, so the first
    // update after the hold is released decays over the whole held interval.
    if (spectrumHoldOn)
        return;

    // inputSpectrum and delaySpectrum keep this update's raw bands; the key overlay's energy dots
    // read delaySpectrum directly, without the display decay.
    displayFeed.copyActiveInputSpectrum (inputSpectrum);
    displayFeed.copyActiveOutputSpectrum (delaySpectrum);
    fillSpectrumGaps (inputSpectrum);
    fillSpectrumGaps (delaySpectrum);

    // The decay factors come from the times of the previous and the current update rather than
    // from a fixed per-call factor.
    const juce::uint32 t = now();
    const auto decay = spectrumDecayBetween (lastSpectrumMs, t);
    lastSpectrumMs = t;

    // A decayed value far below what moves a pixel becomes 0, so a silent spectrum settles.
    const auto settle = [] (float v)
    { return v < 1.0e-7f ? 0.0f : v; };

    // Each band jumps up to a new value at once and otherwise falls by the decay factor. With fast
    // 0.8, a shown 1.0 and a steady new 0.5 give 0.8, 0.64, 0.512 and then 0.5. inputPeak uses the
    // slow factor, so it lingers above the input area as a peak trace.
    for (int i = 0; i < 128; ++i)
    {
        shownInput[i] = settle (juce::jmax (decay.fast * shownInput[i], inputSpectrum[i]));
        shownDelay[i] = settle (juce::jmax (decay.fast * shownDelay[i], delaySpectrum[i]));
        inputPeak[i] = settle (juce::jmax (decay.slow * inputPeak[i], inputSpectrum[i]));
    }
}

void VeskCanvas::paintSpectrum (juce::Graphics& g, juce::Rectangle<float> P)
{
    const ShapesOnce shapes { g };

    const auto& cp = *canvasPalette;

    // Band i sits at the centre of its 1/128 slice of the width: for a 256-px plot at x = 0, band
    // 0 is at 1 and band 127 at 255. A level of 0 lands on the bottom edge and 1 on the top edge.
    const auto pointOf = [&] (const float* values, int i)
    {
        const float x = P.getX() + ((float) i + 0.5f) * P.getWidth() / 128.0f;
        return juce::Point<float> (x, P.getBottom() - spectrumBandLevel (values, i, spectrumSlopeOn) * P.getHeight());
    };

    // Builds a closed fill. It rises at the left edge to band 0's height, passes through every
    // band centre, holds band 127's height to the right edge and drops back, so the half band
    // beyond each outer centre is covered too.
    const auto area = [&] (const float* values)
    {
        juce::Path p;
        p.startNewSubPath (P.getX(), P.getBottom());
        p.lineTo (P.getX(), pointOf (values, 0).y);

        for (int i = 0; i < 128; ++i)
            p.lineTo (pointOf (values, i));

        p.lineTo (P.getRight(), pointOf (values, 127).y);
        p.lineTo (P.getRight(), P.getBottom());
        p.closeSubPath();
        return p;
    };

    // The input is filled first at half alpha and the delay output over it, so the lighter input
    // area shows only where it exceeds the output.
    g.setColour (cp.withAlpha (PaletteSlot::spectrum, 0.5f));
    fillPathOnce (g, area (shownInput));

    // A frozen state recolours only the delay fill; the input fill and the legend keep the
    // spectrum colour.
    g.setColour (frozen ? cp[PaletteSlot::frozenLane] : cp[PaletteSlot::spectrum]);
    fillPathOnce (g, area (shownDelay));

    {
        // The outline traces the same points as the delay fill but stays open, so no stroke runs
        // along the bottom or the sides.
        juce::Path line;
        line.startNewSubPath (P.getX(), pointOf (shownDelay, 0).y);

        for (int i = 0; i < 128; ++i)
            line.lineTo (pointOf (shownDelay, i));

        line.lineTo (P.getRight(), pointOf (shownDelay, 127).y);
        g.setColour (cp.withAlpha (PaletteSlot::ink, 0.7f));
        strokePathOnce (g, line, curvedStroke (1.0f));
    }

    {
        juce::Path peak;
        bool open = false;

        // Bands within 1.5 px of the floor are skipped and the next drawn band starts a new
        // subpath, so silent stretches leave no line lying along the bottom edge.
        for (int i = 0; i < 128; ++i)
        {
            const auto p = pointOf (inputPeak, i);

            if (p.y > P.getBottom() - 1.5f)
            {
                open = false;
                continue;
            }

            if (open)
                peak.lineTo (p);
            else
                peak.startNewSubPath (p);

            open = true;
        }

        g.setColour (cp.withAlpha (PaletteSlot::spectrum, 0.55f));
        strokePathOnce (g, peak, curvedStroke (1.0f));
    }

    // The legend is hidden while the pointer is over the lane plot or a node, reshape or offset
    // drag runs, so it never covers what is being edited.
    const bool editing = isNodeGesture() || dragMode == dragModeReshape || dragMode == dragModeOffset;

    if (isLaneView (view) && ! pointerInLanePlot && ! editing)
    {
        const auto o = spectrumLegendOrigin (P);
        const auto font = canvasFont (9.0f);

        g.setColour (cp.withAlpha (PaletteSlot::spectrum, 0.5f));
        // The swatches match the fills: half alpha for the input, full spectrum colour for the
        // delay.
        shapes.fillRect (o.x, o.y, 7.0f, 7.0f);
        g.setColour (cp[PaletteSlot::spectrum]);
        shapes.fillRect (o.x + 38.0f, o.y, 7.0f, 7.0f);

        g.setColour (cp.withAlpha (PaletteSlot::ink, 0.9f));
        drawCanvasText (g, "IN", font, { o.x + 10.0f, o.y - 3.0f, 22.0f, 14.0f }, juce::Justification::centredLeft);
        drawCanvasText (g, "DELAY", font, { o.x + 48.0f, o.y - 3.0f, 46.0f, 14.0f }, juce::Justification::centredLeft);
    }
}

//==============================================================================
void VeskCanvas::paintGrid (juce::Graphics& g, const SkinPalette& palette, juce::Rectangle<float> plot, juce::Rectangle<float> eqPlot,
                            juce::Rectangle<float> axisColumn)
{
    g.setColour (palette[PaletteSlot::background]);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 10.0f);

    // Stereo and later views get only the background, with no grid or labels.
    if (view >= canvasViewStereo)
        return;

    // Truncating to a whole pixel keeps each 1-px line on a single pixel column instead of
    // smearing it across two.
    const auto lineX = [&plot] (float hz) { return std::trunc (plot.getX() + plot.getWidth() * frequencyToNormX (hz)); };

    // 200 Hz and 2 kHz get fainter lines (alpha 15 of 255) than the labelled 50 Hz to 10 kHz lines
    // (alpha 31).
    g.setColour (palette.withAlphaByte (PaletteSlot::ink, 15));

    for (float hz : { 200.0f, 2000.0f })
        g.fillRect (lineX (hz), plot.getY(), 1.0f, plot.getHeight());

    g.setColour (palette.withAlphaByte (PaletteSlot::ink, 31));

    for (float hz : { 50.0f, 100.0f, 500.0f, 1000.0f, 5000.0f, 10000.0f })
        g.fillRect (lineX (hz), plot.getY(), 1.0f, plot.getHeight());

    g.setColour (palette.withAlphaByte (PaletteSlot::ink, 15));

    // Three horizontal lines sit at a quarter, half and three quarters of the height: a 200-px
    // plot at y = 10 gets them at 60, 110 and 160.
    for (int k = 1; k <= 3; ++k)
        g.fillRect (plot.getX(), std::trunc (plot.getY() + plot.getHeight() * (float) k / 4.0f), plot.getWidth(), 1.0f);

    const auto font = canvasFont (9.0f);

    // With an EQ plot present, its dB scale replaces the lane labels, and the method returns
    // before drawing them.
    if (! eqPlot.isEmpty())
    {
        g.setColour (palette.withAlphaByte (PaletteSlot::ink, 217));
        const float w = axisColumn.getWidth() - 2.0f;
        drawCanvasText (g, "+18", font, { axisColumn.getX(), eqPlot.getY() + 4.0f, w, 10.0f }, juce::Justification::centredRight, false);
        drawCanvasText (g, "-18", font, { axisColumn.getX(), eqPlot.getBottom() - 14.0f, w, 10.0f }, juce::Justification::centredRight, false);
        drawCanvasText (g, "0", font, { axisColumn.getX(), eqPlot.getCentreY() - 5.0f, w, 10.0f }, juce::Justification::centredRight, false);

        g.setColour (palette[PaletteSlot::axisLine]);
        g.fillRect (eqPlot.getX(), std::trunc (eqPlot.getCentreY()), eqPlot.getWidth(), 1.0f);

        g.setColour (palette.withAlphaByte (PaletteSlot::ink, 191));
        // The caption box is clamped to a non-negative size at most 11 px high, so a tiny EQ plot
        // still gets a valid rectangle.
        drawCanvasText (g, "EQ (dB)", font,
                        { eqPlot.getX() + 4.0f, eqPlot.getY() + 4.0f, juce::jmax (eqPlot.getWidth() - 8.0f, 0.0f), juce::jmin (juce::jmax (eqPlot.getHeight() - 8.0f, 0.0f), 11.0f) },
                        juce::Justification::topLeft, false);
        return;
    }

    g.setColour (palette.withAlphaByte (PaletteSlot::ink, 217));
    const auto label = [&] (const char* text, float top)
    {
        drawCanvasText (g, text, font, { axisColumn.getX(), top, axisColumn.getWidth(), 10.0f }, juce::Justification::centredRight, false);
    };

    // Views not named here get "0" at the bottom and no middle label.
    const char* bottom = view == canvasViewPan ? "L" : view == canvasViewLr ? "R" : view == canvasViewWidth ? "M" : view == canvasViewSpeed ? "-2x" : "0";
    label (bottom, plot.getBottom() - 10.0f);

    const char* middle = view == canvasViewPan ? "C" : view == canvasViewWidth ? "1x" : (view == canvasViewLr || view == canvasViewSpeed) ? "0" : nullptr;

    if (middle != nullptr)
        label (middle, plot.getCentreY() - 5.0f);

    // Only the speed view also labels the line a quarter of the height below the top.
    if (view == canvasViewSpeed)
        label ("1x", plot.getY() + plot.getHeight() / 4.0f - 5.0f);
}

void VeskCanvas::paintFrequencyLabels (juce::Graphics& g, const SkinPalette& palette, juce::Rectangle<float> plot)
{
    const auto font = canvasFont (9.0f);
    const float top = plot.getY() + 3.0f;
    g.setColour (palette.withAlphaByte (PaletteSlot::ink, 140));

    // The end labels are aligned inward against the plot's edges so they stay inside it; the
    // others are centred on their grid lines in a 40-px box.
    drawCanvasText (g, "20", font, { plot.getX() + 4.0f, top, 30.0f, 12.0f }, juce::Justification::centredLeft, false);
    drawCanvasText (g, "20k", font, { plot.getRight() - 34.0f, top, 30.0f, 12.0f }, juce::Justification::centredRight, false);

    const struct
    {
        const char* text;
        float hz;
    } labels[] = { { "50", 50.0f }, { "100", 100.0f }, { "500", 500.0f }, { "1k", 1000.0f }, { "5k", 5000.0f }, { "10k", 10000.0f } };

    for (const auto& l : labels)
    {
        const float x = plot.getX() + plot.getWidth() * frequencyToNormX (l.hz);
        drawCanvasText (g, l.text, font, { x - 20.0f, top, 40.0f, 12.0f }, juce::Justification::centred, false);
    }
}

//==============================================================================
void VeskCanvas::paintKeyOverlay (juce::Graphics& g, const SkinPalette& palette, juce::Rectangle<float> plot)
{
    const ShapesOnce shapes { g };

    if (plot.getWidth() < 4.0f || plot.getHeight() < 4.0f)
        return;

    int root = displayFeed.getEffectiveKeyRoot();
    int scale = displayFeed.getEffectiveScaleIndex();
    const int detected = displayFeed.getDetectedKey();
    // A held MIDI note counts only when the keyMidi switch is on and a non-negative pitch class
    // has been received.
    const bool midiHeld = rawValue (ParamId::keyMidi, 0.0f) > 0.5f && displayFeed.getLastMidiPitchClass() >= 0;

    // Detection overrides the effective key only when no MIDI note is held. Detected values 0-11
    // give scale 0 and 12 and up give scale 1, with root = detected % 12, so 14 gives root 2 and
    // scale 1. A negative detected value keeps the effective key.
    if (rawValue (ParamId::keyAuto, 0.0f) > 0.5f && ! midiHeld && detected >= 0)
    {
        root = detected % 12;
        scale = detected > 11 ? 1 : 0;
    }

    // This keeps the root within 0-11 even when it is negative (-1 becomes 11) and clamps the
    // scale index to 0-14.
    root = ((root % 12) + 12) % 12;
    scale = juce::jlimit (0, 14, scale);

    const float reach = juce::jlimit (0.0f, 2.0f, rawValue (ParamId::keyreach, 0.0f));
    const float lock = juce::jlimit (0.0f, 1.0f, rawValue (ParamId::keylock, 0.0f));
    // Lock 0 draws the scale at 30% strength and lock 1 at full strength. Bands are fully visible
    // up to a reach of 1.75 semitones and vanish at 2: a reach of 1.875 gives (2 - 1.875) x 4 =
    // 0.5.
    const float base = 0.3f + 0.7f * lock;
    const float bandVisibility = juce::jlimit (0.0f, 1.0f, (2.0f - reach) * 4.0f);

    g.setColour (palette.withAlphaByte (PaletteSlot::body, 76));
    // The region below 160 Hz is shaded, since no scale marks are drawn there.
    shapes.fillRect (plot.getX(), plot.getY(), frequencyToNormX (160.0f) * plot.getWidth(), plot.getHeight());

    bool inScale[12] {};

    for (int i = 0; i < 12; ++i)
        inScale[i] = display::isScaleDegree (scale, i);

    const auto xOf = [&plot] (float hz) { return plot.getX() + plot.getWidth() * frequencyToNormX (hz); };

    // MIDI notes 24-126 are tried, with note 69 at 440 Hz; anything below 160 Hz or above 20 kHz
    // is skipped.
    for (int j = 24; j <= 126; ++j)
    {
        const int degree = ((j - root) % 12 + 12) % 12;

        if (! inScale[degree])
            continue;

        const float f = 440.0f * std::pow (2.0f, (float) (j - 69) / 12.0f);

        if (f < 160.0f || f > 20000.0f)
            continue;

        // Marks keep full strength up to 2.5 kHz and then fade linearly with a 0.1 floor: 4750 Hz
        // gives 0.5, and from 6550 Hz up the floor holds.
        const float fade = f <= 2500.0f ? 1.0f : juce::jmax (1.0f - (f - 2500.0f) / 4500.0f, 0.1f);
        const float x = xOf (f);

        if (bandVisibility > 0.01f)
        {
            // Each band spans reach semitones either side of the note and is at least 1 px wide.
            const float lo = xOf (f * std::pow (2.0f, -reach / 12.0f));
            const float hi = xOf (f * std::pow (2.0f, reach / 12.0f));
            g.setColour (palette.withAlpha (PaletteSlot::keyMark, base * 0.1f * fade * bandVisibility));
            shapes.fillRect (lo, plot.getY(), juce::jmax (1.0f, hi - lo), plot.getHeight());
        }

        // The root gets a 2-px line and a dot at the top; other scale degrees get a fainter 1-px
        // line.
        if (degree == 0)
        {
            g.setColour (palette.withAlpha (PaletteSlot::ink, 0.85f * base * fade));
            shapes.fillRect (x - 1.0f, plot.getY(), 2.0f, plot.getHeight());
            g.setColour (palette.withAlpha (PaletteSlot::ink, juce::jmin (1.0f, 0.9f * base * fade)));
            shapes.fillEllipse (x - 2.2f, plot.getY() + 2.0f, 4.4f, 4.4f);
        }
        else
        {
            g.setColour (palette.withAlpha (PaletteSlot::ink, 0.32f * base * fade));
            shapes.fillRect (x - 0.5f, plot.getY(), 1.0f, plot.getHeight());
        }

        if (lock > 0.02f)
        {
            const int b = (int) (frequencyToNormX (f) * 128.0f);
            // The dot reads the note's band and its two neighbours, with indices clamped to 0-127
            // so notes at either end stay inside the array.
            const auto at = [this] (int i) { return delaySpectrum[juce::jlimit (0, 127, i)]; };
            const float e = juce::jmax (0.0f, at (b - 1), at (b), at (b + 1));
            // Energy is compressed logarithmically and saturates near e = 132. For example, e =
            // 0.75 gives log10(10) / 3.2 = 0.3125, so at full lock and fade the dot at 60% of the
            // height has alpha 0.17 and radius 2.8 px. Values of a at or below 0.04 draw nothing.
            const float a = lock * fade * juce::jlimit (0.0f, 1.0f, std::log10 (12.0f * e + 1.0f) / 3.2f);

            if (a > 0.04f)
            {
                const float r = 2.6f * a + 2.0f;
                g.setColour (palette.withAlpha (PaletteSlot::ink, 0.55f * a));
                shapes.fillEllipse (x - r, plot.getY() + 0.6f * plot.getHeight() - r, 2.0f * r, 2.0f * r);
            }
        }
    }
}

} // namespace vesk
