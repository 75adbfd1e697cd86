#pragma once

#include "ParameterValues.h"
#include "engine/EngineParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace vesk
{

/** The parameter tree's atomic plain values that the processor reads on the audio thread and in its timer.
    A pointer is null when the tree has no parameter of that ID; every reader then uses its own default. */
struct RawParameters
{
    using Ptr = std::atomic<float>*;

    Ptr mix = nullptr, time = nullptr, tilt = nullptr, curve = nullptr, spread = nullptr, lrAmt = nullptr,
        dlyShift = nullptr, panDepth = nullptr, lvlAmt = nullptr, fbAmt = nullptr, shimAmt = nullptr,
        modAmt = nullptr, speedAmt = nullptr, speedRange = nullptr, speedRangeSync = nullptr,
        speedRangeDiv = nullptr, speedMode = nullptr, speedGears = nullptr, speedPhysics = nullptr,
        envTarget = nullptr, feedback = nullptr, freeze = nullptr, shimmer = nullptr, shimSemis = nullptr,
        shimFine = nullptr, formant = nullptr, width = nullptr, duck = nullptr, throwAmt = nullptr,
        motion = nullptr, drive = nullptr, diffuse = nullptr, diffMotion = nullptr, drift = nullptr,
        morph = nullptr, morphFb = nullptr, morphPan = nullptr, morphLvl = nullptr, morphShim = nullptr,
        morphMod = nullptr, morphLr = nullptr, morphWidth = nullptr, morphSpeed = nullptr, glide = nullptr,
        lfoRate = nullptr, lfoShape = nullptr, lfoSync = nullptr, lfoDiv = nullptr, lfo2Rate = nullptr,
        lfo2Shape = nullptr, lfo2Sync = nullptr, lfo2Div = nullptr, lfo1Slew = nullptr, lfo2Slew = nullptr,
        lfo1Amt = nullptr, lfo2Amt = nullptr, envAmt = nullptr;

    Ptr modMatrix[21] {};

    Ptr sync = nullptr, division = nullptr, keylock = nullptr, keyreach = nullptr, keyglide = nullptr,
        scale = nullptr, keyRoot = nullptr, keyAuto = nullptr, keyMidi = nullptr, tailplay = nullptr,
        osmode = nullptr, locut = nullptr, hicut = nullptr, output = nullptr, wetGain = nullptr, limit = nullptr,
        clipmode = nullptr, bypass = nullptr, latmode = nullptr, fftSize = nullptr, resetOnStop = nullptr,
        monofreq = nullptr, shuffler = nullptr, stereomode = nullptr, stereomorph = nullptr, monoguard = nullptr,
        transwidth = nullptr, revmix = nullptr, revmode = nullptr, revlen = nullptr, revsrc = nullptr,
        revlaw = nullptr, revanchor = nullptr, revsplit = nullptr, revside = nullptr, xoverFreq = nullptr;

    Ptr eqFreq[3] {}, eqGain[3] {}, eqType[3] {}, eqSlope[3] {}, eqDyn[3] {};
    Ptr eqPhase = nullptr;

    /** "mix" .. "envAmt" and the 21 motion-matrix amounts, in that order. */
    void takeFirstGroup (juce::AudioProcessorValueTreeState& tree);
    /** "sync" .. "xoverFreq", the fifteen EQ band IDs and "eqPhase". */
    void takeSecondGroup (juce::AudioProcessorValueTreeState& tree);

    /** The value behind p, or fallback when p is null. */
    static float read (const std::atomic<float>* p, float fallback) noexcept
    {
        return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
    }

    /** True when p exists and its value is above 0.5. */
    static bool on (const std::atomic<float>* p) noexcept { return p != nullptr && read (p, 0.0f) > 0.5f; }
};

/** Beats of a tempo division index ("division", "lfoDiv", "lfo2Div", "speedRangeDiv"), the index clamped to 0..8. */
float divisionBeats (float index) noexcept;

/** What the host's play head reported for a block. */
struct TransportInfo
{
    bool hasPosition = false;
    bool isPlaying = false;
    bool hasTempo = false;
    double bpm = 120.0;
    bool hasPpq = false;
    double ppq = 0.0;
};

/** Running beat positions of the LFOs, the storyboard and the reverse; they persist between blocks. */
struct BeatPositions
{
    double lfo = 0.0, story = 0.0, reverse = 0.0;
};

/** Tempo-derived values of one block. */
struct BlockTempo
{
    float bpm = 120.0f;
    float msPerBeat = 500.0f;
    float beatsPerSecond = 2.0f;
    float delayMs = 400.0f;
    float lfo1Rate = 0.5f, lfo2Rate = 0.5f;
    float lfo1Beats = 1.0f, lfo2Beats = 1.0f;
    float lfoBeatPos = 0.0f;
    float storyPosBeats = 0.0f, storyLengthBeats = 8.0f;
    bool storyPositionValid = false; // storyPosition is to be published
    float revPosBeats = 0.0f, revLengthBeats = 1.0f;
};

/** Derives the block's tempo and synced values and advances the running positions by n samples. */
BlockTempo computeBlockTempo (const RawParameters& raw, const TransportInfo& transport, BeatPositions& positions, int n, double sampleRate, bool storyPlaying, int storyBars) noexcept;

/** Per-block inputs of the EngineParams fill besides the parameters. */
struct BlockContext
{
    BlockTempo tempo;
    bool sidechainActive = false;
    float sidechainBands[4] {};
    float heldNoteLevel[12] {};
    float freezePadLevel[6] {};
    bool storyActive = false;
    int keyRoot = 0;
    int scaleIndex = 0;
};

/** Fills the engine parameter block from the raw parameter values and the block's context.
    Missing parameters give the layout's defaults (or the fallbacks the audio callback names). */
void fillEngineParams (EngineParams& p, const RawParameters& raw, const BlockContext& context) noexcept;

/** Four-band envelope analysis of the sidechain (bands split at 150, 800 and 4000 Hz). */
class SidechainAnalyser
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Runs the mean of the channels through the band split for n samples; non-finite means count as 0. */
    void process (const float* const* channels, int numChannels, int n) noexcept;

    /** clamp (2 x envelope, 0, 1) of band b. */
    float band (int b) const noexcept;

private:
    float c150 = 1.0f, c800 = 1.0f, c4000 = 1.0f;
    float attack = 1.0f, release = 0.01f;
    float l1 = 0.0f, l2 = 0.0f, l3 = 0.0f;
    float env[4] {};
};

/** Tail length: 30 s while frozen, else from the delay and the feedback. */
double computeTailSeconds (const std::atomic<float>* freeze, const std::atomic<float>* time, const std::atomic<float>* feedback, float currentDelayMs) noexcept;

} // namespace vesk
