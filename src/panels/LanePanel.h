#pragma once

#include "VeskPanel.h"
#include "processor/LaneServices.h"

#include <array>
#include <functional>

namespace vesk
{

/** Row i of the lane panel at this panel size. */
juce::Rectangle<int> lanePanelRowBounds (int row, int panelWidth, int panelHeight) noexcept;

/** The row under a point of the lane panel, or -1 (the gaps between rows belong to none). */
int lanePanelRowAt (juce::Point<float>, int panelWidth, int panelHeight) noexcept;

/** "MORE LANES": the Mod, L/R offset and Width lanes with thumbnails, drawn badges and descriptions;
    a click on a row reports it. */
class LanePanel : public VeskPanel
{
public:
    LanePanel (vesk::LaneServices* lanes, const SkinPalette* paletteToUse, int newSelectedRow, std::function<void (int)> newOnPick);
    ~LanePanel() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** 0, 1 or 2 for the MOD, L/R OFFSET and WIDTH rows; -1 none. */
    int selectedRow = -1;
    int hoveredRow = -1;
    std::function<void (int)> onPick;

private:
    void dropServices() override { laneServices = nullptr; }

    vesk::LaneServices* laneServices;
    std::array<float, 384> curve {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LanePanel)
};

} // namespace vesk
