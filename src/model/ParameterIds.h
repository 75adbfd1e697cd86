#pragma once

#include <array>
#include <iterator>

namespace vesk
{

/** Every host parameter's ID by name: ParamId::tilt is "tilt". The rows, in host order, are in
    model/ParameterIds.def; code names a parameter only through these (the build fails on a quoted
    ID elsewhere). An ID that is not a C++ name gets a constant of its own: "throw" is throwAmt,
    "mod_lfo1_dly" is modLfo1Dly. */
namespace ParamId
{
#define VESK_PARAMETER(constant, id, defaultValue, name, kind) inline constexpr const char* constant = id;
#include "ParameterIds.def"
#undef VESK_PARAMETER
} // namespace ParamId

/** One row of model/ParameterIds.def: the ID and its default plain value. */
struct ParameterIdRow
{
    const char* id;
    double defaultValue;
};

/** Every parameter's ID and default, in host order. */
inline constexpr ParameterIdRow parameterIdRows[] = {
#define VESK_PARAMETER(constant, id, defaultValue, name, kind) { ParamId::constant, defaultValue },
#include "ParameterIds.def"
#undef VESK_PARAMETER
};

constexpr int numParameterIdRows = (int) std::size (parameterIdRows);

/** The five IDs of one output EQ band. */
struct EqBandIds
{
    const char* freq;
    const char* gain;
    const char* type;
    const char* slope;
    const char* dyn;
};

/** The output EQ's bands 1 to 3 (low, mid, high). */
inline constexpr std::array<EqBandIds, 3> eqBandIds { {
    { ParamId::eq1Freq, ParamId::eq1Gain, ParamId::eq1Type, ParamId::eq1Slope, ParamId::eq1Dyn },
    { ParamId::eq2Freq, ParamId::eq2Gain, ParamId::eq2Type, ParamId::eq2Slope, ParamId::eq2Dyn },
    { ParamId::eq3Freq, ParamId::eq3Gain, ParamId::eq3Type, ParamId::eq3Slope, ParamId::eq3Dyn },
} };

} // namespace vesk
