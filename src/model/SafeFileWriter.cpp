#include "SafeFileWriter.h"

#include "TextFileLines.h"
#include "platform/Utf8Text.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#if ! JUCE_WINDOWS
#include <cerrno>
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
} // namespace

bool writeFileAtomically (const juce::File& target, const void* data, size_t numBytes, juce::String* failureReason)
{
    const auto fail = [failureReason] (const juce::String& reason)
    {
        if (failureReason != nullptr)
            *failureReason = reason;

        return false;
    };

    if (target.getFullPathName().isEmpty() || (data == nullptr && numBytes > 0))
        return fail ("no place to write to");

    if (target.isDirectory())
        return fail ("a folder of that name is in the way");

    if (! target.getParentDirectory().isDirectory())
        return fail ("its folder does not exist");

    if (target.getFileName().getNumBytesAsUTF8() > (size_t) maxFileNameBytes)
        return fail ("file name too long");

    removeStaleTemporaryFiles (target);

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    const auto& tempFile = temp.getFile();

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

    std::error_code error;
    std::filesystem::rename (toNativePath (tempFile), toNativePath (target), error);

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

bool writeTextFileAtomically (const juce::File& target, const juce::String& text, juce::String* failureReason)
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
        return writeFileAtomically (target, withMark.getData(), withMark.getSize(), failureReason);
    }

    return writeFileAtomically (target, bytes, numBytes, failureReason);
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
#if ! JUCE_WINDOWS
/** Opens a regular file for reading, or gives -1 with the reason. The type is checked before
    the open, so that nothing else (a named pipe would block the open, a device may act on it)
    is opened in the first place; the open does not wait, and the open file must be the one
    that was checked. */
int openRegularFile (const juce::File& file, FileReadResult& failure, size_t& size)
{
    failure = FileReadResult::unreadable;
    const auto path = file.getFullPathName().toStdString();
    struct stat before
    {
    };

    if (::stat (path.c_str(), &before) != 0)
    {
        struct stat link
        {
        };

        if ((errno == ENOENT || errno == ENOTDIR) && ::lstat (path.c_str(), &link) != 0)
            failure = FileReadResult::missing;

        return -1;
    }

    if (! S_ISREG (before.st_mode))
        return -1;

    int fd = -1;

    do
        fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
        return -1;

    struct stat opened
    {
    };

    if (::fstat (fd, &opened) != 0 || ! S_ISREG (opened.st_mode)
        || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino)
    {
        ::close (fd);
        return -1;
    }

    size = (size_t) juce::jmax ((off_t) 0, opened.st_size);
    return fd;
}

/** Reads up to limit bytes straight into data, which is sized once from the expected size
    (growing a block chunk by chunk would copy it again and again); false on a read error. */
bool readUpTo (int fd, size_t limit, size_t expected, juce::MemoryBlock& data)
{
    size_t filled = 0;
    data.setSize (juce::jmin (limit, juce::jmax (expected, (size_t) 4096)), false);

    for (;;)
    {
        if (filled == data.getSize())
        {
            if (filled >= limit)
                break;

            data.setSize (juce::jmin (limit, filled + filled / 2 + 4096), false);
        }

        const auto got = ::read (fd, static_cast<char*> (data.getData()) + filled, data.getSize() - filled);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        if (got == 0)
            break;

        filled += (size_t) got;
    }

    data.setSize (filled);
    return true;
}
#endif

/** Reads at most limit bytes of a regular file into data. */
FileReadResult readRegularFile (const juce::File& file, size_t limit, juce::MemoryBlock& data)
{
    data.reset();

    if (file.getFullPathName().isEmpty())
        return FileReadResult::missing;

#if JUCE_WINDOWS
    if (! file.exists())
        return FileReadResult::missing;

    if (! file.existsAsFile())
        return FileReadResult::unreadable;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return FileReadResult::unreadable;

    char buffer[16384];

    while (data.getSize() < limit)
    {
        const auto wanted = (int) juce::jmin (sizeof (buffer), limit - data.getSize());
        const auto got = in.read (buffer, wanted);

        if (got < 0)
            return FileReadResult::unreadable;

        if (got == 0)
            break;

        data.append (buffer, (size_t) got);
    }

    return FileReadResult::read;
#else
    FileReadResult failure;
    size_t size = 0;
    const auto fd = openRegularFile (file, failure, size);

    if (fd < 0)
        return failure;

    // One byte more than the size taken, which tells whether the file grew meanwhile.
    const auto ok = readUpTo (fd, limit, size < limit ? size + 1 : limit, data);
    ::close (fd);
    return ok ? FileReadResult::read : FileReadResult::unreadable;
#endif
}

std::mutex unreadableFilesLock;
std::set<juce::String> unreadableFiles;
} // namespace

FileReadResult readWholeFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out)
{
    out.reset();

    // Read at most one byte past the cap, which tells a file that is too large (or grew).
    juce::MemoryBlock data;
    const auto limit = maxBytes < std::numeric_limits<size_t>::max() ? maxBytes + 1 : maxBytes;
    const auto result = readRegularFile (file, limit, data);

    if (result != FileReadResult::read)
        return result;

    if (data.getSize() > maxBytes)
        return FileReadResult::unreadable;

    out = std::move (data);
    return FileReadResult::read;
}

bool readFileCapped (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out)
{
    return readWholeFile (file, maxBytes, out) == FileReadResult::read;
}

bool readFileHead (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out)
{
    const auto result = readRegularFile (file, maxBytes, out);

    if (result == FileReadResult::read)
        return true;

    out.reset();
    return false;
}

juce::String textFromFileBytes (juce::MemoryBlock& data)
{
    // JUCE's decoder reads one byte past the end of a text that is empty after its byte-order
    // mark; a zero byte behind the data keeps that read inside the block.
    const auto size = data.getSize();
    data.append ("", 1);
    auto text = juce::String::createStringFromData (data.getData(), (int) size);
    data.setSize (size);

    // The framework takes overlong forms for UTF-8 and keeps their bytes (its fallback to
    // Windows-1252 and its UTF-16 give well-formed text already).
    return platform::withWellFormedUtf8 (text);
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

    if (result == FileReadResult::unreadable)
    {
        const std::lock_guard<std::mutex> lock (unreadableFilesLock);
        unreadableFiles.insert (file.getFullPathName());
        return false;
    }

    return true;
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
