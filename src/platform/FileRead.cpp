#include "FileRead.h"

#include "Utf8Text.h"

#include <limits>
#include <thread>

#if ! JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vesk::platform
{

namespace
{
#if ! JUCE_WINDOWS
/** How many times the stat and the open are made again when a writer replaces the file between
    them. */
constexpr int maxOpenAttempts = 8;

/** Opens a regular file for reading, or gives -1 with the reason. The type is checked before
    the open, so that nothing else (a named pipe would block the open, a device may act on it)
    is opened in the first place; the open does not wait, and the open file must be a regular
    file too. A save of another thread or process renames a new file over the old one (the first
    save makes it): when that lands between two of these calls, what they find differs (nothing,
    then a file; one file, then another), which says nothing is wrong with the file. Nothing
    found, then something, and an open that finds nothing, are tried again; an open that finds
    another regular file than the one checked reads that one. */
int openRegularFile (const juce::File& file, FileReadResult& failure, size_t& size)
{
    const auto path = file.getFullPathName().toStdString();

    for (int attempt = 0; attempt < maxOpenAttempts; ++attempt)
    {
        failure = FileReadResult::unreadable;

        if (attempt > 0)
            std::this_thread::yield();

        struct stat before
        {
        };

        if (::stat (path.c_str(), &before) != 0)
        {
            if (errno != ENOENT && errno != ENOTDIR)
                return -1;

            struct stat link
            {
            };

            if (::lstat (path.c_str(), &link) != 0)
            {
                failure = FileReadResult::missing;
                return -1;
            }

            // Something is there now: a file saved meanwhile (try again), or a link that leads
            // nowhere (unreadable, unless it leads somewhere by now).
            if (S_ISLNK (link.st_mode) && ::stat (path.c_str(), &before) != 0)
                return -1;

            continue;
        }

        if (! S_ISREG (before.st_mode))
            return -1;

        int fd = -1;

        do
            fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);

        if (fd < 0)
        {
            // Gone between the two calls: removed, or moved away by a writer.
            if (errno == ENOENT)
                continue;

            return -1;
        }

        struct stat opened
        {
        };

        if (::fstat (fd, &opened) != 0)
        {
            ::close (fd);
            return -1;
        }

        // Another file than the one checked was saved meanwhile: a regular file all the same.
        if (! S_ISREG (opened.st_mode))
        {
            ::close (fd);
            continue;
        }

        size = (size_t) juce::jmax ((off_t) 0, opened.st_size);
        return fd;
    }

    failure = FileReadResult::changing;
    return -1;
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
    return withWellFormedUtf8 (text);
}

} // namespace vesk::platform
