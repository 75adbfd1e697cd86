#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{

/** How storing a change of a user file ended: saved (also when the file held the change already),
    or not, with the reason in lower case ("permission denied"). A change saved while only this
    process's side of the lock of the user's files could be held says why in unlockedReason:
    another process may have changed the file at the same moment. */
struct UserFileWrite
{
    bool saved = false;
    juce::String failure;
    juce::String unlockedReason;

    static UserFileWrite done (const juce::String& whyUnlocked = {}) { return { true, {}, whyUnlocked }; }
    static UserFileWrite failed (const juce::String& reason) { return { false, reason, {} }; }
};

} // namespace vesk
