// "ui.settings": readUiSetting, loadSkinIndex, getDefaultAuthor, writeUiSetting and
// setDefaultAuthor on whatever the file holds.

#include "FuzzSupport.h"

#include "model/AppDataFolder.h"
#include "model/SafeFileWriter.h"
#include "model/UserSettings.h"

namespace
{
/** A copy of the string's bytes alone (a string cut from a long text keeps that text's buffer). */
juce::String compact (const juce::String& s)
{
    const std::string bytes (s.toRawUTF8());
    return bytes.empty() ? juce::String() : juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

/** A key the way the program would pass one: no '=', no line break, not empty. */
juce::String keyFrom (const juce::String& line)
{
    const auto key = compact (line.upToFirstOccurrenceOf ("=", false, false).removeCharacters ("\r\n").substring (0, 40));
    return key.trim().isEmpty() ? juce::String ("skin") : key;
}

bool matchesKey (const vesk::fuzz::FileLine& line, const juce::String& prefix)
{
    return line.isText && line.text().startsWithIgnoreCase (prefix);
}

/** The value the reader finds under key: that of the first line of text that begins with it. */
juce::String valueIn (const std::vector<vesk::fuzz::FileLine>& lines, const juce::String& key)
{
    const auto prefix = key + "=";

    for (const auto& line : lines)
        if (matchesKey (line, prefix))
            return line.text().fromFirstOccurrenceOf ("=", false, false).trim();

    return {};
}

/** writeUiSetting (key, value), and that it leaves the file as the format says: blank lines gone,
    every line of the key replaced (or one added), every other line as it was, byte for byte;
    or, for a line that would not read back or a file the reader would refuse, nothing written. */
void checkedWrite (const juce::String& key, const juce::String& value)
{
    using namespace vesk::fuzz;

    const auto file = vesk::uiSettingsFile();
    const auto before = bytesOfFile (file);
    const auto wrote = vesk::writeUiSetting (key, value);
    const auto after = bytesOfFile (file);

    VESK_FUZZ_CHECK (after.size() <= vesk::maxLibraryFileBytes, "a write left a file larger than the reader takes");
    VESK_FUZZ_CHECK (wrote || after == before, "a refused write changed the file");

    if (wrote)
        VESK_FUZZ_CHECK (vesk::readUiSetting (key) == value.trim(), "the written value does not read back");

    std::vector<FileLine> lines;

    if (! fileLinesOf (before, lines))
        return;

    const auto prefix = key + "=";
    const auto newLine = (prefix + value).toStdString();
    const auto storable = vesk::isWellFormedUtf8Text (newLine.data(), newLine.size()) && newLine.find_first_of ("\r\n") == std::string::npos;

    std::vector<FileLine> expected;
    bool matched = false;

    for (const auto& line : lines)
    {
        if (line.isBlank())
            continue;

        const auto matches = matchesKey (line, prefix);
        matched = matched || matches;
        expected.push_back (matches ? FileLine { true, newLine } : line);
    }

    if (! matched)
        expected.push_back ({ true, newLine });

    const auto expectedBytes = fileBytesOf (expected);

    if (! storable || expectedBytes.size() > vesk::maxLibraryFileBytes)
        VESK_FUZZ_CHECK (! wrote, "a line that would not read back, or a file the reader refuses, was written");
    else
        VESK_FUZZ_CHECK (wrote && after == expectedBytes, "the file was not written as the format says");
}
} // namespace

namespace
{
int fuzzOneInput (const uint8_t* data, size_t size);
} // namespace

const vesk::fuzz::Target vesk::fuzz::target { vesk::fuzz::ExpandedInput::libraryFileLimit, false, fuzzOneInput };

namespace
{
int fuzzOneInput (const uint8_t* data, size_t size)
{
    using namespace vesk::fuzz;

    // Every input is a new file at the same path: what an earlier one left unreadable is forgotten.
    vesk::forgetUnreadableFiles();
    const auto file = vesk::uiSettingsFile();
    writeBytes (file, data, size);

    if (size > vesk::maxLibraryFileBytes)
    {
        // A file that cannot be read whole reads as empty and is never written over.
        VESK_FUZZ_CHECK (vesk::readUiSetting ("skin").isEmpty() && vesk::loadSkinIndex() == -1, "an unreadable file gave a setting");
        VESK_FUZZ_CHECK (! vesk::writeUiSetting ("skin", "2"), "an unreadable file was written over");
        vesk::setDefaultAuthor ("Someone");
        VESK_FUZZ_CHECK (file.getSize() == (juce::int64) size, "an unreadable file was changed");
        checkHomeIsTidy();
        return 0;
    }

    const auto skin = vesk::loadSkinIndex();
    VESK_FUZZ_CHECK (skin >= -1 && skin <= 4, "skin index " + juce::String (skin));

    const auto author = vesk::getDefaultAuthor();
    VESK_FUZZ_CHECK (author == author.trim(), "the author is not trimmed");
    VESK_FUZZ_CHECK (! author.containsAnyOf ("\r\n"), "the author holds a line break");

    // Each line is read on its own: a line that is not text changes no other line's value.
    std::vector<FileLine> lines;
    const auto modelled = fileLinesOf (std::string ((const char*) data, size), lines);

    for (const auto* key : { "skin", "author", "packs" })
    {
        const auto value = vesk::readUiSetting (key);
        VESK_FUZZ_CHECK (value == value.trim() && ! value.containsAnyOf ("\r\n"), juce::String ("value of ") + key);

        if (modelled)
            VESK_FUZZ_CHECK (value == valueIn (lines, key), juce::String ("the value of ") + key + " is not that of its first line");
    }

    // Replace (or add) a key taken from the input.
    const auto text = textOf (data, size);
    const auto firstLine = text.upToFirstOccurrenceOf ("\n", false, false);
    const auto key = keyFrom (firstLine);
    const auto value = compact (text.fromLastOccurrenceOf ("\n", false, false).removeCharacters ("\r\n").substring (0, 64));
    checkedWrite (key, value);

    // The author cleaning.
    const auto name = compact (text.substring (0, 100));
    const auto cleaned = compact (name.removeCharacters ("\r\n").trim().substring (0, 64));

    if (cleaned != vesk::getDefaultAuthor())
        checkedWrite ("author", cleaned);

    const auto before = bytesOfFile (file);
    vesk::setDefaultAuthor (name);
    VESK_FUZZ_CHECK (bytesOfFile (file) == before, "setDefaultAuthor wrote what the same write did not");
    const auto stored = vesk::getDefaultAuthor();
    VESK_FUZZ_CHECK (stored.length() <= 64 && ! stored.containsAnyOf ("\r\n"), "stored author " + stored);

    // Skin ids 0..4 are stored (as writeUiSetting does), anything else is ignored.
    const auto newSkin = size % 7 == 5 ? 9 : (int) (size % 5);

    if (newSkin <= 4)
        checkedWrite ("skin", juce::String (newSkin));

    const auto fileBefore = bytesOfFile (file);
    vesk::saveSkinIndex (newSkin);
    VESK_FUZZ_CHECK (bytesOfFile (file) == fileBefore, "saveSkinIndex wrote what the same write did not");

    // A stored id that is no skin (9 here, written through another key's spelling) loads as none.
    const auto loaded = vesk::loadSkinIndex();
    VESK_FUZZ_CHECK (loaded >= -1 && loaded <= 4, "loaded skin " + juce::String (loaded));

    if (newSkin <= 4 && vesk::readUiSetting ("skin") == juce::String (newSkin))
        VESK_FUZZ_CHECK (loaded == newSkin, "skin round trip");

    checkHomeIsTidy();
    return 0;
}
} // namespace
