/*
 * Lays out a strip of equal cells and paints its parts. stripGeometry computes the area, the
 * track, the corner radius and the cell width once. The hit test, the painters and the text boxes
 * all read that one result.
 */
#include "StripGeometry.h"

namespace vesk::ui
{

StripGeometry stripGeometry (int width, int height, int titleColumn, int cells) noexcept
{
    StripGeometry geo;
    const auto w = (float) width, h = (float) height;

    // If the control is taller than 24, the strip is its bottom 18 px: height 40 gives area y 22,
    // height 18. Otherwise the strip fills the width to the right of the title column: width 100
    // with a column of 30 gives x 30, width 70.
    if (height > 24)
    {
        const auto strip = juce::jmin (h, 18.0f);
        geo.area = { 0.0f, h - strip, w, strip };
    }
    else
    {
        const auto column = (float) juce::jmin (width, titleColumn);
        geo.area = { column, 0.0f, w - column, h };
    }

    const auto& a = geo.area;
    // The track is inset 1 px at the sides and 2 px at top and bottom. A strip 18 high gives a
    // track 14 high with corner radius 7, so the ends are fully round.
    geo.track = { a.getX() + 1.0f, a.getY() + 2.0f, juce::jmax (a.getWidth() - 2.0f, 0.0f),
                  juce::jmax (a.getHeight() - 4.0f, 0.0f) };
    geo.corner = geo.track.getHeight() / 2.0f;
    // jmax guards against a cell count of zero or less.
    geo.cellWidth = geo.track.getWidth() / (float) juce::jmax (1, cells);
    return geo;
}

int stripCellAt (const StripGeometry& geo, float x, int cells) noexcept
{
    // Uses the area, not the track. A width under 2 counts as 1 so the division stays bounded. For
    // example, area x 30, width 70, 4 cells and x 65: 35 × 4 / 70 = 2, so cell 2. Points outside
    // the strip clamp to the first or last cell.
    const float aw = geo.area.getWidth() < 2.0f ? 1.0f : geo.area.getWidth();
    return juce::jlimit (0, juce::jmax (0, cells - 1), (int) std::floor ((x - geo.area.getX()) * (float) cells / aw));
}

void paintTrack (juce::Graphics& g, const StripGeometry& geo)
{
    const auto& t = geo.track;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 26));
    g.fillRoundedRectangle (t, geo.corner);
}

void paintTrackOutline (juce::Graphics& g, const SkinPalette& pal, const StripGeometry& geo, int cells)
{
    const auto& t = geo.track;
    g.setColour (pal.withAlphaByte (PaletteSlot::labelInk, 97));
    g.drawRoundedRectangle (t.getX() + 0.5f, t.getY() + 0.5f, juce::jmax (t.getWidth() - 1.0f, 0.0f),
                            juce::jmax (t.getHeight() - 1.0f, 0.0f), geo.corner, 1.0f);
    g.setColour (pal.withAlphaByte (PaletteSlot::labelInk, 56));

    // One 1 px divider per inner cell boundary, which makes cells - 1 dividers in all. Each one is
    // inset 2.5 px at top and bottom.
    for (int i = 1; i < cells; ++i)
        g.fillRect (t.getX() + (float) i * geo.cellWidth - 0.5f, t.getY() + 2.5f, 1.0f, t.getHeight() - 5.0f);
}

void paintLitCell (juce::Graphics& g, const SkinPalette& pal, const StripGeometry& geo, float gx)
{
    const auto& t = geo.track;
    const auto cr = geo.corner, cw = geo.cellWidth;
    g.setColour (pal[PaletteSlot::activeFill]);
    g.fillRoundedRectangle (gx, t.getY(), cw, t.getHeight(), cr);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 51));
    // The highlight and shadow lines are inset by the corner radius, so they stay between the
    // cell's rounded ends.
    g.fillRect (gx + cr, t.getY() + 0.6f, cw - 2.0f * cr, 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 31));
    g.fillRect (gx + cr, t.getBottom() - 1.0f, cw - 2.0f * cr, 1.0f);
}

juce::Rectangle<int> cellTextArea (const StripGeometry& geo, int i)
{
    const auto& t = geo.track;
    // Edges are rounded to whole pixels, so neighbouring boxes can meet a pixel early or late.
    return { juce::roundToInt (t.getX() + (float) i * geo.cellWidth), juce::roundToInt (t.getY()),
             juce::roundToInt (geo.cellWidth), juce::roundToInt (t.getHeight()) };
}

} // namespace vesk::ui
