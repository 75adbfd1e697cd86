/*
 * Maps a motion-matrix source and destination to its amount parameter through the source-major
 * modParameterIds table, and builds the host name from that parameter's row.
 */
#include "ModParameterIds.h"

namespace vesk
{

std::optional<ParamId> modParameterId (int source, int destination) noexcept
{
    if (source < 0 || source >= numModSources || destination < 0 || destination >= numModDestinations)
        return std::nullopt;

    return modParameterIds[(size_t) (source * numModDestinations + destination)];
}

ParamId modParameterId (ModSource source, ModDestination destination) noexcept
{
    const auto id = modParameterId (static_cast<int> (source), static_cast<int> (destination));
    jassert (id.has_value());
    // Out-of-range enum values trip the assertion in debug builds and fall back to the first
    // amount.
    return id.value_or (ParamId::modLfo1Dly);
}

juce::String makeModParameterName (int source, int destination)
{
    const auto id = modParameterId (source, destination);
    return id.has_value() ? juce::String (parameterRow (*id).name) : juce::String();
}

} // namespace vesk
