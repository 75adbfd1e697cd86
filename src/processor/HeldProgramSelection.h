#pragma once

#include "processor/ParameterMarks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vesk
{

/** A host's program selection that waits for the plug-in to run, with the marks of the parameters
    changed after it. A host that reopens a session selects the saved program and then loads the
    chunk, so a selection made before the first block is held; while it is held, a parameter changed
    to a value other than the one it held at the selection is marked with it. Landing applies the
    program and then gives every marked parameter its marked value back with host notification;
    dropping (a state load) forgets the selection and the marks.

    A selection that lands away from the message thread before any block (a host saving an inactive
    plug-in) settles once a block ran: a value the host re-sent as it was before the selection gives
    way to the program's, a change made since is told to the host again.

    hold, land, settle, endSettling and drop run under the owner's program lock; noteChange runs on
    any thread, the audio thread included, without a lock or an allocation. */
class HeldProgramSelection
{
public:
    using Parameters = juce::Array<juce::AudioProcessorParameter*>;

    /** The owner's parameters in host order, whose indices the changes name; sized once. */
    void bind (const Parameters& ownerParameters);

    /** The held program, or -1. Any thread. */
    int heldProgram() const noexcept { return held.load(); }
    bool isHeld() const noexcept { return heldProgram() >= 0; }
    /** Whether a landing waits to settle (settle). */
    bool isSettling() const noexcept { return settling.load(); }

    /** Holds index, with no marks yet. What the parameters hold now is what the host restored before
        the selection, unless an earlier landing still settles (then the values from before that one
        are kept). */
    void hold (int index);

    /** Applies a held selection through applyProgram (index), then gives every marked parameter its
        marked value back. Nothing without a selection. The landing settles later when it is made
        away from the message thread while no block has run (audioRunning false). */
    void land (const std::function<void (int)>& applyProgram, bool audioRunning);

    /** After a landing away from the message thread: puts back the program's values where the host
        re-sent what it held before the selection and tells the host again what changed since. */
    void settle();

    /** Forgets a landing that waits to settle (a program or state chosen since). */
    void endSettling() noexcept;

    /** Forgets a held selection and every mark; true when a selection was held. */
    bool drop() noexcept;

    /** A parameter changed (any thread): marked while a selection is held or settles, unless the
        landing itself wrote it. */
    void noteChange (int parameterIndex, float normalisedValue) noexcept;

    const ParameterMarks& getMarks() const noexcept { return marks; }

private:
    void restoreMarked();

    const Parameters* parameters = nullptr;
    std::atomic<int> held { -1 };
    ParameterMarks marks;
    // The thread applying the held program, whose parameter writes are not marks.
    std::atomic<std::thread::id> applier {};
    std::atomic<bool> settling { false };
};

} // namespace vesk
