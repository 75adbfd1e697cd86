#include "model/ParameterGesture.h"

#include "processor/TavrinAudioProcessor.h"
#include "support/ParameterRecorder.h"
#include "support/TreeHostProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

using vesk::ParameterGesture;
using vesk::test::ParameterRecorder;

namespace
{
/** Two plain 0..1 parameters, a skewed one in whole milliseconds, a choice and a switch. */
struct GestureHost : public vesk::test::TreeHostProcessor
{
    GestureHost()
        : vesk::test::TreeHostProcessor (layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        auto l = vesk::test::unitParameters ({ "a", "b" });
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "time", 1 }, "Time", juce::NormalisableRange<float> (10.0f, 2000.0f, 1.0f, 0.5f), 400.0f));
        l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "division", 1 }, "Division", juce::StringArray { "a", "b", "c", "d", "e" }, 0));
        l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "sync", 1 }, "Sync", false));
        return l;
    }
};

using Events = std::vector<std::pair<juce::String, char>>;

/** The recorded begins and ends, in order. */
Events gestureEvents (const ParameterRecorder& recorder)
{
    Events result;

    for (const auto& e : recorder.events)
        if (e.kind != 'v')
            result.emplace_back (e.id, e.kind);

    return result;
}

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST (ParameterGesture, OpensWhenMadeClosesWhenDestroyedAndClampsEveryValue)
{
    GestureHost host;
    ParameterRecorder recorder (host);

    {
        ParameterGesture gesture (host["a"]);
        EXPECT_TRUE (gesture.isOpen());
        EXPECT_EQ (gesture.getParameter(), host["a"]);
        EXPECT_EQ (recorder.count ("a", 'b'), 1);

        for (float v : { 0.25f, 1.7f, -0.3f, notANumber, infinity, -infinity })
            gesture.set (v);

        EXPECT_EQ (recorder.count ("a", 'e'), 0);
    }

    // Not-a-number and infinities write nothing; the rest is clamped to 0..1.
    EXPECT_EQ (recorder.values ("a"), (std::vector<float> { 0.25f, 1.0f, 0.0f }));
    EXPECT_EQ (recorder.count ("a", 'e'), 1);
    EXPECT_EQ (recorder.valuesOutsideGesture(), 0);

    // Ending early is final and safe to repeat; a closed or empty gesture writes and ends nothing.
    recorder.clear();
    {
        ParameterGesture gesture (host["b"]);
        gesture.end();
        gesture.end();
        gesture.set (0.9f);
        gesture.setPlain (0.9f);
        EXPECT_FALSE (gesture.isOpen());

        ParameterGesture none (nullptr), empty;
        none.set (0.1f);
        empty.setPlain (0.1f);
        EXPECT_FALSE (none.isOpen() || empty.isOpen());
    }
    EXPECT_EQ (gestureEvents (recorder), (Events { { "b", 'b' }, { "b", 'e' } }));
    EXPECT_TRUE (recorder.values().empty());
}

TEST (ParameterGesture, PlainValuesAreSnappedToTheParametersLegalValues)
{
    // Each listener hears the normalised value of the snapped plain value (not just the parameter
    // storing a snapped value): a drag in Hz or a click on a choice sends the host a legal value.
    GestureHost host;

    struct Case
    {
        const char* id;
        float plain, snapped;
    };

    const Case cases[] = { { "time", 123.4f, 123.0f }, { "time", 123.6f, 124.0f }, { "time", 5000.0f, 2000.0f },
                           { "time", -3.0f, 10.0f }, { "division", 2.4f, 2.0f }, { "division", 9.0f, 4.0f },
                           { "division", -1.0f, 0.0f }, { "sync", 0.7f, 1.0f }, { "a", 0.3f, 0.3f } };

    for (const auto& c : cases)
    {
        auto* p = host[c.id];
        ParameterRecorder recorder (p);
        ParameterGesture::setPlainOnce (p, c.plain);

        ASSERT_EQ (recorder.values().size(), 1u) << c.id << " " << c.plain;
        EXPECT_EQ (recorder.values()[0], p->getNormalisableRange().convertTo0to1 (c.snapped)) << c.id << " " << c.plain;
        EXPECT_EQ (gestureEvents (recorder), (Events { { c.id, 'b' }, { c.id, 'e' } }));
    }

    ParameterRecorder recorder (host);
    ParameterGesture::setPlainOnce (host["time"], notANumber);
    ParameterGesture::setPlainOnce (nullptr, 1.0f);
    ParameterGesture::setOnce (nullptr, 1.0f);
    EXPECT_TRUE (recorder.values().empty());
    EXPECT_EQ (recorder.count ('b'), 1); // the gesture of the refused value still pairs
    EXPECT_TRUE (recorder.gesturesPaired());
}

TEST (ParameterGesture, MovingHandsTheGestureOverAndBeginEndsTheOpenOneFirst)
{
    GestureHost host;
    ParameterRecorder recorder (host);

    {
        ParameterGesture first (host["a"]);
        ParameterGesture second (std::move (first));
        EXPECT_FALSE (first.isOpen()); // NOLINT (bugprone-use-after-move): the moved-from state is the point
        first.set (0.1f);
        second.set (0.2f);

        // Assigning over an open gesture ends it; a self-move keeps it.
        ParameterGesture third (host["b"]);
        second = std::move (third);
        EXPECT_EQ (second.getParameter(), host["b"]);
        auto& alias = second;
        second = std::move (alias);
        EXPECT_TRUE (second.isOpen());

        // begin ends the held gesture before it opens the next one, and nullptr only ends it.
        second.begin (host["a"]);
        second.begin (nullptr);
        EXPECT_FALSE (second.isOpen());
        second.begin (host["b"]);
    }

    EXPECT_EQ (recorder.values(), (std::vector<float> { 0.2f }));
    EXPECT_EQ (gestureEvents (recorder), (Events { { "a", 'b' }, { "b", 'b' }, { "a", 'e' }, { "b", 'e' },
                                                   { "a", 'b' }, { "a", 'e' }, { "b", 'b' }, { "b", 'e' } }));
    EXPECT_TRUE (recorder.gesturesPaired());
}

TEST (ParameterGesture, OverlappingGesturesAndAStepDuringADrag)
{
    GestureHost host;
    ParameterRecorder recorder (host);

    // Two parameters dragged together (an EQ band's frequency and gain) end in either order.
    auto frequency = std::make_unique<ParameterGesture> (host["a"]);
    ParameterGesture gain (host["b"]);
    frequency->set (0.6f);
    gain.set (0.7f);
    frequency.reset();
    gain.set (0.8f);
    gain.end();
    EXPECT_TRUE (recorder.gesturesPaired());
    EXPECT_EQ (recorder.valuesOutsideGesture(), 0);

    // A wheel step on the dragged parameter joins the drag, which stays open; on another
    // parameter, or with no drag, it is a gesture of its own.
    recorder.clear();
    ParameterGesture drag (host["a"]);
    ParameterGesture::setJoining (drag, *host["a"], 0.3f);
    EXPECT_TRUE (drag.isOpen());
    ParameterGesture::setJoining (drag, *host["b"], 0.4f);
    drag.set (0.35f);
    drag.end();
    ParameterGesture::setJoining (drag, *host["a"], 2.0f);

    EXPECT_EQ (gestureEvents (recorder), (Events { { "a", 'b' }, { "b", 'b' }, { "b", 'e' }, { "a", 'e' },
                                                   { "a", 'b' }, { "a", 'e' } }));
    EXPECT_EQ (recorder.values ("a"), (std::vector<float> { 0.3f, 0.35f, 1.0f }));
    EXPECT_TRUE (recorder.gesturesPaired());
    EXPECT_EQ (recorder.valuesOutsideGesture(), 0);
}

TEST (ParameterGesture, ARightButtonReleaseKeepsTheGestureAnyOtherEndsIt)
{
    GestureHost host;

    struct Case
    {
        bool rightButtonDown, open, handled, openAfter;
    };

    for (const auto c : { Case { true, true, false, true }, Case { true, false, false, false },
                          Case { false, true, true, false }, Case { false, false, true, false } })
    {
        ParameterGesture gesture (c.open ? host["a"] : nullptr);
        bool rightButtonDown = c.rightButtonDown;
        EXPECT_EQ (gesture.endAtRelease (rightButtonDown), c.handled);
        EXPECT_FALSE (rightButtonDown);
        EXPECT_EQ (gesture.isOpen(), c.openAfter);
    }
}

TEST (ParameterGesture, GesturesMadeWhileAnUndoGroupIsCurrentAreOneEntry)
{
    // The group is read when the gesture opens, at construction: two gestures made while the
    // group is current, written and ended after it stopped being current, are one undo entry.
    auto p = std::make_unique<TavrinAudioProcessor>();
    p->prepareToPlay (44100.0, 512);
    p->stopTimer();
    auto& history = p->laneDocument().getUndoHistory();
    auto& tree = p->getParameterTree();
    auto* frequency = tree.getParameter ("eq2Freq");
    auto* gain = tree.getParameter ("eq2Gain");
    ASSERT_TRUE (frequency != nullptr && gain != nullptr);

    history.setCurrentGroup (history.makeGroup());
    auto frequencyGesture = std::make_unique<ParameterGesture> (frequency);
    ParameterGesture gainGesture (gain);
    history.setCurrentGroup (0);

    frequencyGesture->set (0.7f);
    gainGesture.set (0.8f);
    frequencyGesture.reset();
    p->timerCallback();
    gainGesture.end();
    p->timerCallback();

    ASSERT_EQ (history.getNumUndoEntries(), 1);
    EXPECT_EQ (history.getUndoEntry (0)->getNumParameterChanges(), 2);

    // Outside a group each gesture is an entry of its own.
    ParameterGesture::setOnce (frequency, 0.2f);
    ParameterGesture::setOnce (gain, 0.3f);
    p->timerCallback();
    EXPECT_EQ (history.getNumUndoEntries(), 3);
}
