/*
 * Checks a name typed in a save panel and picks the one message to show for it. checkSaveName
 * cleans the name with safePresetName, compares it with the existing names (case folding follows
 * the file system in the two-argument forms), measures its UTF-8 bytes against a limit and stores
 * all of this in a SaveNameCheck; saveMessageText turns that into text. Helpers map a kind title
 * to a file extension and tidy author text.
 */
#include "SaveNameCheck.h"

#include "model/AppDataFolder.h"
#include "model/SafeFileWriter.h"

namespace vesk
{

bool nameMatchesExisting (const juce::String& cleanName, const juce::StringArray& existingNames, bool caseSensitive)
{
    // An empty clean name never counts as a match, so an unusable name is not also reported as
    // replacing one. The second argument of contains means ignore case.
    return cleanName.isNotEmpty() && existingNames.contains (cleanName, ! caseSensitive);
}

SaveNameCheck checkSaveName (const juce::String& typedName, const juce::StringArray& existingNames, bool caseSensitive, int maxNameBytes)
{
    SaveNameCheck check;
    check.cleanName = safePresetName (typedName);
    check.replacesExisting = nameMatchesExisting (check.cleanName, existingNames, caseSensitive);
    check.nameBytes = (int) check.cleanName.getNumBytesAsUTF8();
    check.maxNameBytes = maxNameBytes;

    // The first rule that holds wins: Unusable, then TooLong, then Replaces, then SavesAs. A
    // maxNameBytes of zero or less sets no byte limit.
    if (check.cleanName.isEmpty())
        check.message = SaveNameCheck::Message::Unusable;
    else if (maxNameBytes > 0 && check.nameBytes > maxNameBytes)
        check.message = SaveNameCheck::Message::TooLong;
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

SaveNameCheck checkSaveNameForFile (const juce::String& typedName, const juce::StringArray& existingNames, const juce::String& extension)
{
    // The byte limit comes from maxSavedNameBytes for the given extension.
    return checkSaveName (typedName, existingNames, juce::File::areFileNamesCaseSensitive(), maxSavedNameBytes (extension));
}

juce::String fileExtensionForKind (const juce::String& kindTitle)
{
    // Case-insensitive; any other title, empty included, falls back to ".xml".
    if (kindTitle.equalsIgnoreCase ("STORY"))
        return ".story";

    if (kindTitle.equalsIgnoreCase ("SHAPE"))
        return ".shape";

    return ".xml";
}

juce::String saveMessageText (const SaveNameCheck& check, const juce::String& kindLower)
{
    switch (check.message)
    {
        case SaveNameCheck::Message::Unusable:
            return "No usable characters in that name - nothing would be saved.";
        case SaveNameCheck::Message::TooLong:
            return "Too long for a file name: " + juce::String (check.nameBytes) + " bytes, at most "
                   + juce::String (check.maxNameBytes) + " fit (most accented or non-Latin letters take 2-4). Shorten it.";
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
    // Line breaks are removed first so trim sees the real ends; the cut to maxAuthorLength counts
    // characters, not bytes.
    return author.removeCharacters ("\r\n").trim().substring (0, maxAuthorLength);
}

} // namespace vesk
