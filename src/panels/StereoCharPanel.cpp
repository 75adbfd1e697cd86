/*
 * Panel of four choice rows for the stereo parameters, laid out by layOutPanelRows. A 66 ms timer
 * refreshes each row from its parameter and stops once no parent editor is found. releaseBindings
 * detaches every row.
 */
#include "StereoCharPanel.h"

#include "model/ParameterIds.h"

namespace vesk
{

StereoCharPanel::StereoCharPanel (vesk::ParameterServices* parameters, const SkinPalette* paletteToUse)
    : VeskPanel (paletteToUse)
{
    setUpChoiceRow (*this, parameters, palette, monoMakerRow, vesk::ParamId::monofreq, "MONO MAKER",
                    { "OFF", "60", "80", "100", "120", "150", "200", "300" });
    setUpChoiceRow (*this, parameters, palette, shufflerRow, vesk::ParamId::shuffler, "SHUFFLER", { "OFF", "LOW", "MED", "HIGH" });
    setUpChoiceRow (*this, parameters, palette, monoGuardRow, vesk::ParamId::monoguard, "MONO GUARD", { "OFF", "LIGHT", "MED", "STRONG" });
    setUpChoiceRow (*this, parameters, palette, transientRow, vesk::ParamId::transwidth, "TRANSIENT", { "OFF", "LIGHT", "MED", "STRONG" });
    // Unlike SpeedPanel there is no status text or row enabling; the timer only keeps the rows in
    // step with the parameters.
    startTimer (66);
    setSize (320, 120);
}

StereoCharPanel::~StereoCharPanel()
{
    stopTimer();
}

void StereoCharPanel::releaseBindings()
{
    for (auto* row : { &monoMakerRow, &shufflerRow, &monoGuardRow, &transientRow })
        row->detachRow();
}

void StereoCharPanel::resized()
{
    layOutPanelRows (*this, { &monoMakerRow, &shufflerRow, &monoGuardRow, &transientRow });
}

void StereoCharPanel::timerCallback()
{
    if (vesk::findParentEditor (*this) == nullptr)
    {
        stopTimer();
        return;
    }

    // Refreshes only; no repaint is requested here.
    for (auto* row : { &monoMakerRow, &shufflerRow, &monoGuardRow, &transientRow })
        row->refresh();
}

} // namespace vesk
