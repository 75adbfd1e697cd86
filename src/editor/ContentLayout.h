#pragma once

#include "ContentKnobTable.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace vesk
{

/** What the layout of the main content depends on besides its size and view. */
struct ContentLayoutInput
{
    int width = 1080;
    int height = 700;
    bool simpleView = false;
    juce::Point<int> wordmarkImageSize; // (0, 0) when there is no wordmark image
    juce::Point<int> logoImageSize; // (0, 0) when there is no logo image
    float shimmerTitleWidth = 0.0f; // "SHIMMER" in the section-title font
    float shimmerValueWidth = 0.0f; // "-24 st" in the interval field's font
};

/** One knob's slider, caption and read-out. placed is false for a knob the view leaves alone. */
struct KnobPlacement
{
    bool placed = false;
    juce::Rectangle<int> slider, caption, value;
};

/** One arc knob around a slider, with its label. */
struct ArcPlacement
{
    bool placed = false;
    juce::Rectangle<int> bounds, label;
    juce::Point<float> centre; // in the arc's own coordinates
    float radius = 0.0f;
};

struct SectionFrame
{
    juce::Rectangle<int> bounds;
    const char* title;
};

/** Every rectangle resized gives out. Rectangles that only one view sets are valid only for
    that view; the content keeps the other view's controls where they were. */
struct ContentLayout
{
    // Both views
    juce::Rectangle<int> helpScrim, brandRect, wordmarkRect, engineIconRect, powerButton, engineButton;
    juce::Rectangle<int> presetPrevButton, presetNameButton, presetNextButton;
    juce::Rectangle<int> helpButton, undoButton, redoButton, copyCompareButton, compareButton;
    juce::Rectangle<int> logoView, skinButton, viewButton;
    juce::Rectangle<int> mainArea, canvas, inputMeter, outputMeter;
    juce::Rectangle<int> inCaptionRect, outCaptionRect, stripRect, bottomPanelRect, gainReductionRect;
    juce::Rectangle<int> freezeLabel, freezeButton, panicButton, mixLockButton;
    juce::Rectangle<int> timeModeButton;
    std::array<int, 2> bottomSeparatorX { 0, 0 };
    std::array<KnobPlacement, numKnobs> knobs; // indexed by KnobId
    std::vector<SectionFrame> sections; // advanced view only; empty in the simple view
    juce::Rectangle<int> modeIcon0; // TIME mode icon

    // Advanced view only
    juce::Rectangle<int> clipLabel, clipButton;
    juce::Rectangle<int> throwBar, tailBar, materialBar, freezePads;
    juce::Rectangle<int> modeIcon1, modeIcon2, rateModeButton, lfoShapeButton;
    juce::Rectangle<int> envDestIconRect, envDestButton;
    std::array<juce::Rectangle<int>, 5> sectionIconRects;
    juce::Rectangle<int> keySectionButton;
    ArcPlacement glideArc, formantArc, swirlArc, wetArc;
    juce::Rectangle<int> shimIntervalField, keyReadout;

    // Simple view only
    juce::Rectangle<int> autoShapeButton, stopLoopButton;
    ArcPlacement mixWetArc;

    const KnobPlacement& knob (KnobId id) const noexcept { return knobs[static_cast<size_t> (id)]; }
};

/** Lays out the main content by its rules; at 1080 x 700 the result is the design's tables. */
ContentLayout computeContentLayout (const ContentLayoutInput&);

/** The 16 x 16 badge on the upper right diagonal of a knob's slider, kept inside area. */
juce::Rectangle<int> knobBadgeRect (juce::Rectangle<int> area, juce::Rectangle<int> slider, bool hero) noexcept;

} // namespace vesk
