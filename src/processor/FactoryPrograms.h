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
    choice indices. A member a program does not set keeps the default here: mostly a fresh
    instance's parameter value, a lane left at its default and no Delay shape. */
struct FactoryProgram
{
    const char* name = "";
    const char* category = "";

    float mix = 0.5f; // also the processor's reference mix
    float time = 400.0f; // ms
    float delayTilt = 0.0f; // default Delay curve, used only when delayShape <= 0
    float delayCurve = 1.0f;
    float feedback = 0.0f;
    float shimmer = 0.0f;
    int shimmerInterval = 2; // 0 .. 3, see factoryShimmerSemitones()
    bool freeze = false;
    float width = 0.0f; // 0 .. 1, becomes 1 + 3 x width
    float duck = 0.0f;
    float motion = 0.0f;
    float keylock = 0.0f;
    bool sync = false;
    int division = 4; // 0 .. 8
    float spread = 0.0f;
    float drive = 0.0f;
    float diffuse = 0.0f;
    float morph = 0.0f;
    float lfo1ToDelay = 0.0f; // mod_lfo1_dly
    float lfoRate = 0.5f; // Hz

    float eqFrequency[3] = { 150.0f, 1000.0f, 6000.0f }; // Hz, bands 1..3
    float eqGain[3] = { 0.0f, 0.0f, 0.0f }; // dB
    float lowCut = 20.0f; // Hz
    float highCut = 20000.0f; // Hz
    float output = 0.0f; // dB
    bool limit = true;
    int eqType[3] = { 0, 0, 0 }; // 0 .. 5
    float eqSlope[3] = { 0.5f, 0.5f, 0.5f };

    FactoryLaneRamp feedbackLane; // tilt ramp
    FactoryLaneRamp levelLane; // tilt ramp
    int lfoShape = 0; // 0 .. 3
    bool lfoSync = false;
    int lfoDivision = 4; // 0 .. 8
    FactoryLaneRamp shimmerLane; // tilt ramp
    FactoryLaneRamp modLane; // tilt ramp
    FactoryLaneRamp panLane; // centred ramp (direction, depth)
    FactoryLaneRamp lrLane; // centred ramp (direction, depth)
    float lrDepth = 1.0f; // lrAmt, 0 .. 2

    int delayShape = 0; // factory shape 1 .. 6 of the Delay lane; 0 or less: curve from delayTilt/delayCurve
    float delayShapeAmount = 0.0f;
    int delayTargetShape = -1; // factory shape of the Delay morph target; negative: none
    float delayTargetAmount = 0.0f;

    float eqDynamic[3] = { 0.0f, 0.0f, 0.0f }; // dB
    float keyGlide = 0.0f;
    float diffuseSwirl = 0.35f; // diffMotion
    float wetGain = 0.0f; // dB
    int stereoMode = 0; // 0 .. 3
    int stereoMorph = 0; // 0 .. 3
    int shuffler = 0; // 0 .. 3
    int monoGuard = 0; // 0 .. 3
    int transientWidth = 0; // 0 .. 3
};

constexpr int numFactoryPrograms = 121;

/** 121. */
int getNumFactoryPrograms() noexcept;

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
