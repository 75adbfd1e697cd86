/*
 * Computes the geometry of the motion matrix and reverse views from a given area, plus the
 * hit-test, value-mapping and text helpers their pointer handlers and painting use. Each layout
 * carves fixed-size bands off the top of a working rectangle in paint order, clamping every size
 * at zero so that a cramped area yields empty rectangles instead of negative ones. Pointer helpers
 * map a position inside a rectangle to a normalised value, a depth or an index, always clamped to
 * its range. reverseCrossover derives a crossover from the split frequency, and weightAt and
 * reverseCaption read it back.
 */
#include "canvas/MatrixReverseLayout.h"

#include "model/ModParameterIds.h"
#include "model/SpectralDisplay.h"

#include <cmath>

namespace vesk
{

namespace
{
using Rect = juce::Rectangle<float>;

/** Takes min(remaining, height) off the top of r. */
Rect takeTop (Rect& r, float height) noexcept
{
    // Clamps the take to [0, remaining], so a negative height takes nothing and an oversized one
    // empties r; e.g. taking 10 from a 6-high rect returns 6.
    return r.removeFromTop (juce::jmax (0.0f, juce::jmin (height, r.getHeight())));
}

Rect takeLeft (Rect& r, float width) noexcept
{
    return r.removeFromLeft (juce::jmax (0.0f, juce::jmin (width, r.getWidth())));
}
} // namespace

//==============================================================================
float trackValueAt (Rect track, float x) noexcept
{
    // The width floor of 1 avoids dividing by zero on an empty track; points left or right of it
    // clamp to 0 or 1.
    return juce::jlimit (0.0f, 1.0f, (x - track.getX()) / juce::jmax (track.getWidth(), 1.0f));
}

int selectorIndexAt (Rect selector, float x, int n) noexcept
{
    // n below 1 becomes 1, so the result always lies in 0..n-1.
    n = juce::jmax (1, n);
    // Position in segment units: selector x 100, width 200, n 4 and x 260 give 3.2, index 3.
    const float position = (x - selector.getX()) * (float) n / juce::jmax (selector.getWidth(), 1.0f);

    // A non-finite x selects the first segment.
    if (! std::isfinite (position))
        return 0;

    // Clamping to [-1, n] before the int cast keeps the cast in range; the final clamp then maps
    // -1 to 0 and n to n-1.
    return juce::jlimit (0, n - 1, (int) juce::jlimit (-1.0f, (float) n, position));
}

//==============================================================================
std::optional<ParamId> matrixParameterId (int source, int destination)
{
    return modParameterId (source, destination);
}

float matrixDepthAt (Rect cell, float y) noexcept
{
    const float half = cell.getHeight() / 2.0f;
    // +1 at the top edge, -1 at the bottom, 0 at the centre: cell y 0, height 40, y 10 gives (20 -
    // 10) / 20 = 0.5.
    return juce::jlimit (-1.0f, 1.0f, (cell.getY() + half - y) / juce::jmax (half, 1.0f));
}

float matrixDragDepth (Rect cell, float startY, float startDepth, float y, bool fine) noexcept
{
    // Dragging up by half the cell height adds 1 to the depth; fine mode scales that to 0.2.
    const float travel = (startY - y) / juce::jmax (cell.getHeight() / 2.0f, 1.0f);
    return juce::jlimit (-1.0f, 1.0f, startDepth + travel * (fine ? 0.2f : 1.0f));
}

float matrixWheelDepth (float depth, float deltaY, bool reversed, bool fine) noexcept
{
    // Coarse wheel delta 0.2 gives 0.05 x 0.2 x 5 = 0.05; reversed flips the sign.
    const float step = (reversed ? -1.0f : 1.0f) * (fine ? 0.01f : 0.05f) * deltaY * 5.0f;
    return juce::jlimit (-1.0f, 1.0f, depth + step);
}

float matrixCellHalfHeight (Rect cell) noexcept
{
    // The height less the 4-unit insets top and bottom that layoutMotionMatrix gives each cell,
    // halved and never negative.
    return juce::jmax (0.0f, (cell.getHeight() - 8.0f) / 2.0f);
}

MotionMatrixLayout layoutMotionMatrix (Rect area) noexcept
{
    MotionMatrixLayout m;
    const float left = area.getX() + 16.0f;
    const float W = juce::jmax (area.getWidth() - 32.0f, 0.0f);
    Rect box (left, area.getY() + 12.0f, W, juce::jmax (area.getHeight() - 24.0f, 0.0f));

    m.title = takeTop (box, 16.0f);
    takeTop (box, 6.0f);
    // The LFO block (up to 126 high) and an 8 gap come off the bottom; what is left under the
    // header is the grid.
    m.lfoBlock = box.removeFromBottom (juce::jmin (box.getHeight(), 126.0f));
    box.removeFromBottom (juce::jmin (box.getHeight(), 8.0f));
    m.header = takeTop (box, 20.0f);
    takeTop (box, 6.0f);

    // The label column is at most 108 wide; the destination columns share the remaining width
    // equally.
    m.labelColumnWidth = juce::jmin (W, 108.0f);
    m.columnX0 = left + m.labelColumnWidth;
    m.columnWidth = (W - m.labelColumnWidth) / (float) matrixDestinations;

    const float rowHeight = box.getHeight() / (float) matrixSources;
    const float labelWidth = juce::jmax (m.labelColumnWidth - 4.0f, 0.0f);

    for (int s = 0; s < matrixSources; ++s)
    {
        const Rect row (left, box.getY() + rowHeight * (float) s, W, rowHeight);
        m.rows[(size_t) s] = row;
        m.rowNames[(size_t) s] = { left + 2.0f, row.getY(), labelWidth, juce::jmin (rowHeight, 14.0f) };

        // The meter sits under the 14-high name line and is at most 4 high.
        const float meterHeight = juce::jmax (juce::jmin (rowHeight - 14.0f, 6.0f) - 2.0f, 0.0f);
        const Rect meter (left + 2.0f, row.getY() + 15.0f, labelWidth, meterHeight);
        m.meters[(size_t) s] = meter;

        // The amount strip starts 3 below the meter, clamped inside the row, and is at most 24
        // high.
        const float stripTop = juce::jmin (meter.getBottom() + 3.0f, row.getBottom());
        const Rect strip (left, stripTop, m.labelColumnWidth, juce::jlimit (0.0f, 24.0f, row.getBottom() - stripTop));
        m.amountStrips[(size_t) s] = strip;

        const float trackHeight = juce::jlimit (0.0f, 6.0f, strip.getHeight() - 12.0f);
        // The track sits under a 12-high label area, centred in what is left: a 24-high strip puts
        // it 15 below the strip's top.
        const float trackTop = strip.getY() + 12.0f + juce::jmax ((strip.getHeight() - 18.0f) / 2.0f, 0.0f);
        m.amountTracks[(size_t) s] = { strip.getX() + 2.0f, trackTop, juce::jmax (strip.getWidth() - 4.0f, 0.0f), trackHeight };

        for (int d = 0; d < matrixDestinations; ++d)
        {
            const float x = m.columnX0 + m.columnWidth * (float) d;
            // Each cell is inset 3 on the sides and 4 top and bottom.
            m.cells[(size_t) s][(size_t) d] = { x + 3.0f, row.getY() + 4.0f, juce::jmax (m.columnWidth - 6.0f, 0.0f), juce::jmax (rowHeight - 8.0f, 0.0f) };
        }
    }

    const float u = m.lfoBlock.getHeight();
    // Two LFO panels side by side with a 14 gap: W 400 gives k 193, the second panel at left + 207
    // and 193 wide.
    const float k = juce::jmax (0.0f, juce::jmin (W, (W - 14.0f) / 2.0f));
    const Rect panels[2] = { { left, m.lfoBlock.getY(), k, u },
                             { left + k + 14.0f, m.lfoBlock.getY(), juce::jmax (W - k - 14.0f, 0.0f), u } };

    for (int i = 0; i < 2; ++i)
    {
        auto& lfo = m.lfo[(size_t) i];
        Rect panel = panels[i];
        lfo.panel = panel;

        takeTop (panel, 6.0f);
        lfo.title = takeTop (panel, 16.0f);
        takeTop (panel, 6.0f);
        lfo.shapeRow = takeTop (panel, 24.0f);
        takeTop (panel, 6.0f);

        Rect syncRow = takeTop (panel, 26.0f);
        lfo.syncSelector = syncRow.removeFromRight (juce::jmin (syncRow.getWidth(), 60.0f));
        // Division and rate share one rect and draw alternately, ending 8 short of the 60-wide
        // sync selector.
        lfo.divRow = lfo.rateRow = syncRow.withWidth (juce::jmax (syncRow.getWidth() - 8.0f, 0.0f));
        takeTop (panel, 6.0f);
        lfo.slewRow = takeTop (panel, 24.0f);
    }

    return m;
}

Rect lfoSliderTrack (Rect row, float labelColumn) noexcept
{
    const float x = row.getX() + labelColumn + 2.0f;
    // Leaves 56 on the right for the value plus a 4 gap; the track is 7 high, centred on the row.
    const float right = row.getRight() - 56.0f - 4.0f;
    return { x, row.getCentreY() - 3.5f, juce::jmax (right - x, 0.0f), juce::jmin (7.0f, row.getHeight()) };
}

juce::Point<int> matrixCellAt (const std::array<std::array<Rect, matrixDestinations>, matrixSources>& cells, juce::Point<float> p) noexcept
{
    // Returns the first containing cell in source-major order; empty cells never match.
    for (int s = 0; s < matrixSources; ++s)
        for (int d = 0; d < matrixDestinations; ++d)
            if (const auto& c = cells[(size_t) s][(size_t) d]; ! c.isEmpty() && c.contains (p))
                return { s, d };

    return { -1, -1 };
}

//==============================================================================
int fftPointsForChoice (int choiceIndex) noexcept
{
    // Choice 0 and any unlisted index give 2048.
    switch (choiceIndex)
    {
        case 1: return 1024;
        case 2: return 512;
        default: return 2048;
    }
}

juce::String matrixDepthText (float depth)
{
    // Rounds to hundredths; a non-finite depth shows as zero.
    const float rounded = std::isfinite (depth) ? std::round (depth * 100.0f) / 100.0f : 0.0f;
    // -0.004 rounds to -0, which passes the >= 0 test and is printed from 0.0f, so it never shows
    // as a negative zero.
    return (rounded >= 0.0f ? "+" : "") + juce::String (rounded == 0.0f ? 0.0f : rounded, 2);
}

juce::String formatFrequency (float hz)
{
    if (! std::isfinite (hz))
        hz = 0.0f;

    // 1500 gives "1.5 kHz"; below 1000 the value is truncated, so 999.9 gives "999 Hz".
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 1) + " kHz";

    return juce::String ((int) hz) + " Hz";
}

float ReverseCrossover::weightAt (float hz) const noexcept
{
    // No split means no crossover: the whole spectrum weighs 1.
    if (split <= 0.0f)
        return 1.0f;

    const float w = display::reverseSplitWeight (hz, split, upper);
    // The lows side takes the complement of the display weight.
    return lows ? 1.0f - w : w;
}

ReverseCrossover reverseCrossover (int side, float splitHz, double sampleRate, int fftPoints) noexcept
{
    ReverseCrossover c;

    // Side 0 returns the default-constructed crossover.
    if (side == 0)
        return c;

    // A non-finite split falls back to 800 and is clamped to 20..20000; side 2 selects the lows,
    // any other nonzero side the highs.
    c.split = juce::jlimit (20.0f, 20000.0f, std::isfinite (splitHz) ? splitHz : 800.0f);
    c.upper = display::reverseSplitUpperEdge (c.split, sampleRate > 0.0 ? sampleRate : 44100.0, juce::jmax (1, fftPoints));
    c.lows = side == 2;
    return c;
}

juce::String reverseCaption (float mix, const ReverseCrossover& c)
{
    // Mixes up to 0.001 count as zero.
    if (mix <= 0.001f)
        return "REVERSE IS AT 0 - nothing is playing backwards";

    if (c.split <= 0.0f)
        return "the whole spectrum plays backwards";

    return juce::String (c.lows ? "below " : "above ") + formatFrequency (c.split) + " plays backwards - crossover to " + formatFrequency (c.upper);
}

ReverseLayout layoutReverseView (Rect area) noexcept
{
    ReverseLayout r;
    const float left = area.getX() + 24.0f;
    const float W = juce::jmax (area.getWidth() - 48.0f, 0.0f);
    Rect box (left, area.getY() + 20.0f, W, juce::jmax (area.getHeight() - 40.0f, 0.0f));

    r.title = takeTop (box, 18.0f);
    r.subtitle = takeTop (box, 16.0f);
    takeTop (box, 14.0f);
    // Centres the 331-unit stack below: a 431-high box loses 50 off the top, one of 331 or less
    // loses nothing.
    takeTop (box, juce::jlimit (0.0f, box.getHeight(), (box.getHeight() - 331.0f) / 2.0f));

    r.box = takeTop (box, 96.0f);
    r.inner = r.box.reduced (2.0f);
    takeTop (box, 13.0f);

    r.splitRow = takeTop (box, 26.0f);
    r.splitLabel = { left + 2.0f, r.splitRow.getY(), juce::jmax (juce::jmin (W, 74.0f) - 4.0f, 0.0f), r.splitRow.getHeight() };
    const float v = juce::jmax (0.0f, juce::jmin (W - 74.0f, 86.0f));
    const float free = juce::jmax (0.0f, W - 74.0f - v);
    // Selector slot 5 fills the gap between the 74 label column and the value, at most 240 wide
    // and up to 10 short of the value; W 400 gives v 86, free 240, width 230.
    r.selectors[5] = { left + 74.0f, r.splitRow.getY(), juce::jmin (free - juce::jmin (free, 10.0f), 240.0f), r.splitRow.getHeight() };
    r.splitValue = { left + W - v, r.splitRow.getY(), v, r.splitRow.getHeight() };
    takeTop (box, 13.0f);

    r.mixRow = takeTop (box, 26.0f);
    r.mixLabel = r.splitLabel.withY (r.mixRow.getY()).withHeight (r.mixRow.getHeight());
    r.mixValue = { left + W - juce::jmin (W, 54.0f), r.mixRow.getY(), juce::jmin (W, 54.0f), r.mixRow.getHeight() };
    const float trackX = left + 76.0f;
    // The mix track starts 76 in and ends 4 before the 54-wide value, 10 high and centred on the
    // row.
    r.mixTrack = { trackX, r.mixRow.getCentreY() - 5.0f, juce::jmax (r.mixValue.getX() - 4.0f - trackX, 0.0f), juce::jmin (10.0f, r.mixRow.getHeight()) };
    takeTop (box, 13.0f);

    const Rect columns = takeTop (box, 118.0f);
    // Two columns split W around a 22 gap.
    const float c = juce::jmax (0.0f, juce::jmin (W, (W - 22.0f) / 2.0f));
    const float rightX = left + c + juce::jmin (W - c, 22.0f);
    r.leftColumn = { left, columns.getY(), c, columns.getHeight() };
    r.rightColumn = { rightX, columns.getY(), juce::jmax (left + W - rightX, 0.0f), columns.getHeight() };

    // Each row is 26 high with 9 between rows; a 62-wide label, less 4, on the left and the
    // selector on the rest, stored from firstSlot on; returns the column's remainder.
    const auto layColumn = [&r] (Rect column, Rect& title, int firstSlot, int rows) -> Rect
    {
        title = takeTop (column, 15.0f);
        takeTop (column, 7.0f);

        for (int i = 0; i < rows; ++i)
        {
            if (i > 0)
                takeTop (column, 9.0f);

            Rect row = takeTop (column, 26.0f);
            const Rect label = takeLeft (row, 62.0f);
            r.rowLabels[(size_t) (firstSlot + i)] = label.withWidth (juce::jmax (label.getWidth() - 4.0f, 0.0f));
            r.selectors[(size_t) (firstSlot + i)] = row;
        }

        return column;
    };

    // Slots 0..2 go to the left column and 3..4 to the right; the source text sits under the right
    // column's rows.
    layColumn (r.leftColumn, r.leftTitle, 0, 3);
    Rect rest = layColumn (r.rightColumn, r.rightTitle, 3, 2);
    takeTop (rest, 9.0f);
    r.sourceText = takeTop (rest, 26.0f);

    takeTop (box, 13.0f);
    r.footer = takeTop (box, 13.0f);
    return r;
}

} // namespace vesk
