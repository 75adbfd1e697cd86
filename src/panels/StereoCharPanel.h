#pragma once

#include "EngineRows.h"
#include "VeskPanel.h"

namespace vesk
{

/** The stereo character panel: mono maker, shuffler, mono guard and transient width. */
class StereoCharPanel : public VeskPanel,
                       public juce::Timer
{
public:
    StereoCharPanel (vesk::ParameterServices* parameters, const SkinPalette* paletteToUse);
    ~StereoCharPanel() override;

    void resized() override;
    void timerCallback() override;

    EngineChoiceRow monoMakerRow, shufflerRow, monoGuardRow, transientRow;

private:
    void releaseBindings() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoCharPanel)
};

} // namespace vesk
