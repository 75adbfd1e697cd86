/*
 * Tests the free functions that write a parameter tree by plain value, choice index or flag. It
 * also tests readStoredParameterValues with holdStoredValuesExactly, which must bring values back
 * exactly after replaceState. TinyProcessor supplies a linear float, a skewed whole-number range,
 * a five-way choice, a bool, and a logarithmic float whose conversion to 0..1 and back is not
 * exact. A ParameterRecorder on one parameter shows that these writes notify listeners without
 * opening a gesture. A write naming a parameter the tree lacks, or passing a non-finite value,
 * returns false and leaves the value as it was.
 */
#include "model/ParameterWrites.h"

#include "support/ParameterRecorder.h"
#include "support/Parameters.h"
#include "support/TreeHostProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

namespace
{
class TinyProcessor : public vesk::test::TreeHostProcessor
{
public:
    TinyProcessor()
        : vesk::test::TreeHostProcessor (layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "tilt", 1 }, "Tilt", juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f));
        // Interval 1 with skew 0.5: plain values snap to whole milliseconds within 10..2000, which
        // the snapping cases below rely on.
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "time", 1 }, "Time", juce::NormalisableRange<float> (10.0f, 2000.0f, 1.0f, 0.5f), 400.0f));
        l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "division", 1 }, "Division", juce::StringArray { "a", "b", "c", "d", "e" }, 0));
        l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "sync", 1 }, "Sync", false));

        // 20 .. 20000 Hz on a logarithmic axis: converting a value to 0..1 and back does not
        // always give the same float.
        const juce::NormalisableRange<float> logarithmic { 20.0f, 20000.0f, [] (float start, float end, float x)
                                                           { return start * std::pow (end / start, juce::jlimit (0.0f, 1.0f, x)); },
                                                           [] (float start, float end, float v)
                                                           { return v <= start ? 0.0f : (v >= end ? 1.0f : std::log (v / start) / std::log (end / start)); } };
        // The logarithmic range is the one where the framework's own restore can land one float
        // away from the stored value.
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "split", 1 }, "Split", logarithmic, 800.0f));
        return l;
    }
};

using vesk::test::plainValue;
} // namespace

TEST (ParameterWrites, PlainValuesAreSnappedAndNotifiedWithoutGesture)
{
    TinyProcessor p;
    vesk::test::ParameterRecorder listener (p.tree.getParameter ("time"));

    struct Case
    {
        float value, expected;
    };

    // 500 is kept, 123.4 snaps to 123 on the 1 ms interval, and 5000 and -3 clamp to the ends 2000
    // and 10. Each write still returns true.
    for (auto c : { Case { 500.0f, 500.0f }, Case { 123.4f, 123.0f }, Case { 5000.0f, 2000.0f }, Case { -3.0f, 10.0f } })
    {
        EXPECT_TRUE (setParameterPlainValue (p.tree, ParamId::time, c.value));
        EXPECT_NEAR (plainValue (p, "time"), c.expected, 1.0e-3f) << c.value;
    }

    // Four notified values and no begin or end events: these writes notify without a gesture.
    EXPECT_EQ (listener.count ('v'), 4);
    EXPECT_EQ (listener.count ('b') + listener.count ('e'), 0);

    // A parameter the tree lacks and non-numbers change nothing.
    EXPECT_FALSE (setParameterPlainValue (p.tree, ParamId::mix, 1.0f));
    // NaN and infinity are refused rather than clamped; time stays at 10 from the last case and no
    // fifth value is notified.
    EXPECT_FALSE (setParameterPlainValue (p.tree, ParamId::time, std::nanf ("")));
    EXPECT_FALSE (setParameterPlainValue (p.tree, ParamId::time, INFINITY));
    EXPECT_NEAR (plainValue (p, "time"), 10.0f, 1.0e-3f);
    EXPECT_EQ (listener.count ('v'), 4);

    // A range crossing zero keeps a negative plain value.
    EXPECT_TRUE (setParameterPlainValue (p.tree, ParamId::tilt, -0.5f));
    EXPECT_NEAR (plainValue (p, "tilt"), -0.5f, 1.0e-6f);
}

TEST (ParameterWrites, ChoicesAndFlags)
{
    TinyProcessor p;

    // The last argument is the number of choices: index 3 of 5 lands on 3, and 9 is limited to the
    // last index, 4.
    EXPECT_TRUE (setParameterChoiceIndex (p.tree, ParamId::division, 3, 5));
    EXPECT_EQ (plainValue (p, "division"), 3.0f);
    EXPECT_TRUE (setParameterChoiceIndex (p.tree, ParamId::division, 9, 5)); // limited to the last choice
    EXPECT_EQ (plainValue (p, "division"), 4.0f);
    // With a count of 1 the only index is 0, and the write still succeeds.
    EXPECT_TRUE (setParameterChoiceIndex (p.tree, ParamId::division, 2, 1)); // no division by zero
    EXPECT_EQ (plainValue (p, "division"), 0.0f);
    // The layout has no lfoDiv or lfoSync, so these writes report false.
    EXPECT_FALSE (setParameterChoiceIndex (p.tree, ParamId::lfoDiv, 1, 5));

    EXPECT_TRUE (setParameterBool (p.tree, ParamId::sync, true));
    EXPECT_EQ (plainValue (p, "sync"), 1.0f);
    EXPECT_TRUE (setParameterBool (p.tree, ParamId::sync, false));
    EXPECT_EQ (plainValue (p, "sync"), 0.0f);
    EXPECT_FALSE (setParameterBool (p.tree, ParamId::lfoSync, true));
}

TEST (ParameterWrites, StoredValuesAreHeldExactlyAfterAReplaceState)
{
    // Values a host or a knob set (any normalised value), stored as a state stores them (the
    // value as the audio side reads it), and replaced into a second instance.
    TinyProcessor source, loaded;
    // Seed 3 fixes the random sequence, so whether a neighbour case occurs is repeatable.
    juce::Random random (3);
    int neededANeighbour = 0;

    for (int round = 0; round < 500; ++round)
    {
        source.tree.getParameter ("split")->setValueNotifyingHost (random.nextFloat());
        source.tree.getParameter ("time")->setValueNotifyingHost (random.nextFloat());
        source.tree.getParameter ("tilt")->setValueNotifyingHost (random.nextFloat());
        const auto state = source.tree.copyState();

        // Plain values are read from the state before replaceState. The framework's restore,
        // captured as framework, may miss the source's split value, and holdStoredValuesExactly
        // must then match the source exactly.
        const auto stored = readStoredParameterValues (state);
        loaded.tree.replaceState (state.createCopy());
        const auto framework = plainValue (loaded, "split");
        holdStoredValuesExactly (loaded.tree, stored);

        for (auto* id : { "split", "time", "tilt" })
            ASSERT_EQ (plainValue (loaded, id), plainValue (source, id)) << id << " in round " << round;

        // Counts rounds where the framework restore alone missed; the EXPECT_GT below needs at
        // least one, so the correction path is really exercised.
        neededANeighbour += framework != plainValue (source, "split") ? 1 : 0;
    }

    // The fixture meets the case this is for.
    EXPECT_GT (neededANeighbour, 0);

    // A value no normalised value holds (not one a parameter ever held) gets the ordinary one.
    auto* split = loaded.tree.getParameter ("split");
    // Tracing the range's lambdas: 20000 is at the end, so it maps to 1, and 5 is below the start,
    // so it maps to 0; those are the values expected.
    EXPECT_EQ (normalisedValueHolding (*split, 20000.0f), 1.0f);
    EXPECT_EQ (normalisedValueHolding (*split, 5.0f), 0.0f);
}
