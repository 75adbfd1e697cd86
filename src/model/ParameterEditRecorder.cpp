/*
 * Turns parameter gestures into queued undo edits. resize sizes three per-parameter arrays (start
 * value, an active flag, the undo group); gestureStarted fills a parameter's slot and gestureEnded
 * clears it, queueing an edit only when the value moved. The slots and the queue are touched only
 * under the one mutex. The paused flag, set by ScopedPause, makes both gesture calls return
 * without touching anything.
 */
#include "model/ParameterEditRecorder.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace vesk
{

void ParameterEditRecorder::resize (int numParameters)
{
    const std::lock_guard<std::mutex> guard (lock);
    count = numParameters > 0 ? numParameters : 0;
    // One slot is allocated even for zero parameters, so the arrays are never null; the ()
    // zero-fills them, so no gesture starts out active.
    const auto slots = (size_t) (count > 0 ? count : 1);
    startValues.reset (new float[slots]());
    active.reset (new uint8_t[slots]());
    groups.reset (new uint32_t[slots]());
    pending.reserve (64);
    taking.reserve (64);
}

bool ParameterEditRecorder::onMessageThread() noexcept
{
    // Without a message manager no thread counts as the message thread, so such gestures join no
    // group.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

void ParameterEditRecorder::gestureStarted (int parameterIndex, float startValue)
{
    // Undo groups are the editor's: a gesture from another thread joins none.
    const auto group = onMessageThread() ? getCurrentGroup() : 0u;
    const std::lock_guard<std::mutex> guard (lock);

    // A second start before an end overwrites the slot, so the later start value wins.
    if (paused.load() || parameterIndex < 0 || parameterIndex >= count)
        return;

    const auto i = (size_t) parameterIndex;
    startValues[i] = startValue;
    active[i] = 1;
    groups[i] = group;
}

void ParameterEditRecorder::gestureEnded (int parameterIndex, float endValue)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (paused.load() || parameterIndex < 0 || parameterIndex >= count)
        return;

    const auto i = (size_t) parameterIndex;

    // An end without a matching start, or a repeated end, queues nothing.
    if (active[i] == 0)
        return;

    active[i] = 0;

    // A gesture that returns to within 1e-9 of its start value leaves no undo entry.
    if (std::abs (endValue - startValues[i]) <= 1.0e-9f)
        return;

    pending.push_back ({ parameterIndex, startValues[i], endValue, groups[i] });
}

std::vector<RecordedParameterEdit> ParameterEditRecorder::getPendingEdits() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return pending;
}

int ParameterEditRecorder::getNumPendingEdits() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) pending.size();
}

void ParameterEditRecorder::clearPendingEdits()
{
    const std::lock_guard<std::mutex> guard (lock);
    pending.clear();
}

} // namespace vesk
