#pragma once

#include "lookandfeel/SkinPalette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class TavrinAudioProcessor;

/** One labelled knob of the main content: the slider, its caption, its editable value read-out and
    its binding (null for the hand-bound knobs). */
struct KnobBlock
{
    juce::Slider slider;
    juce::Label caption;
    juce::Label valueLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    juce::String paramId;
    /** Accent colour group 0..6 (fill = palette slot 41 + group). */
    int accentGroup = 6;
};

/** One card area of the help overlay. */
struct HelpSection
{
    juce::Rectangle<int> bounds;
    juce::String title;
    juce::Colour colour;
};

namespace vesk::ui
{

/** A thin arc beside a main knob that edits a second parameter (GLIDE, FRMT, WET, SWIRL). */
class KnobArc : public juce::Component,
                public juce::SettableTooltipClient
{
public:
    KnobArc() = default;
    ~KnobArc() override;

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
    bool gestureOpen = false;
    bool rightButtonDown = false;
    bool mirrored = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobArc)
};

/** The padlock toggle beside MIX. */
class MixLockButton : public juce::Button
{
public:
    MixLockButton();

    const SkinPalette* palette = nullptr;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixLockButton)
};

/** A drag-to-edit read-out of the shimmer interval ("shimSemis"). */
class ShimIntervalField : public juce::Component,
                          public juce::SettableTooltipClient
{
public:
    ShimIntervalField() = default;
    ~ShimIntervalField() override;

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
    bool gestureOpen = false;
    bool rightButtonDown = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShimIntervalField)
};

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

    TavrinAudioProcessor* processor = nullptr;
    const SkinPalette* palette = nullptr;
    juce::String paramId;
    juce::String title;
    juce::StringArray labels;
    int offSegment = 0;
    int shownSegment = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegBar)
};

/** Six FREEZE-CHORDS pads that capture, audition and clear the processor's freeze slots. */
class FreezePads : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    FreezePads() = default;
    /** Clears the audition bit of a pad still held. */
    ~FreezePads() override;

    /** Bit i set while pad i holds a captured spectrum. */
    int storedMask() const;
    void refresh();
    /** The clear menu's result: 1 clears pad, 2 clears every pad, anything else nothing. */
    void onClearMenuResult (int item, int pad);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    /** Hidden while a pad is held (the simple view): the audition stops, no mouse-up will come. */
    void visibilityChanged() override;

    /** Drops a held pad's audition (release, capture loss, teardown). */
    void releaseHeldPad();

    static constexpr const char* padNames[6] { "C0", "C#0", "D0", "D#0", "E0", "F0" };

    TavrinAudioProcessor* processor = nullptr;
    const SkinPalette* palette = nullptr;
    int shownMask = -1;
    int heldPad = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreezePads)
};

/** The strip of a SegBar or FreezePads (title above when taller than 24, else in a left column of
    titleColumn) and its track. */
struct StripGeometry
{
    juce::Rectangle<float> area;  // x0, y0, aw, ah
    juce::Rectangle<float> track; // tx, ty, tw, th
    float corner = 0.0f;
    float cellWidth = 0.0f;
};

StripGeometry stripGeometry (int width, int height, int titleColumn, int cells) noexcept;

/** The cell under x in a strip, clamped to 0..cells-1. */
int stripCellAt (const StripGeometry&, float x, int cells) noexcept;

/** The help overlay's click catcher: any click, or Escape, dismisses help mode. */
class HelpScrim : public juce::Component
{
public:
    HelpScrim();
    ~HelpScrim() override = default;

    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    std::function<void()> onDismiss;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpScrim)
};

} // namespace vesk::ui
