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
    plug-in) is told to the host from the message thread (reportLanding), and settles once a block
    ran: a value the host re-sent as it was before the selection (or as it was told) gives way to the
    program's, a change made since is told to the host again.

    hold, land, reportLanding, settle, endSettling and drop run under the owner's program lock;
    noteChange runs on any thread, the audio thread included, without a lock or an allocation. */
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
    /** Whether a landing waits to be told to the host (reportLanding). */
    bool isReportPending() const noexcept { return reportPending.load(); }

    /** Holds index, with no marks yet, and ends the settling of an earlier landing. What the
        parameters hold now is what the host holds: the values it restored, or an earlier landing's
        that it is told. */
    void hold (int index);

    /** Applies a held selection through applyProgram (index), then gives every marked parameter its
        marked value back. Nothing without a selection. The landing settles later when it is made
        away from the message thread while no block has run (audioRunning false). */
    void land (const std::function<void (int)>& applyProgram, bool audioRunning);

    /** After a landing away from the message thread while no block ran (message thread): tells the
        host each value the landing changed, inside a gesture, and marks none of them; true when a
        landing was told (the owner then says the program changed). Landings add up until told. The
        values told are the references from then on until the landing settles. */
    bool reportLanding();

    /** After a landing away from the message thread: puts back the program's values where the host
        re-sent its copy (what it held before the selection, or what it was told) and tells the host
        again what changed since. */
    void settle();

    /** Forgets a landing that waits to settle (a program or state chosen since). */
    void endSettling() noexcept;

    /** Forgets a held selection, every mark and a landing not yet told; true when a selection was
        held. */
    bool drop() noexcept;

    /** A parameter changed (any thread): marked while a selection is held or settles, unless the
        landing or its report wrote it. While held, a change back to the reference removes the mark;
        while a landing settles, a value equal to the reference (the host's copy) leaves it. */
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
    // A landing changed values the host has not heard of (ParameterMarks' unreported flags).
    std::atomic<bool> reportPending { false };
};

} // namespace vesk
