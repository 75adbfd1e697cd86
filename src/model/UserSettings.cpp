#include "UserSettings.h"

#include "AppDataFolder.h"
#include "SafeFileWriter.h"

#include <mutex>

namespace vesk
{

namespace
{
/** The lines of the file; false when it exists but could not be read whole. */
bool readSettingsLines (const juce::File& file, juce::StringArray& lines)
{
    lines.clear();
    juce::String text;

    if (file.getFullPathName().isEmpty() || ! readRewritableTextFile (file, maxLibraryFileBytes, text))
        return false;

    lines = splitLines (text);
    return true;
}

bool lineMatchesKey (const juce::String& line, const juce::String& key)
{
    return line.startsWithIgnoreCase (key + "=");
}

bool isDecimalDigits (const juce::String& s)
{
    return s.isNotEmpty() && s.containsOnly ("0123456789");
}
} // namespace

juce::String readUiSetting (const juce::String& key)
{
    juce::StringArray lines;
    readSettingsLines (uiSettingsFile(), lines);

    for (const auto& line : lines)
        if (lineMatchesKey (line, key))
            return line.fromFirstOccurrenceOf ("=", false, false).trim();

    return {};
}

bool writeUiSetting (const juce::String& key, const juce::String& value)
{
    // One read, change and replace at a time: two threads of this process never lose each other's key.
    static std::mutex writing;
    const std::lock_guard<std::mutex> lock (writing);

    if (! ensureAppDataFolder())
        return false;

    // A file that could not be read whole is left alone: writing back what was read would
    // replace the user's other settings.
    const auto file = uiSettingsFile();
    juce::StringArray lines;

    if (! readSettingsLines (file, lines) || ! mayRewriteFile (file))
        return false;

    for (int i = lines.size(); --i >= 0;)
        if (lines[i].trim().isEmpty())
            lines.remove (i);

    const auto newLine = key + "=" + value;
    bool matched = false;

    for (auto& line : lines)
    {
        if (lineMatchesKey (line, key))
        {
            line = newLine;
            matched = true;
        }
    }

    if (! matched)
        lines.add (newLine);

    return writeTextFileAtomically (file, lines.joinIntoString ("\r\n"));
}

int loadSkinIndex()
{
    const auto value = readUiSetting ("skin");

    if (! isDecimalDigits (value))
        return -1;

    const auto digits = value.trimCharactersAtStart ("0");

    if (digits.length() > 1)
        return -1;

    return digits.isEmpty() ? 0 : (digits.getIntValue() <= 4 ? digits.getIntValue() : -1);
}

void saveSkinIndex (int id)
{
    if (id >= 0 && id <= 4)
        writeUiSetting ("skin", juce::String (id));
}

juce::String getDefaultAuthor()
{
    return readUiSetting ("author");
}

void setDefaultAuthor (const juce::String& name)
{
    const auto cleaned = name.removeCharacters ("\r\n").trim().substring (0, 64);

    if (cleaned != readUiSetting ("author"))
        writeUiSetting ("author", cleaned);
}

} // namespace vesk
