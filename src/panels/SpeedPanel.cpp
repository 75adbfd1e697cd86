/*
 * Panel for the Speed lane's six parameters, each bound to a row by the setUp helpers. A 66 ms
 * timer calls updateStatus, which refreshes every row and enables only the rows that matter for
 * the current MODE and RANGE. It also rebuilds the status line and repaints only when that text
 * changes. The timer stops for good once the panel has no parent editor, and releaseBindings
 * detaches every row.
 */
#include "SpeedPanel.h"

#include "lookandfeel/VeskFonts.h"
#include "model/ParameterIds.h"

namespace vesk
{

// Indices follow the choice lists in the constructor: GEARS 0 is OFF and wins over everything;
// MODE 0 is LOOP and RANGE 1 is SYNC. For example, gears 2, mode 0 and range 0 give the quantised
// line.
juce::String speedStatusText (int gears, int mode, int range)
{
    if (gears == 0)
        return "gears off - the drawn rate plays continuously";

    if (mode == 0 && range == 1)
        return "beat retrigger armed - every band's loop restarts on the grid";

    return "rate quantised - beat retrigger needs SYNC + LOOP";
}

SpeedPanel::SpeedPanel (vesk::ParameterServices* parameters, const SkinPalette* paletteToUse)
    : VeskPanel (paletteToUse)
{
    setUpChoiceRow (*this, parameters, palette, rangeRow, vesk::ParamId::speedRangeSync, "RANGE", { "MS", "SYNC" });
    setUpChoiceRow (*this, parameters, palette, divisionRow, vesk::ParamId::speedRangeDiv, "DIVISION",
                    { "1/16", "1/8T", "1/8", "1/8.", "1/4", "1/4.", "1/2", "1/2.", "1/1" });
    setUpValueRow (*this, parameters, palette, lengthRow, vesk::ParamId::speedRange, "LENGTH");
    setUpChoiceRow (*this, parameters, palette, modeRow, vesk::ParamId::speedMode, "MODE", { "LOOP", "DRIFT" });
    setUpChoiceRow (*this, parameters, palette, gearsRow, vesk::ParamId::speedGears, "GEARS", { "OFF", "OCTAVES", "FIFTHS", "RATCHET" });
    setUpValueRow (*this, parameters, palette, physicsRow, vesk::ParamId::speedPhysics, "PHYSICS");

    // Called once before the first tick, so the status text and row states are right at first
    // paint.
    updateStatus();
    // 66 ms, about 15 updates per second.
    startTimer (66);
    setSize (380, 185);
}

SpeedPanel::~SpeedPanel()
{
    stopTimer();
}

void SpeedPanel::releaseBindings()
{
    rangeRow.detachRow();
    divisionRow.detachRow();
    lengthRow.detachRow();
    modeRow.detachRow();
    gearsRow.detachRow();
    physicsRow.detachRow();
}

void SpeedPanel::resized()
{
    layOutPanelRows (*this, { &rangeRow, &divisionRow, &lengthRow, &modeRow, &gearsRow, &physicsRow });
}

void SpeedPanel::updateStatus()
{
    for (auto* row : { &rangeRow, &divisionRow, &modeRow, &gearsRow })
        row->refresh();

    lengthRow.refresh();
    physicsRow.refresh();

    const auto mode = modeRow.readChoiceIndex();
    const auto range = rangeRow.readChoiceIndex();
    const auto loop = mode == 0;

    // DRIFT (mode 1) disables RANGE, DIVISION and LENGTH; in LOOP, DIVISION applies only to SYNC
    // and LENGTH only to MS.
    rangeRow.setRowEnabled (loop);
    divisionRow.setRowEnabled (loop && range == 1);
    lengthRow.setRowEnabled (loop && range == 0);

    const auto text = vesk::speedStatusText (gearsRow.readChoiceIndex(), mode, range);

    // Repaints only on a change, so the polling timer does not redraw 15 times a second.
    if (text != statusText)
    {
        statusText = text;
        repaint();
    }
}

void SpeedPanel::timerCallback()
{
    // Detached from the editor, the panel stops polling and no longer reads the parameters.
    if (vesk::findParentEditor (*this) == nullptr)
    {
        stopTimer();
        return;
    }

    updateStatus();
}

void SpeedPanel::paint (juce::Graphics& g)
{
    if (palette == nullptr)
        return;

    // The status sits on the bottom line: with height 185, h = 169 and the 13 px line is drawn at
    // y = 8 + 169 - 13 = 164.
    const auto h = juce::jmax (getHeight() - 16, 0);
    const auto lineHeight = juce::jmin (h, 13);
    g.setColour ((*palette)[PaletteSlot::secondaryInk]);
    g.setFont (VeskFonts::plain (8.5f, 0.06f));
    g.drawText (statusText, 12, 8 + h - lineHeight, juce::jmax (getWidth() - 24, 0), lineHeight, juce::Justification::centredLeft, true);
}

} // namespace vesk
