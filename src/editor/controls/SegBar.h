#pragma once

#include "lookandfeel/SkinPalette.h"
#include "model/ParameterIds.h"
#include "processor/ParameterServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vesk::ui
{

/** A titled bar of four segments bound to one parameter (THROW, TAIL, MATERIAL). */
class SegBar : public juce::Component,
               public juce::SettableTooltipClient
{
public:
    SegBar() = default;
    ~SegBar() override = default;

    /** The segment of the parameter's value: thresholds 0.17, 0.5 and 0.84 on the plain value. */
    int currentSegment() const;
    void refresh();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    vesk::ParameterServices* parameterServices = nullptr;
    const SkinPalette* palette = nullptr;
    std::optional<vesk::ParamId> paramId;
    juce::String title;
    juce::StringArray labels;
    int offSegment = 0;
    int shownSegment = -1;

private:
    juce::RangedAudioParameter* parameter() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegBar)
};

} // namespace vesk::ui
