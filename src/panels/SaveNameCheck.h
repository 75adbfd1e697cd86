#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{

/** The save panel's reading of a typed name. */
struct SaveNameCheck
{
    enum class Message
    {
        Unusable,   // nothing usable remains: SAVE is disabled
        Replaces,   // a file of that name exists and will be overwritten
        SavesAs,    // the name is saved in a cleaned form
        SavesToLibrary
    };

    juce::String cleanName;
    bool replacesExisting = false;
    Message message = Message::Unusable;
};

/** Whether a cleaned name is one of the existing names as the file system compares file
    names: case-sensitively where it is case-sensitive (Linux), ignoring case elsewhere. */
bool nameMatchesExisting (const juce::String& cleanName, const juce::StringArray& existingNames, bool caseSensitive);

/** Cleans the typed name and decides the message; caseSensitive as in nameMatchesExisting. */
SaveNameCheck checkSaveName (const juce::String& typedName, const juce::StringArray& existingNames, bool caseSensitive);
SaveNameCheck checkSaveName (const juce::String& typedName, const juce::StringArray& existingNames);

/** The message line of the save panel for a check ("preset", "story" or "shape" as kindLower). */
juce::String saveMessageText (const SaveNameCheck&, const juce::String& kindLower);

/** CR and LF removed, trimmed, at most 64 characters. */
juce::String cleanAuthorText (const juce::String& author);

constexpr int maxAuthorLength = 64;

} // namespace vesk
