#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vesk
{

/** The XML of a state block in the framework's binary layout (magic number, text length,
    UTF-8 text), or null. Bytes that are not UTF-8 are replaced before parsing, because the
    XML parser steps over them past the end of the text. */
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes);

} // namespace vesk
