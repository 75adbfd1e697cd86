// The processor's parameter listeners and the undo history's target, on the plug-in's parameters
// owned by a bare host, with the lane document on the model's fakes: wired as the processor wires them.

#include "model/ParameterIds.h"
#include "model/ParameterLookup.h"
#include "processor/HeldProgramSelection.h"
#include "processor/LaneDocument.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterRecording.h"

#include "support/LaneFakes.h"
#include "support/StoryFakes.h"
#include "support/TreeHostProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace vesk;

// The members are built in declaration order. document is declared before recording and is handed
// recording by name. recording takes the edit recorder of document's undo history, which exists
// only once document is built, so recording has to come last.
struct RecordingFixture
{
    RecordingFixture()
    {
        // The fake lane target is pointed at the same lock the document is given, so both sides
        // share one lock.
        laneTarget.laneLock = &laneLock;
        // Listening starts only after every member exists, so the first parameter change any test
        // makes is already seen by the value cache and the change count.
        recording.startListening();
    }

    // The id must be one the layout creates, because the lookup's result is dereferenced.
    juce::RangedAudioParameter& parameter (ParamId id) { return *findParameter (host.tree, id); }

    test::TreeHostProcessor host { createParameterLayout() };
    test::FakeLaneTarget laneTarget;
    test::FakeStoryTarget storyTarget;
    SpinLock laneLock, storyLock;
    HeldProgramSelection held;
    LaneDocument document { laneTarget, storyTarget, laneLock, storyLock, recording };
    ParameterRecording recording { host.tree, held, document.undoHistory.getEditRecorder() };
};

TEST (ParameterRecording, UndoAndRedoSetAGesturesValuesWithoutRecordingThemAgain)
{
    RecordingFixture f;
    auto& mix = f.parameter (ParamId::mix);
    auto& history = f.document.undoHistory;
    // This set happens outside any gesture, so it is not an edit on its own. It is the value the
    // gesture below starts from.
    mix.setValueNotifyingHost (0.2f);

    // The gesture passes through 0.4, but only its start value (0.2) and end value (0.7) reach the
    // single pending edit.
    mix.beginChangeGesture();
    mix.setValueNotifyingHost (0.4f);
    mix.setValueNotifyingHost (0.7f);
    mix.endChangeGesture();
    ASSERT_EQ (history.getEditRecorder().getNumPendingEdits(), 1);
    EXPECT_NEAR (history.getEditRecorder().getPendingEdits()[0].oldValue, 0.2f, 1.0e-6f);
    EXPECT_NEAR (history.getEditRecorder().getPendingEdits()[0].newValue, 0.7f, 1.0e-6f) << "the end value is the cache's";

    // Undo puts back the start value in the parameter and in the recording's value cache alike, so
    // the two stay in step.
    history.undo();
    EXPECT_NEAR (mix.getValue(), 0.2f, 1.0e-6f);
    EXPECT_NEAR (f.recording.getValueCache().get (mix.getParameterIndex()), 0.2f, 1.0e-6f);
    history.redo();
    EXPECT_NEAR (mix.getValue(), 0.7f, 1.0e-6f);

    // After undo and redo there is nothing pending, yet the edit is back on the undo side with
    // nothing left to redo.
    EXPECT_EQ (history.getEditRecorder().getNumPendingEdits(), 0) << "undo's and redo's own gestures are not recorded";
    EXPECT_FALSE (history.isUndoEmpty());
    EXPECT_TRUE (history.isRedoEmpty());
}

TEST (ParameterRecording, HistoryValuesOutsideTheParametersOrNotFinite)
{
    RecordingFixture f;
    auto& mix = f.parameter (ParamId::mix);
    const int mixIndex = mix.getParameterIndex();
    const int count = f.host.getParameters().size();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* what;
        int index;
        float value;
        bool applied;
        float expected; // mix's normalised value afterwards
    };

    // Each case runs on the state the previous one left. The rejected indices (-1, count and count
    // + 1000) return false and leave mix at the 0.25 set by the first case. NaN and infinity are
    // still applied, but they set 0.
    const Case cases[] = {
        { "a value in range", mixIndex, 0.25f, true, 0.25f },
        { "no parameter below the list", -1, 0.75f, false, 0.25f },
        { "no parameter past the list", count, 0.75f, false, 0.25f },
        { "far past the list", count + 1000, 0.75f, false, 0.25f },
        { "NaN sets 0", mixIndex, nan, true, 0.0f },
        { "back in range", mixIndex, 0.5f, true, 0.5f },
        { "infinity sets 0", mixIndex, inf, true, 0.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (f.recording.applyParameterFromHistory (c.index, c.value), c.applied) << c.what;
        EXPECT_NEAR (mix.getValue(), c.expected, 1.0e-6f) << c.what;
        EXPECT_NEAR (f.recording.getValueCache().get (mixIndex), c.expected, 1.0e-6f) << c.what;
    }
}

TEST (ParameterRecording, EveryParameterIsCountedAndCached)
{
    RecordingFixture f;
    const auto& params = f.host.getParameters();
    ASSERT_EQ (params.size(), numParameterIds);
    ASSERT_EQ (f.recording.getValueCache().count, params.size());

    // Every parameter is moved once by setValueNotifyingHost, with no gesture around the change.
    for (int i = 0; i < params.size(); ++i)
    {
        // The far end of the range changes the plain value of every kind (float, choice, switch).
        const float to = params[i]->getValue() < 0.5f ? 1.0f : 0.0f;
        // Each change must raise the change count by exactly one, so it is read just before the
        // change.
        const auto before = f.recording.changeCount();
        params[i]->setValueNotifyingHost (to);

        EXPECT_EQ (f.recording.changeCount(), before + 1) << params[i]->getName (64);
        // The cache slot is indexed by the parameter's place in the host's list, so slot i must
        // hold exactly the value just set.
        EXPECT_EQ (f.recording.getValueCache().get (i), params[i]->getValue()) << params[i]->getName (64);
    }

    EXPECT_EQ (f.document.undoHistory.getEditRecorder().getNumPendingEdits(), 0) << "changes without a gesture are not edits";
}

} // namespace
