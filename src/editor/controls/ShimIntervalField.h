#pragma once

#include "lookandfeel/SkinPalette.h"
#include "model/ParameterGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk::ui
{

/** A drag-to-edit read-out of the shimmer interval ("shimSemis"). */
class ShimIntervalField : public juce::Component,
                          public juce::SettableTooltipClient
{
public:
    ShimIntervalField() = default;

    /** Repaints when the parameter's value changed. */
    void refresh();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::RangedAudioParameter* parameter = nullptr;
    const SkinPalette* palette = nullptr;
    std::function<void (juce::Point<int>)> onRightClick;
    float shownValue = 0.0f;
    float dragStartValue = 0.0f;
    bool rightButtonDown = false;

private:
    ParameterGesture gesture; // a left-button press, until its release

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShimIntervalField)
};

} // namespace vesk::ui
