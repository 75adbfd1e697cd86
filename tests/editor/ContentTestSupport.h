#pragma once

#include "EditorTestSupport.h"
#include "support/MouseEvents.h"
#include "support/ParameterRecorder.h"
#include "support/Parameters.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vesk::test
{

/** Presses a slider at its centre, drags it up by dy pixels in steps, and leaves it pressed. */
inline void pressAndDrag (juce::Slider& s, float dy)
{
    const auto centre = s.getLocalBounds().getCentre().toFloat();
    s.mouseDown (mouseEvent (s, centre, centre));

    for (int i = 1; i <= 4; ++i)
        s.mouseDrag (mouseEvent (s, centre.translated (0.0f, -dy * (float) i / 4.0f), centre,
                                 juce::ModifierKeys::leftButtonModifier, 1, true));
}

inline void release (juce::Slider& s, float dy)
{
    const auto centre = s.getLocalBounds().getCentre().toFloat();
    s.mouseUp (mouseEvent (s, centre.translated (0.0f, -dy), centre, juce::ModifierKeys::leftButtonModifier, 1, true));
}

/** Counts what a component asks to repaint: JUCE passes every repaint of a visible component
    (and of its children, in its own coordinates) to its cached image. */
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back ({ 0, 0, 1 << 20, 1 << 20 });
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    std::vector<juce::Rectangle<int>> areas;
};

/** A real editor with its timer stopped and TIME and RATE in free mode, after one tick. */
struct FreeModeContent : ::testing::Test
{
    EditorFixture f;
    VeskContent& c = f.content();
    TavrinAudioProcessor& p = *f.processor;

    FreeModeContent()
    {
        c.stopTimer();
        setPlain (p, "sync", 0.0f); // TIME and RATE in free mode
        setPlain (p, "lfoSync", 0.0f);
        c.timerCallback();
    }

    void setView (bool simple)
    {
        c.simpleView = simple;
        c.applyView();
    }
};

} // namespace vesk::test
