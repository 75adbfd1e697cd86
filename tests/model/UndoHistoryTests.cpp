/*
 * Tests the undo history: its capped undo and redo stacks, how parameter gestures queued by an
 * edit recorder turn into entries, curve snapshots that capture and restore every lane with the
 * tilt and curve parameters, and resetting one lane to a stored loaded snapshot. Unit tests run
 * against a StoryFixture that joins a lane model, the history, a story board and fake targets; the
 * fakes record uploads, parameter writes and the values that undo applies. The processor tests
 * build a real TavrinAudioProcessor, drive its parameters with gestures and call timerCallback to
 * move queued edits into the history. Undo and pushUndoSnapshot flush pending parameter edits
 * before acting, so entries keep the order in which the edits happened.
 */
#include "processor/TavrinAudioProcessor.h"
#include "support/ProcessorAccess.h"
#include "support/StoryFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

using vesk::test::ProcessorAccess;

namespace vesk::test
{

namespace
{
// Each test builds its own fixture, so no history, lane or recorded call carries over from another
// test.
std::unique_ptr<StoryFixture> makeFixture() { return std::make_unique<StoryFixture>(); }

// Tests fill whole lanes with one value, so index 20 stands for the whole feedback lane.
float feedbackValue (StoryFixture& f) { return f.model.laneTable (Lane::feedback)[20]; }
} // namespace

//==============================================================================
// Stacks

TEST (UndoHistory, KeepsTheNewest64CurveEdits)
{
    auto f = makeFixture();

    // Seventy edits, each preceded by a snapshot of the state it will overwrite. With a cap of 64,
    // the entries taken before edits 1 to 6 are dropped. The oldest kept entry holds the state
    // before edit 7, which is 0.06.
    for (int k = 1; k <= 70; ++k)
    {
        // The snapshot is taken before the edit, so the entry holds the curves that undo must
        // bring back.
        f->history.pushUndoSnapshot();
        f->fillLane (Lane::feedback, (float) k / 100.0f);
    }

    // 70 pushes against a cap of 64 leave exactly 64 entries.
    EXPECT_EQ (f->history.getNumUndoEntries(), 64);
    EXPECT_FLOAT_EQ (feedbackValue (*f), 0.70f);

    // Each undo moves one entry to the redo stack, so 64 undos empty undo and fill redo with 64.
    for (int i = 0; i < 64; ++i)
        f->history.undo();

    // The state before the seventh edit, i.e. after the sixth.
    EXPECT_FLOAT_EQ (feedbackValue (*f), 0.06f);
    EXPECT_TRUE (f->history.isUndoEmpty());
    EXPECT_EQ (f->history.getNumRedoEntries(), 64);

    // Undo on an empty stack changes neither the curves nor the redo stack.
    f->history.undo(); // nothing left
    EXPECT_FLOAT_EQ (feedbackValue (*f), 0.06f);
    EXPECT_EQ (f->history.getNumRedoEntries(), 64);

    // Redo walks forward again without dropping anything.
    for (int i = 0; i < 64; ++i)
        f->history.redo();

    // The final 0.70 state was never pushed as a snapshot. Redo can return to it only because the
    // first undo stored the current curves on the redo stack.
    EXPECT_FLOAT_EQ (feedbackValue (*f), 0.70f);
    EXPECT_EQ (f->history.getNumUndoEntries(), 64);
    EXPECT_TRUE (f->history.isRedoEmpty());
}

// Any new entry, whether a snapshot or a flushed parameter change, clears the redo stack.
TEST (UndoHistory, ANewEntryEmptiesRedo)
{
    auto f = makeFixture();
    f->history.pushUndoSnapshot();
    f->fillLane (Lane::feedback, 0.3f);
    f->history.pushUndoSnapshot();
    f->fillLane (Lane::feedback, 0.4f);

    // Undo brings back the 0.3 fill and leaves exactly one entry to redo.
    f->history.undo();
    EXPECT_FLOAT_EQ (feedbackValue (*f), 0.3f);
    ASSERT_EQ (f->history.getNumRedoEntries(), 1);

    // A parameter change arriving through the queue counts as a new entry too.
    f->recordGesture (4, 0.1f, 0.2f);
    // Undo first flushes the queued change from 0.1 to 0.2 on index 4 as a new entry, which clears
    // redo. It then undoes that entry, applying its old value 0.1. Redo holds one entry again, but
    // now it is the parameter change.
    f->history.undo(); // flushes first: the parameter entry is undone, redo was emptied
    EXPECT_EQ (f->history.getNumRedoEntries(), 1);
    ASSERT_EQ (f->undoTarget.applied.size(), 1u);
    EXPECT_EQ (f->undoTarget.applied[0], std::make_pair (4, 0.1f));
    // Only the parameter entry was undone, so the lane keeps its 0.3 fill.
    EXPECT_FLOAT_EQ (feedbackValue (*f), 0.3f);

    // Redo of a parameter entry applies its new value through the undo target.
    f->history.redo();
    ASSERT_EQ (f->undoTarget.applied.size(), 2u);
    EXPECT_EQ (f->undoTarget.applied[1], std::make_pair (4, 0.2f));

    // A fresh snapshot empties redo, so the following redo applies nothing and the applied list
    // stays at two.
    f->history.pushUndoSnapshot();
    EXPECT_TRUE (f->history.isRedoEmpty());
    f->history.redo();
    EXPECT_EQ (f->undoTarget.applied.size(), 2u);
}

// Two gestures are queued before the snapshot. Flushing them first puts both parameter entries
// below the snapshot entry, oldest at index 0.
TEST (UndoHistory, PushUndoSnapshotFlushesParameterEditsFirst)
{
    auto f = makeFixture();
    f->recordGesture (2, 0.2f, 0.6f);
    f->recordGesture (7, 1.0f, 0.0f);
    f->history.pushUndoSnapshot();

    ASSERT_EQ (f->history.getNumUndoEntries(), 3);
    // Entry 0 is the gesture recorded first, so getUndoEntry counts from the oldest entry.
    EXPECT_EQ (f->history.getUndoEntry (0)->kind, UndoEntry::parameterEntry);
    EXPECT_EQ (f->history.getUndoEntry (0)->parameterIndex, 2);
    EXPECT_FLOAT_EQ (f->history.getUndoEntry (0)->newValue, 0.6f);
    EXPECT_EQ (f->history.getUndoEntry (1)->parameterIndex, 7);
    // A snapshot entry carries -1 as its parameter index.
    EXPECT_EQ (f->history.getUndoEntry (2)->kind, UndoEntry::snapshotEntry);
    EXPECT_EQ (f->history.getUndoEntry (2)->parameterIndex, -1);
    // An index past the newest entry yields nullptr.
    EXPECT_EQ (f->history.getUndoEntry (3), nullptr);
}

//==============================================================================
// Snapshots

TEST (CurveSnapshot, CaptureRestoreRoundTripsEveryLaneAndFlag)
{
    // Sets up a drawn Pan lane, a Level lane with a morph target, a generator on Mod with 4
    // cycles, nodes mode on Width and curve at 2.0, so the capture holds every kind of state.
    auto f = makeFixture();
    f->fillLane (Lane::pan, 0.1f);
    f->fillLane (Lane::level, 0.7f);
    f->model.captureMorphTarget (Lane::level);
    f->model.setLaneGenerator (Lane::mod, 4, 0.3f);
    f->model.setNodesMode (Lane::width, true);
    f->target.setParameter (ParamId::curve, 2.0f);

    CurveSnapshot saved;
    f->history.captureCurveSnapshot (saved);
    // The drawn flags are kept in storage order, so drawnSlotOfLane maps a lane to its slot rather
    // than using toIndex.
    EXPECT_EQ (saved.drawn[(size_t) CurveSnapshot::drawnSlotOfLane (Lane::pan)], 1);
    EXPECT_EQ (saved.drawn[2], 1); // Level sits before Pan in storage order
    EXPECT_EQ (saved.hasMorphTarget[(size_t) toIndex (Lane::level)], 1);
    EXPECT_EQ (saved.generators[(size_t) toIndex (Lane::mod)].active, 1);
    EXPECT_FLOAT_EQ (saved.curve, 2.0f);

    // Undoes each part of the setup by hand, so the restore has to bring every one back.
    f->model.resetLane (Lane::pan);
    f->model.clearMorphTarget (Lane::level);
    f->model.detachLaneGenerator (Lane::mod);
    f->model.setNodesMode (Lane::width, false);
    f->target.setParameter (ParamId::curve, 1.0f);
    // The version is taken here so the test can show that a restore bumps it.
    const int version = f->model.getCurveVersion();
    // Clears the fake's records so the upload counts below come from the restore alone.
    f->target.clearRecords();

    f->history.restoreCurveSnapshot (saved);

    CurveSnapshot again;
    f->history.captureCurveSnapshot (again);
    EXPECT_EQ (again.panLive, saved.panLive);
    EXPECT_EQ (again.levelMorphTarget, saved.levelMorphTarget);
    EXPECT_EQ (again.drawn, saved.drawn);
    EXPECT_EQ (again.hasMorphTarget, saved.hasMorphTarget);
    EXPECT_EQ (again.generators[(size_t) toIndex (Lane::mod)].cycles, 4);
    EXPECT_EQ (again.generators[(size_t) toIndex (Lane::mod)].active, 1);
    EXPECT_EQ (again.nodes[(size_t) toIndex (Lane::width)].nodesMode, 1);
    EXPECT_FLOAT_EQ (again.curve, 2.0f);
    // Restore changes the curve version.
    EXPECT_NE (f->model.getCurveVersion(), version);

    // Drawn lanes are uploaded, the others detached (Speed with a reset request).
    EXPECT_EQ (f->target.uploadsOfLane (Lane::pan), 1);
    // Each drawn lane is uploaded exactly once. Shimmer was never drawn, so it is detached instead
    // of uploaded.
    EXPECT_EQ (f->target.uploadsOfLane (Lane::level), 1);
    EXPECT_EQ (f->target.uploadsOfLane (Lane::shimmer), 0);
    EXPECT_NE (std::find (f->target.clearedLanes.begin(), f->target.clearedLanes.end(), Lane::shimmer), f->target.clearedLanes.end());
    EXPECT_EQ (f->target.speedResets, 1);
    EXPECT_FALSE (f->target.delay2048.empty());
    // The dirty flags read zero, so the restore has already published the lanes it wrote and does
    // not leave them for a later flush.
    EXPECT_EQ (f->model.getState().delay.dirty.load(), 0);
    EXPECT_EQ (f->model.getState().curves (Lane::pan).dirty.load(), 0);
}

// Restore clamps values into range and replaces non-finite ones before anything reaches the model
// or the engines.
TEST (CurveSnapshot, RestoreMakesNonFiniteValuesSafe)
{
    auto f = makeFixture();
    CurveSnapshot s;
    f->history.captureCurveSnapshot (s);
    // Corrupts a valid capture: NaN and infinity in feedback, a negative delay value, 99 nodes on
    // Pan, a NaN node position and a NaN generator depth.
    s.feedbackLive[3] = std::numeric_limits<float>::quiet_NaN();
    s.feedbackLive[4] = std::numeric_limits<float>::infinity();
    s.delayLive[5] = -3.0f;
    s.nodes[(size_t) toIndex (Lane::pan)].count = 99;
    s.nodes[(size_t) toIndex (Lane::pan)].nodes[0].x = std::numeric_limits<float>::quiet_NaN();
    s.generators[(size_t) toIndex (Lane::mod)].depth = std::numeric_limits<float>::quiet_NaN();
    // Marks storage slot 1 as drawn so the restore uploads that lane. The final loop reads the
    // feedback lane's last upload.
    s.drawn[1] = 1;

    f->history.restoreCurveSnapshot (s);

    // NaN becomes 0 and +infinity becomes 1, so values are clamped to the 0 to 1 range.
    EXPECT_EQ (f->model.laneTable (Lane::feedback)[3], 0.0f);
    EXPECT_EQ (f->model.laneTable (Lane::feedback)[4], 1.0f);
    EXPECT_EQ (f->model.getState().delay.live[5], 0.0f);
    // A node count above the limit is cut to maxCurveNodes.
    EXPECT_EQ (f->model.getState().nodeCurve (Lane::pan).count, maxCurveNodes);
    EXPECT_TRUE (std::isfinite (f->model.getState().nodeCurve (Lane::pan).nodes[0].x));
    EXPECT_EQ (f->model.getState().generator (Lane::mod).depth, 0.0f);

    for (float v : f->target.lastUploadOfLane (Lane::feedback)->values)
        ASSERT_TRUE (std::isfinite (v));
}

// copyLaneFromSnapshot copies one lane's fields from b into a and leaves every other field as it
// was.
TEST (CurveSnapshot, CopyLaneMovesOnlyThatLane)
{
    // Default-constructed snapshots start at zero, as the checks on a's untouched fields rely on.
    CurveSnapshot a, b;
    b.panLive.fill (0.2f);
    b.drawn[(size_t) CurveSnapshot::drawnSlotOfLane (Lane::pan)] = 1;
    b.feedbackLive.fill (0.9f);
    b.delayLive.fill (0.4f);
    b.delayRight.fill (0.6f);
    b.split = 1;
    b.tilt = 0.5f;
    b.curve = 3.0f;
    b.generatorSide = 1;

    copyLaneFromSnapshot (a, b, Lane::pan);
    EXPECT_EQ (a.panLive[0], 0.2f);
    // Slot 3 is Pan's drawn slot.
    EXPECT_EQ (a.drawn[3], 1);
    EXPECT_EQ (a.feedbackLive[0], 0.0f);
    // Copying Pan does not carry split, which belongs to the Delay lane.
    EXPECT_EQ (a.split, 0);

    // Delay's copy also brings the right channel, split, tilt, curve and generatorSide, all of
    // which belong to that lane.
    copyLaneFromSnapshot (a, b, Lane::delay);
    EXPECT_EQ (a.delayLive[0], 0.4f);
    EXPECT_EQ (a.delayRight[0], 0.6f);
    EXPECT_EQ (a.split, 1);
    EXPECT_EQ (a.tilt, 0.5f);
    EXPECT_EQ (a.curve, 3.0f);
    EXPECT_EQ (a.generatorSide, 1);
    EXPECT_EQ (a.feedbackLive[0], 0.0f);
}

// Restore puts split back while the story is stopped. While it plays, the Delay lane stays joined
// whatever the snapshot holds.
TEST (CurveSnapshot, RestoreKeepsTheDelayLaneJoinedWhileTheStoryPlays)
{
    auto f = makeFixture();
    f->model.setDelaySplit (true);
    f->history.pushUndoSnapshot(); // split
    f->model.setDelaySplit (false);

    f->history.undo();
    EXPECT_TRUE (f->model.isDelaySplit());
    f->history.redo();
    EXPECT_FALSE (f->model.isDelaySplit());

    // With the story playing, the undo that would split the lane again leaves it joined.
    f->board.setPlaying (true);
    f->history.undo();
    EXPECT_FALSE (f->model.isDelaySplit());
}

// A snapshot remembers which step was being edited. It gives that step back only if the story has
// not changed since.
TEST (CurveSnapshot, EditedStepSurvivesOnlyTheSameStoryVersion)
{
    auto f = makeFixture();
    // Two flat steps make step index 1 valid for beginStepEdit.
    f->addFlatStep (0.2f, 0.3f);
    f->addFlatStep (0.8f, 0.4f);
    f->board.beginStepEdit (1);
    f->history.pushUndoSnapshot(); // remembers edited step 1

    f->board.clearEditedStep();
    f->history.undo();
    // The story is unchanged, so undo restores edited step 1.
    EXPECT_EQ (f->board.editedStep.load(), 1);

    f->history.redo();
    f->board.clearEditedStep();
    // Moving a step creates a new story version, so the snapshot's edited step no longer applies.
    f->board.moveStep (0, 1); // a new story version
    f->history.undo();
    EXPECT_EQ (f->board.editedStep.load(), -1);
}

//==============================================================================
// Reset lane

TEST (ResetLane, ReturnsToTheLoadedLaneOrTheDefault)
{
    // With no loaded snapshot stored, reset sets Pan to the built-in 0.5 and marks it undrawn.
    auto f = makeFixture();
    f->history.resetLane (Lane::pan); // nothing stored: the built-in default
    EXPECT_EQ (f->model.laneTable (Lane::pan)[0], 0.5f);
    EXPECT_FALSE (f->model.isLaneDrawn (Lane::pan));

    f->fillLane (Lane::pan, 0.2f);
    f->fillLane (Lane::width, 0.3f);
    // Stores the current curves, Pan at 0.2 and Width at 0.3, as the state that resetLane returns
    // to.
    f->history.storeLoadedSnapshot();
    EXPECT_TRUE (f->history.hasLoadedSnapshot());

    f->fillLane (Lane::pan, 0.9f);
    f->fillLane (Lane::width, 0.8f);
    f->history.resetLane (Lane::pan);
    EXPECT_EQ (f->model.laneTable (Lane::pan)[64], 0.2f);
    // Only Pan is reset; Width keeps its later 0.8.
    EXPECT_EQ (f->model.laneTable (Lane::width)[64], 0.8f);
}

// Resetting Delay also brings back the tilt, curve and split values stored with it, and leaves
// other lanes alone.
TEST (ResetLane, DelayRestoresTiltCurveAndSplit)
{
    auto f = makeFixture();
    f->fillLane (Lane::delay, 0.35f);
    f->target.setParameter (ParamId::tilt, 0.25f);
    f->target.setParameter (ParamId::curve, 2.0f);
    // Split is written straight into the state, so the stored snapshot holds it as 1.
    f->model.getState().delay.split = 1;
    f->history.storeLoadedSnapshot();

    f->model.getState().delay.split = 0;
    f->target.setParameter (ParamId::tilt, 0.0f);
    f->target.setParameter (ParamId::curve, 1.0f);
    f->fillLane (Lane::delay, 0.9f);
    f->fillLane (Lane::pan, 0.1f);

    f->history.resetLane (Lane::delay);
    EXPECT_EQ (f->model.getState().delay.live[10], 0.35f);
    EXPECT_EQ (f->target.parameter (ParamId::tilt), 0.25f);
    EXPECT_EQ (f->target.parameter (ParamId::curve), 2.0f);
    EXPECT_TRUE (f->model.isDelaySplit());
    EXPECT_EQ (f->model.laneTable (Lane::pan)[10], 0.1f);
}

//==============================================================================
// Wired into the processor: gestures, the timer's flush, parameters and curves together

namespace
{
// Looks a parameter up by its ID in the processor's tree; the tests assert it exists before using
// it.
juce::AudioProcessorParameter* parameterOf (TavrinAudioProcessor& p, const char* id)
{
    return p.getParameterTree().getParameter (id);
}

int indexOf (TavrinAudioProcessor& p, const char* id)
{
    // The parameter's index, which the history stores in its parameter entries.
    return parameterOf (p, id)->getParameterIndex();
}

/** A knob drag as the editor's attachments do it: begin, a few moves, end. */
void drag (juce::AudioProcessorParameter& param, std::initializer_list<float> values)
{
    // Each value set between begin and end is part of one gesture. An empty list gives a gesture
    // with no change, like a click.
    param.beginChangeGesture();

    for (float v : values)
        param.setValueNotifyingHost (v);

    param.endChangeGesture();
}
} // namespace

TEST (UndoProcessor, AGestureIsOneEntryAndAClickWithoutChangeNone)
{
    // The processor tests call timerCallback directly and need to be on the message thread.
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    auto p = std::make_unique<TavrinAudioProcessor>();
    p->prepareToPlay (44100.0, 512);
    auto* mix = parameterOf (*p, "mix");
    ASSERT_NE (mix, nullptr);
    // Set outside any gesture, so no edit is queued; 0.2 becomes the old value of the next drag.
    mix->setValueNotifyingHost (0.2f);

    drag (*mix, { 0.3f, 0.45f, 0.6f });
    drag (*mix, {}); // a click
    // The drag from 0.2 to 0.6 is one pending edit. The click changed nothing and adds none.
    EXPECT_EQ (p->laneDocument().getUndoHistory().getEditRecorder().getNumPendingEdits(), 1);

    // The timer tick flushes the pending edits into the history.
    p->timerCallback();
    EXPECT_EQ (p->laneDocument().getUndoHistory().getEditRecorder().getNumPendingEdits(), 0);
    ASSERT_EQ (p->laneDocument().getUndoHistory().getNumUndoEntries(), 1);
    const auto* e = p->laneDocument().getUndoHistory().getUndoEntry (0);
    EXPECT_EQ (e->kind, UndoEntry::parameterEntry);
    EXPECT_EQ (e->parameterIndex, indexOf (*p, "mix"));
    // The entry keeps the value from when the gesture began and the last value set inside it.
    EXPECT_FLOAT_EQ (e->oldValue, 0.2f);
    EXPECT_FLOAT_EQ (e->newValue, 0.6f);

    // Undo sets the old value inside a gesture that records nothing; redo brings the new one.
    p->laneDocument().getUndoHistory().undo();
    EXPECT_FLOAT_EQ (mix->getValue(), 0.2f);
    EXPECT_TRUE (p->laneDocument().getUndoHistory().isUndoEmpty());
    EXPECT_EQ (p->laneDocument().getUndoHistory().getEditRecorder().getNumPendingEdits(), 0);
    p->laneDocument().getUndoHistory().redo();
    EXPECT_FLOAT_EQ (mix->getValue(), 0.6f);
    EXPECT_TRUE (p->laneDocument().getUndoHistory().isRedoEmpty());
    EXPECT_EQ (p->laneDocument().getUndoHistory().getNumUndoEntries(), 1);
}

// Checks that no gesture is lost when many end before one flush and one ends on another thread,
// with and without the timer running.
TEST (UndoProcessor, EveryGestureBetweenTwoFlushesIsKeptWhateverItsThread)
{
    // More gestures end within one timer tick than a fixed queue would hold (a reset of the whole
    // motion matrix ends 21 at once), and one ends on another thread.
    struct Case
    {
        const char* name;
        bool prepared; // a plug-in never activated has no timer: undo flushes first
    };

    for (const auto& c : { Case { "between two ticks", true }, Case { "while never activated", false } })
    {
        SCOPED_TRACE (c.name);
        auto p = std::make_unique<TavrinAudioProcessor>();

        if (c.prepared)
            p->prepareToPlay (44100.0, 512);

        auto* mix = parameterOf (*p, "mix");
        auto* feedback = parameterOf (*p, "feedback");
        // Baseline 0 for mix, which the last undo must bring back.
        mix->setValueNotifyingHost (0.0f);
        const auto feedbackBefore = feedback->getValue();
        // Forty one-step drags set mix to 1/40, 2/40 and so on up to 40/40 = 1.0.
        constexpr int drags = 40;

        for (int i = 1; i <= drags; ++i)
            drag (*mix, { (float) i / (float) drags });

        // The feedback gesture runs on another thread and is joined before any flush, so its edit
        // is still pending.
        std::thread ([feedback]
                     { drag (*feedback, { 0.5f }); })
            .join();

        // Without prepareToPlay nothing flushes here, and the first undo has to flush by itself.
        if (c.prepared)
            p->timerCallback();

        auto& history = p->laneDocument().getUndoHistory();
        // The feedback drag ended last, so it is the newest entry and the first undo reverts it
        // while mix stays at 40/40.
        history.undo();
        EXPECT_FLOAT_EQ (feedback->getValue(), feedbackBefore);
        EXPECT_FLOAT_EQ (mix->getValue(), 1.0f);

        // Each drag comes back in turn, the first one last.
        for (int i = drags - 1; i >= 0; --i)
        {
            // For i = 39 the undo reverts drag 40 and mix reads 39/40. For i = 0 it reverts drag 1
            // and mix is back at the baseline 0.
            history.undo();
            ASSERT_FLOAT_EQ (mix->getValue(), (float) i / (float) drags) << "undo " << drags - i;
        }

        // Exactly 41 entries existed: 40 mix drags and one feedback drag.
        EXPECT_TRUE (history.isUndoEmpty());
    }
}

TEST (UndoProcessor, GesturesOfOneGroupAreOneEntry)
{
    // Two parameters whose gestures begin while one group is current: one entry, whichever order
    // their gestures end in and whenever the timer flushes; undo puts both back, redo both forward.
    auto p = std::make_unique<TavrinAudioProcessor>();
    p->prepareToPlay (44100.0, 512);
    // With the timer stopped, flushes happen only at the explicit timerCallback calls.
    p->stopTimer();
    auto& history = p->laneDocument().getUndoHistory();
    auto* freq = parameterOf (*p, "eq2Freq");
    auto* gain = parameterOf (*p, "eq2Gain");
    auto* mix = parameterOf (*p, "mix");
    ASSERT_TRUE (freq != nullptr && gain != nullptr && mix != nullptr);
    const float freqBefore = freq->getValue(), gainBefore = gain->getValue();

    // A gesture joins the group that is current when it begins. The group is cleared before any
    // value changes, and the changes still join it.
    history.setCurrentGroup (history.makeGroup());
    freq->beginChangeGesture();
    gain->beginChangeGesture();
    history.setCurrentGroup (0);

    freq->setValueNotifyingHost (0.7f);
    gain->setValueNotifyingHost (0.8f);
    freq->endChangeGesture();
    // The frequency's entry is already in the history when the gain gesture ends. The gain change
    // still merges into it.
    p->timerCallback(); // the frequency's change reaches the history before the gain's
    gain->endChangeGesture();
    p->timerCallback();

    ASSERT_EQ (history.getNumUndoEntries(), 1);
    EXPECT_EQ (history.getUndoEntry (0)->getNumParameterChanges(), 2);

    p->laneDocument().getUndoHistory().undo();
    EXPECT_FLOAT_EQ (freq->getValue(), freqBefore);
    EXPECT_FLOAT_EQ (gain->getValue(), gainBefore);
    EXPECT_TRUE (p->laneDocument().getUndoHistory().isUndoEmpty());
    p->laneDocument().getUndoHistory().redo();
    EXPECT_NEAR (freq->getValue(), 0.7f, 1.0e-4f); // snapped to the parameter's range
    EXPECT_NEAR (gain->getValue(), 0.8f, 1.0e-4f);

    // Gestures outside a group, or in another group, stay entries of their own, and so does a
    // gesture of the same group once another entry came between.
    drag (*mix, { 0.3f });
    drag (*mix, { 0.4f });
    history.setCurrentGroup (history.makeGroup());
    freq->beginChangeGesture();
    history.setCurrentGroup (0);
    freq->setValueNotifyingHost (0.2f);
    freq->endChangeGesture();
    p->timerCallback();
    EXPECT_EQ (history.getNumUndoEntries(), 4);

    // A knob's gesture and undo right after it work as without groups.
    drag (*mix, { 0.9f });
    p->laneDocument().getUndoHistory().undo();
    EXPECT_FLOAT_EQ (mix->getValue(), 0.4f);
}

TEST (UndoHistory, GroupedChangesMergeIntoTheNewestEntryOnly)
{
    auto f = makeFixture();
    const auto group = f->history.makeGroup();
    // pushParameterEdit takes index, old value, new value and an optional group. Edits of one
    // group merge while their entry is the newest.
    f->history.pushParameterEdit (3, 0.1f, 0.2f, group);
    f->history.pushParameterEdit (5, 0.5f, 0.6f, group);
    // A repeated index keeps the old value from its first change and takes the latest new value:
    // 0.1 becomes 0.25.
    f->history.pushParameterEdit (3, 0.2f, 0.25f, group); // seen again: keeps its first old value
    ASSERT_EQ (f->history.getNumUndoEntries(), 1);

    const auto* e = f->history.getUndoEntry (0);
    ASSERT_EQ (e->getNumParameterChanges(), 2);
    EXPECT_EQ (e->getParameterChange (0).parameterIndex, 3);
    EXPECT_FLOAT_EQ (e->getParameterChange (0).oldValue, 0.1f);
    EXPECT_FLOAT_EQ (e->getParameterChange (0).newValue, 0.25f);
    EXPECT_EQ (e->getParameterChange (1).parameterIndex, 5);
    // Asking for a change past the entry's count gives parameter index -1.
    EXPECT_EQ (e->getParameterChange (2).parameterIndex, -1);

    // Undo applies the old values newest first, redo the new ones in order.
    f->history.undo();
    ASSERT_EQ (f->undoTarget.applied.size(), 2u);
    // Undo applies old values newest change first: 5 back to 0.5, then 3 back to 0.1.
    EXPECT_EQ (f->undoTarget.applied[0], std::make_pair (5, 0.5f));
    EXPECT_EQ (f->undoTarget.applied[1], std::make_pair (3, 0.1f));
    f->history.redo();
    ASSERT_EQ (f->undoTarget.applied.size(), 4u);
    EXPECT_EQ (f->undoTarget.applied[2], std::make_pair (3, 0.25f));
    EXPECT_EQ (f->undoTarget.applied[3], std::make_pair (5, 0.6f));

    // A snapshot ends the merging; ungrouped changes never merge.
    f->history.pushUndoSnapshot();
    // The snapshot is now newest, so this grouped edit starts a new entry, and the two ungrouped
    // edits each add one: 1 + 1 + 1 + 2 = 5.
    f->history.pushParameterEdit (5, 0.6f, 0.7f, group);
    f->history.pushParameterEdit (6, 0.0f, 1.0f);
    f->history.pushParameterEdit (6, 1.0f, 0.0f);
    EXPECT_EQ (f->history.getNumUndoEntries(), 5);
}

TEST (UndoProcessor, UndoRightAfterADragFlushesFirstAndRestoresCurvesAndParameters)
{
    // No prepareToPlay, so no timer tick flushes the drag; only undo can.
    auto p = std::make_unique<TavrinAudioProcessor>();
    auto* feedback = parameterOf (*p, "feedback");
    ASSERT_NE (feedback, nullptr);
    const float feedbackBefore = feedback->getValue();
    const float panBefore = p->laneDocument().getLaneModel().laneTable (Lane::pan)[40];

    p->laneDocument().getUndoHistory().pushUndoSnapshot();
    // A whole lane table of 128 values set to one level.
    float t[128];
    std::fill (t, t + 128, 0.05f);
    p->laneDocument().getLaneModel().setLaneTable (Lane::pan, t);
    // The target is picked on the far side of 0.5 from the current value, so the drag always
    // changes the parameter.
    drag (*feedback, { feedbackBefore < 0.5f ? 0.9f : 0.1f });

    p->laneDocument().getUndoHistory().undo(); // within the same tick: the queued drag is undone first
    EXPECT_FLOAT_EQ (feedback->getValue(), feedbackBefore);
    EXPECT_EQ (p->laneDocument().getLaneModel().laneTable (Lane::pan)[40], 0.05f);

    // The second undo reverts the snapshot taken before the Pan edit.
    p->laneDocument().getUndoHistory().undo();
    EXPECT_EQ (p->laneDocument().getLaneModel().laneTable (Lane::pan)[40], panBefore);
    // Both undone entries, the drag and the snapshot, wait on the redo stack.
    EXPECT_EQ (p->laneDocument().getUndoHistory().getNumRedoEntries(), 2);

    // A new edit after undo empties the redo stack.
    drag (*feedback, { 0.33f });
    p->timerCallback();
    EXPECT_TRUE (p->laneDocument().getUndoHistory().isRedoEmpty());
}

// Loading a program stores what resetLane returns to. Pan and Delay are reset separately to the
// program's lanes and tilt.
TEST (UndoProcessor, ResetLaneReturnsToTheProgramAsLoaded)
{
    auto p = std::make_unique<TavrinAudioProcessor>();
    int program = -1;

    // Takes the first program with both Pan and Delay drawn; the loop stops once one is found.
    for (int i = 0; i < p->getNumPrograms() && program < 0; ++i)
    {
        p->setCurrentProgram (i);

        if (p->laneDocument().getLaneModel().isLaneDrawn (vesk::Lane::pan) && p->laneDocument().getLaneModel().isLaneDrawn (vesk::Lane::delay))
            program = i;
    }

    ASSERT_GE (program, 0);
    const LaneTable loadedPan = p->laneDocument().getLaneModel().getState().curves (Lane::pan).live;
    const LaneTable loadedDelay = p->laneDocument().getLaneModel().getState().delay.live;
    auto* tilt = parameterOf (*p, "tilt");
    const float loadedTilt = tilt->getValue();

    float t[128];
    std::fill (t, t + 128, 0.95f);
    p->laneDocument().getLaneModel().setLaneTable (Lane::pan, t);
    p->laneDocument().getLaneModel().setLaneTable (Lane::feedback, t);
    p->laneDocument().getLaneModel().setLaneTable (Lane::delay, t);
    // Moves tilt to the far side of 0.5, so only a reset can bring the loaded value back.
    tilt->setValueNotifyingHost (loadedTilt < 0.5f ? 0.9f : 0.1f);

    p->laneDocument().getUndoHistory().resetLane (Lane::pan);
    EXPECT_EQ (p->laneDocument().getLaneModel().getState().curves (Lane::pan).live, loadedPan);
    // Resetting Pan leaves the edited Feedback lane as it is.
    EXPECT_EQ (p->laneDocument().getLaneModel().laneTable (Lane::feedback)[3], 0.95f);

    p->laneDocument().getUndoHistory().resetLane (Lane::delay);
    EXPECT_EQ (p->laneDocument().getLaneModel().getState().delay.live, loadedDelay);
    // The Delay reset also restores tilt, as stored with the loaded program.
    EXPECT_NEAR (tilt->getValue(), loadedTilt, 1.0e-6f);
}

TEST (CurveSnapshot, TiltAndCurveAreWrittenOutsideTheLaneLockAndBeforeTheDelayUpload)
{
    // A restore, "RESET LANE" on the Delay lane, and every edit that bakes the modifiers into the
    // Delay table: none writes "tilt" or "curve" while the lane lock is held, and no Delay upload
    // comes before those writes (the engines would apply the old modifiers to a baked table).
    struct Case
    {
        const char* name;
        // Runs one operation on a fixture whose target logs parameter writes by name and Delay
        // uploads as "delay".
        std::function<void (StoryFixture&)> run;
    };

    const Case cases[] = {
        { "restore", [] (StoryFixture& f)
          {
              CurveSnapshot s;
              f.history.captureCurveSnapshot (s);
              s.tilt = 0.0f;
              s.curve = 1.0f;
              f.history.restoreCurveSnapshot (s);
          } },
        { "reset Delay lane", [] (StoryFixture& f)
          { f.model.resetDelayLane(); } },
        { "reset lane 0", [] (StoryFixture& f)
          { f.model.resetLane (Lane::delay); } },
        { "brush", [] (StoryFixture& f)
          { f.model.brushLane (Lane::delay, 10, 0.5f, 1.0f); } },
        { "morph capture", [] (StoryFixture& f)
          { f.model.captureMorphTarget (Lane::delay); } },
        { "split", [] (StoryFixture& f)
          { f.model.setDelaySplit (true); } },
        { "nodes mode", [] (StoryFixture& f)
          { f.model.setNodesMode (Lane::delay, true); } },
        { "insert node", [] (StoryFixture& f)
          { f.model.insertNode (Lane::delay, 0.5f, 0.5f); } },
        { "generate", [] (StoryFixture& f)
          { f.model.generateLane (Lane::delay, 0); } },
        { "transform", [] (StoryFixture& f)
          { f.model.transformLane (Lane::delay, 0); } },
        { "follow spectrum", [] (StoryFixture& f)
          {
              f.target.spectrum.fill (50.0f);
              f.model.followSpectrum (Lane::delay);
          } },
        { "offset drag", [] (StoryFixture& f)
          { f.model.beginLaneOffsetDrag (Lane::delay); } },
    };

    for (const auto& c : cases)
    {
        auto f = makeFixture();
        // Non-neutral modifiers, so every case has to write tilt and curve.
        f->target.setParameter (ParamId::tilt, 0.4f);
        f->target.setParameter (ParamId::curve, 2.0f);
        f->target.clearRecords();

        c.run (*f);
        // Flushes lanes the operation left dirty, so any upload they cause is in the log too.
        f->model.flushDirtyLanes();

        const auto& events = f->target.events;
        EXPECT_EQ (f->target.modifierWritesUnderLaneLock, 0) << c.name;
        EXPECT_NE (std::find (events.begin(), events.end(), juce::String ("tilt")), events.end()) << c.name << ": the modifiers were not written";

        // Every event other than a Delay upload counts as a modifier write. For the log tilt,
        // curve, delay, lastWrite is 1 and firstUpload is 2, which passes.
        int lastWrite = -1, firstUpload = -1;

        for (int i = 0; i < (int) events.size(); ++i)
        {
            if (events[(size_t) i] != "delay")
                lastWrite = i;
            else if (firstUpload < 0)
                firstUpload = i;
        }

        if (firstUpload >= 0)
        {
            EXPECT_GT (firstUpload, lastWrite) << c.name << ": a Delay upload came before the modifier writes";
        }

        // Every case ends with tilt at 0 and curve at 1: the restore takes them from the snapshot,
        // and the baking edits leave them at those values.
        EXPECT_FLOAT_EQ (f->target.parameter (ParamId::tilt), 0.0f) << c.name;
        EXPECT_FLOAT_EQ (f->target.parameter (ParamId::curve), 1.0f) << c.name;
    }
}

TEST (UndoProcessor, RestoringAnUndrawnDelayLaneDetachesTheEnginesDelayTables)
{
    auto p = std::make_unique<TavrinAudioProcessor>();
    p->prepareToPlay (44100.0, 512);
    // All six engines, as once every FFT size has run, with the lanes every engine gets.
    vesk::test::makeAllEnginePairs (*p);
    // Uploads the drawn lanes so every engine's Delay rings have published before the restore.
    p->laneDocument().getLaneModel().uploadDrawnLanes();

    // Counts how many of the six engines have published on one Delay ring: delayB if morphRing is
    // set, otherwise delayA.
    auto published = [&p] (bool morphRing)
    {
        int count = 0;
        auto check = [&] (auto& e)
        { count += (morphRing ? e.binTableRing (BinTableRing::delayB) : e.binTableRing (BinTableRing::delayA)).hasPublished() ? 1 : 0; };

        for (auto& e : ProcessorAccess::arrangement (*p).engines.pair2048)
            check (e);
        for (auto& e : ProcessorAccess::arrangement (*p).engines.pair1024)
            check (e);
        for (auto& e : ProcessorAccess::arrangement (*p).engines.pair512)
            check (e);

        return count;
    };

    ASSERT_TRUE (p->laneDocument().getLaneModel().isLaneDrawn (vesk::Lane::delay));
    ASSERT_EQ (published (false), 6);
    ASSERT_EQ (published (true), 6);

    CurveSnapshot s;
    p->laneDocument().getUndoHistory().captureCurveSnapshot (s);
    // Slot 0 holds Delay's drawn flag; clearing it makes the restore detach the Delay tables from
    // all engines.
    s.drawn[0] = 0;
    p->laneDocument().getUndoHistory().restoreCurveSnapshot (s);

    EXPECT_FALSE (p->laneDocument().getLaneModel().isLaneDrawn (vesk::Lane::delay));
    EXPECT_EQ (published (false), 0) << "the engines must fall back to the default curve of tilt and curve";
    EXPECT_EQ (published (true), 0);

    // Drawn again: both rings come back.
    s.drawn[0] = 1;
    p->laneDocument().getUndoHistory().restoreCurveSnapshot (s);
    EXPECT_EQ (published (false), 6);
    EXPECT_EQ (published (true), 6);
}

} // namespace vesk::test
