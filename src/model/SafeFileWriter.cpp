#include "SafeFileWriter.h"

#include "TextFileLines.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vesk
{

namespace
{
std::filesystem::path toNativePath (const juce::File& file)
{
#if JUCE_WINDOWS
    return std::filesystem::path (file.getFullPathName().toWideCharPointer());
#else
    return std::filesystem::path (file.getFullPathName().toStdString());
#endif
}

juce::File fromNativePath (const std::filesystem::path& path)
{
    const auto text = path.string();
    return juce::File (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

/** Where a link leads in the end. */
enum class LinkEnd
{
    notALink,
    file,
    folder,
    other,
    nothing,
    circle,
    unknown
};

/** Follows a link at path through every link after it; resolved receives the path it ends at. */
LinkEnd followLink (const std::filesystem::path& path, std::filesystem::path& resolved)
{
    namespace fs = std::filesystem;
    std::error_code error;

    if (! fs::is_symlink (fs::symlink_status (path, error)) || error)
        return LinkEnd::notALink;

    resolved = fs::canonical (path, error);

    if (error == std::errc::too_many_symbolic_link_levels)
        return LinkEnd::circle;

    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
        return LinkEnd::nothing;

    if (error)
        return LinkEnd::unknown;

    const auto end = fs::status (resolved, error);

    if (error)
        return LinkEnd::unknown;

    if (fs::is_regular_file (end))
        return LinkEnd::file;

    return fs::is_directory (end) ? LinkEnd::folder : LinkEnd::other;
}

juce::String linkEndText (LinkEnd end)
{
    switch (end)
    {
        case LinkEnd::folder:
            return "a link to a folder, not to a file";
        case LinkEnd::other:
            return "a link to something that is not a file";
        case LinkEnd::nothing:
            return "a link to nothing that exists";
        case LinkEnd::circle:
            return "a link that leads round in a circle";
        case LinkEnd::unknown:
            return "a link that cannot be followed";
        case LinkEnd::notALink:
        case LinkEnd::file:
            break;
    }

    return {};
}

#if ! JUCE_WINDOWS
/** The permission bits of the regular file at path (through links), or -1 when there is none. */
int permissionsOfFile (const std::filesystem::path& path)
{
    struct stat info
    {
    };

    if (::stat (path.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
        return -1;

    return (int) (info.st_mode & 0777);
}

/** Makes an empty file that only its owner may read or write; errno tells why it could not. */
bool createPrivateFile (const std::filesystem::path& path)
{
    const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (fd < 0)
        return false;

    ::close (fd);
    return true;
}

/** Sets the permission bits; also true when they cannot be set but are as wanted already (a
    file system without them gives every file the same). */
bool setPermissions (const std::filesystem::path& path, int permissions)
{
    if (::chmod (path.c_str(), (mode_t) permissions) == 0)
        return true;

    return permissionsOfFile (path) == permissions;
}
#endif
} // namespace

juce::String linkedFileProblem (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};

    std::filesystem::path resolved;
    return linkEndText (followLink (toNativePath (file), resolved));
}

bool writeFileAtomically (const juce::File& target, const void* data, size_t numBytes, juce::String* failureReason, LinkAtTarget links)
{
    const auto fail = [failureReason] (const juce::String& reason)
    {
        if (failureReason != nullptr)
            *failureReason = reason;

        return false;
    };

    if (target.getFullPathName().isEmpty() || (data == nullptr && numBytes > 0))
        return fail ("no place to write to");

    // A followed link: the file it leads to is replaced, and the temporary file goes beside that
    // file, so that the rename stays on its drive.
    auto destination = target;

    if (links == LinkAtTarget::followIt)
    {
        std::filesystem::path resolved;
        const auto end = followLink (toNativePath (target), resolved);

        if (end != LinkEnd::notALink)
        {
            if (end != LinkEnd::file)
                return fail ("it is " + linkEndText (end));

            // What an earlier write left beside the link goes too.
            removeStaleTemporaryFiles (target);
            destination = fromNativePath (resolved);
        }
    }

    if (destination.isDirectory())
        return fail ("a folder of that name is in the way");

    if (! destination.getParentDirectory().isDirectory())
        return fail ("its folder does not exist");

    if (destination.getFileName().getNumBytesAsUTF8() > (size_t) maxFileNameBytes)
        return fail ("file name too long");

    removeStaleTemporaryFiles (destination);

    juce::TemporaryFile temp (destination, juce::TemporaryFile::useHiddenFile);
    const auto& tempFile = temp.getFile();

#if ! JUCE_WINDOWS
    // A file replaced keeps its permission bits. Until the new one is complete it is its owner's
    // alone: a private file's text is never readable by others on the way.
    const auto keptPermissions = permissionsOfFile (toNativePath (destination));

    if (keptPermissions >= 0 && ! createPrivateFile (toNativePath (tempFile)))
        return fail (reasonText (std::strerror (errno)));
#endif

    {
        // Unbuffered, so that every write reaches the system at once: a write that stops short
        // (a full disk) is tried again for the rest, which then reports why.
        juce::FileOutputStream out (tempFile, 0);

        if (! out.openedOk())
            return fail (reasonText (out.getStatus().getErrorMessage()));

        const auto* bytes = static_cast<const char*> (data);
        size_t written = 0;

        while (written < numBytes)
        {
            const auto before = out.getPosition();

            if (out.write (bytes + written, numBytes - written))
                break;

            if (out.getStatus().failed())
                return fail (reasonText (out.getStatus().getErrorMessage()));

            const auto after = out.getPosition();

            if (after <= before)
                return fail ("the disk took only part of the file");

            written += (size_t) (after - before);
        }

        out.flush();

        if (out.getStatus().failed())
            return fail (reasonText (out.getStatus().getErrorMessage()));
    }

    // The stream may have dropped bytes without an error; the size on disk tells.
    if (! tempFile.existsAsFile() || tempFile.getSize() != (juce::int64) numBytes)
        return fail ("the disk took only part of the file");

#if ! JUCE_WINDOWS
    if (keptPermissions >= 0 && ! setPermissions (toNativePath (tempFile), keptPermissions))
        return fail ("its permissions cannot be kept");
#endif

    std::error_code error;
    std::filesystem::rename (toNativePath (tempFile), toNativePath (destination), error);

    if (error)
        return fail (reasonText (error.message()));

    return true;
}

namespace
{
bool isLowerHexDigit (juce::juce_wchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

/** What the framework's temporary file puts between "_temp" and the extension: the hex digits of
    a random number, then, when that name was taken, a number ('_' before it after a digit). */
bool isTemporaryFileMark (const juce::String& mark)
{
    const auto underscore = mark.indexOfChar ('_');
    const auto hex = underscore >= 0 ? mark.substring (0, underscore) : mark.substring (0, 8);
    const auto number = underscore >= 0 ? mark.substring (underscore + 1) : mark.substring (8);

    if (hex.isEmpty() || hex.length() > 8 || number.length() > 9 || (underscore >= 0 && number.isEmpty()))
        return false;

    for (auto p = hex.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isLowerHexDigit (*p))
            return false;

    return number.isEmpty() || number.containsOnly ("0123456789");
}
} // namespace

bool isTemporaryFileNameOf (const juce::File& target, const juce::String& name)
{
    // As juce::TemporaryFile names it, with its hidden-file option.
    const auto prefix = "." + target.getFileNameWithoutExtension() + "_temp";
    const auto extension = target.getFileExtension();

    if (! name.startsWith (prefix) || ! name.endsWith (extension) || name.length() <= prefix.length() + extension.length())
        return false;

    return isTemporaryFileMark (name.substring (prefix.length(), name.length() - extension.length()));
}

int removeStaleTemporaryFiles (const juce::File& target)
{
    namespace fs = std::filesystem;

    if (target.getFullPathName().isEmpty())
        return 0;

    const auto folder = toNativePath (target.getParentDirectory());
    const auto staleBefore = fs::file_time_type::clock::now() - std::chrono::seconds (staleTemporaryFileSeconds);
    std::vector<fs::path> stale;
    std::error_code error;

    for (fs::directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
    {
        const auto bytes = it->path().filename().string();

        // Every temporary name starts with '.'; the others are not looked at further.
        if (bytes.empty() || bytes[0] != '.' || ! isWellFormedUtf8Text (bytes.data(), bytes.size()))
            continue;

        if (! isTemporaryFileNameOf (target, juce::String::fromUTF8 (bytes.data(), (int) bytes.size())))
            continue;

        // The entry itself: a link of that name is not ours, nor is a folder.
        std::error_code entryError;

        if (! fs::is_regular_file (fs::symlink_status (it->path(), entryError)) || entryError)
            continue;

        const auto modified = fs::last_write_time (it->path(), entryError);

        if (! entryError && modified < staleBefore)
            stale.push_back (it->path());
    }

    int removed = 0;

    for (const auto& path : stale)
        if (fs::remove (path, error))
            ++removed;

    return removed;
}

bool writeTextFileAtomically (const juce::File& target, const juce::String& text, juce::String* failureReason, LinkAtTarget links)
{
    // The bytes the string holds: a text read from a file with a malformed UTF-8 sequence keeps
    // it, and getNumBytesAsUTF8 would count fewer bytes than there are (cutting the file's end).
    const auto bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);

    // A text that starts with U+FEFF would lose it to the reader, which drops a leading
    // byte-order mark; a real mark in front keeps the character.
    if (text.startsWithChar ((juce::juce_wchar) 0xfeff))
    {
        juce::MemoryBlock withMark ("\xef\xbb\xbf", 3);
        withMark.append (bytes, numBytes);
        return writeFileAtomically (target, withMark.getData(), withMark.getSize(), failureReason, links);
    }

    return writeFileAtomically (target, bytes, numBytes, failureReason, links);
}

int maxSavedNameBytes (const juce::String& extension)
{
    return maxFileNameBytes - 14 - (int) extension.getNumBytesAsUTF8();
}

juce::String couldNotWriteMessage (const juce::String& fileName, const juce::String& reason)
{
    return "Could not write \"" + fileName + "\": " + reason;
}

juce::String reasonText (const juce::String& errorText)
{
    auto text = errorText.trim();

    while (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);

    if (text.isEmpty())
        return "unknown error";

    return text.substring (0, 1).toLowerCase() + text.substring (1);
}

juce::String withCrLfLineEnds (const juce::String& text)
{
    return splitLines (text).joinIntoString ("\r\n");
}

namespace
{
std::mutex unreadableFilesLock;
std::set<juce::String> unreadableFiles;
} // namespace

bool readFileCapped (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out)
{
    return readWholeFile (file, maxBytes, out) == FileReadResult::read;
}

bool readTextFileCapped (const juce::File& file, size_t maxBytes, juce::String& out)
{
    out.clear();
    juce::MemoryBlock data;

    if (! readFileCapped (file, maxBytes, data))
        return false;

    out = textFromFileBytes (data);
    return true;
}

bool readRewritableFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data)
{
    const auto result = readWholeFile (file, maxBytes, data);

    // Only a file that cannot be read (too large, no permission, not a file, a read error) is
    // remembered; one that writers kept replacing while it was opened is merely not read now.
    if (result == FileReadResult::unreadable)
    {
        const std::lock_guard<std::mutex> lock (unreadableFilesLock);
        unreadableFiles.insert (file.getFullPathName());
    }

    return result == FileReadResult::read || result == FileReadResult::missing;
}

bool mayRewriteFile (const juce::File& file)
{
    const std::lock_guard<std::mutex> lock (unreadableFilesLock);
    return unreadableFiles.count (file.getFullPathName()) == 0;
}

void forgetUnreadableFiles()
{
    const std::lock_guard<std::mutex> lock (unreadableFilesLock);
    unreadableFiles.clear();
}

juce::StringArray splitLines (const juce::String& text)
{
    juce::StringArray lines;
    auto p = text.getCharPointer();
    auto lineStart = p;

    for (;;)
    {
        const auto here = p;
        const auto c = p.getAndAdvance();

        if (c == 0)
        {
            lines.add (juce::String (lineStart, here));
            break;
        }

        if (c == '\n' || c == '\r')
        {
            lines.add (juce::String (lineStart, here));

            if (c == '\r' && *p == '\n')
                ++p;

            lineStart = p;
        }
    }

    return lines;
}

} // namespace vesk
