// "ui.settings": readUiSetting, loadSkinIndex, getDefaultAuthor, writeUiSetting and
// setDefaultAuthor on whatever the file holds.

#include "FuzzSupport.h"

#include "model/AppDataFolder.h"
#include "model/SafeFileWriter.h"
#include "model/UserSettings.h"

namespace
{
juce::StringArray nonBlankLines (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);

    for (int i = lines.size(); --i >= 0;)
        if (lines[i].trim().isEmpty())
            lines.remove (i);

    return lines;
}

/** A key the way the program would pass one: no '=', no line break, not empty. */
juce::String keyFrom (const juce::String& line)
{
    const auto key = line.upToFirstOccurrenceOf ("=", false, false).removeCharacters ("\r\n").substring (0, 40);
    return key.trim().isEmpty() ? juce::String ("skin") : key;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vesk::fuzz::initialiseProcess();
    return 0;
}

namespace
{
int fuzzOneInput (const uint8_t* data, size_t size);
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Inputs of the size limit of the reader and beyond (see ExpandedInput).
    const vesk::fuzz::ExpandedInput input (data, size, vesk::fuzz::ExpandedInput::libraryFileLimit);
    return fuzzOneInput (input.data, input.size);
}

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

    for (const auto* key : { "skin", "author", "packs" })
    {
        const auto value = vesk::readUiSetting (key);
        VESK_FUZZ_CHECK (value == value.trim() && ! value.containsAnyOf ("\r\n"), juce::String ("value of ") + key);
    }

    // Replace (or add) a key taken from the input; every other line stays, blank ones go.
    const auto text = textOf (data, size);
    const auto linesBefore = nonBlankLines (text);
    const auto key = keyFrom (linesBefore.isEmpty() ? juce::String() : linesBefore[0]);
    const auto value = text.fromLastOccurrenceOf ("\n", false, false).removeCharacters ("\r\n").substring (0, 64);

    bool matched = false;
    juce::StringArray expected;

    for (const auto& line : linesBefore)
    {
        if (line.startsWithIgnoreCase (key + "="))
        {
            expected.add (key + "=" + value);
            matched = true;
        }
        else
        {
            expected.add (line);
        }
    }

    if (! matched)
        expected.add (key + "=" + value);

    const auto wrote = vesk::writeUiSetting (key, value);
    VESK_FUZZ_CHECK (wrote, "the setting could not be written");
    VESK_FUZZ_CHECK (vesk::readUiSetting (key) == value.trim(), "the written value does not read back");

    // Lines as the reader sees them: only lines the input held as text can be compared.
    if (juce::CharPointer_UTF8::isValidString ((const char*) data, (int) size) && ! text.containsChar (0) && ! text.startsWithChar (0xfeff))
    {
        const auto written = file.loadFileAsString();
        VESK_FUZZ_CHECK (! written.endsWith ("\r\n") && ! written.endsWith ("\n"), "a line end after the last line");
        VESK_FUZZ_CHECK (nonBlankLines (written) == expected || nonBlankLines (written) == withoutLeadingByteOrderMark (expected),
                         "the other lines did not stay as they were");
        VESK_FUZZ_CHECK (! written.contains ("\r\n\r\n"), "a blank line was written");
    }

    // The author cleaning.
    const auto name = text.substring (0, 100);
    vesk::setDefaultAuthor (name);
    const auto stored = vesk::getDefaultAuthor();
    VESK_FUZZ_CHECK (stored.length() <= 64 && ! stored.containsAnyOf ("\r\n"), "stored author " + stored);
    VESK_FUZZ_CHECK (stored == name.removeCharacters ("\r\n").trim().substring (0, 64).trim(), "stored author differs from the cleaned name");

    // Skin ids 0..4 are stored, anything else is ignored.
    const auto skinBefore = vesk::loadSkinIndex();
    const auto newSkin = size % 7 == 5 ? 9 : (int) (size % 5);
    vesk::saveSkinIndex (newSkin);
    VESK_FUZZ_CHECK (vesk::loadSkinIndex() == (newSkin > 4 ? skinBefore : newSkin), "skin round trip");

    checkHomeIsTidy();
    return 0;
}
} // namespace
