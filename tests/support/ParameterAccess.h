#pragma once

// Parameter access by ID for tests and benchmark programs, without a test framework: each call says
// whether the ID exists, so the caller can report a mistyped one by name (tests: support/Parameters.h;
// benchmarks: bench/BenchParameters.h).

#include "model/ParameterIds.h"
#include "processor/ParameterServices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <type_traits>
#include <utility>

namespace vesk::test
{

/** The parameter tree of a tree itself, or of anything that holds one (getParameterTree() or a
    public member `tree`). */
inline juce::AudioProcessorValueTreeState& parameterTreeOf (juce::AudioProcessorValueTreeState& tree) { return tree; }

template <typename Owner>
using TreeGetter = decltype (std::declval<Owner&>().getParameterTree());

template <typename Owner, std::enable_if_t<std::is_same_v<TreeGetter<Owner>, juce::AudioProcessorValueTreeState&>, int> = 0>
juce::AudioProcessorValueTreeState& parameterTreeOf (Owner& owner)
{
    return owner.getParameterTree();
}

template <typename Owner, std::enable_if_t<std::is_same_v<decltype ((std::declval<Owner&>().tree)), juce::AudioProcessorValueTreeState&>, int> = 0>
juce::AudioProcessorValueTreeState& parameterTreeOf (Owner& owner)
{
    return owner.tree;
}

/** The ParamId of an ID text, if there is one. */
inline std::optional<ParamId> paramIdOf (const juce::String& id)
{
    for (const auto& row : parameterIdRows)
        if (id == row.text)
            return row.id;

    return std::nullopt;
}

/** The parameter of an ID, or nullptr; parameter services (a fake's, owned by no processor) are
    asked by ParamId. */
template <typename Owner>
juce::RangedAudioParameter* findParameter (Owner& owner, const juce::String& id)
{
    if constexpr (std::is_base_of_v<ParameterServices, Owner>)
    {
        const auto paramId = paramIdOf (id);
        return paramId.has_value() ? owner.parameter (*paramId) : nullptr;
    }
    else
    {
        return parameterTreeOf (owner).getParameter (id);
    }
}

template <typename Owner>
juce::RangedAudioParameter* findParameter (Owner& owner, ParamId id)
{
    return findParameter (owner, juce::String (idText (id)));
}

/** Sets a parameter to a plain value with host notification, as automation does; false (and
    nothing changed) when the ID does not exist. */
template <typename Owner>
bool trySetPlain (Owner& owner, const juce::String& id, float plain)
{
    auto* parameter = findParameter (owner, id);

    if (parameter == nullptr)
        return false;

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    return true;
}

template <typename Owner>
bool trySetPlain (Owner& owner, ParamId id, float plain)
{
    return trySetPlain (owner, juce::String (idText (id)), plain);
}

/** A parameter's plain value as the audio side reads it; nothing when the ID does not exist. */
template <typename Owner>
std::optional<float> tryPlainValue (Owner& owner, const juce::String& id)
{
    std::atomic<float>* raw = nullptr;

    if constexpr (std::is_base_of_v<ParameterServices, Owner>)
    {
        const auto paramId = paramIdOf (id);
        raw = paramId.has_value() ? owner.rawValue (*paramId) : nullptr;
    }
    else
    {
        raw = parameterTreeOf (owner).getRawParameterValue (id);
    }

    if (raw != nullptr)
        return raw->load();

    return std::nullopt;
}

template <typename Owner>
std::optional<float> tryPlainValue (Owner& owner, ParamId id)
{
    return tryPlainValue (owner, juce::String (idText (id)));
}

} // namespace vesk::test
