#include "StateBlob.h"

#include "OutsideXml.h"
#include "SafeFileWriter.h"

#include <cmath>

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
    return parseOutsideXml (withValidUtf8 (juce::String::fromUTF8 (text, juce::jmin (sizeInBytes - 8, declaredLength))));
}

namespace
{
bool isFiniteNumber (const juce::var& v)
{
    if (! v.isString())
        return std::isfinite ((double) v);

    const auto text = v.toString().trim().toLowerCase();
    return ! text.contains ("nan") && ! text.contains ("inf") && std::isfinite (text.getDoubleValue());
}
} // namespace

juce::ValueTree normaliseLoadedState (const juce::ValueTree& loaded)
{
    static const juce::Identifier paramsType ("PARAMS"), paramType ("PARAM"), idKey ("id"), valueKey ("value");

    juce::ValueTree state (paramsType);
    state.copyPropertiesAndChildrenFrom (loaded, nullptr);
    removeDuplicateProperties (state);

    for (auto child : state)
        if ((child.hasType (paramType) || child.hasProperty (idKey)) && child.hasProperty (valueKey) && ! isFiniteNumber (child[valueKey]))
            child.removeProperty (valueKey, nullptr);

    return state;
}

void removeDuplicateProperties (juce::ValueTree tree)
{
    if (! tree.isValid())
        return;

    const auto count = tree.getNumProperties();
    juce::NamedValueSet firsts;

    for (int i = 0; i < count; ++i)
    {
        const auto name = tree.getPropertyName (i);

        if (! firsts.contains (name))
            firsts.set (name, tree.getProperty (name));
    }

    if (firsts.size() != count)
    {
        tree.removeAllProperties (nullptr);

        for (const auto& property : firsts)
            tree.setProperty (property.name, property.value, nullptr);
    }

    for (auto child : tree)
        removeDuplicateProperties (child);
}

} // namespace vesk
