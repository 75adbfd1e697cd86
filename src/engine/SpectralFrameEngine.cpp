#include "SpectralFrameEngine.h"
#include "WideVectors.h"

#include "CutReverseTables.h"
#include "EqTables.h"
#include "KeyMaps.h"
#include "StereoTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

namespace vesk
{

namespace
{
/** The default parameter block: the value a non-finite field falls back to. */
const EngineParams& defaultParams() noexcept
{
    static const EngineParams defaults;
    return defaults;
}

inline float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

inline float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}

inline float onePole (double hopSeconds, double tau) noexcept
{
    return (float) (1.0 - std::exp (-hopSeconds / tau));
}

inline void moveToward (float& x, float target, float coef) noexcept
{
    x += (target - x) * coef;
}

/** Gain of the ducking law for a band level a (linear) and a duck amount. */
inline float duckLawGain (float a, float duck) noexcept
{
    const float level = 20.0f * std::log10 (std::max (a, 1.0e-6f)) + 34.0f;
    float k = 0.0f;

    if (level >= 7.0f)
        k = level;
    else if (level > -7.0f)
        k = (level + 7.0f) * (level + 7.0f) / 28.0f;

    return std::pow (10.0f, -duck * std::min (k, 15.0f) / 20.0f);
}
} // namespace

//==============================================================================
template <int Order>
SpectralFrameEngine<Order>::SpectralFrameEngine()
    : SpectralFrameEngine (SharedHopScratch<Order> {})
{
}

template <int Order>
SpectralFrameEngine<Order>::SpectralFrameEngine (SharedHopScratch<Order> shared)
    : scratchOwner (shared.block != nullptr ? std::move (shared.block) : std::make_shared<EngineHopScratch<Order>>()), scratch (*scratchOwner), fft (scratch.transform)
{
    keyRetune.reset();
    speedLaneLastMode = params.speedMode;
    cutStage.invalidateCache();
}

template <int Order>
std::unique_ptr<SpectralFrameEngine<Order>[]> SpectralFrameEngine<Order>::makeStereoPair()
{
    const SharedHopScratch<Order> shared { std::make_shared<EngineHopScratch<Order>>() };
    return std::unique_ptr<SpectralFrameEngine[]> (new SpectralFrameEngine[2] { shared, shared });
}

template <int Order>
SpectralFrameEngine<Order>::~SpectralFrameEngine()
{
    delete shimmerMade.load();
    delete speedLaneMade.load();
    delete freezeSpectra.load();
}

template <int Order>
void SpectralFrameEngine<Order>::makeShimmerState()
{
    if (hasShimmerState())
        return;

    // Made fresh, it is in the state a reset leaves. Two threads making it at once keep one.
    auto* made = new PhaseVocoderShimmer<Order>();
    PhaseVocoderShimmer<Order>* none = nullptr;

    if (! shimmerMade.compare_exchange_strong (none, made, std::memory_order_acq_rel))
        delete made;
}

template <int Order>
void SpectralFrameEngine<Order>::makeSpeedLaneState() noexcept
{
    if (hasSpeedLaneState())
        return;

    // Made fresh, as a reset leaves it (the hop that takes it carries over the mode and range).
    auto* made = new (std::nothrow) SpeedLane<Order>();

    if (made == nullptr)
        return;

    made->reset (0);
    SpeedLane<Order>* none = nullptr;

    if (! speedLaneMade.compare_exchange_strong (none, made, std::memory_order_acq_rel))
        delete made;
}

//==============================================================================
template <int Order>
void SpectralFrameEngine<Order>::prepare (double newSampleRate, double maxSeconds, bool withHistories)
{
    if (! (std::isfinite (newSampleRate) && newSampleRate > 0.0))
        newSampleRate = 44100.0;

    if (! std::isfinite (maxSeconds))
        maxSeconds = 4.0;

    maxSeconds = std::max (maxSeconds, 0.0);

    // 1. A new sample rate invalidates the captured spectra.
    if (! (newSampleRate == sampleRate))
        clearFreezeSlots();

    sampleRate = newSampleRate;

    // 2-4, 6-7, 10-12: windows, per-bin maps and spread coefficients, shared by every engine of the
    // order and rate.
    if (binMapsHeld == nullptr || ! (binMapsHeld->sampleRate == sampleRate))
    {
        binMapsHeld = EngineBinMaps<Order>::forRate (sampleRate);
        binMaps = binMapsHeld.get();
    }

    if (! shimmerOnDemand)
    {
        makeShimmerState();
        makeSpeedLaneState();
    }

    shimmerShifter = shimmerMade.load (std::memory_order_acquire);

    prepareTimeConstants(); // 5
    diffusion.prepare (sampleRate, binMaps->diffusion, withHistories); // 8-9
    prepareStages(); // 11
    sizeHistories (maxSeconds, withHistories); // 13

    // First-pass caches depend on the maps.
    defaultCurveC = defaultCurveS = -1.0f;

    writeOwnTables(); // 14

    // 15. The diffusion lines were just zeroed; the histories need no zeroing, as a hop reads only the
    // rows written since the last reset, or the silent row.
    resetOnZeroedRegions();
    lastBlockValid = false;
    setParams (params);
}

/** The one-pole coefficients and hop counts of the hop's own steps, for a hop of T seconds. */
template <int Order>
void SpectralFrameEngine<Order>::prepareTimeConstants() noexcept
{
    const double fs = sampleRate;
    const double T = (double) hopSize / fs;
    const double g = T / (512.0 / 44100.0);

    paramSmoothCoef = onePole (T, 0.03);
    throwPeakDecay = (float) std::pow (0.9995, g);
    throwGateFall = (float) (1.0 - std::pow (0.45, g));
    shimmerCoef = (float) (1.0 - std::pow (0.85, g));
    decay98 = (float) std::pow (0.98, g);
    fastCoef = onePole (T, 0.005);
    slowCoef = (float) (1.0 - std::exp (-4.0 * T));
    envAttack = onePole (T, 0.015);
    envRelease = (float) (1.0 - std::exp (-4.0 * T));
    rmsAverageCoef = onePole (T, 0.7);
    transientAttack = onePole (T, 0.01);
    transientRelease = onePole (T, 0.07);
    {
        const auto holds = (int) std::lround (0.2 / T);
        throwHoldHops = holds < 2 ? 1 : holds;
    }
    noteAttack = onePole (T, 0.012);
    noteRelease = onePole (T, 0.35);
    freezeAttack = onePole (T, 0.02);
    freezeRelease = (float) (1.0 - std::exp (-2.0 * T));
    cutSmoothCoef = onePole (T, 0.025);
    frozenLoopFall = LoopEnergyBound::frozenFallPerHop (T);
    swirlPhaseStep = (float) (2.0 * pi * 0.08 * (double) hopSize / fs);
    toneCoef = (float) (1.0 - std::exp (-2.0 * pi * 9000.0 / fs));
    dryGainCoef = (float) (1.0 - std::exp (-1.0 / (0.003 * fs)));
}

/** Stereo stage coefficients and state; the other stages' time constants. */
template <int Order>
void SpectralFrameEngine<Order>::prepareStages() noexcept
{
    const double T = (double) hopSize / sampleRate;
    stereoCoefs = StereoStageCoefs::forHop (T);
    stereoState.reset();
    drift.prepare (T);
    outputEq.setTimeConstants (T);
    driveStage.prepare (sampleRate);
}

/** The history's length for maxSeconds; the histories sized to it, or freed (an engine whose size is
    not in use keeps none). */
template <int Order>
void SpectralFrameEngine<Order>::sizeHistories (double maxSeconds, bool withHistories)
{
    historyFrames = std::max (4, (int) std::ceil (maxSeconds * sampleRate / (double) hopSize) + 2);

    if (withHistories)
        resizeHistories();
    else
        releaseHistories();
}

/** The tables the engine writes for itself: the scale map, the cut weights and the EQ response. */
template <int Order>
void SpectralFrameEngine<Order>::writeOwnTables() noexcept
{
    writeScaleMap (params.keyRoot, params.scaleIndex, 2.0);
    cutStage.invalidateCache();
    cutStage.updateIfChanged (sampleRate, params.loCutHz, params.hiCutHz);
    writeEqTable (params.eqFreq, params.eqGainDb, params.eqType, params.eqSlope, false);
}

//==============================================================================
template <int Order>
void SpectralFrameEngine<Order>::reset() noexcept
{
    // Histories and diffusion lines keep their size.
    for (int r = 0; r < numResetRegions; ++r)
        if (auto* region = resetRegion (r))
            std::fill_n (region->data(), resetRegionExtent (r), 0.0f);

    resetOnZeroedRegions();
}

template <int Order>
void SpectralFrameEngine<Order>::resetOnZeroedRegions() noexcept
{
    resetState();
    cancelReset();
}

template <int Order>
void SpectralFrameEngine<Order>::beginReset() noexcept
{
    resetPending = true;
    resetRegionIndex = 0;
    resetRegionOffset = 0;
}

template <int Order>
bool SpectralFrameEngine<Order>::continueReset (size_t& budgetFloats) noexcept
{
    if (! resetPending)
        return true;

    const size_t startBudget = budgetFloats;

    while (resetRegionIndex < numResetRegions)
    {
        auto* region = resetRegion (resetRegionIndex);
        const size_t size = resetRegionExtent (resetRegionIndex);
        const size_t remaining = size > resetRegionOffset ? size - resetRegionOffset : 0;
        const size_t n = std::min (remaining, budgetFloats);

        if (n > 0)
        {
            std::fill_n (region->data() + resetRegionOffset, n, 0.0f);
            resetRegionOffset += n;
            budgetFloats -= n;
        }

        if (n < remaining)
            return false;

        ++resetRegionIndex;
        resetRegionOffset = 0;
    }

    // The rest of the state goes in one step: in this call when the budget covers it, else as the
    // only work of the next call.
    if (budgetFloats < resetStateCostFloats && budgetFloats != startBudget)
        return false;

    budgetFloats -= std::min (budgetFloats, resetStateCostFloats);
    resetState();
    resetPending = false;
    resetRegionIndex = 0;
    return true;
}

template <int Order>
void SpectralFrameEngine<Order>::restartLfos() noexcept
{
    // The first random value of each generator is already drawn as the value the random shapes move toward.
    lfo1Phase = lfo2Phase = 0.0f;
    lfo1Held = lfo2Held = 0.0f;
    lfo1RandomState = 0x9E3779B9u;
    lfo2RandomState = 0xB5297A4Du;
    lfo1Target = lcgBipolar (lfo1RandomState);
    lfo2Target = lcgBipolar (lfo2RandomState);
}

template <int Order>
void SpectralFrameEngine<Order>::restartModulation() noexcept
{
    restartLfos();
    swirlPhase = 0.0f;
}

template <int Order>
size_t SpectralFrameEngine<Order>::resetRegionExtent (int index) noexcept
{
    auto* region = resetRegion (index);

    if (region == nullptr)
        return 0;

    // Only the backed part: a hop reads only the rows written since the last reset, or the silent row,
    // so the rest needs no zeroing, and its pages may be unbacked (zeroing them here would back them on
    // this thread, the audio thread in a reset in pieces).
    if (index == 0 || index == 1)
        return std::min (region->size(), historyPopulated.load (std::memory_order_acquire));

    return region->size();
}

template <int Order>
PageVector* SpectralFrameEngine<Order>::resetRegion (int index) noexcept
{
    switch (index)
    {
        case 0:
            return &inputHist;
        case 1:
            return &tailHist;
        default:
            break;
    }

    const int line = index - 2;
    return line >= 0 && line < 2 * SpectralDiffusion<Order>::numLines ? &diffusion.lineStorage (line) : nullptr;
}

template <int Order>
void SpectralFrameEngine<Order>::resetState() noexcept
{
    // 1. Rings and positions.
    sweep.reset();
    inputRing.fill (0.0f);
    outputRing.fill (0.0f);
    driveRing.fill (0.0f);
    driveRingLive = 0;
    ringPos = 0;
    hopCountdown = hopSize;
    firstHopMovable = true;
    historyWritePos = 0;
    historyRowsWritten = 0;

    // 2. The histories are zeroed by the caller.

    // 3. Speed lane.
    if (speedLane != nullptr)
        speedLane->reset (params.speedMode);

    speedLaneLastMode = params.speedMode;
    speedLaneLastRange = -1;

    // 4. Analysis outputs.
    keyChroma.fill (0.0f);
    uiInputSpectrum.clear();
    uiOutputSpectrum.clear();
    uiInputAccum.fill (0.0f);
    uiOutputAccum.fill (0.0f);

    // 5. Values that are not seeded by setParams.
    smoothFeedback = params.feedback;
    smoothLfo1Amt = params.lfo1Amt;
    smoothLfo2Amt = params.lfo2Amt;
    smoothEnvAmt = params.envAmt;
    inputGain = 1.0f;
    smoothRevMix = 0.0f;

    // 6. LFOs; followers and the throw gate start closed.
    restartLfos();
    lfo1Out = lfo2Out = 0.0f;
    drift.reset();
    modOffset.fill (0.0f);
    envOut = 0.0f;
    gateLevel = 0.0f;
    rmsAverage = 0.1f;
    throwPeak = 0.15f;
    throwWetGain = 1.0f;
    throwInputGain = 1.0f;
    throwGateOpen = false;
    throwHoldCounter = 0;
    duckLevel.fill (0.0f);

    // 7. Diffusion positions; the caller zeroes the lines (the swirl phase keeps running). The loop
    // bound forgets its input.
    diffusion.resetPositions();
    loopBound.reset();

    // 8. Followers, freeze gains, retune, dynamic EQ and the other per-bin state.
    freezeGain.fill (0.0f);
    keyRetune.reset();
    outputEq.reset();
    if (shimmerShifter != nullptr)
        shimmerShifter->reset();
    reverseStage.reset();
    cutStage.reset();
    binDelay.fill (0.0f);
    binDelaysSteady = false;
    plainDelayVersion = 0;
    delayRunsLive = 0;
    scratch.loopRe.fill (0.0f);
    scratch.loopIm.fill (0.0f);
    scratch.writeRe.fill (0.0f);
    scratch.writeIm.fill (0.0f);
    scratch.freezeSumRe.fill (0.0f);
    scratch.freezeSumIm.fill (0.0f);
    scratch.shimmerRe.fill (0.0f);
    scratch.shimmerIm.fill (0.0f);
    dryRe.fill (0.0f);
    dryIm.fill (0.0f);
    wetRe.fill (0.0f);
    wetIm.fill (0.0f);
    hop = HopState {};

    // 9. Drive.
    driveStage.reset();

    // 10. Seeding and dry gain.
    paramsSeeded = false;
    dryGainTarget = dryGain = 1.0f;

    // 11. Stereo stage.
    stereoState.reset();
}

//==============================================================================
namespace
{
/** Every field of p forced into its range (engine/EngineFields.def); a float that is not finite takes
    the field's default. */
void clampToRanges (EngineParams& p) noexcept
{
    const EngineParams& def = defaultParams();
#define VESK_ENGINE_FIELD(type, name, count, initial, range, source) engineRange::clampField (p.name, def.name, engineRange::range);
#include "EngineFields.def"
#undef VESK_ENGINE_FIELD
}

/** A running beat position of block into p, at least 0; any other field is left alone. */
template <typename T, typename Range>
void takeBeatPosition (T& field, const T& fromBlock, const T& fallback, Range range) noexcept
{
    if constexpr (Range::kind == engineRange::Kind::beatPosition)
        field = engineRange::clamp (fromBlock, fallback, range);
}

/** The running beat positions of block into p, at least 0. */
void takeBeatPositions (EngineParams& p, const EngineParams& block) noexcept
{
    const EngineParams& def = defaultParams();
#define VESK_ENGINE_FIELD(type, name, count, initial, range, source) takeBeatPosition (p.name, block.name, def.name, engineRange::range);
#include "EngineFields.def"
#undef VESK_ENGINE_FIELD
}

template <typename T, typename Range>
void zeroBeatPosition (T& field, Range) noexcept
{
    if constexpr (Range::kind == engineRange::Kind::beatPosition)
        field = 0.0f;
}

/** block without its running beat positions. */
void zeroBeatPositions (EngineParams& block) noexcept
{
#define VESK_ENGINE_FIELD(type, name, count, initial, range, source) zeroBeatPosition (block.name, engineRange::range);
#include "EngineFields.def"
#undef VESK_ENGINE_FIELD
}
} // namespace

template <int Order>
void SpectralFrameEngine<Order>::setParams (const EngineParams& block) noexcept
{
    takeBlock (block);
    lastSettingsTag = 0;
}

template <int Order>
void SpectralFrameEngine<Order>::takeBlockPositions (const EngineParams& block) noexcept
{
    blockHopCount = 0;
    takeBeatPositions (params, block);
}

template <int Order>
void SpectralFrameEngine<Order>::takeBlock (const EngineParams& block) noexcept
{
    // While nothing moves the processor hands every block the same settings but for the running beat
    // positions: a block equal byte for byte to the last one once those are left out derives nothing
    // new but the positions themselves (the rate and history length only change in prepare, which
    // forgets the last block, and a reset seeds the smoothed values again through the full path).
    EngineParams settings;
    std::memcpy (&settings, &block, sizeof (EngineParams));
    zeroBeatPositions (settings);
    const bool unchanged = lastBlockValid && paramsSeeded && std::memcmp (&lastBlock, &settings, sizeof (EngineParams)) == 0;
    blockHopCount = 0;

    if (unchanged)
    {
        takeBeatPositions (params, block);
        return;
    }

    std::memcpy (&lastBlock, &settings, sizeof (EngineParams));
    lastBlockValid = true;

    params = block;
    clampToRanges (params);
    deriveFrameCounts();
    deriveHopCoefficients();

    // Cut weights when a cut frequency changed.
    cutStage.updateIfChanged (sampleRate, params.loCutHz, params.hiCutHz);

    // First call after a reset: no glide from stale values.
    if (! paramsSeeded)
    {
        seedSmoothedValues();

        if (speedLane != nullptr)
            speedLane->clearOnSeed();
        paramsSeeded = true;
    }
}

/** The values in hops: the base delay, the Speed lane's range and the reverse length (raw, and within
    half the history). */
template <int Order>
void SpectralFrameEngine<Order>::deriveFrameCounts() noexcept
{
    const EngineParams& p = params;
    const double fs = sampleRate;
    const int maxFrames = std::max (2, historyFrames - 1);

    {
        const auto raw = (int) std::lround ((double) p.revLengthBeats * fs / ((double) p.revBeatsPerSecond * hopSize));
        revLengthFramesRaw = std::max (2, raw);
        revLengthFrames = std::clamp (raw, 2, std::max (2, (historyFrames - 1) / 2));
    }

    speedRangeFrames = std::clamp ((int) std::lround ((double) p.speedRangeMs * 0.001 * fs / hopSize), 2, maxFrames);

    {
        const auto frames = (float) ((double) p.delayMs * 0.001 * fs / hopSize);
        delayFrames = frames < 1.0f ? 1.0f : std::min (frames, (float) std::max (1, historyFrames - 1));
    }
}

/** The per-hop coefficients of the block: the key glide, the LFOs' phase steps and slews. */
template <int Order>
void SpectralFrameEngine<Order>::deriveHopCoefficients() noexcept
{
    const EngineParams& p = params;
    const double fs = sampleRate;

    keyGlideCoef = p.keyGlide <= 1.0e-4f
                       ? 1.0f
                       : (float) (1.0 - std::exp (-((double) hopSize / std::max (sampleRate, 1.0)) / (1.5 * (double) p.keyGlide * (double) p.keyGlide + 0.015)));

    lfo1PhaseStep = (float) ((double) p.lfo1Rate * 2.0 * pi * hopSize / fs);
    lfo2PhaseStep = (float) ((double) p.lfo2Rate * 2.0 * pi * hopSize / fs);

    const auto slewCoef = [this] (float slew)
    {
        if (slew <= 0.0f)
            return 1.0f;

        return (float) (1.0 - std::exp (-((double) hopSize / sampleRate) / std::max (0.3 * (double) slew, 1.0e-4)));
    };

    lfo1SlewCoef = slewCoef (p.lfo1Slew);
    lfo2SlewCoef = slewCoef (p.lfo2Slew);
}

template <int Order>
void SpectralFrameEngine<Order>::seedSmoothedValues() noexcept
{
    const EngineParams& p = params;
    smoothTilt = p.tilt;
    smoothCurve = p.curve;
    smoothMorph = p.morph;
    smoothDlyShift = p.dlyShift;
    smoothPanDepth = p.panDepth;
    smoothLvlAmt = p.lvlAmt;
    smoothLrAmt = p.lrAmt;
    smoothFbAmt = p.fbAmt;
    smoothShimAmt = p.shimAmt;
    smoothModAmt = p.modAmt;
    smoothSpeedAmt = p.speedAmt;
    smoothSpeedPhysics = p.speedPhysics;
    smoothShimmer = p.shimmer;
    smoothMotion = p.motion;

    for (int i = 0; i < numModAmounts; ++i)
        smoothModMatrix[(size_t) i] = p.modMatrix[i];

    smoothLfo1Amt = p.lfo1Amt;
    smoothLfo2Amt = p.lfo2Amt;
    smoothEnvAmt = p.envAmt;
    smoothThrow = p.throwAmt;
    smoothMix = p.mix;
    smoothWetGain = p.wetGain;
    smoothWidth = p.width;
    smoothSpread = p.spread;
    smoothStereoMorph = p.stereoMorph;
    smoothMonoGuard = p.monoGuard;
    smoothTransWidth = p.transWidth;
    smoothDrive = p.drive;
    smoothShimmerRatio = p.shimmerRatio;
    smoothFormantRatio = p.formantRatio;
    smoothDelayFrames = delayFrames;
}

//==============================================================================
template <int Order>
float SpectralFrameEngine<Order>::processSample (float x) noexcept
{
    const auto pos = (size_t) ringPos;
    float y = outputRing[pos];
    outputRing[pos] = 0.0f;

    if (driveActive || driveRingLive > 0)
        y = driveSample (pos, y);

    dryGain += (dryGainTarget - dryGain) * dryGainCoef;

    inputRing[pos] = x;
    ringPos = (ringPos + 1) & (fftSize - 1);

    if (--hopCountdown < 1)
    {
        hopCountdown = hopSize;
        processFrame();
        resynthesize();
    }

    if (lowLatency)
        y += x * dryGain;

    return y;
}

template <int Order>
VESK_WIDE_CLONES void SpectralFrameEngine<Order>::processBlock (float* samples, int count) noexcept
{
    // The same steps as processSample, sample for sample, in runs that end at a hop or at the end of
    // the rings; the hop comes after its run's last sample was read, as it does there.
    while (count > 0)
    {
        const int run = std::min ({ count, hopCountdown, fftSize - ringPos });
        playRun (samples, run);
        samples += run;
        count -= run;

        if (hopCountdown < 1)
        {
            hopCountdown = hopSize;
            processFrame();
            resynthesize();
        }
    }
}

template <int Order>
void SpectralFrameEngine<Order>::processStereo (SpectralFrameEngine& left, SpectralFrameEngine& right, float* leftSamples, float* rightSamples, int count) noexcept
{
    SpectralFrameEngine& l = left;
    SpectralFrameEngine& r = right;

    // Each engine's per-sample steps in runs that end at the left engine's hop or at either ring's end;
    // only the left engine's countdown starts a hop, and it brings the right one back into step.
    while (count > 0)
    {
        const int run = std::min ({ count, l.hopCountdown, fftSize - l.ringPos, fftSize - r.ringPos });
        l.playRun (leftSamples, run);
        r.playRun (rightSamples, run);
        leftSamples += run;
        rightSamples += run;
        count -= run;

        if (l.hopCountdown < 1)
        {
            l.hopCountdown = hopSize;
            r.hopCountdown = hopSize;
            l.processFrame();
            r.processFrame();

            if (l.historiesReady() && r.historiesReady())
            {
                processStereoFrame (l, r);
                applyPanRotation (l.panRing.latched() != nullptr ? l.panRing.latched()->data() : nullptr,
                                  l.smoothPanDepth,
                                  l.modOffset[modPan],
                                  numBins,
                                  l.wetRe.data(),
                                  l.wetIm.data(),
                                  r.wetRe.data(),
                                  r.wetIm.data());
            }

            l.resynthesize();
            r.resynthesize();
        }
    }
}

template <int Order>
void SpectralFrameEngine<Order>::processStereoFrame (SpectralFrameEngine& left, SpectralFrameEngine& right) noexcept
{
    const auto table = [] (const auto& ring)
    { return ring.latched() != nullptr ? ring.latched()->data() : nullptr; };

    StereoFrameControls ctl;
    ctl.width = left.smoothWidth;
    ctl.spread = left.smoothSpread;
    ctl.stereoMorph = left.smoothStereoMorph;
    ctl.monoGuard = left.smoothMonoGuard;
    ctl.transWidth = left.smoothTransWidth;
    ctl.widthModOffset = left.modOffset[modWidth];
    ctl.swirlPhase = left.swirlPhase;
    ctl.widthLane = table (left.widthRing);
    ctl.bandWeights = table (left.stereoBandRing);
    ctl.modeTable = table (left.stereoModeRing);
    ctl.displayActive = left.displayActive;

    const StereoBinMaps maps { left.binMaps->band24.data(), left.binMaps->lowRise.data(), left.binMaps->spreadSign.data(), left.binMaps->spreadCos.data(), left.binMaps->spreadSin.data() };

    processStereoFrameBins (left.stereoState, left.stereoCoefs, ctl, maps, left.wetRe.data(), left.wetIm.data(), right.wetRe.data(), right.wetIm.data());
}

namespace
{
/** Each input sample into the input ring, the output ring's sample out (the ring keeps 0 there). Eight
    samples at a time go through copies of their own, in order, so that the compiler needs no overlap
    checks before the run (the rings and the host's samples never overlap) and makes no library calls of
    it. */
VESK_ALWAYS_INLINE void takeRun (float* io, float* out, float* in, int run) noexcept
{
    typedef float Chunk __attribute__ ((vector_size (32)));
    constexpr int chunk = (int) (sizeof (Chunk) / sizeof (float));
    const Chunk zero {};
    int j = 0;

    for (; j + chunk <= run; j += chunk)
    {
        Chunk x, y;
        std::memcpy (&x, io + j, sizeof (x));
        std::memcpy (&y, out + j, sizeof (y));
        std::memcpy (io + j, &y, sizeof (y));
        std::memcpy (out + j, &zero, sizeof (zero));
        std::memcpy (in + j, &x, sizeof (x));
    }

    for (; j < run; ++j)
    {
        const float x = io[j];
        io[j] = out[j];
        out[j] = 0.0f;
        in[j] = x;
    }
}
} // namespace

template <int Order>
VESK_WIDE_CLONES void SpectralFrameEngine<Order>::playRun (float* samples, int run) noexcept
{
    const int pos = ringPos;
    jassert (run >= 0 && run <= fftSize - pos); // a run never passes the rings' end
    float* __restrict out = outputRing.data() + pos;
    float* __restrict in = inputRing.data() + pos;
    float* __restrict io = samples;

    // The output samples with the drive applied first; what follows reads them as they are.
    if (driveActive || driveRingLive > 0)
        driveRun (pos, out, run);

    if (lowLatency && dryGainSettled())
    {
        const float g = dryGain;

        for (int j = 0; j < run; ++j)
        {
            const float x = io[j];
            const float y = out[j];
            out[j] = 0.0f;
            in[j] = x;
            io[j] = y + x * g;
        }
    }
    else if (lowLatency)
    {
        for (int j = 0; j < run; ++j)
        {
            const float x = io[j];
            const float y = out[j];
            out[j] = 0.0f;
            dryGain += (dryGainTarget - dryGain) * dryGainCoef;
            in[j] = x;
            io[j] = y + x * dryGain;
        }
    }
    else
    {
        takeRun (io, out, in, run);

        // dryGain only matters to the low-latency path, but it keeps moving as it does per sample
        // (a chain of dependent steps, so it is skipped once a step leaves it where it is).
        if (! dryGainSettled())
        {
            float g = dryGain;

            for (int j = 0; j < run; ++j)
                g += (dryGainTarget - g) * dryGainCoef;

            dryGain = g;
        }
    }

    ringPos = (pos + run) & (fftSize - 1);
    hopCountdown -= run;
}

//==============================================================================
template <int Order>
VESK_WIDE_CLONES void SpectralFrameEngine<Order>::resynthesize() noexcept
{
    // Without histories the hop produced nothing: add nothing.
    if (! historiesReady())
        return;

    const float b = std::clamp (smoothMix, 0.0f, 1.0f);
    const float c = b * 1.5707964f;
    const float cosB = std::cos (c);
    const float sinB = std::sin (c);
    const float u = std::clamp (3.0f * b, 0.0f, 1.0f);
    const float h = 1.0f - u * u * (3.0f - 2.0f * u);

    const float dry = (1.0f - cosB) * h + cosB;
    dryGainTarget = dry;

    const float wet = ((1.0f - h) * sinB + b * h) * smoothWetGain
                      * std::clamp (1.0f + modOffset[modLevel], 0.0f, 2.0f) * throwWetGain;

    const BinTable* crossover = crossoverRing.latched();

    const auto mixAndAdd = [this, crossover, wet] (float dryAmount, std::array<float, (size_t) (fftSize)>& ring)
    {
        float* buf = scratch.fftBuffer.data();

        for (int k = 0; k < numBins; ++k)
        {
            const auto uk = (size_t) k;
            float re = wet * wetRe[uk] + dryAmount * dryRe[uk];
            float im = wet * wetIm[uk] + dryAmount * dryIm[uk];

            if (crossover != nullptr)
            {
                const float x = finiteOr ((*crossover)[uk], 1.0f);
                re *= x;
                im *= x;
            }

            buf[2 * k] = re;
            buf[2 * k + 1] = im;
        }

        fft.performRealOnlyInverseTransform (buf);

        const int first = fftSize - ringPos;
        float* head = ring.data() + ringPos;

        for (int i = 0; i < first; ++i)
            head[i] += buf[i] * binMaps->synthesisWindow[(size_t) i];

        for (int i = first; i < fftSize; ++i)
            ring[(size_t) (i - first)] += buf[i] * binMaps->synthesisWindow[(size_t) i];
    };

    mixAndAdd (lowLatency ? 0.0f : dry, outputRing);

    if (driveActive)
    {
        mixAndAdd (0.0f, driveRing);
        driveRingLive = fftSize;

        // The next hop's samples of the drive ring are final now: their antiderivatives in one pass.
        driveStage.prepareAhead (driveRing.data(), fftSize, ringPos, hopSize, smoothDrive);
    }
}

//==============================================================================
// The hop
//==============================================================================
template <int Order>
void SpectralFrameEngine<Order>::processFrame() noexcept
{
    firstHopMovable = false;

    // An engine whose histories were released (or never sized) is silent.
    if (! historiesReady())
    {
        silenceHop();
        return;
    }

    hopAnalyseFrame(); // 1-3
    hopSmoothParameters(); // 4-6
    hopLatchTables(); // 7-9
    hopModulation(); // 10-13
    hopEffectFlags(); // 14
    hopLiveBins();
    hopFollowers(); // 15
    hopPrepareTables(); // 16
    hopDiffusionOscillators(); // 17
    hopDuckGains(); // 18
    hopDriftAndDrive(); // 19
    hopKeyChromaAndDisplay(); // 20
    hopPrepareHeads(); // 21
    hopFirstPass(); // 22
    hopShimmer(); // 23
    hopSecondPass(); // 24
    hopAfterSecondPass(); // 25
    hopWriteTail(); // 26
    hopFinishDisplay(); // 27
}

template <int Order>
void SpectralFrameEngine<Order>::silenceHop() noexcept
{
    dryRe.fill (0.0f);
    dryIm.fill (0.0f);
    wetRe.fill (0.0f);
    wetIm.fill (0.0f);
}

//------------------------------------------------------------------------------
// 1-3. Windowed frame from the oldest sample of the ring, level detection, forward transform.
template <int Order>
VESK_WIDE_CLONES void SpectralFrameEngine<Order>::hopAnalyseFrame() noexcept
{
    // The history rows this hop writes at its end were last touched a whole history ago, so they are
    // far from the cache: fetched now, they arrive while the transform runs.
    const auto rowFloats = (size_t) numBins * 2;
    const float* inputRow = inputHist.data() + (size_t) historyWritePos * rowFloats;
    const float* tailRow = tailHist.data() + (size_t) historyWritePos * rowFloats;

    for (size_t i = 0; i < rowFloats; i += 16)
    {
        __builtin_prefetch (inputRow + i, 1);
        __builtin_prefetch (tailRow + i, 1);
    }

    __builtin_prefetch (inputRow + rowFloats - 1, 1);
    __builtin_prefetch (tailRow + rowFloats - 1, 1);

    float* buf = scratch.fftBuffer.data();
    const int first = fftSize - ringPos;
    const float* oldest = inputRing.data() + ringPos;

    for (int i = 0; i < first; ++i)
        buf[i] = binMaps->analysisWindow[(size_t) i] * oldest[i];

    for (int i = first; i < fftSize; ++i)
        buf[i] = binMaps->analysisWindow[(size_t) i] * inputRing[(size_t) (i - first)];

    // Level detection (envelope follower and the throw gate's level), on the windowed frame.
    hop.throwActive = params.throwAmt > 0.0f || smoothThrow > 1.0e-4f;
    hop.envRouted = false;

    for (int d = 0; d < modMatrixDestinations; ++d)
        hop.envRouted = hop.envRouted || params.modMatrix[modSourceEnv * modMatrixDestinations + d] != 0.0f
                        || std::abs (smoothModMatrix[(size_t) (modSourceEnv * modMatrixDestinations + d)]) > 1.0e-4f;

    if (hop.throwActive || hop.envRouted)
    {
        // Four partial sums side by side (they differ from one running sum only in double rounding).
        double sum4[4] = {};

        for (int i = 0; i < fftSize; i += 4)
            for (int j = 0; j < 4; ++j)
                sum4[j] += (double) buf[i + j] * (double) buf[i + j];

        const double sum = (sum4[0] + sum4[1]) + (sum4[2] + sum4[3]);

        auto rms = (float) std::sqrt (sum / (double) binMaps->windowEnergy);

        if (! std::isfinite (rms))
            rms = 0.0f;

        rmsAverage += (rms - rmsAverage) * rmsAverageCoef;

        const float x = rms / (std::clamp (0.5f * rmsAverage, 0.01f, 0.5f) + rms);
        envOut += (x - envOut) * (x > envOut ? envAttack : envRelease);

        const float y = rms / (rms + 0.05f);
        gateLevel += (y - gateLevel) * (y > gateLevel ? transientAttack : transientRelease);
    }
    else
    {
        envOut -= envOut * envRelease;
        gateLevel -= gateLevel * transientRelease;
    }

    fft.performRealOnlyForwardTransform (buf, true);

    // X, the input spectrum of this hop, is kept unscaled as the dry spectrum.
    for (int k = 0; k < numBins; ++k)
    {
        dryRe[(size_t) k] = buf[2 * k];
        dryIm[(size_t) k] = buf[2 * k + 1];
    }
}

//------------------------------------------------------------------------------
// 4-6. Freeze targets, every smoothed copy (30 ms), swirl phase, drive flag.
template <int Order>
void SpectralFrameEngine<Order>::hopSmoothParameters() noexcept
{
    const float c = paramSmoothCoef;
    const EngineParams& p = params;

    moveToward (inputGain, p.freeze ? 0.0f : 1.0f, c);
    moveToward (smoothFeedback, p.freeze ? 1.0f : p.feedback, c);

    moveToward (smoothTilt, p.tilt, c);
    moveToward (smoothCurve, p.curve, c);
    moveToward (smoothMorph, p.morph, c);
    moveToward (smoothDlyShift, p.dlyShift, c);
    moveToward (smoothPanDepth, p.panDepth, c);
    moveToward (smoothLvlAmt, p.lvlAmt, c);
    moveToward (smoothLrAmt, p.lrAmt, c);
    moveToward (smoothFbAmt, p.fbAmt, c);
    moveToward (smoothShimAmt, p.shimAmt, c);
    moveToward (smoothModAmt, p.modAmt, c);
    moveToward (smoothSpeedAmt, p.speedAmt, c);
    moveToward (smoothSpeedPhysics, p.speedPhysics, c);
    moveToward (smoothShimmer, p.shimmer, c);
    moveToward (smoothMotion, p.motion, c);

    for (int i = 0; i < numModAmounts; ++i)
        moveToward (smoothModMatrix[(size_t) i], p.modMatrix[i], c);

    moveToward (smoothLfo1Amt, p.lfo1Amt, c);
    moveToward (smoothLfo2Amt, p.lfo2Amt, c);
    moveToward (smoothEnvAmt, p.envAmt, c);
    moveToward (smoothThrow, p.throwAmt, c);
    moveToward (smoothMix, p.mix, c);
    moveToward (smoothWetGain, p.wetGain, c);
    moveToward (smoothWidth, p.width, c);
    moveToward (smoothSpread, p.spread, c);
    moveToward (smoothRevMix, p.revMix, c);
    moveToward (smoothStereoMorph, p.stereoMorph, c);
    moveToward (smoothMonoGuard, p.monoGuard, c);
    moveToward (smoothTransWidth, p.transWidth, c);

    swirlPhase += swirlPhaseStep;

    if (swirlPhase >= twoPiF)
        swirlPhase = std::fmod (swirlPhase, twoPiF);

    moveToward (smoothDrive, p.drive, c);
    driveActive = p.drive > 0.0f || smoothDrive > 1.0e-4f;

    moveToward (smoothShimmerRatio, p.shimmerRatio, c);
    moveToward (smoothFormantRatio, p.formantRatio, c);
    moveToward (smoothDelayFrames, delayFrames, c);
}

//------------------------------------------------------------------------------
// 7-9. Latch every table for this hop; storyboard rows.
template <int Order>
void SpectralFrameEngine<Order>::hopLatchTables() noexcept
{
    delayRingA.latch();
    delayRingB.latch();
    feedbackRing.latch();
    levelRing.latch();
    shimmerRing.latch();
    speedRing.latch();
    panRing.latch();
    modRing.latch();
    lrRing.latch();
    widthRing.latch();
    stereoBandRing.latch();
    reverseSplitRing.latch();
    stereoModeRing.latch();
    scaleMapRing.latch();
    noteMapRing.latch();

    const float* storyDelay = storyDelayTable.latch();
    const float* storySpeed = storySpeedTable.latch();

    storyDelayActive = params.storyActive != 0 && storyDelay != nullptr;
    storyRowsActive = params.storyActive != 0 && (storyDelay != nullptr || storySpeed != nullptr);

    hop.blockHop = blockHopCount;

    if (storyRowsActive)
    {
        const double pos = (double) blockHopCount * (double) params.beatsPerSecond * hopSize / sampleRate
                           + (double) params.storyPosBeats;
        const double len = (double) params.storyLengthBeats;
        const double u = pos - std::floor (pos / len) * len;
        const double x = u / len * (double) storyPoints;
        const int r = ((int) x) % storyPoints;
        const int r2 = (r + 1) % storyPoints;
        const auto f = (float) (x - std::floor (x));

        const auto blendRows = [r, r2, f] (const float* table, std::array<float, (size_t) (storyPoints)>& row)
        {
            const float* a = table + (size_t) r * storyPoints;
            const float* b = table + (size_t) r2 * storyPoints;

            for (int i = 0; i < storyPoints; ++i)
                row[(size_t) i] = a[i] + (b[i] - a[i]) * f;
        };

        if (storyDelay != nullptr)
            blendRows (storyDelay, storyDelayRow);

        if (storySpeed != nullptr)
            blendRows (storySpeed, storySpeedRow);
    }

    // The rows are copied: the storyboard may rewrite these tables from now on.
    storyDelayTable.finishReading();
    storySpeedTable.finishReading();

    ++blockHopCount;

    eqResponseRing.latch();
    dynEqRing.latch();
    crossoverRing.latch();

    refreshDefaultCurve (smoothCurve, (smoothTilt + 1.0f) * 0.5f);
}

//------------------------------------------------------------------------------
// 10-13. LFOs, motion matrix, auto-throw gate, sweep position.
template <int Order>
void SpectralFrameEngine<Order>::hopModulation() noexcept
{
    const EngineParams& p = params;
    const double hopBeats = (double) hop.blockHop * (double) p.beatsPerSecond * hopSize / sampleRate;

    const auto advanceLfo = [hopBeats] (bool synced, float beats, float beatPos, float step, float& phase)
    {
        if (synced)
        {
            const double q = (hopBeats + (double) beatPos) / std::max ((double) beats, 1.0e-4);
            const auto next = (float) ((q - std::floor (q)) * 2.0 * pi);
            const bool wrapped = phase > next;
            phase = next;
            return wrapped;
        }

        phase += step;

        if (phase >= twoPiF)
        {
            // A step may exceed a whole cycle (fast rate, long hop): wrap with a modulo.
            phase = std::fmod (phase, twoPiF);
            return true;
        }

        return false;
    };

    const bool wrapped1 = advanceLfo (p.lfo1Sync != 0, p.lfo1Beats, p.lfoBeatPos, lfo1PhaseStep, lfo1Phase);
    const float raw1 = lfoShapeValue (p.lfo1Shape, lfo1Phase, wrapped1, &lfo1Held, &lfo1Target, &lfo1RandomState);
    lfo1Out = lfo1SlewCoef >= 1.0f ? raw1 : lfo1Out + (raw1 - lfo1Out) * lfo1SlewCoef;

    const bool wrapped2 = advanceLfo (p.lfo2Sync != 0, p.lfo2Beats, p.lfoBeatPos, lfo2PhaseStep, lfo2Phase);
    const float raw2 = lfoShapeValue (p.lfo2Shape, lfo2Phase, wrapped2, &lfo2Held, &lfo2Target, &lfo2RandomState);
    lfo2Out = lfo2SlewCoef >= 1.0f ? raw2 : lfo2Out + (raw2 - lfo2Out) * lfo2SlewCoef;

    hop.raw1 = raw1;

    // Motion matrix: source-major rows LFO1, LFO2, ENV.
    const float s1 = lfo1Out * smoothLfo1Amt;
    const float s2 = lfo2Out * smoothLfo2Amt;
    const float s3 = envOut * smoothEnvAmt;

    for (int d = 0; d < modMatrixDestinations; ++d)
        modOffset[(size_t) d] = s1 * smoothModMatrix[(size_t) (modSourceLfo1 * modMatrixDestinations + d)]
                                + s2 * smoothModMatrix[(size_t) (modSourceLfo2 * modMatrixDestinations + d)]
                                + s3 * smoothModMatrix[(size_t) (modSourceEnv * modMatrixDestinations + d)];

    // Auto-throw gate.
    if (hop.throwActive)
    {
        throwPeak = std::max ({ throwPeak * throwPeakDecay, 0.15f, gateLevel });

        if (throwGateOpen && gateLevel < 0.18f * throwPeak)
            throwGateOpen = false;
        else if (! throwGateOpen && gateLevel > 0.35f * throwPeak)
            throwGateOpen = true;

        throwHoldCounter = throwGateOpen ? 0 : std::min (throwHoldCounter + 1, 1048576);

        const float wetTarget = throwGateOpen ? 1.0f - smoothThrow : 1.0f;
        moveToward (throwWetGain, wetTarget, paramSmoothCoef);

        const float inTarget = throwHoldCounter < throwHoldHops ? 1.0f : 1.0f - smoothThrow;
        moveToward (throwInputGain, inTarget, inTarget > throwInputGain ? throwGateFall : paramSmoothCoef);
    }
    else
    {
        moveToward (throwWetGain, 1.0f, paramSmoothCoef);
        moveToward (throwInputGain, 1.0f, paramSmoothCoef);
        throwGateOpen = false;
        throwHoldCounter = 0;
    }

    // Sweep position: the right engine's sweep may run up to a quarter period ahead.
    float sp = raw1;
    const float offset = smoothSpread * stereoLfoPhase * (piF * 0.5f);

    if (offset != 0.0f && (p.lfo1Shape == lfoSine || p.lfo1Shape == lfoTriangle))
    {
        const float s = std::sin (lfo1Phase + offset);
        sp = p.lfo1Shape == lfoTriangle ? 0.63661975f * std::asin (s) : s;
    }

    hop.sweepPosition = 0.5f + 0.5f * sp;
}

//------------------------------------------------------------------------------
// 14. Effect flags of this hop.
template <int Order>
void SpectralFrameEngine<Order>::hopEffectFlags() noexcept
{
    const EngineParams& p = params;
    hop.shimmerOn = p.shimmer > 0.0f || smoothShimmer > 1.0e-4f;

    if (hop.shimmerOn && shimmerShifter == nullptr)
    {
        // Its state made since (fresh, as a reset leaves it), or not yet: played without, and asked for.
        shimmerShifter = shimmerMade.load (std::memory_order_acquire);

        if (shimmerShifter == nullptr)
        {
            // Its amount glides from 0 once the state is there, as from a shimmer turned on then.
            shimmerWanted.store (true, std::memory_order_relaxed);
            hop.shimmerOn = false;
            smoothShimmer = 0.0f;
        }
    }
    hop.duckOn = p.duck > 0.0f;
    hop.reverseOn = p.revMix > 0.0f || smoothRevMix > 1.0e-4f;
    hop.motionOn = p.motion > 0.0f || smoothMotion > 1.0e-4f;
    hop.keyLockOn = p.keyLock > 0.0f;
}

//------------------------------------------------------------------------------
// The bins whose wet output the crossover keeps. Above them this engine's tail and wet output stay
// silent, since its output there is weighted to below skipBelowWeight anyway. A shimmer (or formant
// ratio) below 1 draws lower bins from higher ones, so then every bin runs.
template <int Order>
void SpectralFrameEngine<Order>::hopLiveBins() noexcept
{
    int live = numBins;
    const BinTable* crossover = crossoverRing.latched();
    const bool drawsDown = hop.shimmerOn && (smoothShimmerRatio < 1.0f || smoothFormantRatio < 1.0f);

    if (crossover != nullptr && skipBelowWeight > 0.0f && ! drawsDown)
    {
        const float* w = crossover->data();

        while (live > 1 && std::isfinite (w[live - 1]) && w[live - 1] < skipBelowWeight)
            --live;
    }

    liveBins = live;
    firstSkippedDisplayPoint.store (live < numBins ? binMaps->uiBandIndex[(size_t) live] : numDisplayPoints, std::memory_order_relaxed);
}

//------------------------------------------------------------------------------
// 15. Held-note followers and freeze slot gains.
template <int Order>
void SpectralFrameEngine<Order>::hopFollowers() noexcept
{
    // Key lock and play-the-tail: held-note followers. The retune keeps running until its amounts have
    // glided back to 0 after both are released.
    hop.tailOn = keyRetune.updateHeldNotes (params.tailPlay, params.heldNoteLevel, noteMapRing.latched() != nullptr, paramSmoothCoef, noteAttack, noteRelease);
    hop.retuneOn = hop.keyLockOn || hop.tailOn || keyRetune.isMoving();

    hop.anyFreezeActive = false;

    for (int s = 0; s < numFreezeSlots; ++s)
    {
        const auto us = (size_t) s;
        const float target = params.freezePadLevel[s];
        moveToward (freezeGain[us], target, target > freezeGain[us] ? freezeAttack : freezeRelease);
        hop.freezeActive[us] = freezeGain[us] > 1.0e-4f;
        hop.anyFreezeActive = hop.anyFreezeActive || hop.freezeActive[us];
    }
}

//------------------------------------------------------------------------------
// 16. Per-hop table preparation.
template <int Order>
void SpectralFrameEngine<Order>::hopPrepareTables() noexcept
{
    hop.cutOn = cutStage.prepareHop (params.loCutHz, params.hiCutHz, cutSmoothCoef);

    const BinTable* split = reverseSplitRing.latched();
    reverseStage.prepareHop (hop.reverseOn, split != nullptr ? split->data() : nullptr, cutSmoothCoef);

    // Output EQ: the response applied this hop and the dynamic-EQ weights.
    outputEq.prepareHop (params.eqType,
                         params.eqGainDb,
                         eqResponseRing.latched() != nullptr ? eqResponseRing.latched()->data() : nullptr,
                         dynEqRing.latched() != nullptr ? dynEqRing.latched()->data() : nullptr);
}

//------------------------------------------------------------------------------
// 17. Diffusion oscillators.
template <int Order>
void SpectralFrameEngine<Order>::hopDiffusionOscillators() noexcept
{
    if (params.diffuse > 0.0f)
        diffusion.advance (params.diffMotion);
}

//------------------------------------------------------------------------------
// 18. Ducking: four sidechain bands, or the input's own 32 bands.
template <int Order>
void SpectralFrameEngine<Order>::hopDuckGains() noexcept
{
    if (! hop.duckOn)
        return;

    const float duck = params.duck;
    hop.duckFromSidechain = params.sidechainActive != 0;

    if (hop.duckFromSidechain)
    {
        hop.duckGain[0] = duckLawGain (params.sidechainBand0, duck);
        hop.duckGain[1] = duckLawGain (params.sidechainBand1, duck);
        hop.duckGain[2] = duckLawGain (params.sidechainBand2, duck);
        hop.duckGain[3] = duckLawGain (params.sidechainBand3, duck);
        return;
    }

    std::array<double, (size_t) (numDuckBands)> power {};

    // Each band's sum is kept in a register while the bins stay in that band (the same additions in the
    // same order as adding into the array bin by bin).
    int band = binMaps->band32[0];
    double sum = 0.0;

    for (int k = 0; k < numBins; ++k)
    {
        const auto uk = (size_t) k;

        if (binMaps->band32[uk] != band)
        {
            power[(size_t) band] = sum;
            band = binMaps->band32[uk];
            sum = power[(size_t) band];
        }

        sum += (double) (dryRe[uk] * dryRe[uk] + dryIm[uk] * dryIm[uk]);
    }

    power[(size_t) band] = sum;

    for (int b = 0; b < numDuckBands; ++b)
    {
        const auto ub = (size_t) b;
        auto a = (float) std::sqrt (power[ub] * (double) binMaps->spectrumScale);

        if (! std::isfinite (a))
            a = 0.0f;

        duckLevel[ub] += (a - duckLevel[ub]) * (a > duckLevel[ub] ? fastCoef : slowCoef);
        hop.duckGain[ub] = duckLawGain (duckLevel[ub], duck);
    }
}

//------------------------------------------------------------------------------
// 19. Drift amount and the in-loop drive gain.
template <int Order>
void SpectralFrameEngine<Order>::hopDriftAndDrive() noexcept
{
    hop.driftOn = drift.beginHop (params.drift, paramSmoothCoef);
    hop.driveGain = 3.0f * params.drive + 1.0f;
}

//------------------------------------------------------------------------------
// 20. Key chroma decay; display accumulators.
template <int Order>
void SpectralFrameEngine<Order>::hopKeyChromaAndDisplay() noexcept
{
    if (keyDetectActive)
        for (auto& c : keyChroma)
            c *= 0.985f;

    if (displayActive)
    {
        uiInputAccum.fill (0.0f);
        uiOutputAccum.fill (0.0f);
    }
}

//------------------------------------------------------------------------------
// 21. Every bin's delay, the reverse heads and the speed lane's per-hop steps.
template <int Order>
VESK_WIDE_CLONES void SpectralFrameEngine<Order>::hopPrepareHeads() noexcept
{
    computeBinDelays();

    const EngineParams& p = params;
    const double hopSeconds = (double) hop.blockHop * hopSize / sampleRate;

    if (hop.reverseOn)
    {
        const double pos = hopSeconds * (double) p.revBeatsPerSecond + (double) p.revPosBeats;
        computeReverseHeads (pos, p.revLengthBeats, p.revMode, revLengthFrames, revLengthFramesRaw, hop.reverseA, hop.reverseB);
        reverseStage.revLengthFrames = revLengthFrames;
    }
    else
    {
        hop.reverseA = hop.reverseB = ReverseHead {};
    }

    hop.speedActive = speedRing.latched() != nullptr || (storyRowsActive && storySpeedTable.latched() != nullptr);
    const bool syncedRestart = p.speedGears != 0 && p.speedMode == 0 && p.speedSync != 0;
    const double syncBeats = (hopSeconds * (double) p.beatsPerSecond + (double) p.lfoBeatPos)
                             / std::max ((double) p.speedDivBeats, 1.0e-4);

    beginSpeedHop (syncedRestart, syncBeats);
}

template <int Order>
void SpectralFrameEngine<Order>::beginSpeedHop (bool syncedRestart, double syncBeats) noexcept
{
    const EngineParams& p = params;

    if (speedLane == nullptr)
    {
        speedLane = speedLaneMade.load (std::memory_order_acquire);

        if (speedLane != nullptr)
            speedLane->resume (speedLaneLastMode, speedLaneLastRange);
    }

    if (speedLane == nullptr)
    {
        // Without its state the lane plays nothing and asks for it; once it is there, the lane starts as
        // one turned on at that hop does (its mix glides in from 0).
        if (hop.speedActive)
            speedLaneWanted.store (true, std::memory_order_relaxed);

        hop.speedActive = false;
        hop.speed = {};
        speedLaneLastMode = p.speedMode;
        speedLaneLastRange = speedRangeFrames;
        return;
    }

    hop.speed = speedLane->beginHop (hop.speedActive, p.speedMode, speedRangeFrames, historyFrames, syncedRestart, syncBeats, smoothSpeedAmt, smoothSpeedPhysics, decay98, paramSmoothCoef, [this] (int k)
                                     { return binDelay[(size_t) k]; });
}

/** Every bin's delay in hops into binDelay: the Delay lane (a story row, or tables A and B morphed, else the
    default curve) bent by the curve, moved by the Mod lane, the shift, the tilt and the L/R lane, then
    scaled to the smoothed delay and kept inside the history (1 .. historyFrames - 1; a value that is not
    finite counts as 0, so it never becomes a history index). The passes keep their conditions fixed for
    the hop, so that they vectorise. */
template <int Order>
VESK_WIDE_CLONES void SpectralFrameEngine<Order>::computeBinDelays() noexcept
{
    const BinTable* tableA = delayRingA.latched();
    const BinTable* tableB = delayRingB.latched();
    const BinTable* modLane = modRing.latched();
    const BinTable* lrLane = lrRing.latched();
    const float frames = smoothDelayFrames;
    const float maxFrames = (float) std::max (historyFrames - 1, 1);
    const float modAmt = smoothModAmt, modScale = modOffset[modDelay] * 0.85f, shift = smoothDlyShift;
    const float base = ((1.0f - 1.0f) * modAmt + 1.0f) * modScale;

    // From the default curve alone, the delays are those of the last hop while nothing they depend on moved.
    const bool plain = ! storyDelayActive && (tableA == nullptr || tableB == nullptr) && modLane == nullptr && lrLane == nullptr;
    const std::array<float, 4> plainKey { base, shift, frames, maxFrames };

    if (plain && plainDelayVersion != 0 && plainDelayVersion == defaultCurveVersion && plainDelayKey == plainKey)
    {
        binDelaysSteady = true;
        return;
    }

    plainDelayVersion = plain ? defaultCurveVersion : 0u;
    plainDelayKey = plainKey;

    float* __restrict out = scratch.delayWork.data();
    const float* __restrict fallback = defaultCurve.data();
    const float* __restrict frac = binMaps->curveFrac.data();
    bool shaped = false;

    if (storyDelayActive)
    {
        const int32_t* __restrict index = binMaps->curveIndex.data();
        const float* __restrict row = storyDelayRow.data();

        for (int k = 0; k < numBins; ++k)
        {
            const int i = index[k];
            const float lo = row[i];
            const float hi = row[std::min (i + 1, storyPoints - 1)];
            out[k] = finiteOr (lo + (hi - lo) * frac[k], fallback[k]);
        }

        shaped = true;
    }
    else if (tableA != nullptr && tableB != nullptr)
    {
        const float m = std::clamp (smoothMorph + modOffset[modMorph], 0.0f, 1.0f);
        const float* __restrict va = tableA->data();
        const float* __restrict vb = tableB->data();

        for (int k = 0; k < numBins; ++k)
            out[k] = finiteOr (va[k] + (vb[k] - va[k]) * m, fallback[k]);

        shaped = true;
    }
    else
    {
        for (int k = 0; k < numBins; ++k)
            out[k] = fallback[k];
    }

    if (shaped && std::abs (smoothCurve - 1.0f) > 1.0e-4f)
    {
        const float c1 = smoothCurve - 1.0f;

        for (int k = 0; k < numBins; ++k)
            out[k] = out[k] / ((1.0f - out[k]) * c1 + 1.0f);
    }

    if (modLane != nullptr)
    {
        const float* __restrict g = modLane->data();

        for (int k = 0; k < numBins; ++k)
            out[k] = ((finiteOr (g[k], 1.0f) - 1.0f) * modAmt + 1.0f) * modScale + out[k] + shift;
    }
    else
    {
        for (int k = 0; k < numBins; ++k)
            out[k] = base + out[k] + shift;
    }

    if (shaped && std::abs (smoothTilt) > 1.0e-4f)
    {
        const float tilt = smoothTilt;
        const float* __restrict logPos = binMaps->binLogPos.data();

        for (int k = 0; k < numBins; ++k)
            out[k] += (logPos[k] - 0.5f) * tilt;
    }

    if (lrLane != nullptr)
    {
        const float sign = params.channelSign, amount = smoothLrAmt;
        const float* __restrict lr = lrLane->data();
        const float* __restrict rise = binMaps->lowRise.data();

        for (int k = 0; k < numBins; ++k)
            out[k] += (finiteOr (lr[k], 0.5f) - 0.5f) * sign * amount * rise[k];
    }

    float* __restrict delay = binDelay.data();
    uint32_t changed = 0;

    for (int k = 0; k < numBins; ++k)
    {
        const float v = std::isfinite (out[k]) ? out[k] : 0.0f;
        const float d = std::clamp (v, 0.0f, 1.0f) * frames;
        const float result = d >= 1.0f ? std::min (d, maxFrames) : 1.0f;
        changed |= result != delay[k] ? 1u : 0u;
        delay[k] = result;
    }

    binDelaysSteady = changed == 0;
}

//------------------------------------------------------------------------------
// 22. First per-bin pass: every bin's delay and its delayed read from the tail.
template <int Order>
VESK_WIDE_CLONES void SpectralFrameEngine<Order>::hopFirstPass() noexcept
{
    const int live = liveBins;

    // Until every row was written once, a wrapped read lands on the silent row (SpectralHistoryView).
    const SpectralHistoryView tail { tailHist.data(), historyFrames, numBins, historyWritePos, historyWrapped() ? 0 : historyFrames };

    // The runs and the turns by the fractions are found anew only when the delays moved.
    const bool keep = binDelaysSteady && live <= delayRunsLive;

    if (! keep)
        findDelayRuns (live);

    readDelayedRuns (live, tail);
    turnByDelayFractions (live, keep);

    std::fill (currentRe.begin() + live, currentRe.end(), 0.0f);
    std::fill (currentIm.begin() + live, currentIm.end(), 0.0f);

    if (hop.speedActive)
        readSpeedHeads (live, tail);

    if (hop.reverseOn)
        readReverseHeads (live, tail);
}

/** The runs of bins whose delays share a whole number of hops, each run's end into delayRunEnd. */
template <int Order>
VESK_ALWAYS_INLINE void SpectralFrameEngine<Order>::findDelayRuns (int live) noexcept
{
    // A byte a bin marks where the whole delay differs from the bin below (a loop that vectorises);
    // the runs end at the marks, found eight bytes at a time, most of which hold none.
    uint8_t* __restrict step = scratch.delayStep.data();
    const float* __restrict delay = binDelay.data();

    for (int k = 1; k < live; ++k)
        step[k] = (int) delay[k] != (int) delay[k - 1] ? 1 : 0;

    step[live] = 1; // the last run ends at live
    std::fill (step + live + 1, step + live + 8, (uint8_t) 0);
    int count = 0;

    for (int at = 1; at <= live; at += 8)
    {
        uint64_t marks;
        std::memcpy (&marks, step + at, sizeof (marks));

        while (marks != 0)
        {
            const int end = at + __builtin_ctzll (marks) / 8;
            marks &= marks - 1;

            if (end <= live)
                delayRunEnd[(size_t) count++] = (int16_t) end;
        }
    }

    delayRunCount = count;
}

/** Every live bin read from the two tail rows around its delay, the older row advanced by one hop's
    phase, into currentRe / currentIm (the turn by the fraction's phase comes after). */
template <int Order>
VESK_ALWAYS_INLINE void SpectralFrameEngine<Order>::readDelayedRuns (int live, const SpectralHistoryView& tail) noexcept
{
    const SpectralHistoryView rows = tail;

    const auto readBin = [this] (const float* x1, const float* x2, size_t uk, float f)
    {
        // The older row advanced by one hop's phase.
        const float x1r = x1[0], x1i = x1[1];
        const float x2r0 = x2[0], x2i0 = x2[1];
        const float ac = binMaps->binAdvanceCos[uk], as = binMaps->binAdvanceSin[uk];
        const float x2r = x2r0 * ac - x2i0 * as;
        const float x2i = x2i0 * ac + x2r0 * as;

        currentRe[uk] = x1r + (x2r - x1r) * f;
        currentIm[uk] = x1i + (x2i - x1i) * f;
    };

    const auto rowsOf = [rows] (int i, int k, const float*& x1, const float*& x2)
    {
        x1 = rows.data + rows.at (i, k);
        x2 = rows.data + rows.at (std::min (rows.frames - 1, i + 1), k);
    };

    // Bins whose delays share a whole number of hops read the same two rows: each such run goes
    // straight through both rows, and the rows of the next run are fetched ahead.
    for (int r = 0, run = 0; r < delayRunCount && run < live; ++r)
    {
        const int end = std::min ((int) delayRunEnd[(size_t) r], live);
        const int i = (int) binDelay[(size_t) run];

        if (end < live)
        {
            const float *n1, *n2;
            rowsOf ((int) binDelay[(size_t) end], end, n1, n2);
            __builtin_prefetch (n1);
            __builtin_prefetch (n2);
        }

        const float *x1, *x2;
        rowsOf (i, run, x1, x2);

        for (int j = run; j < end; ++j)
            readBin (x1 + 2 * (j - run), x2 + 2 * (j - run), (size_t) j, binDelay[(size_t) j] - (float) i);

        run = end;
    }
}

/** The live bins of currentRe / currentIm turned back by their delay fraction's phase, over all bins at
    once; the turns are worked out anew unless keep (the delays did not move). */
template <int Order>
VESK_ALWAYS_INLINE void SpectralFrameEngine<Order>::turnByDelayFractions (int live, bool keep) noexcept
{
    float* __restrict re = currentRe.data();
    float* __restrict im = currentIm.data();
    float* __restrict turnCos = fractionCos.data();
    float* __restrict turnSin = fractionSin.data();

    if (! keep)
    {
        const float* __restrict delay = binDelay.data();
        const float* __restrict advance = binMaps->binAdvance.data();

        for (int k = 0; k < live; ++k)
        {
            const float d = delay[k];
            const float f = d - (float) (int) d;
            fastSinCos (f * advance[k], turnSin[k], turnCos[k]);
        }

        delayRunsLive = live;
    }

    for (int k = 0; k < live; ++k)
    {
        const float c = turnCos[k], s = turnSin[k];
        const float yr = re[k], yi = im[k];
        re[k] = yr * c + yi * s;
        im[k] = yi * c - yr * s;
    }
}

/** The Speed lane's read of every live bin: each bin's speed (story row, Speed table or 1), snapped to
    the gears, then the heads of Loop or Free mode. */
template <int Order>
VESK_ALWAYS_INLINE void SpectralFrameEngine<Order>::readSpeedHeads (int live, const SpectralHistoryView& tailView) noexcept
{
    const BinTable* lane = speedRing.latched();
    const bool fromStory = storyRowsActive && storySpeedTable.latched() != nullptr;
    const int gears = params.speedGears;

    // Every bin's speed, then its gear.
    auto& speedState = *speedLane;
    float* __restrict speed = speedState.laneSpeed.data();

    if (fromStory)
    {
        for (int k = 0; k < numBins; ++k)
        {
            const auto uk = (size_t) k;
            const int i = binMaps->curveIndex[uk];
            const float lo = storySpeedRow[(size_t) i];
            const float hi = storySpeedRow[(size_t) std::min (i + 1, storyPoints - 1)];
            speed[k] = finiteOr ((lo + (hi - lo) * binMaps->curveFrac[uk] - 0.5f) * 4.0f, 1.0f);
        }
    }
    else if (lane != nullptr)
    {
        const float* __restrict u = lane->data();

        for (int k = 0; k < numBins; ++k)
            speed[k] = finiteOr (u[k], 1.0f);
    }
    else
    {
        std::fill (speed, speed + numBins, 1.0f);
    }

    auto& geared = speedState.gearSpeed;
    snapSpeedsToGear (gears, speed, geared.data(), speedState.gearDistance.data(), numBins);

    if (hop.speed.mode != 1)
    {
        speedState.processLoopBins (hop.speed, geared.data(), binDelay.data(), tailView, binMaps->binAdvance.data(), binMaps->binAdvanceCos.data(), binMaps->binAdvanceSin.data(), currentRe.data(), currentIm.data(), live);
    }
    else
    {
        for (int k = 0; k < live; ++k)
        {
            const auto uk = (size_t) k;
            speedState.processBin (hop.speed, k, geared[uk], binDelay[uk], tailView, binMaps->binAdvance[uk], binMaps->binAdvanceCos[uk], binMaps->binAdvanceSin[uk], currentRe[uk], currentIm[uk]);
        }
    }
}

/** The reverse heads' read of every live bin from the input or the tail history. */
template <int Order>
VESK_ALWAYS_INLINE void SpectralFrameEngine<Order>::readReverseHeads (int live, const SpectralHistoryView& tail) noexcept
{
    SpectralHistoryView source = tail;

    if (params.revSource != 1)
        source.data = inputHist.data();

    const bool total = params.revAnchor == 1;

    reverseStage.readAll (binDelay.data(), total, hop.reverseA, hop.reverseB, source, live);
}

//------------------------------------------------------------------------------
// 23. Shimmer: pitch-shift the delayed spectrum into scratch.shimmerRe / scratch.shimmerIm.
template <int Order>
void SpectralFrameEngine<Order>::hopShimmer() noexcept
{
    if (hop.shimmerOn)
        shimmerShifter->process (currentRe.data(), currentIm.data(), smoothShimmerRatio, smoothFormantRatio, binMaps->highDamp.data(), binMaps->lowWeight.data(), shimmerCoef, scratch.shimmerRe.data(), scratch.shimmerIm.data());
}

//------------------------------------------------------------------------------
// 24. Second per-bin pass, one stage over all bins at a time (every stage is per bin, so the
// result is the same as running the whole chain bin by bin).
template <int Order>
void SpectralFrameEngine<Order>::hopSecondPass() noexcept
{
    passInputHistory();
    passLoopInput();
    passWriteBack();
    passWriteChain();
    passWetOutput();
}

template <int Order>
VESK_WIDE_CLONES void SpectralFrameEngine<Order>::passInputHistory() noexcept
{
    float* hist = inputHist.data() + (size_t) historyWritePos * numBins * 2;

    for (int k = 0; k < numBins; ++k)
    {
        hist[2 * k] = finiteOrZero (dryRe[(size_t) k]);
        hist[2 * k + 1] = finiteOrZero (dryIm[(size_t) k]);
    }

    if (keyDetectActive)
    {
        for (int k = 0; k < numBins; ++k)
        {
            const auto uk = (size_t) k;
            const int pc = binMaps->binPitchClass[uk];

            if (pc >= 0 && binMaps->chromaWeight[uk] > 0.0f)
                keyChroma[(size_t) pc] += std::sqrt (dryRe[uk] * dryRe[uk] + dryIm[uk] * dryIm[uk]) * binMaps->chromaWeight[uk];
        }
    }

    if (displayActive)
    {
        for (int k = 0; k < numBins; ++k)
        {
            const auto uk = (size_t) k;
            uiInputAccum[(size_t) binMaps->uiBandIndex[uk]] += std::sqrt (dryRe[uk] * dryRe[uk] + dryIm[uk] * dryIm[uk]);
        }
    }
}

template <int Order>
VESK_WIDE_CLONES void SpectralFrameEngine<Order>::passLoopInput() noexcept
{
    scratch.loopRe = currentRe;
    scratch.loopIm = currentIm;
    const int live = liveBins;

    if (hop.shimmerOn)
    {
        const BinTable* lane = shimmerRing.latched();
        const float* laneValues = lane != nullptr ? lane->data() : nullptr;
        const float amount = shimmerAmount (smoothShimmer, modOffset[modShimmer]);

        for (int k = 0; k < live; ++k)
        {
            const auto uk = (size_t) k;
            const float m = shimmerMixWeight (laneValues, k, smoothShimAmt, amount);
            scratch.loopRe[uk] += (scratch.shimmerRe[uk] - scratch.loopRe[uk]) * m;
            scratch.loopIm[uk] += (scratch.shimmerIm[uk] - scratch.loopIm[uk]) * m;
        }
    }

    if (hop.cutOn)
    {
        for (int k = 0; k < live; ++k)
        {
            scratch.loopRe[(size_t) k] *= cutStage.weights[(size_t) k];
            scratch.loopIm[(size_t) k] *= cutStage.weights[(size_t) k];
        }
    }
}

template <int Order>
VESK_WIDE_CLONES void SpectralFrameEngine<Order>::passWriteBack() noexcept
{
    const EngineParams& p = params;

    hop.inGain = inputGain * throwInputGain;
    float fbGain = smoothFeedback;

    if (! p.freeze)
        fbGain = std::min (fbGain * std::clamp (1.0f + modOffset[modFeedback], 0.0f, 2.0f), 0.95f);

    hop.fbGain = fbGain;

    const float inGain = hop.inGain;
    const BinTable* fbLane = feedbackRing.latched();
    const float fbAmt = smoothFbAmt;

    // Freeze slots: each active slot turns by one hop's phase advance and joins the freeze sum (which
    // nothing reads while no slot plays). Slots never captured hold silence and add nothing.
    if (hop.anyFreezeActive)
    {
        scratch.freezeSumRe.fill (0.0f);
        scratch.freezeSumIm.fill (0.0f);
        auto* spectra = freezeSpectra.load (std::memory_order_acquire);

        for (int s = 0; s < numFreezeSlots && spectra != nullptr; ++s)
        {
            const auto us = (size_t) s;

            if (! hop.freezeActive[us])
                continue;

            const float gain = freezeGain[us];
            BinTable& sr = spectra->re[us];
            BinTable& si = spectra->im[us];

            for (int k = 0; k < numBins; ++k)
            {
                const auto uk = (size_t) k;
                const float c = binMaps->binAdvanceCos[uk], sn = binMaps->binAdvanceSin[uk];
                const float re = sr[uk] * c - si[uk] * sn;
                const float im = si[uk] * c + sr[uk] * sn;
                sr[uk] = re;
                si[uk] = im;
                scratch.freezeSumRe[uk] += re * gain;
                scratch.freezeSumIm[uk] += im * gain;
            }
        }
    }

    const float into = 1.0f - std::min (fbGain, 1.0f);

    // The loop's energy bound: what enters the loop this hop, and (while the shimmer can make the
    // loop gain) the factor for the part fed back.
    float inputEnergy = inGain * inGain * sumOfSquares (dryRe.data(), dryIm.data(), numBins);

    if (hop.anyFreezeActive)
        inputEnergy += into * into * sumOfSquares (scratch.freezeSumRe.data(), scratch.freezeSumIm.data(), numBins);

    loopBound.noteInput (inputEnergy, LoopEnergyBound::decayPerHop (fbGain, smoothDelayFrames), p.freeze ? frozenLoopFall : 1.0f);
    float loopGain = fbGain;

    const int live = liveBins;

    if (hop.shimmerOn)
    {
        double loopEnergy = 0.0;

        for (int k = 0; k < live; ++k)
        {
            const auto uk = (size_t) k;
            const float h = fbLane != nullptr ? 1.0f + (finiteOr ((*fbLane)[uk], 1.0f) - 1.0f) * fbAmt : 1.0f;
            loopEnergy += (double) (h * h) * ((double) scratch.loopRe[uk] * scratch.loopRe[uk] + (double) scratch.loopIm[uk] * scratch.loopIm[uk]);
        }

        loopGain *= loopBound.loopScale (inputEnergy, (float) ((double) (fbGain * fbGain) * loopEnergy));
    }
    else
    {
        loopBound.forgetTail();
    }

    for (int k = 0; k < live; ++k)
    {
        const auto uk = (size_t) k;
        const float h = fbLane != nullptr ? 1.0f + (finiteOr ((*fbLane)[uk], 1.0f) - 1.0f) * fbAmt : 1.0f;
        const float g = h * loopGain;
        scratch.writeRe[uk] = dryRe[uk] * inGain + scratch.loopRe[uk] * g;
        scratch.writeIm[uk] = dryIm[uk] * inGain + scratch.loopIm[uk] * g;
    }

    std::fill (scratch.writeRe.begin() + live, scratch.writeRe.end(), 0.0f);
    std::fill (scratch.writeIm.begin() + live, scratch.writeIm.end(), 0.0f);

    if (! hop.anyFreezeActive)
        return;

    for (int k = 0; k < live; ++k)
    {
        scratch.writeRe[(size_t) k] += scratch.freezeSumRe[(size_t) k] * into;
        scratch.writeIm[(size_t) k] += scratch.freezeSumIm[(size_t) k] * into;
    }
}

template <int Order>
VESK_WIDE_CLONES void SpectralFrameEngine<Order>::passWriteChain() noexcept
{
    // Above the live bins the write-back is silent and the tail write clears it: only the live bins run.
    const int live = liveBins;

    if (driveActive)
    {
        constexpr float invFftSize = 1.0f / (float) fftSize;
        driveBins (scratch.writeRe.data(), scratch.writeIm.data(), live, hop.driveGain, invFftSize);
    }

    if (params.diffuse > 0.0f && diffusion.isPrepared())
        diffusion.applyAll (scratch.writeRe.data(), scratch.writeIm.data(), binMaps->lowRise.data(), params.diffuse, live);

    if (hop.driftOn)
        drift.applyAll (scratch.writeRe.data(), scratch.writeIm.data(), live);
}

template <int Order>
void SpectralFrameEngine<Order>::passWetOutput() noexcept
{
    wetRe = scratch.loopRe;
    wetIm = scratch.loopIm;
    const int live = liveBins;

    if (hop.speedActive)
    {
        for (int k = 0; k < live; ++k)
            speedLane->mixInto (k, wetRe[(size_t) k], wetIm[(size_t) k]);
    }

    if (hop.reverseOn)
    {
        for (int k = 0; k < live; ++k)
            reverseStage.mixInto (k, wetRe[(size_t) k], wetIm[(size_t) k], smoothRevMix, params.revLaw);
    }

    if (hop.anyFreezeActive)
    {
        for (int k = 0; k < live; ++k)
        {
            wetRe[(size_t) k] += scratch.freezeSumRe[(size_t) k];
            wetIm[(size_t) k] += scratch.freezeSumIm[(size_t) k];
        }
    }

    if (hop.duckOn)
    {
        const int32_t* bands = hop.duckFromSidechain ? binMaps->duckBand.data() : binMaps->band32.data();

        for (int k = 0; k < live; ++k)
        {
            const float g = hop.duckGain[(size_t) bands[k]];
            wetRe[(size_t) k] *= g;
            wetIm[(size_t) k] *= g;
        }
    }

    if (hop.motionOn)
    {
        const BinTable* crossover = crossoverRing.latched();
        sweep.beginHop (hop.sweepPosition, smoothMotion);
        sweep.applyAll (wetRe.data(), wetIm.data(), crossover != nullptr ? crossover->data() : nullptr, binMaps->nyquistLogPos.data(), live, scratch.sweepPower.data(), scratch.sweepWeighted.data());
    }

    if (const BinTable* level = levelRing.latched())
    {
        for (int k = 0; k < live; ++k)
        {
            const float g = levelLaneGain (level->data(), k, smoothLvlAmt);
            wetRe[(size_t) k] *= g;
            wetIm[(size_t) k] *= g;
        }
    }

    if (outputEq.isActive())
        outputEq.processAll (wetRe.data(), wetIm.data());

    if (displayActive)
    {
        for (int k = 0; k < live; ++k)
        {
            const auto uk = (size_t) k;
            uiOutputAccum[(size_t) binMaps->uiBandIndex[uk]] += std::sqrt (wetRe[uk] * wetRe[uk] + wetIm[uk] * wetIm[uk]);
        }
    }
}

//------------------------------------------------------------------------------
// 25. After the second pass.
template <int Order>
void SpectralFrameEngine<Order>::hopAfterSecondPass() noexcept
{
    sweep.endHop (hop.motionOn, paramSmoothCoef);
    outputEq.updateDetectors (params.eqDynDb);
}

//------------------------------------------------------------------------------
// 26. Tail write, then the history position moves on.
template <int Order>
VESK_WIDE_CLONES void SpectralFrameEngine<Order>::hopWriteTail() noexcept
{
    float* row = tailHist.data() + (size_t) historyWritePos * numBins * 2;

    // What the feedback chain left above the live bins is not kept.
    std::fill (scratch.writeRe.begin() + liveBins, scratch.writeRe.end(), 0.0f);
    std::fill (scratch.writeIm.begin() + liveBins, scratch.writeIm.end(), 0.0f);

    if (hop.retuneOn)
    {
        const BinIndexTable* scale = scaleMapRing.latched();
        const BinIndexTable* notes = noteMapRing.latched();
        keyRetune.process (scratch.writeRe.data(), scratch.writeIm.data(), row, scale != nullptr ? scale->data() : nullptr, notes != nullptr ? notes->data() : nullptr, hop.keyLockOn ? params.keyLock : 0.0f, hop.tailOn, binMaps->highRollOff.data(), keyGlideCoef, liveBins);
    }
    else
    {
        for (int k = 0; k < numBins; ++k)
        {
            row[2 * k] = finiteOrZero (scratch.writeRe[(size_t) k]);
            row[2 * k + 1] = finiteOrZero (scratch.writeIm[(size_t) k]);
        }
    }

    if ((size_t) (historyWritePos + 1) * numBins * 2 > historyPopulated.load (std::memory_order_relaxed))
        ++unbackedRowWrites;

    historyWritePos = (historyWritePos + 1) % historyFrames;
    historyRowsWritten += historyRowsWritten < historyFrames ? 1 : 0;
}

//------------------------------------------------------------------------------
// 27. Display spectra.
template <int Order>
void SpectralFrameEngine<Order>::hopFinishDisplay() noexcept
{
    if (displayActive)
    {
        uiInputSpectrum.smoothToward (uiInputAccum.data(), 0.4f);
        uiOutputSpectrum.smoothToward (uiOutputAccum.data(), 0.4f);
    }
}

//==============================================================================
template <int Order>
void SpectralFrameEngine<Order>::prepareDefaultCurve (const EngineParams& next) noexcept
{
    // The first setParams seeds the smoothed curve and tilt with the clamped values.
    auto p = next;
    clampToRanges (p);
    refreshDefaultCurve (p.curve, (p.tilt + 1.0f) * 0.5f);
}

template <int Order>
void SpectralFrameEngine<Order>::refreshDefaultCurve (float curve, float tiltWeight) noexcept
{
    const float c = curve, s = tiltWeight;

    if (c == defaultCurveC && s == defaultCurveS)
        return;

    defaultCurveC = c;
    defaultCurveS = s;
    defaultCurveVersion = defaultCurveVersion == UINT32_MAX ? 1u : defaultCurveVersion + 1u;

    for (int k = 0; k < numBins; ++k)
    {
        const float t = binMaps->binLogPos[(size_t) k];
        defaultCurve[(size_t) k] = std::pow (1.0f - t, c) * (1.0f - s) + std::pow (t, c) * s;
    }
}

//==============================================================================
template <int Order>
void SpectralFrameEngine<Order>::captureFreezeSlot (int slot) noexcept
{
    if (slot < 0 || slot >= numFreezeSlots)
        return;

    makeFreezeSpectra();
    auto* spectra = freezeSpectra.load (std::memory_order_acquire);

    if (spectra == nullptr)
        return;

    spectra->re[(size_t) slot] = currentRe;
    spectra->im[(size_t) slot] = currentIm;
}

template <int Order>
void SpectralFrameEngine<Order>::makeFreezeSpectra() noexcept
{
    if (freezeSpectra.load (std::memory_order_acquire) != nullptr)
        return;

    // Made zeroed, so the slots not captured yet stay silent. Two threads making it at once keep one.
    auto* made = new (std::nothrow) FreezeSpectra();
    FreezeSpectra* none = nullptr;

    if (made != nullptr && ! freezeSpectra.compare_exchange_strong (none, made, std::memory_order_acq_rel))
        delete made;
}

template <int Order>
void SpectralFrameEngine<Order>::clearFreezeSlots() noexcept
{
    for (int s = 0; s < numFreezeSlots; ++s)
        clearFreezeSlot (s);
}

template <int Order>
void SpectralFrameEngine<Order>::clearFreezeSlot (int slot) noexcept
{
    if (slot < 0 || slot >= numFreezeSlots)
        return;

    if (auto* spectra = freezeSpectra.load (std::memory_order_acquire))
    {
        spectra->re[(size_t) slot].fill (0.0f);
        spectra->im[(size_t) slot].fill (0.0f);
    }

    freezeGain[(size_t) slot] = 0.0f;
}

//==============================================================================
template <int Order>
void SpectralFrameEngine<Order>::resizeHistories()
{
    const auto size = historyFloats();

    if (inputHist.size() != size || tailHist.size() != size)
    {
        historyPopulated.store (0, std::memory_order_release);

        for (auto* h : { &inputHist, &tailHist })
        {
            // The old storage goes first, so old and new never exist at once. The new pages hold zeros
            // and none is touched.
            PageVector().swap (*h);
            h->resize (size);
        }
    }

    historyWritePos = 0;
    historyRowsWritten = 0;

    const auto rowFloats = (size_t) numBins * 2;
    const auto silentRow = size - rowFloats;

    if (historyPopulated.load (std::memory_order_acquire) < size)
    {
        // The silent row, read by the first hops (and touched here, a few pages, so that the first hop
        // is not the first to reach them).
        for (auto* h : { &inputHist, &tailHist })
        {
            if (populatePages (h->data() + silentRow, rowFloats))
                touchPages (h->data() + silentRow, rowFloats);
            else
                std::fill_n (h->data() + silentRow, rowFloats, 0.0f);
        }

        // The rows of the first quarter second, written by the first hops, when the owner backs the rest
        // later (backHistoriesLater); else, or where the rest cannot be backed while the engine runs, all
        // of them.
        const auto headStartRows = (size_t) std::ceil (0.25 * sampleRate / (double) hopSize) + 1;
        const auto headStart = backHistoriesLater ? std::min (silentRow, headStartRows * rowFloats) : size;

        if (! populateHistories (headStart))
        {
            for (auto* h : { &inputHist, &tailHist })
                std::fill (h->begin() + (std::ptrdiff_t) historyPopulated.load(), h->begin() + (std::ptrdiff_t) silentRow, 0.0f);

            historyPopulated.store (size, std::memory_order_release);
        }
    }
}

template <int Order>
bool SpectralFrameEngine<Order>::populateHistories (size_t upTo) noexcept
{
    const size_t from = historyPopulated.load (std::memory_order_acquire);
    upTo = std::min (upTo, std::min (inputHist.size(), tailHist.size()));

    if (upTo <= from)
        return true;

    if (! populatePagePair (inputHist.data(), tailHist.data(), from, upTo))
        return false;

    historyPopulated.store (upTo, std::memory_order_release);
    return true;
}

template <int Order>
void SpectralFrameEngine<Order>::releaseHistories()
{
    for (auto* h : { &inputHist, &tailHist })
        PageVector().swap (*h);

    historyWritePos = 0;
    historyRowsWritten = 0;
    historyPopulated.store (0, std::memory_order_release);
}

template <int Order>
bool SpectralFrameEngine<Order>::historiesReady() const noexcept
{
    const auto size = historyFloats();
    return historyFrames >= 2 && inputHist.size() == size && tailHist.size() == size;
}

//==============================================================================
// Table writers
template <int Order>
void SpectralFrameEngine<Order>::writeScaleMap (int root, int scale, double reach) noexcept
{
    auto& slot = scaleMapRing.nextSlot();
    buildScaleMapTable (slot.data(), fftSize, sampleRate, binMaps->binPitchClass.data(), root, scale, reach);
    scaleMapRing.publish();
}

template <int Order>
void SpectralFrameEngine<Order>::writeNoteMap (int heldClassMask) noexcept
{
    auto& slot = noteMapRing.nextSlot();
    buildNoteMapTable (slot.data(), fftSize, sampleRate, binMaps->binPitchClass.data(), heldClassMask);
    noteMapRing.publish();
}

template <int Order>
void SpectralFrameEngine<Order>::writeEqTable (const float freqs[3], const float gains[3], const int types[3], const float slopes[3], bool linear) noexcept
{
    auto& slot = eqResponseRing.nextSlot();

    // Bands that do nothing give 1 + 0j in every bin, without the transforms (and their plans).
    if (isFlatEqResponse (freqs, gains, types, slopes))
    {
        std::fill (slot.begin(), slot.end(), std::complex<float> (1.0f, 0.0f));
    }
    else
    {
        if (eqFft == nullptr)
            eqFft = &ComplexFft::shared (Order);

        if (eqScratch == nullptr)
            eqScratch.reset (new (std::nothrow) EqScratch());

        // Without memory for its work arrays the table stays as it was.
        if (eqScratch == nullptr)
            return;

        buildEqResponseTable (slot.data(), fftSize, sampleRate, freqs, gains, types, slopes, linear, *eqFft, eqScratch->a.data(), eqScratch->b.data());
    }

    eqResponseRing.publish();
}

template <int Order>
void SpectralFrameEngine<Order>::writeDynamicEqTable (const int types[3], const float freqs[3], const float slopes[3], const float dynsDb[3]) noexcept
{
    auto& slot = dynEqRing.nextSlot();
    buildDynamicEqWeights (slot.data(), fftSize, sampleRate, types, freqs, slopes, dynsDb);
    dynEqRing.publish();
}

template <int Order>
void SpectralFrameEngine<Order>::writeStereoModeTable (int mode) noexcept
{
    auto& slot = stereoModeRing.nextSlot();
    buildStereoModeTable (slot.data(), fftSize, mode);
    stereoModeRing.publish();
}

template <int Order>
void SpectralFrameEngine<Order>::writeStereoBandTable (float monoHz, float shufflerAmount) noexcept
{
    auto& slot = stereoBandRing.nextSlot();
    buildStereoBandTable (slot.data(), fftSize, sampleRate, monoHz, shufflerAmount);
    stereoBandRing.publish();
}

template <int Order>
void SpectralFrameEngine<Order>::writeReverseSplitTable (float splitHz, int side) noexcept
{
    auto& slot = reverseSplitRing.nextSlot();
    buildReverseSplitTable (slot.data(), fftSize, sampleRate, splitHz, side);
    reverseSplitRing.publish();
}

template <int Order>
TableRing<typename SpectralFrameEngine<Order>::BinTable>& SpectralFrameEngine<Order>::binTableRing (BinTableRing which) noexcept
{
    switch (which)
    {
        case BinTableRing::delayA:
            return delayRingA;
        case BinTableRing::delayB:
            return delayRingB;
        case BinTableRing::feedback:
            return feedbackRing;
        case BinTableRing::level:
            return levelRing;
        case BinTableRing::crossover:
            return crossoverRing;
        case BinTableRing::shimmer:
            return shimmerRing;
        case BinTableRing::speed:
            return speedRing;
        case BinTableRing::pan:
            return panRing;
        case BinTableRing::mod:
            return modRing;
        case BinTableRing::width:
            return widthRing;
        case BinTableRing::lr:
            break;
    }

    return lrRing;
}

template class SpectralFrameEngine<9>;
template class SpectralFrameEngine<10>;
template class SpectralFrameEngine<11>;

} // namespace vesk
