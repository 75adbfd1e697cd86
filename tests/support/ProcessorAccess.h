#pragma once

// The way tests and benchmark programs reach the processor's internals. The processor names this
// struct its friend; nothing else does. Everything else they use is public: the framework's
// processor, the editor's services (EditorServices, the display feed among them) and the document
// model's targets. A test checks what the processor puts out or asks a public query where there is
// one; what follows has no output of its own, each with the reason it is reached here.

#include "processor/TavrinAudioProcessor.h"

#include <atomic>
#include <cstddef>

namespace vesk::test
{

/** Whether the pair exists and its engine index (0 left, 1 right) holds its histories. */
template <typename Slot>
bool holdsHistories (const Slot& pair, int index)
{
    return pair.exists() && pair[index].historiesReady();
}

struct ProcessorAccess
{
    using Processor = TavrinAudioProcessor;

    //==============================================================================
    // The engines and how they run: which pairs exist and run, what reaches each engine, the staged
    // reset, the crossover and latency mode in use. A block's output mixes every engine that runs.
    static RunningArrangement& arrangement (Processor& p) noexcept { return p.arrangement; }
    static const RunningArrangement& arrangement (const Processor& p) noexcept { return p.arrangement; }

    // Held by a test so that a tick or a block finds them taken.
    static SpinLock& reconfigurationLock (Processor& p) noexcept { return p.reconfigurationLock; }
    static SpinLock& engineSettingsLock (Processor& p) noexcept { return p.engineSettingsLock; }
    static SpinLock& laneLock (Processor& p) noexcept { return p.laneLock; }
    static SpinLock& storyLock (Processor& p) noexcept { return p.storyLock; }
    static juce::CriticalSection& programLock (Processor& p) noexcept { return p.programs.lock(); }

    // The flag the timer publishes for the audio thread's choice of the stereo path (a
    // block's output does not tell which path it took).
    static bool isStereoBandActive (const Processor& p) noexcept { return p.stereoActivity.isStereoBandActive(); }

    //==============================================================================
    // What the audio thread writes for the editor, set by editor tests as their input; the output
    // stage's own state (bypass line, limiter mode, crossfade position); the key input's held notes
    // and pads; the number of open editors and the reset request.
    static OutputStage& outputStage (Processor& p) noexcept { return p.outputStage; }
    static MidiKeyInput& midiKey (Processor& p) noexcept { return p.midiKey; }
    static DisplayBlock& display (Processor& p) noexcept { return p.display; }

    // What the audio callback keeps between blocks: copied, or forgotten to compare a block with and
    // without it.
    static BeatPositions& beatPositions (Processor& p) noexcept { return p.beatPositions; }
    static void forgetKeptBlockState (Processor& p) noexcept
    {
        p.engineParamsCache.invalidate();
        p.tempoCache.invalidate();
        p.stereoActivity.forgetModulationAmounts();
    }

    //==============================================================================
    // The audio thread's view of the parameters, checked against the tree's values.
    static const RawParameters& getRawParameters (const Processor& p) noexcept { return p.getRawParameters(); }
    static ParameterValueCache& getParameterValueCache (Processor& p) noexcept { return p.parameterRecording.getValueCache(); }

    //==============================================================================
    // The timer's workers, driven directly by tests of one step (reconfiguration, engine tables,
    // freeze slots, the story Speed table).
    static void reconfigureEngines (Processor& p, int& outLatency) { p.reconfigureEngines (outLatency); }
    static void applyReconfigurationNow (Processor& p) { p.applyReconfigurationNow(); }
    static bool isReconfigurationPending (const Processor& p) noexcept { return p.isReconfigurationPending(); }
    static bool isEngineStorageBusy (const Processor& p) { return p.engineStorage.isBusy(); }
    static bool updateEngineTables (Processor& p) { return p.updateEngineTables(); }
    static void clearFreezeSlotInEngines (Processor& p, int slot) noexcept { p.liveAudio.clearFreezeSlotInEngines (slot); }
    static void detachStorySpeedTable (Processor& p) noexcept { p.detachStorySpeedTable(); }
};

/** Makes every engine pair the processor does not hold yet, prepared at its rate without histories,
    as a change of FFT size makes them (for tests of what reaches every engine). */
inline void makeAllEnginePairs (TavrinAudioProcessor& p)
{
    auto& arrangement = ProcessorAccess::arrangement (p);
    arrangement.makeEnginePairs (true, 11, true, p.laneUploadTarget().getLaneSampleRate());
    arrangement.makeEnginePairs (false, 10, true, p.laneUploadTarget().getLaneSampleRate());
}

} // namespace vesk::test
