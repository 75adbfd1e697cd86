#include "StateBlob.h"

#include "SafeFileWriter.h"

namespace vesk
{

std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declaredLength <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    return juce::parseXML (withValidUtf8 (juce::String::fromUTF8 (text, juce::jmin (sizeInBytes - 8, declaredLength))));
}

} // namespace vesk
