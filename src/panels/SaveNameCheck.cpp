#include "SaveNameCheck.h"

#include "model/AppDataFolder.h"

namespace vesk
{

bool nameMatchesExisting (const juce::String& cleanName, const juce::StringArray& existingNames, bool caseSensitive)
{
    return cleanName.isNotEmpty() && existingNames.contains (cleanName, ! caseSensitive);
}

SaveNameCheck checkSaveName (const juce::String& typedName, const juce::StringArray& existingNames, bool caseSensitive)
{
    SaveNameCheck check;
    check.cleanName = safePresetName (typedName);
    check.replacesExisting = nameMatchesExisting (check.cleanName, existingNames, caseSensitive);

    if (check.cleanName.isEmpty())
        check.message = SaveNameCheck::Message::Unusable;
    else if (check.replacesExisting)
        check.message = SaveNameCheck::Message::Replaces;
    else if (check.cleanName != typedName.trim())
        check.message = SaveNameCheck::Message::SavesAs;
    else
        check.message = SaveNameCheck::Message::SavesToLibrary;

    return check;
}

SaveNameCheck checkSaveName (const juce::String& typedName, const juce::StringArray& existingNames)
{
    return checkSaveName (typedName, existingNames, juce::File::areFileNamesCaseSensitive());
}

juce::String saveMessageText (const SaveNameCheck& check, const juce::String& kindLower)
{
    switch (check.message)
    {
        case SaveNameCheck::Message::Unusable:
            return "No usable characters in that name - nothing would be saved.";
        case SaveNameCheck::Message::Replaces:
            // The warning sign is drawn separately (the typeface lacks it); the text keeps its place.
            return "Replaces the existing " + kindLower + " \"" + check.cleanName + "\".";
        case SaveNameCheck::Message::SavesAs:
            return "Saves as \"" + check.cleanName + "\".";
        case SaveNameCheck::Message::SavesToLibrary:
            return "Saves to your " + kindLower + " library.";
    }

    return {};
}

juce::String cleanAuthorText (const juce::String& author)
{
    return author.removeCharacters ("\r\n").trim().substring (0, maxAuthorLength);
}

} // namespace vesk
