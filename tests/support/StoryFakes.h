#pragma once

#include "model/Storyboard.h"
#include "model/UndoHistory.h"
#include "support/LaneFakes.h"

#include <functional>
#include <utility>
#include <vector>

namespace vesk::test
{

/** Records the story table pointers the storyboard publishes and serves a story position. */
class FakeStoryTarget : public StoryTarget
{
public:
    void publishStoryDelayTable (const float* table) noexcept override
    {
        delayTable = table;
        ++delayPublishes;
    }

    void publishStorySpeedTable (const float* table) noexcept override
    {
        speedTable = table;
        ++speedPublishes;
    }

    float getStoryPosition() const noexcept override
    {
        if (onPositionRead)
            onPositionRead();

        return position;
    }

    bool isStoryTableInUse (const float* table) const noexcept override
    {
        for (auto* t : readTables)
            if (table != nullptr && table == t)
                return true;

        return false;
    }

    const float* readTables[4] {}; // tables an engine is copying rows from
    const float* delayTable = nullptr;
    const float* speedTable = nullptr;
    int delayPublishes = 0;
    int speedPublishes = 0;
    float position = 0.0f;
    std::function<void()> onPositionRead; // runs in the middle of a display read (another thread's work)
};

/** A record of the values undo and redo apply. */
class FakeUndoTarget : public UndoTarget
{
public:
    bool applyParameterFromHistory (int index, float value) override
    {
        applied.push_back ({ index, value });

        if (onApply)
            onApply (index, value);

        return index >= 0;
    }

    std::function<void (int, float)> onApply; // runs inside each application (a listener's gesture)

    std::vector<std::pair<int, float>> applied;
};

/** A lane model, a storyboard and an undo history wired to fakes ("glide" starts at 1). */
struct StoryFixture : LaneFixture
{
    FakeStoryTarget story;
    SpinLock storyLock;
    FakeUndoTarget undoTarget;
    Storyboard board { model, target, story, storyLock };
    UndoHistory history { model, target, undoTarget, board };

    StoryFixture()
    {
        target.addParameter (ParamId::glide, 1.0f);
        board.setUndoHistory (history);
        board.bindParameters();
        history.getEditRecorder().resize (16);
    }

    /** One whole gesture of parameter index from oldValue to newValue, as the processor's listener reports it. */
    void recordGesture (int index, float oldValue, float newValue)
    {
        history.getEditRecorder().gestureStarted (index, oldValue);
        history.getEditRecorder().gestureEnded (index, newValue);
    }

    /** Adds a step whose Delay curve is delay everywhere and Speed curve speed everywhere. */
    int addFlatStep (float delay, float speed)
    {
        fillLane (Lane::delay, delay);
        fillLane (Lane::speed, speed);
        return board.addStep();
    }

    /** Point j of row r of the current Delay / Speed table. */
    float delayAt (int r, int j) const { return board.getTables()->delay.currentTable()[r * 128 + j]; }
    float speedAt (int r, int j) const { return board.getTables()->speed.currentTable()[r * 128 + j]; }
};

} // namespace vesk::test
