#pragma once

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

namespace vesk::test
{

/** Records, per parameter ID, the gesture begins and ends and the value writes, in order. */
struct ParameterSpy : juce::AudioProcessorParameter::Listener
{
    struct Event
    {
        juce::String id;
        char kind; // 'b' begin, 'e' end, 'v' value
    };

    explicit ParameterSpy (TavrinAudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }

    ~ParameterSpy() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { events.push_back ({ idOf (index), 'v' }); }
    void parameterGestureChanged (int index, bool starting) override { events.push_back ({ idOf (index), starting ? 'b' : 'e' }); }

    juce::String idOf (int index) const
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return p->paramID;
        return {};
    }

    int count (const juce::String& id, char kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += (e.id == id && e.kind == kind) ? 1 : 0;
        return n;
    }

    /** Every begin has its end, no end comes first, and no gesture nests inside another of the
        same parameter. */
    bool gesturesPaired() const
    {
        std::map<juce::String, int> open;
        for (const auto& e : events)
        {
            if (e.kind == 'b' && open[e.id]++ != 0)
                return false;
            if (e.kind == 'e' && --open[e.id] != 0)
                return false;
        }
        for (const auto& [id, n] : open)
            if (n != 0)
                return false;
        return true;
    }

    /** The IDs of the gesture begins, in order. */
    juce::StringArray begins() const
    {
        juce::StringArray ids;
        for (const auto& e : events)
            if (e.kind == 'b')
                ids.add (e.id);
        return ids;
    }

    void clear() { events.clear(); }

    TavrinAudioProcessor& processor;
    std::vector<Event> events;
};

/** Sets a parameter's plain value from outside the interface (as a host would). */
inline void setPlain (TavrinAudioProcessor& p, const juce::String& id, float plain)
{
    auto* param = p.getParameterTree().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

inline float plainValue (TavrinAudioProcessor& p, const juce::String& id)
{
    return p.getParameterTree().getRawParameterValue (id)->load();
}

/** A mouse event of the main mouse source on a component. */
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                                    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1,
                                    bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downPos, now, clicks, dragged);
}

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
