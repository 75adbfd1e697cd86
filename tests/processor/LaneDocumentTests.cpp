// The lane document: the lane model, the storyboard and the undo history wired to each other as the
// processor wires them, on the model's fakes.

#include "processor/LaneDocument.h"

#include "support/LaneFakes.h"
#include "support/StoryFakes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace vesk;

// Refuses every parameter change coming from history; these tests undo only storyboard edits, but
// the document needs an UndoTarget.
struct RefusingParameters : UndoTarget
{
    bool applyParameterFromHistory (int, float) override { return false; }
};

// The fakes, locks and parameters are declared before document, so they already exist when it
// takes references to them; the constructor gives the lane target the same lane lock.
struct DocumentFixture
{
    DocumentFixture() { laneTarget.laneLock = &laneLock; }

    test::FakeLaneTarget laneTarget;
    test::FakeStoryTarget storyTarget;
    SpinLock laneLock, storyLock;
    RefusingParameters parameters;
    LaneDocument document { laneTarget, storyTarget, laneLock, storyLock, parameters };
};

TEST (LaneDocument, AStepEditEndsInTheDocumentsHistoryAndUndoTakesItBack)
{
    DocumentFixture f;
    auto& story = f.document.storyboard;
    auto& history = f.document.undoHistory;
    ASSERT_EQ (story.addStep(), 0);
    // Counts the entries after addStep, so only the step edit's own entry is measured.
    const int entries = history.getNumUndoEntries();

    story.beginStepEdit (0);
    ASSERT_EQ (story.getEditedStoryStep(), 0);
    story.endStepEdit (true);

    EXPECT_EQ (story.getEditedStoryStep(), -1) << "the edit ends";
    EXPECT_EQ (history.getNumUndoEntries(), entries + 1) << "the storyboard pushes into the document's own history";
    history.undo();
    EXPECT_EQ (history.getNumUndoEntries(), entries);
}

TEST (LaneDocument, TheAudioThreadsReadsFollowTheModelAndTheStoryboard)
{
    DocumentFixture f;
    auto& d = f.document;

    // For each lane, the audio thread's read must agree with the model's drawn flag.
    for (auto lane : allLanes)
        EXPECT_EQ (d.isLaneDrawnForAudio (lane), d.laneModel.isLaneDrawn (lane)) << toIndex (lane);

    EXPECT_FALSE (d.isStoryPlayingForAudio());
    d.storyboard.setPlaying (true);
    EXPECT_TRUE (d.isStoryPlayingForAudio());
    d.storyboard.setPlaying (false);
    EXPECT_FALSE (d.isStoryPlayingForAudio());

    for (int bars : { 1, 4, 8 })
    {
        // Each bar count is checked both against the storyboard's getter and against the value
        // set.
        d.storyboard.setStoryBars (bars);
        EXPECT_EQ (d.getStoryBarsForAudio(), d.storyboard.getStoryBars());
        EXPECT_EQ (d.getStoryBarsForAudio(), bars);
    }
}

TEST (LaneDocument, PreparingUploadsEveryDrawnLaneAndNoUndrawnOne)
{
    DocumentFixture f;
    auto& d = f.document;
    d.laneModel.generateLane (Lane::feedback, 0);
    ASSERT_TRUE (d.laneModel.isLaneDrawn (Lane::feedback));
    // Forgets the curves generateLane sent, so only what the prepare upload sends is counted.
    f.laneTarget.clearRecords();

    {
        // The upload runs with the lane lock held, the same lock the fixture gave the lane target.
        const SpinLock::ScopedLock lock (f.laneLock);
        d.uploadDrawnLanesForPrepare();
    }

    for (auto lane : allLanes)
    {
        if (lane == Lane::delay)
            continue; // the Delay lane goes to the engines by slots and sides, not as a lane curve

        const bool uploaded = std::any_of (f.laneTarget.laneCurves.begin(), f.laneTarget.laneCurves.end(), [lane] (const auto& c)
                                           { return c.index == toIndex (lane); });
        EXPECT_EQ (uploaded, d.laneModel.isLaneDrawn (lane)) << toIndex (lane);
    }
}

} // namespace
