#include "FileRead.h"
#include "Platform.h"

namespace vesk::platform
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
/** The framework's lookup of a folder in the user's list (juce_linux_Files.cpp, resolveXDGFolder),
    line for line, with the list read through readWholeFile (a regular file of at most
    maxUserDirsFileBytes, anything else is no list) in place of File::readLines. */
juce::File resolveUserFolder (const char* type, const char* fallbackFolder)
{
    juce::StringArray confLines;
    juce::MemoryBlock bytes;

    if (readWholeFile (juce::File ("~/.config/user-dirs.dirs"), maxUserDirsFileBytes, bytes) == FileReadResult::read)
        confLines.addLines (textFromFileBytes (bytes));

    for (int i = 0; i < confLines.size(); ++i)
    {
        const juce::String line (confLines[i].trimStart());

        if (line.startsWith (type))
        {
            // eg. resolve XDG_MUSIC_DIR="$HOME/Music" to /home/user/Music
            const juce::File f (line.replace ("$HOME", juce::File ("~").getFullPathName())
                                    .fromFirstOccurrenceOf ("=", false, false)
                                    .trim()
                                    .unquoted());

            if (f.isDirectory())
                return f;
        }
    }

    return juce::File (fallbackFolder);
}
} // namespace
#endif

juce::File specialLocation (juce::File::SpecialLocationType type)
{
#if JUCE_LINUX || JUCE_BSD
    // The folders the framework looks up in the user's list, with its keys and fallbacks.
    struct UserFolder
    {
        juce::File::SpecialLocationType type;
        const char* key;
        const char* fallback;
    };

    static constexpr UserFolder userFolders[] = {
        { juce::File::userDocumentsDirectory, "XDG_DOCUMENTS_DIR", "~/Documents" },
        { juce::File::userMusicDirectory, "XDG_MUSIC_DIR", "~/Music" },
        { juce::File::userMoviesDirectory, "XDG_VIDEOS_DIR", "~/Videos" },
        { juce::File::userPicturesDirectory, "XDG_PICTURES_DIR", "~/Pictures" },
        { juce::File::userDesktopDirectory, "XDG_DESKTOP_DIR", "~/Desktop" },
        { juce::File::userApplicationDataDirectory, "XDG_CONFIG_HOME", "~/.config" },
    };

    for (const auto& folder : userFolders)
        if (folder.type == type)
            return resolveUserFolder (folder.key, folder.fallback);
#endif

    return juce::File::getSpecialLocation (type);
}

} // namespace vesk::platform
