#include "SafeFileWriter.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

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

bool readFileCapped (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out)
{
    out.reset();

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;

    const auto declared = file.getSize();

    if (declared < 0 || (juce::uint64) declared > (juce::uint64) maxBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    // Read at most one byte past the cap, in case the file grew since its size was taken.
    juce::MemoryBlock data;
    const auto limit = maxBytes + 1;
    char buffer[16384];

    while (data.getSize() < limit)
    {
        const auto wanted = (int) juce::jmin ((size_t) sizeof (buffer), limit - data.getSize());
        const auto got = in.read (buffer, wanted);

        if (got < 0)
            return false;

        if (got == 0)
            break;

        data.append (buffer, (size_t) got);
    }

    if (data.getSize() > maxBytes)
        return false;

    out = std::move (data);
    return true;
}

bool readTextFileCapped (const juce::File& file, size_t maxBytes, juce::String& out)
{
    out.clear();
    juce::MemoryBlock data;

    if (! readFileCapped (file, maxBytes, data))
        return false;

    // JUCE's decoder reads one byte past the end of a text that is empty after its byte-order
    // mark; a zero byte behind the data keeps that read inside the block.
    const auto size = data.getSize();
    data.append ("", 1);
    out = juce::String::createStringFromData (data.getData(), (int) size);
    return true;
}

namespace
{
/** The length of the well-formed sequence starting at p, or 0. */
int validSequenceLength (const char* p, int available)
{
    const auto lead = (uint8_t) *p;
    const int length = lead < 0x80 ? 1 : lead < 0xc0 ? 0
                                     : lead < 0xe0   ? 2
                                     : lead < 0xf0   ? 3
                                     : lead < 0xf8   ? 4
                                                     : 0;

    if (length == 0 || length > available)
        return 0;

    return juce::CharPointer_UTF8::isValidString (p, length) ? length : 0;
}
} // namespace

juce::String withValidUtf8 (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = (int) std::strlen (bytes);

    if (juce::CharPointer_UTF8::isValidString (bytes, numBytes))
        return text;

    std::string out;
    out.reserve ((size_t) numBytes + 64);

    for (int i = 0; i < numBytes;)
    {
        if ((uint8_t) bytes[i] < 0x80)
        {
            out.push_back (bytes[i++]);
        }
        else if (const auto length = validSequenceLength (bytes + i, numBytes - i); length > 0)
        {
            out.append (bytes + i, (size_t) length);
            i += length;
        }
        else
        {
            out.append ("\xef\xbf\xbd", 3);
            ++i;
        }
    }

    return juce::String::fromUTF8 (out.data(), (int) out.size());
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
