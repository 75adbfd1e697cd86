#include "TavrinAudioProcessor.h"

namespace
{
using Raw = vesk::RawParameters;

constexpr float crossoverFrequencies[] = { 700.0f, 1200.0f, 1800.0f, 2500.0f };

template <typename Engine>
void allocateFor (const Engine& engine, std::vector<float>& input, std::vector<float>& tail)
{
    input.assign (engine.historyFloats(), 0.0f);
    tail.assign (engine.historyFloats(), 0.0f);
}
} // namespace

//==============================================================================
void TavrinAudioProcessor::reconfigureEngines (int& outLatency)
{
    if (raw.fftSize == nullptr)
        return;

    if (! reconfigurationLock.tryEnter())
        return;

    const int fft = (int) Raw::read (raw.fftSize, 0.0f);
    const bool wantMultiRes = fft == 3;
    const int wantOrder = wantMultiRes ? 11 : 11 - juce::jlimit (0, 2, fft);
    const int wantCrossover = raw.xoverFreq != nullptr ? (int) Raw::read (raw.xoverFreq, 1.0f) : crossoverIndex;
    const bool wantLowLatency = raw.latmode != nullptr && Raw::read (raw.latmode, 0.0f) > 0.5f;
    const int wantClip = (int) Raw::read (raw.clipmode, 0.0f);
    const int wantOs = (int) Raw::read (raw.osmode, 0.0f);

    const bool runningMultiRes = isMultiResRunning();
    const bool sizeChanged = wantMultiRes != runningMultiRes || (! wantMultiRes && wantOrder != getActiveOrder());
    const bool crossoverChanged = wantMultiRes && runningMultiRes && wantCrossover != crossoverIndex;
    const bool clipChanged = wantClip != rememberedClipMode;
    const bool osChanged = wantOs != rememberedOsMode;
    const bool latChanged = wantLowLatency != lowLatencyRunning;

    if (! (sizeChanged || crossoverChanged || clipChanged || osChanged || latChanged))
    {
        reconfigurationLock.exit();
        return;
    }

    // Fresh zeroed histories for every engine of the new arrangement are allocated here, before the
    // callback lock, so the audio thread never waits on an allocation or on zeroing megabytes of
    // history; under the lock they are swapped in while the engines reset, and the storage they
    // replace is freed after it.
    HistoryStorage storage[6];

    if (sizeChanged)
        allocateHistories (wantMultiRes, wantOrder, storage);

    {
        const juce::ScopedLock blockLock (getCallbackLock());

        if (clipChanged)
        {
            outputStage.setLimiterMode (wantClip == 1);
            rememberedClipMode = wantClip;
        }

        if (osChanged)
        {
            outputStage.setOversampling4x (wantOs == 1);
            rememberedOsMode = wantOs;
        }

        int latency = -1;

        if (sizeChanged)
        {
            for (int pad = 0; pad < numFreezePads; ++pad)
                midiKey.setPadFilled (pad, false);

            if (wantMultiRes)
            {
                crossoverIndex = wantCrossover;
                publishCrossoverWeights();
                installHistories (true, 11, storage);
                multiResDelay.clear();
                multiResDelayPos = 0;
                activeOrder.store (11);
                multiRes.store (true);
                latency = computeLatency (true, 11, wantLowLatency);
            }
            else
            {
                crossoverIndex = -1;

                for (auto& e : engines2048)
                    e.crossoverRing.publishNull();

                for (auto& e : engines512)
                    e.crossoverRing.publishNull();

                installHistories (false, wantOrder, storage);
                activeOrder.store (wantOrder);
                multiRes.store (false);
                latency = computeLatency (false, wantOrder, wantLowLatency);
            }
        }
        else if (crossoverChanged)
        {
            crossoverIndex = wantCrossover;
            publishCrossoverWeights();

            if (latChanged || clipChanged || osChanged)
                latency = computeLatency (true, 11, wantLowLatency);
        }
        else
        {
            latency = computeLatency (runningMultiRes, getActiveOrder(), wantLowLatency);
        }

        if (latency >= 0)
        {
            outLatency = latency;
            outputStage.setBypassLength (latency);
        }

        lowLatencyRunning = wantLowLatency;
    }

    reconfigurationLock.exit();
}

void TavrinAudioProcessor::applyReconfigurationNow()
{
    int latency = -1;
    reconfigureEngines (latency);

    if (latency >= 0 && latency != getLatencySamples())
        setLatencySamples (latency);
}

void TavrinAudioProcessor::allocateHistories (bool multiResOn, int order, HistoryStorage (&storage)[6])
{
    const bool use2048 = multiResOn || order == 11;
    const bool use1024 = ! multiResOn && order == 10;
    const bool use512 = multiResOn || order == 9;

    // Every engine in use is reset by the change, so each gets new storage, already zero.
    auto prepareOne = [] (auto& engine, bool inUse, HistoryStorage& s)
    {
        s.filled = inUse;

        if (s.filled)
            allocateFor (engine, s.input, s.tail);
    };

    prepareOne (engines2048[0], use2048, storage[0]);
    prepareOne (engines2048[1], use2048, storage[1]);
    prepareOne (engines1024[0], use1024, storage[2]);
    prepareOne (engines1024[1], use1024, storage[3]);
    prepareOne (engines512[0], use512, storage[4]);
    prepareOne (engines512[1], use512, storage[5]);
}

void TavrinAudioProcessor::installHistories (bool multiResOn, int order, HistoryStorage (&storage)[6]) noexcept
{
    const bool use2048 = multiResOn || order == 11;
    const bool use1024 = ! multiResOn && order == 10;
    const bool use512 = multiResOn || order == 9;

    // Swapping moves storage without allocating or zeroing. An engine in use is reset with its
    // histories held aside (so the reset has no history to zero) and then takes the zeroed storage;
    // its old histories go to the storage, which is freed after the lock. An engine going out of use
    // hands its histories to the storage the same way and keeps none.
    auto installOne = [] (auto& engine, bool inUse, HistoryStorage& s)
    {
        if (inUse && s.filled)
        {
            std::vector<float> input, tail;
            engine.inputHist.swap (input);
            engine.tailHist.swap (tail);

            engine.reset();

            engine.inputHist.swap (s.input);
            engine.tailHist.swap (s.tail);
            engine.historyWritePos = 0;

            s.input.swap (input);
            s.tail.swap (tail);
        }
        else if (inUse)
        {
            engine.reset();
        }
        else
        {
            s.input.clear();
            s.tail.clear();
            engine.inputHist.swap (s.input);
            engine.tailHist.swap (s.tail);
        }
    };

    installOne (engines2048[0], use2048, storage[0]);
    installOne (engines2048[1], use2048, storage[1]);
    installOne (engines1024[0], use1024, storage[2]);
    installOne (engines1024[1], use1024, storage[3]);
    installOne (engines512[0], use512, storage[4]);
    installOne (engines512[1], use512, storage[5]);
}

//==============================================================================
void TavrinAudioProcessor::publishCrossoverWeights() noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const float fc = raw.xoverFreq != nullptr
                         ? crossoverFrequencies[juce::jlimit (0, 3, (int) Raw::read (raw.xoverFreq, 1.0f))]
                         : 1200.0f;

    auto lowWeight = [rate, fc] (int k, int fftSize)
    {
        const double r = (double) k * rate / (double) fftSize / (double) fc;
        return (float) juce::jlimit (0.0, 1.0, 1.0 / (1.0 + r * r * r * r));
    };

    for (auto& e : engines2048)
    {
        auto& slot = e.crossoverRing.nextSlot();

        for (int k = 0; k < Engine2048::numBins; ++k)
            slot[(size_t) k] = lowWeight (k, Engine2048::fftSize);

        e.crossoverRing.publish();
    }

    for (auto& e : engines512)
    {
        auto& slot = e.crossoverRing.nextSlot();

        for (int k = 0; k < Engine512::numBins; ++k)
            slot[(size_t) k] = juce::jlimit (0.0f, 1.0f, 1.0f - lowWeight (k, Engine512::fftSize));

        e.crossoverRing.publish();
    }
}

//==============================================================================
void TavrinAudioProcessor::captureFreezePad (int pad)
{
    if (pad < 0 || pad >= numFreezePads)
        return;

    const juce::ScopedLock blockLock (getCallbackLock());
    const int order = getActiveOrder();
    const bool multiResOn = isMultiResRunning();

    if (multiResOn || order == 11)
        for (auto& e : engines2048)
            e.captureFreezeSlot (pad);
    else if (order == 10)
        for (auto& e : engines1024)
            e.captureFreezeSlot (pad);
    else
        for (auto& e : engines512)
            e.captureFreezeSlot (pad);

    if (multiResOn)
        for (auto& e : engines512)
            e.captureFreezeSlot (pad);

    midiKey.setPadFilled (pad, true);
}

void TavrinAudioProcessor::clearFreezePad (int pad)
{
    if (pad < 0 || pad >= numFreezePads)
        return;

    const juce::ScopedLock blockLock (getCallbackLock());
    clearFreezeSlotInEngines (pad);
    // Clearing a pad also releases whatever note still plays it.
    midiKey.setPadFilled (pad, false);
}

void TavrinAudioProcessor::clearAllFreezePads()
{
    const juce::ScopedLock blockLock (getCallbackLock());
    forEachEngine ([] (auto& e)
                   { e.clearFreezeSlots(); });

    for (int pad = 0; pad < numFreezePads; ++pad)
        midiKey.setPadFilled (pad, false);
}

void TavrinAudioProcessor::clearFreezeSlotInEngines (int slot) noexcept
{
    if (slot < 0 || slot >= numFreezePads)
        return;

    forEachEngine ([slot] (auto& e)
                   { e.clearFreezeSlot (slot); });
}
