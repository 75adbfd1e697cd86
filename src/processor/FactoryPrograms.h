#pragma once

#include "model/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{

/** A lane shape of a factory program: a tilt (or, for the Pan and L/R offset lanes, a
    direction) and a depth. A depth of 0.0001 or less means the lane is left at its default. */
struct FactoryLaneRamp
{
    float tilt = 0.0f; // -1 .. 1 (direction for the centred ramps)
    float depth = 0.0f; // 0 .. 1
};

/** One factory program. Values are plain parameter units unless noted; index fields are
    choice indices. A member a program does not set keeps the default here: the parameter's
    default (model/ParameterIds.def) where the member is a parameter's value, a lane left at its
    default and no Delay shape. */
struct FactoryProgram
{
    const char* name = "";
    const char* category = "";

    float mix = defaultPlainValue (ParamId::mix); // also the processor's reference mix
    float time = defaultPlainValue (ParamId::time); // ms
    float delayTilt = 0.0f; // default Delay curve, used only when delayShape <= 0
    float delayCurve = 1.0f;
    float feedback = defaultPlainValue (ParamId::feedback);
    float shimmer = defaultPlainValue (ParamId::shimmer);
    int shimmerInterval = 2; // 0 .. 3, see factoryShimmerSemitones()
    bool freeze = defaultOn (ParamId::freeze);
    float width = 0.0f; // 0 .. 1, becomes 1 + 3 x width
    float duck = defaultPlainValue (ParamId::duck);
    float motion = defaultPlainValue (ParamId::motion);
    float keylock = defaultPlainValue (ParamId::keylock);
    bool sync = defaultOn (ParamId::sync);
    int division = defaultIndex (ParamId::division);
    float spread = defaultPlainValue (ParamId::spread);
    float drive = defaultPlainValue (ParamId::drive);
    float diffuse = defaultPlainValue (ParamId::diffuse);
    float morph = defaultPlainValue (ParamId::morph);
    float lfo1ToDelay = defaultPlainValue (ParamId::modLfo1Dly);
    float lfoRate = defaultPlainValue (ParamId::lfoRate); // Hz

    float eqFrequency[3] = { defaultPlainValue (ParamId::eq1Freq), defaultPlainValue (ParamId::eq2Freq), defaultPlainValue (ParamId::eq3Freq) }; // Hz, bands 1..3
    float eqGain[3] = { defaultPlainValue (ParamId::eq1Gain), defaultPlainValue (ParamId::eq2Gain), defaultPlainValue (ParamId::eq3Gain) }; // dB
    float lowCut = defaultPlainValue (ParamId::locut); // Hz
    float highCut = defaultPlainValue (ParamId::hicut); // Hz
    float output = defaultPlainValue (ParamId::output); // dB
    bool limit = defaultOn (ParamId::limit);
    int eqType[3] = { defaultIndex (ParamId::eq1Type), defaultIndex (ParamId::eq2Type), defaultIndex (ParamId::eq3Type) };
    float eqSlope[3] = { defaultPlainValue (ParamId::eq1Slope), defaultPlainValue (ParamId::eq2Slope), defaultPlainValue (ParamId::eq3Slope) };

    FactoryLaneRamp feedbackLane; // tilt ramp
    FactoryLaneRamp levelLane; // tilt ramp
    int lfoShape = defaultIndex (ParamId::lfoShape);
    bool lfoSync = defaultOn (ParamId::lfoSync);
    int lfoDivision = defaultIndex (ParamId::lfoDiv);
    FactoryLaneRamp shimmerLane; // tilt ramp
    FactoryLaneRamp modLane; // tilt ramp
    FactoryLaneRamp panLane; // centred ramp (direction, depth)
    FactoryLaneRamp lrLane; // centred ramp (direction, depth)
    float lrDepth = defaultPlainValue (ParamId::lrAmt);

    int delayShape = 0; // factory shape 1 .. 6 of the Delay lane; 0 or less: curve from delayTilt/delayCurve
    float delayShapeAmount = 0.0f;
    int delayTargetShape = -1; // factory shape of the Delay morph target; negative: none
    float delayTargetAmount = 0.0f;

    float eqDynamic[3] = { defaultPlainValue (ParamId::eq1Dyn), defaultPlainValue (ParamId::eq2Dyn), defaultPlainValue (ParamId::eq3Dyn) }; // dB
    float keyGlide = defaultPlainValue (ParamId::keyglide);
    float diffuseSwirl = defaultPlainValue (ParamId::diffMotion);
    float wetGain = defaultPlainValue (ParamId::wetGain); // dB
    int stereoMode = defaultIndex (ParamId::stereomode);
    int stereoMorph = defaultIndex (ParamId::stereomorph);
    int shuffler = defaultIndex (ParamId::shuffler);
    int monoGuard = defaultIndex (ParamId::monoguard);
    int transientWidth = defaultIndex (ParamId::transwidth);
};

constexpr int numFactoryPrograms = 121;

/** 121. */
int getNumFactoryPrograms() noexcept;

/** One record, or nullptr for an index outside 0 .. 120. */
const FactoryProgram* getFactoryProgram (int index) noexcept;

/** Name and category of a program; empty for an index out of range. */
juce::String getFactoryProgramName (int index);
juce::String getFactoryProgramCategory (int index);

/** The programs of one category, in program order; empty for an unknown category. */
juce::Array<int> getFactoryProgramsInCategory (const juce::String& category);

/** Index of the first program whose name equals name exactly, -1 when none does. */
int findFactoryProgram (const juce::String& name) noexcept;

/** The program that a new processor starts from ("Synced Throw"; 0 when no name matches). */
int getStartFactoryProgram() noexcept;

/** Semitones of a shimmer interval index, clamped to 0 .. 3: -12, +7, +12, +12. */
int factoryShimmerSemitones (int intervalIndex) noexcept;

/** True when a lane ramp shapes its lane (depth above 0.0001). */
bool isFactoryLaneShaped (const FactoryLaneRamp& ramp) noexcept;

/** Tilt ramp over 128 points: 1 - w x |tilt| x depth, w = 1 - x for tilt >= 0, x otherwise.
    Used for the Feedback, Level, Shimmer and Mod lanes. Nothing happens for a null table. */
void fillFactoryTiltRamp (float* table128, float tilt, float depth) noexcept;

/** Centred ramp over 128 points: 0.5 + x x 0.5 x depth x direction, clamped to 0..1.
    Used for the Pan and L/R offset lanes. Nothing happens for a null table. */
void fillFactoryCentredRamp (float* table128, float direction, float depth) noexcept;

/** Sets the parameters of program index (the parameter half of applying a program):
    every write notifies the host and none is wrapped in a gesture. With mixLock "mix" is
    kept, with motionLock "glide" is kept. Parameters the tree does not hold are skipped.
    Returns false, changing nothing, for an index outside 0 .. 120. The caller sets its
    reference mix to the program's mix and rebuilds the lanes from the record. */
bool applyFactoryProgramParameters (juce::AudioProcessorValueTreeState& state, int index, bool mixLock, bool motionLock);

} // namespace vesk
