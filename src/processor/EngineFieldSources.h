#pragma once

#include "engine/EngineParams.h"
#include "model/ModParameterIds.h"
#include "model/ParameterIds.h"

#include <array>
#include <cstddef>

namespace vesk
{

/** The sources of the rows of engine/EngineFields.def: the parameters that fill a field, one per
    element, and how a value is read. Each is a type of its own, so the fill of a field is chosen
    when it compiles. */
namespace engineSource
{
enum class Read
{
    value, // the plain value
    on, // a switch: 1 above 0.5, else 0
    index // a choice's index, clamped to the field's range
};

template <Read how, size_t count>
struct Parameters
{
    static constexpr Read read = how;
    std::array<ParamId, count> ids;
};

/** Filled by fillEngineParams' own code, or by the processor. */
struct Computed
{
};

inline constexpr Computed computed {};

template <typename... Ids>
constexpr Parameters<Read::value, sizeof...(Ids)> parameter (Ids... ids) noexcept
{
    return { { { ids... } } };
}

template <size_t count>
constexpr Parameters<Read::value, count> parameter (const std::array<ParamId, count>& ids) noexcept
{
    return { ids };
}

template <typename... Ids>
constexpr Parameters<Read::on, sizeof...(Ids)> parameterOn (Ids... ids) noexcept
{
    return { { { ids... } } };
}

template <typename... Ids>
constexpr Parameters<Read::index, sizeof...(Ids)> parameterIndex (Ids... ids) noexcept
{
    return { { { ids... } } };
}
} // namespace engineSource

static_assert (modMatrixSources == numModSources && modMatrixDestinations == numModDestinations,
               "the engine's motion matrix and its parameters have the same sources and destinations");

} // namespace vesk
