/*
 * Tests ParameterRecorder on a processor with two float parameters. Each case drives begin, end
 * and value calls through operator[], then checks whether the recorder finds every gesture closed
 * exactly once and how many value changes fell outside a gesture of the same parameter. A second
 * test checks per-ID counts, the order of begins, recorded values, a recorder attached to a single
 * parameter, and clear.
 */
#include "support/ParameterRecorder.h"
#include "support/TreeHostProcessor.h"

#include <gtest/gtest.h>

namespace
{
class TwoParameters : public vesk::test::TreeHostProcessor
{
public:
    TwoParameters()
        : vesk::test::TreeHostProcessor (layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "a", 1 }, "A", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "b", 1 }, "B", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
        return l;
    }

    // Dereferences without a check, so only IDs from layout may be passed.
    juce::RangedAudioParameter& operator[] (const char* id) { return *tree.getParameter (id); }
};
} // namespace

TEST (ParameterRecorder, PairsGesturesPerParameter)
{
    // Steps: 'B'/'E' begin/end a gesture of "a", 'b'/'e' of "b", 'v' sets "a".
    struct Case
    {
        const char* steps;
        bool paired;
        int valuesOutside;
    };

    // For example, "vBE" sets "a" before its gesture opens, giving one value outside, and "BBvEE"
    // opens "a" twice while it is already open, so the recorder reports it as unpaired.
    for (const auto& c : { Case { "", true, 0 },
                           Case { "BvE", true, 0 },
                           Case { "BbvEe", true, 0 }, // two parameters' gestures may overlap
                           Case { "vBE", true, 1 },
                           Case { "BvEv", true, 1 },
                           Case { "B", false, 0 }, // left open
                           Case { "EB", false, 0 }, // an end first
                           Case { "BBvEE", false, 0 }, // nested in the same parameter
                           Case { "bve", true, 1 } }) // a gesture of another parameter does not cover "a"
    {
        TwoParameters p;
        vesk::test::ParameterRecorder recorder (p);

        for (const char* s = c.steps; *s != 0; ++s)
        {
            // Lower-case b and e target "b"; 'B', 'E', 'v' and any other character target "a".
            auto& target = p[*s == 'b' || *s == 'e' ? "b" : "a"];

            // Any character that is not a begin or an end falls through to a value change.
            if (*s == 'B' || *s == 'b')
                target.beginChangeGesture();
            else if (*s == 'E' || *s == 'e')
                target.endChangeGesture();
            else
                target.setValueNotifyingHost (target.getValue() > 0.5f ? 0.25f : 0.75f);
        }

        EXPECT_EQ (recorder.gesturesPaired(), c.paired) << c.steps;
        EXPECT_EQ (recorder.valuesOutsideGesture(), c.valuesOutside) << c.steps;
    }
}

TEST (ParameterRecorder, CountsAndValuesPerId)
{
    TwoParameters p;
    vesk::test::ParameterRecorder all (p);
    // Attached to one parameter only, this recorder sees just the events of "b", so asking it
    // about "a" yields zero.
    vesk::test::ParameterRecorder onlyB (&p["b"]);

    p["a"].beginChangeGesture();
    p["a"].setValueNotifyingHost (0.25f);
    p["b"].beginChangeGesture();
    p["b"].setValueNotifyingHost (0.5f);
    p["a"].setValueNotifyingHost (0.75f);
    p["b"].endChangeGesture();
    p["a"].endChangeGesture();

    // Begins are counted across both parameters, one each, and recorded in call order, "a" then
    // "b".
    EXPECT_EQ (all.count ('b'), 2);
    EXPECT_EQ (all.count ("a", 'e'), 1);
    EXPECT_EQ (all.count ("b", 'v'), 1);
    EXPECT_EQ (all.begins(), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (all.values ("a"), (std::vector<float> { 0.25f, 0.75f }));
    // Without an ID, values come in call order across parameters, so the 0.5 of "b" sits between
    // the two values of "a".
    EXPECT_EQ (all.values(), (std::vector<float> { 0.25f, 0.5f, 0.75f }));

    EXPECT_EQ (onlyB.begins(), juce::StringArray ({ "b" }));
    EXPECT_EQ (onlyB.count ('e'), 1);
    EXPECT_EQ (onlyB.values(), (std::vector<float> { 0.5f }));
    EXPECT_EQ (onlyB.count ("a", 'b'), 0);

    all.clear();
    EXPECT_TRUE (all.events.empty());
}
