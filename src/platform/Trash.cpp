// The recycle bin. On Linux and the BSDs: the freedesktop trash, written by hand, since the
// framework's move leaves out the record a desktop needs to restore the file.

#include "Platform.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vesk::platform
{

namespace
{
bool failWith (juce::String* failureReason, const juce::String& reason)
{
    if (failureReason != nullptr)
        *failureReason = reason;

    return false;
}

juce::String errnoText (int error)
{
    const juce::String text (std::strerror (error));
    return text.substring (0, 1).toLowerCase() + text.substring (1);
}
} // namespace

#if JUCE_LINUX || JUCE_BSD

namespace trash
{
namespace
{
/** RFC 2396 escaping of a path, byte by byte: letters, digits, "-_.~" and '/' stay. */
juce::String escapePath (const juce::String& path)
{
    juce::String result;
    const auto* bytes = path.toRawUTF8();

    for (auto* p = bytes; *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;

        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~' || c == '/')
            result << (char) c;
        else
            result << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }

    return result;
}

/** "YYYY-MM-DDThh:mm:ss" in local time. */
juce::String deletionDate (std::time_t when)
{
    std::tm local {};
    localtime_r (&when, &local);
    char text[32] {};
    std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool statOf (const juce::File& f, struct stat& info, bool followLinks)
{
    const auto path = f.getFullPathName().toRawUTF8();
    return (followLinks ? ::stat (path, &info) : ::lstat (path, &info)) == 0;
}

/** Creates the folder (and missing parents) with the given mode; true when it is a folder. */
bool makeFolder (const juce::File& folder, mode_t mode, juce::String& reason)
{
    struct stat info
    {
    };

    if (statOf (folder, info, false))
    {
        if (S_ISDIR (info.st_mode))
            return true;

        reason = "a file is where its folder should be";
        return false;
    }

    if (! makeFolder (folder.getParentDirectory(), 0700, reason))
        return false;

    if (::mkdir (folder.getFullPathName().toRawUTF8(), mode) != 0 && errno != EEXIST)
    {
        reason = errnoText (errno);
        return false;
    }

    return true;
}

/** The home trash: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash. */
juce::File homeTrash()
{
    return userDataHome().getChildFile ("Trash");
}

/** The top folder of the drive the file lies on: the highest ancestor on the same device. */
juce::File topFolderOf (const juce::File& file, dev_t device)
{
    auto top = file.getParentDirectory();

    for (;;)
    {
        const auto parent = top.getParentDirectory();
        struct stat info
        {
        };

        if (parent == top || ! statOf (parent, info, true) || info.st_dev != device)
            return top;

        top = parent;
    }
}
} // namespace
} // namespace trash

bool moveToTrash (const juce::File& file, juce::String* failureReason)
{
    struct stat fileInfo
    {
    };

    if (file.getFullPathName().isEmpty() || ! trash::statOf (file, fileInfo, false))
        return failWith (failureReason, "it does not exist");

    if (const auto problem = userFolderProblem(); problem.isNotEmpty())
        return failWith (failureReason, "there is no user folder: " + problem);

    juce::String reason;
    auto trashFolder = trash::homeTrash();
    auto pathInRecord = file.getFullPathName();

    if (! trash::makeFolder (trashFolder, 0700, reason))
        return failWith (failureReason, "no trash folder: " + reason);

    // A file on another drive goes to that drive's own trash, named by path from its top.
    struct stat trashInfo
    {
    };

    if (trash::statOf (trashFolder, trashInfo, true) && trashInfo.st_dev != fileInfo.st_dev)
    {
        const auto top = trash::topFolderOf (file, fileInfo.st_dev);
        trashFolder = top.getChildFile (".Trash-" + juce::String ((int) ::getuid()));
        pathInRecord = file.getRelativePathFrom (top);

        if (! trash::makeFolder (trashFolder, 0700, reason))
            return failWith (failureReason, "no trash folder on its drive: " + reason);
    }

    const auto files = trashFolder.getChildFile ("files");
    const auto info = trashFolder.getChildFile ("info");

    if (! trash::makeFolder (files, 0700, reason) || ! trash::makeFolder (info, 0700, reason))
        return failWith (failureReason, "the trash cannot be used: " + reason);

    const auto record = "[Trash Info]\nPath=" + trash::escapePath (pathInRecord) + "\nDeletionDate=" + trash::deletionDate (std::time (nullptr)) + "\n";
    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();

    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        const auto name = attempt == 1 ? file.getFileName() : stem + " " + juce::String (attempt) + extension;
        const auto target = files.getChildFile (name);
        const auto recordFile = info.getChildFile (name + ".trashinfo");
        struct stat existing
        {
        };

        if (trash::statOf (target, existing, false))
            continue;

        // The record first, created exclusively: two programs trashing files of one name
        // at the same time get two names.
        const auto fd = ::open (recordFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;

            return failWith (failureReason, "the trash cannot be used: " + errnoText (errno));
        }

        const auto* bytes = record.toRawUTF8();
        const auto size = std::strlen (bytes);
        const auto written = ::write (fd, bytes, size);
        const auto writeError = errno;
        const auto closed = ::close (fd) == 0;

        if (written != (ssize_t) size || ! closed)
        {
            recordFile.deleteFile();
            return failWith (failureReason, "the trash cannot be used: " + errnoText (written < 0 ? writeError : ENOSPC));
        }

        if (::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            const auto moveError = errno;
            recordFile.deleteFile();
            return failWith (failureReason, moveError == EXDEV ? juce::String ("the trash is on another drive") : errnoText (moveError));
        }

        return true;
    }

    return failWith (failureReason, "the trash holds too many files of that name");
}

#else

bool moveToTrash (const juce::File& file, juce::String* failureReason)
{
    if (! file.exists())
        return failWith (failureReason, "it does not exist");

    if (file.moveToTrash() && ! file.exists())
        return true;

    return failWith (failureReason, "the recycle bin cannot take it");
}

#endif

} // namespace vesk::platform
