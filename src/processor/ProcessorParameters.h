#pragma once

#include "ParameterValues.h"
#include "dsp/Decibels.h"
#include "engine/EngineParams.h"
#include "model/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace vesk
{

/** The parameter tree's atomic plain values that the processor reads on the audio thread and in its
    timer: one pointer for each row of model/ParameterIds.def, taken once (bind), so that a read is a
    plain pointer read. A parameter the tree does not hold (a test's tree) points at its default. */
class RawParameters
{
public:
    using Ptr = std::atomic<float>*;

    /** Every pointer at its parameter's default until bind. */
    RawParameters() noexcept;

    /** Takes every parameter's pointer from the tree. */
    void bind (const juce::AudioProcessorValueTreeState& tree);

    Ptr pointer (ParamId id) const noexcept { return pointers[(size_t) hostIndex (id)]; }
    /** For a test: a pointer of its own. */
    Ptr& pointer (ParamId id) noexcept { return pointers[(size_t) hostIndex (id)]; }

    /** False when the pointer is at the parameter's default, the tree holding no such parameter. */
    bool has (ParamId id) const noexcept { return pointer (id) != &defaults[(size_t) hostIndex (id)]; }

    float read (ParamId id) const noexcept { return pointer (id)->load (std::memory_order_relaxed); }

    /** True when the value is above 0.5. */
    bool on (ParamId id) const noexcept { return read (id) > 0.5f; }

private:
    std::array<Ptr, numParameterIds> pointers;
    std::array<std::atomic<float>, numParameterIds> defaults;

    JUCE_DECLARE_NON_COPYABLE (RawParameters)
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

/** std::fmod (p, length) bit for bit, without its cost for a finite p > 0 and a finite length > 0 (the
    remainder is exact, so one fused multiply-add finds it once the whole quotient is known). */
double beatRemainder (double p, double length) noexcept;

/** Derives the block's tempo and synced values and advances the running positions by n samples. */
BlockTempo computeBlockTempo (const RawParameters& raw, const TransportInfo& transport, BeatPositions& positions, int n, double sampleRate, bool storyPlaying, int storyBars) noexcept;

/** The part of a block's tempo that only the parameters, the host's tempo and the story's length decide. */
struct BlockTempoSettings
{
    BlockTempo tempo; // every value but the running positions
    double beatsPerSecond = 2.0;
    bool lfoPositionRuns = false; // a synced LFO or the geared Speed loop reads the LFO position
};

/** computeBlockTempo in two steps: the settings, then the positions of one block of n samples. */
BlockTempoSettings computeTempoSettings (const RawParameters& raw, const TransportInfo& transport, int storyBars) noexcept;
BlockTempo advanceBlockTempo (const BlockTempoSettings& settings, const TransportInfo& transport, BeatPositions& positions, int n, double sampleRate, bool storyPlaying) noexcept;

/** The tempo settings of the audio callback, worked out again only when a parameter, the host's tempo
    or the story's length changed. The caller passes the parameter tree's change count, read before the
    raw values are. Audio thread; no allocation. */
class BlockTempoCache
{
public:
    const BlockTempoSettings& settingsFor (const RawParameters& raw, const TransportInfo& transport, int storyBars, uint32_t parameterChanges) noexcept;

    /** The next call works them out again. */
    void invalidate() noexcept { filled = false; }

private:
    BlockTempoSettings settings;
    double filledBpm = 0.0;
    uint32_t filledChanges = 0;
    int filledStoryBars = 0;
    bool filled = false;
};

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
    Missing parameters give their defaults (model/ParameterIds.def). */
void fillEngineParams (EngineParams& p, const RawParameters& raw, const BlockContext& context) noexcept;

/** Whether two blocks' contexts fill the same engine parameters but for the running beat positions
    (every value compared bit for bit, so a NaN equals itself). */
bool fillsTheSame (const BlockContext& a, const BlockContext& b) noexcept;

/** Takes the running beat positions of a block's context into p, as fillEngineParams does. */
void takeBlockPositions (EngineParams& p, const BlockContext& context) noexcept;

/** The engine parameter block of the audio callback, filled again only when a parameter or the block's
    context changed since the last fill; otherwise only the running beat positions are taken. The caller
    passes the parameter tree's change count (raised after every change of a raw value), read before the
    raw values are. Audio thread; no allocation. */
class EngineParamsCache
{
public:
    EngineParamsCache() noexcept;

    /** The block for this context. */
    EngineParams& update (const RawParameters& raw, const BlockContext& context, uint32_t parameterChanges) noexcept;

    /** The next update fills the block again. */
    void invalidate() noexcept { filled = false; }

    /** How many times the block was filled (for tests and benches). */
    uint32_t getFillCount() const noexcept { return fillCount; }

    /** Names the block's settings (every byte but the running beat positions, as update left them):
        nonzero once filled, and new with every fill. */
    uint64_t getSettingsSerial() const noexcept { return fillSerial; }

private:
    EngineParams params;
    BlockContext filledContext;
    uint32_t filledChanges = 0, fillCount = 0;
    uint64_t fillSerial = 0;
    bool filled = false;
};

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

/** Tail length: 30 s while frozen, else from the delay and the feedback; a null pointer counts as
    off, no delay and no feedback. */
double computeTailSeconds (const std::atomic<float>* freeze, const std::atomic<float>* time, const std::atomic<float>* feedback, float currentDelayMs) noexcept;

} // namespace vesk
