// The recycle bin. On Linux and the BSDs: the freedesktop trash, written by hand, since the
// framework's move leaves out the record a desktop needs to restore the file.

#include "Trash.h"
#include "Platform.h"
#include "Utf8Text.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <cstdlib>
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
// Stores the reason only when a holder was given, and always returns false, so callers can return
// its result directly.
bool failWith (juce::String* failureReason, const juce::String& reason)
{
    if (failureReason != nullptr)
        *failureReason = reason;

    return false;
}

// The system's message with its first letter in lower case, to match the other reasons: "No such
// file or directory" becomes "no such file or directory".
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

        // Every other byte becomes %XX in upper-case hex, including each byte of a multi-byte
        // UTF-8 character: a space gives %20, and the byte 0xC3 gives %C3.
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

// followLinks picks stat (what a link leads to) or lstat (the link itself); on failure errno is
// left as the call set it.
bool statOf (const juce::File& f, struct stat& info, bool followLinks)
{
    const auto path = f.getFullPathName().toRawUTF8();
    return (followLinks ? ::stat (path, &info) : ::lstat (path, &info)) == 0;
}

bool isRoot (const juce::File& folder)
{
    return folder.getParentDirectory() == folder;
}

/** A folder above a trash folder: links are followed, missing folders made (mode 0700). */
bool makeParentFolder (const juce::File& folder, juce::String& reason)
{
    struct stat info
    {
    };

    if (! statOf (folder, info, true))
    {
        // Only a missing folder is made, after its parent has been made by recursion; the root is
        // never made. When the parent fails, its reason is kept; otherwise errno gives one.
        if (errno != ENOENT || isRoot (folder) || ! makeParentFolder (folder.getParentDirectory(), reason))
        {
            if (reason.isEmpty())
                reason = errnoText (errno);

            return false;
        }

        // EEXIST is accepted, because another program may make the folder between the stat and the
        // mkdir.
        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
        {
            reason = errnoText (errno);
            return false;
        }

        // mkdir said EEXIST but the name still cannot be followed, so a dangling link holds it.
        if (! statOf (folder, info, true))
        {
            reason = "a link that leads nowhere is where its folder should be";
            return false;
        }
    }

    if (! S_ISDIR (info.st_mode))
    {
        reason = "a file is where its folder should be";
        return false;
    }

    return true;
}

/** One folder of the trash itself: never a link, always a folder (of this user when ownerOnly). */
bool makeOwnFolder (const juce::File& folder, bool ownerOnly, juce::String& reason)
{
    // A second round looks again at a folder that another program made between the lstat and the
    // mkdir.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        struct stat info
        {
        };

        // lstat, so a link at this name is seen as a link and refused, even when it leads to a
        // folder.
        if (statOf (folder, info, false))
        {
            if (S_ISLNK (info.st_mode))
                reason = "a link is where its folder should be";
            else if (! S_ISDIR (info.st_mode))
                reason = "a file is where its folder should be";
            else if (ownerOnly && info.st_uid != ::getuid())
                reason = "its trash folder belongs to another user";
            else
                return true;

            return false;
        }

        if (errno != ENOENT)
        {
            reason = errnoText (errno);
            return false;
        }

        // Folders above the trash may be links; only the trash's own folders may not.
        if (! makeParentFolder (folder.getParentDirectory(), reason))
            return false;

        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
            return true;

        if (errno != EEXIST)
        {
            reason = errnoText (errno);
            return false;
        }
        // Made by another program meanwhile: look at it again.
    }

    reason = "its folder keeps changing";
    return false;
}

/** The closest folder at or above f that exists (links followed). */
juce::File nearestExistingFolder (juce::File f)
{
    struct stat info
    {
    };

    // Climbs until a folder exists or the root is reached; the root is returned even when it
    // cannot be read.
    while (! statOf (f, info, true) && ! isRoot (f))
        f = f.getParentDirectory();

    return f;
}

/** ".Trash" at a drive's top as the administrator makes it: a folder with the sticky bit, not a link. */
bool isAdministratorTrash (const juce::File& folder)
{
    struct stat info
    {
    };

    // Only a real folder with the sticky bit counts; a link named .Trash is refused.
    return statOf (folder, info, false) && S_ISDIR (info.st_mode) && (info.st_mode & S_ISVTX) != 0;
}

bool isRegularFile (const juce::File& file)
{
    struct stat info
    {
    };

    return statOf (file, info, false) && S_ISREG (info.st_mode);
}

/** Copies a regular file to a new file (never replacing one), then removes the original; on any
    failure the copy is removed again and the original stays. */
bool copyThenRemove (const juce::File& from, const juce::File& to, juce::String& reason)
{
    // O_NOFOLLOW makes the open fail on a link instead of copying what it leads to, and O_NONBLOCK
    // keeps a named pipe from blocking it.
    const auto in = ::open (from.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info
    {
    };

    if (in < 0 || ::fstat (in, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        // Anything other than a regular file cannot be copied; the reason names the drive, since
        // only a move across drives reaches this point.
        reason = in < 0 ? errnoText (errno) : juce::String ("the trash is on another drive");

        if (in >= 0)
            ::close (in);

        return false;
    }

    // O_EXCL fails when the name is taken, so an existing file in the trash is never overwritten.
    const auto out = ::open (to.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

    if (out < 0)
    {
        reason = errnoText (errno);
        ::close (in);
        return false;
    }

    bool copied = true;
    char buffer[65536];

    for (;;)
    {
        const auto got = ::read (in, buffer, sizeof (buffer));

        if (got == 0)
            break;

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            copied = false;
            break;
        }

        // write may take fewer bytes than asked, so this loop repeats until the whole chunk is
        // written.
        for (ssize_t done = 0; done < got;)
        {
            const auto written = ::write (out, buffer + done, (size_t) (got - done));

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
            {
                copied = false;
                break;
            }

            done += written;
        }

        if (! copied)
            break;
    }

    // Saved here because the calls below may change errno before the reason is built.
    const auto error = errno;

    if (copied)
    {
        // Permission bits and access and modification times are carried over, and fsync puts the
        // data on the disk before the original is removed.
        const timespec times[2] = { info.st_atim, info.st_mtim };
        ::fchmod (out, info.st_mode & 07777);
        ::futimens (out, times);
        copied = ::fsync (out) == 0;
    }

    // Failing to close also counts as a failed copy.
    copied = (::close (out) == 0) && copied;
    ::close (in);

    if (! copied || ::unlink (from.getFullPathName().toRawUTF8()) != 0)
    {
        // After a failed copy, the error saved after the loop is used (EIO when there was none);
        // after a failed unlink, errno from the unlink.
        reason = errnoText (copied ? errno : (error != 0 ? error : EIO));
        ::unlink (to.getFullPathName().toRawUTF8());
        return false;
    }

    return true;
}
} // namespace

// The device number of the folder, following links; it is the lookup used by the public
// moveToTrash.
bool deviceOf (const juce::File& folder, dev_t& device)
{
    struct stat info
    {
    };

    if (! statOf (folder, info, true))
        return false;

    device = info.st_dev;
    return true;
}

// realpath resolves links and ".." parts; a result that is not well-formed UTF-8 or not absolute
// gives an invalid File.
juce::File resolvedFolder (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return {};

    char* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr);

    if (resolved == nullptr)
        return {};

    // A resolved path is built from the names on the disk, which need not be UTF-8.
    const auto length = std::strlen (resolved);
    const auto result = isWellFormedUtf8Text (resolved, length) && resolved[0] == '/'
                            ? juce::File (juce::String::fromUTF8 (resolved, (int) length))
                            : juce::File();
    std::free (resolved);
    return result;
}

juce::File driveTopOf (const juce::File& folder, const DeviceLookup& lookup)
{
    dev_t device {};

    // An invalid folder, or one whose device cannot be read, gives an invalid File.
    if (folder == juce::File() || ! lookup (folder, device))
        return {};

    auto top = folder;

    // Climbs while the parent is on the same device, so the loop stops below a mount point: when
    // /mnt/usb is mounted, /mnt/usb/docs gives /mnt/usb.
    while (! isRoot (top))
    {
        const auto parent = top.getParentDirectory();
        dev_t parentDevice {};

        if (! lookup (parent, parentDevice) || parentDevice != device)
            break;

        top = parent;
    }

    return top;
}

bool makeTrashFolder (const juce::File& folder, bool ownerOnly, juce::String& reason)
{
    // && stops at the first failure, and reason keeps that failure's text.
    return makeOwnFolder (folder, ownerOnly, reason)
           && makeOwnFolder (folder.getChildFile ("files"), ownerOnly, reason)
           && makeOwnFolder (folder.getChildFile ("info"), ownerOnly, reason);
}

bool findTrashFor (const juce::File& file, const juce::File& homeTrash, const DeviceLookup& lookup, Place& place, juce::String& reason)
{
    // Only the parent is resolved, not the file, so a link that is trashed is moved as the link
    // itself.
    const auto folder = resolvedFolder (file.getParentDirectory());
    dev_t fileDevice {};

    if (folder == juce::File() || ! lookup (folder, fileDevice))
    {
        reason = "its folder cannot be found";
        return false;
    }

    const auto originalPath = file.getFullPathName();

    if (homeTrash != juce::File())
    {
        // The home trash may not exist yet, so the device of its nearest existing folder decides.
        const auto existing = resolvedFolder (nearestExistingFolder (homeTrash));
        dev_t trashDevice {};

        if (existing != juce::File() && lookup (existing, trashDevice) && trashDevice == fileDevice)
        {
            if (! makeTrashFolder (homeTrash, false, reason))
            {
                reason = "no trash folder: " + reason;
                return false;
            }

            // In the home trash the record holds the file's absolute path, and the file is
            // renamed, not copied.
            place = { homeTrash, originalPath, false };
            return true;
        }
    }

    // Another drive: its own trash at its top, named by the path from there.
    const auto top = driveTopOf (folder, lookup);
    // The record's path is relative to the drive top: with top /mnt/usb and file
    // /mnt/usb/docs/a.txt it is docs/a.txt.
    const auto pathFromTop = folder.getChildFile (file.getFileName()).getRelativePathFrom (top);
    const auto uid = juce::String ((juce::uint64)::getuid());
    const auto shared = top.getChildFile (".Trash");
    juce::String topReason;

    // The shared .Trash/<uid> is used only when .Trash passes isAdministratorTrash; otherwise
    // .Trash-<uid> is tried, and topReason then keeps that attempt's failure.
    if (isAdministratorTrash (shared) && makeTrashFolder (shared.getChildFile (uid), true, topReason))
    {
        place = { shared.getChildFile (uid), pathFromTop, false };
        return true;
    }

    if (makeTrashFolder (top.getChildFile (".Trash-" + uid), true, topReason))
    {
        place = { top.getChildFile (".Trash-" + uid), pathFromTop, false };
        return true;
    }

    // The rules leave the choice between the home trash and none: a file is copied there.
    juce::String homeReason;

    // Only a regular file is copied across drives; a folder gets no trash here.
    if (homeTrash != juce::File() && isRegularFile (file) && makeTrashFolder (homeTrash, false, homeReason))
    {
        place = { homeTrash, originalPath, true };
        return true;
    }

    reason = "no trash folder on its drive: " + topReason;
    return false;
}
bool moveToTrash (const juce::File& file, const juce::File& homeTrash, const DeviceLookup& lookup, juce::String* failureReason)
{
    struct stat fileInfo
    {
    };

    // lstat, so a dangling link still exists and can be trashed as a link.
    if (file.getFullPathName().isEmpty() || ! statOf (file, fileInfo, false))
        return failWith (failureReason, "it does not exist");

    juce::String reason;
    Place place;

    if (! findTrashFor (file, homeTrash, lookup, place, reason))
        return failWith (failureReason, reason);

    const auto files = place.trashFolder.getChildFile ("files");
    const auto info = place.trashFolder.getChildFile ("info");
    const auto record = "[Trash Info]\nPath=" + escapePath (place.pathInRecord) + "\nDeletionDate=" + deletionDate (std::time (nullptr)) + "\n";
    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();

    // The file's own name comes first, then "stem 2.ext", "stem 3.ext" and so on: "a.txt", then "a
    // 2.txt".
    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        const auto name = attempt == 1 ? file.getFileName() : stem + " " + juce::String (attempt) + extension;
        const auto target = files.getChildFile (name);
        const auto recordFile = info.getChildFile (name + ".trashinfo");
        struct stat existing
        {
        };

        // A name that is already in files/ is skipped, whatever kind of entry holds it.
        if (statOf (target, existing, false))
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

        // On a short write or a failed close the record is removed; a short write that set no
        // error is reported as ENOSPC.
        if (written != (ssize_t) size || ! closed)
        {
            recordFile.deleteFile();
            return failWith (failureReason, "the trash cannot be used: " + errnoText (written < 0 ? writeError : ENOSPC));
        }

        if (place.copyAcrossDrives)
        {
            if (! copyThenRemove (file, target, reason))
            {
                recordFile.deleteFile();
                return failWith (failureReason, reason);
            }

            return true;
        }

        // A rename, since the place found lies on the file's drive; EXDEV still gets a readable
        // reason, and the record is removed.
        if (::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            const auto moveError = errno;
            recordFile.deleteFile();
            return failWith (failureReason, moveError == EXDEV ? juce::String ("the trash is on another drive") : errnoText (moveError));
        }

        return true;
    }

    // Reached after 9999 names have been tried.
    return failWith (failureReason, "the trash holds too many files of that name");
}
} // namespace trash

// With no user folder nothing is trashed; the reason says "it does not exist" when nothing is
// there. The home trash is the Trash folder in the user's data home.
bool moveToTrash (const juce::File& file, juce::String* failureReason)
{
    if (const auto problem = userFolderProblem(); problem.isNotEmpty())
        return failWith (failureReason, file.exists() ? "there is no user folder: " + problem : juce::String ("it does not exist"));

    return trash::moveToTrash (file, userDataHome().getChildFile ("Trash"), trash::deviceOf, failureReason);
}

#else

bool moveToTrash (const juce::File& file, juce::String* failureReason)
{
    if (! file.exists())
        return failWith (failureReason, "it does not exist");

    // Success only when the framework reports it and the file is no longer there.
    if (file.moveToTrash() && ! file.exists())
        return true;

    return failWith (failureReason, "the recycle bin cannot take it");
}

#endif

} // namespace vesk::platform
