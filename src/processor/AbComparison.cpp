/*
 * Keeps two captured states for A/B comparison and switches between them. The first use after a
 * reset copies one capture into both slots; each switch saves the current state into its own slot
 * before restoring the chosen one.
 */
#include "processor/AbComparison.h"

namespace vesk
{

AbComparison::AbComparison (Capture captureState, Restore restoreState)
    : capture (std::move (captureState)), restore (std::move (restoreState))
{
}

void AbComparison::captureCurrent()
{
    auto& block = slots[(size_t) current];
    block.reset();
    capture (block);
}

void AbComparison::ensureInitialised()
{
    if (initialised)
        return;

    slots[0].reset();
    capture (slots[0]);
    slots[1] = slots[0];
    initialised = true;
}

void AbComparison::select (int slot)
{
    if (slot != 0 && slot != 1)
        return;

    ensureInitialised();

    if (slot == current)
        return;

    // Saved before switching, so returning to this slot brings back its latest edits.
    captureCurrent();
    current = slot;

    const auto& block = slots[(size_t) slot];

    // A slot whose capture wrote nothing restores nothing, so the state in place stays.
    if (block.getSize() > 0)
        restore (block);
}

void AbComparison::copyToOther()
{
    ensureInitialised();
    captureCurrent();
    // With current 0, slot 1 receives the fresh capture of slot 0.
    slots[(size_t) (1 - current)] = slots[(size_t) current];
}

} // namespace vesk
