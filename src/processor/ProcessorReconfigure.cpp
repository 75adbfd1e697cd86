#include "TavrinAudioProcessor.h"

namespace
{

constexpr float crossoverFrequencies[] = { 700.0f, 1200.0f, 1800.0f, 2500.0f };

static_assert (TavrinAudioProcessor::Engine1024::numResetRegions == TavrinAudioProcessor::Engine2048::numResetRegions
                   && TavrinAudioProcessor::Engine512::numResetRegions == TavrinAudioProcessor::Engine2048::numResetRegions,
               "every engine has the same reset regions");
} // namespace

//==============================================================================
void TavrinAudioProcessor::reconfigureEngines (int& outLatency)
{
    if (! raw.has (vesk::ParamId::fftSize))
        return;

    if (! reconfigurationLock.tryEnter())
        return;

    const int fft = (int) raw.read (vesk::ParamId::fftSize);
    const bool wantMultiRes = fft == 3;
    const int wantOrder = wantMultiRes ? 11 : 11 - juce::jlimit (0, 2, fft);
    const int wantCrossover = raw.has (vesk::ParamId::xoverFreq) ? (int) raw.read (vesk::ParamId::xoverFreq) : arrangement.crossoverIndex;
    const bool wantLowLatency = raw.on (vesk::ParamId::latmode);
    const int wantClip = (int) raw.read (vesk::ParamId::clipmode);
    const int wantOs = (int) raw.read (vesk::ParamId::osmode);

    const bool runningMultiRes = arrangement.isMultiResRunning();
    const bool sizeChanged = wantMultiRes != runningMultiRes || (! wantMultiRes && wantOrder != arrangement.engines.getActiveOrder());
    const bool crossoverChanged = wantMultiRes && runningMultiRes && wantCrossover != arrangement.crossoverIndex;
    const bool clipChanged = wantClip != arrangement.rememberedClipMode;
    const bool osChanged = wantOs != arrangement.rememberedOsMode;
    const bool latChanged = wantLowLatency != arrangement.lowLatencyRunning;

    if (! (sizeChanged || crossoverChanged || clipChanged || osChanged || latChanged))
    {
        // A size that was asked for and then set back leaves nothing waiting.
        engineStorage.cancelBuild();

        reconfigurationPending.store (false);
        reconfigurationLock.exit();
        return;
    }

    // The new engines' histories and diffusion lines come zeroed from the storage builder, so neither
    // the message thread nor the callback lock waits while megabytes are allocated and cleared. Until
    // they are ready the running arrangement stays, with every other change of this tick.
    vesk::EngineStorageExchange::Storage storage;

    if (sizeChanged && ! prepareNewEnginePairs (wantMultiRes, wantOrder))
    {
        reconfigurationPending.store (true);
        reconfigurationLock.exit();
        return;
    }

    if (sizeChanged)
    {
        if (! engineStorage.obtain (wantMultiRes, wantOrder, storage, isNonRealtime()))
        {
            reconfigurationPending.store (true);
            reconfigurationLock.exit();
            return;
        }

        // Every engine that runs after the change takes new storage, backed already: what was still
        // to back of the old storage is left.
        engineStorage.cancelPopulate();

        engineStorage.install (wantMultiRes, wantOrder, storage, false);
    }

    if ((sizeChanged && wantMultiRes) || crossoverChanged)
        writeCrossoverWeights();

    // The 4x oversampler is built where it is first asked for, before the lock.
    if (osChanged && wantOs == 1)
        outputStage.prepareOversampler4x();

    // What the new pairs' first hops would make, made here, where no block waits on it (offline the
    // first hop makes it).
    if (sizeChanged && ! isNonRealtime())
    {
        vesk::EngineParams next;
        vesk::fillEngineParams (next, raw, {});
        arrangement.prepareDefaultCurvesOf (wantMultiRes, wantOrder, next);
    }

    {
        // Under the lock only pointers, flags and a few small buffers change.
        const juce::ScopedLock blockLock (getCallbackLock());

        if (clipChanged)
        {
            outputStage.setLimiterMode (wantClip == 1);
            arrangement.rememberedClipMode = wantClip;
        }

        if (osChanged)
        {
            outputStage.setOversampling4x (wantOs == 1);
            arrangement.rememberedOsMode = wantOs;
        }

        int latency = -1;

        if (sizeChanged)
        {
            for (int pad = 0; pad < vesk::AudioControls::numFreezePads; ++pad)
                midiKey.setPadFilled (pad, false);

            engineStorage.install (wantMultiRes, wantOrder, storage, true);

            if (wantMultiRes)
            {
                arrangement.crossoverIndex = wantCrossover;
                publishWrittenCrossoverWeights();
                arrangement.multiResDelay.clear();
                arrangement.multiResDelayPos = 0;
                arrangement.engines.setArrangement (true, 11);
                latency = computeLatency (true, 11, wantLowLatency);
            }
            else
            {
                arrangement.crossoverIndex = -1;

                for (auto& e : arrangement.engines.pair2048)
                    e.binTableRing (vesk::BinTableRing::crossover).publishNull();

                for (auto& e : arrangement.engines.pair512)
                    e.binTableRing (vesk::BinTableRing::crossover).publishNull();

                arrangement.engines.setArrangement (false, wantOrder);
                latency = computeLatency (false, wantOrder, wantLowLatency);
            }
        }
        else if (crossoverChanged)
        {
            arrangement.crossoverIndex = wantCrossover;
            publishWrittenCrossoverWeights();

            if (latChanged || clipChanged || osChanged)
                latency = computeLatency (true, 11, wantLowLatency);
        }
        else
        {
            latency = computeLatency (runningMultiRes, arrangement.engines.getActiveOrder(), wantLowLatency);
        }

        if (latency >= 0)
        {
            outLatency = latency;
            outputStage.setBypassLength (latency);
        }

        arrangement.lowLatencyRunning = wantLowLatency;
    }

    reconfigurationPending.store (false);
    engineStorage.release (storage, isNonRealtime());
    reconfigurationLock.exit();
}

void TavrinAudioProcessor::applyReconfigurationNow()
{
    int latency = -1;
    reconfigureEngines (latency);

    if (latency >= 0 && latency != getLatencySamples())
        setLatencySamples (latency);
}

//==============================================================================
bool TavrinAudioProcessor::prepareNewEnginePairs (bool multiResOn, int order)
{
    if (! arrangement.engines.hasPairsFor (multiResOn, order))
    {
        // A pair an arrangement runs for the first time is made off the message thread (offline, where
        // the next block waits for the change, here) and prepared at the running rate; the audio thread
        // does not reach it before the arrangement changes. It gets the lanes every engine holds.
        if (! isNonRealtime())
        {
            if (! arrangement.pairMaker.isDone())
                return false;

            if (! arrangement.pairMaker.holdsPairs())
            {
                arrangement.pairMaker.start (arrangement.engines, multiResOn, order, sampleRate);

                if (! arrangement.pairMaker.isDone())
                    return false;
            }
        }

        if (! laneLock.tryEnter())
            return false;

        if (isNonRealtime())
            arrangement.makeEnginePairs (multiResOn, order, true, sampleRate);
        else
            arrangement.pairMaker.adoptInto (arrangement.engines, sampleRate, [this] (auto& e, int placeInPair)
                                 { arrangement.initialiseNewEngine (e, placeInPair); });

        const bool complete = arrangement.engines.hasPairsFor (multiResOn, order);

        if (complete)
            document.uploadDrawnLanesForPrepare();

        laneLock.exit();

        // Pairs made for an arrangement asked for before: the next tick starts the job for this one.
        if (! complete)
            return false;

        arrangement.makeWantedFeatureStates (raw.read (vesk::ParamId::shimmer) > 0.0f);
        arrangement.newPairsWantTables = true;
    }

    if (arrangement.newPairsWantTables)
    {
        // Every table the timer writes, written again to every engine: the new pairs get what the
        // others hold (the others get the same tables once more).
        const auto held = tableTimer.state;
        tableTimer.reset();

        if (! updateEngineTables())
        {
            tableTimer.state = held;
            return false;
        }

        arrangement.newPairsWantTables = false;
    }

    return true;
}

void TavrinAudioProcessor::publishCrossoverWeights() noexcept
{
    writeCrossoverWeights();
    publishWrittenCrossoverWeights();
}

void TavrinAudioProcessor::writeCrossoverWeights() noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const float fc = crossoverFrequencies[juce::jlimit (0, 3, (int) raw.read (vesk::ParamId::xoverFreq))];

    auto lowWeight = [rate, fc] (int k, int fftSize)
    {
        const double r = (double) k * rate / (double) fftSize / (double) fc;
        return (float) juce::jlimit (0.0, 1.0, 1.0 / (1.0 + r * r * r * r));
    };

    for (auto& e : arrangement.engines.pair2048)
    {
        auto& slot = e.binTableRing (vesk::BinTableRing::crossover).nextSlot();

        for (int k = 0; k < Engine2048::numBins; ++k)
            slot[(size_t) k] = lowWeight (k, Engine2048::fftSize);
    }

    for (auto& e : arrangement.engines.pair512)
    {
        auto& slot = e.binTableRing (vesk::BinTableRing::crossover).nextSlot();

        for (int k = 0; k < Engine512::numBins; ++k)
            slot[(size_t) k] = juce::jlimit (0.0f, 1.0f, 1.0f - lowWeight (k, Engine512::fftSize));
    }
}

void TavrinAudioProcessor::publishWrittenCrossoverWeights() noexcept
{
    for (auto& e : arrangement.engines.pair2048)
        e.binTableRing (vesk::BinTableRing::crossover).publish();

    for (auto& e : arrangement.engines.pair512)
        e.binTableRing (vesk::BinTableRing::crossover).publish();
}
