#include "StateBlob.h"

#include "CurveStateCodec.h"
#include "OutsideXml.h"
#include "SafeFileWriter.h"
#include "platform/Utf8Text.h"

#include <cmath>
#include <cstring>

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

    // The text is measured before any copy of it is made.
    const auto* text = static_cast<const char*> (data) + 8;
    const auto available = juce::jmin (sizeInBytes - 8, declaredLength);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) available));
    const auto length = zero != nullptr ? (int) (zero - text) : available;

    if ((size_t) length > maxOutsideXmlBytes)
        return {};

    return parseOutsideXml (platform::withWellFormedUtf8 (juce::String::fromUTF8 (text, length)));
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

const juce::Identifier paramsType ("PARAMS"), curveType ("CURVE"), idKey ("id"), valueKey ("value"), presetUserKey ("presetUser");

/** The properties of the root that the processor and the editor read. */
bool isRootStateKey (const juce::Identifier& name)
{
    static const juce::Identifier keys[] = { "program", "presetKind", "presetUser", "uiView", "uiSkin", "motionLock", "mixLock" };

    for (const auto& key : keys)
        if (name == key)
            return true;

    return false;
}

/** Copies the first value of every property of source that isKnown accepts. Each name is
    looked up once in the (small) destination, never searched for in the source. */
template <typename IsKnown>
void copyKnownProperties (const juce::ValueTree& source, juce::ValueTree& destination, IsKnown&& isKnown)
{
    const auto count = source.getNumProperties();

    for (int i = 0; i < count; ++i)
    {
        const auto name = source.getPropertyName (i);

        if (isKnown (name) && ! destination.hasProperty (name))
            destination.setProperty (name, source.getProperty (name), nullptr);
    }
}
} // namespace

juce::ValueTree normaliseLoadedState (const juce::ValueTree& loaded)
{
    juce::ValueTree state (paramsType);

    if (! loaded.isValid())
        return state;

    copyKnownProperties (loaded, state, isRootStateKey);

    // A path longer than any real one reads as no user preset.
    if (state.getProperty (presetUserKey).toString().getNumBytesAsUTF8() > maxPresetUserPathBytes)
        state.removeProperty (presetUserKey, nullptr);

    // The other root values are small numbers. A long one reads as absent: written back, each '>',
    // quote or '&' in it is a reference, and the next save would be past the reader's limits.
    for (int i = state.getNumProperties(); --i >= 0;)
    {
        const auto name = state.getPropertyName (i);

        if (name != presetUserKey && state.getProperty (name).toString().getNumBytesAsUTF8() > maxRootNumberBytes)
            state.removeProperty (name, nullptr);
    }

    bool curveTaken = false;

    for (const auto& child : loaded)
    {
        if (child.hasType (curveType))
        {
            // The reader takes the first "CURVE" child; the writer replaces it.
            if (! curveTaken)
            {
                juce::ValueTree curve (curveType);
                copyKnownProperties (child, curve, isCurveStateKey);
                state.appendChild (curve, nullptr);
                curveTaken = true;
            }

            continue;
        }

        // A parameter's child: the parameter tree finds it by "id", whatever its type.
        if (! child.hasProperty (idKey))
            continue;

        juce::ValueTree parameter (child.getType());
        parameter.setProperty (idKey, child.getProperty (idKey), nullptr);

        if (child.hasProperty (valueKey) && isFiniteNumber (child.getProperty (valueKey)))
            parameter.setProperty (valueKey, child.getProperty (valueKey), nullptr);

        state.appendChild (parameter, nullptr);
    }

    return state;
}

} // namespace vesk
