/*
 * Lists the MOD, L/R OFFSET and WIDTH lanes as three clickable rows, each with a thumbnail of the
 * lane's curve, a DRAWN badge when the lane is drawn, a title and a description. Row geometry
 * comes from lanePanelRowBounds, which both hit testing and painting use, so clicks land on what
 * is drawn. Hover is tracked by the mouse handlers; the highlighted row is selectedRow, which a
 * click does not change itself but reports through onPick. Painting renders each lane into the
 * panel's 384-sample curve buffer before tracing it.
 */
#include "LanePanel.h"

#include "lookandfeel/VeskFonts.h"

namespace vesk
{

namespace
{
struct LaneRow
{
    Lane lane;
    const char* title;
    const char* description;
};

// Row order here gives the row index reported to onPick and compared with selectedRow.
const LaneRow laneRows[] {
    { vesk::Lane::mod, "MOD", "Per-bin LFO depth - paint where the curve breathes vs freezes." },
    { vesk::Lane::lr, "L/R OFFSET", "Per-band L-R delay offset - dissolve stereo by frequency." },
    { vesk::Lane::width, "WIDTH", "Per-bin width - M/S side scale across frequency." },
};
} // namespace

juce::Rectangle<int> lanePanelRowBounds (int row, int panelWidth, int panelHeight) noexcept
{
    // Rows start under the header, which takes up to 22 units and less on a short panel.
    const auto top = 10 + juce::jmin (juce::jmax (panelHeight - 20, 0), 22);
    // Rows are 46 tall at a pitch of 50, leaving 4-unit gaps; at 318 by 205 they sit at y 32, 82
    // and 132 and are 294 wide.
    return { 12, top + 50 * row, juce::jmax (panelWidth - 24, 0), 46 };
}

int lanePanelRowAt (juce::Point<float> p, int panelWidth, int panelHeight) noexcept
{
    for (int row = 0; row < 3; ++row)
        if (lanePanelRowBounds (row, panelWidth, panelHeight).toFloat().contains (p))
            return row;

    return -1;
}

LanePanel::LanePanel (vesk::LaneServices* lanes, const SkinPalette* paletteToUse, int newSelectedRow, std::function<void (int)> newOnPick)
    : VeskPanel (paletteToUse),
      selectedRow (newSelectedRow), onPick (std::move (newOnPick)),
      laneServices (lanes)
{
    setSize (318, 205);
}

LanePanel::~LanePanel() = default;

void LanePanel::mouseMove (const juce::MouseEvent& e)
{
    const auto row = vesk::lanePanelRowAt (e.position, getWidth(), getHeight());

    // Repaints only when the hovered row actually changes.
    if (row != hoveredRow)
    {
        hoveredRow = row;
        repaint();
    }
}

void LanePanel::mouseExit (const juce::MouseEvent&)
{
    if (hoveredRow != -1)
    {
        hoveredRow = -1;
        repaint();
    }
}

void LanePanel::mouseDown (const juce::MouseEvent& e)
{
    // Right clicks and clicks on a detached panel are ignored; clicks in a gap between rows give
    // -1 and report nothing.
    if (e.mods.isRightButtonDown() || isDetached())
        return;

    const auto row = vesk::lanePanelRowAt (e.position, getWidth(), getHeight());

    if (row >= 0 && onPick)
        onPick (row);
}

void LanePanel::paint (juce::Graphics& g)
{
    if (palette == nullptr || laneServices == nullptr)
        return;

    const auto& p = *palette;
    // Dark palettes use the accent slot for outline, selection and curve; light palettes give each
    // its own slot.
    const auto outline = p.isDark ? PaletteSlot::accent : PaletteSlot::boxOutline;
    const auto selection = p.isDark ? PaletteSlot::accent : PaletteSlot::drawnLane;
    const auto accent = p.isDark ? PaletteSlot::accent : PaletteSlot::undrawnLane;
    const auto innerWidth = juce::jmax (getWidth() - 24, 0);

    g.setColour (p[PaletteSlot::ink]);
    g.setFont (VeskFonts::bold (11.0f, 0.1f));
    g.drawText ("MORE LANES", 12, 10, innerWidth, juce::jmin (juce::jmax (getHeight() - 20, 0), 16), juce::Justification::centredLeft, true);

    auto& lanes = laneServices->getLaneModel();

    for (int i = 0; i < 3; ++i)
    {
        const auto& row = laneRows[i];
        const auto bounds = vesk::lanePanelRowBounds (i, getWidth(), getHeight());
        const auto area = bounds.toFloat();
        const auto y = (float) bounds.getY();
        const auto drawn = lanes.isLaneDrawn (row.lane);
        const auto selected = i == selectedRow;

        if (selected)
        {
            g.setColour (p.withAlphaByte (selection, 46));
            g.fillRoundedRectangle (area, 4.0f);
        }
        else if (i == hoveredRow)
        {
            g.setColour (p.withAlphaByte (PaletteSlot::ink, 18));
            g.fillRoundedRectangle (area, 4.0f);
        }

        g.setColour (p.withAlpha (outline, selected ? 0.45f : 0.22f));
        g.drawRoundedRectangle (area, 4.0f, 1.0f);

        if (selected)
        {
            g.setColour (p[PaletteSlot::ink]);
            g.fillRect (13.0f, y + 4.0f, 2.0f, 38.0f);
        }

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 36));
        // Thumbnail box, 48 by 28, behind the curve.
        g.fillRoundedRectangle (22.0f, y + 9.0f, 48.0f, 28.0f, 3.0f);

        lanes.renderLane (row.lane, curve.data(), (int) curve.size());
        juce::Path path;

        for (size_t k = 0; k < curve.size(); ++k)
        {
            // Samples spread over 44 units from x 24, with the last of the 384 at x 68; values are
            // clamped to 0 to 1 and drawn 24 units tall upwards from y + 35, so 0.5 lands at y +
            // 23.
            const juce::Point<float> point (24.0f + (float) k * 44.0f / 383.0f, y + 35.0f - juce::jlimit (0.0f, 1.0f, curve[k]) * 24.0f);

            if (k == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }

        g.setColour (drawn ? p.withAlphaByte (accent, 242) : p.withAlphaByte (PaletteSlot::ink, 115));
        g.strokePath (path, juce::PathStrokeType (1.2f));

        // The text column starts at x 80 and is 76 units narrower than the inner width.
        const auto textWidth = juce::jmax (innerWidth - 76, 0);
        auto titleWidth = textWidth;

        if (drawn)
        {
            const auto badgeWidth = juce::jmin (textWidth, 44);
            g.setColour (p.withAlphaByte (accent, 230));
            g.setFont (VeskFonts::bold (8.0f, 0.12f));
            g.drawText ("DRAWN", 80 + textWidth - badgeWidth, bounds.getY() + 5, badgeWidth, 13, juce::Justification::centredRight, true);
            // The badge takes up to 44 units at the right of the title line, and the title gets
            // what is left.
            titleWidth = textWidth - badgeWidth;
        }

        g.setColour (p.withAlpha (PaletteSlot::ink, selected ? 1.0f : 0.88f));
        g.setFont (VeskFonts::bold (10.0f, 0.06f));
        g.drawText (row.title, 80, bounds.getY() + 5, titleWidth, 13, juce::Justification::centredLeft, true);

        g.setColour (p[PaletteSlot::secondaryInk]);
        g.setFont (VeskFonts::plain (8.5f));
        g.drawFittedText (row.description, 80, bounds.getY() + 18, textWidth, 23, juce::Justification::topLeft, 2);
    }

    // The footer line sits 8 units above the bottom; at a height of 205 it covers y 184 to 197.
    const auto h = juce::jmax (getHeight() - 16, 0);
    const auto lineHeight = juce::jmin (h, 13);
    g.setColour (p[PaletteSlot::secondaryInk]);
    g.setFont (VeskFonts::plain (8.5f, 0.06f));
    g.drawText ("a drawn lane keeps shaping the sound while it sits in here", 12, 8 + h - lineHeight, innerWidth, lineHeight,
                juce::Justification::centredLeft, true);
}

} // namespace vesk
