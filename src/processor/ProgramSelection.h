#pragma once

#include "processor/HeldProgramSelection.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace vesk
{

/** The factory program as the host and the editor select it: the current program, a host's selection
    held until the plug-in runs (HeldProgramSelection, with the marks of what changed after it), the
    count of changes the editor follows and the lock that serialises the program and state calls.
    Making a program the sound is the owner's (applyProgram).

    Message thread and the host's thread; the audio thread never takes the lock. */
class ProgramSelection
{
public:
    /** holdsSelections: whether a selection before the first block is held (inside a plug-in host);
        blocksRan: whether a block ran since the last preparation; applyFactoryProgram: makes factory
        program index (checked) the sound. */
    ProgramSelection (std::function<bool()> holdsSelections, const std::atomic<bool>& blocksRan, std::function<void (int)> applyFactoryProgram)
        : holdsHostSelections (std::move (holdsSelections)), audioRunning (blocksRan), applyProgram (std::move (applyFactoryProgram))
    {
    }

    /** The current program, as a state stores it. */
    int current() const noexcept { return currentProgram; }
    /** Makes index the current program without applying it; the caller holds the lock. */
    void setCurrent (int index) noexcept { currentProgram = index; }
    /** The program the host sees: a held selection, else the current program. */
    int shown() const noexcept;

    /** Raised by every change of the program or preset the editor names. */
    uint32_t changeCount() const noexcept { return changes.load(); }
    void noteChange() noexcept { ++changes; }

    juce::CriticalSection& lock() noexcept { return programLock; }
    HeldProgramSelection& held() noexcept { return heldSelection; }
    const HeldProgramSelection& held() const noexcept { return heldSelection; }

    /** The host's selection (index checked). Inside a plug-in host, a selection that arrives before the
        first block since the last preparation is held (a host that restores a session selects the
        program and then loads the chunk, whose values the program must not overwrite), and every
        parameter changed while it is held to a value other than the one it held at the selection is
        marked with it. A state load drops the selection and the marks. The first of these applies it
        and then gives every marked parameter its marked value back: the first block (through the
        timer), a state taken, another selection, the editor (applyHeld). Activation does not: a host
        hands the changes made while the plug-in was inactive over with the first block, together with
        the values it restored before the selection. Otherwise the selection is applied at once; the
        same selection again changes nothing. */
    void select (int index);
    /** The editor's choice (index checked): applied at once, a held selection first. */
    void load (int index);
    /** Applies a held selection now unless a host call holds the lock (the editor's timer). */
    void applyHeld();
    /** The timer's part: applies a held selection once a block has run (tries the lock once). */
    void applyHeldAfterFirstBlock();
    /** The timer's part after a landing away from the message thread while no block ran: tells the
        host what it changed (HeldProgramSelection::reportLanding; tries the lock once). True when a
        landing was told. */
    bool reportLanding();
    /** Applies a held selection now, keeping the marked parameters; the caller holds the lock. */
    void applyHeldNow();
    /** Drops a held selection and its marks (a state or preset load); the caller holds the lock. */
    void drop() noexcept;

private:
    /** Makes index the current program and applies it; the caller holds the lock and has applied or
        dropped a held selection. */
    void selectFactoryProgram (int index);

    std::function<bool()> holdsHostSelections;
    const std::atomic<bool>& audioRunning;
    std::function<void (int)> applyProgram;

    int currentProgram = 0;
    // The host's selection waiting for the first block: changed only under programLock, read without it.
    HeldProgramSelection heldSelection;
    std::atomic<uint32_t> changes { 0 };
    // Serialises the host's program selection and state calls (host thread) with the timer's
    // application of a held selection and the editor's program, preset and state loads (message
    // thread).
    juce::CriticalSection programLock;

    JUCE_DECLARE_NON_COPYABLE (ProgramSelection)
};

} // namespace vesk
