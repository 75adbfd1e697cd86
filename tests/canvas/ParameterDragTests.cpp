#include "canvas/ParameterDrag.h"

#include "support/ParameterRecorder.h"
#include "support/TreeHostProcessor.h"

#include <gtest/gtest.h>

using vesk::ParameterDrag;

namespace
{
struct TwoParameters : public vesk::test::TreeHostProcessor
{
    TwoParameters()
        : vesk::test::TreeHostProcessor (layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "a", 1 }, "A", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "b", 1 }, "B", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        return l;
    }

    juce::RangedAudioParameter* operator[] (const char* id) { return tree.getParameter (id); }
};
} // namespace

TEST (ParameterDrag, OneGesturePerDragWithClampedValuesAndAnIdempotentEnd)
{
    TwoParameters host;
    vesk::test::ParameterRecorder recorder (host);
    ParameterDrag drag;

    drag.begin (host["a"], { 10.0f, 0.0f, 100.0f, 8.0f });
    EXPECT_TRUE (drag.isOpen());
    EXPECT_EQ (drag.getParameter(), host["a"]);
    EXPECT_EQ (drag.getRegion(), juce::Rectangle<float> (10.0f, 0.0f, 100.0f, 8.0f));

    drag.set (1.7f);
    drag.set (-0.3f);
    drag.setAlongRegion (35.0f); // a quarter along the region
    drag.setAlongRegion (500.0f); // beyond its right edge
    drag.end();
    drag.end();

    EXPECT_FALSE (drag.isOpen());
    EXPECT_TRUE (drag.getRegion().isEmpty());
    drag.set (0.9f); // closed: writes nothing

    EXPECT_EQ (recorder.count ("a", 'b'), 1);
    EXPECT_EQ (recorder.count ("a", 'e'), 1);
    EXPECT_EQ (recorder.values ("a"), (std::vector<float> { 1.0f, 0.0f, 0.25f, 1.0f }));
    EXPECT_EQ (recorder.valuesOutsideGesture(), 0);
}

TEST (ParameterDrag, BeginningAnotherDragEndsTheOpenOneAndNullptrOpensNothing)
{
    TwoParameters host;
    vesk::test::ParameterRecorder recorder (host);
    ParameterDrag drag;

    drag.begin (host["a"]);
    drag.begin (host["b"]);
    drag.set (0.75f);
    drag.begin (nullptr);
    EXPECT_FALSE (drag.isOpen());
    drag.set (0.1f);

    EXPECT_EQ (recorder.begins(), (juce::StringArray { "a", "b" }));
    EXPECT_TRUE (recorder.gesturesPaired());
    EXPECT_EQ (recorder.values ("b"), (std::vector<float> { 0.75f }));
    EXPECT_TRUE (recorder.values ("a").empty());
}

TEST (ParameterDrag, SetOnceIsOneWholeGestureAndIgnoresNullptr)
{
    TwoParameters host;
    vesk::test::ParameterRecorder recorder (host);

    ParameterDrag::setOnce (host["b"], 2.0f);
    ParameterDrag::setOnce (nullptr, 0.5f);

    EXPECT_EQ (recorder.count ("b", 'b'), 1);
    EXPECT_EQ (recorder.count ("b", 'e'), 1);
    EXPECT_EQ (recorder.values(), (std::vector<float> { 1.0f }));
    EXPECT_TRUE (recorder.gesturesPaired());
}
