#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vesk
{

/** Limits on XML from outside, far above what the program writes and checked before anything
    is built from a document: the framework's parser and trees cost time and memory per element,
    per attribute and per name (every name goes into a global pool that is kept sorted), and
    would otherwise make a small hostile document cost minutes or hundreds of megabytes.

    Our largest document (a preset) is under 200 KB, nests three levels (VESKPRESET, PARAMS,
    PARAM), holds about 135 elements and 370 attributes, at most about 90 on one element
    ("CURVE"), and about 120 different names. */
constexpr size_t maxOutsideXmlBytes = 4 * 1024 * 1024;
constexpr int maxOutsideXmlDepth = 32;
constexpr int maxOutsideXmlElements = 8192; // elements and runs of text between them
constexpr int maxOutsideXmlAttributesPerElement = 1024;
constexpr int maxOutsideXmlAttributes = 65536;
constexpr size_t maxOutsideXmlAttributeTextBytes = 2 * 1024 * 1024; // all values together
constexpr int maxOutsideXmlNames = 4096; // different element and attribute names

/** Limits on references ("&amp;", "&#233;"). The framework's parser grows an attribute value by
    one copy of what it has read so far at nearly every reference in it, so one attribute of
    400,000 "&amp;" costs a second; references in text cost no such copies. The program's longest
    text field, a path (a state's "presetUser", the standalone's last state file) of 4096 bytes,
    written entirely of '&' or '<', holds 4096 references in 20 KB: the writer escapes those and
    every character outside ASCII. The cost is the sum over attribute values of references times
    bytes, which bounds the parser's copying: such a path costs 2^26.3 of it. */
constexpr int maxOutsideXmlReferencesPerAttribute = 8192;
constexpr int maxOutsideXmlReferences = 32768; // in attribute values and text together
constexpr juce::int64 maxOutsideXmlReferenceCost = juce::int64 (1) << 28;

/** True when XML text from outside may be handed to the framework's parser: a document of
    the form the program writes, which that parser reads without an error, within the limits
    above (maxOutsideXmlBytes of UTF-8, nesting, elements, attributes, names, references). The
    check takes time in proportion to the text. Refused: a
    document type declaration (where
    entities are declared; nothing we write has one), a reference other than the predefined
    ones ("&amp;", "&lt;" ...) and character numbers ("&#10;"), a start tag or attribute the
    parser would stop at (it carries on from there, so its nesting could not be known), an
    unterminated element, comment or character data. White space, comments and processing
    instructions around the elements and character data inside them are allowed. */
bool isAcceptableOutsideXml (const juce::String& text);

/** The document element of XML text from outside (a host's state, a preset, a story), or
    null when the text is refused by isAcceptableOutsideXml or does not parse. Every reader
    of outside XML goes through here. */
std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text);

} // namespace vesk
