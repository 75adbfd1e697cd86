#include "PresetStepping.h"

#include <string>

namespace vesk
{

BrowseKey parseBrowseKey (const juce::String& key, int numPrograms)
{
    BrowseKey result;

    if (key.startsWith ("U:"))
    {
        const auto path = key.substring (2);
        if (path.isNotEmpty())
        {
            result.kind = BrowseKey::Kind::User;
            result.userPath = path;
        }
        return result;
    }

    if (key.startsWith ("F:"))
    {
        const auto digits = key.substring (2);

        // Only a plain decimal index counts; "F:abc" must not read as program 0.
        if (digits.isEmpty() || digits.length() > 6 || ! digits.containsOnly ("0123456789"))
            return result;

        const auto index = digits.getIntValue();
        if (index >= 0 && index < numPrograms)
        {
            result.kind = BrowseKey::Kind::Factory;
            result.factoryIndex = index;
        }
    }

    return result;
}

int steppedPosition (int current, int n, int direction)
{
    if (n <= 0)
        return -1;

    if (current < 0 || current >= n)
        return direction > 0 ? 0 : n - 1;

    return ((current + direction) % n + n) % n;
}

juce::String cleanDisplayText (const juce::String& text)
{
    // Built as bytes in one pass (appending to a juce::String measures it every time). Every
    // control character becomes a space: the ASCII ones, U+0085, U+2028 and U+2029.
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes))
    {
        // Malformed bytes: character by character, as the string's own decoder reads them.
        std::string result;
        result.reserve (numBytes);

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            const bool control = c < 32 || c == 127 || c == 133 || c == 0x2028 || c == 0x2029;
            char encoded[8] = {};
            juce::CharPointer_UTF8 out (encoded);
            out.write (control ? (juce::juce_wchar) ' ' : c);
            result.append (encoded, (size_t) (out.getAddress() - encoded));
        }

        return juce::String::fromUTF8 (result.data(), (int) result.size()).trim();
    }

    std::string result (bytes, numBytes);
    size_t written = 0;

    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto b = (unsigned char) bytes[i];
        const auto next = i + 1 < numBytes ? (unsigned char) bytes[i + 1] : 0;
        const auto third = i + 2 < numBytes ? (unsigned char) bytes[i + 2] : 0;

        if (b < 32 || b == 127)
        {
            result[written++] = ' ';
        }
        else if (b == 0xc2 && next == 0x85)
        {
            result[written++] = ' ';
            i += 1;
        }
        else if (b == 0xe2 && next == 0x80 && (third == 0xa8 || third == 0xa9))
        {
            result[written++] = ' ';
            i += 2;
        }
        else
        {
            result[written++] = (char) b;
        }
    }

    result.resize (written);
    return juce::String::fromUTF8 (result.data(), (int) result.size()).trim();
}

juce::String presetDisplayName (bool isUser, const juce::String& name)
{
    return cleanDisplayText (isUser ? name.fromLastOccurrenceOf ("/", false, false) : name);
}

juce::String presetNameTooltip (const juce::String& name, const juce::String& category)
{
    if (name.isEmpty())
        return "Preset - click to browse.";

    return "Preset - " + cleanDisplayText (category + "/" + name) + ". Click to browse.";
}

} // namespace vesk

#include "PresetBrowserModel.h"
#include "PresetLibraryCache.h"
#include "SaveNameCheck.h"
#include "model/AppDataFolder.h"
#include "model/UserSettings.h"
#include "processor/FactoryPrograms.h"
#include "processor/LibraryServices.h"

namespace vesk
{

/** When the library changed on disk since the browser made the browse list, makes it again
    for the same side row, so presets added or removed meanwhile are stepped through. */
static void refreshBrowseList (vesk::LibraryServices& p, PresetLibraryCache& cache)
{
    cache.paths(); // lists again only when a folder of the library changed

    if (! cache.hasBrowseList() || cache.browseGeneration() == cache.generation() || p.getPresetBrowseList() != cache.browseKeys())
        return;

    // Only the tag rows need the meta data of files that changed in place; new files have
    // theirs read as the entries are built.
    if (cache.browseSideKind() == (int) SideRowKind::Tag)
        cache.refreshMeta();

    PresetBrowserModel model (p, cache);
    model.buildEntries();
    model.buildSideList();

    const auto& rows = model.getSideRows();

    for (size_t i = 0; i < rows.size(); ++i)
    {
        if ((int) rows[i].kind == cache.browseSideKind() && rows[i].label == cache.browseSideLabel())
        {
            model.setSelectedSide ((int) i);
            model.applyFilter ({});
            return;
        }
    }
}

static bool stepThroughBrowseList (vesk::LibraryServices& p, PresetLibraryCache& cache, int direction)
{
    refreshBrowseList (p, cache);
    const auto& list = p.getPresetBrowseList();
    const auto current = p.getPresetKind() == 1 ? userFavouriteKey (p.getPresetUser())
                                                : factoryFavouriteKey (p.getCurrentProgram());
    const auto target = steppedPosition (list.indexOf (current), list.size(), direction);
    const auto key = parseBrowseKey (list[target], vesk::getNumFactoryPrograms());

    switch (key.kind)
    {
        case BrowseKey::Kind::User:
            if (p.loadUserPreset (key.userPath))
                return true;
            // The list is stale: the file went away (the listing sees that by itself).
            p.clearPresetBrowseList();
            return false;

        case BrowseKey::Kind::Factory:
            p.loadFactoryProgram (key.factoryIndex);
            return true;

        case BrowseKey::Kind::Invalid:
            break;
    }

    p.clearPresetBrowseList();
    return false;
}

bool stepPreset (vesk::LibraryServices& p, PresetLibraryCache& cache, int direction)
{
    if (! p.getPresetBrowseList().isEmpty())
        return stepThroughBrowseList (p, cache, direction);

    if (p.getPresetKind() != 1)
    {
        const auto group = getFactoryProgramsInCategory (p.getCurrentPresetCategory());

        if (group.isEmpty())
            return false;

        const auto target = steppedPosition (group.indexOf (p.getCurrentProgram()), group.size(), direction);
        p.loadFactoryProgram (group[target]);
        return true;
    }

    const auto current = p.getPresetUser();
    const auto folder = folderPartOfPath (current);
    juce::StringArray group;

    for (const auto& path : cache.paths())
        if (folderPartOfPath (path) == folder)
            group.add (path);

    if (group.isEmpty())
        return false;

    const auto target = steppedPosition (group.indexOf (current), group.size(), direction);
    return p.loadUserPreset (group[target]);
}

juce::String savePresetWithAuthor (vesk::LibraryServices& p, const juce::String& name, const juce::String& author, juce::String* failureReason)
{
    if (name.isEmpty())
        return {};

    p.setDefaultAuthor (cleanAuthorText (author));
    return p.saveUserPreset (name, failureReason);
}

} // namespace vesk
