#pragma once

#include "SkinPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{

/** Draws the editor's standard controls (text buttons, tick boxes, combo boxes, linear and rotary
    sliders, value bubbles, tooltips and call-out boxes) from the colours of the current skin.

    The owner installs it on its own component tree (never as the default look and feel), points it
    at a palette it keeps alive, and changes skins by rewriting that palette. The look of a control
    is chosen by its component properties:

    - buttons: "ghost", "sw", "pill", "combolike" (with the String "comboSub"), "onCanvas",
      "stepper", "toolChip", "seg" (int segment count), "segActive" (int; negative: the toggle
      state decides), "segLabels" (captions separated by '|'), "menu", "action", "danger";
    - rotary sliders: "hero", "knobGhost";
    - linear sliders: "vfader", "crossfader".

    Fonts come from VeskFonts; button texts may hold the symbols of VeskGlyphs. */
class VeskLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VeskLookAndFeel() = default;

    /** The palette to draw with; not owned. Null draws the base look for bubbles, tooltips and
        call-outs and nothing for the rest. */
    void setPalette (const SkinPalette* newPalette) noexcept { palette = newPalette; }

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    juce::Font getPopupMenuFont() override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    /** Alert windows: the title, the message (and the text fields' initial font), the field labels. */
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;

private:
    const SkinPalette* palette = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskLookAndFeel)
};

//==============================================================================
/** The raised "pressed" body of tool chips and segments. */
void paintBevelledBody (juce::Graphics&, const SkinPalette&, juce::Rectangle<float> r);

/** A small down-pointing chevron centred on (cx, cy). */
void paintChevron (juce::Graphics&, float cx, float cy, juce::Colour);

/** The tooltip text layout: a first line (before the first line break) as a bold title in ink,
    the rest in secondaryInk; text without a line break all in ink. Wrapped at width. */
juce::TextLayout layoutTooltipText (const juce::String& text, const SkinPalette&, float width);

/** Where a tooltip box of boxSize goes for a pointer at screenPos: right of and below the pointer,
    or left of / above it when the pointer is right of / below the centre of parentArea; then moved
    inside parentArea. */
juce::Rectangle<int> placeTooltipBox (juce::Point<int> boxSize, juce::Point<int> screenPos,
                                      juce::Rectangle<int> parentArea);

/** The fill and outline shared by bubbles, tooltips and call-out boxes. */
juce::Colour popoverSurfaceFill (const SkinPalette&);
juce::Colour popoverSurfaceOutline (const SkinPalette&);

/** The active segment of a segmented button of n segments: "segActive" when it is not negative,
    else the last segment when toggled and the first when not; limited to 0..n-1. */
int activeSegmentIndex (int segActive, bool toggled, int segmentCount) noexcept;

} // namespace vesk
