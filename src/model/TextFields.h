#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vesk
{

/** A run of UTF-8 bytes inside a text that outlives it. The readers of lists (lane tables,
    node lists, generator lists, shape files) walk their fields in place through these, in one
    pass and without a string per field, so that a list costs no memory beyond its text. */
struct TextSpan
{
    const char* begin = nullptr;
    const char* end = nullptr;

    TextSpan() = default;
    TextSpan (const char* b, const char* e) noexcept
        : begin (b), end (e) {}

    /** The bytes of a string (the string must outlive the span). */
    static TextSpan of (const juce::String& text) noexcept;

    size_t size() const noexcept { return (size_t) (end - begin); }
    bool isEmpty() const noexcept { return begin == end; }

    /** Without the white space at its start (as juce::String::trimStart). */
    TextSpan trimmedStart() const noexcept;
    /** Without the white space at both ends. */
    TextSpan trimmed() const noexcept;

    bool startsWith (const char* literal) const noexcept;
    /** The span from byte offset on. */
    TextSpan from (size_t offset) const noexcept;
    /** The position of the first byte c, or nullptr. */
    const char* find (char c) const noexcept;
};

/** Walks the fields of a text split at every delimiter byte (no quoting), front to back. A text
    of n delimiters has n + 1 fields; an empty text has one empty field. */
class FieldWalker
{
public:
    FieldWalker (TextSpan text, char delimiterByte) noexcept
        : rest (text), delimiter (delimiterByte) {}

    /** The next field, or false after the last one. */
    bool next (TextSpan& field) noexcept;

private:
    TextSpan rest;
    char delimiter;
    bool done = false;
};

/** The number of fields once empty fields (or, with blankIsEmpty, fields of white space only)
    are dropped from the end; an empty text has none. */
int countFieldsWithoutTrailingEmpty (TextSpan text, char delimiter, bool blankIsEmpty = false) noexcept;

/** How readUnitList128 reads a list; the lane tables of a state and the values of a shape file
    differ in both. */
struct UnitListForm
{
    /** Fields of white space only at the end are dropped too, as empty ones always are. */
    bool blankFieldsAtEndDropped = false;
    /** A list of exactly 128 values is taken as written; otherwise it is resampled as any other
        length, which reads a value written as -0 as 0. */
    bool fullListAsWritten = true;
};

/** Reads a comma list of numbers, each clamped to 0..1, into 128 points at x = i / 127, linearly
    resampled from the list's values (empty fields at its end dropped); false, with the points left
    as they were, when it holds none. One pass over the text, nothing allocated. */
bool readUnitList128 (TextSpan list, float* points128, UnitListForm form);

/** Walks the lines of a text (ending at LF, CRLF or a lone CR), in place. */
class LineWalker
{
public:
    explicit LineWalker (TextSpan text) noexcept
        : rest (text) {}

    bool next (TextSpan& line) noexcept;

private:
    TextSpan rest;
    bool done = false;
};

/** A field's number after trimStart: the float nearest to its decimal text (other forms as
    juce::String::getFloatValue reads them); NaN reads as 0. */
float parseNumberField (TextSpan field);
/** A field's integer as juce::String::getIntValue reads it after trimStart. */
int parseIntegerField (TextSpan field);
/** A field's integer as juce::String::getLargeIntValue reads it after trimStart. */
juce::int64 parseLargeIntegerField (TextSpan field);

} // namespace vesk
