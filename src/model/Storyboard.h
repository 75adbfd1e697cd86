#pragma once

#include "model/LaneTypes.h"
#include "model/SpinLock.h"
#include "model/UndoHistory.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace vesk
{

class LaneModel;
class LaneUploadTarget;

constexpr int maxStorySteps = 16;
constexpr int storyTableRows = 128;
constexpr int storyTableFloats = storyTableRows * laneTableSize; // 128 rows x 128 points

/** One storyboard step: the Delay curve (without "tilt" and "curve") and the Speed curve
    as captured, with the two lanes' generators. */
struct StoryStep
{
    LaneTable delayCurve {};
    LaneTable speedCurve {};
    LaneGenerator delayGenerator;
    LaneGenerator speedGenerator;
};

/** The storyboard's 16 step slots as four parallel arrays; steps 0 .. stepCount - 1 are in use. */
struct StorySteps
{
    std::array<LaneTable, maxStorySteps> delayCurves {}; // without "tilt" and "curve"
    std::array<LaneTable, maxStorySteps> speedCurves {};
    std::array<LaneGenerator, maxStorySteps> delayGenerators {};
    std::array<LaneGenerator, maxStorySteps> speedGenerators {};

    /** Step i (0..15; the caller checks). */
    StoryStep get (int i) const noexcept
    {
        const auto s = (size_t) i;
        return { delayCurves[s], speedCurves[s], delayGenerators[s], speedGenerators[s] };
    }

    void set (int i, const StoryStep& step) noexcept
    {
        const auto s = (size_t) i;
        delayCurves[s] = step.delayCurve;
        speedCurves[s] = step.speedCurve;
        delayGenerators[s] = step.delayGenerator;
        speedGenerators[s] = step.speedGenerator;
    }
};

/** One lane's story table, triple-buffered: row r (story position r / 128) holds 128 points
    (x = j / 127), values 0..1. The engines read the current slot through a published pointer,
    the display (message thread) through shownSlot; a new table goes into a slot that is neither
    the current one nor announced by an engine or by the display. */
struct StoryTableSet
{
    // Not cleared: a slot is read only once a build wrote and published it (tablesValid), so the pages
    // of an instance that never builds a story stay untouched.
    std::array<std::array<float, storyTableFloats>, 3> slots;
    std::atomic<int> current { 0 };

    /** The slot the display is reading right now, -1 when none (its hazard slot). */
    mutable std::atomic<int> shownSlot { -1 };

    const float* currentTable() const noexcept { return slots[(size_t) (current.load() % 3)].data(); }

    /** Display: announces the current slot and confirms that it is still the current one, so that
        a build that starts afterwards leaves it alone until finishShowing(); -1 when a writer kept
        moving on (the caller then shows nothing from the table). */
    int beginShowing() const noexcept
    {
        int slot = current.load() % 3;

        for (int attempt = 0; attempt < 64; ++attempt)
        {
            shownSlot.store (slot);
            // Pairs with the fence of a writer's slot search (Storyboard::freeSlot): either the writer
            // sees this announcement, or this load sees the writer's newer current slot.
            std::atomic_thread_fence (std::memory_order_seq_cst);
            const int again = current.load() % 3;

            if (again == slot)
                return slot;

            slot = again;
        }

        shownSlot.store (-1);
        return -1;
    }

    /** Display: the announced slot is no longer read. */
    void finishShowing() const noexcept { shownSlot.store (-1); }
};

struct StoryTables
{
    StoryTableSet delay, speed;
};

/** What the storyboard needs from its owner besides the lane writers: the engines' story
    table pointers and the story position the audio callback publishes. */
class StoryTarget
{
public:
    virtual ~StoryTarget() = default;

    /** Points every engine's story Delay table at table (128 x 128 floats), or at none. */
    virtual void publishStoryDelayTable (const float* table) noexcept = 0;

    /** Points every engine's story Speed table at table (128 x 128 floats), or at none. */
    virtual void publishStorySpeedTable (const float* table) noexcept = 0;

    /** Whether an engine announces that it is copying rows from table right now (the caller has
        issued a sequentially consistent fence); such a table must not be rewritten. */
    virtual bool isStoryTableInUse (const float* table) const noexcept = 0;

    /** The story position 0..1 within the cycle, as the audio callback last published it. */
    virtual float getStoryPosition() const noexcept = 0;
};

/** The storyboard: up to 16 steps of Delay and Speed curves played over 1..8 bars with glide,
    the tables the engines read, step editing on the lanes and the playing-story display.
    Message thread, except checkStoryGlide (also the audio thread offline, try-lock only).
    Lock order: the lane lock before storyLock. */
class Storyboard
{
public:
    Storyboard (LaneModel& lanes, LaneUploadTarget& laneTarget, StoryTarget& storyTarget, SpinLock& storyLock);

    /** The history that step editing and the tilt bake record into (set once by the owner). */
    void setUndoHistory (UndoHistory& history) noexcept { undoHistory = &history; }

    /** Looks up "glide", "tilt" and "curve" through the lane target. Call on the message
        thread once the owner's parameters exist (the audio thread never looks anything up). */
    void bindParameters();

    //==============================================================================
    // Data (guarded by storyLock; the editor and the audio callback read the atomics freely)

    StorySteps steps;
    std::atomic<int> stepCount { 0 };
    std::atomic<int> bars { 2 };
    std::atomic<uint8_t> armDelay { 1 };
    std::atomic<uint8_t> armSpeed { 1 };
    std::atomic<uint8_t> playing { 0 };
    std::atomic<int> editedStep { -1 };
    int storyVersion = 0;
    SpinLock& storyLock;
    float glideUsed = std::numeric_limits<float>::quiet_NaN();
    std::atomic<uint8_t> tablesValid { 0 };
    CurveSnapshot stepEditSnapshot {};
    uint8_t stepEditSnapshotValid = 0;

    /** The tables, made by the first build or stored table (message thread, under storyLock) and kept
        until the storyboard goes; null while the storyboard never held a story. */
    StoryTables* getTables() const noexcept { return tables.load (std::memory_order_acquire); }
    /** The current Delay table, or one of zeros (shared by every storyboard) while there are no tables. */
    const float* currentDelayTable() const noexcept;

    //==============================================================================
    // Steps

    /** Captures the Delay and Speed lanes into a new last step; -1 when full or split. */
    int addStep();
    void deleteStep (int i);
    void moveStep (int from, int to);
    void applyLaneToAllSteps (Lane lane);

    //==============================================================================
    // Step editing

    void beginStepEdit (int i);
    void endStepEdit (bool pushUndo);
    void clearEditedStep();
    void refreshEditedStep();

    //==============================================================================
    // Settings

    void setStoryArm (Lane lane, bool on);
    void setStoryBars (int b) noexcept;
    void clearStoryboard();

    int getStoryStepCount() const noexcept { return stepCount.load(); }
    int getStoryBars() const noexcept { return bars.load(); }
    int getEditedStoryStep() const noexcept { return editedStep.load(); }
    /** Whether the Speed lane or the Delay lane (any other) follows a playing story. */
    bool isStoryArmed (Lane lane) const noexcept;
    bool isAnyStoryArmed() const noexcept;

    //==============================================================================
    // Tables

    /** Rebuilds the tables when "glide" moved since the last build; gives up when storyLock
        is taken. The audio thread (offline) passes onAudioThread: it then rebuilds only tables that
        exist (every story reaches the storyboard with a build on the message thread, which makes
        them), so it never allocates. */
    void checkStoryGlide (bool onAudioThread = false);

    /** Builds both tables from the steps into free slots and publishes them (the caller holds
        storyLock). Nothing happens without steps. When an engine still copies from every slot
        but the current one, the build waits for the next glide check (the next timer tick). */
    void buildStoryTables();

    /** The stored-table path of a state load (the caller holds storyLock): no steps, table
        (128 x 128, made finite and clamped to 0..1) as the next Delay slot, published to the
        engines, the engines' Speed tables detached, tablesValid on. */
    void installDelayStoryTable (const float* table);

    /** The current "glide", clamped to 0..1 (1 without the parameter). */
    float currentGlide() const noexcept;

    //==============================================================================
    // Display

    void renderStepDelayCurve (int step, float* out, int count) const;
    void renderStepSpeedCurve (int step, float* out, int count) const;

    /** The playing story for the Delay or Speed lane at the current story position (Delay without the
        modifiers, clamped); false when that lane is not following a playing story. */
    bool renderPlayingLane (Lane lane, float* out, int count) const;

    bool isPlaying() const noexcept { return playing.load() != 0; }
    void setPlaying (bool on) noexcept { playing.store (on ? 1 : 0); }
    /** Playback as the user starts and stops it: nothing without built tables; starting needs an
        arm and ends step editing with an undo entry first. */
    void setStoryPlaying (bool shouldPlay);

private:
    void captureLane (Lane lane, LaneTable& curve, LaneGenerator& generator);
    void publishTables (int delaySlot, int speedSlot) noexcept;
    /** A slot of set that is neither its current one nor read by an engine or the display; -1 when none is. */
    int freeSlot (const StoryTableSet& set) const noexcept;
    void detachEngines() noexcept;
    void bakeDelayForCapture();
    float readParameter (const std::atomic<float>* p, float fallback) const noexcept;
    /** The tables, made here the first time (allocates; message thread). */
    StoryTables& tablesToWrite();

    LaneModel& laneModel;
    LaneUploadTarget& target;
    StoryTarget& storyTarget;
    UndoHistory* undoHistory = nullptr;

    std::atomic<float>* glideParameter = nullptr;
    std::atomic<float>* tiltParameter = nullptr;
    std::atomic<float>* curveParameter = nullptr;

    // 384 KiB that most instances never use: made on demand, published once.
    std::unique_ptr<StoryTables> ownedTables;
    std::atomic<StoryTables*> tables { nullptr };

    JUCE_DECLARE_NON_COPYABLE (Storyboard)
};

} // namespace vesk
