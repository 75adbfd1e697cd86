#pragma once

#include "model/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace vesk::ui
{

/** One labelled knob of the main content: the slider, its caption, its editable value read-out and
    its binding (null for the hand-bound knobs). */
struct KnobBlock
{
    juce::Slider slider;
    juce::Label caption;
    juce::Label valueLabel;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    std::optional<vesk::ParamId> paramId; // none before it is set up
    /** Accent colour group 0..6 (fill = knobFillSlot (group)). */
    int accentGroup = 6;
    /** True for TIME and RATE, whose read-out follows their mode's parameter. */
    bool followsMode = false;
};

} // namespace vesk::ui
