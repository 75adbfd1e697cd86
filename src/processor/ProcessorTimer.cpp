#include "TavrinAudioProcessor.h"

#include "model/ParameterLookup.h"
#include "model/ParameterWrites.h"

#include <cmath>

namespace
{

/** A choice value as the timer reads it: rounded half away from zero, 0 when not finite. */
int tableChoice (float v) noexcept
{
    return std::isfinite (v) ? (int) std::lround (v) : 0;
}

float clampedLaneValue (float v, float lo, float hi) noexcept
{
    return std::isfinite (v) ? juce::jlimit (lo, hi, v) : juce::jlimit (lo, hi, 0.0f);
}

constexpr float monoMakerHz[] = { 0.0f, 60.0f, 80.0f, 100.0f, 120.0f, 150.0f, 200.0f, 300.0f };
constexpr float shufflerAmounts[] = { 0.0f, 0.35f, 0.7f, 1.0f };
} // namespace

//==============================================================================
void TavrinAudioProcessor::timerCallback()
{
    // While the host renders offline, the audio callback counts the table ticks in rendered audio
    // and updates the parameter tables itself, between its hops; the timer's wall-clock ticks
    // would let a ring be rewritten several times within one hop of a slow render.
    const bool offline = isNonRealtime();

    // A new tick: every lane ring may be written once more.
    if (! offline)
        tableTick.fetch_add (1);

    undoHistory.flushPendingParameterEdits();
    applyHeldProgramAfterFirstBlock();

    if (! offline)
        updateEngineTables();

    int latency = -1;
    reconfigureEngines (latency);
    makeWantedFeatureStates();

    if (latency >= 0 && latency != getLatencySamples())
        setLatencySamples (latency);

    checkStoryGlide (false);
    refreshMorphedLanes();
    flushPendingLaneWrites();
}

bool TavrinAudioProcessor::updateEngineTables()
{
    if (! engineSettingsLock.tryEnter())
        return false;

    auto& s = tableState;

    // Scale map
    {
        const int root = midiKey.effectiveKeyRoot.load (std::memory_order_relaxed);
        const int scale = midiKey.effectiveScaleIndex.load (std::memory_order_relaxed);
        const float reach = raw.read (vesk::ParamId::keyreach);

        if (root != s.lastKeyRoot || scale != s.lastScaleIndex || ! (std::abs (reach - s.lastKeyReach) <= 0.02f))
        {
            engines.forEach ([=] (auto& e)
                             { e.writeScaleMap (root, scale, (double) reach); });
            s.lastKeyRoot = root;
            s.lastScaleIndex = scale;
            s.lastKeyReach = reach;
        }
    }

    // Note map
    {
        const int mask = midiKey.getHeldClassMask();

        if (mask != s.lastHeldClassMask)
        {
            publishNoteMap (mask);
            s.lastHeldClassMask = mask;
        }
    }

    // Output EQ and dynamic EQ
    {
        int types[3];
        float freqs[3], gains[3], slopes[3], dyns[3];
        bool eqChanged = false, anyDyn = false, dynChanged = false;

        for (int b = 0; b < 3; ++b)
        {
            types[b] = tableChoice (raw.read (vesk::eqBandIds[(size_t) b].type));
            freqs[b] = raw.read (vesk::eqBandIds[(size_t) b].freq);
            gains[b] = raw.read (vesk::eqBandIds[(size_t) b].gain);
            slopes[b] = raw.read (vesk::eqBandIds[(size_t) b].slope);
            dyns[b] = raw.read (vesk::eqBandIds[(size_t) b].dyn);

            eqChanged = eqChanged || types[b] != s.lastEqType[b] || ! (freqs[b] == s.lastEqFreq[b])
                        || ! (gains[b] == s.lastEqGain[b]) || ! (slopes[b] == s.lastEqSlope[b]);
            anyDyn = anyDyn || dyns[b] > 0.001f || dyns[b] < -0.001f;
            dynChanged = dynChanged || ! (dyns[b] == s.lastEqDyn[b]);
        }

        const int linear = raw.on (vesk::ParamId::eqPhase) ? 1 : 0;

        if (linear != s.lastEqLinear)
            eqChanged = true;

        if (eqChanged)
        {
            engines.forEach ([&] (auto& e)
                             { e.writeEqTable (freqs, gains, types, slopes, linear != 0); });

            for (int b = 0; b < 3; ++b)
            {
                s.lastEqType[b] = types[b];
                s.lastEqFreq[b] = freqs[b];
                s.lastEqGain[b] = gains[b];
                s.lastEqSlope[b] = slopes[b];
            }

            s.lastEqLinear = linear;
        }

        if (anyDyn)
        {
            if (eqChanged || dynChanged || ! s.dynEqPublished)
            {
                publishDynamicEqTables (types, freqs, slopes, dyns);
                s.dynEqPublished = true;
            }
        }
        else if (s.dynEqPublished)
        {
            engines.forEach ([] (auto& e)
                             { e.withdrawDynamicEqTable(); });
            s.dynEqPublished = false;
        }

        for (int b = 0; b < 3; ++b)
            s.lastEqDyn[b] = dyns[b];
    }

    // Stereo band (mono maker and shuffler)
    {
        const int m = tableChoice (raw.read (vesk::ParamId::monofreq));
        const int sh = tableChoice (raw.read (vesk::ParamId::shuffler));

        if (m != s.lastMonoMakerIndex || sh != s.lastShufflerIndex)
        {
            const float hz = monoMakerHz[juce::jlimit (0, 7, m)];
            const float amount = shufflerAmounts[juce::jlimit (0, 3, sh)];

            if (hz > 0.0f || amount > 0.0f)
            {
                engines.forEach ([=] (auto& e)
                                 { e.writeStereoBandTable (hz, amount); });
                stereoBandActive.store (1, std::memory_order_relaxed);
            }
            else
            {
                engines.forEach ([] (auto& e)
                                 { e.withdrawStereoBandTable(); });
                stereoBandActive.store (0, std::memory_order_relaxed);
            }

            s.lastMonoMakerIndex = m;
            s.lastShufflerIndex = sh;
        }
    }

    // Reverse split
    {
        const int side = tableChoice (raw.read (vesk::ParamId::revside));
        const float hz = raw.read (vesk::ParamId::revsplit);

        if (side != s.lastRevSide || std::abs (hz - s.lastRevSplitHz) > 0.005f * std::abs (s.lastRevSplitHz))
        {
            if (side < 1)
                engines.forEach ([] (auto& e)
                                 { e.withdrawReverseSplitTable(); });
            else
                engines.forEach ([=] (auto& e)
                                 { e.writeReverseSplitTable (hz, side - 1); });

            s.lastRevSide = side;
            s.lastRevSplitHz = hz;
        }
    }

    // Stereo mode
    {
        const int mode = tableChoice (raw.read (vesk::ParamId::stereomode));

        if (mode != s.lastStereoMode)
        {
            if (mode < 1)
                engines.forEach ([] (auto& e)
                                 { e.withdrawStereoModeTable(); });
            else
                publishStereoModeTables (mode);

            s.lastStereoMode = mode;
        }
    }

    engineSettingsLock.exit();
    return true;
}

void TavrinAudioProcessor::publishNoteMap (int mask) noexcept
{
    engines.forEach ([mask] (auto& e)
                     { e.writeNoteMap (mask); });
}

void TavrinAudioProcessor::publishDynamicEqTables (const int types[3], const float freqs[3], const float slopes[3], const float dyns[3]) noexcept
{
    engines.forEach ([&] (auto& e)
                     { e.writeDynamicEqTable (types, freqs, slopes, dyns); });
}

void TavrinAudioProcessor::publishStereoModeTables (int mode) noexcept
{
    engines.forEach ([mode] (auto& e)
                     { e.writeStereoModeTable (mode); });
}

void TavrinAudioProcessor::publishStoryDelayTable (const float* table) noexcept
{
    // Kept for the engine pairs made later.
    publishedStoryDelay.store (table);
    engines.forEach ([table] (auto& e)
                     { e.publishStoryDelayTable (table); });
}

void TavrinAudioProcessor::detachStorySpeedTable() noexcept
{
    engines.forEach (
        [] (auto& e)
        {
            e.publishStorySpeedTable (nullptr);
            e.requestSpeedReset();
        });
}

//==============================================================================
// Lane writers

TavrinAudioProcessor::LaneRing TavrinAudioProcessor::ringOfLane (vesk::Lane lane) noexcept
{
    switch (lane)
    {
        case vesk::Lane::feedback:
            return ringFeedback;
        case vesk::Lane::pan:
            return ringPan;
        case vesk::Lane::level:
            return ringLevel;
        case vesk::Lane::shimmer:
            return ringShimmer;
        case vesk::Lane::mod:
            return ringMod;
        case vesk::Lane::lr:
            return ringLr;
        case vesk::Lane::width:
            return ringWidth;
        case vesk::Lane::speed:
            return ringSpeed;
        case vesk::Lane::delay:
        default:
            return numLaneRings;
    }
}

template <typename Engine>
vesk::TableRing<typename Engine::BinTable>& TavrinAudioProcessor::laneRing (Engine& e, LaneRing ring) noexcept
{
    // Out of range (numLaneRings) falls to the Delay lane's morph target, never the crossover weights.
    return e.binTableRing (ring >= 0 && ring < numLaneRings ? (vesk::BinTableRing) ring : vesk::BinTableRing::delayB);
}

template <typename Engine>
void TavrinAudioProcessor::writeLaneRing (Engine& engine, int engineIndex, LaneRing ring, const float* values, int stride, float lo, float hi) noexcept
{
    if (values == nullptr || ring == numLaneRings)
        return;

    // The Speed lane's state comes before its first table.
    if (ring == ringSpeed)
        engine.makeSpeedLaneState();

    const auto index = (size_t) ring * 6 + (size_t) engineIndex;
    auto& held = pendingLaneWrites[index];
    const uint32_t tick = tableTick.load();

    if (held.lastPublishTick == tick && audioRunning.load (std::memory_order_relaxed))
    {
        // This ring was already written in this tick while the engines run: keep the newest table
        // for the next tick, so that a ring is published at most once per tick.
        auto* heldValues = pendingLaneValuesOf (ring, engineIndex);

        for (int k = 0; k < Engine::numBins; ++k)
            heldValues[k] = clampedLaneValue (values[k * stride], lo, hi);

        held.pending = true;
        anyPendingLaneWrite.store (true);
        return;
    }

    auto& target = laneRing (engine, ring);
    auto& slot = target.nextSlot();

    for (int k = 0; k < Engine::numBins; ++k)
        slot[(size_t) k] = clampedLaneValue (values[k * stride], lo, hi);

    target.publish();
    held.pending = false;
    held.lastPublishTick = tick;
}

bool TavrinAudioProcessor::flushPendingLaneWrites()
{
    if (! anyPendingLaneWrite.load())
        return true;

    if (! laneLock.tryEnter())
        return false;

    const uint32_t tick = tableTick.load();

    engines.forEachWithIndex (
        [&] (auto& e, int engineIndex)
        {
            for (int r = 0; r < numLaneRings; ++r)
            {
                const auto index = (size_t) r * 6 + (size_t) engineIndex;
                auto& held = pendingLaneWrites[index];

                if (! held.pending)
                    continue;

                if (r == ringSpeed)
                    e.makeSpeedLaneState();

                auto& target = laneRing (e, (LaneRing) r);
                auto& slot = target.nextSlot();
                const auto* heldValues = pendingLaneValuesOf (r, engineIndex);

                for (size_t k = 0; k < slot.size(); ++k)
                    slot[k] = heldValues[k];

                target.publish();
                held.pending = false;
                held.lastPublishTick = tick;
            }
        });

    anyPendingLaneWrite.store (false);
    laneLock.exit();
    return true;
}

void TavrinAudioProcessor::publishLaneCurve (vesk::Lane lane, const float* workCurve1025)
{
    const auto ring = ringOfLane (lane);

    if (ring == numLaneRings || workCurve1025 == nullptr)
        return;

    const float lo = ring == ringSpeed ? -2.0f : 0.0f;
    const float hi = ring == ringSpeed ? 2.0f : 1.0f;

    // The lane's 1025 points, every second one for 1024 points, every fourth for 512.
    engines.forEachWithIndex ([&] (auto& e, int index)
                              { writeLaneRing (e, index, ring, workCurve1025, 1 << (index / 2), lo, hi); });
}

void TavrinAudioProcessor::clearLaneCurve (vesk::Lane lane)
{
    auto withdraw = [this] (LaneRing ring)
    {
        // A held-back write must not bring the lane back after it was withdrawn.
        for (int i = 0; i < 6; ++i)
            pendingLaneWrites[(size_t) ring * 6 + (size_t) i].pending = false;

        engines.forEach ([ring] (auto& e)
                         { laneRing (e, ring).publishNull(); });
    };

    // The Delay lane has two rings (live curve and morph target); without them the engines use
    // the default curve of "tilt" and "curve".
    if (lane == vesk::Lane::delay)
    {
        withdraw (ringDelayA);
        withdraw (ringDelayB);
        return;
    }

    const auto ring = ringOfLane (lane);

    if (ring != numLaneRings)
        withdraw (ring);
}

void TavrinAudioProcessor::requestSpeedReset()
{
    engines.forEach ([] (auto& e)
                     { e.requestSpeedReset(); });
}

void TavrinAudioProcessor::uploadDelaySlot2048 (int slot, const float* values1025)
{
    const auto ring = slot == 0 ? ringDelayA : ringDelayB;

    for (int i = 0; i < 2 && engines.pair2048.exists(); ++i)
        writeLaneRing (engines.pair2048[i], i, ring, values1025, 1, 0.0f, 1.0f);
}

void TavrinAudioProcessor::uploadDelaySlot1024 (int slot, const float* values513)
{
    const auto ring = slot == 0 ? ringDelayA : ringDelayB;

    for (int i = 0; i < 2 && engines.pair1024.exists(); ++i)
        writeLaneRing (engines.pair1024[i], 2 + i, ring, values513, 1, 0.0f, 1.0f);
}

void TavrinAudioProcessor::uploadDelaySlot512 (int slot, const float* values257)
{
    const auto ring = slot == 0 ? ringDelayA : ringDelayB;

    for (int i = 0; i < 2 && engines.pair512.exists(); ++i)
        writeLaneRing (engines.pair512[i], 4 + i, ring, values257, 1, 0.0f, 1.0f);
}

void TavrinAudioProcessor::uploadDelaySide (int side, const float* workCurve1025)
{
    const int s = side <= 0 ? 0 : 1;

    for (auto ring : { ringDelayA, ringDelayB })
        engines.forEachWithIndex ([&] (auto& e, int index)
                                  {
                                      if (index % 2 == s)
                                          writeLaneRing (e, index, ring, workCurve1025, 1 << (index / 2), 0.0f, 1.0f); });
}

double TavrinAudioProcessor::getLaneSampleRate() const
{
    return sampleRate;
}

bool TavrinAudioProcessor::copyActiveInputSpectrum (float* out128) const
{
    if (out128 == nullptr)
        return false;

    // Silence until the running pair is made.
    std::fill (out128, out128 + 128, 0.0f);
    engines.withLeadPair ([out128] (const auto* pair)
                          { pair[0].getInputSpectrum().copyTo (out128); });

    return true;
}

bool TavrinAudioProcessor::copyActiveOutputSpectrum (float* out128) const
{
    if (out128 == nullptr)
        return false;

    std::fill (out128, out128 + 128, 0.0f);
    engines.withLeadPair ([out128] (const auto* pair)
                          { pair[0].getOutputSpectrum().copyTo (out128); });

    // Under Multi-Res the band the 2048-point engines leave out comes from the 512-point engine,
    // brought to the 2048-point scale: a point sums four times as many bins, each sqrt (4) times
    // larger for broadband material.
    if (isMultiResRunning() && engines.pair2048.exists() && engines.pair512.exists())
    {
        constexpr float scaleTo2048 = 8.0f;
        const int from = juce::jlimit (0, 128, engines.pair2048[0].getFirstSkippedDisplayPoint());

        for (int i = from; i < 128; ++i)
            out128[i] = scaleTo2048 * engines.pair512[0].getOutputSpectrum().get (i);
    }

    return true;
}

std::atomic<float>* TavrinAudioProcessor::getLaneParameterPointer (vesk::ParamId id)
{
    return vesk::findRawValue (parameters, id);
}

