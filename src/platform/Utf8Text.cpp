/*
 * Checks and repairs UTF-8 bytes. wellFormedUtf8SequenceLength decodes one sequence at a time.
 * isWellFormedUtf8Text steps through the bytes by the lengths it returns and fails on the first 0.
 * withWellFormedUtf8 walks the same way, copying good sequences and replacing bad bytes.
 */
#include "Utf8Text.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace vesk::platform
{

size_t wellFormedUtf8SequenceLength (const char* bytes, size_t available) noexcept
{
    if (available == 0)
        return 0;

    const auto* p = reinterpret_cast<const uint8_t*> (bytes);
    const auto lead = p[0];

    if (lead < 0x80)
        return lead != 0 ? 1 : 0;

    size_t extra = 0;
    uint32_t code = 0, smallest = 0;

    // Leads 0xc0 and 0xc1 could only give overlong two-byte forms, and leads above 0xf4 only codes
    // above U+10FFFF, so they fall to the else.
    if (lead >= 0xc2 && lead <= 0xdf)
    {
        extra = 1;
        code = lead & 0x1fu;
        smallest = 0x80;
    }
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        extra = 2;
        code = lead & 0x0fu;
        smallest = 0x800;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        extra = 3;
        code = lead & 0x07u;
        smallest = 0x10000;
    }
    else
    {
        return 0;
    }

    // A cut sequence: lead 0xe2 with only two bytes left needs three.
    if (available <= extra)
        return 0;

    for (size_t i = 1; i <= extra; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;

        code = (code << 6) | (p[i] & 0x3fu);
    }

    // E0 80 80 decodes to 0, below 0x800, so it is overlong; ED A0 80 decodes to 0xd800, a
    // surrogate.
    if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;

    return extra + 1;
}

bool isWellFormedUtf8Text (const char* bytes, size_t numBytes) noexcept
{
    for (size_t i = 0; i < numBytes;)
    {
        const auto length = wellFormedUtf8SequenceLength (bytes + i, numBytes - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

bool isWellFormedUtf8Text (const juce::String& text) noexcept
{
    const auto* bytes = text.toRawUTF8();
    return isWellFormedUtf8Text (bytes, std::strlen (bytes));
}

juce::String withWellFormedUtf8 (const juce::String& text)
{
    if (isWellFormedUtf8Text (text))
        return text;

    const auto* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);

    std::string out;
    out.reserve (numBytes + 64);

    for (size_t i = 0; i < numBytes;)
    {
        if (const auto length = wellFormedUtf8SequenceLength (bytes + i, numBytes - i); length > 0)
        {
            out.append (bytes + i, length);
            i += length;
        }
        else
        {
            // One U+FFFD per bad byte, then decoding resumes at the next byte.
            out.append ("\xef\xbf\xbd", 3);
            ++i;
        }
    }

    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

} // namespace vesk::platform
