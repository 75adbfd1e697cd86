#include "ProcessorParameters.h"

#include "ParameterLayout.h"
#include "model/ParameterIds.h"
#include "model/ParameterLookup.h"

#include <cmath>

namespace vesk
{

namespace
{
using Ptr = RawParameters::Ptr;

Ptr take (juce::AudioProcessorValueTreeState& tree, ParamId id)
{
    return findRawValue (tree, id);
}

float readOr (const std::atomic<float>* p, float fallback) noexcept
{
    return RawParameters::read (p, fallback);
}

double wrapPositive (double p, double length) noexcept
{
    if (! (length > 0.0))
        return 0.0;

    auto r = std::fmod (p, length);

    if (r < 0.0)
        r += length;

    return std::isfinite (r) ? r : 0.0;
}
} // namespace

void RawParameters::takeFirstGroup (juce::AudioProcessorValueTreeState& tree)
{
    mix = take (tree, ParamId::mix);
    time = take (tree, ParamId::time);
    tilt = take (tree, ParamId::tilt);
    curve = take (tree, ParamId::curve);
    spread = take (tree, ParamId::spread);
    lrAmt = take (tree, ParamId::lrAmt);
    dlyShift = take (tree, ParamId::dlyShift);
    panDepth = take (tree, ParamId::panDepth);
    lvlAmt = take (tree, ParamId::lvlAmt);
    fbAmt = take (tree, ParamId::fbAmt);
    shimAmt = take (tree, ParamId::shimAmt);
    modAmt = take (tree, ParamId::modAmt);
    speedAmt = take (tree, ParamId::speedAmt);
    speedRange = take (tree, ParamId::speedRange);
    speedRangeSync = take (tree, ParamId::speedRangeSync);
    speedRangeDiv = take (tree, ParamId::speedRangeDiv);
    speedMode = take (tree, ParamId::speedMode);
    speedGears = take (tree, ParamId::speedGears);
    speedPhysics = take (tree, ParamId::speedPhysics);
    envTarget = take (tree, ParamId::envTarget);
    feedback = take (tree, ParamId::feedback);
    freeze = take (tree, ParamId::freeze);
    shimmer = take (tree, ParamId::shimmer);
    shimSemis = take (tree, ParamId::shimSemis);
    shimFine = take (tree, ParamId::shimFine);
    formant = take (tree, ParamId::formant);
    width = take (tree, ParamId::width);
    duck = take (tree, ParamId::duck);
    throwAmt = take (tree, ParamId::throwAmt);
    motion = take (tree, ParamId::motion);
    drive = take (tree, ParamId::drive);
    diffuse = take (tree, ParamId::diffuse);
    diffMotion = take (tree, ParamId::diffMotion);
    drift = take (tree, ParamId::drift);
    morph = take (tree, ParamId::morph);
    morphFb = take (tree, ParamId::morphFb);
    morphPan = take (tree, ParamId::morphPan);
    morphLvl = take (tree, ParamId::morphLvl);
    morphShim = take (tree, ParamId::morphShim);
    morphMod = take (tree, ParamId::morphMod);
    morphLr = take (tree, ParamId::morphLr);
    morphWidth = take (tree, ParamId::morphWidth);
    morphSpeed = take (tree, ParamId::morphSpeed);
    glide = take (tree, ParamId::glide);
    lfoRate = take (tree, ParamId::lfoRate);
    lfoShape = take (tree, ParamId::lfoShape);
    lfoSync = take (tree, ParamId::lfoSync);
    lfoDiv = take (tree, ParamId::lfoDiv);
    lfo2Rate = take (tree, ParamId::lfo2Rate);
    lfo2Shape = take (tree, ParamId::lfo2Shape);
    lfo2Sync = take (tree, ParamId::lfo2Sync);
    lfo2Div = take (tree, ParamId::lfo2Div);
    lfo1Slew = take (tree, ParamId::lfo1Slew);
    lfo2Slew = take (tree, ParamId::lfo2Slew);
    lfo1Amt = take (tree, ParamId::lfo1Amt);
    lfo2Amt = take (tree, ParamId::lfo2Amt);
    envAmt = take (tree, ParamId::envAmt);

    for (size_t i = 0; i < modParameterIds.size(); ++i)
        modMatrix[i] = take (tree, modParameterIds[i]);
}

void RawParameters::takeSecondGroup (juce::AudioProcessorValueTreeState& tree)
{
    sync = take (tree, ParamId::sync);
    division = take (tree, ParamId::division);
    keylock = take (tree, ParamId::keylock);
    keyreach = take (tree, ParamId::keyreach);
    keyglide = take (tree, ParamId::keyglide);
    scale = take (tree, ParamId::scale);
    keyRoot = take (tree, ParamId::keyRoot);
    keyAuto = take (tree, ParamId::keyAuto);
    keyMidi = take (tree, ParamId::keyMidi);
    tailplay = take (tree, ParamId::tailplay);
    osmode = take (tree, ParamId::osmode);
    locut = take (tree, ParamId::locut);
    hicut = take (tree, ParamId::hicut);
    output = take (tree, ParamId::output);
    wetGain = take (tree, ParamId::wetGain);
    limit = take (tree, ParamId::limit);
    clipmode = take (tree, ParamId::clipmode);
    bypass = take (tree, ParamId::bypass);
    latmode = take (tree, ParamId::latmode);
    fftSize = take (tree, ParamId::fftSize);
    resetOnStop = take (tree, ParamId::resetOnStop);
    monofreq = take (tree, ParamId::monofreq);
    shuffler = take (tree, ParamId::shuffler);
    stereomode = take (tree, ParamId::stereomode);
    stereomorph = take (tree, ParamId::stereomorph);
    monoguard = take (tree, ParamId::monoguard);
    transwidth = take (tree, ParamId::transwidth);
    revmix = take (tree, ParamId::revmix);
    revmode = take (tree, ParamId::revmode);
    revlen = take (tree, ParamId::revlen);
    revsrc = take (tree, ParamId::revsrc);
    revlaw = take (tree, ParamId::revlaw);
    revanchor = take (tree, ParamId::revanchor);
    revsplit = take (tree, ParamId::revsplit);
    revside = take (tree, ParamId::revside);
    xoverFreq = take (tree, ParamId::xoverFreq);

    for (int band = 0; band < 3; ++band)
    {
        const auto& ids = eqBandIds[(size_t) band];
        eqFreq[band] = take (tree, ids.freq);
        eqGain[band] = take (tree, ids.gain);
        eqType[band] = take (tree, ids.type);
        eqSlope[band] = take (tree, ids.slope);
        eqDyn[band] = take (tree, ids.dyn);
    }

    eqPhase = take (tree, ParamId::eqPhase);
}

float divisionBeats (float index) noexcept
{
    static constexpr float beats[] = { 0.25f, 1.0f / 3.0f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f };
    return beats[choiceIndex (index, 0, 8)];
}

BlockTempo computeBlockTempo (const RawParameters& raw, const TransportInfo& transport, BeatPositions& positions, int n, double sampleRate, bool storyPlaying, int storyBars) noexcept
{
    BlockTempo t;

    const double bpm = (transport.hasTempo && std::isfinite (transport.bpm)) ? transport.bpm : 120.0;
    const double msPerBeat = 60000.0 / juce::jmax (bpm, 20.0);
    const double beatsPerSecond = bpm / 60.0;
    const double rate = juce::jmax (sampleRate, 1.0);
    const double blockBeats = (double) juce::jmax (0, n) / rate * beatsPerSecond;
    const bool hostPpq = transport.isPlaying && transport.hasPpq && std::isfinite (transport.ppq);

    t.bpm = (float) bpm;
    t.msPerBeat = (float) msPerBeat;
    t.beatsPerSecond = (float) beatsPerSecond;

    if (RawParameters::on (raw.sync))
        t.delayMs = (float) juce::jlimit (1.0, 4000.0, divisionBeats (readOr (raw.division, 4.0f)) * msPerBeat);
    else
        t.delayMs = readOr (raw.time, 400.0f);

    const bool lfo1Synced = RawParameters::on (raw.lfoSync);
    const bool lfo2Synced = RawParameters::on (raw.lfo2Sync);

    auto syncedRate = [msPerBeat] (float beats)
    { return (float) juce::jlimit (0.01, 20.0, 1000.0 / juce::jmax ((double) beats * msPerBeat, 1.0)); };

    if (lfo1Synced)
    {
        t.lfo1Beats = divisionBeats (readOr (raw.lfoDiv, 4.0f));
        t.lfo1Rate = syncedRate (t.lfo1Beats);
    }
    else
    {
        t.lfo1Beats = 1.0f;
        t.lfo1Rate = readOr (raw.lfoRate, 0.5f);
    }

    if (lfo2Synced)
    {
        t.lfo2Beats = divisionBeats (readOr (raw.lfo2Div, 4.0f));
        t.lfo2Rate = syncedRate (t.lfo2Beats);
    }
    else
    {
        t.lfo2Beats = 1.0f;
        t.lfo2Rate = readOr (raw.lfo2Rate, 0.5f);
    }

    const bool gearedLoop = readOr (raw.speedGears, 0.0f) > 0.5f && RawParameters::on (raw.speedRangeSync)
                            && (raw.speedMode == nullptr || readOr (raw.speedMode, 0.0f) < 0.5f);

    if (lfo1Synced || lfo2Synced || gearedLoop)
    {
        const double p = hostPpq ? transport.ppq : positions.lfo;
        positions.lfo = blockBeats + p;
        t.lfoBeatPos = (float) wrapPositive (p, 12.0);
    }

    t.storyLengthBeats = 4.0f * (float) juce::jlimit (1, 8, storyBars);

    if (storyPlaying)
    {
        const double p = hostPpq ? transport.ppq : positions.story;
        positions.story = blockBeats + p;
        t.storyPosBeats = (float) wrapPositive (p, t.storyLengthBeats);
        t.storyPositionValid = true;
    }

    static constexpr float revLengths[] = { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f };
    t.revLengthBeats = revLengths[raw.revlen != nullptr ? choiceIndex (readOr (raw.revlen, 2.0f), 0, 4) : 2];

    {
        const double p = hostPpq ? transport.ppq : positions.reverse;
        positions.reverse = blockBeats + p;
        t.revPosBeats = (float) wrapPositive (p, 2.0 * t.revLengthBeats);
    }

    return t;
}

void fillEngineParams (EngineParams& p, const RawParameters& r, const BlockContext& c) noexcept
{
    const auto& t = c.tempo;

    p.mix = readOr (r.mix, 0.5f);
    p.wetGain = gainFromDb (readOr (r.wetGain, 0.0f));
    p.delayMs = t.delayMs;
    p.tilt = readOr (r.tilt, 0.0f);
    p.curve = readOr (r.curve, 1.0f);
    p.feedback = readOr (r.feedback, 0.0f);
    p.freeze = RawParameters::on (r.freeze) ? 1 : 0;
    p.shimmer = readOr (r.shimmer, 0.0f);
    p.shimmerRatio = std::pow (2.0f, (readOr (r.shimSemis, 0.0f) + readOr (r.shimFine, 0.0f) / 100.0f) / 12.0f);
    p.formantRatio = std::pow (2.0f, readOr (r.formant, 0.0f) / 12.0f);
    p.width = readOr (r.width, 1.0f);
    p.spread = readOr (r.spread, 0.0f);

    static constexpr float stereoMorphAmounts[] = { 0.0f, 0.35f, 0.7f, 1.0f };
    static constexpr float monoGuardAmounts[] = { 0.0f, 0.4f, 0.7f, 1.0f };
    static constexpr float transWidthAmounts[] = { 0.0f, 0.5f, 0.75f, 1.0f };
    p.stereoMorph = stereoMorphAmounts[choiceIndex (readOr (r.stereomorph, 0.0f), 0, 3)];
    p.monoGuard = monoGuardAmounts[choiceIndex (readOr (r.monoguard, 0.0f), 0, 3)];
    p.transWidth = transWidthAmounts[choiceIndex (readOr (r.transwidth, 0.0f), 0, 3)];

    p.lrAmt = readOr (r.lrAmt, 1.0f);
    p.dlyShift = readOr (r.dlyShift, 0.0f);
    p.panDepth = readOr (r.panDepth, 1.0f);
    p.lvlAmt = readOr (r.lvlAmt, 1.0f);
    p.fbAmt = readOr (r.fbAmt, 1.0f);
    p.shimAmt = readOr (r.shimAmt, 1.0f);
    p.modAmt = readOr (r.modAmt, 1.0f);
    p.speedAmt = readOr (r.speedAmt, 1.0f);
    p.duck = readOr (r.duck, 0.0f);

    p.sidechainActive = c.sidechainActive ? 1 : 0;
    p.sidechainBand0 = c.sidechainActive ? c.sidechainBands[0] : 0.0f;
    p.sidechainBand1 = c.sidechainActive ? c.sidechainBands[1] : 0.0f;
    p.sidechainBand2 = c.sidechainActive ? c.sidechainBands[2] : 0.0f;
    p.sidechainBand3 = c.sidechainActive ? c.sidechainBands[3] : 0.0f;

    p.throwAmt = readOr (r.throwAmt, 0.0f);
    p.motion = readOr (r.motion, 0.0f);
    p.drive = readOr (r.drive, 0.0f);
    p.diffuse = readOr (r.diffuse, 0.0f);
    p.diffMotion = readOr (r.diffMotion, 0.35f);
    p.drift = readOr (r.drift, 0.0f);
    p.morph = readOr (r.morph, 0.0f);

    p.lfo1Rate = t.lfo1Rate;
    p.lfo2Rate = t.lfo2Rate;
    p.lfo1Shape = (int32_t) std::lround (readOr (r.lfoShape, 0.0f));
    p.lfo2Shape = (int32_t) std::lround (readOr (r.lfo2Shape, 0.0f));
    p.lfo1Slew = readOr (r.lfo1Slew, 0.0f);
    p.lfo2Slew = readOr (r.lfo2Slew, 0.0f);
    p.lfo1Amt = readOr (r.lfo1Amt, 1.0f);
    p.lfo2Amt = readOr (r.lfo2Amt, 1.0f);
    p.envAmt = readOr (r.envAmt, 1.0f);

    for (int i = 0; i < 21; ++i)
        p.modMatrix[i] = readOr (r.modMatrix[i], 0.0f);

    p.lfo1Sync = RawParameters::on (r.lfoSync) ? 1 : 0;
    p.lfo2Sync = RawParameters::on (r.lfo2Sync) ? 1 : 0;
    p.lfo1Beats = t.lfo1Beats;
    p.lfo2Beats = t.lfo2Beats;
    p.lfoBeatPos = t.lfoBeatPos;

    p.keyLock = readOr (r.keylock, 0.0f);
    p.keyGlide = readOr (r.keyglide, 0.0f);
    p.tailPlay = readOr (r.tailplay, 0.0f);

    for (int i = 0; i < 12; ++i)
        p.heldNoteLevel[i] = c.heldNoteLevel[i];

    for (int i = 0; i < 6; ++i)
        p.freezePadLevel[i] = c.freezePadLevel[i];

    p.storyActive = c.storyActive ? 1 : 0;
    p.storyPosBeats = t.storyPosBeats;
    p.storyLengthBeats = t.storyLengthBeats;
    p.beatsPerSecond = t.beatsPerSecond;
    p.revBeatsPerSecond = t.beatsPerSecond;
    p.keyRoot = c.keyRoot;
    p.scaleIndex = c.scaleIndex;

    p.loCutHz = readOr (r.locut, 20.0f);
    p.hiCutHz = readOr (r.hicut, 20000.0f);

    static constexpr float defaultEqFreq[] = { 150.0f, 1000.0f, 6000.0f };

    for (int b = 0; b < 3; ++b)
    {
        p.eqFreq[b] = readOr (r.eqFreq[b], defaultEqFreq[b]);
        p.eqGainDb[b] = readOr (r.eqGain[b], 0.0f);
        p.eqType[b] = (int32_t) std::lround (readOr (r.eqType[b], 0.0f));
        p.eqSlope[b] = readOr (r.eqSlope[b], 0.5f);
        p.eqDynDb[b] = readOr (r.eqDyn[b], 0.0f);
    }

    p.revMode = choiceIndex (readOr (r.revmode, 0.0f), 0, 1);
    p.revSource = choiceIndex (readOr (r.revsrc, 0.0f), 0, 1);
    p.revLaw = choiceIndex (readOr (r.revlaw, 0.0f), 0, 1);
    p.revAnchor = choiceIndex (readOr (r.revanchor, 0.0f), 0, 1);
    p.revMix = readOr (r.revmix, 0.0f);
    p.revPosBeats = t.revPosBeats;
    p.revLengthBeats = t.revLengthBeats;

    if (RawParameters::on (r.speedRangeSync))
    {
        const float beats = divisionBeats (readOr (r.speedRangeDiv, 6.0f));
        p.speedRangeMs = juce::jlimit (10.0f, 4000.0f, beats * t.msPerBeat);
        p.speedSync = 1;
        p.speedDivBeats = beats;
    }
    else
    {
        p.speedRangeMs = readOr (r.speedRange, 500.0f);
        p.speedSync = 0;
        p.speedDivBeats = 0.5f;
    }

    p.speedMode = choiceIndex (readOr (r.speedMode, 0.0f), 0, 1);
    p.speedGears = choiceIndex (readOr (r.speedGears, 0.0f), 0, 3);
    p.speedPhysics = readOr (r.speedPhysics, 1.0f);
}

//==============================================================================
void SidechainAnalyser::prepare (double sampleRate) noexcept
{
    const double sr = juce::jmax (sampleRate, 1.0);
    const double twoPi = juce::MathConstants<double>::twoPi;
    c150 = (float) (1.0 - std::exp (-twoPi * 150.0 / sr));
    c800 = (float) (1.0 - std::exp (-twoPi * 800.0 / sr));
    c4000 = (float) (1.0 - std::exp (-twoPi * 4000.0 / sr));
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

    return juce::jlimit (0.0f, 1.0f, 2.0f * env[b]);
}

//==============================================================================
double computeTailSeconds (const std::atomic<float>* freeze, const std::atomic<float>* time, const std::atomic<float>* feedback, float currentDelayMs) noexcept
{
    if (RawParameters::on (freeze))
        return 30.0;

    const double delayMs = juce::jmax ((double) readOr (time, 0.0f), (double) currentDelayMs);
    const double d = juce::jlimit (0.001, 4.0, std::isfinite (delayMs) ? delayMs / 1000.0 : 0.001);

    if (feedback != nullptr)
    {
        const double f = juce::jlimit (0.0, 0.95, (double) readOr (feedback, 0.0f));

        if (f >= 0.01)
        {
            const double t = d * std::log (0.001) / std::log (f);
            return d > t ? d : juce::jmin (t, 30.0);
        }
    }

    return juce::jmax (d, 0.5);
}

} // namespace vesk
