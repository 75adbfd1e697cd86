/*
 * Draws and edits the three-band output EQ on the canvas. attach fills two 16-slot arrays, raw
 * values and parameters, grouped by kind. readBand reads from them with fallbacks, and everything
 * paints or hit-tests from those reads. The response curve is built by eqCascadeMagnitudes into a
 * cached path that is rebuilt only when the band values, plot or bin width change. paint records
 * the type, dyn and phase chip rectangles that the next mouseDown tests. Pointer handlers share
 * VeskCanvas state (eqPlotBounds, dragMode, pointerPos, pointerInEqPlot) and drive frequency and
 * gain gestures from press to release.
 */
#include "canvas/EqView.h"

#include "canvas/CanvasText.h"
#include "canvas/EqStereoGeometry.h"
#include "canvas/VeskCanvas.h"
#include "model/ParameterIds.h"
#include "model/ParameterLookup.h"
#include "model/SpectralDisplay.h"

#include "lookandfeel/SkinPalette.h"

#include <cmath>

namespace vesk
{

namespace
{

// Indices into rawValues / parameters for band b (0..2).
constexpr size_t frequencyIndex (int b) { return (size_t) b; }
constexpr size_t gainIndex (int b) { return (size_t) b + 3; }
constexpr size_t typeIndex (int b) { return (size_t) b + 6; }
constexpr size_t slopeIndex (int b) { return (size_t) b + 9; }
constexpr size_t dynIndex (int b) { return (size_t) b + 12; }
// Kinds come in blocks of three, so band 1's slope is slot 10 and phase is the single slot 15.
// attach fills slot b + kind x 3, so its kind order must match these helpers.
constexpr size_t phaseIndex = 15;

juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}
} // namespace

EqView::EqView (VeskCanvas& c)
    : canvas (c)
{
}

void EqView::attach (const ParameterServices& tree)
{
    for (int b = 0; b < 3; ++b)
    {
        const auto& ids = eqBandIds[(size_t) b];
        // The order freq, gain, type, slope, dyn must match the index helpers above.
        const ParamId idsByKind[] = { ids.freq, ids.gain, ids.type, ids.slope, ids.dyn };

        for (int kind = 0; kind < 5; ++kind)
        {
            const size_t index = (size_t) (b + kind * 3);
            // Readers check each slot for null: readBand substitutes a fallback and setParameter
            // skips the write.
            rawValues[index] = tree.rawValue (idsByKind[kind]);
            parameters[index] = tree.parameter (idsByKind[kind]);
        }
    }

    rawValues[phaseIndex] = tree.rawValue (ParamId::eqPhase);
    parameters[phaseIndex] = tree.parameter (ParamId::eqPhase);
}

//==============================================================================
EqView::Band EqView::readBand (int b) const noexcept
{
    // An unattached slot reads as 1000 Hz, 0 dB, type 0 (Bell), slope 0.5 and no dynamic gain.
    const auto read = [this] (size_t index, float fallback)
    { return rawValues[index] != nullptr ? rawValues[index]->load() : fallback; };

    Band band;
    band.frequency = read (frequencyIndex (b), 1000.0f);
    band.gain = read (gainIndex (b), 0.0f);
    band.type = juce::roundToInt (read (typeIndex (b), 0.0f));
    band.slope = read (slopeIndex (b), 0.5f);
    band.dyn = read (dynIndex (b), 0.0f);
    return band;
}

// Each row is frequency, gain, type, slope: the layout eqCascadeMagnitudes takes and the response
// cache compares.
void EqView::readCurveValues (float values[3][4]) const noexcept
{
    for (int b = 0; b < 3; ++b)
    {
        const auto band = readBand (b);
        values[b][0] = band.frequency;
        values[b][1] = band.gain;
        values[b][2] = (float) band.type;
        values[b][3] = band.slope;
    }
}

void EqView::refreshResponsePath (ResponsePath& cache, const float values[3][4], juce::Rectangle<float> plot, int segments, float unitsPer18Db)
{
    const double binWidth = canvas.displayFeed.getBinWidthHz();
    // The path is reused only when the plot, bin width and all 12 values are exactly equal.
    bool same = cache.valid && cache.plot == plot && cache.binWidth == binWidth;

    for (int b = 0; b < 3 && same; ++b)
        for (int k = 0; k < 4 && same; ++k)
            same = cache.values[b][k] == values[b][k];

    if (same)
        return;

    cache.path.clear();
    cache.path.preallocateSpace (3 * (segments + 1) + 3);

    // The magnitudes a run of points at a time.
    constexpr int run = 256;
    double frequencies[run], magnitudes[run];

    for (int j = 0; j <= segments; ++j)
    {
        const int i = j % run;

        if (i == 0)
        {
            const int count = juce::jmin (run, segments + 1 - j);

            for (int k = 0; k < count; ++k)
                frequencies[k] = 20.0 * std::pow (1000.0, (double) (j + k) / (double) segments);

            display::eqCascadeMagnitudes (values, frequencies, magnitudes, count, binWidth);
        }

        const double m = magnitudes[i];
        // The magnitude is floored at 1e-9 (-180 dB) before the log, so a zero never reaches
        // log10. The result is then clamped to +-18 dB.
        const float dB = juce::jlimit (-18.0f, 18.0f, (float) (20.0 * std::log10 (juce::jmax (m, 1.0e-9))));
        // The vertical scale comes from the caller, so the overlay can flatten the same curve.
        const juce::Point<float> p (plot.getX() + plot.getWidth() * (float) j / (float) segments, plot.getCentreY() - dB / 18.0f * unitsPer18Db);

        if (j == 0)
            cache.path.startNewSubPath (p);
        else
            cache.path.lineTo (p);
    }

    cache.plot = plot;
    cache.binWidth = binWidth;
    // The values are stored only after a full rebuild, so a partly built path never counts as
    // valid.
    std::copy (&values[0][0], &values[0][0] + 12, &cache.values[0][0]);
    cache.valid = true;
}

std::array<juce::Point<float>, 3> EqView::handlePositions() const noexcept
{
    std::array<juce::Point<float>, 3> handles;

    for (int b = 0; b < 3; ++b)
    {
        const auto band = readBand (b);
        // Cut types sit on the 0 dB line whatever their gain.
        const float y = display::isCutType (band.type) ? canvas.eqPlotBounds.getCentreY() : eqGainToY (band.gain, canvas.eqPlotBounds);
        handles[(size_t) b] = { eqFrequencyToX (band.frequency, canvas.eqPlotBounds), y };
    }

    return handles;
}

int EqView::findBandAt (juce::Point<float> p) const noexcept
{
    if (! canvas.eqPlotBounds.contains (p))
        return -1;

    return nearestEqHandle (handlePositions(), p);
}

bool EqView::isLinearPhase() const noexcept
{
    return rawValues[phaseIndex] != nullptr && rawValues[phaseIndex]->load() > 0.5f;
}

bool EqView::isBandLit (int b) const noexcept
{
    return b == hoveredBand || (canvas.dragMode == dragModeEqBand && b == draggedBand);
}

void EqView::clearRegions() noexcept
{
    // Cleared so a click cannot land on chips from an earlier, larger paint.
    typeChipBounds = dynChipBounds = phaseChipBounds = {};
}

void EqView::setParameter (size_t index, float plainValue)
{
    if (auto* parameter = parameters[index])
        ParameterGesture::setPlainOnce (parameter, plainValue);
}

//==============================================================================
// Painting

void EqView::paint (juce::Graphics& g)
{
    const auto plot = canvas.eqPlotBounds;

    // A plot under 2 units in either direction draws nothing and leaves no clickable chips.
    if (plot.getWidth() < 2.0f || plot.getHeight() < 2.0f)
    {
        clearRegions();
        return;
    }

    paintCurve (g, plot);
    paintHandles (g, plot);
    paintButtons (g, plot);

    const auto frame = layoutCanvasFrame (canvas.getLocalBounds().toFloat(), canvas.view, canvas.simpleView);

    // Without a chip bar the type and dyn chips are cleared. The phase chip stays, since it sits
    // inside the plot.
    if (frame.chipBar.isEmpty())
        typeChipBounds = dynChipBounds = {};
    else
        paintChipRow (g, frame.chipBar);
}

void EqView::paintCurve (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const ShapesOnce shapes { g };

    const auto& cp = *canvas.canvasPalette;
    float values[3][4] {};
    readCurveValues (values);
    // Full resolution here: 1536 segments at the plot's own dB scale.
    refreshResponsePath (curvePath, values, plot, 1536, eqUnitsPer18Db (plot));

    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (plot.toNearestInt());

    // A copy of the curve closed along the 0 dB line, filled between the curve and centre.
    auto area = curvePath.path;
    area.lineTo (plot.getRight(), plot.getCentreY());
    area.lineTo (plot.getX(), plot.getCentreY());
    area.closeSubPath();
    g.setColour (cp.withAlpha (PaletteSlot::curveLine, 0.1f));
    shapes.fillPath (area);

    // A wide glow is stroked first, then the thin line over it.
    g.setColour (cp.withAlpha (PaletteSlot::laneGlow, 0.55f));
    shapes.strokePath (curvePath.path, roundStroke (3.4f));
    g.setColour (cp.withAlpha (PaletteSlot::curveLine, 0.95f));
    shapes.strokePath (curvePath.path, roundStroke (1.8f));
}

void EqView::paintHandles (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const ShapesOnce shapes { g };

    const auto& cp = *canvas.canvasPalette;
    const juce::uint32 t = canvas.now();
    // The frame gap is clamped to 0..100 ms, so a clock step back or a long pause cannot
    // overshoot. a = 1 - exp(-dt / 55): about 0.25 at 16 ms and 0.84 at 100 ms.
    const float dt = (float) juce::jlimit<juce::int64> (0, 100, (juce::int64) t - (juce::int64) glowLastMs);
    glowLastMs = t;
    const float a = 1.0f - std::exp (-dt / 55.0f);
    const auto handles = handlePositions();
    const bool dragging = canvas.dragMode == dragModeEqBand;

    for (int b = 0; b < 3; ++b)
    {
        const auto band = readBand (b);
        const auto h = handles[(size_t) b];
        // A band counts as active when it cuts or moves the gain more than 0.05 dB.
        const bool active = display::isCutType (band.type) || std::abs (band.gain) > 0.05f;
        const auto colour = active ? cp[PaletteSlot::activeMarker] : cp[PaletteSlot::inactiveMarker];

        // The dashed target shows where the dynamic gain would take the band: gain + dyn, clamped
        // to +-18 dB.
        if (eqTypeTakesDynamicGain (band.type) && std::abs (band.dyn) > 0.05f)
        {
            const float target = juce::jlimit (-18.0f, 18.0f, band.gain + band.dyn);
            const float ty = eqGainToY (target, plot);
            g.setColour (cp.withAlpha (PaletteSlot::laneGlow, 0.45f));
            shapes.drawLine (h.x, h.y, h.x, ty, 1.0f);
            shapes.drawEllipse (h.x - 3.0f, ty - 3.0f, 6.0f, 6.0f, 1.0f);
        }

        const bool lit = isBandLit (b);
        float& glow = bandGlow[b];
        // Each band's glow eases toward 1 while hovered or dragged and toward 0 otherwise, by the
        // fraction a per frame.
        glow += ((lit ? 1.0f : 0.0f) - glow) * a;

        const auto circle = [&] (float radius)
        { return juce::Rectangle<float> (h.x - radius, h.y - radius, 2.0f * radius, 2.0f * radius); };

        if (active)
        {
            g.setColour (colour.withAlpha (0.1f * glow + 0.18f));
            // At full glow the halo grows from 7 to 8.5 units and the dot from 3.5 to 4.2.
            shapes.fillEllipse (circle (1.5f * glow + 7.0f));
        }

        g.setColour (cp[PaletteSlot::markerFill]);
        shapes.fillEllipse (circle (0.7f * glow + 5.0f));
        g.setColour (colour);
        shapes.fillEllipse (circle (0.7f * glow + 3.5f));
        g.setColour (cp.withAlpha (PaletteSlot::laneGlow, 0.7f));
        shapes.drawEllipse (circle (0.7f * glow + 3.5f), 1.0f);

        if (glow > 0.02f)
        {
            g.setColour (cp.withAlpha (PaletteSlot::activeMarker, 0.9f * glow));
            shapes.drawEllipse (circle (glow + 6.5f), 1.4f);
        }
    }

    // A drag names the dragged band even when the pointer hovers elsewhere.
    const int named = dragging ? draggedBand : hoveredBand;

    if (named >= 0 && named < 3)
    {
        const auto h = handles[(size_t) named];
        g.setColour (cp.withAlpha (PaletteSlot::ink, 0.85f));
        drawCanvasText (g, eqTypeName (readBand (named).type), canvasFont (9.0f), { h.x - 30.0f, plot.getBottom() - 11.0f, 60.0f, 10.0f }, juce::Justification::centred, false);
    }
}

void EqView::paintButtons (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const ShapesOnce shapes { g };

    const auto& cp = *canvas.canvasPalette;

    // Phase button.
    phaseChipBounds = { plot.getRight() - 84.0f, plot.getY() + 3.0f, 80.0f, 15.0f };
    const bool linear = isLinearPhase();

    if (linear)
    {
        g.setColour (cp.withAlpha (PaletteSlot::ink, 0.14f));
        shapes.fillRoundedRectangle (phaseChipBounds, 3.0f);
    }

    g.setColour (cp.withAlpha (PaletteSlot::boxOutline, 0.35f));
    shapes.drawRoundedRectangle (phaseChipBounds, 3.0f, 1.0f);
    g.setColour (cp.withAlpha (PaletteSlot::ink, linear ? 1.0f : 0.7f));
    drawCanvasText (g, linear ? "PHASE: LIN" : "PHASE: NAT", canvasFont (9.0f, true), phaseChipBounds, juce::Justification::centred);

    // Read-out of the dragged or hovered band, or of the pointer.
    const bool dragging = canvas.dragMode == dragModeEqBand && draggedBand >= 0;

    // The read-out shows only while the pointer is in the plot or a band is being dragged.
    if (! canvas.pointerInEqPlot && ! dragging)
        return;

    const int b = dragging ? draggedBand : hoveredBand;
    juce::String text;

    if (b >= 0 && b < 3)
    {
        const auto band = readBand (b);
        text = eqBandReadoutText (band.frequency, band.gain, band.slope, display::isCutType (band.type));
    }
    else
    {
        text = eqPointerReadoutText (eqXToFrequency (canvas.pointerPos.x, plot), eqYToGain (canvas.pointerPos.y, plot));
    }

    g.setColour (cp.withAlpha (PaletteSlot::ink, 0.9f));
    // The read-out box ends at right - 94, left of the phase chip, which spans right - 84 to right
    // - 4.
    drawCanvasText (g, text, canvasFont (9.0f), { plot.getRight() - 242.0f, plot.getY() + 3.0f, 148.0f, 12.0f }, juce::Justification::topRight);
}

void EqView::paintChipRow (juce::Graphics& g, juce::Rectangle<float> strip)
{
    const ShapesOnce shapes { g };

    const auto& mp = canvas.main();
    const float itemY = strip.getCentreY() - 7.0f;
    const auto bold9 = canvasFont (9.0f, true);

    // With no band selected, the chips are emptied so clicks fall through, and a hint is drawn
    // instead.
    if (selectedBand < 0 || selectedBand > 2)
    {
        typeChipBounds = dynChipBounds = {};
        g.setColour (mp.withAlpha (PaletteSlot::ink, 0.45f));
        drawCanvasText (g, "click a band  -  type / dynamic edit lands here", canvasFont (9.0f), strip.reduced (10.0f, 0.0f), juce::Justification::centredLeft);
        return;
    }

    const auto band = readBand (selectedBand);
    const bool cut = display::isCutType (band.type);
    const bool dynamic = eqTypeTakesDynamicGain (band.type);

    g.setColour (mp.withAlpha (PaletteSlot::ink, 0.9f));
    drawCanvasText (g, "BAND " + juce::String (selectedBand + 1), bold9, { strip.getX() + 6.0f, strip.getY(), 44.0f, strip.getHeight() }, juce::Justification::centredLeft);

    typeChipBounds = { strip.getX() + 54.0f, itemY, 64.0f, 14.0f };
    g.setColour (mp.withAlpha (PaletteSlot::ink, 0.14f));
    shapes.fillRoundedRectangle (typeChipBounds, 3.0f);
    g.setColour (mp.withAlpha (PaletteSlot::boxOutline, 0.35f));
    shapes.drawRoundedRectangle (typeChipBounds, 3.0f, 1.0f);
    g.setColour (mp[PaletteSlot::ink]);
    drawCanvasText (g, eqTypeName (band.type) + canvasSymbolText (" \xe2\x96\xb8"), bold9, typeChipBounds, juce::Justification::centred);

    // The dyn chip sits 6 units right of the type chip. The values text starts past a divider 8
    // units further on.
    dynChipBounds = { typeChipBounds.getRight() + 6.0f, itemY, 58.0f, 14.0f };
    g.setColour (mp.withAlpha (PaletteSlot::boxOutline, dynamic ? 0.35f : 0.15f));
    shapes.drawRoundedRectangle (dynChipBounds, 3.0f, 1.0f);
    const bool on = std::abs (band.dyn) >= 0.05f;
    // Bands that take no dynamic gain draw the chip dimmed.
    g.setColour (mp.withAlpha (PaletteSlot::ink, ! dynamic ? 0.35f : (on ? 1.0f : 0.7f)));
    drawCanvasText (g, eqDynChipText (band.dyn), bold9, dynChipBounds, juce::Justification::centred);

    const float right = dynChipBounds.getRight();
    g.setColour (mp.withAlpha (PaletteSlot::dimInk, 0.3f));
    shapes.fillRect (right + 8.0f, strip.getY() + 3.0f, 1.0f, strip.getHeight() - 6.0f);

    g.setColour (mp.withAlpha (PaletteSlot::ink, 0.9f));
    drawCanvasText (g, eqChipValuesText (band.frequency, band.gain, band.slope, cut), canvasFont (9.0f), { right + 16.0f, strip.getY(), juce::jmax (0.0f, strip.getRight() - right - 22.0f), strip.getHeight() }, juce::Justification::centredLeft);
}

void EqView::paintResponseOverlay (juce::Graphics& g, const SkinPalette& palette, juce::Rectangle<float> plot)
{
    const ShapesOnce shapes { g };

    if (plot.getWidth() < 2.0f || plot.getHeight() < 2.0f)
        return;

    float values[3][4] {};
    readCurveValues (values);
    bool anyCounts = false;

    // The overlay is worth drawing only if some band cuts or moves its gain by more than 0.05 dB.
    for (int b = 0; b < 3; ++b)
        anyCounts = anyCounts || display::isCutType ((int) values[b][2]) || std::abs (values[b][1]) > 0.05f;

    auto& cache = overlayPath;

    if (! anyCounts)
    {
        // Invalidated so the next non-flat state rebuilds instead of reusing an old path.
        cache.valid = false;
        return;
    }

    // A lighter path for the overlay: 512 segments, with 18 dB spread over 30% of the plot height.
    refreshResponsePath (cache, values, plot, 512, plot.getHeight() * 0.3f);

    g.setColour (palette.withAlphaByte (PaletteSlot::laneGlow, 56));
    shapes.strokePath (cache.path, roundStroke (1.4f));
}

//==============================================================================
// Pointer

bool EqView::mouseDown (const juce::MouseEvent& e)
{
    if (canvas.view != canvasViewEq)
        return false;

    // Any gesture left open by an earlier press is closed before this press starts a new one.
    endGesture();

    const auto p = e.position;
    const bool rightClick = e.mods.isPopupMenu();
    canvas.pointerPos = p;
    canvas.pointerInEqPlot = canvas.eqPlotBounds.contains (p);

    // Band chips of the chip row (empty while no band is selected).
    if (selectedBand >= 0 && selectedBand < 3 && (typeChipBounds.contains (p) || dynChipBounds.contains (p)))
    {
        const auto band = readBand (selectedBand);

        if (rightClick)
            showBandMenu (selectedBand, e.getScreenPosition());
        else if (typeChipBounds.contains (p))
            setParameter (typeIndex (selectedBand), (float) ((band.type + 1) % 6));
        else if (eqTypeTakesDynamicGain (band.type))
            setParameter (dynIndex (selectedBand), nextEqDynamicGain (band.dyn));

        canvas.repaint();
        return true;
    }

    if (! canvas.pointerInEqPlot)
        return false;

    // The phase chip lies inside the plot, so it is checked before the click is treated as band
    // selection.
    if (phaseChipBounds.contains (p))
    {
        const bool linear = isLinearPhase();
        setParameter (phaseIndex, linear ? 0.0f : 1.0f);
        canvas.repaint();
        return true;
    }

    const auto handles = handlePositions();
    // Any click in the plot selects the band nearest by x with no distance limit, unlike hover,
    // which needs a handle within 12 units.
    const int b = nearestEqBandByX ({ handles[0].x, handles[1].x, handles[2].x }, p.x);
    selectedBand = b;

    if (rightClick)
    {
        showBandMenu (b, e.getScreenPosition());
        canvas.repaint();
        return true;
    }

    draggedBand = b;
    canvas.dragMode = dragModeEqBand;
    frequencyGesture.begin (parameters[frequencyIndex (b)]);
    // Cut types get no gain parameter, so vertical dragging moves only their frequency.
    gainGesture.begin (display::isCutType (readBand (b).type) ? nullptr : parameters[gainIndex (b)]);

    // The press itself moves the band to the pointer, before any drag.
    dragBandTo (p);
    canvas.repaint();
    return true;
}

void EqView::dragBandTo (juce::Point<float> p)
{
    frequencyGesture.setPlain (eqXToFrequency (p.x, canvas.eqPlotBounds));
    gainGesture.setPlain (eqYToGain (p.y, canvas.eqPlotBounds));
}

bool EqView::mouseDrag (const juce::MouseEvent& e)
{
    if (canvas.dragMode != dragModeEqBand)
        return false;

    canvas.pointerPos = e.position;
    canvas.pointerInEqPlot = canvas.eqPlotBounds.contains (e.position);
    dragBandTo (e.position);
    canvas.repaint();
    return true;
}

void EqView::endGesture()
{
    frequencyGesture.end();
    gainGesture.end();

    if (canvas.dragMode == dragModeEqBand)
        canvas.dragMode = dragModeNone;

    draggedBand = -1;
}

bool EqView::mouseUp (const juce::MouseEvent& e)
{
    // A release also ends gestures still open after dragMode was changed elsewhere.
    if (canvas.dragMode != dragModeEqBand && ! frequencyGesture.isOpen() && ! gainGesture.isOpen())
        return false;

    endGesture();
    // Hover is recomputed at the release point, since the handle has moved under the pointer.
    hoveredBand = findBandAt (e.position);
    canvas.repaint();
    return true;
}

bool EqView::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (canvas.view != canvasViewEq)
        return false;

    const auto p = e.position;

    // The phase button is a button: its double-click is two toggles, not a gain reset.
    if (canvas.dragMode != dragModeEqBand && canvas.eqPlotBounds.contains (p) && ! phaseChipBounds.contains (p))
    {
        const auto handles = handlePositions();
        setParameter (gainIndex (nearestEqBandByX ({ handles[0].x, handles[1].x, handles[2].x }, p.x)), 0.0f);
        canvas.repaint();
    }

    return true;
}

void EqView::changeSlope (int b, float delta, bool snap)
{
    auto* slope = parameters[slopeIndex (b)];

    if (slope == nullptr)
        return;

    // The slope stays in 0..1. Pinch snaps to the parameter's legal steps; the wheel does not.
    float value = juce::jlimit (0.0f, 1.0f, readBand (b).slope + delta);

    if (snap)
        value = slope->getNormalisableRange().snapToLegalValue (value);

    setParameter (slopeIndex (b), value);
}

bool EqView::mouseWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int b = findBandAt (e.position);

    if (b < 0)
        return false;

    hoveredBand = b;
    // Each wheel unit changes the slope by 0.6, with the sign flipped for reversed scrolling.
    changeSlope (b, 0.6f * (wheel.isReversed ? -wheel.deltaY : wheel.deltaY), false);
    canvas.repaint();
    return true;
}

bool EqView::magnify (const juce::MouseEvent& e, float scaleFactor)
{
    const int b = findBandAt (e.position);

    if (b < 0 || ! std::isfinite (scaleFactor))
        return false;

    hoveredBand = b;
    // A pinch scale of 1.1 adds 0.15 to the slope, before snapping.
    changeSlope (b, (scaleFactor - 1.0f) * 1.5f, true);
    canvas.repaint();
    return true;
}

void EqView::mouseMove (const juce::MouseEvent& e)
{
    // Repaints only when the hovered band changes.
    if (const int hovered = findBandAt (e.position); hovered != hoveredBand)
    {
        hoveredBand = hovered;
        canvas.repaint();
    }
}

//==============================================================================
// Band menu

void EqView::showBandMenu (int b, juce::Point<int> screenPosition)
{
    if (b < 0 || b > 2)
        return;

    const auto band = readBand (b);
    auto menu = eqBandMenu (band.type, band.dyn);
    menu.setLookAndFeel (&canvas.getLookAndFeel());

    // The view lives as long as its canvas.
    juce::Component::SafePointer<VeskCanvas> safe (&canvas);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
                        [safe, this, b] (int result)
                        {
                            if (safe != nullptr)
                                applyBandMenuResult (b, result);
                        });
}

void EqView::applyBandMenuResult (int b, int menuResult)
{
    if (b < 0 || b > 2)
        return;

    // A dismissed menu gives kind none and returns without a repaint.
    const auto edit = eqBandMenuEdit (menuResult);

    if (edit.kind == EqBandMenuEdit::type)
        setParameter (typeIndex (b), edit.value);
    else if (edit.kind == EqBandMenuEdit::dynamicGain)
        setParameter (dynIndex (b), edit.value);
    else
        return;

    canvas.repaint();
}

} // namespace vesk
