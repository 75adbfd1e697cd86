/*
 * Converts between a text file's bytes and a list of its non-empty lines, so that a file can be
 * read, changed line by line and written back. Reading strips a UTF-8 mark and decodes UTF-16 when
 * a UTF-16 mark is present and the data is well-formed. Otherwise each line is kept as text when
 * it is well-formed UTF-8, or as raw bytes when it is not. Writing joins the lines with CRLF,
 * refuses any line that holds a break, and replaces the file atomically.
 */
#include "TextFileLines.h"

#include "SafeFileWriter.h"

#include <cstring>

namespace vesk
{

namespace
{
bool holdsLineBreak (const char* bytes, size_t size) noexcept
{
    // Either byte alone counts, because the reader splits at a lone CR as well as at LF.
    return std::memchr (bytes, '\n', size) != nullptr || std::memchr (bytes, '\r', size) != nullptr;
}

bool isStorableLineText (const char* bytes, size_t size) noexcept
{
    return isWellFormedUtf8Text (bytes, size) && ! holdsLineBreak (bytes, size);
}

bool startsWithBytes (const char* data, size_t size, const char* mark, size_t markSize)
{
    return size >= markSize && std::memcmp (data, mark, markSize) == 0;
}

bool startsWithUtf16Mark (const char* data, size_t size)
{
    return startsWithBytes (data, size, "\xff\xfe", 2) || startsWithBytes (data, size, "\xfe\xff", 2);
}

/** The text of a UTF-16 file (after its mark), or false when it is not well-formed UTF-16: an
    odd size, a zero unit, a surrogate without its partner. */
bool decodeUtf16 (const char* data, size_t size, juce::String& text)
{
    if (size % 2 != 0)
        return false;

    // The mark's first byte sets the byte order: FE FF is big-endian, FF FE little-endian.
    const auto bigEndian = (uint8_t) data[0] == 0xfe;
    const auto unitAt = [data, bigEndian] (size_t i)
    {
        const auto a = (uint32_t) (uint8_t) data[i], b = (uint32_t) (uint8_t) data[i + 1];
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };

    std::vector<juce::juce_wchar> characters;
    characters.reserve (size / 2);

    // Starts at 2 to skip the mark, so a file holding only the mark gives an empty text and no
    // lines.
    for (size_t i = 2; i < size; i += 2)
    {
        auto unit = unitAt (i);

        // A zero unit would end the zero-terminated UTF-32 text early, and a low surrogate here
        // has no high one before it.
        if (unit == 0 || (unit >= 0xdc00 && unit <= 0xdfff))
            return false;

        if (unit >= 0xd800 && unit <= 0xdbff)
        {
            // The low partner takes bytes i + 2 and i + 3, so i + 3 must lie inside the data.
            if (i + 3 >= size)
                return false;

            const auto low = unitAt (i + 2);

            if (low < 0xdc00 || low > 0xdfff)
                return false;

            // For example, 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
            i += 2;
        }

        characters.push_back ((juce::juce_wchar) unit);
    }

    characters.push_back (0);
    text = juce::String (juce::CharPointer_UTF32 (characters.data()));
    return true;
}

/** A line of at least one byte. */
TextFileLine lineOfBytes (const char* begin, const char* end)
{
    TextFileLine line;
    const auto size = (size_t) (end - begin);

    // Bytes that are not well-formed UTF-8 are kept verbatim, so that writing the line back
    // reproduces them exactly.
    if (isWellFormedUtf8Text (begin, size))
        line.text = juce::String (juce::CharPointer_UTF8 (begin), juce::CharPointer_UTF8 (end));
    else
        line.undecodedBytes.assign (begin, size);

    return line;
}
} // namespace

bool isStorableLine (const juce::String& text) noexcept
{
    const auto* bytes = text.toRawUTF8();
    return isStorableLineText (bytes, std::strlen (bytes));
}

TextFileLines linesFromFileBytes (const void* data, size_t numBytes)
{
    TextFileLines lines;
    const auto* bytes = static_cast<const char*> (data);

    if (bytes == nullptr || numBytes == 0)
        return lines;

    if (startsWithBytes (bytes, numBytes, "\xef\xbb\xbf", 3))
    {
        bytes += 3;
        numBytes -= 3;
    }
    else if (startsWithUtf16Mark (bytes, numBytes))
    {
        juce::String text;

        // When decoding fails, the bytes go through the byte reader below with the mark included,
        // and the mark becomes part of the first line.
        if (decodeUtf16 (bytes, numBytes, text))
        {
            // Empty lines are dropped, as the byte reader below drops them too.
            for (const auto& line : splitLines (text))
                if (line.isNotEmpty())
                    lines.push_back ({ line, {} });

            return lines;
        }
    }

    const auto* end = bytes + numBytes;
    const auto* lineStart = bytes;

    for (const auto* p = bytes; p < end; ++p)
    {
        if (*p != '\n' && *p != '\r')
            continue;

        // Skips empty lines, so "a\n\nb" yields two lines.
        if (p > lineStart)
            lines.push_back (lineOfBytes (lineStart, p));

        // A CR directly followed by LF is one break, not two.
        if (*p == '\r' && p + 1 < end && p[1] == '\n')
            ++p;

        lineStart = p + 1;
    }

    if (end > lineStart)
        lines.push_back (lineOfBytes (lineStart, end));

    return lines;
}

bool fileBytesFromLines (const TextFileLines& lines, std::string& out)
{
    out.clear();
    // Three bytes are kept for a possible leading mark, and each line adds 2 for a CRLF, which
    // gives an upper bound for reserve.
    size_t total = 3;

    for (const auto& line : lines)
    {
        const auto* bytes = line.isText() ? line.text.toRawUTF8() : line.undecodedBytes.data();
        const auto size = line.isText() ? std::strlen (bytes) : line.undecodedBytes.size();

        // Text lines must be well-formed UTF-8 without breaks, while raw lines are only checked
        // for breaks.
        if (line.isText() ? ! isStorableLineText (bytes, size) : holdsLineBreak (bytes, size))
            return false;

        total += size + 2;
    }

    out.reserve (total);

    for (const auto& line : lines)
    {
        // Breaks go only between lines, so the written file has no trailing break.
        if (&line != &lines.front())
            out.append ("\r\n", 2);

        if (line.isText())
            out.append (line.text.toRawUTF8());
        else
            out.append (line.undecodedBytes);
    }

    // The reader drops one leading mark and would take a UTF-16 one for an encoding.
    if (startsWithBytes (out.data(), out.size(), "\xef\xbb\xbf", 3) || startsWithUtf16Mark (out.data(), out.size()))
        out.insert (0, "\xef\xbb\xbf", 3);

    return true;
}

bool readRewritableLines (const juce::File& file, size_t maxBytes, TextFileLines& lines)
{
    lines.clear();
    juce::MemoryBlock data;

    // On failure, lines stays empty because it was cleared above.
    if (! readRewritableFile (file, maxBytes, data))
        return false;

    lines = linesFromFileBytes (data.getData(), data.getSize());
    return true;
}

bool writeLinesAtomically (const juce::File& file, const TextFileLines& lines, size_t maxBytes, juce::String* failureReason)
{
    std::string data;
    const auto fail = [failureReason] (const char* reason)
    {
        if (failureReason != nullptr)
            *failureReason = reason;

        return false;
    };

    if (! fileBytesFromLines (lines, data))
        return fail ("a line cannot be stored as text");

    // The limit applies to the encoded bytes, with the CRLFs and any added mark included.
    if (data.size() > maxBytes)
        return fail ("the file would grow too large");

    // A file linked in from elsewhere stays linked: the file the link leads to is replaced.
    return writeFileAtomically (file, data.data(), data.size(), failureReason, LinkAtTarget::followIt);
}

} // namespace vesk
