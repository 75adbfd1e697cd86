#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace vesk
{

/** The XML of a state block in the framework's binary layout (magic number, text length,
    UTF-8 text), or null. Bytes that are not UTF-8 are replaced before parsing, because the
    XML parser steps over them past the end of the text. */
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes);

/** A "PARAMS" tree read from outside (a host's state, a preset), as the parameter tree takes
    it: type "PARAMS" whatever the letter case of the stored root, each property name once
    (removeDuplicateProperties), and no parameter "value" that is not a finite number (that
    parameter then takes its default). */
juce::ValueTree normaliseLoadedState (const juce::ValueTree& loaded);

/** Keeps the first of each property name in the tree and all its children. XML with an attribute
    given twice loads into a tree that holds the name twice; what is read back (the first) and what
    is written out (both) would then disagree. */
void removeDuplicateProperties (juce::ValueTree tree);

} // namespace vesk
