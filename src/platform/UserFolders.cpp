#include "FileRead.h"
#include "Platform.h"
#include "Utf8Text.h"

#if JUCE_LINUX || JUCE_BSD
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>
#endif

namespace vesk::platform
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
struct UserHome
{
    juce::File folder; // invalid when there is no user folder
    juce::String problem;
};

bool isWellFormed (const std::string& bytes)
{
    return isWellFormedUtf8Text (bytes.data(), bytes.size());
}

/** The account's home folder, as the framework takes it when HOME is not set. */
bool accountHome (std::string& out)
{
    passwd entry {};
    passwd* found = nullptr;
    std::vector<char> buffer (16384);

    if (::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr || found->pw_dir == nullptr)
        return false;

    out = found->pw_dir;
    return true;
}

UserHome checkUserHome()
{
    std::string home;

    if (const auto* value = std::getenv ("HOME"))
        home = value;
    else if (! accountHome (home))
        return { {}, "HOME is not set" };

    if (! isWellFormed (home))
        return { {}, "HOME is not UTF-8 text" };

    if (home.empty() || home[0] != '/')
        return { {}, "HOME is not an absolute path" };

    for (const auto* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
        if (const auto* value = std::getenv (name); value != nullptr && ! isWellFormed (value))
            return { {}, juce::String (name) + " is not UTF-8 text" };

    return { juce::File (juce::String::fromUTF8 (home.data(), (int) home.size())), {} };
}

/** The framework's lookup of a folder in the user's list (juce_linux_Files.cpp, resolveXDGFolder),
    with the list read through readWholeFile (a regular file of at most maxUserDirsFileBytes,
    anything else is no list) in place of File::readLines, "~" and "$HOME" taken from the checked
    home, and lines naming a relative path passed over. */
juce::File resolveUserFolder (const juce::File& home, const char* type, const char* fallbackBelowHome)
{
    juce::StringArray confLines;
    juce::MemoryBlock bytes;

    if (readWholeFile (home.getChildFile (".config/user-dirs.dirs"), maxUserDirsFileBytes, bytes) == FileReadResult::read)
        confLines.addLines (textFromFileBytes (bytes));

    const auto homePath = home.getFullPathName();

    for (int i = 0; i < confLines.size(); ++i)
    {
        const juce::String line (confLines[i].trimStart());

        if (line.startsWith (type))
        {
            // eg. resolve XDG_MUSIC_DIR="$HOME/Music" to /home/user/Music
            auto path = line.replace ("$HOME", homePath)
                            .fromFirstOccurrenceOf ("=", false, false)
                            .trim()
                            .unquoted();

            if (path == "~" || path.startsWith ("~/"))
                path = homePath + path.substring (1);

            if (! path.startsWithChar ('/'))
                continue;

            const juce::File f (path);

            if (f.isDirectory())
                return f;
        }
    }

    return home.getChildFile (fallbackBelowHome);
}

/** The <dir> folders of the system's fonts.conf that the framework reads (the first of its four
    places that parses), without those below the home. */
juce::String fontFoldersOutsideHome()
{
    juce::StringArray folders;

    for (const auto* path : { "/etc/fonts/fonts.conf", "/usr/share/fonts/fonts.conf", "/usr/local/etc/fonts/fonts.conf", "/usr/share/defaults/fonts/fonts.conf" })
    {
        juce::MemoryBlock bytes;

        if (readWholeFile (juce::File (path), 1 << 20, bytes) != FileReadResult::read)
            continue;

        const auto xml = juce::parseXML (textFromFileBytes (bytes));

        if (xml == nullptr)
            continue;

        for (auto* e : xml->getChildWithTagNameIterator ("dir"))
        {
            const auto folder = e->getAllSubText().trim();

            // JUCE_FONT_PATH is split at ';' and ','.
            if (e->getStringAttribute ("prefix") != "xdg" && folder.startsWithChar ('/') && ! folder.containsAnyOf (";,"))
                folders.add (folder);
        }

        break;
    }

    if (folders.isEmpty())
        folders.add ("/usr/share/fonts");

    return folders.joinIntoString (";");
}
} // namespace
#endif

juce::String userFolderProblem()
{
#if JUCE_LINUX || JUCE_BSD
    return checkUserHome().problem;
#else
    return {};
#endif
}

juce::File userHomeFolder()
{
#if JUCE_LINUX || JUCE_BSD
    return checkUserHome().folder;
#else
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
#endif
}

juce::File userDataHome()
{
#if JUCE_LINUX || JUCE_BSD
    const auto home = checkUserHome().folder;

    if (home == juce::File())
        return {};

    // Checked with the home: well-formed when set.
    if (const auto* dataHome = std::getenv ("XDG_DATA_HOME"); dataHome != nullptr && dataHome[0] == '/')
        return juce::File (juce::String::fromUTF8 (dataHome));

    return home.getChildFile (".local/share");
#else
    return {};
#endif
}

void keepFrameworkFontsOffUserFolders()
{
#if JUCE_LINUX || JUCE_BSD
    static std::mutex once;
    const std::lock_guard<std::mutex> lock (once);

    if (userFolderProblem().isEmpty() || std::getenv ("JUCE_FONT_PATH") != nullptr)
        return;

    ::setenv ("JUCE_FONT_PATH", fontFoldersOutsideHome().toRawUTF8(), 0);
#endif
}

juce::File specialLocation (juce::File::SpecialLocationType type)
{
#if JUCE_LINUX || JUCE_BSD
    // The folders the framework looks up in the user's list, with its keys and fallbacks.
    struct UserFolder
    {
        juce::File::SpecialLocationType type;
        const char* key;
        const char* fallbackBelowHome;
    };

    static constexpr UserFolder userFolders[] = {
        { juce::File::userDocumentsDirectory, "XDG_DOCUMENTS_DIR", "Documents" },
        { juce::File::userMusicDirectory, "XDG_MUSIC_DIR", "Music" },
        { juce::File::userMoviesDirectory, "XDG_VIDEOS_DIR", "Videos" },
        { juce::File::userPicturesDirectory, "XDG_PICTURES_DIR", "Pictures" },
        { juce::File::userDesktopDirectory, "XDG_DESKTOP_DIR", "Desktop" },
        { juce::File::userApplicationDataDirectory, "XDG_CONFIG_HOME", ".config" },
    };

    if (type == juce::File::userHomeDirectory)
        return userHomeFolder();

    for (const auto& folder : userFolders)
    {
        if (folder.type == type)
        {
            const auto home = userHomeFolder();
            return home == juce::File() ? juce::File() : resolveUserFolder (home, folder.key, folder.fallbackBelowHome);
        }
    }
#endif

    return juce::File::getSpecialLocation (type);
}

} // namespace vesk::platform
