#pragma once

#include "platform/Utf8Text.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vesk
{

/** True for well-formed UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF) that
    holds no zero byte: bytes a juce::String holds as text and gives back unchanged; for a
    string, the bytes it holds (platform/Utf8Text.h). */
using platform::isWellFormedUtf8Text;

/** True when text can be stored as one line of a line file and read back as it is: well-formed
    UTF-8 text without CR or LF. */
bool isStorableLine (const juce::String& text) noexcept;

/** One line of a small text file that is read, changed and written back whole. */
struct TextFileLine
{
    /** The line, when it is UTF-8 text. */
    juce::String text;

    /** The bytes of a line that is not (malformed UTF-8, a zero byte): kept as they are, to be
        written back unchanged; such a line is never decoded as text and matches nothing. */
    std::string undecodedBytes;

    bool isText() const noexcept { return undecodedBytes.empty(); }
};

using TextFileLines = std::vector<TextFileLine>;

/** The lines of a file's bytes (split at LF, CRLF or a lone CR), each decoded on its own: a line
    that is not UTF-8 text is kept as bytes and spoils no other line. A leading UTF-8 byte-order
    mark is dropped. A file that starts with a UTF-16 byte-order mark and is well-formed UTF-16
    throughout is read as UTF-16; otherwise its lines are bytes too. Empty lines are left out
    (every reader skips blank lines, and a file of line breaks would make millions). */
TextFileLines linesFromFileBytes (const void* data, size_t numBytes);

/** The file's bytes for lines: joined with CRLF, no line end after the last line, text as UTF-8.
    A byte-order mark goes in front only when the first line itself starts with one (or with
    what the reader would take for a UTF-16 mark), so that the reader gives every line back as
    it was. False when a line could not be read back as it is (a text line that is not UTF-8
    text, a line holding a line break). */
bool fileBytesFromLines (const TextFileLines& lines, std::string& out);

/** Reads the lines of a file that is read, changed and written back whole (ui.settings,
    favourites.txt). A missing file has no lines. False (no lines) when the file exists but
    cannot be read whole, also when it is larger than maxBytes; that file is remembered for the
    rest of the process (mayRewriteFile). */
bool readRewritableLines (const juce::File& file, size_t maxBytes, TextFileLines& lines);

/** Replaces the file by the lines through writeFileAtomically, following a link at its path
    (LinkAtTarget::followIt). Refused (false, the file left as it was) when the lines cannot be
    written as they are, or when the file would be larger than maxBytes: a writer never leaves a
    file its reader refuses. failureReason (when given) then says why, in lower case. */
bool writeLinesAtomically (const juce::File& file, const TextFileLines& lines, size_t maxBytes, juce::String* failureReason = nullptr);

} // namespace vesk
