#pragma once

#include "ParameterIds.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace vesk
{

// ModSource (rows) and ModDestination (columns) of the motion matrix live in engine/EngineParams.h.
enum ModSource : int;
enum ModDestination : int;

constexpr int numModSources = 3;
constexpr int numModDestinations = 7;

/** Every motion-matrix amount, source-major: entry source * numModDestinations + destination.
    They are consecutive rows of the parameter table. */
// clang-format off
constexpr std::array<ParamId, numModSources * numModDestinations> modParameterIds { {
    ParamId::modLfo1Dly, ParamId::modLfo1Fb, ParamId::modLfo1Shim, ParamId::modLfo1Lvl, ParamId::modLfo1Pan, ParamId::modLfo1Wid, ParamId::modLfo1Mrph,
    ParamId::modLfo2Dly, ParamId::modLfo2Fb, ParamId::modLfo2Shim, ParamId::modLfo2Lvl, ParamId::modLfo2Pan, ParamId::modLfo2Wid, ParamId::modLfo2Mrph,
    ParamId::modEnvDly, ParamId::modEnvFb, ParamId::modEnvShim, ParamId::modEnvLvl, ParamId::modEnvPan, ParamId::modEnvWid, ParamId::modEnvMrph,
} };
// clang-format on

constexpr bool modParameterIdsAreConsecutive() noexcept
{
    for (size_t i = 0; i < modParameterIds.size(); ++i)
        if (hostIndex (modParameterIds[i]) != hostIndex (modParameterIds[0]) + (int) i)
            return false;

    return true;
}

static_assert (modParameterIdsAreConsecutive(), "the motion matrix rows of model/ParameterIds.def are not together");

/** The amount of source (row) and destination (column); nothing for either out of range. */
std::optional<ParamId> modParameterId (int source, int destination) noexcept;
ParamId modParameterId (ModSource source, ModDestination destination) noexcept;

/** Source name + " " + destination name, e.g. "LFO1 Delay" (the host's name). Empty when out of range. */
juce::String makeModParameterName (int source, int destination);

} // namespace vesk
