#include "ParameterLayout.h"

#include <cmath>

namespace vesk
{

namespace
{
/** How a parameter shows its value and reads typed text back. */
enum class ValueText
{
    none, // choices and switches: the framework's own texts
    percent,
    ms,
    signedTwoDecimals,
    twoDecimals,
    semitones,
    cents,
    formant,
    hz,
    modAmount,
    keyReach,
    frequency,
    decibel,
    revSplit
};

enum class ParameterType
{
    floating,
    logFrequency, // 20 .. 20000 Hz on a logarithmic axis, no snapping
    integer,
    choice,
    boolean
};

/** Everything the host sees of one parameter. */
struct ParameterSpec
{
    const char* id;
    const char* name;
    ParameterType type;
    float start, end, step, skew; // plain range (integers: start and end)
    float defaultValue; // plain value; choice index; 0 or 1 for a switch
    ValueText text;
    const char* choices; // '|'-separated, choices only
    bool automatable, meta;
};

constexpr int parameterVersionHint = 1;

constexpr ParameterSpec floating (const char* id, const char* name, float start, float end, float step, float skew, float defaultValue, ValueText text)
{
    return { id, name, ParameterType::floating, start, end, step, skew, defaultValue, text, "", true, false };
}

constexpr ParameterSpec percent (const char* id, const char* name, float start, float end, float step, float defaultValue)
{
    return floating (id, name, start, end, step, 1.0f, defaultValue, ValueText::percent);
}

constexpr ParameterSpec unitPercent (const char* id, const char* name, float defaultValue)
{
    return percent (id, name, 0.0f, 1.0f, 0.001f, defaultValue);
}

constexpr ParameterSpec frequency (const char* id, const char* name, float start, float end, float defaultValue)
{
    return floating (id, name, start, end, 1.0f, 0.3f, defaultValue, ValueText::frequency);
}

constexpr ParameterSpec decibel (const char* id, const char* name, float start, float end, float defaultValue)
{
    return floating (id, name, start, end, 0.1f, 1.0f, defaultValue, ValueText::decibel);
}

constexpr ParameterSpec modAmount (const char* id, const char* name)
{
    return floating (id, name, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, ValueText::modAmount);
}

constexpr ParameterSpec choice (const char* id, const char* name, const char* choices, int defaultIndex, bool automatable = true, bool meta = false)
{
    return { id, name, ParameterType::choice, 0.0f, 0.0f, 0.0f, 1.0f, (float) defaultIndex, ValueText::none, choices, automatable, meta };
}

constexpr ParameterSpec toggle (const char* id, const char* name, bool defaultValue, bool automatable = true, bool meta = false)
{
    return { id, name, ParameterType::boolean, 0.0f, 1.0f, 1.0f, 1.0f, defaultValue ? 1.0f : 0.0f, ValueText::none, "", automatable, meta };
}

constexpr const char* divisions = "1/16|1/8T|1/8|1/8.|1/4|1/4.|1/2|1/2.|1/1";
constexpr const char* lfoShapes = "Sine|Triangle|Random|S&H";
constexpr const char* eqTypes = "Bell|Low Shelf|High Shelf|Low Cut|High Cut|Notch";
constexpr const char* strengths = "Off|Light|Medium|Strong";

// Every parameter in host order (the row is the host index); its IDs and defaults are those of
// model/ParameterIds.def, row for row (checked below).
// clang-format off
constexpr ParameterSpec parameterTable[numParameters] = {
    // 0 .. 12: mix, time, the Delay lane modifiers, spread and the per-lane amounts.
    unitPercent (ParamId::mix, "Mix", 0.5f),
    floating (ParamId::time, "Time", 1.0f, 4000.0f, 0.1f, 0.35f, 400.0f, ValueText::ms),
    floating (ParamId::tilt, "Tilt", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, ValueText::signedTwoDecimals),
    floating (ParamId::curve, "Curve", 0.2f, 5.0f, 0.001f, 0.5f, 1.0f, ValueText::twoDecimals),
    unitPercent (ParamId::spread, "Spread", 0.0f),
    percent (ParamId::lrAmt, "L/R Depth", 0.0f, 2.0f, 0.001f, 1.0f),
    percent (ParamId::dlyShift, "Delay Shift", -1.0f, 1.0f, 0.001f, 0.0f),
    unitPercent (ParamId::panDepth, "Pan Depth", 1.0f),
    unitPercent (ParamId::lvlAmt, "Level Amount", 1.0f),
    unitPercent (ParamId::fbAmt, "Feedback Amount", 1.0f),
    unitPercent (ParamId::shimAmt, "Shimmer Amount", 1.0f),
    unitPercent (ParamId::modAmt, "Mod Amount", 1.0f),
    unitPercent (ParamId::speedAmt, "Speed Amount", 1.0f),

    // 13 .. 18: the Speed lane.
    floating (ParamId::speedRange, "Speed Range", 10.0f, 4000.0f, 1.0f, 0.5f, 1000.0f, ValueText::ms),
    toggle (ParamId::speedRangeSync, "Speed Range Sync", true),
    choice (ParamId::speedRangeDiv, "Speed Range Division", divisions, 6),
    choice (ParamId::speedMode, "Speed Mode", "Loop|Free", 0),
    choice (ParamId::speedGears, "Speed Gears", "Off|Octaves|Fifths|Ratchet", 0),
    unitPercent (ParamId::speedPhysics, "Speed Physics", 1.0f),

    // 19 .. 32: envelope target, feedback, shimmer and the spectral effects.
    choice (ParamId::envTarget, "Env Target", "Delay|Feedback|Shimmer|Level", 0, false, true),
    percent (ParamId::feedback, "Feedback", 0.0f, 0.95f, 0.001f, 0.0f),
    unitPercent (ParamId::shimmer, "Shimmer", 0.0f),
    { ParamId::shimSemis, "Shimmer Interval", ParameterType::integer, -24.0f, 24.0f, 1.0f, 1.0f, 0.0f, ValueText::semitones, "", true, false },
    floating (ParamId::shimFine, "Shimmer Fine", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, ValueText::cents),
    floating (ParamId::formant, "Formant", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, ValueText::formant),
    percent (ParamId::width, "Width", 1.0f, 4.0f, 0.01f, 1.0f),
    unitPercent (ParamId::duck, "Duck", 0.0f),
    unitPercent (ParamId::throwAmt, "Auto-Throw", 0.0f),
    unitPercent (ParamId::motion, "Spectral Sweep", 0.0f),
    unitPercent (ParamId::drive, "Drive", 0.0f),
    unitPercent (ParamId::diffuse, "Diffuse", 0.0f),
    unitPercent (ParamId::diffMotion, "Diffuse Swirl", 0.35f),
    unitPercent (ParamId::drift, "Drift", 0.0f),

    // 33 .. 42: morph amounts and the storyboard glide.
    unitPercent (ParamId::morph, "Morph", 0.0f),
    unitPercent (ParamId::morphFb, "Morph FB", 0.0f),
    unitPercent (ParamId::morphPan, "Morph Pan", 0.0f),
    unitPercent (ParamId::morphLvl, "Morph Level", 0.0f),
    unitPercent (ParamId::morphShim, "Morph Shimmer", 0.0f),
    unitPercent (ParamId::morphMod, "Morph Mod", 0.0f),
    unitPercent (ParamId::morphLr, "Morph L/R", 0.0f),
    unitPercent (ParamId::morphWidth, "Morph Width", 0.0f),
    unitPercent (ParamId::morphSpeed, "Morph Speed", 0.0f),
    unitPercent (ParamId::glide, "Glide", 1.0f),

    // 43 .. 58: freeze, tempo sync, the LFOs and the envelope amount.
    floating (ParamId::lfoRate, "LFO Rate", 0.01f, 20.0f, 0.001f, 0.35f, 0.5f, ValueText::hz),
    toggle (ParamId::freeze, "Freeze", false),
    toggle (ParamId::sync, "Sync", false),
    choice (ParamId::division, "Division", divisions, 4),
    choice (ParamId::lfoShape, "LFO Shape", lfoShapes, 0),
    toggle (ParamId::lfoSync, "LFO Sync", false),
    choice (ParamId::lfoDiv, "LFO Division", divisions, 4),
    floating (ParamId::lfo2Rate, "LFO2 Rate", 0.01f, 20.0f, 0.001f, 0.35f, 0.5f, ValueText::hz),
    choice (ParamId::lfo2Shape, "LFO2 Shape", lfoShapes, 0),
    toggle (ParamId::lfo2Sync, "LFO2 Sync", false),
    choice (ParamId::lfo2Div, "LFO2 Division", divisions, 4),
    unitPercent (ParamId::lfo1Slew, "LFO1 Slew", 0.0f),
    unitPercent (ParamId::lfo2Slew, "LFO2 Slew", 0.0f),
    unitPercent (ParamId::lfo1Amt, "LFO1 Amount", 1.0f),
    unitPercent (ParamId::lfo2Amt, "LFO2 Amount", 1.0f),
    unitPercent (ParamId::envAmt, "Env Amount", 1.0f),

    // 59 .. 79: the motion matrix, source-major (model/ModParameterIds.h).
    modAmount (ParamId::modLfo1Dly, "LFO1 Delay"),
    modAmount (ParamId::modLfo1Fb, "LFO1 FB"),
    modAmount (ParamId::modLfo1Shim, "LFO1 Shim"),
    modAmount (ParamId::modLfo1Lvl, "LFO1 Level"),
    modAmount (ParamId::modLfo1Pan, "LFO1 Pan"),
    modAmount (ParamId::modLfo1Wid, "LFO1 Width"),
    modAmount (ParamId::modLfo1Mrph, "LFO1 Morph"),
    modAmount (ParamId::modLfo2Dly, "LFO2 Delay"),
    modAmount (ParamId::modLfo2Fb, "LFO2 FB"),
    modAmount (ParamId::modLfo2Shim, "LFO2 Shim"),
    modAmount (ParamId::modLfo2Lvl, "LFO2 Level"),
    modAmount (ParamId::modLfo2Pan, "LFO2 Pan"),
    modAmount (ParamId::modLfo2Wid, "LFO2 Width"),
    modAmount (ParamId::modLfo2Mrph, "LFO2 Morph"),
    modAmount (ParamId::modEnvDly, "Env Delay"),
    modAmount (ParamId::modEnvFb, "Env FB"),
    modAmount (ParamId::modEnvShim, "Env Shim"),
    modAmount (ParamId::modEnvLvl, "Env Level"),
    modAmount (ParamId::modEnvPan, "Env Pan"),
    modAmount (ParamId::modEnvWid, "Env Width"),
    modAmount (ParamId::modEnvMrph, "Env Morph"),

    // 80 .. 87: key lock, key and scale, play-the-tail.
    unitPercent (ParamId::keylock, "Key Lock", 0.0f),
    floating (ParamId::keyreach, "Key Reach", 0.0f, 2.0f, 0.01f, 1.0f, 2.0f, ValueText::keyReach),
    unitPercent (ParamId::keyglide, "Key Glide", 0.0f),
    choice (ParamId::scale, "Scale", "Minor|Major|Harm Minor|Dorian|Phrygian|Min Penta|Maj Penta|Mel Minor|Mixolydian|Lydian|Blues|Phryg Dom|Locrian|Whole Tone|Chromatic", 0),
    choice (ParamId::keyRoot, "Key", "C|C#|D|D#|E|F|F#|G|G#|A|A#|B", 0),
    toggle (ParamId::keyAuto, "Key Auto", false),
    toggle (ParamId::keyMidi, "MIDI Key", false, false, true),
    unitPercent (ParamId::tailplay, "Play the Tail", 0.0f),

    // 88 .. 105: cuts and the three-band output EQ.
    frequency (ParamId::locut, "Low Cut", 20.0f, 2000.0f, 20.0f),
    frequency (ParamId::hicut, "High Cut", 1000.0f, 20000.0f, 20000.0f),
    frequency (ParamId::eq1Freq, "EQ Low Freq", 20.0f, 20000.0f, 150.0f),
    decibel (ParamId::eq1Gain, "EQ Low Gain", -18.0f, 18.0f, 0.0f),
    choice (ParamId::eq1Type, "EQ Low Type", eqTypes, 0),
    unitPercent (ParamId::eq1Slope, "EQ Low Slope", 0.5f),
    decibel (ParamId::eq1Dyn, "EQ Low Dynamic", -18.0f, 18.0f, 0.0f),
    frequency (ParamId::eq2Freq, "EQ Mid Freq", 20.0f, 20000.0f, 1000.0f),
    decibel (ParamId::eq2Gain, "EQ Mid Gain", -18.0f, 18.0f, 0.0f),
    choice (ParamId::eq2Type, "EQ Mid Type", eqTypes, 0),
    unitPercent (ParamId::eq2Slope, "EQ Mid Slope", 0.5f),
    decibel (ParamId::eq2Dyn, "EQ Mid Dynamic", -18.0f, 18.0f, 0.0f),
    frequency (ParamId::eq3Freq, "EQ High Freq", 20.0f, 20000.0f, 6000.0f),
    decibel (ParamId::eq3Gain, "EQ High Gain", -18.0f, 18.0f, 0.0f),
    choice (ParamId::eq3Type, "EQ High Type", eqTypes, 0),
    unitPercent (ParamId::eq3Slope, "EQ High Slope", 0.5f),
    decibel (ParamId::eq3Dyn, "EQ High Dynamic", -18.0f, 18.0f, 0.0f),
    choice (ParamId::eqPhase, "EQ Phase", "Natural|Linear", 0),

    // 106 .. 110: output gain and output stage.
    decibel (ParamId::output, "Output", -24.0f, 12.0f, 0.0f),
    decibel (ParamId::wetGain, "Wet Level", -24.0f, 24.0f, 0.0f),
    toggle (ParamId::limit, "Clip", true),
    choice (ParamId::clipmode, "Output Stage", "Clip|Limiter", 0, false, true),
    choice (ParamId::osmode, "Output Oversampling", "2x IIR|4x FIR", 0, false, true),

    // 111 .. 118: reverse.
    unitPercent (ParamId::revmix, "Reverse", 0.0f),
    choice (ParamId::revmode, "Reverse Mode", "Reverse|Reflect", 0),
    choice (ParamId::revsrc, "Reverse Source", "Input|Tail", 0),
    choice (ParamId::revlen, "Reverse Length", "1/16|1/8|1/4|1/2|1/1", 2),
    choice (ParamId::revlaw, "Reverse Mix Law", "Blend|Layer", 0),
    choice (ParamId::revanchor, "Reverse Anchor", "Curve|Total", 0),
    { ParamId::revsplit, "Reverse Split", ParameterType::logFrequency, 20.0f, 20000.0f, 0.0f, 1.0f, 800.0f, ValueText::revSplit, "", true, false },
    choice (ParamId::revside, "Reverse Split Side", "Off|Highs|Lows", 0),

    // 119 .. 124: stereo character.
    choice (ParamId::monofreq, "Mono Maker", "Off|60 Hz|80 Hz|100 Hz|120 Hz|150 Hz|200 Hz|300 Hz", 0),
    choice (ParamId::shuffler, "Shuffler", "Off|Low|Med|High", 0),
    choice (ParamId::stereomode, "Stereoize", "Classic|Velvet|Allpass|Cosine", 0),
    choice (ParamId::stereomorph, "Stereo Morph", "Off|Subtle|Medium|Full", 0),
    choice (ParamId::monoguard, "Mono Guard", strengths, 0),
    choice (ParamId::transwidth, "Transient Width", strengths, 0),

    // 125 .. 129: bypass and engine options.
    toggle (ParamId::bypass, "Bypass", false),
    choice (ParamId::latmode, "Latency", "Aligned|Low Latency", 0, false, true),
    choice (ParamId::resetOnStop, "Reset on Stop", "Off|On", 1, false, false),
    choice (ParamId::fftSize, "FFT Size", "2048 (Hi-Res)|1024|512 (Low Latency)|Multi-Res", 0, false, true),
    choice (ParamId::xoverFreq, "MR Crossover", "700 Hz|1200 Hz|1800 Hz|2500 Hz", 1, false, true),
};
// clang-format on

/** Host index of the first motion-matrix amount ("mod_lfo1_dly"). */
constexpr int firstModParameter = 59;

constexpr bool sameText (const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
    {
        ++a;
        ++b;
    }

    return *a == *b;
}

/** True when the table's motion-matrix rows hold the model's IDs and names, in its order. */
constexpr bool modRowsMatchTheModel()
{
    for (size_t i = 0; i < modParameterTexts.size(); ++i)
        if (! sameText (parameterTable[firstModParameter + (int) i].id, modParameterTexts[i].id)
            || ! sameText (parameterTable[firstModParameter + (int) i].name, modParameterTexts[i].name))
            return false;

    return true;
}

static_assert (modRowsMatchTheModel(), "the motion matrix rows differ from model/ModParameterIds.h");

/** True when row i of the table holds row i of model/ParameterIds.def: the same ID and default. */
constexpr bool rowsMatchTheIdTable()
{
    if (numParameterIdRows != numParameters)
        return false;

    for (int i = 0; i < numParameters; ++i)
        if (! sameText (parameterTable[i].id, parameterIdRows[i].id)
            || parameterTable[i].defaultValue != (float) parameterIdRows[i].defaultValue)
            return false;

    return true;
}

static_assert (rowsMatchTheIdTable(), "the parameter table's IDs or defaults differ from model/ParameterIds.def");

/** v rounded to the given number of decimals; a value that rounds to zero is +0. */
double roundedTo (float v, int decimals)
{
    const auto scale = std::pow (10.0, (double) decimals);
    const auto r = std::round ((double) v * scale) / scale;
    return r == 0.0 ? 0.0 : r;
}

/** v as fixed-point text with exactly the given number of decimals, rounded first, so a value
    that rounds to zero never reads "-0.0". */
juce::String fixed (float v, int decimals)
{
    return juce::String (roundedTo (v, decimals), decimals);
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

using FloatText = juce::String (*) (float, int);
using FloatParse = float (*) (const juce::String&);

/** The text pair of a floating-point parameter. */
std::pair<FloatText, FloatParse> textFunctions (ValueText text)
{
    switch (text)
    {
        case ValueText::percent:
            return { percentText, percentFromText };
        case ValueText::ms:
            return { msText, msFromText };
        case ValueText::signedTwoDecimals:
            return { signedTwoDecimalsText, plainFromText };
        case ValueText::twoDecimals:
            return { twoDecimalsText, plainFromText };
        case ValueText::cents:
            return { centsText, plainFromText };
        case ValueText::formant:
            return { formantText, formantFromText };
        case ValueText::hz:
            return { hzTwoDecimalsText, plainFromText };
        case ValueText::modAmount:
            return { modAmountText, modAmountFromText };
        case ValueText::keyReach:
            return { keyReachText, keyReachFromText };
        case ValueText::frequency:
            return { frequencyText, frequencyFromText };
        case ValueText::decibel:
            return { decibelText, plainFromText };
        case ValueText::revSplit:
            return { revSplitText, frequencyFromText };
        case ValueText::semitones:
        case ValueText::none:
        default:
            break;
    }

    jassertfalse;
    return { twoDecimalsText, plainFromText };
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec)
{
    const juce::ParameterID id { spec.id, parameterVersionHint };

    switch (spec.type)
    {
        case ParameterType::choice:
            return std::make_unique<juce::AudioParameterChoice> (
                id, spec.name, juce::StringArray::fromTokens (spec.choices, "|", ""), (int) spec.defaultValue, juce::AudioParameterChoiceAttributes().withAutomatable (spec.automatable).withMeta (spec.meta));

        case ParameterType::boolean:
            return std::make_unique<juce::AudioParameterBool> (
                id, spec.name, spec.defaultValue > 0.5f, juce::AudioParameterBoolAttributes().withAutomatable (spec.automatable).withMeta (spec.meta));

        case ParameterType::integer:
            return std::make_unique<juce::AudioParameterInt> (
                id, spec.name, (int) spec.start, (int) spec.end, (int) spec.defaultValue, juce::AudioParameterIntAttributes().withStringFromValueFunction (semitoneText).withValueFromStringFunction (semitoneFromText));

        case ParameterType::floating:
        case ParameterType::logFrequency:
        default:
        {
            const auto [toText, fromText] = textFunctions (spec.text);
            const auto range = spec.type == ParameterType::logFrequency ? logFrequencyRange()
                                                                        : juce::NormalisableRange<float> { spec.start, spec.end, spec.step, spec.skew };
            return std::make_unique<juce::AudioParameterFloat> (
                id, spec.name, range, spec.defaultValue, juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText).withValueFromStringFunction (fromText));
        }
    }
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
    return (roundedTo (v, 2) >= 0.0 ? "+" : "") + fixed (v, 2);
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
const std::array<const char*, numParameters>& parameterIdsInHostOrder() noexcept
{
    static const auto ids = []
    {
        std::array<const char*, numParameters> a {};

        for (size_t i = 0; i < a.size(); ++i)
            a[i] = parameterTable[i].id;

        return a;
    }();

    return ids;
}

int parameterIndexOf (const juce::String& id) noexcept
{
    for (int i = 0; i < numParameters; ++i)
        if (id == parameterTable[i].id)
            return i;

    return -1;
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : parameterTable)
        layout.add (makeParameter (spec));

    return layout;
}

} // namespace vesk
