#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

namespace vesk
{

/** A host parameter: ParamId::tilt is the parameter "tilt". The constants are the rows of
    model/ParameterIds.def, in host order, and code names a parameter only through them, so a name
    the table lacks does not compile. The ID's text (idText) is for the framework, hosts and files;
    text from them becomes a ParamId through findParamId, which answers nothing for an unknown ID.
    A parameter whose ID is not a C++ name has a constant of its own: "throw" is throwAmt,
    "mod_lfo1_dly" is modLfo1Dly. */
enum class ParamId : int
{
#define VESK_PARAMETER(constant, id, defaultValue, name, kind) constant,
#include "ParameterIds.def"
#undef VESK_PARAMETER
};

/** One row of model/ParameterIds.def. */
struct ParameterIdRow
{
    ParamId id;
    const char* text; // the ID hosts and files know it by
    const char* name; // the name hosts show
    double defaultValue; // plain value; a choice's index; 0 or 1 for a switch
};

/** Every parameter, in host order. */
inline constexpr ParameterIdRow parameterIdRows[] = {
#define VESK_PARAMETER(constant, id, defaultValue, name, kind) { ParamId::constant, id, name, defaultValue },
#include "ParameterIds.def"
#undef VESK_PARAMETER
};

constexpr int numParameterIds = (int) std::size (parameterIdRows);

/** A parameter's host index: its row in the table. */
constexpr int hostIndex (ParamId id) noexcept
{
    return static_cast<int> (id);
}

constexpr const ParameterIdRow& parameterRow (ParamId id) noexcept
{
    return parameterIdRows[static_cast<size_t> (id)];
}

/** The ID as hosts and files know it ("tilt"). */
constexpr const char* idText (ParamId id) noexcept
{
    return parameterRow (id).text;
}

/** The default plain value (a choice's index; 0 or 1 for a switch). */
constexpr float defaultPlainValue (ParamId id) noexcept
{
    return static_cast<float> (parameterRow (id).defaultValue);
}

/** The default of a choice as its index, of a switch as on or off. */
constexpr int defaultIndex (ParamId id) noexcept
{
    return static_cast<int> (parameterRow (id).defaultValue);
}

constexpr bool defaultOn (ParamId id) noexcept
{
    return parameterRow (id).defaultValue > 0.5;
}

/** The parameter whose ID is text, for IDs from hosts and files; nothing when no row holds it. */
constexpr std::optional<ParamId> findParamId (std::string_view text) noexcept
{
    for (const auto& row : parameterIdRows)
        if (text == row.text)
            return row.id;

    return std::nullopt;
}

/** The five parameters of one output EQ band. */
struct EqBandIds
{
    ParamId freq, gain, type, slope, dyn;
};

/** The output EQ's bands 1 to 3 (low, mid, high). */
inline constexpr std::array<EqBandIds, 3> eqBandIds { {
    { ParamId::eq1Freq, ParamId::eq1Gain, ParamId::eq1Type, ParamId::eq1Slope, ParamId::eq1Dyn },
    { ParamId::eq2Freq, ParamId::eq2Gain, ParamId::eq2Type, ParamId::eq2Slope, ParamId::eq2Dyn },
    { ParamId::eq3Freq, ParamId::eq3Gain, ParamId::eq3Type, ParamId::eq3Slope, ParamId::eq3Dyn },
} };

} // namespace vesk
