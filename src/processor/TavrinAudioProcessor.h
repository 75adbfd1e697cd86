#pragma once

#include "engine/EngineParams.h"
#include "model/LaneTypes.h"
#include "model/ParameterWrites.h"
#include "model/SpinLock.h"
#include "model/StateBlob.h"
#include "processor/DisplayBlock.h"
#include "processor/EditorServices.h"
#include "processor/EnginePairMaker.h"
#include "processor/EngineSet.h"
#include "processor/EngineStorageExchange.h"
#include "processor/EngineTableTimer.h"
#include "processor/EngineUploads.h"
#include "processor/LaneDocument.h"
#include "processor/MidiKeyInput.h"
#include "dsp/OutputStage.h"
#include "processor/LaneRingWriter.h"
#include "processor/LiveAudioControls.h"
#include "processor/LiveDisplayFeed.h"
#include "processor/ParameterRecording.h"
#include "processor/ProgramLibrary.h"
#include "processor/ProgramSelection.h"
#include "processor/ProcessorParameters.h"
#include "processor/RunningArrangement.h"
#include "processor/StereoActivity.h"
#include "processor/StoryboardFiles.h"
#include "processor/TreeParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk
{

namespace test
{
struct ProcessorAccess;
}

} // namespace vesk

/** The plug-in core that both wrappers create: parameters, engines, document model and the values
    the editor displays. Its public face is the framework's processor, the services of the user
    interface (vesk::EditorServices) and the targets of the document model (vesk::EngineUploads, and
    vesk::ParameterRecording for the undo history); everything else is private, and tests reach it
    through vesk::test::ProcessorAccess. */
class TavrinAudioProcessor final : public juce::AudioProcessor,
                                   public vesk::EditorServicesSource,
                                   public vesk::ProgramLibrary::Sound,
                                   public juce::Timer
{
public:
    using Engine2048 = vesk::EngineSet::Engine2048;
    using Engine1024 = vesk::EngineSet::Engine1024;
    using Engine512 = vesk::EngineSet::Engine512;

    TavrinAudioProcessor();
    ~TavrinAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    /** The services the editor is made with: this processor's own. */
    vesk::EditorServices editorServices() noexcept override { return { *this, treeParameters, programLibrary, document.storyboard, storyboardFiles, document, liveAudio, liveDisplay }; }
    /** The parameter services (also the editor's): parameters by ID, the locks, the view and skin. */
    vesk::ParameterServices& parameterServices() noexcept { return treeParameters; }
    const vesk::ParameterServices& parameterServices() const noexcept { return treeParameters; }
    /** The whole parameter tree, for the wrappers' hosts and tools; no part of the editor takes it. */
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }

    //==============================================================================
    const juce::String getName() const override { return "Vesk"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    //==============================================================================
    int getNumPrograms() override;
    /** The program index; a host's selection that is held (see setCurrentProgram) counts as current. */
    int getCurrentProgram() override;
    /** The host's program selection: held inside a plug-in host until the plug-in runs (ProgramSelection). */
    void setCurrentProgram (int index) override;
    /** Applies factory program index at once (the editor's choice): nothing for an index outside
        0 .. 120. A held selection is applied first. */
    void loadFactoryProgram (int index) override;
    /** Applies a held selection now, keeping the marked parameters (the editor's timer: a selection
        never waits while the editor shows). Does nothing while a host call holds the program lock. */
    void applyHeldProgram() override;
    uint32_t getProgramChangeCount() const noexcept override { return programs.changeCount(); }
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Applies a state block in a StateLoadMode, under the program lock; a block that is not a
        "PARAMS" state changes nothing. */
    void applyStateXml (const void* data, int sizeInBytes, vesk::StateLoadMode mode) override;

    //==============================================================================
    /** The engine-table timer (16 ms): parameter edits into the undo history, engine tables,
        reconfiguration with the latency report, the story glide check and the morph refresh. */
    void timerCallback() override;

    //==============================================================================
    /** The library services (also the editor's): user presets, favourites, skin, author, browse list, A/B. */
    vesk::ProgramLibrary& library() noexcept { return programLibrary; }

    // ProgramLibrary::Sound: what the library asks of the sound
    int shownProgram() const noexcept override { return programs.shown(); }
    bool isProgramHeld() const noexcept override { return programs.held().isHeld(); }
    vesk::StateLoadMode abSlotLoadMode() const override { return treeParameters.isMotionLocked() ? vesk::StateLoadMode::motionLocked : vesk::StateLoadMode::host; }
    void applyUserPreset (const vesk::LoadedPreset& preset, const juce::String& relativePath) override;
    bool capturePresetState (juce::ValueTree& state, juce::String& coversTags, bool& speedAuthored) override;
    void noteProgramChange() noexcept override { programs.noteChange(); }

    //==============================================================================
    /** The story and shape files (also the editor's). */
    vesk::StoryboardFiles& storyFiles() noexcept { return storyboardFiles; }
    /** The storyboard (also the editor's: its steps, arms, bars and playback). */
    vesk::Storyboard& getStoryboard() noexcept { return document.storyboard; }
    const vesk::Storyboard& getStoryboard() const noexcept { return document.storyboard; }

    /** The lane services (also the editor's): the lane model and the undo history, with the storyboard. */
    vesk::LaneDocument& laneDocument() noexcept { return document; }
    const vesk::LaneDocument& laneDocument() const noexcept { return document; }

    //==============================================================================
    /** The display feed (also the editor's): rate, latency, FFT size, meters, spectra, key, modulation. */
    const vesk::DisplayFeed& displayFeed() const noexcept { return liveDisplay; }

    //==============================================================================
    /** The audio controls (also the editor's): freeze pads, PANIC, the DSP peak, the open editors. */
    vesk::AudioControls& audioControls() noexcept { return liveAudio; }

    //==============================================================================
    /** The lane model's and the storyboard's target: the engines' lane rings and story tables. */
    vesk::LaneUploadTarget& laneUploadTarget() noexcept { return engineUploads; }
    vesk::StoryTarget& storyTarget() noexcept { return engineUploads; }

private:
    // Tests and benchmark programs reach what follows through this one struct (tests/support).
    friend struct vesk::test::ProcessorAccess;

    //==============================================================================
    // State

    /** Replaces the tree's "CURVE" child with the current lanes and storyboard. */
    void writeLaneCurves (juce::ValueTree& tree);
    /** Reads the "CURVE" child (or the defaults without one), uploads every lane and empties
        the undo history. */
    void readLaneCurves (const juce::ValueTree& tree, vesk::StateLoadMode mode);
    void applyLegacyShimmerIndex (int index);

    //==============================================================================
    // Parameters

    const vesk::RawParameters& getRawParameters() const noexcept { return raw; }

    /** Applies factory program index (0 .. 120, the caller checks): its parameters, then its
        lanes under the lane lock. */
    void applyFactoryProgram (int index);

    //==============================================================================
    // User presets

    /** Replaces the state by a loaded preset tree, keeping what the kept-parameter tables,
        the locks and the view settings say. */
    void applyPresetTree (const juce::ValueTree& tree, const juce::StringArray& authoredIds);
    /** The comma-separated tags of what the current state uses. */
    juce::String presetCoversTags();

    //==============================================================================
    // Lifecycle workers

    /** Prepares engines, output stage and buffers; returns the latency in samples. The caller holds
        the reconfiguration and engine-settings locks. */
    int prepareEngines (double sampleRate, int maxBlockSize);

    //==============================================================================
    // Reconfiguration

    /** Applies pending changes of FFT size, latency mode, output stage, oversampling and crossover.
        outLatency receives the new latency when it was recomputed and is untouched otherwise. */
    void reconfigureEngines (int& outLatency);
    /** reconfigureEngines, then reports a changed latency to the host. */
    void applyReconfigurationNow();
    void publishCrossoverWeights() noexcept;
    /** Whether a change of FFT size waits for its engines' zeroed storage, which is built off the message
        thread (a later tick applies it). While the host renders offline it is built at once. */
    bool isReconfigurationPending() const noexcept { return reconfigurationPending.load (std::memory_order_relaxed); }

    //==============================================================================
    // Engine tables

    /** Rewrites the parameter-driven tables whose inputs changed; false when the engine-settings
        lock was taken (nothing done). */
    bool updateEngineTables();

    void detachStorySpeedTable() noexcept;

    /** Publishes the lane writes that were held back because their ring had already been written
        in this timer tick. Tries the lane lock once; returns false when it was taken. */
    bool flushPendingLaneWrites();

    //==============================================================================
    // Display block: written by the audio thread, read by the editor through DisplayFeed

    vesk::OutputStage outputStage;
    vesk::MidiKeyInput midiKey;

    vesk::DisplayBlock display;

    //==============================================================================
    // Locks (acquisition order: reconfiguration, engine settings, lane, story)

    vesk::SpinLock reconfigurationLock, engineSettingsLock, laneLock, storyLock;

    //==============================================================================
    /** Steps from the non-finite scrub to the output stage for one block (or one slice of a long block). */
    void processSlice (juce::AudioBuffer<float>& buffer, int channels, const vesk::TransportInfo& transport, bool offline);
    vesk::TransportInfo readTransport();
    /** Whether the engines would take in nothing this block: no input on their channels, no freeze pad playing. */
    static bool isSilentForEngines (const juce::AudioBuffer<float>& buffer, int channels, const vesk::BlockContext& context) noexcept;
    bool stereoPathWanted (bool engineWantsStereo) const noexcept;
    template <typename Engine>
    void passParams (Engine* pair, int channels, vesk::EngineParams& p, bool lowLatency) noexcept;
    template <typename Engine>
    void runEnginePair (Engine* pair, float* const* channelData, int channels, int n, vesk::EngineParams& p, bool lowLatency, int hopPhase = 0) noexcept;
    void passParamsAtRest (int channels, vesk::EngineParams& p, bool lowLatency, bool multiResOn, bool restartSmoothing) noexcept;
    void setMultiResFlags() noexcept;
    template <typename Engine>
    void collectKeyChroma (Engine* pair, bool automaticKey, int channels, bool editorOpen, float* chroma) noexcept;
    void runMultiRes (juce::AudioBuffer<float>& buffer, int channels, int n, vesk::EngineParams& p, bool lowLatency) noexcept;
    void publishDisplayModulation() noexcept;

    //==============================================================================
    // A change of FFT size

    /** Before a change of FFT size: the pairs the arrangement runs made and prepared, with the lanes and
        the timer's tables. False (try again) while a lock it tries is taken. */
    bool prepareNewEnginePairs (bool multiResOn, int order);

    /** The crossover weights into the next ring slots of the 2048- and 512-point engines, and their
        publication (a pointer store per engine). */
    void writeCrossoverWeights() noexcept;
    void publishWrittenCrossoverWeights() noexcept;
    int computeLatency (bool multiResOn, int order, bool lowLatency) const noexcept;
    void applyStartProgram();
    /** Starts the timer when a program landing waits to be told to the host (any thread). */
    void startTimerForLandingReport();
    void snapDiscreteParameters();
    void readStoryboardFromCurve (const juce::ValueTree& curve, vesk::StateLoadMode mode, bool splitRead);

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    vesk::TreeParameters treeParameters { parameters };
    juce::AudioProcessorParameter* bypassParameter = nullptr; // "bypass", looked up once
    vesk::RawParameters raw;
    vesk::EngineParamsCache engineParamsCache; // audio thread

    vesk::RunningArrangement arrangement;
    vesk::EngineStorageExchange engineStorage { arrangement.engines };
    std::atomic<bool> reconfigurationPending { false };

    // Sidechain, transport, stereo activity
    vesk::SidechainAnalyser sidechain;
    vesk::BeatPositions beatPositions;
    vesk::BlockTempoCache tempoCache; // audio thread
    float tempoBpm = 120.0f;
    bool wasPlaying = false;
    vesk::StereoActivity stereoActivity;

    // Programs: the current one, the host's held selection, the change count and the program lock
    // (the audio thread never takes it)
    vesk::ProgramSelection programs {
        [this]
        { return wrapperType != wrapperType_Undefined && wrapperType != wrapperType_Standalone; },
        audioRunning,
        [this] (int index)
        {
            programLibrary.noteFactoryProgram();
            applyFactoryProgram (index);
            programLibrary.resetAbComparison();
        }
    };

    // User presets, the user's library folder and the A/B slots
    vesk::ProgramLibrary programLibrary { *this };

    // Engine tables
    vesk::EngineTableTimer tableTimer;
    int offlineSamplesSinceTick = 0; // audio thread: rendered samples since the last offline tick
    int offlineTickLength() const noexcept { return juce::jmax (Engine2048::hopSize, (int) (0.016 * sampleRate)); }
    vesk::LaneRingWriter laneWriter;
    std::atomic<bool> audioRunning { false }; // a block ran since the last preparation

    double sampleRate = 44100.0;
    vesk::LiveDisplayFeed liveDisplay { *this, sampleRate, arrangement.engines, outputStage.meters, midiKey, display };
    vesk::LiveAudioControls liveAudio { *this, arrangement.engines, midiKey, display, outputStage.meters };

    // The document model's way into the engines (the storyboard, made below, is attached in the constructor)
    vesk::EngineUploads engineUploads { arrangement, laneWriter, audioRunning, sampleRate, liveDisplay, display, treeParameters };

    // Lane model, storyboard and undo history (after the locks, which they hold by reference)
    vesk::LaneDocument document { engineUploads, engineUploads, laneLock, storyLock, parameterRecording };
    vesk::StoryboardFiles storyboardFiles { document.storyboard, document.laneModel, treeParameters };

    // The parameter listeners and the undo history's target (after the document, whose recorder it feeds)
    vesk::ParameterRecording parameterRecording { parameters, programs.held(), document.undoHistory.getEditRecorder() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinAudioProcessor)
};
