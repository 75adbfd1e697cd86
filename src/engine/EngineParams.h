#pragma once

#include <cstdint>
#include <type_traits>

namespace vesk
{

/** The block of engine parameters that the audio callback fills once per block and hands to every running
    engine. 129 four-byte entries in a fixed order (entry 67 holds the two LFO sync flags); one-byte flags
    take a four-byte entry of their own. Defaults are the engine's neutral start values. */
struct EngineParams
{
    float mix = 0.5f; //   0
    float wetGain = 1.0f; //   1 linear
    float delayMs = 400.0f; //   2
    float tilt = 1.0f; //   3
    float curve = 2.0f; //   4
    float feedback = 0.0f; //   5
    uint8_t freeze = 0; //   6
    float shimmer = 0.0f; //   7
    float shimmerRatio = 2.0f; //   8
    float formantRatio = 1.0f; //   9
    float width = 1.0f; //  10
    float spread = 0.0f; //  11
    float stereoMorph = 0.0f; //  12
    float monoGuard = 0.0f; //  13
    float transWidth = 0.0f; //  14
    float channelSign = 0.0f; //  15 +1 left, -1 right, 0 single channel
    float lrAmt = 1.0f; //  16
    float dlyShift = 0.0f; //  17
    float panDepth = 1.0f; //  18
    float lvlAmt = 1.0f; //  19
    float fbAmt = 1.0f; //  20
    float shimAmt = 1.0f; //  21
    float modAmt = 1.0f; //  22
    float speedAmt = 1.0f; //  23
    float duck = 0.0f; //  24
    uint8_t sidechainActive = 0; //  25
    float sidechainBand0 = 0.0f; //  26 below 150 Hz
    float sidechainBand1 = 0.0f; //  27 150 .. 800 Hz
    float sidechainBand2 = 0.0f; //  28 800 .. 4000 Hz
    float sidechainBand3 = 0.0f; //  29 above 4000 Hz
    float throwAmt = 0.0f; //  30
    float motion = 0.0f; //  31
    float drive = 0.0f; //  32
    float diffuse = 0.0f; //  33
    float diffMotion = 0.35f; //  34
    float drift = 0.0f; //  35
    float morph = 0.0f; //  36
    float lfo1Rate = 0.5f; //  37 Hz
    int32_t lfo1Shape = 0; //  38 LfoShape
    float lfo2Rate = 0.5f; //  39 Hz
    int32_t lfo2Shape = 0; //  40
    float lfo1Slew = 0.0f; //  41
    float lfo2Slew = 0.0f; //  42
    float lfo1Amt = 1.0f; //  43
    float lfo2Amt = 1.0f; //  44
    float envAmt = 1.0f; //  45
    float modMatrix[21] {}; //  46 .. 66, entry 7 source + destination
    uint8_t lfo1Sync = 0; //  67
    uint8_t lfo2Sync = 0; //  67
    float lfo1Beats = 1.0f; //  68
    float lfo2Beats = 1.0f; //  69
    float lfoBeatPos = 0.0f; //  70
    float keyLock = 0.0f; //  71
    float keyGlide = 0.0f; //  72
    float tailPlay = 0.0f; //  73
    float heldNoteLevel[12] {}; //  74 .. 85
    float freezePadLevel[6] {}; //  86 .. 91
    uint8_t storyActive = 0; //  92
    float storyPosBeats = 0.0f; //  93
    float beatsPerSecond = 2.0f; //  94
    float storyLengthBeats = 8.0f; //  95
    int32_t keyRoot = 0; //  96
    int32_t scaleIndex = 0; //  97
    float loCutHz = 20.0f; //  98
    float hiCutHz = 20000.0f; //  99
    float eqFreq[3] { 150.0f, 1000.0f, 6000.0f }; // 100 .. 102
    float eqGainDb[3] {}; // 103 .. 105
    int32_t eqType[3] {}; // 106 .. 108
    float eqSlope[3] { 0.5f, 0.5f, 0.5f }; // 109 .. 111
    float eqDynDb[3] {}; // 112 .. 114
    int32_t revMode = 0; // 115
    int32_t revSource = 0; // 116
    int32_t revLaw = 0; // 117
    int32_t revAnchor = 0; // 118
    float revMix = 0.0f; // 119
    float revPosBeats = 0.0f; // 120
    float revBeatsPerSecond = 2.0f; // 121
    float revLengthBeats = 1.0f; // 122
    float speedRangeMs = 1000.0f; // 123
    int32_t speedMode = 0; // 124 0 Loop, 1 Free
    int32_t speedGears = 0; // 125
    uint8_t speedSync = 0; // 126
    float speedDivBeats = 0.5f; // 127
    float speedPhysics = 1.0f; // 128
};

/** Motion-matrix sources and destinations: entry modSource * 7 + modDestination of modMatrix. */
enum ModSource : int
{
    modSourceLfo1 = 0,
    modSourceLfo2 = 1,
    modSourceEnv = 2
};

enum ModDestination : int
{
    modDelay = 0,
    modFeedback = 1,
    modShimmer = 2,
    modLevel = 3,
    modPan = 4,
    modWidth = 5,
    modMorph = 6
};

static_assert (sizeof (EngineParams) == 129 * 4, "EngineParams must stay 129 four-byte entries");
static_assert (std::is_trivially_copyable_v<EngineParams>, "engines copy and compare blocks byte for byte");

} // namespace vesk
