#pragma once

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
    choice indices. */
struct FactoryProgram
{
    const char* name;
    const char* category;

    float mix; // also the processor's reference mix
    float time; // ms
    float delayTilt; // default Delay curve, used only when delayShape <= 0
    float delayCurve;
    float feedback;
    float shimmer;
    int shimmerInterval; // 0 .. 3, see factoryShimmerSemitones()
    bool freeze;
    float width; // 0 .. 1, becomes 1 + 3 x width
    float duck;
    float motion;
    float keylock;
    bool sync;
    int division; // 0 .. 8
    float spread;
    float drive;
    float diffuse;
    float morph;
    float lfo1ToDelay; // mod_lfo1_dly
    float lfoRate; // Hz

    float eqFrequency[3]; // Hz, bands 1..3
    float eqGain[3]; // dB
    float lowCut; // Hz
    float highCut; // Hz
    float output; // dB
    bool limit;
    int eqType[3]; // 0 .. 5
    float eqSlope[3];

    FactoryLaneRamp feedbackLane; // tilt ramp
    FactoryLaneRamp levelLane; // tilt ramp
    int lfoShape; // 0 .. 3
    bool lfoSync;
    int lfoDivision; // 0 .. 8
    FactoryLaneRamp shimmerLane; // tilt ramp
    FactoryLaneRamp modLane; // tilt ramp
    FactoryLaneRamp panLane; // centred ramp (direction, depth)
    FactoryLaneRamp lrLane; // centred ramp (direction, depth)
    float lrDepth; // lrAmt, 0 .. 2

    int delayShape; // factory shape 1 .. 6 of the Delay lane; 0 or less: curve from delayTilt/delayCurve
    float delayShapeAmount;
    int delayTargetShape; // factory shape of the Delay morph target; negative: none
    float delayTargetAmount;

    float eqDynamic[3]; // dB
    float keyGlide;
    float diffuseSwirl; // diffMotion
    float wetGain; // dB
    int stereoMode; // 0 .. 3
    int stereoMorph; // 0 .. 3
    int shuffler; // 0 .. 3
    int monoGuard; // 0 .. 3
    int transientWidth; // 0 .. 3
};

constexpr int numFactoryPrograms = 121;

/** 121. */
int getNumFactoryPrograms() noexcept;

/** The whole table, getNumFactoryPrograms() records in program order. */
const FactoryProgram* getFactoryPrograms() noexcept;

/** One record, or nullptr for an index outside 0 .. 120. */
const FactoryProgram* getFactoryProgram (int index) noexcept;

/** Name and category of a program; empty for an index out of range. */
juce::String getFactoryProgramName (int index);
juce::String getFactoryProgramCategory (int index);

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
