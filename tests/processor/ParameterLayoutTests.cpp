/*
 * Checks that the layout from vesk::createParameterLayout gives a host exactly the parameters,
 * order, IDs, names, kinds, defaults, flags, ranges and value texts listed in the tables here, and
 * that the vesk lookup helpers agree with the JUCE tree. Each test builds a fresh LayoutHost, so
 * every parameter starts at its default and no test sees another test's changes. The table tests
 * walk a static table row by row, tag failures with SCOPED_TRACE, and reach each parameter both by
 * host index and by ID through the tree state. The text tests run in both directions: plain value
 * to display text, typed text back to a normalised value, and a round trip over a grid of
 * normalised values with a tolerance taken from the digits printed.
 */
#include "model/ParameterLookup.h"
#include "processor/ParameterLayout.h"

#include "support/TreeHostProcessor.h"

#include "support/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{

/** The smallest processor that can host the parameter tree. */
class LayoutHost : public vesk::test::TreeHostProcessor
{
public:
    // Hands the full layout to the base class, so the parameters exist and sit at their defaults
    // as soon as construction ends.
    LayoutHost()
        : vesk::test::TreeHostProcessor (vesk::createParameterLayout()) {}

    // Alias for the tree inherited from TreeHostProcessor. Member initialisers run after the base
    // constructor, so the tree is already built when this reference binds, and tests can call
    // state.getParameter by ID.
    juce::AudioProcessorValueTreeState& state = tree;
};

// Parameter class as classified by kindOf below, which lets the table state the class a host
// should see for each ID.
enum class Kind
{
    // Any parameter that is not a choice, bool or int lands here, including AudioParameterFloat.
    floating,
    choice,
    boolean,
    // Stepped whole-number parameter. In the tests below it takes the continuous-grid path, not
    // the choice path.
    integer
};

// One expected host-visible parameter, compared field by field against the live parameter in the
// first test.
struct Row
{
    // Position in getParameters(); the rows run 0..129 with no gaps, so the table length is also
    // the expected parameter count.
    int index;
    // Parameter ID as passed to the tree and to vesk::findParamId; matching is case-sensitive.
    const char* id;
    const char* name;
    Kind kind;
    // Expected getDefaultValue() in 0..1, compared within 1e-4 because the table stores values
    // rounded to about five digits.
    float normalisedDefault;
    // Expected isAutomatable(); only eight rows hold false, which the second test checks as a set.
    bool automatable;
    // Expected isMetaParameter(); every meta row is also non-automatable, but resetOnStop is
    // non-automatable without being meta.
    bool meta;
    const char* choices; // '|'-separated, choice parameters only
};

// Host order, names, kinds, defaults (as the host sees them, normalised), flags and choice lists.
// clang-format off
const Row hostTable[] = {
    { 0, "mix", "Mix", Kind::floating, 0.5f, true, false, "" },
    { 1, "time", "Time", Kind::floating, 0.44633f, true, false, "" },
    { 2, "tilt", "Tilt", Kind::floating, 0.5f, true, false, "" },
    { 3, "curve", "Curve", Kind::floating, 0.40825f, true, false, "" },
    { 4, "spread", "Spread", Kind::floating, 0.0f, true, false, "" },
    { 5, "lrAmt", "L/R Depth", Kind::floating, 0.5f, true, false, "" },
    { 6, "dlyShift", "Delay Shift", Kind::floating, 0.5f, true, false, "" },
    { 7, "panDepth", "Pan Depth", Kind::floating, 1.0f, true, false, "" },
    { 8, "lvlAmt", "Level Amount", Kind::floating, 1.0f, true, false, "" },
    { 9, "fbAmt", "Feedback Amount", Kind::floating, 1.0f, true, false, "" },
    { 10, "shimAmt", "Shimmer Amount", Kind::floating, 1.0f, true, false, "" },
    { 11, "modAmt", "Mod Amount", Kind::floating, 1.0f, true, false, "" },
    { 12, "speedAmt", "Speed Amount", Kind::floating, 1.0f, true, false, "" },
    { 13, "speedRange", "Speed Range", Kind::floating, 0.49812f, true, false, "" },
    { 14, "speedRangeSync", "Speed Range Sync", Kind::boolean, 1.0f, true, false, "" },
    { 15, "speedRangeDiv", "Speed Range Division", Kind::choice, 0.75f, true, false, "1/16|1/8T|1/8|1/8.|1/4|1/4.|1/2|1/2.|1/1" },
    { 16, "speedMode", "Speed Mode", Kind::choice, 0.0f, true, false, "Loop|Free" },
    { 17, "speedGears", "Speed Gears", Kind::choice, 0.0f, true, false, "Off|Octaves|Fifths|Ratchet" },
    { 18, "speedPhysics", "Speed Physics", Kind::floating, 1.0f, true, false, "" },
    { 19, "envTarget", "Env Target", Kind::choice, 0.0f, false, true, "Delay|Feedback|Shimmer|Level" },
    { 20, "feedback", "Feedback", Kind::floating, 0.0f, true, false, "" },
    { 21, "shimmer", "Shimmer", Kind::floating, 0.0f, true, false, "" },
    { 22, "shimSemis", "Shimmer Interval", Kind::integer, 0.5f, true, false, "" },
    { 23, "shimFine", "Shimmer Fine", Kind::floating, 0.5f, true, false, "" },
    { 24, "formant", "Formant", Kind::floating, 0.5f, true, false, "" },
    { 25, "width", "Width", Kind::floating, 0.0f, true, false, "" },
    { 26, "duck", "Duck", Kind::floating, 0.0f, true, false, "" },
    { 27, "throw", "Auto-Throw", Kind::floating, 0.0f, true, false, "" },
    { 28, "motion", "Spectral Sweep", Kind::floating, 0.0f, true, false, "" },
    { 29, "drive", "Drive", Kind::floating, 0.0f, true, false, "" },
    { 30, "diffuse", "Diffuse", Kind::floating, 0.0f, true, false, "" },
    { 31, "diffMotion", "Diffuse Swirl", Kind::floating, 0.35f, true, false, "" },
    { 32, "drift", "Drift", Kind::floating, 0.0f, true, false, "" },
    { 33, "morph", "Morph", Kind::floating, 0.0f, true, false, "" },
    { 34, "morphFb", "Morph FB", Kind::floating, 0.0f, true, false, "" },
    { 35, "morphPan", "Morph Pan", Kind::floating, 0.0f, true, false, "" },
    { 36, "morphLvl", "Morph Level", Kind::floating, 0.0f, true, false, "" },
    { 37, "morphShim", "Morph Shimmer", Kind::floating, 0.0f, true, false, "" },
    { 38, "morphMod", "Morph Mod", Kind::floating, 0.0f, true, false, "" },
    { 39, "morphLr", "Morph L/R", Kind::floating, 0.0f, true, false, "" },
    { 40, "morphWidth", "Morph Width", Kind::floating, 0.0f, true, false, "" },
    { 41, "morphSpeed", "Morph Speed", Kind::floating, 0.0f, true, false, "" },
    { 42, "glide", "Glide", Kind::floating, 1.0f, true, false, "" },
    { 43, "lfoRate", "LFO Rate", Kind::floating, 0.27308f, true, false, "" },
    { 44, "freeze", "Freeze", Kind::boolean, 0.0f, true, false, "" },
    { 45, "sync", "Sync", Kind::boolean, 0.0f, true, false, "" },
    { 46, "division", "Division", Kind::choice, 0.5f, true, false, "1/16|1/8T|1/8|1/8.|1/4|1/4.|1/2|1/2.|1/1" },
    { 47, "lfoShape", "LFO Shape", Kind::choice, 0.0f, true, false, "Sine|Triangle|Random|S&H" },
    { 48, "lfoSync", "LFO Sync", Kind::boolean, 0.0f, true, false, "" },
    { 49, "lfoDiv", "LFO Division", Kind::choice, 0.5f, true, false, "1/16|1/8T|1/8|1/8.|1/4|1/4.|1/2|1/2.|1/1" },
    { 50, "lfo2Rate", "LFO2 Rate", Kind::floating, 0.27308f, true, false, "" },
    { 51, "lfo2Shape", "LFO2 Shape", Kind::choice, 0.0f, true, false, "Sine|Triangle|Random|S&H" },
    { 52, "lfo2Sync", "LFO2 Sync", Kind::boolean, 0.0f, true, false, "" },
    { 53, "lfo2Div", "LFO2 Division", Kind::choice, 0.5f, true, false, "1/16|1/8T|1/8|1/8.|1/4|1/4.|1/2|1/2.|1/1" },
    { 54, "lfo1Slew", "LFO1 Slew", Kind::floating, 0.0f, true, false, "" },
    { 55, "lfo2Slew", "LFO2 Slew", Kind::floating, 0.0f, true, false, "" },
    { 56, "lfo1Amt", "LFO1 Amount", Kind::floating, 1.0f, true, false, "" },
    { 57, "lfo2Amt", "LFO2 Amount", Kind::floating, 1.0f, true, false, "" },
    { 58, "envAmt", "Env Amount", Kind::floating, 1.0f, true, false, "" },
    { 59, "mod_lfo1_dly", "LFO1 Delay", Kind::floating, 0.5f, true, false, "" },
    { 60, "mod_lfo1_fb", "LFO1 FB", Kind::floating, 0.5f, true, false, "" },
    { 61, "mod_lfo1_shim", "LFO1 Shim", Kind::floating, 0.5f, true, false, "" },
    { 62, "mod_lfo1_lvl", "LFO1 Level", Kind::floating, 0.5f, true, false, "" },
    { 63, "mod_lfo1_pan", "LFO1 Pan", Kind::floating, 0.5f, true, false, "" },
    { 64, "mod_lfo1_wid", "LFO1 Width", Kind::floating, 0.5f, true, false, "" },
    { 65, "mod_lfo1_mrph", "LFO1 Morph", Kind::floating, 0.5f, true, false, "" },
    { 66, "mod_lfo2_dly", "LFO2 Delay", Kind::floating, 0.5f, true, false, "" },
    { 67, "mod_lfo2_fb", "LFO2 FB", Kind::floating, 0.5f, true, false, "" },
    { 68, "mod_lfo2_shim", "LFO2 Shim", Kind::floating, 0.5f, true, false, "" },
    { 69, "mod_lfo2_lvl", "LFO2 Level", Kind::floating, 0.5f, true, false, "" },
    { 70, "mod_lfo2_pan", "LFO2 Pan", Kind::floating, 0.5f, true, false, "" },
    { 71, "mod_lfo2_wid", "LFO2 Width", Kind::floating, 0.5f, true, false, "" },
    { 72, "mod_lfo2_mrph", "LFO2 Morph", Kind::floating, 0.5f, true, false, "" },
    { 73, "mod_env_dly", "Env Delay", Kind::floating, 0.5f, true, false, "" },
    { 74, "mod_env_fb", "Env FB", Kind::floating, 0.5f, true, false, "" },
    { 75, "mod_env_shim", "Env Shim", Kind::floating, 0.5f, true, false, "" },
    { 76, "mod_env_lvl", "Env Level", Kind::floating, 0.5f, true, false, "" },
    { 77, "mod_env_pan", "Env Pan", Kind::floating, 0.5f, true, false, "" },
    { 78, "mod_env_wid", "Env Width", Kind::floating, 0.5f, true, false, "" },
    { 79, "mod_env_mrph", "Env Morph", Kind::floating, 0.5f, true, false, "" },
    { 80, "keylock", "Key Lock", Kind::floating, 0.0f, true, false, "" },
    { 81, "keyreach", "Key Reach", Kind::floating, 1.0f, true, false, "" },
    { 82, "keyglide", "Key Glide", Kind::floating, 0.0f, true, false, "" },
    { 83, "scale", "Scale", Kind::choice, 0.0f, true, false, "Minor|Major|Harm Minor|Dorian|Phrygian|Min Penta|Maj Penta|Mel Minor|Mixolydian|Lydian|Blues|Phryg Dom|Locrian|Whole Tone|Chromatic" },
    { 84, "keyRoot", "Key", Kind::choice, 0.0f, true, false, "C|C#|D|D#|E|F|F#|G|G#|A|A#|B" },
    { 85, "keyAuto", "Key Auto", Kind::boolean, 0.0f, true, false, "" },
    { 86, "keyMidi", "MIDI Key", Kind::boolean, 0.0f, false, true, "" },
    { 87, "tailplay", "Play the Tail", Kind::floating, 0.0f, true, false, "" },
    { 88, "locut", "Low Cut", Kind::floating, 0.0f, true, false, "" },
    { 89, "hicut", "High Cut", Kind::floating, 1.0f, true, false, "" },
    { 90, "eq1Freq", "EQ Low Freq", Kind::floating, 0.2208f, true, false, "" },
    { 91, "eq1Gain", "EQ Low Gain", Kind::floating, 0.5f, true, false, "" },
    { 92, "eq1Type", "EQ Low Type", Kind::choice, 0.0f, true, false, "Bell|Low Shelf|High Shelf|Low Cut|High Cut|Notch" },
    { 93, "eq1Slope", "EQ Low Slope", Kind::floating, 0.5f, true, false, "" },
    { 94, "eq1Dyn", "EQ Low Dynamic", Kind::floating, 0.5f, true, false, "" },
    { 95, "eq2Freq", "EQ Mid Freq", Kind::floating, 0.40475f, true, false, "" },
    { 96, "eq2Gain", "EQ Mid Gain", Kind::floating, 0.5f, true, false, "" },
    { 97, "eq2Type", "EQ Mid Type", Kind::choice, 0.0f, true, false, "Bell|Low Shelf|High Shelf|Low Cut|High Cut|Notch" },
    { 98, "eq2Slope", "EQ Mid Slope", Kind::floating, 0.5f, true, false, "" },
    { 99, "eq2Dyn", "EQ Mid Dynamic", Kind::floating, 0.5f, true, false, "" },
    { 100, "eq3Freq", "EQ High Freq", Kind::floating, 0.69636f, true, false, "" },
    { 101, "eq3Gain", "EQ High Gain", Kind::floating, 0.5f, true, false, "" },
    { 102, "eq3Type", "EQ High Type", Kind::choice, 0.0f, true, false, "Bell|Low Shelf|High Shelf|Low Cut|High Cut|Notch" },
    { 103, "eq3Slope", "EQ High Slope", Kind::floating, 0.5f, true, false, "" },
    { 104, "eq3Dyn", "EQ High Dynamic", Kind::floating, 0.5f, true, false, "" },
    { 105, "eqPhase", "EQ Phase", Kind::choice, 0.0f, true, false, "Natural|Linear" },
    { 106, "output", "Output", Kind::floating, 0.66667f, true, false, "" },
    { 107, "wetGain", "Wet Level", Kind::floating, 0.5f, true, false, "" },
    { 108, "limit", "Clip", Kind::boolean, 1.0f, true, false, "" },
    { 109, "clipmode", "Output Stage", Kind::choice, 0.0f, false, true, "Clip|Limiter" },
    { 110, "osmode", "Output Oversampling", Kind::choice, 0.0f, false, true, "2x IIR|4x FIR" },
    { 111, "revmix", "Reverse", Kind::floating, 0.0f, true, false, "" },
    { 112, "revmode", "Reverse Mode", Kind::choice, 0.0f, true, false, "Reverse|Reflect" },
    { 113, "revsrc", "Reverse Source", Kind::choice, 0.0f, true, false, "Input|Tail" },
    { 114, "revlen", "Reverse Length", Kind::choice, 0.5f, true, false, "1/16|1/8|1/4|1/2|1/1" },
    { 115, "revlaw", "Reverse Mix Law", Kind::choice, 0.0f, true, false, "Blend|Layer" },
    { 116, "revanchor", "Reverse Anchor", Kind::choice, 0.0f, true, false, "Curve|Total" },
    { 117, "revsplit", "Reverse Split", Kind::floating, 0.53402f, true, false, "" },
    { 118, "revside", "Reverse Split Side", Kind::choice, 0.0f, true, false, "Off|Highs|Lows" },
    { 119, "monofreq", "Mono Maker", Kind::choice, 0.0f, true, false, "Off|60 Hz|80 Hz|100 Hz|120 Hz|150 Hz|200 Hz|300 Hz" },
    { 120, "shuffler", "Shuffler", Kind::choice, 0.0f, true, false, "Off|Low|Med|High" },
    { 121, "stereomode", "Stereoize", Kind::choice, 0.0f, true, false, "Classic|Velvet|Allpass|Cosine" },
    { 122, "stereomorph", "Stereo Morph", Kind::choice, 0.0f, true, false, "Off|Subtle|Medium|Full" },
    { 123, "monoguard", "Mono Guard", Kind::choice, 0.0f, true, false, "Off|Light|Medium|Strong" },
    { 124, "transwidth", "Transient Width", Kind::choice, 0.0f, true, false, "Off|Light|Medium|Strong" },
    { 125, "bypass", "Bypass", Kind::boolean, 0.0f, true, false, "" },
    { 126, "latmode", "Latency", Kind::choice, 0.0f, false, true, "Aligned|Low Latency" },
    { 127, "resetOnStop", "Reset on Stop", Kind::choice, 1.0f, false, false, "Off|On" },
    { 128, "fftSize", "FFT Size", Kind::choice, 0.0f, false, true, "2048 (Hi-Res)|1024|512 (Low Latency)|Multi-Res" },
    { 129, "xoverFreq", "MR Crossover", Kind::choice, 0.33333f, false, true, "700 Hz|1200 Hz|1800 Hz|2500 Hz" },
};
// clang-format on

Kind kindOf (juce::RangedAudioParameter* p)
{
    // The casts test three distinct JUCE classes, so at most one can succeed and their order does
    // not change the result.
    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
        return Kind::choice;
    if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
        return Kind::boolean;
    if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr)
        return Kind::integer;
    // Fallback: any other RangedAudioParameter subclass would also be reported as floating, so a
    // new parameter class would go unnoticed here.
    return Kind::floating;
}

// Yields nullptr for a parameter that is not a RangedAudioParameter; the first test asserts on
// this before using the pointer.
juce::RangedAudioParameter* ranged (juce::AudioProcessorParameter* p)
{
    return dynamic_cast<juce::RangedAudioParameter*> (p);
}

} // namespace

// Compares every live parameter with its hostTable row and checks that the vesk lookup helpers
// (ID, index, name, choice count, parameter pointer) point at the same object the host sees.
TEST (ParameterLayout, HostSeesAllParametersInOrderWithNamesDefaultsAndFlags)
{
    LayoutHost host;
    const auto& params = host.getParameters();
    // ASSERT rather than EXPECT: a count mismatch would make params[row.index] read past the end
    // below, so the test stops here.
    ASSERT_EQ (params.size(), (int) std::size (hostTable));

    for (const auto& row : hostTable)
    {
        // Tags each failure with the row's ID, since one loop covers all 130 parameters.
        SCOPED_TRACE (row.id);
        auto* p = ranged (params[row.index]);
        // ASSERT returns from the whole test, so the first non-ranged parameter ends checking for
        // every later row as well.
        ASSERT_NE (p, nullptr);

        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), juce::String (row.id));
        // Every parameter must carry version hint 1.
        EXPECT_EQ (withId->getVersionHint(), 1);
        // A 100-character limit is long enough that the full name is compared, not a
        // host-shortened one.
        EXPECT_EQ (p->getName (100), juce::String (row.name));
        EXPECT_TRUE (p->getLabel().isEmpty());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (kindOf (p), row.kind);
        EXPECT_NEAR (p->getDefaultValue(), row.normalisedDefault, 1.0e-4f);
        // Also checks the current value, which holds only because the host is freshly built and
        // nothing has set it yet.
        EXPECT_NEAR (p->getValue(), row.normalisedDefault, 1.0e-4f);
        EXPECT_EQ (p->isAutomatable(), row.automatable);
        EXPECT_EQ (p->isMetaParameter(), row.meta);

        // From here the vesk model is checked against JUCE: the ID found from the text must map
        // back to the same index, text and name, and to the same parameter pointer via both the
        // tree and findParameter.
        const auto id = vesk::findParamId (row.id);
        ASSERT_TRUE (id.has_value());
        EXPECT_EQ (vesk::hostIndex (*id), row.index);
        EXPECT_STREQ (vesk::idText (*id), row.id);
        EXPECT_EQ (juce::String (vesk::parameterRow (*id).name), juce::String (row.name));
        EXPECT_EQ (host.state.getParameter (row.id), p);
        EXPECT_EQ (vesk::findParameter (host.state, *id), p);

        if (row.kind == Kind::choice)
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
            EXPECT_EQ (choice->choices.joinIntoString ("|"), juce::String (row.choices));
            // For choices, the model's choice count must equal the number of entries in the live
            // choice list, e.g. 9 for "division".
            EXPECT_EQ (vesk::choiceCount (*id), choice->choices.size());
        }
        else
        {
            // Booleans count as two choices; float and integer parameters report zero.
            EXPECT_EQ (vesk::choiceCount (*id), row.kind == Kind::boolean ? 2 : 0);
        }
    }

    EXPECT_FALSE (vesk::findParamId ("nope").has_value());
    // "Mix" differs from the real ID "mix" only by case.
    EXPECT_FALSE (vesk::findParamId ("Mix").has_value()); // IDs are case-sensitive
    // The empty string must not match any ID.
    EXPECT_FALSE (vesk::findParamId ("").has_value());
}

// Checks the automatable and meta flags as sets, independent of the table above, and that the host
// bypass parameter is the "bypass" entry at index 125.
TEST (ParameterLayout, EightParametersAreNotAutomatableAndBypassIsTheHostBypass)
{
    LayoutHost host;
    // Sets make the comparison independent of host order and report both missing and extra IDs.
    std::set<juce::String> notAutomatable, meta;

    for (auto* p : host.getParameters())
    {
        auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getParameterID();
        if (! p->isAutomatable())
            notAutomatable.insert (id);
        if (p->isMetaParameter())
            meta.insert (id);
    }

    // Eight IDs are not automatable.
    EXPECT_EQ (notAutomatable, (std::set<juce::String> { "envTarget", "keyMidi", "clipmode", "osmode", "latmode", "resetOnStop", "fftSize", "xoverFreq" }));
    // Seven meta IDs: the same list without resetOnStop, which is non-automatable but not meta.
    EXPECT_EQ (meta, (std::set<juce::String> { "envTarget", "keyMidi", "clipmode", "osmode", "latmode", "fftSize", "xoverFreq" }));

    auto* bypass = host.getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // The bypass parameter the processor reports must be the one the host sees at index 125, not a
    // separate object.
    EXPECT_EQ (bypass->getParameterIndex(), 125);
    EXPECT_EQ (host.getParameters()[125], bypass);
    // Bypass must be a true on/off AudioParameterBool.
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (bypass), nullptr);
}

namespace
{
// Expected NormalisableRange of one float parameter, in plain units.
struct RangeRow
{
    const char* id;
    // Plain minimum, plain maximum, snapping step and skew; a skew of 1.0 means a linear mapping.
    float start, end, interval, skew;
};

// Every float parameter but "revsplit" (which maps logarithmically): start, end, step and skew.
// clang-format off
const RangeRow floatRanges[] = {
    { "mix", 0.0f, 1.0f, 0.001f, 1.0f },
    { "time", 1.0f, 4000.0f, 0.1f, 0.35f },
    { "tilt", -1.0f, 1.0f, 0.001f, 1.0f },
    { "curve", 0.2f, 5.0f, 0.001f, 0.5f },
    { "spread", 0.0f, 1.0f, 0.001f, 1.0f },
    { "lrAmt", 0.0f, 2.0f, 0.001f, 1.0f },
    { "dlyShift", -1.0f, 1.0f, 0.001f, 1.0f },
    { "panDepth", 0.0f, 1.0f, 0.001f, 1.0f },
    { "lvlAmt", 0.0f, 1.0f, 0.001f, 1.0f },
    { "fbAmt", 0.0f, 1.0f, 0.001f, 1.0f },
    { "shimAmt", 0.0f, 1.0f, 0.001f, 1.0f },
    { "modAmt", 0.0f, 1.0f, 0.001f, 1.0f },
    { "speedAmt", 0.0f, 1.0f, 0.001f, 1.0f },
    { "speedRange", 10.0f, 4000.0f, 1.0f, 0.5f },
    { "speedPhysics", 0.0f, 1.0f, 0.001f, 1.0f },
    { "feedback", 0.0f, 0.95f, 0.001f, 1.0f },
    { "shimmer", 0.0f, 1.0f, 0.001f, 1.0f },
    { "shimFine", -100.0f, 100.0f, 0.1f, 1.0f },
    { "formant", -12.0f, 12.0f, 0.1f, 1.0f },
    { "width", 1.0f, 4.0f, 0.01f, 1.0f },
    { "duck", 0.0f, 1.0f, 0.001f, 1.0f },
    { "throw", 0.0f, 1.0f, 0.001f, 1.0f },
    { "motion", 0.0f, 1.0f, 0.001f, 1.0f },
    { "drive", 0.0f, 1.0f, 0.001f, 1.0f },
    { "diffuse", 0.0f, 1.0f, 0.001f, 1.0f },
    { "diffMotion", 0.0f, 1.0f, 0.001f, 1.0f },
    { "drift", 0.0f, 1.0f, 0.001f, 1.0f },
    { "morph", 0.0f, 1.0f, 0.001f, 1.0f },
    { "morphFb", 0.0f, 1.0f, 0.001f, 1.0f },
    { "morphPan", 0.0f, 1.0f, 0.001f, 1.0f },
    { "morphLvl", 0.0f, 1.0f, 0.001f, 1.0f },
    { "morphShim", 0.0f, 1.0f, 0.001f, 1.0f },
    { "morphMod", 0.0f, 1.0f, 0.001f, 1.0f },
    { "morphLr", 0.0f, 1.0f, 0.001f, 1.0f },
    { "morphWidth", 0.0f, 1.0f, 0.001f, 1.0f },
    { "morphSpeed", 0.0f, 1.0f, 0.001f, 1.0f },
    { "glide", 0.0f, 1.0f, 0.001f, 1.0f },
    { "lfoRate", 0.01f, 20.0f, 0.001f, 0.35f },
    { "lfo2Rate", 0.01f, 20.0f, 0.001f, 0.35f },
    { "lfo1Slew", 0.0f, 1.0f, 0.001f, 1.0f },
    { "lfo2Slew", 0.0f, 1.0f, 0.001f, 1.0f },
    { "lfo1Amt", 0.0f, 1.0f, 0.001f, 1.0f },
    { "lfo2Amt", 0.0f, 1.0f, 0.001f, 1.0f },
    { "envAmt", 0.0f, 1.0f, 0.001f, 1.0f },
    { "mod_lfo1_dly", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_lfo1_fb", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_lfo1_shim", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_lfo1_lvl", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_lfo1_pan", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_lfo1_wid", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_lfo1_mrph", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_lfo2_dly", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_lfo2_fb", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_lfo2_shim", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_lfo2_lvl", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_lfo2_pan", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_lfo2_wid", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_lfo2_mrph", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_env_dly", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_env_fb", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_env_shim", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_env_lvl", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_env_pan", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_env_wid", -1.0f, 1.0f, 0.001f, 1.0f },
    { "mod_env_mrph", -1.0f, 1.0f, 0.001f, 1.0f },
    { "keylock", 0.0f, 1.0f, 0.001f, 1.0f },
    { "keyreach", 0.0f, 2.0f, 0.01f, 1.0f },
    { "keyglide", 0.0f, 1.0f, 0.001f, 1.0f },
    { "tailplay", 0.0f, 1.0f, 0.001f, 1.0f },
    { "locut", 20.0f, 2000.0f, 1.0f, 0.3f },
    { "hicut", 1000.0f, 20000.0f, 1.0f, 0.3f },
    { "eq1Freq", 20.0f, 20000.0f, 1.0f, 0.3f },
    { "eq1Gain", -18.0f, 18.0f, 0.1f, 1.0f },
    { "eq1Slope", 0.0f, 1.0f, 0.001f, 1.0f },
    { "eq1Dyn", -18.0f, 18.0f, 0.1f, 1.0f },
    { "eq2Freq", 20.0f, 20000.0f, 1.0f, 0.3f },
    { "eq2Gain", -18.0f, 18.0f, 0.1f, 1.0f },
    { "eq2Slope", 0.0f, 1.0f, 0.001f, 1.0f },
    { "eq2Dyn", -18.0f, 18.0f, 0.1f, 1.0f },
    { "eq3Freq", 20.0f, 20000.0f, 1.0f, 0.3f },
    { "eq3Gain", -18.0f, 18.0f, 0.1f, 1.0f },
    { "eq3Slope", 0.0f, 1.0f, 0.001f, 1.0f },
    { "eq3Dyn", -18.0f, 18.0f, 0.1f, 1.0f },
    { "output", -24.0f, 12.0f, 0.1f, 1.0f },
    { "wetGain", -24.0f, 24.0f, 0.1f, 1.0f },
    { "revmix", 0.0f, 1.0f, 0.001f, 1.0f },
};
// clang-format on
} // namespace

// Counts AudioParameterFloat parameters and compares each one's range with floatRanges, with
// revsplit as the only float not listed.
TEST (ParameterLayout, FloatRangesStepsAndSkews)
{
    LayoutHost host;
    int floats = 0;

    // Only AudioParameterFloat is counted, so int, bool and choice parameters (shimSemis, freeze,
    // division and others) are left out of the total.
    for (auto* p : host.getParameters())
        if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)
            ++floats;

    // The +1 is revsplit, whose custom logarithmic mapping is tested separately and has no
    // start/end/skew row here.
    EXPECT_EQ (floats, static_cast<int> (std::size (floatRanges)) + 1);

    for (const auto& row : floatRanges)
    {
        SCOPED_TRACE (row.id);
        // Looks up by ID, so a row whose ID is not a float fails the ASSERT below rather than
        // being skipped.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (host.state.getParameter (row.id));
        ASSERT_NE (p, nullptr);
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        // No range may use symmetric skew; the skew is applied from the range start only.
        EXPECT_FALSE (range.symmetricSkew);
    }
}

// Checks the mod-matrix ID helpers: mapping (source, destination) pairs to IDs, to display names
// and to host indices, and rejecting pairs outside the grid.
TEST (ParameterLayout, MatrixIdsAndNames)
{
    EXPECT_EQ (vesk::modParameterId (0, 0), vesk::ParamId::modLfo1Dly);
    // Source 1, destination 3 gives LFO2 Level, host index 59 + 1*7 + 3 = 69, matching row 69 of
    // hostTable.
    EXPECT_EQ (vesk::modParameterId (1, 3), vesk::ParamId::modLfo2Lvl);
    EXPECT_EQ (vesk::modParameterId (2, 6), vesk::ParamId::modEnvMrph);
    // The named constants must resolve to the same grid cell as raw numbers, here source 2 and
    // destination 5.
    EXPECT_EQ (vesk::modParameterId (vesk::modSourceEnv, vesk::modWidth), vesk::ParamId::modEnvWid);
    EXPECT_STREQ (vesk::idText (vesk::ParamId::modEnvWid), "mod_env_wid");
    EXPECT_EQ (vesk::makeModParameterName (0, 0), "LFO1 Delay");
    EXPECT_EQ (vesk::makeModParameterName (2, 1), "Env FB");

    // Each pair lies one step outside the valid grid of sources 0..2 and destinations 0..6, shown
    // valid by the (2, 6) case above.
    for (auto [s, d] : { std::pair { -1, 0 }, { 3, 0 }, { 0, -1 }, { 0, 7 } })
    {
        EXPECT_FALSE (vesk::modParameterId (s, d).has_value());
        // Invalid pairs yield an empty name rather than a default or truncated one.
        EXPECT_TRUE (vesk::makeModParameterName (s, d).isEmpty());
    }

    // Source-major at host indices 59 .. 79.
    for (int s = 0; s < vesk::numModSources; ++s)
        for (int d = 0; d < vesk::numModDestinations; ++d)
            EXPECT_EQ (vesk::hostIndex (vesk::modParameterId (s, d).value()), 59 + s * 7 + d);
}

namespace
{
// One display case: a plain value in the parameter's own units and the exact text the host should
// show for it.
struct TextCase
{
    const char* id;
    // Given in plain units and converted through the live range, so range snapping and clamping
    // happen before formatting.
    float plain;
    const char* text;
};

// Cases near rounding edges pin the formatting rules. For example, locut 999.6 snaps to 1000 on
// its step of 1 and shows "1.0 kHz", while revsplit keeps 999.6, which rounds to "1000 Hz". The
// keyreach cases fix the "Full" cutoff between 1.94 and 1.95. tilt -0.003 must read "+0.00" with
// no minus sign.
const TextCase valueTextCases[] = {
    { "mix", 0.35f, "35 %" },
    { "mix", 0.5f, "50 %" },
    { "width", 2.5f, "250 %" },
    { "width", 1.0f, "100 %" },
    { "width", 4.0f, "400 %" },
    { "dlyShift", -0.25f, "-25 %" },
    { "time", 400.0f, "400 ms" },
    { "speedRange", 1000.0f, "1000 ms" },
    { "tilt", 0.0f, "+0.00" },
    { "tilt", -0.22f, "-0.22" },
    { "tilt", -0.003f, "+0.00" },
    { "tilt", 1.0f, "+1.00" },
    { "curve", 1.15f, "1.15" },
    { "curve", 0.2f, "0.20" },
    { "shimSemis", 12.0f, "+12 st" },
    { "shimSemis", 0.0f, "0 st" },
    { "shimSemis", -7.0f, "-7 st" },
    { "shimFine", -35.0f, "-35 ct" },
    { "formant", 0.0f, "Preserve" },
    { "formant", 0.1f, "+0.1 st" },
    { "formant", -0.1f, "-0.1 st" },
    { "formant", 3.5f, "+3.5 st" },
    { "formant", -12.0f, "-12.0 st" },
    { "lfoRate", 0.5f, "0.50 Hz" },
    { "lfo2Rate", 20.0f, "20.00 Hz" },
    { "mod_lfo1_dly", 0.35f, "+35%" },
    { "mod_env_mrph", 0.0f, "0%" },
    { "mod_lfo2_pan", 0.004f, "+0%" },
    { "mod_lfo1_fb", -0.2f, "-20%" },
    { "keyreach", 2.0f, "Full" },
    { "keyreach", 1.95f, "Full" },
    { "keyreach", 1.94f, "1.9 st" },
    { "keyreach", 1.5f, "1.5 st" },
    { "eq1Freq", 150.0f, "150 Hz" },
    { "eq3Freq", 6000.0f, "6.0 kHz" },
    { "hicut", 20000.0f, "20.0 kHz" },
    { "locut", 999.6f, "1.0 kHz" },
    { "eq2Freq", 1000.0f, "1.0 kHz" },
    { "revsplit", 999.6f, "1000 Hz" },
    { "revsplit", 1000.0f, "1.0 kHz" },
    { "revsplit", 800.0f, "800 Hz" },
    { "revsplit", 2500.0f, "2.5 kHz" },
    { "output", 0.0f, "0.0 dB" },
    { "wetGain", -6.5f, "-6.5 dB" },
    { "eq1Slope", 0.5f, "50 %" },
    { "eq2Dyn", 18.0f, "18.0 dB" },
    { "freeze", 1.0f, "On" },
    { "bypass", 0.0f, "Off" },
    { "division", 3.0f, "1/8." },
    { "fftSize", 3.0f, "Multi-Res" },
    { "xoverFreq", 1.0f, "1200 Hz" },
};
} // namespace

// Checks display texts through the live parameters, then calls the text functions directly with
// values the ranges would otherwise change first.
TEST (ParameterLayout, ValueTexts)
{
    LayoutHost host;

    for (const auto& c : valueTextCases)
    {
        // Traces both ID and value, since several IDs appear more than once in the table.
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.plain));
        auto* p = host.state.getParameter (c.id);
        ASSERT_NE (p, nullptr);
        // The 0 passed as maximum length is given to getText as is, so these strings cover the
        // formatting only, not any length handling.
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.plain), 0), juce::String (c.text));
    }

    // The text functions themselves, where the range would snap the value first.
    EXPECT_EQ (vesk::percentText (0.35f), "35 %");
    // 0.125 is 12.5 percent, and the tie rounds down to the even 12.
    EXPECT_EQ (vesk::percentText (0.125f), "12 %"); // ties to even
    // 999.5 is a tie and rounds up to 1000, so the text stays in Hz units rather than switching to
    // kHz.
    EXPECT_EQ (vesk::revSplitText (999.5f), "1000 Hz"); // ties away from zero
    // Unlike locut, which shows "1.0 kHz" for the same input, this function is called directly
    // with no range snapping first.
    EXPECT_EQ (vesk::frequencyText (999.6f), "1000 Hz");
    // Negative zero must print with a plus sign, like positive zero.
    EXPECT_EQ (vesk::signedTwoDecimalsText (-0.0f), "+0.00");

    // Values that round to zero read as zero, never with a minus sign.
    EXPECT_EQ (vesk::signedTwoDecimalsText (-0.003f), "+0.00");
    // -0.006 rounds to -0.01, which is nonzero, so the minus sign stays.
    EXPECT_EQ (vesk::signedTwoDecimalsText (-0.006f), "-0.01");
    // -0.04 rounds to 0.0 at one decimal and must read without a minus; -0.06 rounds to -0.1 and
    // keeps it.
    EXPECT_EQ (vesk::decibelText (-0.04f), "0.0 dB");
    EXPECT_EQ (vesk::decibelText (-0.06f), "-0.1 dB");
    // The unsigned two-decimal form shows no sign for zero, and a tiny negative value must not
    // produce "-0.00".
    EXPECT_EQ (vesk::twoDecimalsText (-0.004f), "0.00");
    EXPECT_EQ (vesk::hzTwoDecimalsText (-0.001f), "0.00 Hz");
    // Frequencies are printed with no decimals, so -0.4 rounds to zero and prints as "0 Hz".
    EXPECT_EQ (vesk::frequencyText (-0.4f), "0 Hz");
    // 0.049 rounds to 0.0 at one decimal and so reads "Preserve"; -0.06 rounds to -0.1 and shows a
    // number.
    EXPECT_EQ (vesk::formantText (0.049f), "Preserve");
    EXPECT_EQ (vesk::formantText (-0.06f), "-0.1 st");
}

// Checks that revsplit maps 0..1 onto 20 Hz..20 kHz on a log scale, plain = 20 * 1000^n, and
// clamps out-of-range plain values.
TEST (ParameterLayout, ReverseSplitMapsLogarithmically)
{
    LayoutHost host;
    auto* p = host.state.getParameter ("revsplit");
    ASSERT_NE (p, nullptr);

    EXPECT_NEAR (p->convertFrom0to1 (0.0f), 20.0f, 1.0e-3f);
    // Midpoint: 20 * 1000^0.5 = 20 * 31.6228 ≈ 632.456 Hz, the geometric mean of 20 and 20000.
    EXPECT_NEAR (p->convertFrom0to1 (0.5f), 632.456f, 0.01f);
    EXPECT_NEAR (p->convertFrom0to1 (1.0f), 20000.0f, 0.1f);
    // The inverse mapping is n = log(plain / 20) / log(1000); the expected default log(40) /
    // log(1000) is therefore 800 Hz, about 0.534, matching the 0.53402 in hostTable.
    EXPECT_NEAR (p->getDefaultValue(), std::log (40.0f) / std::log (1000.0f), 1.0e-5f);
    // Plain values outside 20..20000 clamp to 0 and 1 rather than extrapolating past the ends.
    EXPECT_FLOAT_EQ (p->convertTo0to1 (5.0f), 0.0f);
    EXPECT_FLOAT_EQ (p->convertTo0to1 (1.0e6f), 1.0f);
}

namespace
{
// One parse case: text a user might type and the plain value it must give after clamping to the
// parameter's range.
struct ParseCase
{
    const char* id;
    const char* text;
    // Expected result in plain units, compared within |plain| * 1e-4 + 1e-4 by the test below.
    float plain;
};

// Typed text reads in the parameter's own display units.
const ParseCase parseCases[] = {
    { "mix", "50 %", 0.5f },
    { "mix", "50", 0.5f },
    { "mix", " 35%", 0.35f },
    { "mix", "150 %", 1.0f },
    { "width", "250 %", 2.5f },
    { "dlyShift", "-25 %", -0.25f },
    { "time", "400 ms", 400.0f },
    { "time", "1.5 s", 1500.0f },
    { "time", "250", 250.0f },
    { "eq3Freq", "6.0 kHz", 6000.0f },
    { "eq3Freq", "6k", 6000.0f },
    { "eq1Freq", "150 Hz", 150.0f },
    { "hicut", "20.0 kHz", 20000.0f },
    { "revsplit", "2.5 kHz", 2500.0f },
    { "revsplit", "800 Hz", 800.0f },
    { "keyreach", "Full", 2.0f },
    { "keyreach", "full", 2.0f },
    { "keyreach", "1.5 st", 1.5f },
    { "mod_lfo1_dly", "+35%", 0.35f },
    { "mod_env_pan", "-20%", -0.2f },
    { "mod_lfo2_wid", "0%", 0.0f },
    { "formant", "Preserve", 0.0f },
    { "formant", "+3.5 st", 3.5f },
    { "formant", "-12.0 st", -12.0f },
    { "tilt", "+0.25", 0.25f },
    { "tilt", "-0.22", -0.22f },
    { "curve", "1.15", 1.15f },
    { "shimFine", "-35 ct", -35.0f },
    { "lfoRate", "0.50 Hz", 0.5f },
    { "output", "-6.5 dB", -6.5f },
    { "shimSemis", "+7", 7.0f },
    { "shimSemis", "7 st", 7.0f },
    { "shimSemis", "  -7 st", -7.0f },
    { "shimSemis", "abc", 0.0f },
    { "shimSemis", "30", 24.0f },
    { "shimSemis", "++12 st", 12.0f },
};
} // namespace

// Parses typed text for each case, converts the normalised result back to plain units and compares
// with tolerance, then checks the integer semitone parser on its own.
TEST (ParameterLayout, TypedTextReadsInDisplayUnits)
{
    LayoutHost host;

    for (const auto& c : parseCases)
    {
        SCOPED_TRACE (juce::String (c.id) + " '" + c.text + "'");
        auto* p = host.state.getParameter (c.id);
        ASSERT_NE (p, nullptr);
        // getValueForText gives a normalised value, so the range's clamping applies; that is why
        // mix "150 %" ends at 1.0 and shimSemis "30" at 24.
        const auto plain = p->convertFrom0to1 (p->getValueForText (c.text));
        // Relative plus absolute tolerance: for eq3Freq's 6000 the band is 6000 * 1e-4 + 1e-4 ≈
        // 0.6001, and for a zero target it is 1e-4.
        EXPECT_NEAR (plain, c.plain, std::abs (c.plain) * 1.0e-4f + 1.0e-4f);
    }

    EXPECT_EQ (vesk::semitoneFromText ("+12 st"), 12);
    // Empty text and a lone sign both give 0 rather than failing.
    EXPECT_EQ (vesk::semitoneFromText (""), 0);
    EXPECT_EQ (vesk::semitoneFromText ("-"), 0);
}

namespace
{
/** Half a unit of the last digit the text shows, in plain units. */
float displayTolerance (const juce::String& text)
{
    // Takes the digits before the first space, counts the digits after the decimal point and
    // returns half a unit of the last digit, scaled to plain units. For example, "6.0 kHz" has 1
    // decimal, so 0.5 * 0.1 * 1000 = 50, and "150 Hz" has none, so 0.5.
    auto decimalsHalfUnit = [&text] (float unitScale)
    {
        const auto number = text.upToFirstOccurrenceOf (" ", false, false);
        // Text with no space, such as "+0.00" or "1.15", is taken whole, so its decimals are still
        // counted.
        const auto decimals = number.containsChar ('.') ? number.fromFirstOccurrenceOf (".", false, false).length() : 0;
        return 0.5f * std::pow (10.0f, static_cast<float> (-decimals)) * unitScale;
    };

    // Word texts stand for a band of values, not a single digit. A band of 0.05 covers keyreach's
    // "Full" from 1.95 up to 2.0 and formant's "Preserve" for values that round to zero.
    if (text == "Full" || text == "Preserve")
        return 0.05f;
    // Percent texts show whole percent of the plain value, so half a unit is 0.005 in plain units.
    // This covers both "35 %" and the unspaced "+35%" form; the check must come before the space
    // split, which would not find the unit in "+35%".
    if (text.endsWith ("%"))
        return 0.005f;
    // kHz texts print the value divided by 1000, so one printed decimal is worth 100 Hz.
    if (text.endsWith (" kHz"))
        return decimalsHalfUnit (1000.0f);
    return decimalsHalfUnit (1.0f);
}
} // namespace

// For every parameter, checks that a value's display text reads back to the same text and to a
// value within what the text can resolve, so typing what is shown never moves the parameter
// further than the displayed precision.
TEST (ParameterLayout, EveryValueTextReadsBackToItsValue)
{
    LayoutHost host;

    for (auto* param : host.getParameters())
    {
        auto* p = ranged (param);
        SCOPED_TRACE (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getParameterID());

        // The step count is fetched for all parameters but used only by the choice and boolean
        // branch; integer parameters such as shimSemis go to the grid path below.
        if (const auto steps = p->getNumSteps(); kindOf (p) == Kind::choice || kindOf (p) == Kind::boolean)
        {
            for (int i = 0; i < steps; ++i)
            {
                // Step i of a list with steps entries sits at i / (steps - 1); for division's 9
                // choices, step 3 is 3/8 = 0.375, which shows "1/8.". Booleans have 2 steps,
                // giving 0 and 1.
                const auto n = static_cast<float> (i) / static_cast<float> (steps - 1);
                // Exact float equality is required: choice text must map back to the very same
                // normalised position.
                EXPECT_FLOAT_EQ (p->getValueForText (p->getText (n, 0)), n);
            }
            continue;
        }

        // The default is tested first because it is often not on the grid, for example time's
        // 0.44633.
        std::vector<float> grid { p->getDefaultValue() };
        // 41 evenly spaced points, 0, 0.025, ... 1, including both ends of every range.
        for (int i = 0; i <= 40; ++i)
            grid.push_back (static_cast<float> (i) / 40.0f);

        for (auto n : grid)
        {
            const auto text = p->getText (n, 0);
            const auto back = p->getValueForText (text);
            SCOPED_TRACE (text);
            // Reading the text back must give the same text again, so displayed values are fixed
            // points of parse then format.
            EXPECT_EQ (p->getText (back, 0), text);
            // Compared in plain units; the 1.001 factor and 1e-4 absorb float error at exact
            // half-digit boundaries and for values near zero.
            EXPECT_NEAR (p->convertFrom0to1 (back), p->convertFrom0to1 (n), displayTolerance (text) * 1.001f + 1.0e-4f);
        }
    }
}

// Feeds every parameter empty, blank, sign-only, non-numeric, special-value, overflowing and
// non-ASCII text, and requires a finite normalised result inside 0..1 each time.
TEST (ParameterLayout, UnreadableTextNeverGivesANonFiniteValue)
{
    LayoutHost host;
    const char* junk[] = { "", " ", "abc", "-", "+", ".", "nan", "inf", "-inf", "1e999", "999999999999999999999999999999999999999999999999", "--5", "\xc3\xa9" };

    for (auto* p : host.getParameters())
        for (auto* text : junk)
        {
            // The raw bytes go through fromUTF8 so that non-ASCII input reaches the parser as real
            // characters.
            const auto v = p->getValueForText (juce::String::fromUTF8 (text));
            // The junk text is streamed into the message so a failure shows which input caused it.
            EXPECT_TRUE (std::isfinite (v)) << text;
            // Results must stay in the normalised range even for overflowing input such as "1e999"
            // or the long run of nines.
            EXPECT_GE (v, 0.0f);
            EXPECT_LE (v, 1.0f);
        }
}
