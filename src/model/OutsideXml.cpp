#include "OutsideXml.h"

#include <cstring>
#include <string_view>
#include <unordered_set>

namespace vesk
{

namespace
{
/** A strict reader of the XML the program writes, walked over the UTF-8 bytes: it accepts
    only text that the framework's parser reads without an error (it would otherwise carry on
    from wherever the error left it, so its nesting could not be known), and counts the
    nesting as that parser does. */
class StrictXmlScan
{
public:
    StrictXmlScan (const char* text, const char* textEnd)
        : p (text), end (textEnd) {}

    bool accepts()
    {
        // Before the document element: white space, the XML declaration, comments.
        for (;;)
        {
            skipWhiteSpace();

            if (startsWith ("<?"))
            {
                if (! skipPast ("?>"))
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast ("-->"))
                    return false;
            }
            else
            {
                break;
            }
        }

        return p < end && *p == '<' && element();
    }

private:
    const char* p;
    const char* const end;
    int elements = 0, attributes = 0, references = 0;
    size_t attributeTextBytes = 0;
    juce::int64 referenceCost = 0;
    std::unordered_set<std::string_view> names;

    /** Counts a name the parser will pool; false beyond the limit of different names. */
    bool noteName (const char* start) noexcept
    {
        if (names.size() < (size_t) maxOutsideXmlNames)
        {
            names.emplace (start, (size_t) (p - start));
            return true;
        }

        return names.count (std::string_view (start, (size_t) (p - start))) != 0;
    }

    bool noteElement() noexcept { return ++elements <= maxOutsideXmlElements; }

    /** A reference, counted in the document's total. */
    bool documentReference() noexcept { return ++references <= maxOutsideXmlReferences && reference(); }

    /** An attribute value of valueBytes holding valueReferences references: the parser's
        copying grows with their product. */
    bool noteAttributeValue (size_t valueBytes, int valueReferences) noexcept
    {
        attributeTextBytes += valueBytes;
        referenceCost += (juce::int64) valueReferences * (juce::int64) valueBytes;
        return attributeTextBytes <= maxOutsideXmlAttributeTextBytes && referenceCost <= maxOutsideXmlReferenceCost;
    }

    static bool isWhiteSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static bool isNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
    }

    static bool isHexDigit (char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    bool startsWith (const char* literal, bool ignoreCase = false) const noexcept
    {
        auto q = p;

        for (; *literal != 0; ++q, ++literal)
            if (q >= end || (ignoreCase ? juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) *q) != (juce::juce_wchar) *literal : *q != *literal))
                return false;

        return true;
    }

    bool skipPast (const char* literal) noexcept
    {
        const auto length = std::strlen (literal);

        for (; p + length <= end; ++p)
        {
            if (std::memcmp (p, literal, length) == 0)
            {
                p += length;
                return true;
            }
        }

        return false;
    }

    void skipWhiteSpace() noexcept
    {
        while (p < end && isWhiteSpace (*p))
            ++p;
    }

    bool name() noexcept
    {
        const auto start = p;

        while (p < end && isNameChar (*p))
            ++p;

        return p > start;
    }

    /** A reference the parser reads exactly: one of the five predefined ones, or a character
        number of 1..8 hex or 1..12 decimal digits naming a character. */
    bool reference() noexcept
    {
        ++p; // '&'

        for (auto* predefined : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWith (predefined, true))
            {
                p += std::strlen (predefined);
                return true;
            }
        }

        if (p >= end || *p != '#')
            return false;

        ++p;
        const auto hex = p < end && (*p == 'x' || *p == 'X');

        if (hex)
            ++p;

        const auto start = p;
        juce::int64 value = 0;

        while (p < end && (hex ? isHexDigit (*p) : (*p >= '0' && *p <= '9')))
        {
            value = value * (hex ? 16 : 10) + juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *p);
            ++p;

            if (p - start > (hex ? 8 : 12))
                return false;
        }

        if (p == start || p >= end || *p != ';')
            return false;

        ++p;
        return value > 0 && value <= 0x10ffff && ! (value >= 0xd800 && value <= 0xdfff);
    }

    /** The elements from the '<' of a start tag to the end of its closing tag, without recursion. */
    bool element()
    {
        int depth = 0;

        for (;;)
        {
            // A start tag.
            ++p; // '<'
            const auto tagStart = p;

            if (! name() || ++depth > maxOutsideXmlDepth || ! noteName (tagStart) || ! noteElement())
                return false;

            bool opened = false;
            int attributesHere = 0;

            for (;;)
            {
                skipWhiteSpace();

                if (startsWith ("/>"))
                {
                    p += 2;
                    break;
                }

                if (startsWith (">"))
                {
                    ++p;
                    opened = true;
                    break;
                }

                const auto nameStart = p;

                if (! name() || ! noteName (nameStart)
                    || ++attributesHere > maxOutsideXmlAttributesPerElement
                    || ++attributes > maxOutsideXmlAttributes)
                    return false;

                skipWhiteSpace();

                if (p >= end || *p++ != '=')
                    return false;

                skipWhiteSpace();

                if (p >= end || (*p != '"' && *p != '\''))
                    return false;

                const auto quote = *p++;
                const auto valueStart = p;
                int valueReferences = 0;

                for (;;)
                {
                    if (p >= end)
                        return false;

                    if (*p == quote)
                    {
                        if (! noteAttributeValue ((size_t) (p - valueStart), valueReferences))
                            return false;

                        ++p;
                        break;
                    }

                    if (*p == '&')
                    {
                        if (++valueReferences > maxOutsideXmlReferencesPerAttribute || ! documentReference())
                            return false;
                    }
                    else
                    {
                        ++p;
                    }
                }
            }

            if (! opened)
                --depth;

            // Content, up to the next start tag or until the document element has closed. Each
            // run of text that is not only white space becomes an element of its own.
            bool inText = false;

            for (;;)
            {
                if (depth == 0)
                    return true;

                if (p >= end)
                    return false;

                if (*p == '&')
                {
                    if (! inText && ! noteElement())
                        return false;

                    inText = true;

                    if (! documentReference())
                        return false;

                    continue;
                }

                if (*p != '<')
                {
                    if (! inText && ! isWhiteSpace (*p))
                    {
                        if (! noteElement())
                            return false;

                        inText = true;
                    }

                    ++p;
                    continue;
                }

                if (! startsWith ("<!--"))
                    inText = false;

                if (startsWith ("</"))
                {
                    if (! skipPast (">"))
                        return false;

                    --depth;
                    continue;
                }

                if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return false;

                    continue;
                }

                if (startsWith ("<![CDATA["))
                {
                    if (! noteElement() || ! skipPast ("]]>"))
                        return false;

                    continue;
                }

                // A processing instruction inside the element: the parser loops for ever on text
                // before and after one (it skips it, meets the text, steps back before it, and
                // again), and the program writes none there.
                if (startsWith ("<?"))
                    return false;

                if (p + 1 < end && isNameChar (p[1]))
                    break; // a child element

                return false; // a document type, or markup the parser would stumble over
            }
        }
    }
};
} // namespace

bool isAcceptableOutsideXml (const juce::String& text)
{
    // Every character that shapes the structure is ASCII, and no byte of a multi-byte UTF-8
    // sequence is, so the bytes can be read directly. The parser stops at the first zero.
    const auto* const bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);
    return numBytes <= maxOutsideXmlBytes && StrictXmlScan (bytes, bytes + numBytes).accepts();
}

std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text)
{
    if (! isAcceptableOutsideXml (text))
        return {};

    return juce::parseXML (text);
}

} // namespace vesk
