/*
 * Builds the plugin's host parameters from one compile-time table whose rows come from
 * model/ParameterIds.def, each a ParameterSpec made by a kind helper and completed by row with ID,
 * name and default. Two static_asserts stop the build if a default lies outside its range or if an
 * engine field cannot hold every value its source parameter takes. makeParameter turns each spec
 * into a JUCE choice, bool, int or float parameter, and floats get a text pair that textFunctions
 * chooses by ValueText. createParameters keeps table order, which is the host index order. The
 * public text functions format values and parse typed text back, tolerating signs, either decimal
 * separator and unit suffixes.
 */
#include "ParameterLayout.h"

#include "EngineFieldSources.h"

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

/** Whether the host may automate a parameter and whether it is a meta parameter. */
enum class Automation
{
    automatable,
    notAutomatable,
    notAutomatableMeta
};

// Aliases let table rows write the automation option without its enum prefix.
constexpr auto notAutomatable = Automation::notAutomatable;
constexpr auto notAutomatableMeta = Automation::notAutomatableMeta;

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

// Every parameter ID carries the same version hint of 1.
constexpr int parameterVersionHint = 1;

/** A row's kind (its last column in model/ParameterIds.def): a spec without ID, name and default. */
constexpr ParameterSpec kind (ParameterType type, float start, float end, float step, float skew, ValueText text,
                              const char* choices = "", Automation automation = Automation::automatable)
{
    // A meta parameter is also not automatable, because automatable is true only for
    // Automation::automatable.
    return { "", "", type, start, end, step, skew, 0.0f, text, choices, automation == Automation::automatable,
             automation == Automation::notAutomatableMeta };
}

constexpr ParameterSpec floating (float start, float end, float step, float skew, ValueText text)
{
    return kind (ParameterType::floating, start, end, step, skew, text);
}

constexpr ParameterSpec percent (float start, float end, float step)
{
    return floating (start, end, step, 1.0f, ValueText::percent);
}

constexpr ParameterSpec unitPercent()
{
    // Stored 0..1 and shown as percent: 0.5 reads "50 %".
    return percent (0.0f, 1.0f, 0.001f);
}

constexpr ParameterSpec frequency (float start, float end)
{
    // A skew of 0.3 gives the low end of the range more travel on the control.
    return floating (start, end, 1.0f, 0.3f, ValueText::frequency);
}

constexpr ParameterSpec decibel (float start, float end)
{
    return floating (start, end, 0.1f, 1.0f, ValueText::decibel);
}

constexpr ParameterSpec modAmount()
{
    return floating (-1.0f, 1.0f, 0.001f, 1.0f, ValueText::modAmount);
}

constexpr ParameterSpec integer (int start, int end)
{
    // The semitones text is recorded here, but makeParameter's integer branch always uses
    // semitoneText and semitoneFromText.
    return kind (ParameterType::integer, (float) start, (float) end, 1.0f, 1.0f, ValueText::semitones);
}

/** 20 .. 20000 Hz on a logarithmic axis, no snapping. */
constexpr ParameterSpec logFrequency (ValueText text)
{
    // Step and skew are unused here, because makeParameter builds logFrequencyRange for this type.
    return kind (ParameterType::logFrequency, 20.0f, 20000.0f, 0.0f, 1.0f, text);
}

constexpr ParameterSpec choice (const char* choices, Automation automation = Automation::automatable)
{
    // A choice's range comes from its list; the zero start and end only serve the range checks,
    // which use the choice count for the top.
    return kind (ParameterType::choice, 0.0f, 0.0f, 0.0f, 1.0f, ValueText::none, choices, automation);
}

constexpr ParameterSpec toggle (Automation automation = Automation::automatable)
{
    return kind (ParameterType::boolean, 0.0f, 1.0f, 1.0f, 1.0f, ValueText::none, "", automation);
}

/** A row of model/ParameterIds.def: its kind with the row's ID, name and default. */
constexpr ParameterSpec row (const char* id, const char* name, double defaultValue, ParameterSpec spec)
{
    spec.id = id;
    spec.name = name;
    // A switch default snaps to 0 or 1: 0.7 becomes 1.
    spec.defaultValue = spec.type == ParameterType::boolean ? (defaultValue > 0.5 ? 1.0f : 0.0f) : (float) defaultValue;
    return spec;
}

// The choice lists that several rows share.
constexpr const char* divisions = "1/16|1/8T|1/8|1/8.|1/4|1/4.|1/2|1/2.|1/1";
constexpr const char* lfoShapes = "Sine|Triangle|Random|S&H";
constexpr const char* eqTypes = "Bell|Low Shelf|High Shelf|Low Cut|High Cut|Notch";
constexpr const char* strengths = "Off|Light|Medium|Strong";

/** Every parameter in host order (the row is the host index), from model/ParameterIds.def. */
constexpr ParameterSpec parameterTable[] = {
#define VESK_PARAMETER(constant, id, defaultValue, name, kindOfRow) row (id, name, defaultValue, kindOfRow),
#include "model/ParameterIds.def"
#undef VESK_PARAMETER
};

/** The number of choices of a '|'-separated list. */
constexpr int countChoices (const char* choices)
{
    // Starts at 1 because n separators split n + 1 choices: "a|b|c" gives 3, and an empty list
    // gives 1.
    int n = 1;

    for (; *choices != 0; ++choices)
        n += *choices == '|' ? 1 : 0;

    return n;
}

/** True when every row's default lies in its range (a choice's: a whole index below its count). */
constexpr bool defaultsLieInTheirRanges()
{
    for (const auto& spec : parameterTable)
    {
        const auto top = spec.type == ParameterType::choice ? (float) (countChoices (spec.choices) - 1) : spec.end;
        // A choice default must be a whole index: with four choices the top is 3, and 2.5 fails.
        const auto whole = spec.type != ParameterType::choice || (float) (int) spec.defaultValue == spec.defaultValue;

        if (! whole || spec.defaultValue < spec.start || spec.defaultValue > top)
            return false;
    }

    return true;
}

// Fails the build, so a bad default is caught at compile time.
static_assert (defaultsLieInTheirRanges(), "a default in model/ParameterIds.def lies outside its parameter's range");

/** True when a field's range takes every value of each parameter of its source. */
template <typename Range>
constexpr bool holdsParameters (Range, engineSource::Computed)
{
    // A computed field has no parameter behind it, so there is nothing to check.
    return true;
}

template <typename Range, engineSource::Read how, size_t count>
constexpr bool holdsParameters (Range range, const engineSource::Parameters<how, count>& source)
{
    for (const auto id : source.ids)
    {
        const auto& spec = parameterTable[(size_t) hostIndex (id)];
        const auto top = spec.type == ParameterType::choice ? (float) (countChoices (spec.choices) - 1) : spec.end;

        // The field's range must cover the parameter's whole range; a field of 0..1 behind a -1..1
        // parameter fails.
        if ((float) range.lo > spec.start || (float) range.hi < top)
            return false;
    }

    return true;
}

/** True when every engine field a parameter backs (engine/EngineFields.def) takes all of that parameter's range. */
constexpr bool engineFieldsHoldTheirParameters()
{
    bool holds = true;
#define VESK_ENGINE_FIELD(type, name, count, initial, range, source) \
    holds = holds && holdsParameters (engineRange::range, engineSource::source);
#include "engine/EngineFields.def"
#undef VESK_ENGINE_FIELD
    return holds;
}

static_assert (engineFieldsHoldTheirParameters(), "an engine field's range in engine/EngineFields.def does not take all of its parameter's range");

/** v rounded to the given number of decimals; a value that rounds to zero is +0. */
double roundedTo (float v, int decimals)
{
    const auto scale = std::pow (10.0, (double) decimals);
    const auto r = std::round ((double) v * scale) / scale;
    // -0.004 at two decimals rounds to -0.0, which compares equal to 0.0 and comes back as +0.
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

    // Each minus flips the sign: "--5" reads 5 and "+-5" reads -5.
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

    // A comma is accepted as the decimal point: "1,5" reads 1.5; ".5" reads 0.5.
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

        // A lone separator without any digit leaves end before it; that case returns 0 below
        // anyway.
        if (anyDigit)
            i = j;
    }

    if (! anyDigit || ! std::isfinite (value))
    {
        // end 0 makes unitAfter read the whole text as the unit.
        end = 0;
        return 0.0;
    }

    end = static_cast<int> (i);
    return negative ? -value : value;
}

/** The unit text after the leading number, trimmed and lower-cased. */
juce::String unitAfter (const juce::String& text, int end)
{
    // Cuts by the index readLeadingNumber found.
    return juce::String (text.toStdString().substr (static_cast<size_t> (end))).trim().toLowerCase();
}

float toFloat (double v)
{
    // Clamps inside float range, so a huge typed number never becomes infinity.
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
        // Negated comparisons send NaN to 0 and keep values outside 20..20000 at the ends.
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
        // Integer, choice and switch parameters never ask for a pair, so these values reach the
        // assertion.
        case ValueText::semitones:
        case ValueText::none:
        default:
            break;
    }

    // Asserts in debug builds; release builds fall back to two decimals.
    jassertfalse;
    return { twoDecimalsText, plainFromText };
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec)
{
    const juce::ParameterID id { spec.id, parameterVersionHint };

    switch (spec.type)
    {
        case ParameterType::choice:
            // The default is used as an index into the split list, which the static_assert keeps
            // in range.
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
    // 0.257 reads "26 %".
    return juce::String (juce::roundToInt (v * 100.0f)) + " %";
}

juce::String msText (float v, int)
{
    return juce::String (juce::roundToInt (v)) + " ms";
}

juce::String signedTwoDecimalsText (float v, int)
{
    // The sign is decided on the rounded value: -0.001 reads "+0.00", not "-0.00".
    return (roundedTo (v, 2) >= 0.0 ? "+" : "") + fixed (v, 2);
}

juce::String twoDecimalsText (float v, int)
{
    return fixed (v, 2);
}

juce::String semitoneText (int n, int)
{
    // 0 reads "0 st" and -3 reads "-3 st".
    return (n > 0 ? "+" : "") + juce::String (n) + " st";
}

juce::String centsText (float v, int)
{
    return juce::String (juce::roundToInt (v)) + " ct";
}

juce::String formantText (float v, int)
{
    // Within ±0.05 reads "Preserve"; 0.06 reads "+0.1 st".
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
    // 0.5 reads "+50%"; 0.001 reads "+0%".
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
    // 1500 reads "1.5 kHz"; 999.6 reads "1000 Hz".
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
    // "50 %" gives 0.5; modAmountFromText reads "+50%" the same way.
    return toFloat (readLeadingNumber (text, end) / 100.0);
}

float msFromText (const juce::String& text)
{
    int end = 0;
    const auto v = readLeadingNumber (text, end);
    const auto unit = unitAfter (text, end);

    // "1.5 s" gives 1500; "ms" starts with "m", so "250 ms" stays 250.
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
    // "Full" reads 2, above the 1.95 where keyReachText starts showing "Full".
    if (text.trim().startsWithIgnoreCase ("full"))
        return 2.0f;

    return plainFromText (text);
}

float frequencyFromText (const juce::String& text)
{
    int end = 0;
    const auto v = readLeadingNumber (text, end);
    const auto unit = unitAfter (text, end);

    // Only a "k" prefix scales: "1.5 kHz" gives 1500, while "2000 Hz" stays 2000.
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

    // One sign follows any leading pluses: "+-3" reads -3, while "--3" stops at the second minus
    // and reads 0.
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
    {
        negative = s[i] == '-';
        ++i;
    }

    long long value = 0;
    bool anyDigit = false;

    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
    {
        // Capping at 1000000 keeps a long digit string from overflowing before the cast to int.
        value = std::min<long long> (value * 10 + (s[i] - '0'), 1000000);
        anyDigit = true;
        ++i;
    }

    if (! anyDigit)
        return 0;

    return static_cast<int> (negative ? -value : value);
}

//==============================================================================
int choiceCount (ParamId id) noexcept
{
    const auto& spec = parameterTable[hostIndex (id)];

    if (spec.type == ParameterType::choice)
        return countChoices (spec.choices);

    // A switch counts as two choices; every other type gives 0.
    return spec.type == ParameterType::boolean ? 2 : 0;
}

//==============================================================================
std::vector<std::unique_ptr<juce::RangedAudioParameter>> createParameters()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> made;
    // Table order is kept, so each parameter's place in the vector is its host index.
    made.reserve (std::size (parameterTable));

    for (const auto& spec : parameterTable)
        made.push_back (makeParameter (spec));

    return made;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto made = createParameters();
    layout.add (made.begin(), made.end());
    return layout;
}

} // namespace vesk
