#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vesk::platform
{

/** How reading a whole file ended. */
enum class FileReadResult
{
    read, // the whole file, at most the cap
    missing, // nothing at all exists at the path
    unreadable, // something exists but could not be read whole: a folder, a named pipe, a
    // device, a socket, a dangling link, a file larger than the cap, no permission, a read error
    changing // the file kept vanishing and coming back while it was being opened: nothing is
    // wrong with it, but it was not read
};

/** Reads a whole regular file of at most maxBytes bytes. Only a regular file is ever read: the
    type is checked before opening and again on the open file (opened without waiting, so a
    named pipe or a device swapped in meanwhile cannot block), and anything else is unreadable.
    A writer's save (a new file renamed over the path, or made there) between the check and the
    open never counts as unreadable: a file saved meanwhile is read as that save left it, and a
    path that was empty at the check and is not any more is checked again, a few times (then
    changing). out is emptied unless the result is read. */
FileReadResult readWholeFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out);

/** At most the first maxBytes bytes of a regular file (the same checks as readWholeFile, but
    a longer file is not refused); false when it is missing or unreadable. */
bool readFileHead (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out);

/** The bytes as text: UTF-8, a byte-order mark honoured and dropped, bytes that are not
    UTF-8 read as Windows-1252. */
juce::String textFromFileBytes (juce::MemoryBlock& data);

} // namespace vesk::platform
