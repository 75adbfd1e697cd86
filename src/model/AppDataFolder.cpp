#include "AppDataFolder.h"

#include "platform/Platform.h"

namespace vesk
{

juce::File appDataFolder()
{
    const auto root = platform::appDataRoot();

    if (root.getFullPathName().isEmpty())
        return {};

    const auto mainFolder = root.getChildFile ("Vesk");

    if (! mainFolder.exists())
    {
        const auto legacy = root.getChildFile ("Quorvel");

        if (legacy.isDirectory())
            return legacy;
    }

    return mainFolder;
}

juce::File uiSettingsFile()
{
    const auto folder = appDataFolder();
    return folder.getFullPathName().isEmpty() ? juce::File() : folder.getChildFile ("ui.settings");
}

juce::File favouritesFile()
{
    const auto folder = appDataFolder();
    return folder.getFullPathName().isEmpty() ? juce::File() : folder.getChildFile ("favourites.txt");
}

bool ensureAppDataFolder()
{
    const auto folder = appDataFolder();

    if (folder.getFullPathName().isEmpty())
        return false;

    return folder.isDirectory() || folder.createDirectory().wasOk();
}

juce::String safePresetName (const juce::String& name)
{
    // Control characters would break the one-key-a-line favourites file; drop them first.
    juce::String cleaned;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c >= 0x20 && c != 0x7f && ! (c >= 0x80 && c <= 0x9f))
            cleaned += c;
    }

    cleaned = juce::File::createLegalFileName (cleaned).trim();

    int start = 0;

    while (start < cleaned.length())
    {
        const auto c = cleaned[start];

        if (c != '~' && c != '.' && c != ' ')
            break;

        ++start;
    }

    return cleaned.substring (start);
}

juce::String folderPartOfPath (const juce::String& path)
{
    const auto i = path.lastIndexOfChar ('/');
    return i <= 0 ? juce::String() : path.substring (0, i);
}

juce::String factoryFavouriteKey (int programIndex)
{
    return "F:" + juce::String (programIndex);
}

juce::String userFavouriteKey (const juce::String& relativePath)
{
    return "U:" + relativePath;
}

} // namespace vesk
