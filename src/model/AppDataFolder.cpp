#include "AppDataFolder.h"

#include "platform/Platform.h"

#include <string>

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

juce::String noUserFolderMessage()
{
    const auto problem = platform::userFolderProblem();
    return problem.isEmpty() ? juce::String() : "Nothing can be saved: " + problem + ", so there is no user folder.";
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

    // Another thread (the factory pack's install) may make it or a parent at the same moment, and the
    // framework then gives up at the folder that appeared meanwhile: each try gets further.
    for (int attempt = 0; attempt < 4 && ! folder.isDirectory(); ++attempt)
        folder.createDirectory();

    return folder.isDirectory();
}

juce::String safePresetName (const juce::String& name)
{
    // Control characters would break the one-key-a-line favourites file; drop them first. The
    // text is built as bytes: appending to a juce::String measures it every time, and a name
    // from outside (a favourites key, a file name) may be megabytes long.
    std::string kept;
    kept.reserve (name.getNumBytesAsUTF8());

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c >= 0x20 && c != 0x7f && ! (c >= 0x80 && c <= 0x9f))
        {
            char encoded[8] = {};
            juce::CharPointer_UTF8 out (encoded);
            out.write (c);
            kept.append (encoded, (size_t) (out.getAddress() - encoded));
        }
    }

    const auto cleaned = juce::File::createLegalFileName (juce::String::fromUTF8 (kept.data(), (int) kept.size())).trim();

    auto start = cleaned.getCharPointer();

    while (*start == '~' || *start == '.' || *start == ' ')
        ++start;

    return juce::String (start);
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
