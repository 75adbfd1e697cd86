#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vesk
{

/** Deepest element nesting accepted from outside. Our own files nest three levels
    (VESKPRESET, PARAMS, PARAM); the framework's parser recurses once per level. */
constexpr int maxOutsideXmlDepth = 32;

/** True when XML text from outside may be handed to the framework's parser: a document of
    the form the program writes, which that parser reads without an error, with no element
    nested deeper than maxOutsideXmlDepth. Refused: a document type declaration (where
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
