#include "TavrinAudioProcessor.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{

void zeroNonFiniteSamples (juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    const int n = buffer.getNumSamples();
    const int numChannels = juce::jmin (channels, buffer.getNumChannels());

    // Without a branch (a NaN compares false), so that the block is checked a vector at a time.
    const auto finite = [] (float x) noexcept
    { return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f; };

    // A stereo block in one loop.
    if (numChannels == 2)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);

        for (int j = 0; j < n; ++j)
        {
            left[j] = finite (left[j]);
            right[j] = finite (right[j]);
        }

        return;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c);

        for (int j = 0; j < n; ++j)
            data[j] = finite (data[j]);
    }
}
} // namespace

//==============================================================================
void TavrinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const auto start = std::chrono::steady_clock::now();

    // Nothing is prepared before the first prepareToPlay: the block stays as the host delivered it.
    if (arrangement.preparedBlockSize <= 0)
        return;

    const bool offline = isNonRealtime();

    if (offline)
    {
        // The timer's engine work, done here so that an offline render sees every change in time.
        // The table tick moves on once per window of rendered audio no shorter than the timer's
        // 16 ms and a 2048-point hop, never per block: a ring written from the message thread is
        // then published at most once per tick, and so at most twice while one hop holds its slot.
        offlineSamplesSinceTick += buffer.getNumSamples();

        if (offlineSamplesSinceTick >= offlineTickLength())
        {
            offlineSamplesSinceTick = 0;
            laneWriter.nextTick();
        }

        applyReconfigurationNow();
        arrangement.makeWantedFeatureStates (raw.read (vesk::ParamId::shimmer) > 0.0f);
        document.checkStoryGlide (true);
        document.refreshMorphedLanes();
        flushPendingLaneWrites();
    }

    midiKey.handleMidi (midi);

    auto transport = readTransport();
    const bool isPlaying = transport.hasPosition ? transport.isPlaying : wasPlaying;

    const bool resetOnStop = raw.on (vesk::ParamId::resetOnStop);

    if (resetOnStop && wasPlaying && ! isPlaying)
    {
        midiKey.clearNoteState();
        arrangement.stagedResetState = 1;
        arrangement.enginesResting = true;
    }

    // A render from the same position then repeats whatever the stop before it: the engines rested
    // through it (processSlice), or, when something reached them, their modulation starts over here.
    if (resetOnStop && ! wasPlaying && isPlaying)
        arrangement.engines.forEachRunning ([] (auto& e)
                                { e.restartModulation(); });

    wasPlaying = isPlaying;

    const int n = buffer.getNumSamples();
    midiKey.updateHeldClassMask (n);

    if (display.resetRequested.exchange (0) != 0)
    {
        arrangement.stagedResetState = 1;
        midiKey.clearNoteState();
    }

    arrangement.runStagedReset (offline);

    int channels = 0;

    if (getBusCount (false) > 0)
        channels = juce::jmin (2, getChannelCountOfBus (false, 0), buffer.getNumChannels());

    if (n <= 0)
        return;

    if (n <= arrangement.preparedBlockSize)
    {
        processSlice (buffer, channels, transport, offline);
    }
    else
    {
        // A block longer than prepared runs in slices of the prepared size, each a block of its own
        // for the engines and the output stage; the host's position moves on with every slice.
        const double beatsPerSample = (transport.hasTempo ? transport.bpm : 120.0) / 60.0 / juce::jmax (sampleRate, 1.0);

        for (int offset = 0; offset < n; offset += arrangement.preparedBlockSize)
        {
            const int len = juce::jmin (arrangement.preparedBlockSize, n - offset);
            juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, len);

            auto sliceTransport = transport;
            sliceTransport.ppq += (double) offset * beatsPerSample;

            processSlice (slice, channels, sliceTransport, offline);
        }
    }

    audioRunning.store (true, std::memory_order_relaxed);

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    outputStage.updateDspLoad (elapsed.count(), n);
}

void TavrinAudioProcessor::processSlice (juce::AudioBuffer<float>& buffer, int channels, const vesk::TransportInfo& transport, bool offline)
{
    const int n = buffer.getNumSamples();

    // Read before any raw value, so that what is kept for an unchanged count is never older than it.
    const uint32_t changes = parameterRecording.changeCount();

    zeroNonFiniteSamples (buffer, channels);

    const bool editorOpen = display.openEditorCount.load (std::memory_order_relaxed) > 0;

    if (editorOpen)
        outputStage.measureInput (buffer, n, channels);

    // Bypassed, the engines still run on the input (the output stage's crossfade then puts out the
    // latency-aligned input), so that what they hold when the bypass ends is what they would hold
    // without it: no echo of what played before the bypass comes back, and a held Freeze holds.
    const bool bypassOn = raw.on (vesk::ParamId::bypass);

    if (outputStage.isPrepared())
        outputStage.processBypassLine (buffer, channels, bypassOn);

    // Tempo and synced values
    vesk::BlockContext context;
    context.storyActive = document.isStoryPlayingForAudio();
    context.tempo = vesk::advanceBlockTempo (tempoCache.settingsFor (raw, transport, document.getStoryBarsForAudio(), changes), transport, beatPositions, n, sampleRate, context.storyActive);
    display.currentDelayMs.exchange (context.tempo.delayMs);
    display.lfo1RateHz.store (context.tempo.lfo1Rate, std::memory_order_relaxed);
    tempoBpm = context.tempo.bpm;

    if (context.tempo.storyPositionValid)
        display.storyPosition.store (context.tempo.storyPosBeats / context.tempo.storyLengthBeats, std::memory_order_relaxed);

    // Sidechain analysis
    bool sidechainInUse = false;

    if (getBusCount (true) > 1)
    {
        if (auto* bus = getBus (true, 1); bus != nullptr && bus->isEnabled() && bus->getNumberOfChannels() > 0)
        {
            const int first = getChannelIndexInProcessBlockBuffer (true, 1, 0);
            const int count = bus->getNumberOfChannels();

            if (first >= 0 && first + count <= buffer.getNumChannels())
            {
                sidechain.process (buffer.getArrayOfReadPointers() + first, count, n);
                sidechainInUse = true;
            }
        }
    }

    if (! sidechainInUse)
        sidechain.reset();

    context.sidechainActive = sidechainInUse;

    for (int b = 0; b < 4; ++b)
        context.sidechainBands[b] = sidechainInUse ? sidechain.band (b) : 0.0f;

    midiKey.getHeldNoteLevels (context.heldNoteLevel);
    midiKey.getFreezePadLevels (context.freezePadLevel);

    stereoActivity.update (raw, n, changes, sampleRate);

    // Key selection, with the chroma of the running pair's last hops
    vesk::MidiKeyInput::KeyParameters keyParams;
    keyParams.midiKeyOn = raw.on (vesk::ParamId::keyMidi);
    keyParams.autoKeyOn = raw.on (vesk::ParamId::keyAuto);
    keyParams.keyLock = raw.read (vesk::ParamId::keylock);
    keyParams.keyRoot = raw.read (vesk::ParamId::keyRoot);
    keyParams.scale = raw.read (vesk::ParamId::scale);

    const bool automaticKey = midiKey.chooseKeyMode (keyParams) == vesk::MidiKeyInput::KeyMode::automatic;
    float chroma[12] {};
    const bool multiResOn = arrangement.isMultiResRunning();

    arrangement.engines.withLeadPair ([&] (auto* pair)
                          { collectKeyChroma (pair, automaticKey, channels, editorOpen, chroma); });

    const auto key = midiKey.selectKey (keyParams, automaticKey ? chroma : nullptr);
    context.keyRoot = key.keyRoot;
    context.scaleIndex = key.scaleIndex;

    // Filled again only when a parameter or the block's context changed (the count is read first).
    auto& params = engineParamsCache.update (raw, context, changes);

    if (offline)
        updateEngineTables();

    // Engines (silent while a reset zeroes their histories, and while they rest)
    const bool lowLatency = raw.on (vesk::ParamId::latmode) && ! multiResOn;

    if (arrangement.enginesResting && ! arrangement.isEngineResetRunning() && (wasPlaying || ! isSilentForEngines (buffer, channels, context)))
    {
        // The first block they run after resting: their first hops fall in phase with it, and their
        // smoothed values start from its parameters.
        arrangement.enginesResting = false;
        arrangement.engineClock = 0;
        passParamsAtRest (channels, params, lowLatency, multiResOn, true);
    }

    if (arrangement.isEngineResetRunning() || arrangement.enginesResting)
    {
        for (int c = 0; c < juce::jmin (channels, buffer.getNumChannels()); ++c)
            buffer.clear (c, 0, n);

        if (! arrangement.isEngineResetRunning())
            passParamsAtRest (channels, params, lowLatency, multiResOn, false);
    }
    else if (multiResOn)
        runMultiRes (buffer, channels, n, params, lowLatency);
    else
        arrangement.engines.withLeadPair ([&] (auto* pair)
                              { runEnginePair (pair, buffer.getArrayOfWritePointers(), channels, n, params, lowLatency); });

    if (channels > 0)
        arrangement.engineClock = (arrangement.engineClock + n) % 2048;

    if (editorOpen)
        publishDisplayModulation();

    // Output stage
    outputStage.applyOutputGain (buffer, channels, raw.read (vesk::ParamId::output));
    outputStage.processOutputStage (buffer, channels, raw.on (vesk::ParamId::limit));
    outputStage.applyCrossfade (buffer, channels, bypassOn);

    if (editorOpen)
    {
        outputStage.measureOutput (buffer, n, channels);
        outputStage.captureScope (buffer, n, channels);
    }
}

vesk::TransportInfo TavrinAudioProcessor::readTransport()
{
    vesk::TransportInfo t;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            t.hasPosition = true;
            t.isPlaying = position->getIsPlaying();

            if (const auto bpm = position->getBpm())
            {
                t.hasTempo = true;
                t.bpm = *bpm;
            }

            if (const auto ppq = position->getPpqPosition())
            {
                t.hasPpq = true;
                t.ppq = *ppq;
            }
        }
    }

    return t;
}

bool TavrinAudioProcessor::isSilentForEngines (const juce::AudioBuffer<float>& buffer, int channels, const vesk::BlockContext& context) noexcept
{
    for (float level : context.freezePadLevel)
        if (level != 0.0f)
            return false;

    if (buffer.hasBeenCleared())
        return true;

    for (int c = 0; c < juce::jmin (channels, buffer.getNumChannels()); ++c)
    {
        const auto* data = buffer.getReadPointer (c);

        for (int j = 0; j < buffer.getNumSamples(); ++j)
            if (data[j] != 0.0f)
                return false;
    }

    return true;
}

bool TavrinAudioProcessor::stereoPathWanted (bool engineWantsStereo) const noexcept
{
    return engineWantsStereo || document.isLaneDrawnForAudio (vesk::Lane::pan) || document.isLaneDrawnForAudio (vesk::Lane::width)
           || stereoActivity.wantsStereoPath();
}

template <typename Engine>
void TavrinAudioProcessor::passParams (Engine* pair, int channels, vesk::EngineParams& p, bool lowLatency) noexcept
{
    if (channels <= 0)
        return;

    // Each engine of a pair reads its own side of the stereo spread. p is the cache's block, so its
    // serial and the side name what an engine takes: while they stay, the engine only moves the
    // block's beat positions on.
    const uint64_t serial = engineParamsCache.getSettingsSerial() << 2;
    p.channelSign = channels >= 2 ? 1.0f : 0.0f;
    pair[0].setLowLatency (lowLatency);
    pair[0].setParams (p, serial | (channels >= 2 ? 1u : 2u));

    if (channels >= 2)
    {
        p.channelSign = -1.0f;
        pair[1].setLowLatency (lowLatency);
        pair[1].setParams (p, serial | 3u);
    }
}

void TavrinAudioProcessor::passParamsAtRest (int channels, vesk::EngineParams& p, bool lowLatency, bool multiResOn, bool restartSmoothing) noexcept
{
    // Resting engines keep their parameters and flags current without running.
    auto pass = [&] (auto* pair)
    {
        passParams (pair, channels, p, lowLatency);

        if (restartSmoothing)
        {
            pair[0].restartSmoothing();
            pair[1].restartSmoothing();
        }
    };

    if (multiResOn)
    {
        if (! (arrangement.engines.pair2048.exists() && arrangement.engines.pair512.exists()))
            return;

        setMultiResFlags();
        pass (arrangement.engines.pair2048.get());
        pass (arrangement.engines.pair512.get());
    }
    else
    {
        arrangement.engines.withLeadPair (pass);
    }
}

template <typename Engine>
void TavrinAudioProcessor::runEnginePair (Engine* pair, float* const* channelData, int channels, int n, vesk::EngineParams& p, bool lowLatency, int hopPhase) noexcept
{
    auto& left = pair[0];
    auto& right = pair[1];
    left.alignFirstHop (arrangement.engineClock, hopPhase);
    right.alignFirstHop (arrangement.engineClock, hopPhase);
    passParams (pair, channels, p, lowLatency);

    if (channels >= 2)
    {
        if (! stereoPathWanted (left.needsStereoStage() || right.needsStereoStage()))
        {
            left.processBlock (channelData[0], n);
            right.processBlock (channelData[1], n);
        }
        else
        {
            Engine::processStereo (left, right, channelData[0], channelData[1], n);
        }
    }
    else if (channels == 1)
    {
        left.processBlock (channelData[0], n);
    }
}

template <typename Engine>
void TavrinAudioProcessor::collectKeyChroma (Engine* pair, bool automaticKey, int channels, bool editorOpen, float* chroma) noexcept
{
    pair[0].setKeyDetectActive (automaticKey);
    pair[0].setDisplayActive (editorOpen);
    pair[1].setKeyDetectActive (automaticKey && channels >= 2);
    pair[1].setDisplayActive (false);

    if (! automaticKey)
        return;

    for (int c = 0; c < 12; ++c)
        chroma[c] = pair[0].getKeyChroma()[(size_t) c] + (channels >= 2 ? pair[1].getKeyChroma()[(size_t) c] : 0.0f);
}

void TavrinAudioProcessor::runMultiRes (juce::AudioBuffer<float>& buffer, int channels, int n, vesk::EngineParams& p, bool lowLatency) noexcept
{
    // Both pairs exist once Multi-Res was prepared or applied.
    if (! (arrangement.engines.pair2048.exists() && arrangement.engines.pair512.exists()))
        return;

    const int numCopy = juce::jmin (channels, arrangement.multiResCopy.getNumChannels());
    const bool cleared = buffer.hasBeenCleared();

    for (int c = 0; c < numCopy; ++c)
    {
        if (cleared)
            arrangement.multiResCopy.clear (c, 0, n);
        else
            arrangement.multiResCopy.copyFrom (c, 0, buffer, c, 0, n);
    }

    setMultiResFlags();
    runEnginePair (arrangement.engines.pair2048.get(), buffer.getArrayOfWritePointers(), channels, n, p, lowLatency);
    runEnginePair (arrangement.engines.pair512.get(), arrangement.multiResCopy.getArrayOfWritePointers(), numCopy, n, p, lowLatency, arrangement.multiResSmallHopPhase);

    // The 512-point pair's output, delayed by the alignment line, joins the 2048-point pair's: the line
    // is read and written in runs up to its end (each sample adds and replaces one slot, as before).
    for (int c = 0; c < numCopy; ++c)
    {
        auto* out = buffer.getWritePointer (c);
        const auto* copy = arrangement.multiResCopy.getReadPointer (c);
        auto* line = arrangement.multiResDelay.getWritePointer (c);
        int pos = arrangement.multiResDelayPos;

        for (int done = 0; done < n;)
        {
            const int run = juce::jmin (n - done, arrangement.multiResAlignment - pos);

            for (int j = 0; j < run; ++j)
            {
                out[done + j] += line[pos + j];
                line[pos + j] = copy[done + j];
            }

            done += run;
            pos += run;

            if (pos == arrangement.multiResAlignment)
                pos = 0;
        }
    }

    arrangement.multiResDelayPos = (arrangement.multiResDelayPos + n) % arrangement.multiResAlignment;
}

void TavrinAudioProcessor::setMultiResFlags() noexcept
{
    // The 512-point left engine also keeps a display: it shows the band the 2048-point engines leave out.
    if (! (arrangement.engines.pair2048.exists() && arrangement.engines.pair512.exists()))
        return;

    for (auto& e : arrangement.engines.pair512)
    {
        e.setKeyDetectActive (false);
        e.setDisplayActive (false);
    }

    arrangement.engines.pair512[0].setDisplayActive (arrangement.engines.pair2048[0].isDisplayActive());
}

void TavrinAudioProcessor::publishDisplayModulation() noexcept
{
    auto publish = [this] (const auto& engine)
    {
        display.lfo1Value.store (engine.getLfo1Output(), std::memory_order_relaxed);
        display.lfo2Value.store (engine.getLfo2Output(), std::memory_order_relaxed);
        display.envValue.store (engine.getEnvelopeOutput(), std::memory_order_relaxed);
    };

    arrangement.engines.withLeadPair ([&publish] (auto* pair)
                          { publish (pair[0]); });
}
