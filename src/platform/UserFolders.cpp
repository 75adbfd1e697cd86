#include "Platform.h"
#include "Utf8Text.h"

#if JUCE_LINUX || JUCE_BSD
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vesk::platform
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
bool isSmallRegularFile (const struct stat& info) noexcept
{
    return S_ISREG (info.st_mode) && info.st_size >= 0 && (size_t) info.st_size <= maxUserDirsFileBytes;
}

/** The whole file when it is a regular file of at most maxUserDirsFileBytes: its type is looked at
    before it is opened (opening some devices does something) and again on the open file, which is
    opened without waiting (a named pipe put there meanwhile cannot block). */
bool readUserDirsFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    const auto* path = file.getFullPathName().toRawUTF8();
    struct stat info;

    if (::stat (path, &info) != 0 || ! isSmallRegularFile (info))
        return false;

    const auto fd = ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return false;

    // One byte more than the cap tells a file that grew past it.
    bytes.setSize (maxUserDirsFileBytes + 1);
    size_t filled = 0;
    bool ok = ::fstat (fd, &info) == 0 && isSmallRegularFile (info);

    while (ok && filled < bytes.getSize())
    {
        const auto got = ::read (fd, static_cast<char*> (bytes.getData()) + filled, bytes.getSize() - filled);

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
        {
            ok = got == 0;
            break;
        }

        filled += (size_t) got;
    }

    ::close (fd);
    ok = ok && filled <= maxUserDirsFileBytes;
    bytes.setSize (ok ? filled : 0);
    return ok;
}

/** The framework's lookup of a folder in the user's list (juce_linux_Files.cpp, resolveXDGFolder),
    line for line, with the list read through readUserDirsFile in place of File::readLines. */
juce::File resolveUserFolder (const char* type, const char* fallbackFolder)
{
    juce::StringArray confLines;
    juce::MemoryBlock bytes;

    if (readUserDirsFile (juce::File ("~/.config/user-dirs.dirs"), bytes))
    {
        // Decoded as the framework decodes a file's text; the zero behind the bytes keeps its
        // decoder, which may look one byte further, inside the block.
        const auto size = (int) bytes.getSize();
        bytes.append ("", 1);
        confLines.addLines (withWellFormedUtf8 (juce::String::createStringFromData (bytes.getData(), size)));
    }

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
