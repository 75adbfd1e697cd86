#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The few operating-system services the program needs beyond what JUCE abstracts:
    the per-user application-data root, the recycle bin, a zero-length sleep for spin
    locks and a millisecond clock. */
namespace vesk::platform
{

/** The user's application-data folder (roaming AppData on Windows, ~/.config on Linux).
    Resolved anew at every call, so a changed HOME takes effect at once. */
juce::File appDataRoot();

/** Moves a file or folder to the recycle bin / trash. Returns false when it could not. */
bool moveToTrash (const juce::File& file);

/** Gives up the rest of the time slice (Sleep (0) on Windows). */
void yieldThread() noexcept;

/** A monotonic millisecond clock, wrapping at 2^32. */
uint32_t millisecondCounter() noexcept;

} // namespace vesk::platform
