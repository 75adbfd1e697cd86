#include "TextFields.h"

#include "model/FiniteClamp.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vesk
{

namespace
{
/** The code point at p (inside [p, end)) and the position after it. */
juce::juce_wchar codePointAt (const char* p, const char* end, const char*& after) noexcept
{
    const auto lead = (unsigned char) *p;

    if (lead < 0x80)
    {
        after = p + 1;
        return (juce::juce_wchar) lead;
    }

    auto cursor = juce::CharPointer_UTF8 (p);
    const auto c = cursor.getAndAdvance();
    after = juce::jmin (static_cast<const char*> (cursor.getAddress()), end);
    return c;
}

bool isWhiteSpace (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isWhitespace (c);
}

/** A field trimmed at its start, as the text the framework's number readers see. */
template <typename Read>
auto readTrimmedField (TextSpan field, Read&& read)
{
    const auto trimmed = field.trimmedStart();
    char buffer[64];

    if (trimmed.size() < sizeof (buffer))
    {
        std::memcpy (buffer, trimmed.begin, trimmed.size());
        buffer[trimmed.size()] = 0;
        return read (juce::CharPointer_UTF8 (buffer));
    }

    // A field this long is rare (and read once): the framework reads it from a string of its own.
    const juce::String copy (juce::CharPointer_UTF8 (trimmed.begin), juce::CharPointer_UTF8 (trimmed.end));
    return read (copy.getCharPointer());
}
} // namespace

TextSpan TextSpan::of (const juce::String& text) noexcept
{
    const auto* bytes = text.toRawUTF8();
    return { bytes, bytes + std::strlen (bytes) };
}

TextSpan TextSpan::trimmedStart() const noexcept
{
    auto p = begin;

    while (p < end)
    {
        const char* after = nullptr;

        if (! isWhiteSpace (codePointAt (p, end, after)))
            break;

        p = after;
    }

    return { p, end };
}

TextSpan TextSpan::trimmed() const noexcept
{
    const auto start = trimmedStart();
    auto p = start.begin;
    auto lastEnd = start.begin;

    while (p < end)
    {
        const char* after = nullptr;

        if (! isWhiteSpace (codePointAt (p, end, after)))
            lastEnd = after;

        p = after;
    }

    return { start.begin, lastEnd };
}

bool TextSpan::startsWith (const char* literal) const noexcept
{
    const auto length = std::strlen (literal);
    return size() >= length && std::memcmp (begin, literal, length) == 0;
}

TextSpan TextSpan::from (size_t offset) const noexcept
{
    return { begin + juce::jmin (offset, size()), end };
}

const char* TextSpan::find (char c) const noexcept
{
    return isEmpty() ? nullptr : static_cast<const char*> (std::memchr (begin, c, size()));
}

bool FieldWalker::next (TextSpan& field) noexcept
{
    if (done)
        return false;

    if (const auto* delimiterAt = rest.find (delimiter))
    {
        field = { rest.begin, delimiterAt };
        rest.begin = delimiterAt + 1;
        return true;
    }

    field = rest;
    done = true;
    return true;
}

int countFieldsWithoutTrailingEmpty (TextSpan text, char delimiter, bool blankIsEmpty) noexcept
{
    if (text.isEmpty())
        return 0;

    FieldWalker walker (text, delimiter);
    TextSpan field;
    int count = 0, lastUsed = 0;

    while (walker.next (field))
    {
        ++count;

        if (! (blankIsEmpty ? field.trimmedStart().isEmpty() : field.isEmpty()))
            lastUsed = count;
    }

    return lastUsed;
}

bool readUnitList128 (TextSpan list, float* points128, UnitListForm form)
{
    constexpr int pointCount = 128;
    const auto n = countFieldsWithoutTrailingEmpty (list, ',', form.blankFieldsAtEndDropped);

    if (n == 0)
        return false;

    // One pass over the fields: the fields that resampling reads only move forward.
    FieldWalker walker (list, ',');
    TextSpan field;
    int fieldIndex = -1;
    float current = 0.0f, following = 0.0f;

    const auto valueAt = [&] (int index)
    {
        while (fieldIndex < index && walker.next (field))
        {
            ++fieldIndex;
            current = following;
            following = clampUnit (parseNumberField (field));
        }

        return following;
    };

    if (n == pointCount && form.fullListAsWritten)
    {
        for (int i = 0; i < pointCount; ++i)
            points128[i] = valueAt (i);

        return true;
    }

    for (int i = 0; i < pointCount; ++i)
    {
        const auto pos = ((float) i / (float) (pointCount - 1)) * (float) (n - 1);
        const auto i0 = juce::jlimit (0, n - 1, (int) pos);
        const auto i1 = juce::jmin (i0 + 1, n - 1);
        const auto b = valueAt (i1);
        const auto a = i1 == i0 ? b : current;
        points128[i] = a + (pos - (float) i0) * (b - a);
    }

    return true;
}

bool LineWalker::next (TextSpan& line) noexcept
{
    if (done)
        return false;

    for (auto p = rest.begin; p < rest.end; ++p)
    {
        if (*p == '\n' || *p == '\r')
        {
            line = { rest.begin, p };
            rest.begin = (*p == '\r' && p + 1 < rest.end && p[1] == '\n') ? p + 2 : p + 1;
            return true;
        }
    }

    line = rest;
    done = true;
    return true;
}

float parseNumberField (TextSpan field)
{
    // The float nearest to the decimal text, so that a number written in its shortest form
    // reads back as the same float (reading a double first and rounding that can land on the
    // neighbour). The forms this reader does not take, such as a '+' sign or a value beyond the
    // float range, are read as the framework reads them.
    const auto trimmed = field.trimmedStart();
    auto v = 0.0f;

    if (std::from_chars (trimmed.begin, trimmed.end, v).ec != std::errc())
        v = readTrimmedField (field, [] (juce::CharPointer_UTF8 text)
                              { return (float) text.getDoubleValue(); });

    return std::isnan (v) ? 0.0f : v;
}

int parseIntegerField (TextSpan field)
{
    return readTrimmedField (field, [] (juce::CharPointer_UTF8 text)
                             { return text.getIntValue32(); });
}

juce::int64 parseLargeIntegerField (TextSpan field)
{
    return readTrimmedField (field, [] (juce::CharPointer_UTF8 text)
                             { return text.getIntValue64(); });
}

} // namespace vesk
