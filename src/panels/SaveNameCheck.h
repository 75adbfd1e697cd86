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
        TooLong,    // the file name would be too long for the file system: SAVE is disabled
        Replaces,   // a file of that name exists and will be overwritten
        SavesAs,    // the name is saved in a cleaned form
        SavesToLibrary
    };

    juce::String cleanName;
    bool replacesExisting = false;
    Message message = Message::Unusable;
    int nameBytes = 0, maxNameBytes = 0; // the cleaned name's UTF-8 length and its limit

    /** SAVE is possible: a usable name that fits a file name. */
    bool canSave() const noexcept { return message != Message::Unusable && message != Message::TooLong; }
};

/** Whether a cleaned name is one of the existing names as the file system compares file
    names: case-sensitively where it is case-sensitive (Linux), ignoring case elsewhere. */
bool nameMatchesExisting (const juce::String& cleanName, const juce::StringArray& existingNames, bool caseSensitive);

/** Cleans the typed name and decides the message; caseSensitive as in nameMatchesExisting.
    maxNameBytes is the longest name (UTF-8 bytes) a file of that kind can have (0: no limit). */
SaveNameCheck checkSaveName (const juce::String& typedName, const juce::StringArray& existingNames, bool caseSensitive, int maxNameBytes = 0);
SaveNameCheck checkSaveName (const juce::String& typedName, const juce::StringArray& existingNames);

/** checkSaveName for a file of that extension, as this file system compares names, with the
    length limit of a saved library file (maxSavedNameBytes). */
SaveNameCheck checkSaveNameForFile (const juce::String& typedName, const juce::StringArray& existingNames, const juce::String& extension);

/** The file extension of a save panel's kind ("PRESET" .xml, "STORY" .story, "SHAPE" .shape). */
juce::String fileExtensionForKind (const juce::String& kindTitle);

/** The message line of the save panel for a check ("preset", "story" or "shape" as kindLower). */
juce::String saveMessageText (const SaveNameCheck&, const juce::String& kindLower);

/** CR and LF removed, trimmed, at most 64 characters. */
juce::String cleanAuthorText (const juce::String& author);

constexpr int maxAuthorLength = 64;

} // namespace vesk
