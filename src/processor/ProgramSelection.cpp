#include "ProgramSelection.h"

namespace vesk
{

int ProgramSelection::shown() const noexcept
{
    const auto heldIndex = heldSelection.heldProgram();
    return heldIndex >= 0 ? heldIndex : currentProgram;
}

void ProgramSelection::select (int index)
{
    const juce::ScopedLock programGuard (programLock);

    // The same selection again changes nothing; another one ends the hold of the first.
    if (heldSelection.heldProgram() == index)
        return;

    applyHeldNow();

    if (holdsHostSelections() && ! audioRunning.load())
    {
        heldSelection.hold (index);
        ++changes;
        return;
    }

    heldSelection.endSettling();
    selectFactoryProgram (index);
}

void ProgramSelection::load (int index)
{
    const juce::ScopedLock programGuard (programLock);
    applyHeldNow();
    heldSelection.endSettling();
    selectFactoryProgram (index);
}

void ProgramSelection::applyHeld()
{
    if (! heldSelection.isHeld())
        return;

    // A host call under way goes first: the next tick tries again.
    const juce::ScopedTryLock programGuard (programLock);

    if (programGuard.isLocked())
        applyHeldNow();
}

void ProgramSelection::applyHeldAfterFirstBlock()
{
    if ((! heldSelection.isHeld() && ! heldSelection.isSettling()) || ! audioRunning.load())
        return;

    // A host call under way (a state load may be dropping the selection) goes first: next tick.
    const juce::ScopedTryLock programGuard (programLock);

    if (programGuard.isLocked())
    {
        applyHeldNow();
        heldSelection.settle();
    }
}

bool ProgramSelection::reportLanding()
{
    if (! heldSelection.isReportPending())
        return false;

    // A host call under way goes first: the next tick tries again.
    const juce::ScopedTryLock programGuard (programLock);
    return programGuard.isLocked() && heldSelection.reportLanding();
}

void ProgramSelection::applyHeldNow()
{
    heldSelection.land ([this] (int index)
                        { selectFactoryProgram (index); },
                        audioRunning.load());
}

void ProgramSelection::drop() noexcept
{
    if (heldSelection.drop())
        ++changes;
}

void ProgramSelection::selectFactoryProgram (int index)
{
    currentProgram = index;
    applyProgram (index);
    ++changes;
}

} // namespace vesk
