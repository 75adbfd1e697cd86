#pragma once

#include "lookandfeel/SkinPalette.h"
#include "model/ParameterGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::ui
{

/** A thin arc beside a main knob that edits a second parameter (GLIDE, FRMT, WET, SWIRL). */
class KnobArc : public juce::Component,
                public juce::SettableTooltipClient
{
public:
    KnobArc() = default;

    /** The value for a point: rises as the pointer moves up along the arc, clamped to 0..1. */
    float valueAt (juce::Point<float>) const noexcept;

    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    /** Only the arc's band, with 0.18 rad beyond each end; clicks elsewhere reach the knob below. */
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    juce::RangedAudioParameter* parameter = nullptr;
    const SkinPalette* palette = nullptr;
    bool bipolar = false;
    float value = 0.0f;
    float centreX = 0.0f, centreY = 0.0f;
    float radius = 0.0f;
    bool rightButtonDown = false;
    bool mirrored = false;

private:
    ParameterGesture gesture; // a left-button press, until its release

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobArc)
};

} // namespace vesk::ui
