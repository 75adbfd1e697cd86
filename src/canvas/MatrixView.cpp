/*
 * Paints the motion matrix view and turns pointer input on it into parameter writes. Each paint
 * carves the area with layoutMotionMatrix, reads every depth, amount and live source value once
 * into a Values snapshot, and draws the header, the source rows and the two LFO panels. While
 * painting it records the regions that the mouse handlers hit-test: cells, amount tracks, rate and
 * slew tracks, and LFO selectors. A region stays empty where its parameter is missing or its
 * control is hidden, so nothing can be hit before the first paint. A press on a cell or track
 * opens a ParameterDrag that mouseDrag moves and endGesture closes; selector presses,
 * double-clicks and wheel turns each write once.
 */
#include "canvas/MatrixView.h"

#include "canvas/CanvasText.h"
#include "canvas/SegmentedSelector.h"
#include "canvas/VeskCanvas.h"
#include "model/ParameterIds.h"

#include "lookandfeel/SkinPalette.h"
#include "processor/ParameterValues.h"

#include <cmath>

namespace vesk
{

namespace
{
// Colour for negative depths, used by both the header bars and the cells; positive depths use the
// highlight slot.
const juce::Colour negativeColour (0xffff8a4a);

// Indexed by destination and source in the same order as matrixParameterId, so index d here names
// the column whose parameter is matrixParameterId (s, d).
const char* const destinationNames[matrixDestinations] = { "DELAY", "FB", "SHIM", "LEVEL", "PAN", "WIDTH", "MORPH" };
const char* const sourceNames[matrixSources] = { "LFO 1", "LFO 2", "ENV" };
constexpr ParamId amountIds[matrixSources] = { ParamId::lfo1Amt, ParamId::lfo2Amt, ParamId::envAmt };

// The parameter ids of one LFO panel, read by paint for drawing and by mouseDown for hit-testing.
struct LfoIds
{
    ParamId shape, sync, div, rate, slew;
};

// Entry 0 holds LFO 1's ids and entry 1 holds LFO 2's; the names are used as the parameter list
// gives them.
constexpr LfoIds lfoIds[2] = { { ParamId::lfoShape, ParamId::lfoSync, ParamId::lfoDiv, ParamId::lfoRate, ParamId::lfo1Slew },
                               { ParamId::lfo2Shape, ParamId::lfo2Sync, ParamId::lfo2Div, ParamId::lfo2Rate, ParamId::lfo2Slew } };

// Depths within 0.002 of zero count as unset: the cell draws as an idle dash, and no band or
// marker is drawn.
bool isNear0 (float depth) noexcept { return std::abs (depth) <= 0.002f; }

// Converts the normalised 0..1 value to the parameter's own range, for example a depth in -1..1.
float plainValue (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}

// Clamps to -1..1 before snapping, so a press above the top edge or a long drag never leaves the
// depth range.
float snappedDepth (const juce::RangedAudioParameter& p, float depth)
{
    return p.getNormalisableRange().snapToLegalValue (juce::jlimit (-1.0f, 1.0f, depth));
}

/** The choice texts of a selector; a switch reads Free / Sync. */
juce::StringArray choiceLabels (const juce::RangedAudioParameter* p, int fallbackCount, bool isSync)
{
    // Gives "Free" and "Sync" for a missing or boolean sync parameter; a sync choice parameter
    // that has value strings uses its own strings.
    if (isSync && (p == nullptr || dynamic_cast<const juce::AudioParameterBool*> (p) != nullptr))
        return { "Free", "Sync" };

    if (p != nullptr)
        if (auto labels = p->getAllValueStrings(); ! labels.isEmpty())
            return labels;

    // Fallback when no strings are available: fallbackCount 4 gives "0", "1", "2", "3", so the
    // selector still has the right number of segments.
    juce::StringArray numbers;

    for (int i = 0; i < fallbackCount; ++i)
        numbers.add (juce::String (i));

    return numbers;
}
} // namespace

MatrixView::MatrixView (VeskCanvas& c)
    : canvas (c)
{
}

// These three delegate to the canvas, which owns the parameters and the repaint.
juce::RangedAudioParameter* MatrixView::parameter (std::optional<ParamId> id) const
{
    return canvas.parameter (id);
}

float MatrixView::rawValue (std::optional<ParamId> id, float fallback) const noexcept
{
    return canvas.rawValue (id, fallback);
}

void MatrixView::repaint()
{
    canvas.repaint();
}

// Out-of-range indices give an empty rectangle. A cell whose parameter was missing at the last
// paint is also empty.
juce::Rectangle<float> MatrixView::getCell (int source, int destination) const noexcept
{
    if (! juce::isPositiveAndBelow (source, matrixSources) || ! juce::isPositiveAndBelow (destination, matrixDestinations))
        return {};

    return cellBounds[(size_t) source][(size_t) destination];
}

juce::Rectangle<float> MatrixView::getAmountTrack (int source) const noexcept
{
    return juce::isPositiveAndBelow (source, matrixSources) ? amountTrackBounds[(size_t) source] : juce::Rectangle<float>();
}

juce::Rectangle<float> MatrixView::getRateTrack (int lfo) const noexcept
{
    return juce::isPositiveAndBelow (lfo, 2) ? rateTrackBounds[(size_t) lfo] : juce::Rectangle<float>();
}

juce::Rectangle<float> MatrixView::getSlewTrack (int lfo) const noexcept
{
    return juce::isPositiveAndBelow (lfo, 2) ? slewTrackBounds[(size_t) lfo] : juce::Rectangle<float>();
}

// slot follows the LfoSelector order: three slots for LFO 1, then three for LFO 2.
juce::Rectangle<float> MatrixView::getLfoSelector (size_t slot) const noexcept
{
    return slot < lfoSelectorBounds.size() ? lfoSelectorBounds[slot] : juce::Rectangle<float>();
}

//==============================================================================
float MatrixView::liveSourceValue (int source) const noexcept
{
    const float v = canvas.displayFeed.getModulationSourceValue (source);
    // A non-finite published value becomes 0, so a NaN never reaches the meter or bar geometry.
    return std::isfinite (v) ? v : 0.0f;
}

void MatrixView::paint (juce::Graphics& g, const SkinPalette& cp, juce::Rectangle<float> area)
{
    // The layout is recomputed from area on every paint; nothing of it is cached except the hit
    // regions written below.
    const auto m = layoutMotionMatrix (area);

    g.setColour (cp[PaletteSlot::background]);
    g.fillRect (area);

    g.setColour (cp.withAlpha (PaletteSlot::highlight, 0.85f));
    drawCanvasText (g, "MOTION MATRIX", canvasFont (12.0f, true, 0.18f), m.title, juce::Justification::topLeft);

    // Read once, so the header, the rows and the cells of one paint all show the same values.
    const auto values = readValues();
    paintHeader (g, cp, m, values);

    // Painting stops at the first source row with no height; the rows after it are not drawn.
    for (int s = 0; s < matrixSources; ++s)
    {
        if (m.rows[(size_t) s].getHeight() <= 0.0f)
            break;

        paintSourceRow (g, cp, m, values, s);
    }

    // The LFO panels clear their own regions before drawing, so they are painted even when the
    // rows stopped early.
    for (int i = 0; i < 2; ++i)
        paintLfoPanel (g, cp, m, i);
}

MatrixView::Values MatrixView::readValues() const
{
    Values v;
    auto& [depths, present, amounts, live] = v;

    // live[s] is the source as applied: its published value times its amount.
    for (int s = 0; s < matrixSources; ++s)
    {
        auto* amountParameter = parameter (amountIds[s]);
        // amounts hold the normalised 0..1 value, not the plain one. For example, a published
        // value of 0.8 with an amount of 0.5 gives live 0.4.
        amounts[s] = amountParameter != nullptr ? amountParameter->getValue() : 0.0f;
        live[s] = liveSourceValue (s) * amounts[s];

        for (int d = 0; d < matrixDestinations; ++d)
        {
            // A missing parameter leaves its depth at 0 and present false, from the
            // zero-initialised arrays.
            if (auto* p = parameter (matrixParameterId (s, d)))
            {
                depths[s][d] = plainValue (*p);
                present[s][d] = true;
            }
        }
    }

    return v;
}

/** Destination names with one live bar per source. */
void MatrixView::paintHeader (juce::Graphics& g, const SkinPalette& cp, const MotionMatrixLayout& m, const Values& values)
{
    const auto& [depths, present, amounts, live] = values;

    for (int d = 0; d < matrixDestinations; ++d)
    {
        // Column d starts at columnX0 + d * columnWidth. With columnX0 100 and width 60, column 2
        // spans 220..280 and is centred at 250.
        const float x = m.columnX0 + m.columnWidth * (float) d, centre = x + m.columnWidth / 2.0f;
        const float y = m.header.getY();
        bool used = false;

        // A destination's label is brighter when any source's depth on it goes past the near-zero
        // threshold.
        for (int s = 0; s < matrixSources; ++s)
            used = used || std::abs (depths[s][d]) > 0.002f;

        g.setColour (cp.withAlpha (PaletteSlot::ink, used ? 0.9f : 0.6f));
        drawCanvasText (g, destinationNames[d], canvasFont (11.0f, true, 0.08f), { x, y, m.columnWidth, juce::jmin (m.header.getHeight(), 12.0f) },
                        juce::Justification::centred);

        // The bars need 12 units below the label; a shorter header shows the names only.
        if (m.header.getHeight() < 12.0f)
            continue;

        // The bar's full width is capped at 58; a 60-wide column gives 37.2.
        const float b = juce::jmin (58.0f, 0.62f * m.columnWidth);

        for (int s = 0; s < matrixSources; ++s)
        {
            // One thin bar per source, stacked 2.6 units apart starting 12.5 below the header top.
            const float barY = y + 12.5f + 2.6f * (float) s;
            g.setColour (cp.withAlphaByte (PaletteSlot::ink, 36));
            g.fillRect (centre - b / 2.0f, barY, b, 1.8f);

            // The bar shows depth times applied source value. With depth 0.5, live 0.4 and b 37.2,
            // the length is 0.2 * 18.6 = 3.72, growing right from the centre; negative values grow
            // left.
            const float amount = depths[s][d] * live[s];

            if (std::abs (amount) > 0.004f)
            {
                const float length = juce::jmin (std::abs (amount) * b / 2.0f, b / 2.0f);
                g.setColour ((amount > 0.0f ? cp[PaletteSlot::highlight] : negativeColour).withAlpha (0.95f));
                g.fillRect (amount > 0.0f ? centre : centre - length, barY, length, 1.8f);
            }
        }

        g.setColour (cp.withAlphaByte (PaletteSlot::ink, 51));
        // A centre tick marks zero for the three bars.
        g.fillRect (centre - 0.5f, y + 12.0f, 1.0f, 8.0f);
    }
}

/** One source row: its name, live meter, amount strip and cells. */
void MatrixView::paintSourceRow (juce::Graphics& g, const SkinPalette& cp, const MotionMatrixLayout& m, const Values& values, int source)
{
    const int s = source;
    const auto& [depths, present, amounts, live] = values;

    g.setColour (cp.withAlphaByte (PaletteSlot::ink, 217));
    drawCanvasText (g, sourceNames[s], canvasFont (11.0f, true), m.rowNames[(size_t) s], juce::Justification::centredLeft);

    auto* amountParameter = parameter (amountIds[s]);
    const float amount = amounts[s];

    // Live meter.
    const auto meter = m.meters[(size_t) s];

    if (! meter.isEmpty())
    {
        g.setColour (cp.withAlphaByte (PaletteSlot::ink, 56));
        g.fillRoundedRectangle (meter, 2.0f);

        const float L = live[s];
        g.setColour (cp.withAlphaByte (PaletteSlot::highlight, 230));

        // The LFOs are bipolar, so their meter grows either way from the centre. The ENV row is
        // unipolar and is clamped to 0..1, so a negative value shows no fill.
        if (s < 2)
        {
            const float length = juce::jlimit (0.0f, 1.0f, std::abs (L)) * meter.getWidth() / 2.0f;
            g.fillRoundedRectangle (L >= 0.0f ? meter.getCentreX() : meter.getCentreX() - length, meter.getY(), length, meter.getHeight(), 2.0f);
        }
        else
        {
            g.fillRoundedRectangle (meter.withWidth (juce::jlimit (0.0f, 1.0f, L) * meter.getWidth()), 2.0f);
        }
    }

    // Amount strip.
    const auto strip = m.amountStrips[(size_t) s];
    const auto track = m.amountTracks[(size_t) s];
    // Recorded only when the amount parameter exists, because mouseDown and resetValue hit-test
    // this region.
    amountTrackBounds[(size_t) s] = amountParameter != nullptr ? track : juce::Rectangle<float>();

    // The "AMT" caption and value text need a 12-unit top line in the strip.
    if (strip.getHeight() >= 12.0f)
    {
        const juce::Rectangle<float> top (strip.getX(), strip.getY(), strip.getWidth(), 12.0f);
        g.setColour (cp.withAlphaByte (PaletteSlot::ink, 153));
        drawCanvasText (g, "AMT", canvasFont (11.0f), top.withWidth (juce::jmin (30.0f, top.getWidth())), juce::Justification::centredLeft);

        if (amountParameter != nullptr)
        {
            g.setColour (cp.withAlphaByte (PaletteSlot::ink, 204));
            drawCanvasText (g, amountParameter->getCurrentValueAsText(), canvasFont (10.0f), top.withTrimmedLeft (30.0f).withTrimmedRight (2.0f),
                            juce::Justification::centredRight);
        }
    }

    if (! track.isEmpty())
    {
        const float cy = track.getCentreY();
        g.setColour (cp.withAlphaByte (PaletteSlot::ink, 56));
        g.fillRoundedRectangle (track.getX(), cy - 1.5f, track.getWidth(), 3.0f, 1.5f);

        if (amountParameter != nullptr)
        {
            // The thumb sits at the normalised amount along the track. The fill is at least 3
            // wide, so an amount of 0 still shows a stub.
            const float vx = track.getX() + track.getWidth() * amount;
            g.setColour (cp[PaletteSlot::highlight]);
            g.fillRoundedRectangle (track.getX(), cy - 1.5f, juce::jmax (track.getWidth() * amount, 3.0f), 3.0f, 1.5f);
            g.setColour (cp[PaletteSlot::ink]);
            g.fillRoundedRectangle (vx - 2.5f, cy - 4.0f, 5.0f, 8.0f, 2.0f);
        }
    }

    // Cells.
    for (int d = 0; d < matrixDestinations; ++d)
    {
        const auto cell = m.cells[(size_t) s][(size_t) d];
        // Empty for a missing parameter, so matrixCellAt cannot return a cell that has nothing to
        // write.
        cellBounds[(size_t) s][(size_t) d] = present[s][d] ? cell : juce::Rectangle<float>();
        paintCell (g, cp, cell, values, s, d);
    }
}

void MatrixView::paintCell (juce::Graphics& g, const SkinPalette& cp, juce::Rectangle<float> cell, const Values& values, int s, int d)
{
    const auto& [depths, present, amounts, live] = values;

    if (cell.isEmpty() || ! present[s][d])
        return;

    const float depth = depths[s][d];
    // Hover comes from trackHoveredCell. A cell counts as dragged only while the gesture is open
    // and dragCell still names it.
    const bool hovered = hoveredCell == juce::Point<int> (s, d);
    const bool dragged = drag.gesture.isOpen() && dragCell == juce::Point<int> (s, d);
    const float cy = cell.getCentreY(), p = matrixCellHalfHeight (cell);

    // An idle cell gets a faint line and centre dot. Hovering or dragging switches it to the
    // framed look, even at zero depth.
    if (isNear0 (depth) && ! hovered && ! dragged)
    {
        g.setColour (cp.withAlpha (PaletteSlot::ink, 0.2f));
        g.fillRect (cell.getX() + 6.0f, cy - 0.5f, cell.getWidth() - 12.0f, 1.0f);
        g.setColour (cp.withAlpha (PaletteSlot::ink, 0.34f));
        g.fillRoundedRectangle (cell.getCentreX() - 1.5f, cy - 1.5f, 3.0f, 3.0f, 1.5f);
        return;
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 20));
    g.fillRoundedRectangle (cell, 3.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
    g.fillRect (cell.getX() + 3.0f, cell.getY(), cell.getWidth() - 6.0f, 1.0f);

    if (! isNear0 (depth))
    {
        const auto sign = depth > 0.0f ? cp[PaletteSlot::highlight] : negativeColour;
        const float barX = cell.getX() + 4.0f, barW = cell.getWidth() - 8.0f;

        g.setColour (cp.withAlphaByte (PaletteSlot::ink, 76));
        g.fillRect (barX, cy - 0.5f, barW, 1.0f);

        // p is the half height. With p 20 and depth 0.5, an LFO cell gets a 20-tall band centred
        // on the middle, and the ENV cell gets a 10-tall band above the centre (below it for a
        // negative depth).
        if (s < 2)
        {
            const float h = 2.0f * std::abs (depth) * p;
            g.setColour (sign.withAlpha (0.18f));
            g.fillRect (barX, cy - h / 2.0f, barW, h);
        }
        else
        {
            const float h = std::abs (depth) * p;
            g.setColour (sign.withAlpha (0.2f));
            g.fillRect (barX, depth > 0.0f ? cy - h : cy, barW, h);
        }

        if (! dragged)
        {
            // The live marker sits at depth times the applied source value, scaled to p and
            // clamped to ±p; positive values move it up. It is hidden while the cell is being
            // dragged.
            const float z = juce::jlimit (-p, p, depth * live[s] * p);
            g.setColour (sign.withAlpha (0.28f));
            g.fillRect (barX, cy - z - 2.5f, barW, 5.0f);
            g.setColour (sign.withAlpha (0.97f));
            g.fillRect (barX, cy - z - 1.1f, barW, 2.2f);
        }

        if (hovered || dragged)
        {
            g.setColour (sign.withAlpha (0.95f));
            const auto text = matrixDepthText (depth);
            drawCanvasText (g, text, canvasFont (10.0f), { cell.getX() + 4.0f, cell.getY() - 2.0f, cell.getWidth() - 8.0f, cell.getHeight() - 4.0f },
                            juce::Justification::topRight);
        }

        g.setColour (sign.withAlpha (0.34f));
        g.drawRoundedRectangle (cell, 3.0f, 1.0f);
    }
    else
    {
        // The cell is near zero but hovered or dragged: it gets a dashed centre line of 2-unit
        // dashes every 5 units, inside a 6-unit margin.
        g.setColour (cp.withAlphaByte (PaletteSlot::ink, 41));

        for (float x = cell.getX() + 6.0f; x + 2.0f <= cell.getRight() - 6.0f; x += 5.0f)
            g.fillRect (x, cy - 0.5f, 2.0f, 1.0f);

        g.setColour (cp.withAlphaByte (PaletteSlot::labelInk, 51));
        g.drawRoundedRectangle (cell, 3.0f, 1.0f);
    }
}

/** LFO panel i: its shape, sync and division or rate choices and its slew. */
void MatrixView::paintLfoPanel (juce::Graphics& g, const SkinPalette& cp, const MotionMatrixLayout& m, int i)
{
    const auto& lfo = m.lfo[(size_t) i];
    const auto& ids = lfoIds[i];
    // base = i * 3 matches the LfoSelector slots, so LFO 2's selectors use slots 3..5.
    const size_t base = (size_t) i * 3;

    // Regions are cleared first, so a control hidden this paint, or a panel with no room, can no
    // longer be hit.
    lfoSelectorBounds[base] = lfoSelectorBounds[base + 1] = lfoSelectorBounds[base + 2] = {};
    rateTrackBounds[(size_t) i] = slewTrackBounds[(size_t) i] = {};

    if (lfo.panel.isEmpty())
        return;

    g.setColour (cp.withAlphaByte (PaletteSlot::highlight, 217));
    drawCanvasText (g, i == 0 ? "LFO 1" : "LFO 2", canvasFont (10.5f, true, 0.2f), lfo.title, juce::Justification::centredLeft);

    paintLfoChoiceRow (g, cp, lfo.shapeRow, "SHAPE", 50.0f, ids.shape, base, 11.0f, false);
    paintLfoChoiceRow (g, cp, lfo.syncSelector, nullptr, 0.0f, ids.sync, base + 1, 11.0f, true);

    // When sync reads above 0.5 the division row shows and the rate track stays empty, so
    // mouseDown cannot start a rate drag.
    if (rawValue (ids.sync, 0.0f) > 0.5f)
        paintLfoChoiceRow (g, cp, lfo.divRow, "DIV", 34.0f, ids.div, base + 2, 10.5f, false);
    else
        rateTrackBounds[(size_t) i] = paintLfoSliderRow (g, cp, lfo.rateRow, "RATE", ids.rate);

    slewTrackBounds[(size_t) i] = paintLfoSliderRow (g, cp, lfo.slewRow, "SLEW", ids.slew);
}

void MatrixView::paintLfoChoiceRow (juce::Graphics& g, const SkinPalette& cp, juce::Rectangle<float> row, const char* label, float labelColumn, ParamId id,
                                    size_t slot, float fontHeight, bool isSync)
{
    if (row.isEmpty())
        return;

    auto* p = parameter (id);
    // The stored count is used only when the parameter has no labels. When the parameter exists,
    // the count is updated, and mouseDown's selectorIndexAt later divides the selector by it.
    const auto labels = choiceLabels (p, lfoChoiceCounts[slot], isSync);

    if (p != nullptr)
        lfoChoiceCounts[slot] = labels.size();

    if (label != nullptr)
    {
        g.setColour (cp.withAlphaByte (PaletteSlot::ink, 230));
        drawCanvasText (g, label, canvasFont (11.0f), row.withWidth (juce::jmin (labelColumn, row.getWidth())), juce::Justification::centredLeft);
    }

    const auto selector = row.withTrimmedLeft (juce::jmin (labelColumn, row.getWidth()));
    // The selected index is -1 when the parameter is missing.
    const int selected = p != nullptr ? choiceIndex (plainValue (*p), 0, labels.size() - 1) : -1;
    paintSegmentedSelector (g, cp, selector, labels, selected, false, fontHeight);
    // Hit-testable only when there is a parameter to write.
    lfoSelectorBounds[slot] = p != nullptr ? selector : juce::Rectangle<float>();
}

juce::Rectangle<float> MatrixView::paintLfoSliderRow (juce::Graphics& g, const SkinPalette& cp, juce::Rectangle<float> row, const char* label, ParamId id)
{
    if (row.isEmpty())
        return {};

    auto* p = parameter (id);
    g.setColour (cp.withAlphaByte (PaletteSlot::ink, 230));
    // The 34-unit label column matches the column passed to lfoSliderTrack, so the label and the
    // track never overlap.
    drawCanvasText (g, label, canvasFont (11.0f), row.withWidth (juce::jmin (34.0f, row.getWidth())), juce::Justification::centredLeft);

    const auto track = lfoSliderTrack (row, 34.0f);

    if (track.getWidth() > 0.0f)
    {
        const float cy = track.getCentreY();
        g.setColour (cp.withAlphaByte (PaletteSlot::ink, 56));
        g.fillRoundedRectangle (track.getX(), cy - 1.5f, track.getWidth(), 3.0f, 1.5f);

        if (p != nullptr)
        {
            // The normalised 0..1 value gives the thumb's position along the track.
            const float v = p->getValue();
            const float vx = track.getX() + track.getWidth() * v;
            g.setColour (cp[PaletteSlot::ink]);
            g.fillRoundedRectangle (track.getX(), cy - 1.5f, juce::jmax (track.getWidth() * v, 3.0f), 3.0f, 1.5f);
            g.fillRoundedRectangle (vx - 3.0f, cy - 4.5f, 6.0f, 9.0f, 2.0f);
            g.setColour (cp.withAlphaByte (PaletteSlot::inkOnLight, 128));
            g.drawRoundedRectangle (vx - 3.0f, cy - 4.5f, 6.0f, 9.0f, 2.0f, 1.0f);
        }
    }

    if (p != nullptr)
    {
        g.setColour (cp.withAlphaByte (PaletteSlot::ink, 217));
        // The value text takes the last 56 units, the same space lfoSliderTrack leaves after the
        // track.
        drawCanvasText (g, p->getCurrentValueAsText(), canvasFont (9.5f), row.withTrimmedLeft (juce::jmax (row.getWidth() - 56.0f, 0.0f)),
                        juce::Justification::centredRight);
    }

    // An empty return means the caller stores no hit region for a missing parameter.
    return p != nullptr ? track : juce::Rectangle<float>();
}

//==============================================================================
void MatrixView::mouseDown (const juce::MouseEvent& e)
{
    // Closes any gesture left open, for example when a release was never seen, before starting
    // another.
    endGesture();
    const auto p = e.position;

    // Cells win first, then the LFO slider tracks, then the amount tracks, then the selectors; the
    // first hit returns.
    if (const auto cell = matrixCellAt (cellBounds, p); cell.x >= 0)
    {
        auto* param = parameter (matrixParameterId (cell.x, cell.y));

        if (param == nullptr)
            return;

        const auto rect = cellBounds[(size_t) cell.x][(size_t) cell.y];
        // A press sets an absolute depth from y: +1 at the top, 0 at the centre, -1 at the bottom,
        // snapped. The start y and depth are kept so mouseDrag can move the depth relatively from
        // there.
        const float depth = snappedDepth (*param, matrixDepthAt (rect, p.y));

        drag.begin (param, rect);
        drag.gesture.setPlain (depth);
        dragCell = cell;
        dragStartY = p.y;
        dragStartDepth = depth;
        repaint();
        return;
    }

    // Starts a track drag. dragCell { -1, -1 } tells mouseDrag to follow x along the region
    // instead of cell depth.
    const auto startTrack = [this, p] (juce::Rectangle<float> track, ParamId id)
    {
        auto* param = parameter (id);

        if (param == nullptr)
            return;

        drag.begin (param, track);
        drag.setAlongRegion (p.x);
        dragCell = { -1, -1 };
        repaint();
    };

    const std::pair<juce::Rectangle<float>, ParamId> sliders[] = { { rateTrackBounds[0], lfoIds[0].rate },
                                                                   { rateTrackBounds[1], lfoIds[1].rate },
                                                                   { slewTrackBounds[0], lfoIds[0].slew },
                                                                   { slewTrackBounds[1], lfoIds[1].slew } };

    for (const auto& [track, id] : sliders)
    {
        // Slider tracks are tested with larger vertical margins (-8, 16) than the amount tracks
        // below (-3, 6).
        if (hitsGrown (track, -6.0f, -8.0f, 12.0f, 16.0f, p))
        {
            startTrack (track, id);
            return;
        }
    }

    for (int s = 0; s < matrixSources; ++s)
    {
        if (hitsGrown (amountTrackBounds[(size_t) s], -6.0f, -3.0f, 12.0f, 6.0f, p))
        {
            startTrack (amountTrackBounds[(size_t) s], amountIds[s]);
            return;
        }
    }

    // Same order as the LfoSelector slots, lfoSelectorBounds and lfoChoiceCounts.
    const ParamId selectorIds[numLfoSelectors] = { lfoIds[0].shape, lfoIds[0].sync, lfoIds[0].div, lfoIds[1].shape, lfoIds[1].sync, lfoIds[1].div };

    for (size_t i = 0; i < numLfoSelectors; ++i)
    {
        const auto rect = lfoSelectorBounds[i];

        // Empty regions belong to hidden controls or missing parameters and are skipped.
        if (rect.isEmpty() || ! rect.contains (p))
            continue;

        if (auto* param = parameter (selectorIds[i]))
        {
            // The segment is chosen from x. For a selector 90 wide with 9 choices, a press 45 in
            // gives trunc (45 * 9 / 90) = 4.
            const int index = selectorIndexAt (rect, p.x, lfoChoiceCounts[i]);
            ParameterGesture::setPlainOnce (param, (float) index);
            repaint();
        }

        // A press inside a selector region ends here even when its parameter has gone.
        return;
    }
}

void MatrixView::mouseDrag (const juce::MouseEvent& e)
{
    // No open gesture means the press missed every control, or its parameter was missing.
    auto* param = drag.gesture.getParameter();

    if (param == nullptr)
        return;

    if (dragCell.x >= 0)
    {
        // The depth moves relative to the press; Shift makes it a fifth as fast.
        const float depth = matrixDragDepth (drag.getRegion(), dragStartY, dragStartDepth, e.position.y, e.mods.isShiftDown());
        drag.gesture.setPlain (snappedDepth (*param, depth));
    }
    else
    {
        // A rate drag stops moving once sync is on, because the rate track is no longer shown.
        for (int i = 0; i < 2; ++i)
            if (param == parameter (lfoIds[i].rate) && rawValue (lfoIds[i].sync, 0.0f) > 0.5f)
                return;

        drag.setAlongRegion (e.position.x);
    }

    repaint();
}

void MatrixView::endGesture()
{
    drag.end();
    // Clearing dragCell drops the dragged look from paintCell at the next paint.
    dragCell = { -1, -1 };
}

void MatrixView::resetValue (const juce::MouseEvent& e)
{
    endGesture();
    const auto p = e.position;

    // A double-click on a cell sets its depth to plain 0; one on an amount track sets that amount
    // to plain 1.
    if (const auto cell = matrixCellAt (cellBounds, p); cell.x >= 0)
    {
        if (auto* param = parameter (matrixParameterId (cell.x, cell.y)))
            ParameterGesture::setPlainOnce (param, 0.0f);

        repaint();
        return;
    }

    for (int s = 0; s < matrixSources; ++s)
    {
        if (hitsGrown (amountTrackBounds[(size_t) s], -6.0f, -3.0f, 12.0f, 6.0f, p))
        {
            if (auto* param = parameter (amountIds[s]))
                ParameterGesture::setPlainOnce (param, 1.0f);

            repaint();
            return;
        }
    }
}

void MatrixView::mouseWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto cell = matrixCellAt (cellBounds, e.position);

    // Wheel turns act only on cells; a zero or non-finite delta is ignored.
    if (cell.x < 0 || wheel.deltaY == 0.0f || ! std::isfinite (wheel.deltaY))
        return;

    if (auto* param = parameter (matrixParameterId (cell.x, cell.y)))
    {
        // Steps from the current plain depth. Without Shift, a deltaY of 0.2 moves the depth by
        // 0.05; Shift makes the step a fifth as big. The result is snapped and clamped before one
        // write.
        const float depth = matrixWheelDepth (plainValue (*param), wheel.deltaY, wheel.isReversed, e.mods.isShiftDown());
        ParameterGesture::setPlainOnce (param, snappedDepth (*param, depth));
        repaint();
    }
}

void MatrixView::trackHoveredCell (juce::Point<float> p)
{
    // Hover is tracked only while the canvas shows the matrix view; any other view yields none,
    // which clears a stale hover.
    const auto cell = canvas.view == canvasViewMatrix ? matrixCellAt (cellBounds, p) : juce::Point<int> (-1, -1);

    if (cell != hoveredCell)
    {
        hoveredCell = cell;
        repaint();
    }
}

void MatrixView::clearHoveredCell()
{
    // Repaints only when a cell was hovered, so repeated exits cost nothing.
    if (hoveredCell.x >= 0)
    {
        hoveredCell = { -1, -1 };
        repaint();
    }
}

} // namespace vesk
