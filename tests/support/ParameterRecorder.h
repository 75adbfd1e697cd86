#pragma once

// Records what reaches a host from parameters: gesture begins and ends and value changes, in order.

#include "model/ParameterIds.h"
#include "processor/ParameterServices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <vector>

namespace vesk::test
{

class ParameterRecorder
{
public:
    struct Event
    {
        juce::String id;
        char kind; // 'b' gesture begin, 'e' gesture end, 'v' value change
        float value; // the normalised value of a 'v'
    };

    /** Records every parameter of a processor. */
    explicit ParameterRecorder (juce::AudioProcessor& processor)
    {
        for (auto* p : processor.getParameters())
            watch (p);
    }

    /** Records every parameter of a set of parameter services (owned by a processor or not). */
    explicit ParameterRecorder (const ParameterServices& parameters)
    {
        for (const auto& row : parameterIdRows)
            watch (parameters.parameter (row.id));
    }

    /** Records one parameter (nothing for nullptr). */
    explicit ParameterRecorder (juce::AudioProcessorParameter* one) { watch (one); }

    ~ParameterRecorder()
    {
        for (auto& w : watches)
            w->parameter->removeListener (w.get());
    }

    /** The events of a kind ('b', 'e' or 'v') of one ID. */
    int count (const juce::String& id, char kind) const
    {
        int n = 0;

        for (const auto& e : events)
            n += (e.kind == kind && e.id == id) ? 1 : 0;

        return n;
    }

    int count (ParamId id, char kind) const { return count (juce::String (idText (id)), kind); }

    /** The events of a kind of every ID. */
    int count (char kind) const
    {
        int n = 0;

        for (const auto& e : events)
            n += e.kind == kind ? 1 : 0;

        return n;
    }

    /** The normalised values set, in order, of one ID or (empty ID) of all. */
    std::vector<float> values (const juce::String& id = {}) const
    {
        std::vector<float> result;

        for (const auto& e : events)
            if (e.kind == 'v' && (id.isEmpty() || e.id == id))
                result.push_back (e.value);

        return result;
    }

    /** The value changes that came while no gesture of their parameter was open. */
    int valuesOutsideGesture() const
    {
        std::map<juce::String, int> open;
        int n = 0;

        for (const auto& e : events)
        {
            if (e.kind == 'b')
                ++open[e.id];
            else if (e.kind == 'e')
                --open[e.id];
            else if (open[e.id] <= 0)
                ++n;
        }

        return n;
    }

    /** Every begin has its end, no end comes first, and no gesture opens inside another of the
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

    std::vector<Event> events;

private:
    /** One watched parameter, which names itself in what it records. */
    struct Watch : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float newValue) override { owner->events.push_back ({ id, 'v', newValue }); }
        void parameterGestureChanged (int, bool starting) override { owner->events.push_back ({ id, starting ? 'b' : 'e', 0.0f }); }

        ParameterRecorder* owner = nullptr;
        juce::AudioProcessorParameter* parameter = nullptr;
        juce::String id;
    };

    void watch (juce::AudioProcessorParameter* p)
    {
        if (p == nullptr)
            return;

        auto w = std::make_unique<Watch>();
        w->owner = this;
        w->parameter = p;

        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            w->id = withId->paramID;

        p->addListener (w.get());
        watches.push_back (std::move (w));
    }

    std::vector<std::unique_ptr<Watch>> watches;
};

} // namespace vesk::test
