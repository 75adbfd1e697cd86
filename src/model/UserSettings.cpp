#include "UserSettings.h"

#include "AppDataFolder.h"
#include "SafeFileWriter.h"
#include "TextFileLines.h"
#include "UserFileLock.h"

#include <string>

namespace vesk
{

namespace
{
/** The lines of the file; false when it exists but could not be read whole. Each line is
    decoded on its own, so a line that is not UTF-8 spoils no other. */
bool readSettingsLines (const juce::File& file, TextFileLines& lines)
{
    lines.clear();
    return file.getFullPathName().isNotEmpty() && readRewritableLines (file, maxLibraryFileBytes, lines);
}

/** key + "=", the start of the key's lines. Made once, from the key's bytes alone: a key cut
    from a long text may keep that text's whole buffer, which every append would copy. */
juce::String keyPrefix (const juce::String& key)
{
    std::string bytes (key.toRawUTF8());
    bytes += '=';
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

bool lineMatchesKey (const TextFileLine& line, const juce::String& prefix)
{
    return line.isText() && line.text.startsWithIgnoreCase (prefix);
}

bool isDecimalDigits (const juce::String& s)
{
    return s.isNotEmpty() && s.containsOnly ("0123456789");
}
} // namespace

juce::String readUiSetting (const juce::String& key)
{
    TextFileLines lines;
    readSettingsLines (uiSettingsFile(), lines);
    const auto prefix = keyPrefix (key);

    for (const auto& line : lines)
        if (lineMatchesKey (line, prefix))
            return line.text.fromFirstOccurrenceOf ("=", false, false).trim();

    return {};
}

UserFileWrite storeUiSetting (const juce::String& key, const juce::String& value)
{
    // A line that would not read back as written is not stored.
    const auto prefix = keyPrefix (key);
    const auto newLine = prefix + value;

    if (! isStorableLine (newLine))
        return UserFileWrite::failed ("a setting cannot hold a line break or bytes that are not text");

    if (! ensureAppDataFolder())
        return UserFileWrite::failed ("the settings folder cannot be made");

    // One read, change and replace at a time, in every thread and process: none writes back a file
    // read before another's change.
    const ScopedUserFilesLock lock;

    if (! lock.mayChange())
        return UserFileWrite::failed (ScopedUserFilesLock::busyReason());

    // A file that could not be read whole is left alone: writing back what was read would
    // replace the user's other settings.
    const auto file = uiSettingsFile();
    TextFileLines lines;

    // A link is followed to the file it leads to (writeLinesAtomically); one that leads to no file
    // is refused, saying so.
    if (const auto problem = linkedFileProblem (file); problem.isNotEmpty())
        return UserFileWrite::failed ("\"ui.settings\" is " + problem);

    if (! readSettingsLines (file, lines) || ! mayRewriteFile (file))
        return UserFileWrite::failed ("\"ui.settings\" cannot be read");

    TextFileLines kept;
    kept.reserve (lines.size() + 1);
    bool matched = false;

    for (auto& line : lines)
    {
        if (line.isText() && line.text.trim().isEmpty())
            continue;

        if (lineMatchesKey (line, prefix))
        {
            line.text = newLine;
            matched = true;
        }

        kept.push_back (std::move (line));
    }

    if (! matched)
        kept.push_back ({ newLine, {} });

    juce::String reason;

    if (! writeLinesAtomically (file, kept, maxLibraryFileBytes, &reason))
        return UserFileWrite::failed (reason);

    return UserFileWrite::done (lock.unlockedReason());
}

bool writeUiSetting (const juce::String& key, const juce::String& value, juce::String* failureReason)
{
    const auto write = storeUiSetting (key, value);

    if (! write.saved && failureReason != nullptr)
        *failureReason = write.failure;

    return write.saved;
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

UserFileWrite storeSkinSetting (int id)
{
    if (id < 0 || id > 4)
        return UserFileWrite::failed ("no such skin");

    return storeUiSetting ("skin", juce::String (id));
}

bool saveSkinIndex (int id, juce::String* failureReason)
{
    const auto write = storeSkinSetting (id);

    if (! write.saved && failureReason != nullptr)
        *failureReason = write.failure;

    return write.saved;
}

juce::String cleanedAuthorName (const juce::String& name)
{
    return name.removeCharacters ("\r\n").trim().substring (0, 64);
}

juce::String getDefaultAuthor()
{
    // Cleaned as it is stored, so that one written into the file by hand makes no preset that
    // cannot be read back.
    return cleanedAuthorName (readUiSetting ("author"));
}

void setDefaultAuthor (const juce::String& name)
{
    const auto cleaned = cleanedAuthorName (name);

    if (cleaned != readUiSetting ("author"))
        writeUiSetting ("author", cleaned);
}

} // namespace vesk
