#pragma once

#include "engine/EngineParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace vesk
{

/** Number of host-visible parameters. */
constexpr int numParameters = 130;

/** Every parameter ID, as used by the parameter tree, states, presets and the editor. */
namespace ParamIDs
{
inline constexpr const char* mix = "mix";
inline constexpr const char* time = "time";
inline constexpr const char* tilt = "tilt";
inline constexpr const char* curve = "curve";
inline constexpr const char* spread = "spread";
inline constexpr const char* lrAmt = "lrAmt";
inline constexpr const char* dlyShift = "dlyShift";
inline constexpr const char* panDepth = "panDepth";
inline constexpr const char* lvlAmt = "lvlAmt";
inline constexpr const char* fbAmt = "fbAmt";
inline constexpr const char* shimAmt = "shimAmt";
inline constexpr const char* modAmt = "modAmt";
inline constexpr const char* speedAmt = "speedAmt";
inline constexpr const char* speedRange = "speedRange";
inline constexpr const char* speedRangeSync = "speedRangeSync";
inline constexpr const char* speedRangeDiv = "speedRangeDiv";
inline constexpr const char* speedMode = "speedMode";
inline constexpr const char* speedGears = "speedGears";
inline constexpr const char* speedPhysics = "speedPhysics";
inline constexpr const char* envTarget = "envTarget";
inline constexpr const char* feedback = "feedback";
inline constexpr const char* shimmer = "shimmer";
inline constexpr const char* shimSemis = "shimSemis";
inline constexpr const char* shimFine = "shimFine";
inline constexpr const char* formant = "formant";
inline constexpr const char* width = "width";
inline constexpr const char* duck = "duck";
inline constexpr const char* throwAmt = "throw"; // "throw" is a keyword
inline constexpr const char* motion = "motion";
inline constexpr const char* drive = "drive";
inline constexpr const char* diffuse = "diffuse";
inline constexpr const char* diffMotion = "diffMotion";
inline constexpr const char* drift = "drift";
inline constexpr const char* morph = "morph";
inline constexpr const char* morphFb = "morphFb";
inline constexpr const char* morphPan = "morphPan";
inline constexpr const char* morphLvl = "morphLvl";
inline constexpr const char* morphShim = "morphShim";
inline constexpr const char* morphMod = "morphMod";
inline constexpr const char* morphLr = "morphLr";
inline constexpr const char* morphWidth = "morphWidth";
inline constexpr const char* morphSpeed = "morphSpeed";
inline constexpr const char* glide = "glide";
inline constexpr const char* lfoRate = "lfoRate";
inline constexpr const char* freeze = "freeze";
inline constexpr const char* sync = "sync";
inline constexpr const char* division = "division";
inline constexpr const char* lfoShape = "lfoShape";
inline constexpr const char* lfoSync = "lfoSync";
inline constexpr const char* lfoDiv = "lfoDiv";
inline constexpr const char* lfo2Rate = "lfo2Rate";
inline constexpr const char* lfo2Shape = "lfo2Shape";
inline constexpr const char* lfo2Sync = "lfo2Sync";
inline constexpr const char* lfo2Div = "lfo2Div";
inline constexpr const char* lfo1Slew = "lfo1Slew";
inline constexpr const char* lfo2Slew = "lfo2Slew";
inline constexpr const char* lfo1Amt = "lfo1Amt";
inline constexpr const char* lfo2Amt = "lfo2Amt";
inline constexpr const char* envAmt = "envAmt";
// The 21 matrix amounts "mod_<source>_<destination>" come from makeModParameterId().
inline constexpr const char* keylock = "keylock";
inline constexpr const char* keyreach = "keyreach";
inline constexpr const char* keyglide = "keyglide";
inline constexpr const char* scale = "scale";
inline constexpr const char* keyRoot = "keyRoot";
inline constexpr const char* keyAuto = "keyAuto";
inline constexpr const char* keyMidi = "keyMidi";
inline constexpr const char* tailplay = "tailplay";
inline constexpr const char* locut = "locut";
inline constexpr const char* hicut = "hicut";
inline constexpr const char* eq1Freq = "eq1Freq";
inline constexpr const char* eq1Gain = "eq1Gain";
inline constexpr const char* eq1Type = "eq1Type";
inline constexpr const char* eq1Slope = "eq1Slope";
inline constexpr const char* eq1Dyn = "eq1Dyn";
inline constexpr const char* eq2Freq = "eq2Freq";
inline constexpr const char* eq2Gain = "eq2Gain";
inline constexpr const char* eq2Type = "eq2Type";
inline constexpr const char* eq2Slope = "eq2Slope";
inline constexpr const char* eq2Dyn = "eq2Dyn";
inline constexpr const char* eq3Freq = "eq3Freq";
inline constexpr const char* eq3Gain = "eq3Gain";
inline constexpr const char* eq3Type = "eq3Type";
inline constexpr const char* eq3Slope = "eq3Slope";
inline constexpr const char* eq3Dyn = "eq3Dyn";
inline constexpr const char* eqPhase = "eqPhase";
inline constexpr const char* output = "output";
inline constexpr const char* wetGain = "wetGain";
inline constexpr const char* limit = "limit";
inline constexpr const char* clipmode = "clipmode";
inline constexpr const char* osmode = "osmode";
inline constexpr const char* revmix = "revmix";
inline constexpr const char* revmode = "revmode";
inline constexpr const char* revsrc = "revsrc";
inline constexpr const char* revlen = "revlen";
inline constexpr const char* revlaw = "revlaw";
inline constexpr const char* revanchor = "revanchor";
inline constexpr const char* revsplit = "revsplit";
inline constexpr const char* revside = "revside";
inline constexpr const char* monofreq = "monofreq";
inline constexpr const char* shuffler = "shuffler";
inline constexpr const char* stereomode = "stereomode";
inline constexpr const char* stereomorph = "stereomorph";
inline constexpr const char* monoguard = "monoguard";
inline constexpr const char* transwidth = "transwidth";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* latmode = "latmode";
inline constexpr const char* resetOnStop = "resetOnStop";
inline constexpr const char* fftSize = "fftSize";
inline constexpr const char* xoverFreq = "xoverFreq";
} // namespace ParamIDs

/** All 130 parameter IDs in host order (index = host parameter index). */
const std::array<const char*, numParameters>& parameterIdsInHostOrder() noexcept;

/** Host index of a parameter ID, -1 when there is no such parameter. */
int parameterIndexOf (const juce::String& id) noexcept;

// ModSource (rows) and ModDestination (columns) of the motion matrix live in engine/EngineParams.h.
constexpr int numModSources = 3;
constexpr int numModDestinations = 7;

/** "mod_" + source ID text + "_" + destination ID text, e.g. "mod_lfo1_dly".
    Empty for a source or destination out of range. */
juce::String makeModParameterId (int source, int destination);
juce::String makeModParameterId (ModSource source, ModDestination destination);

/** Source name + " " + destination name, e.g. "LFO1 Delay". Empty when out of range. */
juce::String makeModParameterName (int source, int destination);

/** Builds the layout of all 130 parameters in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

//==============================================================================
// Value texts (the maximum length is ignored) and their inverses. Every reader takes
// text in the parameter's own display units and returns a plain value; text without
// a leading number reads as 0.

juce::String percentText (float v, int maxLength = 0);
juce::String msText (float v, int maxLength = 0);
juce::String signedTwoDecimalsText (float v, int maxLength = 0);
juce::String twoDecimalsText (float v, int maxLength = 0);
juce::String semitoneText (int n, int maxLength = 0);
juce::String centsText (float v, int maxLength = 0);
juce::String formantText (float v, int maxLength = 0);
juce::String hzTwoDecimalsText (float v, int maxLength = 0);
juce::String modAmountText (float v, int maxLength = 0);
juce::String keyReachText (float v, int maxLength = 0);
juce::String frequencyText (float v, int maxLength = 0);
juce::String decibelText (float v, int maxLength = 0);
juce::String revSplitText (float v, int maxLength = 0);

/** "50 %" or "50" -> 0.5. */
float percentFromText (const juce::String& text);
/** "400 ms" or "400" -> 400; "1.5 s" -> 1500. */
float msFromText (const juce::String& text);
/** Plain number ("+0.25", "1.15 st", "-35 ct", "-6.5 dB", "0.50 Hz"). */
float plainFromText (const juce::String& text);
/** "Preserve" -> 0, else the number in semitones. */
float formantFromText (const juce::String& text);
/** "+35%" or "35" -> 0.35. */
float modAmountFromText (const juce::String& text);
/** "Full" -> 2 (the maximum reach), else the number in semitones. */
float keyReachFromText (const juce::String& text);
/** "6.0 kHz" or "6k" -> 6000; "150 Hz" or "150" -> 150. */
float frequencyFromText (const juce::String& text);
/** Trim, drop leading '+', read a leading integer; no digits gives 0. */
int semitoneFromText (const juce::String& text);

} // namespace vesk
