// "favourites.txt": FavouritesList load, toggle and save, and the user preset paths its
// "U:" keys name (which must never reach outside the presets folder).

#include "FuzzSupport.h"

#include "model/AppDataFolder.h"
#include "model/Favourites.h"
#include "model/PresetLibrary.h"
#include "model/SafeFileWriter.h"
#include "model/StoryShapeFiles.h"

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
    const vesk::fuzz::ExpandedInput input (data, size, vesk::fuzz::ExpandedInput::favouritesLimit);
    return fuzzOneInput (input.data, input.size);
}

namespace
{
int fuzzOneInput (const uint8_t* data, size_t size)
{
    using namespace vesk::fuzz;

    vesk::forgetUnreadableFiles();
    writeBytes (vesk::favouritesFile(), data, size);

    vesk::FavouritesList list;
    list.load();
    VESK_FUZZ_CHECK (list.isLoaded(), "not loaded");

    const auto keys = list.keys();

    for (const auto& key : keys)
        VESK_FUZZ_CHECK (key.trim().isNotEmpty() && ! key.containsAnyOf ("\r\n"), "a blank key or one with a line break");

    // Each user key names a preset path.
    for (int i = 0; i < juce::jmin (keys.size(), 8); ++i)
        if (keys[i].startsWith ("U:"))
            checkPathStaysInside (keys[i].substring (2));

    // Toggle a key taken from the input: an absent key goes to the end, a present one goes.
    const auto isUser = size % 2 == 0;
    const auto name = nameFrom (keys.isEmpty() ? textOf (data, size) : keys[keys.size() / 2].substring (2));
    const auto key = (isUser ? "U:" : "F:") + name;
    const auto wasFavourite = list.isFavourite (isUser, name);
    VESK_FUZZ_CHECK (wasFavourite == keys.contains (key), "isFavourite");

    list.toggleFavourite (isUser, name);

    VESK_FUZZ_CHECK (list.isFavourite (isUser, name) != wasFavourite, "toggling did not change the key");

    if (! wasFavourite)
        VESK_FUZZ_CHECK (list.keys()[list.keys().size() - 1] == key, "a new key is not at the end");

    // The file holds what the list holds.
    vesk::FavouritesList reread;
    reread.load();

    VESK_FUZZ_CHECK (reread.keys() == withoutLeadingByteOrderMark (list.keys()), "the saved favourites read back different: [" + list.keys().joinIntoString ("|") + "] -> [" + reread.keys().joinIntoString ("|") + "]");

    const auto written = vesk::favouritesFile().loadFileAsString();
    VESK_FUZZ_CHECK (! written.endsWith ("\n"), "a line end after the last key");

    if (isUser)
    {
        list.removeUserFavourite (name);
        VESK_FUZZ_CHECK (! list.isFavourite (true, name), "removeUserFavourite kept the key");
    }

    checkHomeIsTidy();
    return 0;
}
} // namespace
