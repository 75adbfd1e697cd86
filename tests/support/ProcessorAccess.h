#pragma once

// The way tests and benchmark programs reach the processor's internals: its engines and their
// arrangement, its locks, the display block the audio thread writes, the parameter queues and the
// workers of state, library, reconfiguration and the engine tables. The processor names this struct
// its friend; nothing else does. Everything else they use is public: the framework's processor, the
// editor's services (EditorServices) and the document model's targets.

#include "processor/TavrinAudioProcessor.h"

#include <atomic>
#include <cstddef>
#include <vector>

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
    // Engines, their arrangement and the locks

    static EngineSet& engines (Processor& p) noexcept { return p.arrangement.engines; }

    /** Makes every engine pair the processor does not hold yet, prepared at its rate without histories,
        as a change of FFT size makes them (for tests of what reaches every engine). */
    static void makeAllEnginePairs (Processor& p)
    {
        p.arrangement.makeEnginePairs (true, 11, true, p.sampleRate);
        p.arrangement.makeEnginePairs (false, 10, true, p.sampleRate);
    }

    static SpinLock& reconfigurationLock (Processor& p) noexcept { return p.reconfigurationLock; }
    static SpinLock& engineSettingsLock (Processor& p) noexcept { return p.engineSettingsLock; }
    static SpinLock& laneLock (Processor& p) noexcept { return p.laneLock; }
    static SpinLock& storyLock (Processor& p) noexcept { return p.storyLock; }
    static juce::CriticalSection& programLock (Processor& p) noexcept { return p.programLock; }

    static bool isMultiResRunning (const Processor& p) noexcept { return p.arrangement.isMultiResRunning(); }
    static int getRunningCrossoverIndex (const Processor& p) noexcept { return p.arrangement.crossoverIndex; }
    static bool isLowLatencyRunning (const Processor& p) noexcept { return p.arrangement.lowLatencyRunning; }
    static int getStagedResetState (const Processor& p) noexcept { return p.arrangement.stagedResetState; }
    static int getPreparedBlockSize (const Processor& p) noexcept { return p.arrangement.preparedBlockSize; }
    static bool isStereoBandActive (const Processor& p) noexcept { return p.stereoActivity.isStereoBandActive(); }

    /** Values of engine history an engine reset zeroes per block in real time. */
    static constexpr size_t resetFloatsPerBlock = RunningArrangement::resetFloatsPerBlock;

    //==============================================================================
    // The display block: written by the audio thread, read by the editor through DisplayFeed

    static OutputStage& outputStage (Processor& p) noexcept { return p.outputStage; }
    static BeatPositions& beatPositions (Processor& p) noexcept { return p.beatPositions; }
    /** What the audio callback keeps between blocks while nothing changes, worked out again next block. */
    static void forgetKeptBlockState (Processor& p) noexcept
    {
        p.engineParamsCache.invalidate();
        p.tempoCache.invalidate();
        p.stereoActivity.forgetModulationAmounts();
    }
    static OutputMeters& meters (Processor& p) noexcept { return p.outputStage.meters; }
    static MidiKeyInput& midiKey (Processor& p) noexcept { return p.midiKey; }
    static std::atomic<float>& storyPosition (Processor& p) noexcept { return p.display.storyPosition; }
    static std::atomic<float>& lfo1Value (Processor& p) noexcept { return p.display.lfo1Value; }
    static std::atomic<float>& lfo2Value (Processor& p) noexcept { return p.display.lfo2Value; }
    static std::atomic<float>& envValue (Processor& p) noexcept { return p.display.envValue; }
    static std::atomic<int>& resetRequested (Processor& p) noexcept { return p.display.resetRequested; }
    static std::atomic<int>& openEditorCount (Processor& p) noexcept { return p.display.openEditorCount; }

    //==============================================================================
    // Parameters

    static const RawParameters& getRawParameters (const Processor& p) noexcept { return p.getRawParameters(); }
    static ParameterValueCache& getParameterValueCache (Processor& p) noexcept { return p.getParameterValueCache(); }
    static std::vector<RecordedParameterEdit> getPendingParameterEdits (const Processor& p) { return p.getUndoHistory().getEditRecorder().getPendingEdits(); }
    static int getNumPendingParameterEdits (const Processor& p) { return p.getUndoHistory().getEditRecorder().getNumPendingEdits(); }
    static void clearPendingParameterEdits (Processor& p) { p.getUndoHistory().getEditRecorder().clearPendingEdits(); }

    //==============================================================================
    // State, A/B slots and presets

    static void restoreStateBlock (Processor& p, const juce::MemoryBlock& block) { p.restoreStateBlock (block); }
    static juce::String presetCoversTags (Processor& p) { return p.presetCoversTags(); }

    //==============================================================================
    // Reconfiguration and the engine tables

    static void reconfigureEngines (Processor& p, int& outLatency) { p.reconfigureEngines (outLatency); }
    static void applyReconfigurationNow (Processor& p) { p.applyReconfigurationNow(); }
    static bool isReconfigurationPending (const Processor& p) noexcept { return p.isReconfigurationPending(); }
    static bool isEngineStorageBusy (const Processor& p) { return p.engineStorage.isBusy(); }
    static bool updateEngineTables (Processor& p) { return p.updateEngineTables(); }
    static void clearFreezeSlotInEngines (Processor& p, int slot) noexcept { p.clearFreezeSlotInEngines (slot); }
    static void detachStorySpeedTable (Processor& p) noexcept { p.detachStorySpeedTable(); }
};

} // namespace vesk::test
