#pragma once

#include "CutWeightStage.h"
#include "Drive.h"
#include "DspHelpers.h"
#include "EngineBinMaps.h"
#include "EngineHopScratch.h"
#include "EngineParams.h"
#include "KeyRetune.h"
#include "LoopDrive.h"
#include "LoopEnergyBound.h"
#include "LoopLaneWeights.h"
#include "OutputEqStage.h"
#include "PageVector.h"
#include "PhaseDrift.h"
#include "PhaseVocoderShimmer.h"
#include "RealFft.h"
#include "ReverseStage.h"
#include "SpectralDiffusion.h"
#include "SpectralHistoryRead.h"
#include "SpectralSweep.h"
#include "SpeedLane.h"
#include "StereoStage.h"
#include "TableRing.h"
#include "WideVectors.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace vesk
{

namespace test
{
struct EngineAccess;
}

/** The rings of per-bin tables an engine's owner writes itself: the lanes (0 .. 1, Speed -2 .. 2), then the
    Multi-Res crossover weights (SpectralFrameEngine::binTableRing). */
enum class BinTableRing
{
    feedback,
    pan,
    level,
    shimmer,
    mod,
    lr,
    width,
    speed,
    delayA, // the Delay lane's live curve
    delayB, // its morph target
    crossover
};

/** The FFT-frame engine of one audio channel: frames of N = 2^Order samples, B = N/2 + 1 bins, a hop of
    H = N/4 samples and a spectral-path latency of N samples. Every bin is delayed, fed back and
    transformed on its own; the result is resynthesised by overlap-add.

    Threads: prepare() and the history sizing run where allocation is allowed while no block runs;
    setParams(), processSample(), processStereo() and the hop run on the audio thread and neither
    allocate nor lock; table writers run on the message thread and touch only the next slot of a ring.

    Where the code lives:
    - SpectralFrameEngine.cpp: lifecycle, parameters and smoothing, the per-sample path, resynthesis,
      the hop skeleton (analysis, modulation, ducking, key chroma, delay, feedback, freeze), freeze slots.
    - The feature stages hold their state in the components below (SpeedLane, ReverseStage, ...); their
      per-hop calls go into the clearly named hop stages (look for the stage comments in the .cpp);
      processStereo() / processStereoFrame() run a left/right pair through the stereo stage there too.
      prepare(), setParams() and the longer hop stages run in named steps of their own.

    The state is private: the owner works through the member functions below (tables, flags, what the
    hop leaves for it); tests and benchmark programs reach the rest through test::EngineAccess. */
template <int Order>
class SpectralFrameEngine
{
public:
    static_assert (Order >= 9 && Order <= 11, "the engine runs at 512, 1024 or 2048 points");

    static constexpr int order = Order;
    static constexpr int fftSize = 1 << Order; // N
    static constexpr int numBins = fftSize / 2 + 1; // B
    static constexpr int hopSize = fftSize / 4; // H
    static constexpr int numFreezeSlots = 6;
    static constexpr int numDisplayPoints = 128;
    static constexpr int storyPoints = 128; // a story table is 128 rows of 128 points
    static constexpr int numDuckBands = 32;

    using BinTable = std::array<float, (size_t) (numBins)>;
    using BinIndexTable = std::array<int32_t, (size_t) (numBins)>;
    using ComplexBinTable = std::array<std::complex<float>, (size_t) (numBins)>;
    using StereoModeTable = std::array<float, (size_t) (4 * numBins)>; // left re, left im, right re, right im per bin
    using DynEqTable = std::array<float, (size_t) (3 * numBins)>; // band 1's B weights first

    /** An engine with hop scratch of its own. */
    SpectralFrameEngine();
    /** An engine working in the scratch it is given (a new set when it holds none). Only engines whose
        hops never run at once may share it. */
    SpectralFrameEngine (SharedHopScratch<Order> shared);
    ~SpectralFrameEngine();

    /** The two engines of a stereo pair (left, right), sharing one set of hop scratch (allocates). */
    static std::unique_ptr<SpectralFrameEngine[]> makeStereoPair();

    /** Whether this engine and other work in one set of hop scratch. */
    bool sharesHopScratchWith (const SpectralFrameEngine& other) const noexcept { return &scratch == &other.scratch; }

    SpectralFrameEngine (const SpectralFrameEngine&) = delete;
    SpectralFrameEngine& operator= (const SpectralFrameEngine&) = delete;

    //==============================================================================
    // Lifecycle

    /** Computes windows, maps and time constants for the sample rate, sizes the histories for maxSeconds
        (or, without withHistories, only counts their frames and frees them), writes the scale map and the
        EQ response, resets and seeds the parameters. Allocates. */
    void prepare (double sampleRate, double maxSeconds, bool withHistories = true);

    /** Back to silence; keeps windows, maps, TableRing pointers and freeze spectra. The next setParams
        seeds every smoothed value. Zeroes the backed part of the histories and the diffusion lines at
        once (megabytes): the audio thread uses beginReset / continueReset instead. */
    void reset() noexcept;

    /** A reset in pieces for the audio thread: beginReset marks the engine as resetting, and while it
        is (isResetting) its owner does not run it and plays silence in its place. Each continueReset
        zeroes at most budgetFloats values of the histories and diffusion lines (taking what it used
        from the budget); the call that finishes them also resets the rest of the state, after which
        the engine is in the state reset() leaves and runs again. Returns true when done. */
    void beginReset() noexcept;
    bool continueReset (size_t& budgetFloats) noexcept;
    bool isResetting() const noexcept { return resetPending; }

    /** For an engine that has not run since its reset: its smoothed values start again as a reset with
        the parameters of the last setParams leaves them (the next setParams seeds them), so that the
        parameters it took while resting do not glide when it starts. */
    void restartSmoothing() noexcept
    {
        smoothFeedback = params.feedback;
        paramsSeeded = false;
    }

    /** Both LFOs back to where a reset leaves them: phases 0, held values 0, random generators
        re-seeded. Their slewed outputs and everything else run on. */
    void restartLfos() noexcept;

    /** The LFOs restarted as restartLfos does, and the diffusion swirl (which a reset leaves running)
        back to phase 0: what a render starts from. */
    void restartModulation() noexcept;

    /** What the last step of continueReset counts against the budget for the state it resets besides
        the histories (rings, per-bin tables and stage state the hop keeps warm in the cache). */
    static constexpr size_t resetStateCostFloats = (size_t) 16 * numBins;

    /** Ends a reset in pieces that has not finished, for an engine going out of use (it is reset again
        before it runs). */
    void cancelReset() noexcept
    {
        resetPending = false;
        resetRegionIndex = 0;
        resetRegionOffset = 0;
    }

    //==============================================================================
    // Reset regions: the storage a reset zeroes, the two histories and then the diffusion lines. Its
    // owner may build them zeroed elsewhere and swap them in, so a reset writes no megabytes.

    static constexpr int numResetRegions = 2 + 2 * SpectralDiffusion<Order>::numLines;

    /** Values region index holds while the engine runs: historyFloats() for a history, the prepared
        length for a diffusion line; 0 for an index out of range. */
    size_t runningRegionSize (int index) const noexcept
    {
        if (index == 0 || index == 1)
            return historyFloats();

        return diffusion.lineFloats (index - 2);
    }

    /** Swaps region index with storage: no allocation, no zeroing. Storage handed in holds zeros in
        pages that are all backed (EngineStorageBuilder's). Out of range: nothing. */
    void swapRegion (int index, PageVector& storage) noexcept
    {
        if (auto* region = resetRegion (index))
            region->swap (storage);

        if (index == 0 || index == 1)
            historyPopulated.store (historiesReady() ? historyFloats() : 0, std::memory_order_release);
    }

    /** What reset() does, for an engine whose diffusion lines hold only zeros: the histories need none,
        as a hop reads only the rows written since the last reset, or the silent row. */
    void resetOnZeroedRegions() noexcept;

    /** Copies and clamps a parameter block (non-finite values take the field's default) and derives the
        frame counts, LFO steps and cut weights. Audio thread, once per block. */
    void setParams (const EngineParams& block) noexcept;

    /** setParams for a caller that tags the settings it hands over: a nonzero tag equal to the one the
        last block came with promises the same block byte for byte but for its running beat positions,
        and then only those are taken (no copy, no compare). Tag 0 promises nothing. */
    void setParams (const EngineParams& block, uint64_t settingsTag) noexcept
    {
        if (settingsTag != 0 && settingsTag == lastSettingsTag && lastBlockValid && paramsSeeded)
        {
            takeBlockPositions (block);
            return;
        }

        takeBlock (block);
        lastSettingsTag = settingsTag;
    }

    /** The block the engine runs on: the last one setParams took, each field in its range. */
    const EngineParams& clampedParams() const noexcept { return params; }

    /** One input sample in, one output sample out (the spectral path is N samples late). */
    float processSample (float x) noexcept;

    /** processSample over count samples in place, with the same results. */
    void processBlock (float* samples, int count) noexcept;

    /** Joint path of a stereo pair (defined with the stereo stage). */
    static void processStereo (SpectralFrameEngine& left, SpectralFrameEngine& right, float* leftSamples, float* rightSamples, int count) noexcept;
    static void processStereoFrame (SpectralFrameEngine& left, SpectralFrameEngine& right) noexcept;

    /** True when this engine's parameters (targets or smoothed copies) call for the joint stereo path. */
    bool needsStereoStage() const noexcept
    {
        return stereoStageNeeded (params.width, smoothWidth, params.spread, smoothSpread, params.monoGuard, smoothMonoGuard, params.transWidth, smoothTransWidth);
    }

    /** One hop: analysis, modulation, per-bin delay/feedback/effects, tail write. */
    void processFrame() noexcept;

    /** Right after a reset (before the first hop) the first hop may be moved: hops then fall on the
        samples s of a running sample clock with (s + 1 - phase) a multiple of H, clock being the clock
        at the next sample this engine processes. Later calls do nothing, so a running engine never
        skips or repeats part of a hop. */
    void alignFirstHop (int clock, int phase) noexcept
    {
        if (! firstHopMovable)
            return;

        firstHopMovable = false;
        const int c = ((phase - clock) % hopSize + hopSize) % hopSize;
        hopCountdown = c == 0 ? hopSize : c;
    }

    /** Input samples until the next hop runs (the hop runs on the last of them): 1 .. H. */
    int samplesUntilHop() const noexcept { return hopCountdown; }

    /** Where the next input sample goes in the frame ring, 0 .. N - 1 (0 after a reset). */
    int framePosition() const noexcept { return ringPos; }

    /** Mixes dry and wet spectra, inverse-transforms and overlap-adds into the output ring. */
    void resynthesize() noexcept;

    /** Time-domain drive of one wet sample (while driveActive). */
    float saturate (float w) noexcept { return driveStage.process (w, smoothDrive); }

    /** Output sample y with the drive ring's sample at pos taken out (and, while the drive is active,
        replaced by its driven version). The ring is left alone once it holds nothing but zeros. */
    float driveSample (size_t pos, float y) noexcept
    {
        float w = 0.0f;

        if (driveRingLive > 0)
        {
            w = driveRing[pos];
            driveRing[pos] = 0.0f;
            --driveRingLive;
        }

        return driveActive ? y + saturate (w) - w : y;
    }

    /** driveSample over the n output samples y of ring positions pos .. pos + n - 1 (within the ring), in place. */
    void driveRun (int pos, float* y, int n) noexcept
    {
        if (driveRingLive < n)
        {
            for (int j = 0; j < n; ++j)
                y[j] = driveSample ((size_t) (pos + j), y[j]);

            return;
        }

        float* w = driveRing.data() + pos;

        if (driveActive)
            driveStage.processRun (w, y, n, smoothDrive);

        std::fill (w, w + n, 0.0f);
        driveRingLive -= n;
    }

    //==============================================================================
    // Freeze slots (message thread, under the processor's callback lock)

    /** Copies the delayed spectrum of the last hop into slot 0..5; other slots are ignored. The first
        capture makes the slots' storage unless makeFreezeSpectra did (allocates: never on the audio thread). */
    void captureFreezeSlot (int slot) noexcept;
    /** Makes the slots' storage, all silent, unless it was made (allocates; any thread but the audio
        thread, e.g. before taking the lock a capture runs under). Without memory for it, nothing. */
    void makeFreezeSpectra() noexcept;
    void clearFreezeSlots() noexcept;
    void clearFreezeSlot (int slot) noexcept;

    //==============================================================================
    // Histories (allocation: only where allowed, never during a block)

    /** Floats in each history: historyFrames rows and the silent row after them, B bins a row, two
        floats a bin. */
    size_t historyFloats() const noexcept { return historyFrames > 0 ? (size_t) (historyFrames + 1) * numBins * 2 : 0; }
    /** Sizes the two histories to historyFloats(). Nothing is zeroed: a hop reads only the rows written
        since the last reset, and the silent row in place of the others (SpectralHistoryView). New
        storage comes in pages the system has not backed yet, and they are backed here; with
        backHistoriesLater only the silent row and the rows written in the first quarter second are, the
        rest by the owner on another thread (historyPopulation), unless the system cannot back pages while
        another thread writes them. */
    void resizeHistories();
    /** Empties the two histories and frees their storage; the engine then outputs silence until resized. */
    void releaseHistories();
    /** Whether both histories hold historyFloats() values (a hop needs them). */
    bool historiesReady() const noexcept;

    /** Backs the pages of both histories from historyPopulated up to `upTo` floats, on any thread but the
        audio thread, while the engine may run; returns false (nothing done) where the system cannot. */
    bool populateHistories (size_t upTo) noexcept;

    /** What populateHistories would back, for a thread of its own (EngineStorageBuilder::populate). */
    PagePopulation historyPopulation() noexcept
    {
        return { inputHist.data(), tailHist.data(), historyPopulated.load(), std::min (inputHist.size(), tailHist.size()), &historyPopulated };
    }

    /** Whether resizeHistories leaves most pages for the owner to back on a thread of its own
        (historyPopulation); otherwise it backs every page itself. */
    void setBackHistoriesLater (bool later) noexcept { backHistoriesLater = later; }

    /** Whether a hop reads the rows a wrapped delay lands on (every row written since the last reset),
        rather than the silent row. */
    bool historyWrapped() const noexcept { return historyRowsWritten >= historyFrames; }

    //==============================================================================
    // Table writers (message thread; write the ring's next slot and publish it)

    void writeScaleMap (int root, int scale, double reach) noexcept;
    void writeNoteMap (int heldClassMask) noexcept;
    void writeEqTable (const float freqs[3], const float gains[3], const int types[3], const float slopes[3], bool linear) noexcept;
    void writeDynamicEqTable (const int types[3], const float freqs[3], const float slopes[3], const float dynsDb[3]) noexcept;
    void writeStereoModeTable (int mode) noexcept;
    void writeStereoBandTable (float monoHz, float shufflerAmount) noexcept;
    void writeReverseSplitTable (float splitHz, int side) noexcept;

    /** The ring of per-bin tables `which` (the owner fills its next slot and publishes it). */
    TableRing<BinTable>& binTableRing (BinTableRing which) noexcept;

    /** Withdraws a table the writers above publish: the hop then uses the neutral value. */
    void withdrawDynamicEqTable() noexcept { dynEqRing.publishNull(); }
    void withdrawStereoBandTable() noexcept { stereoBandRing.publishNull(); }
    void withdrawReverseSplitTable() noexcept { reverseSplitRing.publishNull(); }
    void withdrawStereoModeTable() noexcept { stereoModeRing.publishNull(); }

    /** The storyboard's Delay and Speed tables (128 x 128 floats, row-major) the hop copies rows from;
        null for none. */
    void publishStoryDelayTable (const float* table) noexcept { storyDelayTable.publish (table); }
    void publishStorySpeedTable (const float* table) noexcept { storySpeedTable.publish (table); }
    /** Whether the engine announces table as a story table it copies rows from (any thread). */
    bool announcesStoryTable (const float* table) const noexcept
    {
        return storyDelayTable.announced() == table || storySpeedTable.announced() == table;
    }

    //==============================================================================
    // The shimmer's state (phase-vocoder phases, work arrays and maps) is made only for an engine that
    // plays the shimmer. By default prepare makes it (and the Speed lane's, below); an owner that sets
    // shimmerStateOnDemand makes them itself (makeShimmerState) before the shimmer plays. A hop that wants the shimmer before its state
    // is there plays without it and raises wantsShimmerState, so the owner makes it off the audio thread.

    void setShimmerStateOnDemand (bool onDemand) noexcept { shimmerOnDemand = onDemand; }

    /** Makes the shimmer's state unless it was made (allocates; any thread but the audio thread, also
        while the engine runs: the next hop takes it, in the state a reset leaves). */
    void makeShimmerState();

    /** Whether the shimmer's state was made (any thread). */
    bool hasShimmerState() const noexcept { return shimmerMade.load (std::memory_order_acquire) != nullptr; }

    /** Whether a hop wanted the shimmer before its state was made (any thread). */
    bool wantsShimmerState() const noexcept { return shimmerWanted.load (std::memory_order_relaxed) && ! hasShimmerState(); }

    /** Any thread: the next hop clears the Speed lane's state once (a lane not made yet has none). */
    void requestSpeedReset() noexcept
    {
        if (auto* lane = speedLaneMade.load (std::memory_order_acquire))
            lane->requestReset();
    }

    //==============================================================================
    // The Speed lane's state likewise: made only for an engine whose Speed lane plays (a Speed table or a
    // story Speed table published). With shimmerStateOnDemand set the owner makes it (makeSpeedLaneState)
    // before it publishes such a table; a hop that finds one before the state is there plays without the
    // lane and raises wantsSpeedLaneState.

    /** Makes the Speed lane's state unless it was made (allocates; any thread but the audio thread, also
        while the engine runs: the next hop takes it, in the state a reset leaves). Without memory for it,
        nothing: a hop asks again. */
    void makeSpeedLaneState() noexcept;

    /** Whether the Speed lane's state was made (any thread). */
    bool hasSpeedLaneState() const noexcept { return speedLaneMade.load (std::memory_order_acquire) != nullptr; }

    /** Whether a hop wanted the Speed lane before its state was made (any thread). */
    bool wantsSpeedLaneState() const noexcept { return speedLaneWanted.load (std::memory_order_relaxed) && ! hasSpeedLaneState(); }

    /** Fills numBins values of a smooth random curve (seeded, deterministic). */
    static void makeRandomCurve (float* out, uint32_t seed, float base) noexcept
    {
        vesk::makeRandomCurve (out, numBins, seed, base);
    }

    //==============================================================================
    // What the owner sets before a block (audio thread, or while no block runs)

    /** Low latency: the dry signal bypasses the spectral path. */
    void setLowLatency (bool on) noexcept { lowLatency = on; }
    /** Whether the key detection wants the key chroma. */
    void setKeyDetectActive (bool on) noexcept { keyDetectActive = on; }
    bool isKeyDetectActive() const noexcept { return keyDetectActive; }
    /** Whether the editor wants the display spectra. */
    void setDisplayActive (bool on) noexcept { displayActive = on; }
    bool isDisplayActive() const noexcept { return displayActive; }
    /** 0 in a left engine, 1 in a right one: the offset of the spectral sweep's LFO phase. */
    void setStereoLfoPhase (float phase) noexcept { stereoLfoPhase = phase; }
    float getStereoLfoPhase() const noexcept { return stereoLfoPhase; }

    //==============================================================================
    // What the hop leaves for its owner

    /** The pitch-class levels of the last hops (while the key detection is active). */
    const std::array<float, 12>& getKeyChroma() const noexcept { return keyChroma; }
    /** LFO 1, LFO 2 and the envelope follower as the last hop left them. */
    float getLfo1Output() const noexcept { return lfo1Out; }
    float getLfo2Output() const noexcept { return lfo2Out; }
    float getEnvelopeOutput() const noexcept { return envOut; }
    /** The display spectra (their points are atomic: any thread reads them). */
    const DisplaySpectrum& getInputSpectrum() const noexcept { return uiInputSpectrum; }
    const DisplaySpectrum& getOutputSpectrum() const noexcept { return uiOutputSpectrum; }
    /** Display points from here on carry no wet output (any thread). */
    int getFirstSkippedDisplayPoint() const noexcept { return firstSkippedDisplayPoint.load (std::memory_order_relaxed); }
    /** The delay of bin k in hops in the latest hop, 1 .. max(1, historyFrames - 1). */
    float binDelayFrames (int k) const noexcept { return binDelay[(size_t) k]; }
    /** Bin k as the latest hop read it from the tail at its delay (what a freeze capture copies); 0 above
        the bins the hop ran. */
    std::complex<float> delayedBin (int k) const noexcept { return { currentRe[(size_t) k], currentIm[(size_t) k] }; }

    /** Makes the default curve for the curve and tilt of the parameters the engine is about to be given,
        as its first hop would (a hop whose values match finds it made, and one whose values do not makes
        it again). For an engine that does not run yet: the thread that switches to it, before the
        switch. */
    void prepareDefaultCurve (const EngineParams& next) noexcept;

    //==============================================================================
    // A check for soak programs (reads the histories, megabytes: not for the audio thread)

    /** The name of the first part of the state that holds a non-finite value, or nullptr when none does.
        The owner zeroes non-finite output, so such a value would otherwise be heard only as silence. */
    const char* nonFiniteStatePart() const noexcept
    {
        const auto finite = [] (const float* data, size_t count)
        {
            for (size_t i = 0; i < count; ++i)
                if (! std::isfinite (data[i]))
                    return false;

            return true;
        };

        const float followers[] = { dryGain, lfo1Out, lfo2Out, envOut, rmsAverage, gateLevel, throwWetGain, smoothFeedback, smoothWetGain, smoothMix, smoothDelayFrames, smoothShimmerRatio, smoothDrive };
        const struct
        {
            const char* name;
            const float* data;
            size_t count;
        } parts[] = { { "input ring", inputRing.data(), inputRing.size() },
                      { "output ring", outputRing.data(), outputRing.size() },
                      { "drive ring", driveRing.data(), driveRing.size() },
                      { "input history", inputHist.data(), inputHist.size() },
                      { "tail history", tailHist.data(), tailHist.size() },
                      { "wet spectrum", wetRe.data(), wetRe.size() },
                      { "wet spectrum", wetIm.data(), wetIm.size() },
                      { "smoothed values and followers", followers, std::size (followers) },
                      { "ducking levels", duckLevel.data(), duckLevel.size() } };

        for (const auto& part : parts)
            if (! finite (part.data, part.count))
                return part.name;

        if (const auto* spectra = freezeSpectra.load (std::memory_order_acquire))
            for (int slot = 0; slot < numFreezeSlots; ++slot)
                if (! finite (spectra->re[(size_t) slot].data(), (size_t) numBins) || ! finite (spectra->im[(size_t) slot].data(), (size_t) numBins))
                    return "freeze slots";

        return nullptr;
    }

private:
    // Tests and benchmark programs reach the engine's state through this struct (tests/support).
    friend struct test::EngineAccess;

    //==============================================================================
    // Transforms and buffers
    // The hop's scratch (owned, or shared with the other engine of a pair) and the transforms working in it
    std::shared_ptr<EngineHopScratch<Order>> scratchOwner;
    EngineHopScratch<Order>& scratch;
    RealFft<Order> fft; // allocation-free real transforms (FFTW's in-place real plans allocate per call)
    const ComplexFft* eqFft = nullptr; // complex transforms of the EQ table writer, taken at its first shaped table
    // The EQ table writer's work arrays, made with its first shaped table (the writer's thread only).
    struct EqScratch
    {
        std::array<std::complex<float>, (size_t) (fftSize)> a {}, b {};
    };
    std::unique_ptr<EqScratch> eqScratch;
    double sampleRate = 44100.0;

    // Rings and per-sample state
    std::array<float, (size_t) (fftSize)> inputRing {}, outputRing {}, driveRing {};
    int ringPos = 0;
    int driveRingLive = 0; // samples until every value the last drive resynthesis wrote has been read
    int hopCountdown = hopSize;
    bool firstHopMovable = false; // reset() sets it, the first hop clears it (alignFirstHop)
    bool lowLatency = false; // set by the processor before every block
    bool keyDetectActive = false; // the key detection wants keyChroma
    bool displayActive = false; // the editor wants the display spectra
    float stereoLfoPhase = 0.0f; // 0 left engine, 1 right engine
    float dryGainTarget = 1.0f, dryGain = 1.0f, dryGainCoef = 1.0f;

    /** Whether a step of the dry gain's glide leaves it unchanged (so every later step does too). */
    bool dryGainSettled() const noexcept { return dryGain + (dryGainTarget - dryGain) * dryGainCoef == dryGain; }

    // Windows and per-bin maps (prepare): one copy for every engine of the order and rate
    std::shared_ptr<const EngineBinMaps<Order>> binMapsHeld;
    const EngineBinMaps<Order>* binMaps = &EngineBinMaps<Order>::unprepared();

    // Spectra of the current hop
    BinTable dryRe {}, dryIm {}; // the input spectrum X (unscaled)
    BinTable wetRe {}, wetIm {}; // the wet output spectrum
    BinTable currentRe {}, currentIm {}; // the delayed bin of every bin (what a freeze capture copies)
    std::array<float, 12> keyChroma {};
    DisplaySpectrum uiInputSpectrum, uiOutputSpectrum;
    std::array<float, (size_t) (numDisplayPoints)> uiInputAccum {}, uiOutputAccum {};

    // Histories (frame-major, historyFrames x B bins each and the silent row; a bin's real part, then its
    // imaginary part)
    PageVector inputHist, tailHist;
    int historyFrames = 0;
    int historyWritePos = 0;
    int historyRowsWritten = 0; // rows written since the last reset, up to historyFrames
    // Whether resizeHistories leaves most pages for the owner to back on a thread of its own
    // (historyPopulation); otherwise every page is backed when the histories are sized.
    bool backHistoriesLater = false;
    // Floats from the start of each history whose pages are backed (the silent row's always are). The
    // thread that backs them raises it; a reset zeroes only what lies below it (a hop reads only the rows
    // written since the last reset, or the silent row, and the pages above it may be unbacked).
    std::atomic<size_t> historyPopulated { 0 };
    // Hops that wrote a history row whose pages were not yet known to be backed (should stay 0).
    int unbackedRowWrites = 0;

    // Bins the tail and the wet output run for this hop: under Multi-Res the bins above the last one
    // the crossover passes at skipBelowWeight (-72 dB) or more are left silent in this engine. 0 for
    // skipBelowWeight runs every bin.
    int liveBins = numBins;
    float skipBelowWeight = 2.5118864e-4f;
    std::atomic<int> firstSkippedDisplayPoint { numDisplayPoints }; // display points from here on carry no wet output

    // Freeze slots: their spectra are made at the first capture (published with release order, freed
    // with the engine); until then every slot holds silence. The gains are the hop's own.
    struct FreezeSpectra
    {
        std::array<BinTable, (size_t) numFreezeSlots> re {}, im {};
    };
    std::atomic<FreezeSpectra*> freezeSpectra { nullptr };
    std::array<float, (size_t) (numFreezeSlots)> freezeGain {};

    // Tables published by other threads; their slots lie together in ringSlotStorage, after the rest of the
    // engine, so the pages of the slots a program never writes stay untouched.
    struct RingSlots
    {
        typename TableRing<BinTable>::Slots delayA, delayB, feedback, level, crossover, shimmer, speed, pan, mod,
            width, stereoBand, reverseSplit, lr;
        typename TableRing<StereoModeTable>::Slots stereoMode;
        typename TableRing<BinIndexTable>::Slots scaleMap, noteMap;
        typename TableRing<ComplexBinTable>::Slots eqResponse;
        typename TableRing<DynEqTable>::Slots dynEq;
    };
    TableRing<BinTable> delayRingA { ringSlotStorage.delayA }, delayRingB { ringSlotStorage.delayB },
        feedbackRing { ringSlotStorage.feedback }, levelRing { ringSlotStorage.level }, crossoverRing { ringSlotStorage.crossover },
        shimmerRing { ringSlotStorage.shimmer }, speedRing { ringSlotStorage.speed }, panRing { ringSlotStorage.pan },
        modRing { ringSlotStorage.mod }, widthRing { ringSlotStorage.width }, stereoBandRing { ringSlotStorage.stereoBand },
        reverseSplitRing { ringSlotStorage.reverseSplit }, lrRing { ringSlotStorage.lr };
    TableRing<StereoModeTable> stereoModeRing { ringSlotStorage.stereoMode };
    TableRing<BinIndexTable> scaleMapRing { ringSlotStorage.scaleMap }, noteMapRing { ringSlotStorage.noteMap };
    TableRing<ComplexBinTable> eqResponseRing { ringSlotStorage.eqResponse };
    TableRing<DynEqTable> dynEqRing { ringSlotStorage.dynEq };
    PublishedPointer<float> storyDelayTable, storySpeedTable; // 128 x 128 floats, row-major

    //==============================================================================
    // Parameters: the clamped block, derived values and smoothed copies
    EngineParams params;
    bool paramsSeeded = false;
    EngineParams lastBlock; // the block setParams last derived, as it came (byte for byte) but with its beat positions zeroed
    bool lastBlockValid = false; // false until a block was derived since the last prepare or reset
    uint64_t lastSettingsTag = 0; // the tag lastBlock came with, 0 for none
    float delayFrames = 1.0f;
    int speedRangeFrames = 2;
    int revLengthFramesRaw = 2;
    int revLengthFrames = 2;
    float keyGlideCoef = 1.0f;
    float lfo1PhaseStep = 0.0f, lfo2PhaseStep = 0.0f;
    float lfo1SlewCoef = 1.0f, lfo2SlewCoef = 1.0f;
    int blockHopCount = 0;

    float smoothTilt = 1.0f, smoothCurve = 2.0f, smoothMorph = 0.0f, smoothDlyShift = 0.0f;
    float smoothPanDepth = 1.0f, smoothLvlAmt = 1.0f, smoothLrAmt = 1.0f;
    float smoothFbAmt = 1.0f, smoothShimAmt = 1.0f, smoothModAmt = 1.0f, smoothSpeedAmt = 1.0f;
    float smoothSpeedPhysics = 1.0f;
    float smoothShimmer = 0.0f, smoothMotion = 0.0f;
    std::array<float, numModAmounts> smoothModMatrix {};
    float smoothLfo1Amt = 1.0f, smoothLfo2Amt = 1.0f, smoothEnvAmt = 1.0f;
    float smoothThrow = 0.0f;
    float smoothMix = 0.5f, smoothWetGain = 1.0f;
    float smoothWidth = 1.0f, smoothSpread = 0.0f, smoothStereoMorph = 0.0f, smoothMonoGuard = 0.0f,
          smoothTransWidth = 0.0f;
    float smoothDrive = 0.0f;
    float smoothShimmerRatio = 2.0f, smoothFormantRatio = 1.0f;
    float smoothDelayFrames = 1.0f;
    float smoothRevMix = 0.0f;
    float inputGain = 1.0f;
    float smoothFeedback = 0.0f;
    bool driveActive = false;

    // Time constants (prepare) of the hop's own steps, applied once per hop; the drift, diffusion, stereo,
    // output EQ and drive stages keep their own
    float paramSmoothCoef = 1.0f, throwPeakDecay = 1.0f, throwGateFall = 1.0f, shimmerCoef = 1.0f, decay98 = 0.98f;
    float fastCoef = 1.0f, slowCoef = 1.0f, envAttack = 1.0f, envRelease = 1.0f, rmsAverageCoef = 1.0f;
    float transientAttack = 1.0f, transientRelease = 1.0f;
    int throwHoldHops = 1;
    float noteAttack = 1.0f, noteRelease = 1.0f, freezeAttack = 1.0f, freezeRelease = 1.0f;
    float cutSmoothCoef = 1.0f;
    float frozenLoopFall = 1.0f; // the loop bound's frozen fall per hop
    float swirlPhaseStep = 0.0f, toneCoef = 1.0f;

    //==============================================================================
    // Hop state: LFOs, followers, throw gate, matrix, ducking, storyboard rows
    float lfo1Phase = 0.0f, lfo2Phase = 0.0f;
    float lfo1Held = 0.0f, lfo1Target = 0.0f, lfo2Held = 0.0f, lfo2Target = 0.0f;
    uint32_t lfo1RandomState = 0x9E3779B9u, lfo2RandomState = 0xB5297A4Du;
    float lfo1Out = 0.0f, lfo2Out = 0.0f, envOut = 0.0f;
    float rmsAverage = 0.1f, gateLevel = 0.0f;
    float throwPeak = 0.15f;
    bool throwGateOpen = false;
    int throwHoldCounter = 0;
    float throwWetGain = 1.0f, throwInputGain = 1.0f;
    std::array<float, modMatrixDestinations> modOffset {};
    std::array<float, (size_t) (numDuckBands)> duckLevel {};
    std::array<float, (size_t) (storyPoints)> storyDelayRow {}, storySpeedRow {};
    bool storyDelayActive = false, storyRowsActive = false;
    float swirlPhase = 0.0f;

    /** Values of the current hop, computed by its early stages and read by the per-bin stages. */
    struct HopState
    {
        bool throwActive = false, envRouted = false;
        bool shimmerOn = false, duckOn = false, reverseOn = false, motionOn = false, keyLockOn = false;
        bool speedActive = false; // a Speed table or story Speed row is current
        bool cutOn = false, driftOn = false, tailOn = false;
        bool retuneOn = false; // key lock or play-the-tail writes the tail this hop
        bool duckFromSidechain = false;
        int blockHop = 0; // hops since the block started, before this one
        float raw1 = 0.0f; // LFO1 before its slew
        float sweepPosition = 0.5f;
        float inGain = 1.0f, fbGain = 0.0f;
        float driveGain = 1.0f;
        std::array<bool, (size_t) (numFreezeSlots)> freezeActive {};
        bool anyFreezeActive = false;
        std::array<float, (size_t) (numDuckBands)> duckGain {};
        typename SpeedLane<Order>::Hop speed;
        ReverseHead reverseA, reverseB;
    };
    HopState hop;

    // Per-bin arrays of the hop (its work arrays are in scratch)
    BinTable binDelay {}; // every bin's delay in hops (first pass)

    // Caches of the first pass (results identical to computing every value anew)
    BinTable defaultCurve {};
    float defaultCurveC = -1.0f, defaultCurveS = -1.0f;
    uint32_t defaultCurveVersion = 0; // counts the default curve's refreshes
    bool binDelaysSteady = false; // this hop's binDelay is the last hop's, value for value
    // The inputs of the delays from the default curve alone (no Delay table, story, Mod or L/R lane)
    // the last time they were computed; plainDelayVersion 0 = none.
    uint32_t plainDelayVersion = 0;
    std::array<float, 4> plainDelayKey {};
    // What the first pass derives from binDelay alone, kept while it stays the same: the runs of bins
    // that share a whole delay (each run's end) and every bin's turn back by its fraction's phase, for
    // the first delayRunsLive bins (0: nothing kept).
    std::array<int16_t, (size_t) numBins> delayRunEnd {};
    int delayRunCount = 0, delayRunsLive = 0;
    BinTable fractionCos {}, fractionSin {};

    //==============================================================================
    // Feature components
    // The Speed lane's state (its per-bin positions, mixes and work arrays): made by makeSpeedLaneState
    // (published with release order, freed with the engine); the hop's own pointer to it, taken at the
    // first hop after it was made. Until then the hop keeps what the lane would remember of the hops that
    // ran without it (the last mode and range): its per-bin state would be all zeros anyway.
    std::atomic<SpeedLane<Order>*> speedLaneMade { nullptr };
    SpeedLane<Order>* speedLane = nullptr;
    std::atomic<bool> speedLaneWanted { false };
    int speedLaneLastMode = 0, speedLaneLastRange = -1;
    CutWeightStage<Order> cutStage;
    ReverseStage<Order> reverseStage { scratch.reverse };
    // The shimmer: made by makeShimmerState (published with release order, freed with the engine); the
    // hop's own pointer to it, taken when a hop first wants it.
    std::atomic<PhaseVocoderShimmer<Order>*> shimmerMade { nullptr };
    PhaseVocoderShimmer<Order>* shimmerShifter = nullptr;
    std::atomic<bool> shimmerWanted { false };
    bool shimmerOnDemand = false;
    LoopEnergyBound loopBound;
    SpectralDiffusion<Order> diffusion { scratch.diffusion };
    PhaseDrift<Order> drift;
    SpectralSweep sweep;
    KeyRetune<Order> keyRetune { scratch.keyRetune };
    OutputEqStage<numBins> outputEq;
    StereoStageState<numBins> stereoState;
    StereoStageCoefs stereoCoefs;
    DriveStage driveStage;

    //==============================================================================
    // Hop stages, in the order the hop runs them
    void hopAnalyseFrame() noexcept; // frame, level detection, forward transform
    void hopSmoothParameters() noexcept; // freeze targets, smoothed copies, swirl, driveActive
    void hopLatchTables() noexcept; // every ring and story pointer, storyboard rows
    void hopModulation() noexcept; // LFOs, motion matrix, throw gate, sweep position
    void hopEffectFlags() noexcept; // which effects run this hop
    void hopLiveBins() noexcept; // the bins the crossover keeps
    void hopFollowers() noexcept; // held-note followers, freeze slot gains
    void hopPrepareTables() noexcept; // cut and reverse split weights, EQ preparation
    void hopDiffusionOscillators() noexcept; // diffusion line positions and oscillators
    void hopDuckGains() noexcept; // sidechain or own-input ducking
    void hopDriftAndDrive() noexcept; // drift amount, in-loop drive gain
    void hopKeyChromaAndDisplay() noexcept; // chroma decay, display accumulators
    void hopPrepareHeads() noexcept; // bin delays, reverse heads, speed per-hop steps
    void hopFirstPass() noexcept; // delays, delayed read, speed read, reverse read
    void hopShimmer() noexcept; // phase-vocoder shimmer of the delayed spectrum
    void hopSecondPass() noexcept; // input history, feedback chain, write-back, wet output
    void hopAfterSecondPass() noexcept; // sweep normalisation, dynamic-EQ detectors
    void hopWriteTail() noexcept; // direct or retuned tail write, history position
    void hopFinishDisplay() noexcept; // display spectra smoothing

    void computeBinDelays() noexcept; // every bin's delay in hops into binDelay

    // First-pass steps (inlined into the first pass)
    VESK_ALWAYS_INLINE void findDelayRuns (int live) noexcept; // the runs of bins that share a whole delay
    VESK_ALWAYS_INLINE void readDelayedRuns (int live, const SpectralHistoryView& tail) noexcept; // the tail rows around every delay
    VESK_ALWAYS_INLINE void turnByDelayFractions (int live, bool keep) noexcept; // the turn by each delay's fraction
    VESK_ALWAYS_INLINE void readSpeedHeads (int live, const SpectralHistoryView& tail) noexcept; // the Speed lane's read
    VESK_ALWAYS_INLINE void readReverseHeads (int live, const SpectralHistoryView& tail) noexcept; // the reverse heads' read

    // Second-pass stages (each runs over all bins)
    void passInputHistory() noexcept; // input history, key chroma, display input
    void passLoopInput() noexcept; // W = delayed bin, shimmer mix, cut
    void passWriteBack() noexcept; // V = X in + W fed back + freeze slots
    void passWriteChain() noexcept; // drive, diffusion, drift of V
    void passWetOutput() noexcept; // speed, reverse, freeze, duck, sweep, level, EQ, display

    /** The per-sample steps of processSample over a run of samples in place (io), up to but not including
        the hop; the run ends at or before the next hop and the ring's end. */
    void playRun (float* io, int run) noexcept;

    // prepare's steps, in order
    void prepareTimeConstants() noexcept; // the hop's one-pole coefficients and hop counts
    void prepareStages() noexcept; // the stages' coefficients and time constants
    void sizeHistories (double maxSeconds, bool withHistories); // historyFrames, the histories sized or freed
    void writeOwnTables() noexcept; // scale map, cut weights, EQ response

    void silenceHop() noexcept;
    void beginSpeedHop (bool syncedRestart, double syncBeats) noexcept; // hop.speed, taking a Speed lane made since
    void resetState() noexcept; // everything reset() does but zeroing the histories and diffusion lines
    PageVector* resetRegion (int index) noexcept; // the storage a reset zeroes, in order
    /** Floats of region index that a reset must zero (a history only up to historyPopulated). */
    size_t resetRegionExtent (int index) noexcept;

    bool resetPending = false;
    int resetRegionIndex = 0;
    size_t resetRegionOffset = 0;
    void refreshDefaultCurve (float curve, float tiltWeight) noexcept;

    void takeBlock (const EngineParams& block) noexcept; // setParams without a tag
    void takeBlockPositions (const EngineParams& block) noexcept; // only the running beat positions

    // setParams' steps after the block is clamped
    void deriveFrameCounts() noexcept; // base delay, Speed range and reverse length in hops
    void deriveHopCoefficients() noexcept; // key glide, LFO phase steps and slews
    void seedSmoothedValues() noexcept;

    // The table rings' slots (see RingSlots): last, not cleared.
    RingSlots ringSlotStorage;
};

} // namespace vesk
