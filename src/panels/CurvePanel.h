#pragma once

#include "VeskPanel.h"
#include "canvas/VeskCanvas.h"

#include <functional>

/** The curve tools popover of a right-click on a lane (its controls are built in a later step). */
class CurvePanel : public VeskPanel,
                   public juce::SettableTooltipClient,
                   public juce::Timer
{
public:
    CurvePanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse, VeskCanvas::CurveCtx&& ctx,
                std::function<void (int)> newOnCommand,
                std::function<void (const float*, int, const juce::String&)> newOnPreview);
    ~CurvePanel() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override {}

    /** The click the panel was opened for. */
    VeskCanvas::CurveCtx click;
    /** A command id for the canvas (through the content). */
    std::function<void (int)> onCommand;
    /** A hover preview for the canvas: values, count, label; null and 0 clear it. */
    std::function<void (const float*, int, const juce::String&)> onPreview;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurvePanel)
};
