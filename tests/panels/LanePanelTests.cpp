/*
 * Checks the lane panel's row geometry and its mouse and painting behaviour. A pure layout
 * function maps row indexes to rectangles and points back to rows. A panel built over a fake
 * document reports left-click picks through a callback, tracks the hovered row and paints a bar on
 * its selected row; once detached, it paints nothing and ignores clicks.
 */
#include "panels/LanePanel.h"
#include "support/MouseEvents.h"
#include "support/ServiceFakes.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
using test::mouseAt;
} // namespace

TEST (LanePanelLayout, RowsAndGaps)
{
    // In a 318 by 205 panel the rows are inset 12 on each side (318 − 24 = 294 wide), 46 high and
    // 50 apart, so row n starts at y = 32 + 50 n.
    EXPECT_EQ (lanePanelRowBounds (0, 318, 205), juce::Rectangle<int> (12, 32, 294, 46));
    EXPECT_EQ (lanePanelRowBounds (1, 318, 205), juce::Rectangle<int> (12, 82, 294, 46));
    EXPECT_EQ (lanePanelRowBounds (2, 318, 205), juce::Rectangle<int> (12, 132, 294, 46));

    struct Case
    {
        float x, y;
        int row;
    };

    // Rows are half-open: x 305.9 and y 77.9 still hit row 0 while 306 and 78 miss. Points from y
    // 78 to 81.9 fall in the 4-pixel gap, and y 150 falls in row 2 (132 to 178). y 20 is above the
    // first row and y 190 is below the last.
    for (const auto& c : { Case { 12.0f, 32.0f, 0 }, Case { 305.9f, 77.9f, 0 }, Case { 100.0f, 78.0f, -1 }, Case { 100.0f, 81.9f, -1 },
                           Case { 100.0f, 82.0f, 1 }, Case { 100.0f, 130.0f, -1 }, Case { 100.0f, 150.0f, 2 }, Case { 11.9f, 150.0f, -1 },
                           Case { 306.0f, 150.0f, -1 }, Case { 100.0f, 20.0f, -1 }, Case { 100.0f, 190.0f, -1 } })
        EXPECT_EQ (lanePanelRowAt ({ c.x, c.y }, 318, 205), c.row) << c.x << " " << c.y;
}

TEST (LanePanelComponent, PicksHoverAndSelection)
{
    test::FakeDocument document; // the lane services alone
    SkinPalette palette = skinPaletteFor (1);
    juce::Array<int> picks;
    LanePanel panel (&document, &palette, 1, [&picks] (int row) { picks.add (row); });

    // Only left clicks on a row are picked: y 150 picks row 2, y 80 lands in a gap, the right
    // click at y 40 is ignored and the left click at y 40 picks row 0.
    panel.mouseDown (mouseAt (panel, { 100.0f, 150.0f }));
    panel.mouseDown (mouseAt (panel, { 100.0f, 80.0f }));
    panel.mouseDown (mouseAt (panel, { 100.0f, 40.0f }, juce::ModifierKeys::rightButtonModifier));
    panel.mouseDown (mouseAt (panel, { 100.0f, 40.0f }));
    EXPECT_EQ (picks, juce::Array<int> ({ 2, 0 }));

    panel.mouseMove (mouseAt (panel, { 100.0f, 90.0f }));
    EXPECT_EQ (panel.hoveredRow, 1);
    panel.mouseMove (mouseAt (panel, { 100.0f, 130.0f }));
    EXPECT_EQ (panel.hoveredRow, -1);
    panel.mouseMove (mouseAt (panel, { 100.0f, 140.0f }));
    // Leaving the panel clears the hover that the move to y 140 would have set on row 2.
    panel.mouseExit (mouseAt (panel, { 400.0f, 140.0f }));
    EXPECT_EQ (panel.hoveredRow, -1);

    // The selected row has its bar; the others have none.
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    // Row 1 keeps the bar although row 0 was picked last, so a pick reports through the callback
    // without moving the bar; x 13, 20 pixels down, lies inside the row.
    EXPECT_EQ (image.getPixelAt (13, 82 + 20).withAlpha (1.0f), palette[5].withAlpha (1.0f));
    EXPECT_NE (image.getPixelAt (13, 32 + 20).withAlpha (1.0f), palette[5].withAlpha (1.0f));

    // Detached: nothing painted, no picks.
    panel.detach();
    panel.mouseDown (mouseAt (panel, { 100.0f, 40.0f }));
    EXPECT_EQ (picks.size(), 2);
    const auto blank = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    // The snapshot starts transparent, so alpha 0 shows the detached panel painted nothing there.
    EXPECT_EQ (blank.getPixelAt (13, 82 + 20).getAlpha(), 0);
}
