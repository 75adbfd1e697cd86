#pragma once

#include "processor/EnginePairMaker.h"
#include "processor/EngineSet.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstddef>
#include <limits>

namespace vesk
{

/** The engines and how they run: the six engines and which of them run, the story tables the pairs
    made later get, the pairs made for a change of FFT size, the staged reset, resting, the Multi-Res
    alignment and the engine clock. The processor orchestrates it: the message thread changes the
    arrangement (under the callback lock where the audio thread reads it), the audio thread runs it. */
class RunningArrangement
{
public:
    static constexpr int multiResAlignment = 1536; // 2048 - 512 samples
    static constexpr int multiResSmallHopPhase = 64;

    /** Values of engine history an engine reset zeroes per block in real time: about 128 KB, a
        few microseconds of memory writes, so a reset never stalls a block at any rate. */
    static constexpr size_t resetFloatsPerBlock = 32768;

    bool isMultiResRunning() const noexcept { return engines.isMultiResRunning(); }
    /** Whether a staged reset is requested or running (stagedResetState). */
    bool isEngineResetRunning() const noexcept { return stagedResetState != 0; }

    /** Audio thread: takes up a requested reset and zeroes the running engines' histories in pieces. */
    void runStagedReset (bool offline) noexcept;

    /** A pair just made: it backs its histories later and holds the story tables published; a right
        engine's sweep runs half a turn from the left one's. */
    template <typename Engine>
    void initialiseNewEngine (Engine& e, int placeInPair) noexcept
    {
        e.setBackHistoriesLater (true);
        e.setShimmerStateOnDemand (true);
        e.publishStoryDelayTable (publishedStoryDelay.load());

        if (publishedStorySpeed.load() != nullptr)
            e.makeSpeedLaneState();

        e.publishStorySpeedTable (publishedStorySpeed.load());

        if (placeInPair == 1)
            e.setStereoLfoPhase (1.0f);
    }

    /** Makes the shimmer's state of every engine while the shimmer is up, and the shimmer's or the Speed
        lane's of an engine whose hop asked for it (allocates; never on the audio thread of a real-time
        block). The Speed lane's is otherwise made where a Speed table is published to an engine. */
    void makeWantedFeatureStates (bool shimmerUp)
    {
        engines.forEach ([shimmerUp] (auto& e)
                         {
                             if (shimmerUp || e.wantsShimmerState())
                                 e.makeShimmerState();

                             if (e.wantsSpeedLaneState())
                                 e.makeSpeedLaneState(); });
    }

    /** Makes the default curve of the next block's parameters for the engines of the pairs an
        arrangement runs that do not run now (SpectralFrameEngine::prepareDefaultCurve), so their first
        hop after the switch does not. Before the audio thread switches to it. */
    void prepareDefaultCurvesOf (bool multiResOn, int order, const vesk::EngineParams& next) noexcept
    {
        const bool runningMultiRes = engines.isMultiResRunning();
        const int runningOrder = engines.getActiveOrder();

        engines.forEachWithIndex ([&] (auto& e, int index)
                                  {
                                      if (EngineSet::runsIn (index, multiResOn, order) && ! EngineSet::runsIn (index, runningMultiRes, runningOrder))
                                          e.prepareDefaultCurve (next); });
    }

    /** Makes the engine pairs an arrangement runs that do not exist yet, here (allocates; never on the
        audio thread), with those a pair maker's job left; with prepareNew, each new pair is prepared at
        sampleRate without histories. */
    void makeEnginePairs (bool multiResOn, int order, bool prepareNew, double sampleRate);

    // The six engines and which of them run
    EngineSet engines;
    // The story tables last published, for the engine pairs made later.
    std::atomic<const float*> publishedStoryDelay { nullptr }, publishedStorySpeed { nullptr };
    // Pairs were made for a change of FFT size whose tables are still to write.
    bool newPairsWantTables = false;
    // Makes the pairs a change of FFT size runs for the first time, off the message thread.
    EnginePairMaker pairMaker;
    /** 0 idle; 1 requested (a transport stop or the editor's reset), taken up by the next block;
        2 while the running engines are silent and their histories are zeroed block by block. */
    int stagedResetState = 0;
    // Set by a reset on a transport stop, and by preparation, with "Reset on Stop" on: from the end of
    // that reset the engines rest (they would only play silence) until the transport starts or something
    // reaches them, so that they start a render in the state a reset leaves, however long the stop lasted
    // and whether it followed a play or a preparation. Resting, they take every block's parameters.
    bool enginesResting = false;
    int crossoverIndex = -1;
    bool lowLatencyRunning = false;
    int preparedBlockSize = 0;
    int rememberedClipMode = 0;
    int rememberedOsMode = 0;

    // Multi-Res alignment
    juce::AudioBuffer<float> multiResCopy;
    juce::AudioBuffer<float> multiResDelay;
    int multiResDelayPos = 0;
    // Samples the running engines have processed since preparation (modulo 2048). A pair that was
    // reset starts its hops in phase with it; under Multi-Res the 512-point pair hops 64 samples off the
    // 2048-point pair, so a host block of up to 64 samples never carries both hops.
    int engineClock = 0;
};

inline void RunningArrangement::runStagedReset (bool offline) noexcept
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

} // namespace vesk
