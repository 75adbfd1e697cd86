#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace vesk
{

/** The A/B compare slots: two whole states, one of them current. The first use after a reset
    captures the current state into both; choosing the other slot stores the current state in the
    current one and restores the chosen one (a slot that holds nothing restores nothing). The owner
    resets the comparison whenever a program, preset or state replaces the sound. Message thread. */
class AbComparison
{
public:
    using Capture = std::function<void (juce::MemoryBlock&)>;
    using Restore = std::function<void (const juce::MemoryBlock&)>;

    /** capture writes the current state into a block; restore applies a block. */
    AbComparison (Capture captureState, Restore restoreState);

    /** Makes slot 0 or 1 current; nothing for any other value or the current slot (after the
        first use's capture). */
    void select (int slot);
    /** Stores the current state in both slots. */
    void copyToOther();
    int getCurrentSlot() const noexcept { return current; }

    /** Makes the next use capture the current state into both slots. */
    void reset() noexcept { initialised = false; }
    bool isInitialised() const noexcept { return initialised; }
    /** Captures the current state into both slots unless that was done since the last reset. */
    void ensureInitialised();

private:
    void captureCurrent();

    Capture capture;
    Restore restore;
    std::array<juce::MemoryBlock, 2> slots;
    int current = 0;
    bool initialised = false;
};

} // namespace vesk
