#include "TavrinAudioProcessor.h"

#include "model/ModParameterIds.h"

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
    if (preparedBlockSize <= 0)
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
            tableTick.fetch_add (1);
        }

        applyReconfigurationNow();
        makeWantedFeatureStates();
        checkStoryGlide (true);
        refreshMorphedLanes();
        flushPendingLaneWrites();
    }

    midiKey.handleMidi (midi);

    auto transport = readTransport();
    const bool isPlaying = transport.hasPosition ? transport.isPlaying : wasPlaying;

    const bool resetOnStop = raw.on (vesk::ParamId::resetOnStop);

    if (resetOnStop && wasPlaying && ! isPlaying)
    {
        midiKey.clearNoteState();
        stagedResetState = 1;
        enginesResting = true;
    }

    // A render from the same position then repeats whatever the stop before it: the engines rested
    // through it (processSlice), or, when something reached them, their modulation starts over here.
    if (resetOnStop && ! wasPlaying && isPlaying)
        engines.forEachRunning ([] (auto& e)
                                { e.restartModulation(); });

    wasPlaying = isPlaying;

    const int n = buffer.getNumSamples();
    midiKey.updateHeldClassMask (n);

    if (resetRequested.exchange (0) != 0)
    {
        stagedResetState = 1;
        midiKey.clearNoteState();
    }

    runStagedReset (offline);

    int channels = 0;

    if (getBusCount (false) > 0)
        channels = juce::jmin (2, getChannelCountOfBus (false, 0), buffer.getNumChannels());

    if (n <= 0)
        return;

    if (n <= preparedBlockSize)
    {
        processSlice (buffer, channels, transport, offline);
    }
    else
    {
        // A block longer than prepared runs in slices of the prepared size, each a block of its own
        // for the engines and the output stage; the host's position moves on with every slice.
        const double beatsPerSample = (transport.hasTempo ? transport.bpm : 120.0) / 60.0 / juce::jmax (sampleRate, 1.0);

        for (int offset = 0; offset < n; offset += preparedBlockSize)
        {
            const int len = juce::jmin (preparedBlockSize, n - offset);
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
    const uint32_t changes = parameterChanges.count.load (std::memory_order_acquire);

    zeroNonFiniteSamples (buffer, channels);

    const bool editorOpen = openEditorCount.load (std::memory_order_relaxed) > 0;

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
    context.storyActive = isStoryPlayingForAudio();
    context.tempo = vesk::advanceBlockTempo (tempoCache.settingsFor (raw, transport, getStoryBarsForAudio(), changes), transport, beatPositions, n, sampleRate, context.storyActive);
    currentDelayMs.exchange (context.tempo.delayMs);
    lfo1RateHz.store (context.tempo.lfo1Rate, std::memory_order_relaxed);
    tempoBpm = context.tempo.bpm;

    if (context.tempo.storyPositionValid)
        storyPosition.store (context.tempo.storyPosBeats / context.tempo.storyLengthBeats, std::memory_order_relaxed);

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

    updateStereoActivity (n, changes);

    // Key selection, with the chroma of the running pair's last hops
    vesk::MidiKeyInput::KeyParameters keyParams;
    keyParams.midiKeyOn = raw.on (vesk::ParamId::keyMidi);
    keyParams.autoKeyOn = raw.on (vesk::ParamId::keyAuto);
    keyParams.keyLock = raw.read (vesk::ParamId::keylock);
    keyParams.keyRoot = raw.read (vesk::ParamId::keyRoot);
    keyParams.scale = raw.read (vesk::ParamId::scale);

    const bool automaticKey = midiKey.chooseKeyMode (keyParams) == vesk::MidiKeyInput::KeyMode::automatic;
    float chroma[12] {};
    const bool multiResOn = isMultiResRunning();

    engines.withLeadPair ([&] (auto* pair)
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

    if (enginesResting && ! isEngineResetRunning() && (wasPlaying || ! isSilentForEngines (buffer, channels, context)))
    {
        // The first block they run after resting: their first hops fall in phase with it, and their
        // smoothed values start from its parameters.
        enginesResting = false;
        engineClock = 0;
        passParamsAtRest (channels, params, lowLatency, multiResOn, true);
    }

    if (isEngineResetRunning() || enginesResting)
    {
        for (int c = 0; c < juce::jmin (channels, buffer.getNumChannels()); ++c)
            buffer.clear (c, 0, n);

        if (! isEngineResetRunning())
            passParamsAtRest (channels, params, lowLatency, multiResOn, false);
    }
    else if (multiResOn)
        runMultiRes (buffer, channels, n, params, lowLatency);
    else
        engines.withLeadPair ([&] (auto* pair)
                              { runEnginePair (pair, buffer.getArrayOfWritePointers(), channels, n, params, lowLatency); });

    if (channels > 0)
        engineClock = (engineClock + n) % 2048;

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

void TavrinAudioProcessor::runStagedReset (bool offline) noexcept
{
    if (stagedResetState == 0)
        return;

    // A new request starts over: every engine of the arrangement falls silent at once (a pair stays
    // in step), and the Multi-Res alignment delay forgets the old output.
    if (stagedResetState == 1)
    {
        engines.forEachRunning ([] (auto& e)
                                { e.beginReset(); });
        multiResDelay.clear();
        multiResDelayPos = 0;
        stagedResetState = 2;
    }

    // Then their histories are zeroed in pieces, engine after engine, within a fixed amount per
    // block; an offline render has no deadline and does it all at once. Only running engines are ever
    // resetting (a change of FFT size ends the reset of an engine that stops), so the audio thread
    // never touches the others, which the message thread prepares while blocks run.
    size_t budget = offline ? std::numeric_limits<size_t>::max() : resetFloatsPerBlock;
    bool done = true;

    engines.forEachRunning ([&budget, &done] (auto& e)
                            {
                              if (e.isResetting() && ! e.continueReset (budget))
                                  done = false; });

    if (done)
        stagedResetState = 0;
}

bool TavrinAudioProcessor::isEngineResetRunning() const noexcept
{
    return stagedResetState != 0;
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

void TavrinAudioProcessor::updateStereoActivity (int n, uint32_t changes) noexcept
{
    auto used = [this] (int destination)
    {
        for (int source = 0; source < 3; ++source)
        {
            const float v = raw.read (vesk::modParameterIds[(size_t) (source * 7 + destination)]);

            if (! (v == 0.0f))
                return true;
        }

        return false;
    };

    // The amounts are read again only after a parameter changed.
    if (! stereoModKnown || changes != stereoModChanges)
    {
        panModUsed = used (vesk::modPan);
        widthModUsed = used (vesk::modWidth);
        stereoModChanges = changes;
        stereoModKnown = true;
    }

    const bool panUsed = panModUsed;
    const bool widthUsed = widthModUsed;

    // Both followers at rest with nothing routed to them stay there (each step would add 0).
    if (! panUsed && ! widthUsed && panModFollower == 0.0f && widthModFollower == 0.0f)
    {
        panModActive = widthModActive = false;
        return;
    }

    if (n != followerBlockLength || sampleRate != followerRate)
    {
        followerBlockLength = n;
        followerRate = sampleRate;
        followerCoefficient = (float) (1.0 - std::exp (-(double) n / juce::jmax (0.1 * sampleRate, 1.0)));
    }

    const float k = followerCoefficient;

    panModFollower += ((panUsed ? 1.0f : 0.0f) - panModFollower) * k;
    widthModFollower += ((widthUsed ? 1.0f : 0.0f) - widthModFollower) * k;
    panModActive = panUsed || panModFollower > 0.001f;
    widthModActive = widthUsed || widthModFollower > 0.001f;
}

bool TavrinAudioProcessor::stereoPathWanted (bool engineWantsStereo) const noexcept
{
    return engineWantsStereo || isLaneDrawnForAudio (vesk::Lane::pan) || isLaneDrawnForAudio (vesk::Lane::width)
           || stereoBandActive.load (std::memory_order_relaxed) != 0 || panModActive || widthModActive;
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
        if (! (engines.pair2048.exists() && engines.pair512.exists()))
            return;

        setMultiResFlags();
        pass (engines.pair2048.get());
        pass (engines.pair512.get());
    }
    else
    {
        engines.withLeadPair (pass);
    }
}

template <typename Engine>
void TavrinAudioProcessor::runEnginePair (Engine* pair, float* const* channelData, int channels, int n, vesk::EngineParams& p, bool lowLatency, int hopPhase) noexcept
{
    auto& left = pair[0];
    auto& right = pair[1];
    left.alignFirstHop (engineClock, hopPhase);
    right.alignFirstHop (engineClock, hopPhase);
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
    if (! (engines.pair2048.exists() && engines.pair512.exists()))
        return;

    const int numCopy = juce::jmin (channels, multiResCopy.getNumChannels());
    const bool cleared = buffer.hasBeenCleared();

    for (int c = 0; c < numCopy; ++c)
    {
        if (cleared)
            multiResCopy.clear (c, 0, n);
        else
            multiResCopy.copyFrom (c, 0, buffer, c, 0, n);
    }

    setMultiResFlags();
    runEnginePair (engines.pair2048.get(), buffer.getArrayOfWritePointers(), channels, n, p, lowLatency);
    runEnginePair (engines.pair512.get(), multiResCopy.getArrayOfWritePointers(), numCopy, n, p, lowLatency, multiResSmallHopPhase);

    // The 512-point pair's output, delayed by the alignment line, joins the 2048-point pair's: the line
    // is read and written in runs up to its end (each sample adds and replaces one slot, as before).
    for (int c = 0; c < numCopy; ++c)
    {
        auto* out = buffer.getWritePointer (c);
        const auto* copy = multiResCopy.getReadPointer (c);
        auto* line = multiResDelay.getWritePointer (c);
        int pos = multiResDelayPos;

        for (int done = 0; done < n;)
        {
            const int run = juce::jmin (n - done, multiResAlignment - pos);

            for (int j = 0; j < run; ++j)
            {
                out[done + j] += line[pos + j];
                line[pos + j] = copy[done + j];
            }

            done += run;
            pos += run;

            if (pos == multiResAlignment)
                pos = 0;
        }
    }

    multiResDelayPos = (multiResDelayPos + n) % multiResAlignment;
}

void TavrinAudioProcessor::setMultiResFlags() noexcept
{
    // The 512-point left engine also keeps a display: it shows the band the 2048-point engines leave out.
    if (! (engines.pair2048.exists() && engines.pair512.exists()))
        return;

    for (auto& e : engines.pair512)
    {
        e.setKeyDetectActive (false);
        e.setDisplayActive (false);
    }

    engines.pair512[0].setDisplayActive (engines.pair2048[0].isDisplayActive());
}

void TavrinAudioProcessor::publishDisplayModulation() noexcept
{
    auto publish = [this] (const auto& engine)
    {
        lfo1Value.store (engine.getLfo1Output(), std::memory_order_relaxed);
        lfo2Value.store (engine.getLfo2Output(), std::memory_order_relaxed);
        envValue.store (engine.getEnvelopeOutput(), std::memory_order_relaxed);
    };

    engines.withLeadPair ([&publish] (auto* pair)
                          { publish (pair[0]); });
}
