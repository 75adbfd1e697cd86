#include "processor/HeldProgramSelection.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace vesk::test
{

namespace
{
/** Four plain parameters outside any processor, whose changes reach the selection as the owner's
    parameter listener passes them on; program p sets every parameter to p / 10. */
struct SelectionFixture
{
    SelectionFixture()
    {
        for (int i = 0; i < 4; ++i)
        {
            owned.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "p" + juce::String (i), 1 }, "P", 0.0f, 1.0f, 0.5f));
            list.add (owned.back().get());
        }

        selection.bind (list);
    }

    void set (int index, float value)
    {
        list[index]->setValueNotifyingHost (value);
        selection.noteChange (index, value);
    }

    float value (int index) const { return list[index]->getValue(); }

    void land (bool audioRunning)
    {
        selection.land ([this] (int program)
                        {
                            ++applied;

                            for (int i = 0; i < list.size(); ++i)
                                set (i, (float) program / 10.0f); },
                        audioRunning);
    }

    std::vector<std::unique_ptr<juce::AudioParameterFloat>> owned;
    HeldProgramSelection::Parameters list;
    HeldProgramSelection selection;
    int applied = 0;
};
} // namespace

TEST (HeldProgramSelection, LandingKeepsWhatChangedWhileHeld)
{
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    SelectionFixture f;
    // Values a unit range holds exactly, so a value put back equals the reference.
    f.set (0, 0.125f);
    f.set (1, 0.25f);
    f.selection.hold (7);
    EXPECT_EQ (f.selection.heldProgram(), 7);

    f.set (0, 0.9f); // a tweak after the selection
    f.set (1, 0.75f);
    f.set (1, 0.25f); // put back to what it held at the selection: a re-send, no mark
    EXPECT_TRUE (f.selection.getMarks().isMarked (0));
    EXPECT_FALSE (f.selection.getMarks().isMarked (1));

    f.land (false);
    EXPECT_EQ (f.applied, 1);
    EXPECT_FALSE (f.selection.isHeld());
    EXPECT_FALSE (f.selection.isSettling()) << "landed on the message thread";
    EXPECT_FLOAT_EQ (f.value (0), 0.9f);
    EXPECT_FLOAT_EQ (f.value (1), 0.7f);
    EXPECT_FLOAT_EQ (f.value (3), 0.7f);

    // Nothing more to land; later changes mark nothing.
    f.land (false);
    EXPECT_EQ (f.applied, 1);
    f.set (2, 0.1f);
    EXPECT_FALSE (f.selection.getMarks().isMarked (2));
}

TEST (HeldProgramSelection, DropForgetsTheSelectionAndItsMarks)
{
    SelectionFixture f;
    EXPECT_FALSE (f.selection.drop()) << "nothing held";
    f.selection.hold (3);
    f.set (2, 0.8f);
    EXPECT_TRUE (f.selection.drop());
    EXPECT_FALSE (f.selection.isHeld());
    EXPECT_FALSE (f.selection.getMarks().isMarked (2));
    f.land (false);
    EXPECT_EQ (f.applied, 0);
    EXPECT_FLOAT_EQ (f.value (2), 0.8f);
}

TEST (HeldProgramSelection, ALandingAwayFromTheMessageThreadSettlesAfterABlock)
{
    // The host saves an inactive plug-in from its own thread: the program lands there, then with the
    // first block the host re-sends what it restored before the selection (parameter 0) and brings a
    // change of its user's (parameter 1).
    SelectionFixture f;
    f.set (0, 0.25f);
    f.selection.hold (5);
    f.set (2, 0.95f); // changed while held: kept through the landing
    std::thread ([&f]
                 { f.land (false); })
        .join();
    EXPECT_TRUE (f.selection.isSettling());
    EXPECT_FLOAT_EQ (f.value (0), 0.5f);
    EXPECT_FLOAT_EQ (f.value (2), 0.95f);

    f.set (0, 0.25f);
    f.set (1, 0.05f);
    f.selection.settle();
    EXPECT_FALSE (f.selection.isSettling());
    EXPECT_FLOAT_EQ (f.value (0), 0.5f) << "the re-sent copy gives way to the program";
    EXPECT_FLOAT_EQ (f.value (1), 0.05f) << "a change since the landing is kept";
    EXPECT_FLOAT_EQ (f.value (2), 0.95f);
    EXPECT_FLOAT_EQ (f.value (3), 0.5f);

    // Settling again, or after a new choice ended it, changes nothing.
    f.set (0, 0.25f);
    f.selection.settle();
    EXPECT_FLOAT_EQ (f.value (0), 0.25f);
}

TEST (HeldProgramSelection, ALandingWithBlocksRunningNeverSettles)
{
    SelectionFixture f;
    f.selection.hold (2);
    std::thread ([&f]
                 { f.land (true); })
        .join();
    EXPECT_FALSE (f.selection.isSettling());
    f.set (1, 0.9f);
    EXPECT_FALSE (f.selection.getMarks().isMarked (1));

    // A landing that waits to settle ends with a later choice, and its marks with it.
    f.selection.hold (4);
    std::thread ([&f]
                 { f.land (false); })
        .join();
    f.set (1, 0.1f);
    ASSERT_TRUE (f.selection.getMarks().isMarked (1));
    f.selection.endSettling();
    EXPECT_FALSE (f.selection.isSettling());
    EXPECT_FALSE (f.selection.getMarks().isMarked (1));
}

TEST (HeldProgramSelection, ALandingAwayFromTheMessageThreadIsToldFromIt)
{
    /** What the host hears from the message thread: each value, and whether a gesture held it. */
    struct Heard : juce::AudioProcessorParameter::Listener
    {
        Heard (juce::AudioProcessorParameter& p, int i)
            : param (p), index (i) { param.addListener (this); }
        ~Heard() override { param.removeListener (this); }

        void parameterValueChanged (int, float value) override
        {
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                values.push_back ({ index, value, inGesture });
        }

        void parameterGestureChanged (int, bool starting) override { inGesture = starting; }

        struct Value
        {
            int index;
            float value;
            bool inGesture;
        };

        juce::AudioProcessorParameter& param;
        int index;
        bool inGesture = false;
        std::vector<Value> values;
    };

    SelectionFixture f;
    f.set (0, 0.25f);
    f.set (1, 0.75f);
    f.selection.hold (7);
    f.set (1, 0.7f); // the program's own value: unchanged by the landing
    std::thread ([&f]
                 { f.land (false); })
        .join();
    ASSERT_TRUE (f.selection.isSettling());

    std::vector<std::unique_ptr<Heard>> heard;

    for (int i = 0; i < f.list.size(); ++i)
        heard.push_back (std::make_unique<Heard> (*f.list[i], i));

    EXPECT_TRUE (f.selection.reportLanding());
    EXPECT_FALSE (f.selection.reportLanding()) << "told once";

    for (int i = 0; i < f.list.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& values = heard[(size_t) i]->values;

        if (i == 1)
        {
            EXPECT_TRUE (values.empty()) << "the landing left it as it was";
            continue;
        }

        ASSERT_EQ (values.size(), 1u);
        EXPECT_FLOAT_EQ (values[0].value, 0.7f);
        EXPECT_TRUE (values[0].inGesture);
        EXPECT_FALSE (f.selection.getMarks().isMarked (i)) << "telling the host is no tweak";
    }

    // With the host told, a value put back to what it held before the selection is its user's
    // change, kept when the landing settles.
    f.set (0, 0.25f);
    EXPECT_TRUE (f.selection.getMarks().isMarked (0));
    f.selection.settle();
    EXPECT_FLOAT_EQ (f.value (0), 0.25f);
    EXPECT_FLOAT_EQ (f.value (2), 0.7f);

    // A state load forgets a landing not yet told.
    f.selection.hold (3);
    std::thread ([&f]
                 { f.land (false); })
        .join();
    f.selection.drop();
    EXPECT_FALSE (f.selection.reportLanding());
}

TEST (HeldProgramSelection, ANewSelectionEndsTheSettlingAndTakesTheValuesItFinds)
{
    SelectionFixture f;
    f.set (0, 0.25f);
    f.selection.hold (5);
    std::thread ([&f]
                 { f.land (false); })
        .join();
    ASSERT_TRUE (f.selection.isSettling());

    // The first landing's values are what the host now sends back: no mark; a change is one.
    f.selection.hold (8);
    EXPECT_FALSE (f.selection.isSettling());
    f.set (0, 0.5f);
    f.set (2, 0.9f);
    EXPECT_FALSE (f.selection.getMarks().isMarked (0));
    EXPECT_TRUE (f.selection.getMarks().isMarked (2));

    f.land (false);
    EXPECT_FLOAT_EQ (f.value (0), 0.8f);
    EXPECT_FLOAT_EQ (f.value (2), 0.9f);
}

} // namespace vesk::test
