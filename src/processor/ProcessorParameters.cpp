/*
 * Turns the parameter tree's raw atomic values into the engine's per-block parameter block on the
 * audio thread. RawParameters holds one pointer per parameter, aimed at its own default atomic
 * until bind points it into the tree. computeTempoSettings derives the tempo-dependent values,
 * advanceBlockTempo moves the running beat positions on by each block, and fillEngineParams fills
 * EngineParams from the raw values plus a BlockContext. BlockTempoCache and EngineParamsCache skip
 * that work while the tree's change count and their other inputs are unchanged; the latter then
 * copies only the three running positions. SidechainAnalyser splits the sidechain's channel mean
 * into four enveloped bands, and computeTailSeconds estimates the tail length.
 */
#include "ProcessorParameters.h"

#include "EngineFieldSources.h"
#include "ParameterLayout.h"
#include "model/ModParameterIds.h"
#include "model/ParameterIds.h"
#include "model/ParameterLookup.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace vesk
{

namespace
{
/** The value behind p, or fallback when p is null. */
float readOr (const std::atomic<float>* p, float fallback) noexcept
{
    return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
}

// Wraps p into [0, length): a length that is not above zero (NaN included) gives 0, a negative
// remainder is shifted up by one length (p = -1, length 12: fmod gives -1, then 11), and a
// non-finite result, as from an infinite p, becomes 0.
double wrapPositive (double p, double length) noexcept
{
    if (! (length > 0.0))
        return 0.0;

    auto r = beatRemainder (p, length);

    if (r < 0.0)
        r += length;

    return std::isfinite (r) ? r : 0.0;
}

/** One value of a parameter as a field's element reads it. */
template <engineSource::Read how, typename T, typename Range>
T readElement (const RawParameters& raw, ParamId id, Range range) noexcept
{
    // The branch is chosen at compile time: a plain value, a switch that becomes 1 when above 0.5
    // and 0 otherwise, or choiceIndex of the value between the range's lo and hi.
    if constexpr (how == engineSource::Read::value)
    {
        static_assert (std::is_same_v<T, float>, "a parameter's plain value fills a float field");
        return raw.read (id);
    }
    else if constexpr (how == engineSource::Read::on)
    {
        static_assert (std::is_same_v<T, uint8_t>, "a switch fills a flag");
        return raw.on (id) ? 1 : 0;
    }
    else
    {
        static_assert (std::is_same_v<Range, engineRange::Whole>, "a choice fills a field with a whole range");
        return choiceIndex (raw.read (id), range.lo, range.hi);
    }
}

/** A field from the parameters of its row in engine/EngineFields.def. */
template <typename T, typename Range>
void fillField (T&, const RawParameters&, Range, engineSource::Computed) noexcept
{
}

// A scalar field fed by one parameter; Computed fields resolve to the empty overload above and are
// set later in fillEngineParams.
template <typename T, typename Range, engineSource::Read how, size_t count>
void fillField (T& field, const RawParameters& raw, Range range, const engineSource::Parameters<how, count>& source) noexcept
{
    static_assert (count == 1, "a field of one element takes one parameter");
    field = readElement<how, T> (raw, source.ids[0], range);
}

// Element i takes source.ids[i], so the row must list exactly as many ids as the array has
// elements, or the build fails.
template <typename T, size_t n, typename Range, engineSource::Read how, size_t count>
void fillField (T (&field)[n], const RawParameters& raw, Range range, const engineSource::Parameters<how, count>& source) noexcept
{
    static_assert (count == n, "an array field takes one parameter for each element");

    for (size_t i = 0; i < count; ++i)
        field[i] = readElement<how, T> (raw, source.ids[i], range);
}
} // namespace

double beatRemainder (double p, double length) noexcept
{
    const double q = p / length;

    // Only a finite p > 0 and length > 0 with a quotient below 2^52 take the fast path; zero,
    // negative, NaN, infinite or huge-quotient inputs go to std::fmod itself.
    if (! (p > 0.0 && length > 0.0 && q < 4503599627370496.0 && std::isfinite (length))) // 2^52: k stays exact; -0 keeps its sign
        return std::fmod (p, length);

    // k is exact here and the fma computes p - k x length with one rounding: p = 10, length = 4
    // gives q = 2.5, k = 2, r = 2.
    const double k = std::floor (q);
    const double r = std::fma (-k, length, p);

    // The division may round q across a whole number, leaving r one length out of [0, length); one
    // step of k puts it back.
    if (r < 0.0)
        return std::fma (-(k - 1.0), length, p);

    if (r >= length)
        return std::fma (-(k + 1.0), length, p);

    return r;
}

// Each row's default atomic receives its plain default and the pointer aims at it, so reads work
// before bind.
RawParameters::RawParameters() noexcept
{
    for (const auto& row : parameterIdRows)
    {
        auto& fallback = defaults[(size_t) hostIndex (row.id)];
        fallback.store (defaultPlainValue (row.id), std::memory_order_relaxed);
        pointer (row.id) = &fallback;
    }
}

// A parameter the tree lacks keeps pointing at its own default, which is what has() tests; each
// call re-aims every pointer.
void RawParameters::bind (const juce::AudioProcessorValueTreeState& tree)
{
    for (const auto& row : parameterIdRows)
    {
        auto* p = findRawValue (tree, row.id);
        pointer (row.id) = p != nullptr ? p : &defaults[(size_t) hostIndex (row.id)];
    }
}

float divisionBeats (float index) noexcept
{
    static constexpr float beats[] = { 0.25f, 1.0f / 3.0f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f };
    // Index 4 gives 1 beat, index 1 a third of a beat, index 8 four beats.
    return beats[choiceIndex (index, 0, 8)];
}

BlockTempoSettings computeTempoSettings (const RawParameters& raw, const TransportInfo& transport, int storyBars) noexcept
{
    BlockTempoSettings s;
    auto& t = s.tempo;

    // A missing or non-finite host tempo becomes 120 bpm; msPerBeat uses at least 20 bpm (so at
    // most 3000 ms per beat), while bpm and beatsPerSecond keep the host's value.
    const double bpm = (transport.hasTempo && std::isfinite (transport.bpm)) ? transport.bpm : 120.0;
    const double msPerBeat = 60000.0 / juce::jmax (bpm, 20.0);
    s.beatsPerSecond = bpm / 60.0;

    t.bpm = (float) bpm;
    t.msPerBeat = (float) msPerBeat;
    t.beatsPerSecond = (float) s.beatsPerSecond;

    // Synced, the delay is the division's beats times msPerBeat, clamped to 1..4000 ms: at 120
    // bpm, index 6 (2 beats) gives 1000 ms; unsynced, the time parameter is taken as it is.
    if (raw.on (ParamId::sync))
        t.delayMs = (float) juce::jlimit (1.0, 4000.0, divisionBeats (raw.read (ParamId::division)) * msPerBeat);
    else
        t.delayMs = raw.read (ParamId::time);

    const bool lfo1Synced = raw.on (ParamId::lfoSync);
    const bool lfo2Synced = raw.on (ParamId::lfo2Sync);

    // One cycle per beats: 1000 / (beats x msPerBeat) Hz, the period floored at 1 ms and the rate
    // clamped to 0.01..20 Hz; at 120 bpm one beat gives 2 Hz.
    auto syncedRate = [msPerBeat] (float beats)
    { return (float) juce::jlimit (0.01, 20.0, 1000.0 / juce::jmax ((double) beats * msPerBeat, 1.0)); };

    if (lfo1Synced)
    {
        t.lfo1Beats = divisionBeats (raw.read (ParamId::lfoDiv));
        t.lfo1Rate = syncedRate (t.lfo1Beats);
    }
    else
    {
        t.lfo1Beats = 1.0f;
        t.lfo1Rate = raw.read (ParamId::lfoRate);
    }

    if (lfo2Synced)
    {
        t.lfo2Beats = divisionBeats (raw.read (ParamId::lfo2Div));
        t.lfo2Rate = syncedRate (t.lfo2Beats);
    }
    else
    {
        t.lfo2Beats = 1.0f;
        t.lfo2Rate = raw.read (ParamId::lfo2Rate);
    }

    // The LFO position is advanced only for its readers: a synced LFO, or Speed with gears and
    // synced range while speedMode is below 0.5.
    const bool gearedLoop = raw.on (ParamId::speedGears) && raw.on (ParamId::speedRangeSync)
                            && raw.read (ParamId::speedMode) < 0.5f;
    s.lfoPositionRuns = lfo1Synced || lfo2Synced || gearedLoop;

    // storyBars is clamped to 1..8 at four beats a bar: 3 bars give 12 beats.
    t.storyLengthBeats = 4.0f * (float) juce::jlimit (1, 8, storyBars);

    static constexpr float revLengths[] = { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f };
    t.revLengthBeats = revLengths[choiceIndex (raw.read (ParamId::revlen), 0, 4)];
    return s;
}

BlockTempo advanceBlockTempo (const BlockTempoSettings& settings, const TransportInfo& transport, BeatPositions& positions, int n, double sampleRate, bool storyPlaying) noexcept
{
    BlockTempo t = settings.tempo;

    const double rate = juce::jmax (sampleRate, 1.0);
    // Negative n counts as 0 and the rate as at least 1: 512 samples at 48 kHz and 2 beats per
    // second give about 0.0213 beats.
    const double blockBeats = (double) juce::jmax (0, n) / rate * settings.beatsPerSecond;
    // While the host plays with a finite ppq, ppq replaces each running position, so positions
    // follow the host's timeline and free-run otherwise.
    const bool hostPpq = transport.isPlaying && transport.hasPpq && std::isfinite (transport.ppq);

    // Each position is reported as it stood at the block's start and then advanced by blockBeats
    // for the next block; without lfoPositionRuns, lfoBeatPos keeps the settings' 0 and
    // positions.lfo stays put.
    if (settings.lfoPositionRuns)
    {
        const double p = hostPpq ? transport.ppq : positions.lfo;
        positions.lfo = blockBeats + p;
        // The LFO position wraps at 12 beats.
        t.lfoBeatPos = (float) wrapPositive (p, 12.0);
    }

    // When the story is not playing, storyPositionValid stays false and storyPosBeats stays 0.
    if (storyPlaying)
    {
        const double p = hostPpq ? transport.ppq : positions.story;
        positions.story = blockBeats + p;
        t.storyPosBeats = (float) wrapPositive (p, t.storyLengthBeats);
        t.storyPositionValid = true;
    }

    {
        const double p = hostPpq ? transport.ppq : positions.reverse;
        positions.reverse = blockBeats + p;
        // The reverse position always runs and wraps at twice the reverse length: 1 beat wraps at
        // 2.
        t.revPosBeats = (float) wrapPositive (p, 2.0 * t.revLengthBeats);
    }

    return t;
}

BlockTempo computeBlockTempo (const RawParameters& raw, const TransportInfo& transport, BeatPositions& positions, int n, double sampleRate, bool storyPlaying, int storyBars) noexcept
{
    return advanceBlockTempo (computeTempoSettings (raw, transport, storyBars), transport, positions, n, sampleRate, storyPlaying);
}

const BlockTempoSettings& BlockTempoCache::settingsFor (const RawParameters& raw, const TransportInfo& transport, int storyBars, uint32_t parameterChanges) noexcept
{
    const double bpm = transport.hasTempo ? transport.bpm : 120.0;

    // bpm is compared by its bits, so a NaN tempo that stays NaN matches itself rather than
    // forcing a refill every block; the returned reference is the cache's member, which a later
    // refill overwrites.
    if (! filled || parameterChanges != filledChanges || storyBars != filledStoryBars || std::memcmp (&bpm, &filledBpm, sizeof (double)) != 0)
    {
        settings = computeTempoSettings (raw, transport, storyBars);
        filledChanges = parameterChanges;
        filledStoryBars = storyBars;
        filledBpm = bpm;
        filled = true;
    }

    return settings;
}

// The X-macro expands one fillField call per row of engine/EngineFields.def; Computed rows expand
// to nothing and are set below.
void fillEngineParams (EngineParams& p, const RawParameters& r, const BlockContext& c) noexcept
{
    // The fields a parameter backs.
#define VESK_ENGINE_FIELD(type, name, count, initial, range, source) fillField (p.name, r, engineRange::range, engineSource::source);
#include "engine/EngineFields.def"
#undef VESK_ENGINE_FIELD

    // The computed ones.
    const auto& t = c.tempo;

    p.wetGain = gainFromDb (r.read (ParamId::wetGain));
    p.delayMs = t.delayMs;
    // Semitones plus fine/100 become the ratio 2^(s/12): 12 semitones give 2, 7 semitones about
    // 1.498.
    p.shimmerRatio = std::pow (2.0f, (r.read (ParamId::shimSemis) + r.read (ParamId::shimFine) / 100.0f) / 12.0f);
    p.formantRatio = std::pow (2.0f, r.read (ParamId::formant) / 12.0f);

    static constexpr float stereoMorphAmounts[] = { 0.0f, 0.35f, 0.7f, 1.0f };
    static constexpr float monoGuardAmounts[] = { 0.0f, 0.4f, 0.7f, 1.0f };
    static constexpr float transWidthAmounts[] = { 0.0f, 0.5f, 0.75f, 1.0f };
    // Each choice index is clamped to 0..3 before it selects its amount.
    p.stereoMorph = stereoMorphAmounts[choiceIndex (r.read (ParamId::stereomorph), 0, 3)];
    p.monoGuard = monoGuardAmounts[choiceIndex (r.read (ParamId::monoguard), 0, 3)];
    p.transWidth = transWidthAmounts[choiceIndex (r.read (ParamId::transwidth), 0, 3)];

    p.sidechainActive = c.sidechainActive ? 1 : 0;
    // The bands read 0 whenever the sidechain is inactive, whatever values the context carries.
    p.sidechainBand0 = c.sidechainActive ? c.sidechainBands[0] : 0.0f;
    p.sidechainBand1 = c.sidechainActive ? c.sidechainBands[1] : 0.0f;
    p.sidechainBand2 = c.sidechainActive ? c.sidechainBands[2] : 0.0f;
    p.sidechainBand3 = c.sidechainActive ? c.sidechainBands[3] : 0.0f;

    p.lfo1Rate = t.lfo1Rate;
    p.lfo2Rate = t.lfo2Rate;
    p.lfo1Beats = t.lfo1Beats;
    p.lfo2Beats = t.lfo2Beats;
    p.lfoBeatPos = t.lfoBeatPos;

    // The loops take their counts from EngineParams; the assert keeps the context's arrays the
    // same length so neither is read or written past its end.
    static_assert (std::extent_v<decltype (BlockContext::heldNoteLevel)> == std::extent_v<decltype (EngineParams::heldNoteLevel)>
                   && std::extent_v<decltype (BlockContext::freezePadLevel)> == std::extent_v<decltype (EngineParams::freezePadLevel)>);

    for (size_t i = 0; i < std::size (p.heldNoteLevel); ++i)
        p.heldNoteLevel[i] = c.heldNoteLevel[i];

    for (size_t i = 0; i < std::size (p.freezePadLevel); ++i)
        p.freezePadLevel[i] = c.freezePadLevel[i];

    p.storyActive = c.storyActive ? 1 : 0;
    p.storyPosBeats = t.storyPosBeats;
    p.storyLengthBeats = t.storyLengthBeats;
    p.beatsPerSecond = t.beatsPerSecond;
    p.revBeatsPerSecond = t.beatsPerSecond;
    p.keyRoot = c.keyRoot;
    p.scaleIndex = c.scaleIndex;

    p.revPosBeats = t.revPosBeats;
    p.revLengthBeats = t.revLengthBeats;

    if (r.on (ParamId::speedRangeSync))
    {
        const float beats = divisionBeats (r.read (ParamId::speedRangeDiv));
        // At 120 bpm, index 2 (half a beat) gives 250 ms, clamped to 10..4000 ms.
        p.speedRangeMs = juce::jlimit (10.0f, 4000.0f, beats * t.msPerBeat);
        p.speedSync = 1;
        p.speedDivBeats = beats;
    }
    else
    {
        p.speedRangeMs = r.read (ParamId::speedRange);
        p.speedSync = 0;
        p.speedDivBeats = 0.5f;
    }
}

namespace
{
bool sameBits (float a, float b) noexcept
{
    // Bitwise, so NaN equals NaN while 0 and -0 differ.
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** The block's default values with the padding after its one-byte flags zeroed, so that two blocks
    of the same settings are equal byte for byte (the engines compare them so). */
const EngineParams& zeroPaddedDefaultBlock() noexcept
{
    alignas (EngineParams) static unsigned char bytes[sizeof (EngineParams)] {};
    // Constructed in place over static, zero-initialised storage, built once on the first call and
    // never destroyed.
    static const EngineParams& block = *::new (bytes) EngineParams();
    return block;
}

/** Whether count 32-bit words at a and b are equal bit for bit: one pass that ORs their differences,
    which the compiler runs a vector at a time (no library call, no early exit). */
template <size_t count>
bool sameWords (const void* a, const void* b) noexcept
{
    uint32_t x[count], y[count];
    // memcpy into local word arrays reads the structs' bytes without casting them to uint32_t
    // pointers.
    std::memcpy (x, a, sizeof (x));
    std::memcpy (y, b, sizeof (y));
    uint32_t differ = 0;

    for (size_t i = 0; i < count; ++i)
        differ |= x[i] ^ y[i];

    return differ == 0;
}

/** The fields of two contexts from one to the end of another, bit for bit. */
template <size_t from, size_t to>
bool sameSpan (const BlockContext& a, const BlockContext& b) noexcept
{
    // Offsets on 4-byte boundaries and a nonempty span make it a whole number of words: bytes
    // 0..32 compare 8 words.
    static_assert (from % 4 == 0 && to % 4 == 0 && to > from);
    return sameWords<(to - from) / 4> (reinterpret_cast<const char*> (&a) + from, reinterpret_cast<const char*> (&b) + from);
}
} // namespace

bool fillsTheSame (const BlockContext& a, const BlockContext& b) noexcept
{
    // Every field but the running positions (lfoBeatPos, storyPosBeats, revPosBeats).
    static_assert (sizeof (BlockContext) == 160, "a new field of BlockContext is compared here");
    const auto& s = a.tempo;
    const auto& t = b.tempo;

    // The tempo's values from bpm to lfo2Beats follow each other without a gap, as do the sidechain
    // bands, held-note and freeze-pad levels: one compare each.
    constexpr size_t tempoFrom = offsetof (BlockContext, tempo) + offsetof (BlockTempo, bpm);
    constexpr size_t tempoTo = offsetof (BlockContext, tempo) + offsetof (BlockTempo, lfo2Beats) + sizeof (float);
    static_assert (offsetof (BlockTempo, lfo2Beats) == offsetof (BlockTempo, bpm) + 7 * sizeof (float));
    constexpr size_t levelsFrom = offsetof (BlockContext, sidechainBands);
    constexpr size_t levelsTo = offsetof (BlockContext, freezePadLevel) + sizeof (BlockContext::freezePadLevel);
    static_assert (offsetof (BlockContext, heldNoteLevel) == levelsFrom + sizeof (BlockContext::sidechainBands)
                   && offsetof (BlockContext, freezePadLevel) == offsetof (BlockContext, heldNoteLevel) + sizeof (BlockContext::heldNoteLevel));

    // The bools and the remaining scalars are compared field by field, not as bytes, so the
    // padding around them cannot make two equal contexts differ.
    return sameSpan<tempoFrom, tempoTo> (a, b) && sameSpan<levelsFrom, levelsTo> (a, b)
           && sameBits (s.storyLengthBeats, t.storyLengthBeats) && s.storyPositionValid == t.storyPositionValid
           && sameBits (s.revLengthBeats, t.revLengthBeats) && a.sidechainActive == b.sidechainActive
           && a.storyActive == b.storyActive && a.keyRoot == b.keyRoot && a.scaleIndex == b.scaleIndex;
}

EngineParamsCache::EngineParamsCache() noexcept
{
    // Even a block never filled starts from the zero-padded default, so its padding bytes are
    // zero.
    std::memcpy (&params, &zeroPaddedDefaultBlock(), sizeof (EngineParams));
}

void takeBlockPositions (EngineParams& p, const BlockContext& context) noexcept
{
    p.lfoBeatPos = context.tempo.lfoBeatPos;
    p.storyPosBeats = context.tempo.storyPosBeats;
    p.revPosBeats = context.tempo.revPosBeats;
}

EngineParams& EngineParamsCache::update (const RawParameters& raw, const BlockContext& context, uint32_t parameterChanges) noexcept
{
    // Any parameter change since the last fill refills even with an equal context; on a match only
    // the positions are copied, and fillSerial stays, so the serial still names these settings.
    if (filled && parameterChanges == filledChanges && fillsTheSame (context, filledContext))
    {
        takeBlockPositions (params, context);
        return params;
    }

    // Resetting to the zero-padded default before each fill makes padding, and any field
    // fillEngineParams leaves unset, equal between two fills of the same settings.
    std::memcpy (&params, &zeroPaddedDefaultBlock(), sizeof (EngineParams));
    fillEngineParams (params, raw, context);
    filledContext = context;
    filledChanges = parameterChanges;
    filled = true;
    ++fillCount;
    // The serial starts at 0, so the first fill makes it 1, nonzero.
    ++fillSerial;
    return params;
}

//==============================================================================
void SidechainAnalyser::prepare (double sampleRate) noexcept
{
    const double sr = juce::jmax (sampleRate, 1.0);
    const double twoPi = juce::MathConstants<double>::twoPi;
    // One-pole coefficients 1 - exp(-2 pi fc / sr): at 48 kHz the 150 Hz split gives about 0.0194;
    // a rate below 1 counts as 1.
    c150 = (float) (1.0 - std::exp (-twoPi * 150.0 / sr));
    c800 = (float) (1.0 - std::exp (-twoPi * 800.0 / sr));
    c4000 = (float) (1.0 - std::exp (-twoPi * 4000.0 / sr));
    // Attack and release follow time constants of 1 ms and 150 ms; reset then clears the filter
    // and envelope state.
    attack = (float) (1.0 - std::exp (-1.0 / (0.001 * sr)));
    release = (float) (1.0 - std::exp (-1.0 / (0.15 * sr)));
    reset();
}

void SidechainAnalyser::reset() noexcept
{
    l1 = l2 = l3 = 0.0f;

    for (auto& e : env)
        e = 0.0f;
}

void SidechainAnalyser::process (const float* const* channels, int numChannels, int n) noexcept
{
    // Nothing is processed and the state is kept; n of zero or less runs no samples either.
    if (numChannels <= 0 || channels == nullptr)
        return;

    const float scale = 1.0f / (float) numChannels;

    for (int j = 0; j < n; ++j)
    {
        float m = 0.0f;

        for (int c = 0; c < numChannels; ++c)
            m += channels[c][j];

        m *= scale;

        if (! std::isfinite (m))
            m = 0.0f;

        // Three one-pole low-passes of the same mean; rectified differences of neighbours give the
        // bands below 150, 150..800, 800..4000 and above 4000 Hz.
        l1 += (m - l1) * c150;
        l2 += (m - l2) * c800;
        l3 += (m - l3) * c4000;

        const float x[4] = { std::abs (l1), std::abs (l2 - l1), std::abs (l3 - l2), std::abs (m - l3) };

        for (int b = 0; b < 4; ++b)
            env[b] += (x[b] - env[b]) * (env[b] < x[b] ? attack : release);
    }
}

float SidechainAnalyser::band (int b) const noexcept
{
    if (b < 0 || b > 3)
        return 0.0f;

    // An envelope of 0.25 gives 0.5; from 0.5 up it gives 1.
    return juce::jlimit (0.0f, 1.0f, 2.0f * env[b]);
}

//==============================================================================
double computeTailSeconds (const std::atomic<float>* freeze, const std::atomic<float>* time, const std::atomic<float>* feedback, float currentDelayMs) noexcept
{
    if (freeze != nullptr && freeze->load (std::memory_order_relaxed) > 0.5f)
        return 30.0;

    // The larger of the time parameter and the current delay, as seconds clamped to 0.001..4; a
    // non-finite value becomes 1 ms.
    const double delayMs = juce::jmax ((double) readOr (time, 0.0f), (double) currentDelayMs);
    const double d = juce::jlimit (0.001, 4.0, std::isfinite (delayMs) ? delayMs / 1000.0 : 0.001);

    if (feedback != nullptr)
    {
        const double f = juce::jlimit (0.0, 0.95, (double) readOr (feedback, 0.0f));

        if (f >= 0.01)
        {
            // Each repeat scales by f, so reaching 0.001 (-60 dB) takes log(0.001) / log(f)
            // repeats: d = 0.5 s, f = 0.5 give about 9.97 repeats, 4.98 s, capped at 30 s and
            // never below one delay.
            const double t = d * std::log (0.001) / std::log (f);
            return d > t ? d : juce::jmin (t, 30.0);
        }
    }

    // No feedback pointer, or feedback under 0.01, gives one delay of at least 0.5 s.
    return juce::jmax (d, 0.5);
}

} // namespace vesk
