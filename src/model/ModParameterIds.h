#pragma once

#include "engine/EngineParams.h"

#include <juce_core/juce_core.h>

#include <array>

namespace vesk
{

// ModSource (rows) and ModDestination (columns) of the motion matrix live in engine/EngineParams.h.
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
    { "mod_lfo1_dly", "LFO1 Delay" },
    { "mod_lfo1_fb", "LFO1 FB" },
    { "mod_lfo1_shim", "LFO1 Shim" },
    { "mod_lfo1_lvl", "LFO1 Level" },
    { "mod_lfo1_pan", "LFO1 Pan" },
    { "mod_lfo1_wid", "LFO1 Width" },
    { "mod_lfo1_mrph", "LFO1 Morph" },
    { "mod_lfo2_dly", "LFO2 Delay" },
    { "mod_lfo2_fb", "LFO2 FB" },
    { "mod_lfo2_shim", "LFO2 Shim" },
    { "mod_lfo2_lvl", "LFO2 Level" },
    { "mod_lfo2_pan", "LFO2 Pan" },
    { "mod_lfo2_wid", "LFO2 Width" },
    { "mod_lfo2_mrph", "LFO2 Morph" },
    { "mod_env_dly", "Env Delay" },
    { "mod_env_fb", "Env FB" },
    { "mod_env_shim", "Env Shim" },
    { "mod_env_lvl", "Env Level" },
    { "mod_env_pan", "Env Pan" },
    { "mod_env_wid", "Env Width" },
    { "mod_env_mrph", "Env Morph" },
} };

/** "mod_" + source ID text + "_" + destination ID text, e.g. "mod_lfo1_dly".
    Empty for a source or destination out of range. */
juce::String makeModParameterId (int source, int destination);
juce::String makeModParameterId (ModSource source, ModDestination destination);

/** Source name + " " + destination name, e.g. "LFO1 Delay". Empty when out of range. */
juce::String makeModParameterName (int source, int destination);

} // namespace vesk
