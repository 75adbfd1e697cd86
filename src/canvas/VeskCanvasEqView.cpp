/*
 * Draws and edits the three-band output EQ on the canvas. Every band value comes through eqBand,
 * which reads the raw parameter values and falls back to defaults when a pointer is null; the
 * response curve, handle positions, read-outs and chip row all use it. Painting stores the
 * rectangles of the type, dynamic and phase chips, and the mouse handlers hit-test those same
 * rectangles. A click therefore acts on what the last paint drew. A press on the plot opens the
 * frequency and gain gestures, moves pass through dragEqBandTo, and endEqBandGestures closes them
 * on release or on the next press. One-shot edits go through setEqParameter.
 */
#include "canvas/CanvasText.h"
#include "canvas/EqStereoGeometry.h"
#include "canvas/VeskCanvas.h"

#include "engine/EqResponse.h"
#include "lookandfeel/SkinPalette.h"
#include "processor/TavrinAudioProcessor.h"

#include <cmath>

// The output EQ view: the response of the three output bands drawn from the engine's own
// cascade, one handle per band dragged in frequency and gain, the band chips above the plot,
// the band menu and the phase button. Every parameter write is a begin / set / end gesture; a
// band drag keeps its gestures open from press to release.

using namespace vesk;

namespace
{

// Indices into eqRawValues / eqParameters for band b (0..2).
constexpr size_t frequencyIndex (int b) { return (size_t) b; }
constexpr size_t gainIndex (int b) { return (size_t) b + 3; }
constexpr size_t typeIndex (int b) { return (size_t) b + 6; }
constexpr size_t slopeIndex (int b) { return (size_t) b + 9; }
constexpr size_t dynIndex (int b) { return (size_t) b + 12; }
// Phase is a single value for the whole EQ and sits after the five per-band blocks (0..14). Both
// eqRawValues and eqParameters therefore need at least 16 entries.
constexpr size_t phaseIndex = 15;

// Curved joints and rounded caps, used for both the wide glow stroke and the thin line stroke of
// the response curve.
juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}
} // namespace

//==============================================================================
VeskCanvas::EqBand VeskCanvas::eqBand (int b) const noexcept
{
    // A missing raw value gives a fixed default (1000 Hz, 0 dB, type 0, slope 0.5, no dynamic
    // gain), so callers always receive a usable band.
    const auto read = [this] (size_t index, float fallback)
    { return eqRawValues[index] != nullptr ? eqRawValues[index]->load() : fallback; };

    EqBand band;
    band.frequency = read (frequencyIndex (b), 1000.0f);
    band.gain = read (gainIndex (b), 0.0f);
    // The type is stored as a float and rounded, so a stored 2.6 reads as type 3.
    band.type = juce::roundToInt (read (typeIndex (b), 0.0f));
    band.slope = read (slopeIndex (b), 0.5f);
    band.dyn = read (dynIndex (b), 0.0f);
    return band;
}

// Packs each band as frequency, gain, type, slope, which is the layout refreshEqResponsePath
// compares as its cache key. Dynamic gain is not included, so changing it alone does not rebuild
// the curve.
void VeskCanvas::readEqCurveValues (float values[3][4]) const noexcept
{
    for (int b = 0; b < 3; ++b)
    {
        const auto band = eqBand (b);
        values[b][0] = band.frequency;
        values[b][1] = band.gain;
        values[b][2] = (float) band.type;
        values[b][3] = band.slope;
    }
}

// Rebuilds the cached path only when the plot rectangle, the processor's bin width or any of the
// 12 band values differ from the cached copy. Otherwise the previous path is kept untouched.
void VeskCanvas::refreshEqResponsePath (EqOverlayCache& cache, const float values[3][4], juce::Rectangle<float> plot, int segments,
                                        float unitsPer18Db)
{
    const double binWidth = processor->getBinWidthHz();
    bool same = cache.valid && cache.plot == plot && cache.binWidth == binWidth;

    for (int b = 0; b < 3 && same; ++b)
        for (int k = 0; k < 4 && same; ++k)
            same = cache.values[b][k] == values[b][k];

    if (same)
        return;

    // EqBandShape is filled as type, gain, frequency, slope, which is not the order of the values
    // rows; keep the indices here in step with readEqCurveValues.
    const EqBandShape bands[3] = {
        { (int) values[0][2], values[0][1], values[0][0], values[0][3] },
        { (int) values[1][2], values[1][1], values[1][0], values[1][3] },
        { (int) values[2][2], values[2][1], values[2][0], values[2][3] },
    };

    cache.path.clear();
    // preallocateSpace counts floats, and each path element takes three. This reserves room for
    // the segments + 1 points plus one extra element.
    cache.path.preallocateSpace (3 * (segments + 1) + 3);

    for (int j = 0; j <= segments; ++j)
    {
        // Log-spaced frequency from 20 Hz to 20 kHz. j = 0 gives 20 Hz, j = segments / 2 gives 20
        // * sqrt(1000) ≈ 632 Hz, and j = segments gives 20000 Hz.
        const double f = 20.0 * std::pow (1000.0, (double) j / (double) segments);
        const double m = eqCascadeMagnitude (bands, f, binWidth);
        // The magnitude is floored at 1e-9 (−180 dB) so log10 never sees zero. The result is then
        // clamped to ±18 dB, the plot's range.
        const float dB = juce::jlimit (-18.0f, 18.0f, (float) (20.0 * std::log10 (juce::jmax (m, 1.0e-9))));
        // x is linear in j, so the horizontal axis is logarithmic in frequency. 0 dB sits on the
        // centre line; with unitsPer18Db = 100, +9 dB lands 50 px above the centre.
        const juce::Point<float> p (plot.getX() + plot.getWidth() * (float) j / (float) segments, plot.getCentreY() - dB / 18.0f * unitsPer18Db);

        if (j == 0)
            cache.path.startNewSubPath (p);
        else
            cache.path.lineTo (p);
    }

    // The key is stored only after the path is complete, so an early return above never leaves a
    // half-updated key.
    cache.plot = plot;
    cache.binWidth = binWidth;
    // Copies all 12 values, relying on the 3x4 array being contiguous.
    std::copy (&values[0][0], &values[0][0] + 12, &cache.values[0][0]);
    cache.valid = true;
}

// Cut types sit on the centre line because their gain is never dragged (see outputEqMouseDown).
// Other types sit at their gain.
std::array<juce::Point<float>, 3> VeskCanvas::eqHandlePositions() const noexcept
{
    std::array<juce::Point<float>, 3> handles;

    for (int b = 0; b < 3; ++b)
    {
        const auto band = eqBand (b);
        const float y = isCutType (band.type) ? eqPlotBounds.getCentreY() : eqGainToY (band.gain, eqPlotBounds);
        handles[(size_t) b] = { eqFrequencyToX (band.frequency, eqPlotBounds), y };
    }

    return handles;
}

// Returns -1 when p is outside the plot. Inside it, nearestEqHandle chooses among the three
// current handle positions.
int VeskCanvas::findEqBandAt (juce::Point<float> p) const noexcept
{
    if (! eqPlotBounds.contains (p))
        return -1;

    return nearestEqHandle (eqHandlePositions(), p);
}

// Converts the plain value through the parameter's own range and writes it as one complete
// gesture. A missing parameter is silently skipped.
void VeskCanvas::setEqParameter (size_t index, float plainValue)
{
    if (auto* parameter = eqParameters[index])
        ParameterDrag::setOnce (parameter, parameter->convertTo0to1 (plainValue));
}

//==============================================================================
// Painting

void VeskCanvas::paintOutputEqView (juce::Graphics& g)
{
    // eqPlotBounds is also the rectangle the pointer handlers test, so drawing and hit-testing
    // share it.
    const auto plot = eqPlotBounds;

    // A plot under 2 px in either direction draws nothing, and all chip bounds are emptied so
    // stale rectangles cannot catch clicks.
    if (plot.getWidth() < 2.0f || plot.getHeight() < 2.0f)
    {
        eqTypeChipBounds = eqDynChipBounds = eqPhaseChipBounds = {};
        return;
    }

    paintEqCurve (g, plot);
    paintEqHandles (g, plot);
    paintEqButtons (g, plot);

    // The chip bar comes from the same layout function the frame uses. When it is empty, the type
    // and dynamic chips lose their hit areas.
    const auto frame = layoutCanvasFrame (getLocalBounds().toFloat(), view, simpleView);

    if (frame.chipBar.isEmpty())
        eqTypeChipBounds = eqDynChipBounds = {};
    else
        paintEqChipRow (g, frame.chipBar);
}

void VeskCanvas::paintEqCurve (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto& cp = *canvasPalette;
    float values[3][4] {};
    readEqCurveValues (values);
    // 1536 segments; the path is rebuilt only when the cache key changes, so most paints just
    // reuse it.
    refreshEqResponsePath (eqCurvePath, values, plot, 1536, eqUnitsPer18Db (plot));

    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (plot.toNearestInt());

    // Copies the cached curve and closes it back along the 0 dB line, giving the filled area
    // between the curve and the centre.
    auto area = eqCurvePath.path;
    area.lineTo (plot.getRight(), plot.getCentreY());
    area.lineTo (plot.getX(), plot.getCentreY());
    area.closeSubPath();
    g.setColour (cp.withAlpha (PaletteSlot::curveLine, 0.1f));
    g.fillPath (area);

    // A wide translucent stroke under a narrow, nearly opaque one draws a glow around the line.
    g.setColour (cp.withAlpha (PaletteSlot::laneGlow, 0.55f));
    g.strokePath (eqCurvePath.path, roundStroke (3.4f));
    g.setColour (cp.withAlpha (PaletteSlot::curveLine, 0.95f));
    g.strokePath (eqCurvePath.path, roundStroke (1.8f));
}

void VeskCanvas::paintEqHandles (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto& cp = *canvasPalette;
    const juce::uint32 t = now();
    // The time step is clamped to 0..100 ms, so a long pause or a clock going backwards cannot
    // overshoot.
    const float dt = (float) juce::jlimit<juce::int64> (0, 100, (juce::int64) t - (juce::int64) eqGlowLastMs);
    eqGlowLastMs = t;
    // One-pole easing factor. dt = 16 ms gives a ≈ 0.25, and the 100 ms cap gives a ≈ 0.84.
    const float a = 1.0f - std::exp (-dt / 55.0f);
    const auto handles = eqHandlePositions();
    const bool dragging = dragMode == dragModeEqBand;

    for (int b = 0; b < 3; ++b)
    {
        const auto band = eqBand (b);
        const auto h = handles[(size_t) b];
        // A band counts as active when it is a cut type or its gain is more than 0.05 dB away from
        // zero.
        const bool active = isCutType (band.type) || std::abs (band.gain) > 0.05f;
        const auto colour = active ? cp[PaletteSlot::activeMarker] : cp[PaletteSlot::inactiveMarker];

        // For types that take dynamic gain, draws a line and a small ring at gain + dyn, clamped
        // to ±18 dB. For example, gain 6 with dyn 15 marks 18 dB.
        if (eqTypeTakesDynamicGain (band.type) && std::abs (band.dyn) > 0.05f)
        {
            const float target = juce::jlimit (-18.0f, 18.0f, band.gain + band.dyn);
            const float ty = eqGainToY (target, plot);
            g.setColour (cp.withAlpha (PaletteSlot::laneGlow, 0.45f));
            g.drawLine (h.x, h.y, h.x, ty, 1.0f);
            g.drawEllipse (h.x - 3.0f, ty - 3.0f, 6.0f, 6.0f, 1.0f);
        }

        // Each band's glow eases toward 1 when it is hovered or dragged, and toward 0 otherwise.
        // The animation only advances while repaints keep coming.
        const bool lit = b == hoveredEqBand || (dragging && b == draggedEqBand);
        float& glow = eqBandGlow[b];
        glow += ((lit ? 1.0f : 0.0f) - glow) * a;

        const auto circle = [&] (float radius) { return juce::Rectangle<float> (h.x - radius, h.y - radius, 2.0f * radius, 2.0f * radius); };

        // The soft halo is drawn only for active bands; the fill, dot and outline are drawn for
        // every band.
        if (active)
        {
            g.setColour (colour.withAlpha (0.1f * glow + 0.18f));
            g.fillEllipse (circle (1.5f * glow + 7.0f));
        }

        g.setColour (cp[PaletteSlot::markerFill]);
        g.fillEllipse (circle (0.7f * glow + 5.0f));
        g.setColour (colour);
        g.fillEllipse (circle (0.7f * glow + 3.5f));
        g.setColour (cp.withAlpha (PaletteSlot::laneGlow, 0.7f));
        g.drawEllipse (circle (0.7f * glow + 3.5f), 1.0f);

        // The outer ring appears once the glow passes 0.02, so fully faded bands skip it.
        if (glow > 0.02f)
        {
            g.setColour (cp.withAlpha (PaletteSlot::activeMarker, 0.9f * glow));
            g.drawEllipse (circle (glow + 6.5f), 1.4f);
        }
    }

    // While dragging, the label names the dragged band; otherwise it names the hovered one.
    const int named = dragging ? draggedEqBand : hoveredEqBand;

    if (named >= 0 && named < 3)
    {
        const auto h = handles[(size_t) named];
        g.setColour (cp.withAlpha (PaletteSlot::ink, 0.85f));
        drawCanvasText (g, eqTypeName (eqBand (named).type), canvasFont (9.0f), { h.x - 30.0f, plot.getBottom() - 11.0f, 60.0f, 10.0f },
                        juce::Justification::centred, false);
    }
}

void VeskCanvas::paintEqButtons (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto& cp = *canvasPalette;

    // Phase button.
    eqPhaseChipBounds = { plot.getRight() - 84.0f, plot.getY() + 3.0f, 80.0f, 15.0f };
    // Linear phase means a raw value above 0.5. A missing value reads as natural.
    const bool linear = eqRawValues[phaseIndex] != nullptr && eqRawValues[phaseIndex]->load() > 0.5f;

    if (linear)
    {
        g.setColour (cp.withAlpha (PaletteSlot::ink, 0.14f));
        g.fillRoundedRectangle (eqPhaseChipBounds, 3.0f);
    }

    g.setColour (cp.withAlpha (PaletteSlot::boxOutline, 0.35f));
    g.drawRoundedRectangle (eqPhaseChipBounds, 3.0f, 1.0f);
    g.setColour (cp.withAlpha (PaletteSlot::ink, linear ? 1.0f : 0.7f));
    drawCanvasText (g, linear ? "PHASE: LIN" : "PHASE: NAT", canvasFont (9.0f, true), eqPhaseChipBounds, juce::Justification::centred);

    // Read-out of the dragged or hovered band, or of the pointer.
    const bool dragging = dragMode == dragModeEqBand && draggedEqBand >= 0;

    // The read-out shows only while the pointer is in the plot or a band drag is running.
    if (! pointerInEqPlot && ! dragging)
        return;

    // A dragged or hovered band shows its own values. Otherwise the pointer position is converted
    // to frequency and gain.
    const int b = dragging ? draggedEqBand : hoveredEqBand;
    juce::String text;

    if (b >= 0 && b < 3)
    {
        const auto band = eqBand (b);
        text = eqBandReadoutText (band.frequency, band.gain, band.slope, isCutType (band.type));
    }
    else
    {
        text = eqPointerReadoutText (eqXToFrequency (pointerPos.x, plot), eqYToGain (pointerPos.y, plot));
    }

    g.setColour (cp.withAlpha (PaletteSlot::ink, 0.9f));
    // The box spans from right − 242 to right − 94, leaving 10 px before the phase chip at right −
    // 84.
    drawCanvasText (g, text, canvasFont (9.0f), { plot.getRight() - 242.0f, plot.getY() + 3.0f, 148.0f, 12.0f }, juce::Justification::topRight);
}

void VeskCanvas::paintEqChipRow (juce::Graphics& g, juce::Rectangle<float> strip)
{
    const auto& mp = main();
    const float itemY = strip.getCentreY() - 7.0f;
    const auto bold9 = canvasFont (9.0f, true);

    // With no band selected, the chip bounds are emptied so clicks cannot reach them, and a hint
    // is shown instead.
    if (selectedEqBand < 0 || selectedEqBand > 2)
    {
        eqTypeChipBounds = eqDynChipBounds = {};
        g.setColour (mp.withAlpha (PaletteSlot::ink, 0.45f));
        drawCanvasText (g, "click a band  -  type / dynamic edit lands here", canvasFont (9.0f), strip.reduced (10.0f, 0.0f),
                        juce::Justification::centredLeft);
        return;
    }

    const auto band = eqBand (selectedEqBand);
    const bool cut = isCutType (band.type);
    const bool dynamic = eqTypeTakesDynamicGain (band.type);

    g.setColour (mp.withAlpha (PaletteSlot::ink, 0.9f));
    drawCanvasText (g, "BAND " + juce::String (selectedEqBand + 1), bold9, { strip.getX() + 6.0f, strip.getY(), 44.0f, strip.getHeight() },
                    juce::Justification::centredLeft);

    // Fixed layout: the label at +6 (44 px wide), the type chip at +54 (64 px), the dynamic chip 6
    // px after it (starting at +124, 58 px wide), a separator 8 px later, and the values text from
    // 16 px past the dynamic chip.
    eqTypeChipBounds = { strip.getX() + 54.0f, itemY, 64.0f, 14.0f };
    g.setColour (mp.withAlpha (PaletteSlot::ink, 0.14f));
    g.fillRoundedRectangle (eqTypeChipBounds, 3.0f);
    g.setColour (mp.withAlpha (PaletteSlot::boxOutline, 0.35f));
    g.drawRoundedRectangle (eqTypeChipBounds, 3.0f, 1.0f);
    g.setColour (mp[PaletteSlot::ink]);
    drawCanvasText (g, eqTypeName (band.type) + canvasSymbolText (" \xe2\x96\xb8"), bold9, eqTypeChipBounds, juce::Justification::centred);

    eqDynChipBounds = { eqTypeChipBounds.getRight() + 6.0f, itemY, 58.0f, 14.0f };
    // The dynamic chip is dimmed when the band's type takes no dynamic gain.
    g.setColour (mp.withAlpha (PaletteSlot::boxOutline, dynamic ? 0.35f : 0.15f));
    g.drawRoundedRectangle (eqDynChipBounds, 3.0f, 1.0f);
    // The dynamic chip reads as on from |dyn| ≥ 0.05. This matches the 0.05 threshold used for the
    // handle marker.
    const bool on = std::abs (band.dyn) >= 0.05f;
    g.setColour (mp.withAlpha (PaletteSlot::ink, ! dynamic ? 0.35f : (on ? 1.0f : 0.7f)));
    drawCanvasText (g, eqDynChipText (band.dyn), bold9, eqDynChipBounds, juce::Justification::centred);

    const float right = eqDynChipBounds.getRight();
    g.setColour (mp.withAlpha (PaletteSlot::dimInk, 0.3f));
    g.fillRect (right + 8.0f, strip.getY() + 3.0f, 1.0f, strip.getHeight() - 6.0f);

    g.setColour (mp.withAlpha (PaletteSlot::ink, 0.9f));
    drawCanvasText (g, eqChipValuesText (band.frequency, band.gain, band.slope, cut), canvasFont (9.0f),
                    { right + 16.0f, strip.getY(), juce::jmax (0.0f, strip.getRight() - right - 22.0f), strip.getHeight() },
                    juce::Justification::centredLeft);
}

//==============================================================================
// Pointer

bool VeskCanvas::outputEqMouseDown (const juce::MouseEvent& e)
{
    // Only the EQ view with a processor handles the press; anything else falls through to the
    // caller.
    if (view != canvasViewEq || processor == nullptr)
        return false;

    // Closes gestures still open from a press that never got its release before starting anything
    // new.
    endEqBandGestures();

    const auto p = e.position;
    const bool rightClick = e.mods.isPopupMenu();
    pointerPos = p;
    pointerInEqPlot = eqPlotBounds.contains (p);

    // Band chips of the chip row (empty while no band is selected).
    if (selectedEqBand >= 0 && selectedEqBand < 3 && (eqTypeChipBounds.contains (p) || eqDynChipBounds.contains (p)))
    {
        const auto band = eqBand (selectedEqBand);

        // A right-click on either chip opens the band menu. A left-click on the type chip cycles
        // the type 0..5, with 5 wrapping to 0. A left-click on the dynamic chip steps the dynamic
        // gain only when the type takes it.
        if (rightClick)
            showEqBandMenu (selectedEqBand, e.getScreenPosition());
        else if (eqTypeChipBounds.contains (p))
            setEqParameter (typeIndex (selectedEqBand), (float) ((band.type + 1) % 6));
        else if (eqTypeTakesDynamicGain (band.type))
            setEqParameter (dynIndex (selectedEqBand), nextEqDynamicGain (band.dyn));

        repaint();
        return true;
    }

    // A press outside the plot and its chips is not consumed.
    if (! pointerInEqPlot)
        return false;

    // The phase chip lies inside the plot and is checked before band selection, so clicking it
    // never grabs a band.
    if (eqPhaseChipBounds.contains (p))
    {
        const bool linear = eqRawValues[phaseIndex] != nullptr && eqRawValues[phaseIndex]->load() > 0.5f;
        setEqParameter (phaseIndex, linear ? 0.0f : 1.0f);
        repaint();
        return true;
    }

    const auto handles = eqHandlePositions();
    // The band is chosen by horizontal distance only, so a press anywhere in the plot selects and
    // drags some band.
    const int b = nearestEqBandByX ({ handles[0].x, handles[1].x, handles[2].x }, p.x);
    selectedEqBand = b;

    if (rightClick)
    {
        showEqBandMenu (b, e.getScreenPosition());
        repaint();
        return true;
    }

    // Cut bands get a null gain parameter, so their drag moves frequency only.
    draggedEqBand = b;
    dragMode = dragModeEqBand;
    eqFrequencyDrag.begin (eqParameters[frequencyIndex (b)]);
    eqGainDrag.begin (isCutType (eqBand (b).type) ? nullptr : eqParameters[gainIndex (b)]);

    // Applies the press position at once, so the handle jumps to the pointer.
    dragEqBandTo (p);
    repaint();
    return true;
}

// The frequency is snapped to the parameter's legal value before normalising; the gain is written
// unsnapped. A gesture with no parameter is skipped.
void VeskCanvas::dragEqBandTo (juce::Point<float> p)
{
    if (auto* frequency = eqFrequencyDrag.getParameter())
    {
        const float hz = frequency->getNormalisableRange().snapToLegalValue (eqXToFrequency (p.x, eqPlotBounds));
        eqFrequencyDrag.set (frequency->convertTo0to1 (hz));
    }

    if (auto* gain = eqGainDrag.getParameter())
        eqGainDrag.set (gain->convertTo0to1 (eqYToGain (p.y, eqPlotBounds)));
}

bool VeskCanvas::outputEqMouseDrag (const juce::MouseEvent& e)
{
    if (dragMode != dragModeEqBand)
        return false;

    pointerPos = e.position;
    pointerInEqPlot = eqPlotBounds.contains (e.position);
    dragEqBandTo (e.position);
    repaint();
    return true;
}

// dragMode is reset only if it was the EQ band drag, so other drag modes are not cleared by this.
void VeskCanvas::endEqBandGestures()
{
    eqFrequencyDrag.end();
    eqGainDrag.end();

    if (dragMode == dragModeEqBand)
        dragMode = dragModeNone;

    draggedEqBand = -1;
}

bool VeskCanvas::outputEqMouseUp (const juce::MouseEvent& e)
{
    // Also accepts the release when a gesture is still open but dragMode has changed, so gestures
    // always get closed.
    if (dragMode != dragModeEqBand && ! eqFrequencyDrag.isOpen() && ! eqGainDrag.isOpen())
        return false;

    endEqBandGestures();
    // The handle may have moved under the pointer, so the hover is recomputed.
    hoveredEqBand = findEqBandAt (e.position);
    repaint();
    return true;
}

// A double-click in the plot resets the gain of the band nearest in x to 0 dB. Every double-click
// in the EQ view is consumed, even outside the plot.
bool VeskCanvas::outputEqDoubleClick (const juce::MouseEvent& e)
{
    if (view != canvasViewEq)
        return false;

    const auto p = e.position;

    // The phase button is a button: its double-click is two toggles, not a gain reset.
    if (dragMode != dragModeEqBand && eqPlotBounds.contains (p) && ! eqPhaseChipBounds.contains (p))
    {
        const auto handles = eqHandlePositions();
        setEqParameter (gainIndex (nearestEqBandByX ({ handles[0].x, handles[1].x, handles[2].x }, p.x)), 0.0f);
        repaint();
    }

    return true;
}

// The slope is clamped to 0..1 in plain units before any snapping. Nothing happens without a slope
// parameter.
void VeskCanvas::changeEqSlope (int b, float delta, bool snap)
{
    auto* slope = eqParameters[slopeIndex (b)];

    if (slope == nullptr)
        return;

    float value = juce::jlimit (0.0f, 1.0f, eqBand (b).slope + delta);

    if (snap)
        value = slope->getNormalisableRange().snapToLegalValue (value);

    setEqParameter (slopeIndex (b), value);
}

bool VeskCanvas::outputEqMouseWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int b = findEqBandAt (e.position);

    if (b < 0)
        return false;

    hoveredEqBand = b;
    // The wheel delta is scaled by 0.6 and negated for reversed wheels. For example, deltaY 0.25
    // adds 0.15 to the slope, unsnapped.
    changeEqSlope (b, 0.6f * (wheel.isReversed ? -wheel.deltaY : wheel.deltaY), false);
    repaint();
    return true;
}

bool VeskCanvas::outputEqMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    const int b = findEqBandAt (e.position);

    if (b < 0 || ! std::isfinite (scaleFactor))
        return false;

    hoveredEqBand = b;
    // A pinch with scale 1.1 adds 0.15 to the slope, snapped to the range's legal value.
    // Non-finite scales were rejected above.
    changeEqSlope (b, (scaleFactor - 1.0f) * 1.5f, true);
    repaint();
    return true;
}

void VeskCanvas::outputEqMouseMove (const juce::MouseEvent& e)
{
    // Repaints only when the hovered band actually changes.
    if (const int hovered = findEqBandAt (e.position); hovered != hoveredEqBand)
    {
        hoveredEqBand = hovered;
        repaint();
    }
}

//==============================================================================
// Band menu

void VeskCanvas::showEqBandMenu (int b, juce::Point<int> screenPosition)
{
    if (b < 0 || b > 2)
        return;

    const auto band = eqBand (b);
    auto menu = eqBandMenu (band.type, band.dyn);
    // The menu takes the canvas's look and feel.
    menu.setLookAndFeel (&getLookAndFeel());

    // The menu is asynchronous; the SafePointer makes a result that arrives after the canvas is
    // deleted do nothing.
    juce::Component::SafePointer<VeskCanvas> safe (this);
    // The menu opens at a 1x1 area at the click's screen position.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
                        [safe, b] (int result)
                        {
                            if (auto* canvas = safe.getComponent())
                                canvas->applyEqBandMenuResult (b, result);
                        });
}

void VeskCanvas::applyEqBandMenuResult (int b, int menuResult)
{
    if (b < 0 || b > 2)
        return;

    // Only type and dynamic-gain edits are applied. Any other result leaves the band alone and
    // skips the repaint.
    const auto edit = eqBandMenuEdit (menuResult);

    if (edit.kind == EqBandMenuEdit::type)
        setEqParameter (typeIndex (b), edit.value);
    else if (edit.kind == EqBandMenuEdit::dynamicGain)
        setEqParameter (dynIndex (b), edit.value);
    else
        return;

    repaint();
}
