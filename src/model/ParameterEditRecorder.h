#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk
{

/** One parameter change made through a gesture, waiting to enter the undo history. */
struct RecordedParameterEdit
{
    int parameterIndex = -1;
    float oldValue = 0.0f;
    float newValue = 0.0f;
    uint32_t group = 0; // the undo group current when the gesture began, 0 none
};

/** Turns parameter gestures into edits for the undo history: a gesture's start value is kept until
    it ends, and a gesture that changed its parameter is queued with its old and new value. Every
    gesture is kept, whatever its number and its thread; a gesture that begins on the message thread
    joins the undo group current then, one from another thread joins none. Gestures made while the
    history applies an edit (ScopedPause) record nothing. Owned by UndoHistory, which takes the queue.

    The gesture calls may come from any thread but the audio thread (they take a mutex). */
class ParameterEditRecorder
{
public:
    /** Sizes the per-parameter slots once; gestures of an index outside 0 .. size-1 are ignored. */
    void resize (int numParameters);
    int size() const noexcept { return count; }

    /** The undo group that gestures beginning on the message thread join (0: none). Message thread. */
    void setCurrentGroup (uint32_t group) noexcept { currentGroup.store (group, std::memory_order_relaxed); }
    uint32_t getCurrentGroup() const noexcept { return currentGroup.load (std::memory_order_relaxed); }

    /** A gesture began with the parameter at startValue (normalised). */
    void gestureStarted (int parameterIndex, float startValue);
    /** A gesture ended with the parameter at endValue; queued when it differs from the start. */
    void gestureEnded (int parameterIndex, float endValue);

    /** Takes the queue whole (under the lock) and calls fn (edit) for each, in arrival order,
        without the lock: a gesture ending meanwhile waits only for the swap. */
    template <typename Fn>
    void takeEdits (Fn&& fn)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            std::swap (pending, taking);
        }

        for (const auto& e : taking)
            fn (e);

        taking.clear();
    }

    std::vector<RecordedParameterEdit> getPendingEdits() const;
    int getNumPendingEdits() const;
    void clearPendingEdits();

    /** Gestures record nothing while one of these lives (the history setting a parameter). */
    class ScopedPause
    {
    public:
        explicit ScopedPause (ParameterEditRecorder& r) noexcept
            : recorder (r) { recorder.paused.store (true); }
        ~ScopedPause() { recorder.paused.store (false); }

    private:
        ParameterEditRecorder& recorder;
    };

private:
    static bool onMessageThread() noexcept;

    mutable std::mutex lock;
    int count = 0;
    std::unique_ptr<float[]> startValues;
    std::unique_ptr<uint8_t[]> active;
    std::unique_ptr<uint32_t[]> groups;
    std::vector<RecordedParameterEdit> pending, taking;
    std::atomic<uint32_t> currentGroup { 0 };
    std::atomic<bool> paused { false };
};

} // namespace vesk
