#include "UserSettings.h"

#include "AppDataFolder.h"
#include "SafeFileWriter.h"

namespace vesk
{

namespace
{
juce::StringArray readSettingsLines (const juce::File& file)
{
    juce::String text;

    if (file.getFullPathName().isEmpty() || ! readTextFileCapped (file, maxLibraryFileBytes, text))
        return {};

    return splitLines (text);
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
    for (const auto& line : readSettingsLines (uiSettingsFile()))
        if (lineMatchesKey (line, key))
            return line.fromFirstOccurrenceOf ("=", false, false).trim();

    return {};
}

bool writeUiSetting (const juce::String& key, const juce::String& value)
{
    if (! ensureAppDataFolder())
        return false;

    const auto file = uiSettingsFile();
    auto lines = readSettingsLines (file);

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
