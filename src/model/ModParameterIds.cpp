#include "ModParameterIds.h"

namespace vesk
{

namespace
{
const ModParameterText* findModParameter (int source, int destination) noexcept
{
    if (source < 0 || source >= numModSources || destination < 0 || destination >= numModDestinations)
        return nullptr;

    return &modParameterTexts[(size_t) (source * numModDestinations + destination)];
}
} // namespace

juce::String makeModParameterId (int source, int destination)
{
    const auto* entry = findModParameter (source, destination);
    return entry != nullptr ? juce::String (entry->id) : juce::String();
}

juce::String makeModParameterId (ModSource source, ModDestination destination)
{
    return makeModParameterId (static_cast<int> (source), static_cast<int> (destination));
}

juce::String makeModParameterName (int source, int destination)
{
    const auto* entry = findModParameter (source, destination);
    return entry != nullptr ? juce::String (entry->name) : juce::String();
}

} // namespace vesk
