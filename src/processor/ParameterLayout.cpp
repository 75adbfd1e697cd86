#include "ParameterLayout.h"

#include <cmath>

namespace vesk
{

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using FloatText = std::function<juce::String (float, int)>;
using FloatParse = std::function<float (const juce::String&)>;

struct ModText
{
    const char* id;
    const char* name;
};

constexpr ModText modSources[numModSources] = { { "lfo1", "LFO1" }, { "lfo2", "LFO2" }, { "env", "Env" } };

constexpr ModText modDestinations[numModDestinations] = {
    { "dly", "Delay" },
    { "fb", "FB" },
    { "shim", "Shim" },
    { "lvl", "Level" },
    { "pan", "Pan" },
    { "wid", "Width" },
    { "mrph", "Morph" },
};

const juce::StringArray& divisionChoices()
{
    static const juce::StringArray choices { "1/16", "1/8T", "1/8", "1/8.", "1/4", "1/4.", "1/2", "1/2.", "1/1" };
    return choices;
}

const juce::StringArray& lfoShapeChoices()
{
    static const juce::StringArray choices { "Sine", "Triangle", "Random", "S&H" };
    return choices;
}

const juce::StringArray& eqTypeChoices()
{
    static const juce::StringArray choices { "Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch" };
    return choices;
}

/** v as fixed-point text with exactly the given number of decimals. */
juce::String fixed (float v, int decimals)
{
    return juce::String (static_cast<double> (v) + 0.0, decimals);
}

/** Reads a leading decimal number (after white space and sign characters). Sets end to the
    index just past the number; no digits gives 0 with end at the start. Never non-finite. */
double readLeadingNumber (const juce::String& text, int& end)
{
    const auto s = text.toStdString();
    size_t i = 0;

    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
        ++i;

    bool negative = false;

    while (i < s.size() && (s[i] == '+' || s[i] == '-'))
    {
        if (s[i] == '-')
            negative = ! negative;
        ++i;
    }

    double value = 0.0;
    bool anyDigit = false;

    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
    {
        value = value * 10.0 + (s[i] - '0');
        anyDigit = true;
        ++i;
    }

    if (i < s.size() && (s[i] == '.' || s[i] == ','))
    {
        size_t j = i + 1;
        double scale = 0.1;

        while (j < s.size() && s[j] >= '0' && s[j] <= '9')
        {
            value += (s[j] - '0') * scale;
            scale *= 0.1;
            anyDigit = true;
            ++j;
        }

        if (anyDigit)
            i = j;
    }

    if (! anyDigit || ! std::isfinite (value))
    {
        end = 0;
        return 0.0;
    }

    end = static_cast<int> (i);
    return negative ? -value : value;
}

/** The unit text after the leading number, trimmed and lower-cased. */
juce::String unitAfter (const juce::String& text, int end)
{
    return juce::String (text.toStdString().substr (static_cast<size_t> (end))).trim().toLowerCase();
}

float toFloat (double v)
{
    constexpr double limit = 1.0e30;
    return static_cast<float> (juce::jlimit (-limit, limit, v));
}

void addFloat (Layout& layout, const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range, float defaultValue, FloatText text, FloatParse parse)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, range, defaultValue, juce::AudioParameterFloatAttributes().withStringFromValueFunction (std::move (text)).withValueFromStringFunction (std::move (parse))));
}

juce::NormalisableRange<float> linearRange (float start, float end, float step)
{
    return { start, end, step };
}

juce::NormalisableRange<float> skewedRange (float start, float end, float step, float skew)
{
    return { start, end, step, skew };
}

void addPercent (Layout& layout, const juce::String& id, const juce::String& name, float start, float end, float step, float defaultValue)
{
    addFloat (layout, id, name, linearRange (start, end, step), defaultValue, percentText, percentFromText);
}

void addUnitPercent (Layout& layout, const juce::String& id, const juce::String& name, float defaultValue)
{
    addPercent (layout, id, name, 0.0f, 1.0f, 0.001f, defaultValue);
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& choices, int defaultIndex, bool automatable = true, bool meta = false)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { id, 1 }, name, choices, defaultIndex, juce::AudioParameterChoiceAttributes().withAutomatable (automatable).withMeta (meta)));
}

void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue, bool automatable = true, bool meta = false)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { id, 1 }, name, defaultValue, juce::AudioParameterBoolAttributes().withAutomatable (automatable).withMeta (meta)));
}

void addFrequency (Layout& layout, const juce::String& id, const juce::String& name, float start, float end, float defaultValue)
{
    addFloat (layout, id, name, skewedRange (start, end, 1.0f, 0.3f), defaultValue, frequencyText, frequencyFromText);
}

void addDecibel (Layout& layout, const juce::String& id, const juce::String& name, float start, float end, float defaultValue)
{
    addFloat (layout, id, name, linearRange (start, end, 0.1f), defaultValue, decibelText, plainFromText);
}

/** 20 .. 20000 Hz on a logarithmic axis, no snapping. */
juce::NormalisableRange<float> logFrequencyRange()
{
    auto from0to1 = [] (float start, float end, float x)
    { return start * std::pow (end / start, juce::jlimit (0.0f, 1.0f, x)); };

    auto to0to1 = [] (float start, float end, float v)
    {
        if (! (v > start))
            return 0.0f;
        if (! (v < end))
            return 1.0f;
        return std::log (v / start) / std::log (end / start);
    };

    return { 20.0f, 20000.0f, from0to1, to0to1 };
}

} // namespace

//==============================================================================
juce::String percentText (float v, int)
{
    return juce::String (juce::roundToInt (v * 100.0f)) + " %";
}

juce::String msText (float v, int)
{
    return juce::String (juce::roundToInt (v)) + " ms";
}

juce::String signedTwoDecimalsText (float v, int)
{
    return (v >= 0.0f ? "+" : "") + fixed (v, 2);
}

juce::String twoDecimalsText (float v, int)
{
    return fixed (v, 2);
}

juce::String semitoneText (int n, int)
{
    return (n > 0 ? "+" : "") + juce::String (n) + " st";
}

juce::String centsText (float v, int)
{
    return juce::String (juce::roundToInt (v)) + " ct";
}

juce::String formantText (float v, int)
{
    if (std::abs (v) < 0.05f)
        return "Preserve";

    return (v > 0.0f ? "+" : "") + fixed (v, 1) + " st";
}

juce::String hzTwoDecimalsText (float v, int)
{
    return fixed (v, 2) + " Hz";
}

juce::String modAmountText (float v, int)
{
    return (v > 0.0f ? "+" : "") + juce::String (juce::roundToInt (v * 100.0f)) + "%";
}

juce::String keyReachText (float v, int)
{
    // 1.95 snapped to the 0.01 grid lands a hair below 1.95f; it still reads "Full".
    if (v >= 1.95f - 1.0e-4f)
        return "Full";

    return fixed (v, 1) + " st";
}

juce::String frequencyText (float v, int)
{
    if (v >= 1000.0f)
        return fixed (v / 1000.0f, 1) + " kHz";

    return juce::String (juce::roundToInt (v)) + " Hz";
}

juce::String decibelText (float v, int)
{
    return fixed (v, 1) + " dB";
}

juce::String revSplitText (float v, int)
{
    if (v >= 1000.0f)
        return fixed (v / 1000.0f, 1) + " kHz";

    return juce::String (static_cast<int> (std::lround (v))) + " Hz";
}

float plainFromText (const juce::String& text)
{
    int end = 0;
    return toFloat (readLeadingNumber (text, end));
}

float percentFromText (const juce::String& text)
{
    int end = 0;
    return toFloat (readLeadingNumber (text, end) / 100.0);
}

float msFromText (const juce::String& text)
{
    int end = 0;
    const auto v = readLeadingNumber (text, end);
    const auto unit = unitAfter (text, end);

    if (unit.startsWith ("s") || unit.startsWith ("sec"))
        return toFloat (v * 1000.0);

    return toFloat (v);
}

float formantFromText (const juce::String& text)
{
    // "Preserve" carries no number and so reads as 0.
    return plainFromText (text);
}

float modAmountFromText (const juce::String& text)
{
    return percentFromText (text);
}

float keyReachFromText (const juce::String& text)
{
    if (text.trim().startsWithIgnoreCase ("full"))
        return 2.0f;

    return plainFromText (text);
}

float frequencyFromText (const juce::String& text)
{
    int end = 0;
    const auto v = readLeadingNumber (text, end);
    const auto unit = unitAfter (text, end);

    if (unit.startsWith ("k"))
        return toFloat (v * 1000.0);

    return toFloat (v);
}

int semitoneFromText (const juce::String& text)
{
    const auto s = text.trim().toStdString();
    size_t i = 0;

    while (i < s.size() && s[i] == '+')
        ++i;

    bool negative = false;

    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
    {
        negative = s[i] == '-';
        ++i;
    }

    long long value = 0;
    bool anyDigit = false;

    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
    {
        value = std::min<long long> (value * 10 + (s[i] - '0'), 1000000);
        anyDigit = true;
        ++i;
    }

    if (! anyDigit)
        return 0;

    return static_cast<int> (negative ? -value : value);
}

//==============================================================================
juce::String makeModParameterId (int source, int destination)
{
    if (source < 0 || source >= numModSources || destination < 0 || destination >= numModDestinations)
        return {};

    return juce::String ("mod_") + modSources[source].id + "_" + modDestinations[destination].id;
}

juce::String makeModParameterId (ModSource source, ModDestination destination)
{
    return makeModParameterId (static_cast<int> (source), static_cast<int> (destination));
}

juce::String makeModParameterName (int source, int destination)
{
    if (source < 0 || source >= numModSources || destination < 0 || destination >= numModDestinations)
        return {};

    return juce::String (modSources[source].name) + " " + modDestinations[destination].name;
}

const std::array<const char*, numParameters>& parameterIdsInHostOrder() noexcept
{
    static const std::array<const char*, numParameters> ids {
        "mix",
        "time",
        "tilt",
        "curve",
        "spread",
        "lrAmt",
        "dlyShift",
        "panDepth",
        "lvlAmt",
        "fbAmt",
        "shimAmt",
        "modAmt",
        "speedAmt",
        "speedRange",
        "speedRangeSync",
        "speedRangeDiv",
        "speedMode",
        "speedGears",
        "speedPhysics",
        "envTarget",
        "feedback",
        "shimmer",
        "shimSemis",
        "shimFine",
        "formant",
        "width",
        "duck",
        "throw",
        "motion",
        "drive",
        "diffuse",
        "diffMotion",
        "drift",
        "morph",
        "morphFb",
        "morphPan",
        "morphLvl",
        "morphShim",
        "morphMod",
        "morphLr",
        "morphWidth",
        "morphSpeed",
        "glide",
        "lfoRate",
        "freeze",
        "sync",
        "division",
        "lfoShape",
        "lfoSync",
        "lfoDiv",
        "lfo2Rate",
        "lfo2Shape",
        "lfo2Sync",
        "lfo2Div",
        "lfo1Slew",
        "lfo2Slew",
        "lfo1Amt",
        "lfo2Amt",
        "envAmt",
        "mod_lfo1_dly",
        "mod_lfo1_fb",
        "mod_lfo1_shim",
        "mod_lfo1_lvl",
        "mod_lfo1_pan",
        "mod_lfo1_wid",
        "mod_lfo1_mrph",
        "mod_lfo2_dly",
        "mod_lfo2_fb",
        "mod_lfo2_shim",
        "mod_lfo2_lvl",
        "mod_lfo2_pan",
        "mod_lfo2_wid",
        "mod_lfo2_mrph",
        "mod_env_dly",
        "mod_env_fb",
        "mod_env_shim",
        "mod_env_lvl",
        "mod_env_pan",
        "mod_env_wid",
        "mod_env_mrph",
        "keylock",
        "keyreach",
        "keyglide",
        "scale",
        "keyRoot",
        "keyAuto",
        "keyMidi",
        "tailplay",
        "locut",
        "hicut",
        "eq1Freq",
        "eq1Gain",
        "eq1Type",
        "eq1Slope",
        "eq1Dyn",
        "eq2Freq",
        "eq2Gain",
        "eq2Type",
        "eq2Slope",
        "eq2Dyn",
        "eq3Freq",
        "eq3Gain",
        "eq3Type",
        "eq3Slope",
        "eq3Dyn",
        "eqPhase",
        "output",
        "wetGain",
        "limit",
        "clipmode",
        "osmode",
        "revmix",
        "revmode",
        "revsrc",
        "revlen",
        "revlaw",
        "revanchor",
        "revsplit",
        "revside",
        "monofreq",
        "shuffler",
        "stereomode",
        "stereomorph",
        "monoguard",
        "transwidth",
        "bypass",
        "latmode",
        "resetOnStop",
        "fftSize",
        "xoverFreq",
    };
    return ids;
}

int parameterIndexOf (const juce::String& id) noexcept
{
    const auto& ids = parameterIdsInHostOrder();

    for (int i = 0; i < numParameters; ++i)
        if (id == ids[static_cast<size_t> (i)])
            return i;

    return -1;
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;

    // 0 .. 12: mix, time, the Delay lane modifiers, spread and the per-lane amounts.
    addUnitPercent (layout, "mix", "Mix", 0.5f);
    addFloat (layout, "time", "Time", skewedRange (1.0f, 4000.0f, 0.1f, 0.35f), 400.0f, msText, msFromText);
    addFloat (layout, "tilt", "Tilt", linearRange (-1.0f, 1.0f, 0.001f), 0.0f, signedTwoDecimalsText, plainFromText);
    addFloat (layout, "curve", "Curve", skewedRange (0.2f, 5.0f, 0.001f, 0.5f), 1.0f, twoDecimalsText, plainFromText);
    addUnitPercent (layout, "spread", "Spread", 0.0f);
    addPercent (layout, "lrAmt", "L/R Depth", 0.0f, 2.0f, 0.001f, 1.0f);
    addPercent (layout, "dlyShift", "Delay Shift", -1.0f, 1.0f, 0.001f, 0.0f);
    addUnitPercent (layout, "panDepth", "Pan Depth", 1.0f);
    addUnitPercent (layout, "lvlAmt", "Level Amount", 1.0f);
    addUnitPercent (layout, "fbAmt", "Feedback Amount", 1.0f);
    addUnitPercent (layout, "shimAmt", "Shimmer Amount", 1.0f);
    addUnitPercent (layout, "modAmt", "Mod Amount", 1.0f);
    addUnitPercent (layout, "speedAmt", "Speed Amount", 1.0f);

    // 13 .. 18: the Speed lane.
    addFloat (layout, "speedRange", "Speed Range", skewedRange (10.0f, 4000.0f, 1.0f, 0.5f), 1000.0f, msText, msFromText);
    addBool (layout, "speedRangeSync", "Speed Range Sync", true);
    addChoice (layout, "speedRangeDiv", "Speed Range Division", divisionChoices(), 6);
    addChoice (layout, "speedMode", "Speed Mode", { "Loop", "Free" }, 0);
    addChoice (layout, "speedGears", "Speed Gears", { "Off", "Octaves", "Fifths", "Ratchet" }, 0);
    addUnitPercent (layout, "speedPhysics", "Speed Physics", 1.0f);

    // 19 .. 32: envelope target, feedback, shimmer and the spectral effects.
    addChoice (layout, "envTarget", "Env Target", { "Delay", "Feedback", "Shimmer", "Level" }, 0, false, true);
    addPercent (layout, "feedback", "Feedback", 0.0f, 0.95f, 0.001f, 0.0f);
    addUnitPercent (layout, "shimmer", "Shimmer", 0.0f);
    layout.add (std::make_unique<juce::AudioParameterInt> (
        juce::ParameterID { "shimSemis", 1 }, "Shimmer Interval", -24, 24, 0, juce::AudioParameterIntAttributes().withStringFromValueFunction ([] (int n, int maxLength)
                                                                                                                                               { return semitoneText (n, maxLength); })
                                                                                  .withValueFromStringFunction ([] (const juce::String& text)
                                                                                                                { return semitoneFromText (text); })));
    addFloat (layout, "shimFine", "Shimmer Fine", linearRange (-100.0f, 100.0f, 0.1f), 0.0f, centsText, plainFromText);
    addFloat (layout, "formant", "Formant", linearRange (-12.0f, 12.0f, 0.1f), 0.0f, formantText, formantFromText);
    addPercent (layout, "width", "Width", 1.0f, 4.0f, 0.01f, 1.0f);
    addUnitPercent (layout, "duck", "Duck", 0.0f);
    addUnitPercent (layout, "throw", "Auto-Throw", 0.0f);
    addUnitPercent (layout, "motion", "Spectral Sweep", 0.0f);
    addUnitPercent (layout, "drive", "Drive", 0.0f);
    addUnitPercent (layout, "diffuse", "Diffuse", 0.0f);
    addUnitPercent (layout, "diffMotion", "Diffuse Swirl", 0.35f);
    addUnitPercent (layout, "drift", "Drift", 0.0f);

    // 33 .. 42: morph amounts and the storyboard glide.
    addUnitPercent (layout, "morph", "Morph", 0.0f);
    addUnitPercent (layout, "morphFb", "Morph FB", 0.0f);

    static constexpr ModText laneMorphs[] = {
        { "morphPan", "Morph Pan" },
        { "morphLvl", "Morph Level" },
        { "morphShim", "Morph Shimmer" },
        { "morphMod", "Morph Mod" },
        { "morphLr", "Morph L/R" },
        { "morphWidth", "Morph Width" },
        { "morphSpeed", "Morph Speed" },
    };

    for (const auto& m : laneMorphs)
        addUnitPercent (layout, m.id, m.name, 0.0f);

    addUnitPercent (layout, "glide", "Glide", 1.0f);

    // 43 .. 58: freeze, tempo sync, the LFOs and the envelope amount.
    addFloat (layout, "lfoRate", "LFO Rate", skewedRange (0.01f, 20.0f, 0.001f, 0.35f), 0.5f, hzTwoDecimalsText, plainFromText);
    addBool (layout, "freeze", "Freeze", false);
    addBool (layout, "sync", "Sync", false);
    addChoice (layout, "division", "Division", divisionChoices(), 4);
    addChoice (layout, "lfoShape", "LFO Shape", lfoShapeChoices(), 0);
    addBool (layout, "lfoSync", "LFO Sync", false);
    addChoice (layout, "lfoDiv", "LFO Division", divisionChoices(), 4);
    addFloat (layout, "lfo2Rate", "LFO2 Rate", skewedRange (0.01f, 20.0f, 0.001f, 0.35f), 0.5f, hzTwoDecimalsText, plainFromText);
    addChoice (layout, "lfo2Shape", "LFO2 Shape", lfoShapeChoices(), 0);
    addBool (layout, "lfo2Sync", "LFO2 Sync", false);
    addChoice (layout, "lfo2Div", "LFO2 Division", divisionChoices(), 4);
    addUnitPercent (layout, "lfo1Slew", "LFO1 Slew", 0.0f);
    addUnitPercent (layout, "lfo2Slew", "LFO2 Slew", 0.0f);
    addUnitPercent (layout, "lfo1Amt", "LFO1 Amount", 1.0f);
    addUnitPercent (layout, "lfo2Amt", "LFO2 Amount", 1.0f);
    addUnitPercent (layout, "envAmt", "Env Amount", 1.0f);

    // 59 .. 79: the motion matrix, source-major.
    for (int source = 0; source < numModSources; ++source)
        for (int destination = 0; destination < numModDestinations; ++destination)
            addFloat (layout, makeModParameterId (source, destination), makeModParameterName (source, destination), linearRange (-1.0f, 1.0f, 0.001f), 0.0f, modAmountText, modAmountFromText);

    // 80 .. 87: key lock, key and scale, play-the-tail.
    addUnitPercent (layout, "keylock", "Key Lock", 0.0f);
    addFloat (layout, "keyreach", "Key Reach", linearRange (0.0f, 2.0f, 0.01f), 2.0f, keyReachText, keyReachFromText);
    addUnitPercent (layout, "keyglide", "Key Glide", 0.0f);
    addChoice (layout, "scale", "Scale", { "Minor", "Major", "Harm Minor", "Dorian", "Phrygian", "Min Penta", "Maj Penta", "Mel Minor", "Mixolydian", "Lydian", "Blues", "Phryg Dom", "Locrian", "Whole Tone", "Chromatic" }, 0);
    addChoice (layout, "keyRoot", "Key", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 0);
    addBool (layout, "keyAuto", "Key Auto", false);
    addBool (layout, "keyMidi", "MIDI Key", false, false, true);
    addUnitPercent (layout, "tailplay", "Play the Tail", 0.0f);

    // 88 .. 105: cuts and the three-band output EQ.
    addFrequency (layout, "locut", "Low Cut", 20.0f, 2000.0f, 20.0f);
    addFrequency (layout, "hicut", "High Cut", 1000.0f, 20000.0f, 20000.0f);

    static constexpr const char* bandNames[] = { "EQ Low", "EQ Mid", "EQ High" };
    static constexpr float bandFrequencies[] = { 150.0f, 1000.0f, 6000.0f };

    for (int band = 0; band < 3; ++band)
    {
        const auto prefix = "eq" + juce::String (band + 1);
        const juce::String name (bandNames[band]);

        addFrequency (layout, prefix + "Freq", name + " Freq", 20.0f, 20000.0f, bandFrequencies[band]);
        addDecibel (layout, prefix + "Gain", name + " Gain", -18.0f, 18.0f, 0.0f);
        addChoice (layout, prefix + "Type", name + " Type", eqTypeChoices(), 0);
        addUnitPercent (layout, prefix + "Slope", name + " Slope", 0.5f);
        addDecibel (layout, prefix + "Dyn", name + " Dynamic", -18.0f, 18.0f, 0.0f);
    }

    addChoice (layout, "eqPhase", "EQ Phase", { "Natural", "Linear" }, 0);

    // 106 .. 110: output gain and output stage.
    addDecibel (layout, "output", "Output", -24.0f, 12.0f, 0.0f);
    addDecibel (layout, "wetGain", "Wet Level", -24.0f, 24.0f, 0.0f);
    addBool (layout, "limit", "Clip", true);
    addChoice (layout, "clipmode", "Output Stage", { "Clip", "Limiter" }, 0, false, true);
    addChoice (layout, "osmode", "Output Oversampling", { "2x IIR", "4x FIR" }, 0, false, true);

    // 111 .. 118: reverse.
    addUnitPercent (layout, "revmix", "Reverse", 0.0f);
    addChoice (layout, "revmode", "Reverse Mode", { "Reverse", "Reflect" }, 0);
    addChoice (layout, "revsrc", "Reverse Source", { "Input", "Tail" }, 0);
    addChoice (layout, "revlen", "Reverse Length", { "1/16", "1/8", "1/4", "1/2", "1/1" }, 2);
    addChoice (layout, "revlaw", "Reverse Mix Law", { "Blend", "Layer" }, 0);
    addChoice (layout, "revanchor", "Reverse Anchor", { "Curve", "Total" }, 0);
    addFloat (layout, "revsplit", "Reverse Split", logFrequencyRange(), 800.0f, revSplitText, frequencyFromText);
    addChoice (layout, "revside", "Reverse Split Side", { "Off", "Highs", "Lows" }, 0);

    // 119 .. 124: stereo character.
    addChoice (layout, "monofreq", "Mono Maker", { "Off", "60 Hz", "80 Hz", "100 Hz", "120 Hz", "150 Hz", "200 Hz", "300 Hz" }, 0);
    addChoice (layout, "shuffler", "Shuffler", { "Off", "Low", "Med", "High" }, 0);
    addChoice (layout, "stereomode", "Stereoize", { "Classic", "Velvet", "Allpass", "Cosine" }, 0);
    addChoice (layout, "stereomorph", "Stereo Morph", { "Off", "Subtle", "Medium", "Full" }, 0);
    addChoice (layout, "monoguard", "Mono Guard", { "Off", "Light", "Medium", "Strong" }, 0);
    addChoice (layout, "transwidth", "Transient Width", { "Off", "Light", "Medium", "Strong" }, 0);

    // 125 .. 129: bypass and engine options.
    addBool (layout, "bypass", "Bypass", false);
    addChoice (layout, "latmode", "Latency", { "Aligned", "Low Latency" }, 0, false, true);
    addChoice (layout, "resetOnStop", "Reset on Stop", { "Off", "On" }, 1, false, false);
    addChoice (layout, "fftSize", "FFT Size", { "2048 (Hi-Res)", "1024", "512 (Low Latency)", "Multi-Res" }, 0, false, true);
    addChoice (layout, "xoverFreq", "MR Crossover", { "700 Hz", "1200 Hz", "1800 Hz", "2500 Hz" }, 1, false, true);

    return layout;
}

} // namespace vesk
