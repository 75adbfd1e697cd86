#pragma once

#include "EngineRows.h"
#include "VeskPanel.h"

namespace vesk
{

/** The speed panel's status line for the GEARS, MODE and RANGE indices. */
juce::String speedStatusText (int gears, int mode, int range);

/** The speed panel: range mode, division, length, mode, gears and physics of the Speed lane. */
class SpeedPanel : public VeskPanel,
                  public juce::Timer
{
public:
    SpeedPanel (vesk::ParameterServices* parameters, const SkinPalette* paletteToUse);
    ~SpeedPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void updateStatus();
    const juce::String& getStatusText() const noexcept { return statusText; }

    EngineChoiceRow rangeRow, divisionRow;
    EngineValueRow lengthRow;
    EngineChoiceRow modeRow, gearsRow;
    EngineValueRow physicsRow;

private:
    void releaseBindings() override;

    juce::String statusText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeedPanel)
};

} // namespace vesk
