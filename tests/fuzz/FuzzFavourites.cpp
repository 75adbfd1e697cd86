// "favourites.txt": FavouritesList load, toggle and save, and the user preset paths its
// "U:" keys name (which must never reach outside the presets folder).

#include "FuzzSupport.h"

#include "model/AppDataFolder.h"
#include "model/Favourites.h"
#include "model/PresetLibrary.h"
#include "model/SafeFileWriter.h"
#include "model/StoryShapeFiles.h"
#include "model/TextFileLines.h"

#include <set>

namespace
{
/** What the preset browser could pass as a name: no control characters. */
juce::String nameFrom (const juce::String& key)
{
    // (Built as bytes: appending to a juce::String measures it every time.)
    std::string name;

    for (auto p = key.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p >= 0x20 && *p != 0x7f)
        {
            char encoded[8] = {};
            juce::CharPointer_UTF8 out (encoded);
            out.write (*p);
            name.append (encoded, (size_t) (out.getAddress() - encoded));
        }
    }

    return juce::String::fromUTF8 (name.data(), (int) name.size());
}

/** A string holding the bytes as they are, as one made from a file name on the disk does. */
juce::String rawString (const std::string& bytes)
{
    if (bytes.empty())
        return {};

    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

/** Every library operation on a path taken from outside stays inside its folder. */
void checkPathStaysInside (const juce::String& path)
{
    using namespace vesk::fuzz;

    const auto presets = vesk::presetsFolder();
    const auto file = vesk::userPresetFile (path);
    VESK_FUZZ_CHECK (file.getFullPathName().isEmpty() || file.isAChildOf (presets), "a preset path leads outside the presets folder: " + path);

    juce::ignoreUnused (vesk::readPresetMeta (path));

    vesk::LoadedPreset preset;
    juce::ignoreUnused (vesk::readPresetFile (path, preset));

    vesk::StoryFileData story;
    juce::ignoreUnused (vesk::readStoryFile (path, story));

    float shape[128];
    juce::ignoreUnused (vesk::loadShape (path, shape, nullptr, nullptr));

    // The save panels clean a typed name; what they write lies directly in the library folder.
    const auto cleaned = vesk::safePresetName (path);

    if (cleaned.isEmpty())
        return;

    VESK_FUZZ_CHECK (! cleaned.containsAnyOf ("/\\") && ! cleaned.startsWithChar ('.') && ! cleaned.startsWithChar ('~') && cleaned == cleaned.trim(),
                     "a cleaned name that is not a plain file name: " + cleaned);

    const float values[3] = { 0.1f, 0.5f, 0.9f };
    const auto savedShape = vesk::saveShapeFile (path, values, 3, 0.0f, 1.0f);
    const auto shapeFile = vesk::shapesFolder().getChildFile (cleaned + ".shape");

    if (savedShape)
    {
        VESK_FUZZ_CHECK (shapeFile.existsAsFile() && isDirectChildOf (shapeFile, vesk::shapesFolder()), "a shape saved elsewhere: " + path);
        VESK_FUZZ_CHECK (vesk::listShapes().contains (cleaned), "a saved shape is not listed: " + cleaned);
        VESK_FUZZ_CHECK (vesk::loadShape (cleaned, shape, nullptr, nullptr), "a saved shape does not load: " + cleaned);
        shapeFile.deleteFile();
    }
}
} // namespace

namespace
{
int fuzzOneInput (const uint8_t* data, size_t size);
} // namespace

const vesk::fuzz::Target vesk::fuzz::target { vesk::fuzz::ExpandedInput::favouritesLimit, false, fuzzOneInput };

namespace
{
int fuzzOneInput (const uint8_t* data, size_t size)
{
    using namespace vesk::fuzz;

    vesk::forgetUnreadableFiles();
    const auto file = vesk::favouritesFile();
    writeBytes (file, data, size);

    vesk::FavouritesList list;
    list.load();
    VESK_FUZZ_CHECK (list.isLoaded(), "not loaded");

    const auto keys = list.keys();

    for (const auto& key : keys)
        VESK_FUZZ_CHECK (key.trim().isNotEmpty() && ! key.containsAnyOf ("\r\n") && vesk::isWellFormedUtf8Text (key), "a blank key, one with a line break or one that is not text");

    // Each line is read on its own: the keys are the lines of text, whatever the other lines hold.
    std::vector<FileLine> lines;
    const auto modelled = size <= vesk::maxFavouritesFileBytes && fileLinesOf (std::string ((const char*) data, size), lines);

    if (modelled)
    {
        juce::StringArray textLines;
        int checkedBroken = 0;

        for (const auto& line : lines)
        {
            if (line.isText && ! line.isBlank())
                textLines.add (line.text());

            // A line that is not text matches nothing, not even its own bytes.
            // (Taken apart as bytes: the framework's character functions may read past the end of
            // bytes that are not UTF-8.)
            const auto& bytes = line.bytes;

            if (! line.isText && bytes.find ('\0') == std::string::npos && bytes.size() > 2 && bytes[1] == ':'
                && (bytes[0] == 'U' || bytes[0] == 'F') && checkedBroken++ < 4)
                VESK_FUZZ_CHECK (! list.isFavourite (bytes[0] == 'U', rawString (bytes.substr (2))), "a line that is not text matched");
        }

        VESK_FUZZ_CHECK (keys == textLines, "the keys are not the lines of text");
    }

    // Each user key names a preset path.
    for (int i = 0; i < juce::jmin (keys.size(), 8); ++i)
        if (keys[i].startsWith ("U:"))
            checkPathStaysInside (keys[i].substring (2));

    // Toggle a key taken from the input: an absent key goes to the end, a present one goes, each
    // other key stays once where it stood first, and every line that is not text stays as it is.
    const auto isUser = size % 2 == 0;
    const auto name = nameFrom (keys.isEmpty() ? textOf (data, size) : keys[keys.size() / 2].substring (2));
    const auto key = (isUser ? "U:" : "F:") + name;
    const auto wasFavourite = list.isFavourite (isUser, name);
    const auto storable = vesk::isWellFormedUtf8Text (key);
    VESK_FUZZ_CHECK (wasFavourite == (storable && keys.contains (key)), "isFavourite");

    const auto before = bytesOfFile (file);
    const auto stepsBefore = list.changeSteps();
    list.toggleFavourite (isUser, name);
    const auto after = bytesOfFile (file);

    VESK_FUZZ_CHECK (list.changeSteps() - stepsBefore <= (long) lines.size() + 1 || ! modelled, "a toggle took more than one pass");
    VESK_FUZZ_CHECK (after.size() <= vesk::maxFavouritesFileBytes || after == before, "a toggle left a file the reader refuses");

    // A star is given only to a user preset that exists (the fuzzed home holds none).
    const auto starOfNoPreset = isUser && ! wasFavourite && ! vesk::userPresetFile (name).existsAsFile();

    if (! storable)
    {
        VESK_FUZZ_CHECK (after == before, "a key that is not text was written");
    }
    else if (starOfNoPreset)
    {
        VESK_FUZZ_CHECK (after == before, "a star of a preset that does not exist was stored");
        VESK_FUZZ_CHECK (! list.isFavourite (isUser, name), "a star of a preset that does not exist is shown");
    }
    else if (modelled)
    {
        std::vector<FileLine> expected;
        std::set<std::string> seen;
        bool present = false;

        for (const auto& line : lines)
        {
            if (line.isBlank())
                continue;

            if (! line.isText)
                expected.push_back (line);
            else if (line.bytes == key.toStdString())
                present = true;
            else if (seen.insert (line.bytes).second)
                expected.push_back (line);
        }

        if (! present)
            expected.push_back ({ true, key.toStdString() });

        const auto expectedBytes = fileBytesOf (expected);

        if (expectedBytes.size() > vesk::maxFavouritesFileBytes)
            VESK_FUZZ_CHECK (after == before, "a toggle wrote a file the reader refuses");
        else
            VESK_FUZZ_CHECK (after == expectedBytes, "the toggle did not write the file as the format says");
    }

    if (storable && after != before)
    {
        VESK_FUZZ_CHECK (list.isFavourite (isUser, name) != wasFavourite, "toggling did not change the key");

        if (! wasFavourite)
            VESK_FUZZ_CHECK (list.keys()[list.keys().size() - 1] == key, "a new key is not at the end");

        // The file holds what the list holds.
        vesk::FavouritesList reread;
        reread.load();
        VESK_FUZZ_CHECK (reread.keys() == list.keys(), "the saved favourites read back different: [" + list.keys().joinIntoString ("|") + "] -> [" + reread.keys().joinIntoString ("|") + "]");
        VESK_FUZZ_CHECK (after.empty() || (after.back() != '\n' && after.back() != '\r'), "a line end after the last line");
    }

    // A name that is not text (the bytes of a file name that is not UTF-8) changes nothing.
    if (size > 2)
    {
        const auto head = std::string ((const char*) data, juce::jmin (size, (size_t) 64));
        const auto raw = rawString (head);

        if (! vesk::isWellFormedUtf8Text (raw) && head.find_first_of ("\r\n") == std::string::npos)
        {
            const auto current = bytesOfFile (file);
            list.toggleFavourite (true, raw);
            list.removeUserFavourite (raw);
            VESK_FUZZ_CHECK (bytesOfFile (file) == current, "a name that is not text was written");
            VESK_FUZZ_CHECK (! list.isFavourite (true, raw), "a name that is not text is a favourite");
        }
    }

    if (isUser)
    {
        list.removeUserFavourite (name);
        VESK_FUZZ_CHECK (! list.isFavourite (true, name), "removeUserFavourite kept the key");
    }

    checkHomeIsTidy();
    return 0;
}
} // namespace
