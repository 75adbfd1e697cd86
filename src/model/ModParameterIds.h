#pragma once

#include "ParameterIds.h"

#include <juce_core/juce_core.h>

#include <array>

namespace vesk
{

// ModSource (rows) and ModDestination (columns) of the motion matrix live in engine/EngineParams.h.
enum ModSource : int;
enum ModDestination : int;

constexpr int numModSources = 3;
constexpr int numModDestinations = 7;

/** The ID and the host name of one motion-matrix amount. */
struct ModParameterText
{
    const char* id;
    const char* name;
};

/** Every motion-matrix amount, source-major: entry source * numModDestinations + destination.
    The parameter table holds them in this order (it checks so when it compiles). */
constexpr std::array<ModParameterText, numModSources * numModDestinations> modParameterTexts { {
    { ParamId::modLfo1Dly, "LFO1 Delay" },
    { ParamId::modLfo1Fb, "LFO1 FB" },
    { ParamId::modLfo1Shim, "LFO1 Shim" },
    { ParamId::modLfo1Lvl, "LFO1 Level" },
    { ParamId::modLfo1Pan, "LFO1 Pan" },
    { ParamId::modLfo1Wid, "LFO1 Width" },
    { ParamId::modLfo1Mrph, "LFO1 Morph" },
    { ParamId::modLfo2Dly, "LFO2 Delay" },
    { ParamId::modLfo2Fb, "LFO2 FB" },
    { ParamId::modLfo2Shim, "LFO2 Shim" },
    { ParamId::modLfo2Lvl, "LFO2 Level" },
    { ParamId::modLfo2Pan, "LFO2 Pan" },
    { ParamId::modLfo2Wid, "LFO2 Width" },
    { ParamId::modLfo2Mrph, "LFO2 Morph" },
    { ParamId::modEnvDly, "Env Delay" },
    { ParamId::modEnvFb, "Env FB" },
    { ParamId::modEnvShim, "Env Shim" },
    { ParamId::modEnvLvl, "Env Level" },
    { ParamId::modEnvPan, "Env Pan" },
    { ParamId::modEnvWid, "Env Width" },
    { ParamId::modEnvMrph, "Env Morph" },
} };

/** "mod_" + source ID text + "_" + destination ID text, e.g. "mod_lfo1_dly".
    Empty for a source or destination out of range. */
juce::String makeModParameterId (int source, int destination);
juce::String makeModParameterId (ModSource source, ModDestination destination);

/** Source name + " " + destination name, e.g. "LFO1 Delay". Empty when out of range. */
juce::String makeModParameterName (int source, int destination);

} // namespace vesk
