#pragma once

#include "engine/EngineParams.h"
#include "model/LaneModel.h"
#include "model/LaneTypes.h"
#include "model/LaneUploadTarget.h"
#include "model/ParameterWrites.h"
#include "model/SpinLock.h"
#include "model/StateBlob.h"
#include "model/Storyboard.h"
#include "model/UndoHistory.h"
#include "processor/AbComparison.h"
#include "processor/EditorServices.h"
#include "processor/EnginePairMaker.h"
#include "processor/EngineSet.h"
#include "processor/EngineStorageBuilder.h"
#include "processor/MidiKeyInput.h"
#include "dsp/OutputStage.h"
#include "processor/HeldProgramSelection.h"
#include "processor/ParameterValueCache.h"
#include "processor/ProcessorParameters.h"
#include "processor/StoryboardServices.h"
#include "processor/TreeParameters.h"
#include "processor/UserLibrary.h"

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
    interface (vesk::EditorServices) and the targets of the document model; everything else is
    private, and tests reach it through vesk::test::ProcessorAccess. */
class TavrinAudioProcessor final : public juce::AudioProcessor,
                                   public vesk::EditorServicesSource,
                                   public vesk::LibraryServices,
                                   public vesk::LaneServices,
                                   public vesk::DisplayFeed,
                                   public vesk::AudioControls,
                                   public juce::Timer,
                                   public juce::AudioProcessorParameter::Listener,
                                   public vesk::LaneUploadTarget,
                                   public vesk::StoryTarget,
                                   public vesk::UndoTarget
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
    vesk::EditorServices editorServices() noexcept override { return { *this, treeParameters, *this, storyboardServices, *this, *this, *this }; }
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
    /** The host's program selection. Inside a plug-in host, a selection that arrives before the first
        block since the last preparation is held (a host that restores a session selects the program and
        then loads the chunk, whose values the program must not overwrite), and every parameter changed
        while it is held to a value other than the one it held at the selection is marked with it. A
        state load drops the selection and the marks. The first of these applies it and then gives
        every marked parameter its marked value back: the first block (through the timer),
        getStateInformation, another selection, the editor (applyHeldProgram). Activation does not: a
        host hands the changes made while the plug-in was inactive over with the first block, together
        with the values it restored before the selection. Otherwise the selection is applied at once. */
    void setCurrentProgram (int index) override;
    /** Applies factory program index at once (the editor's choice): nothing for an index outside
        0 .. 120. A held selection is applied first. */
    void loadFactoryProgram (int index) override;
    /** Applies a held selection now, keeping the marked parameters (the editor's timer: a selection
        never waits while the editor shows). Does nothing while a host call holds the program lock. */
    void applyHeldProgram() override;
    uint32_t getProgramChangeCount() const noexcept override { return programChangeCount.load(); }
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Applies a state block in a StateLoadMode, under programLock; a block that is not a
        "PARAMS" state changes nothing. */
    void applyStateXml (const void* data, int sizeInBytes, vesk::StateLoadMode mode) override;

    //==============================================================================
    /** The engine-table timer (16 ms): parameter edits into the undo history, engine tables,
        reconfiguration with the latency report, the story glide check and the morph refresh. */
    void timerCallback() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    //==============================================================================
    // LibraryServices: user presets, favourites, the preset browse list, A/B compare (message thread)

    /** 0 for a factory program (also a held selection), 1 for a user preset. */
    int getPresetKind() const noexcept override { return heldSelection.isHeld() ? 0 : presetKind; }
    /** The relative path of the loaded user preset; empty for a factory program. */
    const juce::String& getPresetUser() const noexcept override;
    juce::String getCurrentPresetName() const override;
    juce::String getCurrentPresetCategory() const override;
    /** Returns once the factory pack is in place (or could not be installed). */
    void waitForPresetLibrary() override { userLibrary.waitForPack(); }
    /** Loads a user preset, keeping the instance-wide settings and the locks; false when
        nothing changed. */
    bool loadUserPreset (const juce::String& relativePath) override;
    /** Saves the current state as a preset; returns the name saved under, or empty (then
        failureReason, when given, holds the line to show). */
    juce::String saveUserPreset (const juce::String& name, juce::String* failureReason = nullptr) override;
    /** Moves a user preset to the recycle bin and forgets its favourite; false when nothing was
        removed (a preset the recycle bin cannot take is kept; failureReason says why). */
    bool deleteUserPreset (const juce::String& relativePath, juce::String* failureReason = nullptr) override;

    void loadFavourites() override { userLibrary.loadFavourites(); }
    bool isFavourite (bool isUser, const juce::String& name) override { return userLibrary.isFavourite (isUser, name); }
    void toggleFavourite (bool isUser, const juce::String& name, UserFileDone done = {}) override { userLibrary.toggleFavourite (isUser, name, std::move (done)); }
    void storeSkinIndex (int skinId, UserFileDone done = {}) override { userLibrary.storeSkinIndex (skinId, std::move (done)); }
    void setDefaultAuthor (const juce::String& author) override { userLibrary.setDefaultAuthor (author); }
    juce::String defaultAuthor() const override { return userLibrary.defaultAuthor(); }
    /** Returns once every change of the user's files posted so far is stored (their results
        reach the message thread after that). */
    void waitForUserFileChanges() { userLibrary.waitForChanges(); }

    const juce::StringArray& getPresetBrowseList() const noexcept override { return userLibrary.getBrowseList(); }
    void setPresetBrowseList (const juce::StringArray& keys) override { userLibrary.setBrowseList (keys); }
    void clearPresetBrowseList() override { userLibrary.clearBrowseList(); }

    void selectAbSlot (int slot) override;
    void copyAbSlotToOther() override;
    int getAbCurrentSlot() const noexcept override { return abComparison.getCurrentSlot(); }
    /** Makes the next A/B use capture the current state into both slots. */
    void resetAbComparison() noexcept override { abComparison.reset(); }

    //==============================================================================
    /** The story services (also the editor's): steps, arms, bars, playback, story and shape files. */
    vesk::StoryServices& storyServices() noexcept { return storyboardServices; }
    /** The storyboard itself, for the wrappers' tools and tests; no part of the editor takes it. */
    vesk::Storyboard& getStoryboard() noexcept { return storyboard; }
    const vesk::Storyboard& getStoryboard() const noexcept { return storyboard; }

    //==============================================================================
    // LaneServices: the nine lanes, node curves, generators, the Delay lane and the undo history
    // (message thread)

    vesk::LaneModel& getLaneModel() noexcept override { return laneModel; }
    const vesk::LaneModel& getLaneModel() const noexcept override { return laneModel; }
    vesk::UndoHistory& getUndoHistory() noexcept override { return undoHistory; }
    const vesk::UndoHistory& getUndoHistory() const noexcept override { return undoHistory; }

    //==============================================================================
    // DisplayFeed: read by the editor without a lock

    double getSampleRate() const noexcept override { return juce::AudioProcessor::getSampleRate(); }
    int getLatencySamples() const noexcept override { return juce::AudioProcessor::getLatencySamples(); }
    int getMainBusNumInputChannels() const noexcept override { return juce::AudioProcessor::getMainBusNumInputChannels(); }
    int getActiveOrder() const noexcept override { return engines.getActiveOrder(); }
    /** Sample rate (44100 when not prepared) divided by the running FFT size. */
    double getBinWidthHz() const override;
    /** The delay in ms that a Delay-lane value x stands for; never below one hop. */
    float delayMsAt (float x) const override;

    const vesk::OutputMeters& getOutputMeters() const noexcept override { return outputStage.meters; }
    /** The 128-band input display spectrum of the running engine's left channel (also for the lane
        model's spectrum follower). */
    bool copyActiveInputSpectrum (float* out128) const override;
    /** The 128-band output display spectrum of the running engine's left channel (as for the input). */
    bool copyActiveOutputSpectrum (float* out128) const override;

    int getDetectedKey() const noexcept override { return midiKey.detectedKey.load(); }
    float getKeyConfidence() const noexcept override { return midiKey.keyConfidence.load(); }
    int getEffectiveKeyRoot() const noexcept override { return midiKey.effectiveKeyRoot.load(); }
    int getEffectiveScaleIndex() const noexcept override { return midiKey.effectiveScaleIndex.load(); }
    int getLastMidiPitchClass() const noexcept override { return midiKey.getLastMidiPitchClass(); }

    float getLfo1RateHz() const noexcept override { return lfo1RateHz.load (std::memory_order_relaxed); }
    float getModulationSourceValue (int source) const noexcept override
    {
        const auto& live = source == 0 ? lfo1Value : source == 1 ? lfo2Value
                                                                 : envValue;
        return live.load (std::memory_order_relaxed);
    }
    /** The playing story's position (also the storyboard's, StoryTarget). */
    float getStoryPosition() const noexcept override { return storyPosition.load (std::memory_order_relaxed); }

    //==============================================================================
    // AudioControls (message thread)

    void captureFreezePad (int pad) override;
    void clearFreezePad (int pad) override;
    void clearAllFreezePads() override;
    bool isFreezePadFilled (int pad) const noexcept override { return midiKey.isPadFilled (pad); }
    void setPadAuditioned (int pad, bool held) noexcept override { midiKey.setPadAuditioned (pad, held); }

    void requestEngineReset() noexcept override { resetRequested.exchange (1); }
    void resetDspPeak() noexcept override { outputStage.meters.dspPeak.store (0.0f); }
    void editorOpened() noexcept override { openEditorCount.fetch_add (1); }
    void editorClosed() noexcept override { openEditorCount.fetch_sub (1); }

    //==============================================================================
    // LaneUploadTarget: the lane model's writers (the caller holds the lane lock)

    void publishLaneCurve (vesk::Lane lane, const float* workCurve1025) override;
    void clearLaneCurve (vesk::Lane lane) override;
    void requestSpeedReset() override;
    void uploadDelaySlot2048 (int slot, const float* values1025) override;
    void uploadDelaySlot1024 (int slot, const float* values513) override;
    void uploadDelaySlot512 (int slot, const float* values257) override;
    void uploadDelaySide (int side, const float* workCurve1025) override;
    double getLaneSampleRate() const override;
    std::atomic<float>* getLaneParameterPointer (vesk::ParamId id) override;
    void setParameterPlainValue (vesk::ParamId id, float plainValue) override { treeParameters.setParameterPlainValue (id, plainValue); }
    bool renderStoryLane (vesk::Lane lane, float* out, int count) override { return storyboard.renderPlayingLane (lane, out, count); }
    void refreshEditedStep() override { storyboard.refreshEditedStep(); }
    void endStepEdit (bool pushUndo) override { storyboard.endStepEdit (pushUndo); }

    // StoryTarget
    /** Points every engine at a story Delay table (128 x 128) or at none. */
    void publishStoryDelayTable (const float* table) noexcept override;
    void publishStorySpeedTable (const float* table) noexcept override;
    bool isStoryTableInUse (const float* table) const noexcept override;

    // UndoTarget
    bool applyParameterFromHistory (int index, float normalisedValue) override;

private:
    // Tests and benchmark programs reach what follows through this one struct (tests/support).
    friend struct vesk::test::ProcessorAccess;

    static constexpr int multiResAlignment = 1536; // 2048 - 512 samples

    /** Values of engine history an engine reset zeroes per block in real time: about 128 KB, a
        few microseconds of memory writes, so a reset never stalls a block at any rate. */
    static constexpr size_t resetFloatsPerBlock = 32768;

    //==============================================================================
    // State

    /** Replaces the tree's "CURVE" child with the current lanes and storyboard. */
    void writeLaneCurves (juce::ValueTree& tree);
    /** Reads the "CURVE" child (or the defaults without one), uploads every lane and empties
        the undo history. */
    void readLaneCurves (const juce::ValueTree& tree, vesk::StateLoadMode mode);
    void applyLegacyShimmerIndex (int index);

    // A/B compare
    void restoreStateBlock (const juce::MemoryBlock& block);

    //==============================================================================
    // Parameters

    const vesk::RawParameters& getRawParameters() const noexcept { return raw; }
    vesk::ParameterValueCache& getParameterValueCache() noexcept { return valueCache; }

    /** Applies factory program index (0 .. 120, the caller checks): its parameters, then its
        lanes under the lane lock. */
    void applyFactoryProgram (int index);

    //==============================================================================
    // User presets and favourites (message thread)

    /** Relative paths of the user presets, sorted. */
    juce::StringArray scanPresets() const { return userLibrary.scanPresets(); }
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
    /** Whether engine storage is being built, storage the engines gave up is still being freed, or history
        pages are still being backed. */
    bool isEngineStorageBusy() const { return storageBuilder != nullptr && storageBuilder->isBusy(); }

    //==============================================================================
    // Engine tables

    /** Rewrites the parameter-driven tables whose inputs changed; false when the engine-settings
        lock was taken (nothing done). */
    bool updateEngineTables();
    void refreshMorphedLanes();

    void publishNoteMap (int mask) noexcept;
    void publishDynamicEqTables (const int types[3], const float freqs[3], const float slopes[3], const float dyns[3]) noexcept;
    void publishStereoModeTables (int mode) noexcept;
    void clearFreezeSlotInEngines (int slot) noexcept;
    void detachStorySpeedTable() noexcept;

    /** Publishes the lane writes that were held back because their ring had already been written
        in this timer tick. Tries the lane lock once; returns false when it was taken. */
    bool flushPendingLaneWrites();

    //==============================================================================
    // Running arrangement

    bool isMultiResRunning() const noexcept { return engines.isMultiResRunning(); }
    int getRunningCrossoverIndex() const noexcept { return crossoverIndex; }
    bool isLowLatencyRunning() const noexcept { return lowLatencyRunning; }
    /** 0 idle; 1 requested (a transport stop or the editor's reset), taken up by the next block;
        2 while the running engines are silent and their histories are zeroed block by block. */
    int getStagedResetState() const noexcept { return stagedResetState; }
    bool isEngineResetRunning() const noexcept;
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }
    double getPreparedSampleRate() const noexcept { return sampleRate; }
    bool isStereoBandActive() const noexcept { return stereoBandActive.load (std::memory_order_relaxed) != 0; }
    /** Pan and width modulation still count as active for about 0.7 s after their amounts return to 0
        (audio-thread state). */
    bool isPanModulationActive() const noexcept { return panModActive; }
    bool isWidthModulationActive() const noexcept { return widthModActive; }

    //==============================================================================
    // Display block: written by the audio thread, read by the editor through DisplayFeed

    vesk::OutputStage outputStage;
    vesk::MidiKeyInput midiKey;

    std::atomic<float> currentDelayMs { 400.0f };
    std::atomic<float> lfo1RateHz { 0.5f };
    std::atomic<float> storyPosition { 0.0f };
    std::atomic<float> lfo1Value { 0.0f }, lfo2Value { 0.0f }, envValue { 0.0f };

    /** Set to 1 by the editor to request an engine reset; the audio thread exchanges it back to 0. */
    std::atomic<int> resetRequested { 0 };
    /** Number of open editors; the audio thread computes display values only while above 0. */
    std::atomic<int> openEditorCount { 0 };

    //==============================================================================
    // Locks (acquisition order: reconfiguration, engine settings, lane, story)

    vesk::SpinLock reconfigurationLock, engineSettingsLock, laneLock, storyLock;


    //==============================================================================
    // Engine-table timer state: the values last written (sentinels until the first tick)
    struct TableTimerState
    {
        int lastKeyRoot = -999;
        int lastScaleIndex = -999;
        float lastKeyReach = -999.0f;
        int lastMonoMakerIndex = -999;
        int lastShufflerIndex = -999;
        int lastStereoMode = -999;
        float lastRevSplitHz = -999.0f;
        int lastRevSide = -999;
        int lastEqType[3] { -1, -1, -1 };
        float lastEqFreq[3] { -1.0f, -1.0f, -1.0f };
        float lastEqGain[3] { -999.0f, -999.0f, -999.0f };
        float lastEqSlope[3] { -1.0f, -1.0f, -1.0f };
        float lastEqDyn[3] { -999.0f, -999.0f, -999.0f };
        int lastEqLinear = -1;
        bool dynEqPublished = false;
        int lastHeldClassMask = -1;
    };

    /** One lane ring of one engine: whether a write was held back until the next tick (its values in
        pendingLaneValues), and the tick it was last published in. */
    struct PendingLaneWrite
    {
        bool pending = false;
        uint32_t lastPublishTick = 0xffffffffu;
    };

    // The engines' lane rings, numbered as they are (laneRing casts).
    enum LaneRing
    {
        ringFeedback = (int) vesk::BinTableRing::feedback,
        ringPan = (int) vesk::BinTableRing::pan,
        ringLevel = (int) vesk::BinTableRing::level,
        ringShimmer = (int) vesk::BinTableRing::shimmer,
        ringMod = (int) vesk::BinTableRing::mod,
        ringLr = (int) vesk::BinTableRing::lr,
        ringWidth = (int) vesk::BinTableRing::width,
        ringSpeed = (int) vesk::BinTableRing::speed,
        ringDelayA = (int) vesk::BinTableRing::delayA,
        ringDelayB = (int) vesk::BinTableRing::delayB,
        numLaneRings
    };
    static_assert (ringFeedback == 0 && numLaneRings == (int) vesk::BinTableRing::crossover, "the lane rings come first, from 0");

    //==============================================================================
    /** Steps from the non-finite scrub to the output stage for one block (or one slice of a long block). */
    void processSlice (juce::AudioBuffer<float>& buffer, int channels, const vesk::TransportInfo& transport, bool offline);
    vesk::TransportInfo readTransport();
    void runStagedReset (bool offline) noexcept;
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
    void updateStereoActivity (int n, uint32_t changes) noexcept;
    void publishDisplayModulation() noexcept;

    template <typename Engine>
    void writeLaneRing (Engine& engine, int engineIndex, LaneRing ring, const float* values, int stride, float lo, float hi) noexcept;
    template <typename Engine>
    static vesk::TableRing<typename Engine::BinTable>& laneRing (Engine& engine, LaneRing ring) noexcept;
    static LaneRing ringOfLane (vesk::Lane lane) noexcept;

    //==============================================================================
    // Engine storage for a change of FFT size: every reset region (histories, diffusion lines) of every
    // engine that runs in the new arrangement, zeroed, engine after engine in the order of EngineSet::forEach.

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
    void makeWantedFeatureStates()
    {
        const bool shimmerUp = raw.read (vesk::ParamId::shimmer) > 0.0f;
        engines.forEach ([shimmerUp] (auto& e)
                         {
                             if (shimmerUp || e.wantsShimmerState())
                                 e.makeShimmerState();

                             if (e.wantsSpeedLaneState())
                                 e.makeSpeedLaneState(); });
    }

    /** Makes the engine pairs an arrangement runs that do not exist yet, here (allocates; never on the
        audio thread), with those a pair maker's job left; with prepareNew, each new pair is prepared at
        the running rate without histories. */
    void makeEnginePairs (bool multiResOn, int order, bool prepareNew);

    /** Before a change of FFT size: the pairs the arrangement runs made and prepared, with the lanes and
        the timer's tables. False (try again) while a lock it tries is taken. */
    bool prepareNewEnginePairs (bool multiResOn, int order);

    using EngineStorage = vesk::EngineStorageBuilder::Storage;
    static constexpr int regionsPerEngine = Engine2048::numResetRegions;

    vesk::EngineStorageBuilder::Sizes engineStorageSizes (bool multiRes, int order);
    /** The storage for an arrangement: built at once while the host renders offline, else taken from
        the builder once it is done (false until then: it is ordered). */
    bool obtainEngineStorage (bool multiRes, int order, EngineStorage& storage);
    /** Outside the callback lock: the engines that start to run (the audio thread does not touch them)
        take their storage and reset. Under it: the engines that run on take theirs and reset, those that
        stop hand their histories to the storage. Swaps only; what the engines held goes to storage. */
    void installEngineStorage (bool multiRes, int order, EngineStorage& storage, bool underCallbackLock) noexcept;
    /** Frees storage the engines gave up, off the message thread. */
    void releaseEngineStorage (EngineStorage& storage);
    /** The crossover weights into the next ring slots of the 2048- and 512-point engines, and their
        publication (a pointer store per engine). */
    void writeCrossoverWeights() noexcept;
    void publishWrittenCrossoverWeights() noexcept;
    void resetTableTimerState() noexcept;
    /** Orders the pages of the running engines' histories that preparing left unbacked from the storage
        builder's thread. */
    void populateHistoriesLater();
    int computeLatency (bool multiResOn, int order, bool lowLatency) const noexcept;
    void applyStartProgram();
    /** True inside a plug-in host (not the standalone application, not a processor used directly). */
    bool holdsHostProgramSelections() const noexcept;
    /** The timer's part of a held selection: applies it once a block has run (tries the program lock once). */
    void applyHeldProgramAfterFirstBlock();
    /** Applies a held selection now, then gives every marked parameter its marked value back with
        host notification; the caller holds programLock. */
    void applyHeldProgramNow();
    /** Drops a held selection and its marks (a state or preset load); the caller holds programLock. */
    void dropHeldProgram() noexcept;
    /** Makes factory program index (checked by the caller) the current one; the caller holds
        programLock and has applied or dropped a held selection. */
    void selectFactoryProgram (int index);
    /** The program the host sees: the held selection, else the current program. */
    int shownProgram() const noexcept;
    void snapDiscreteParameters();
    void readStoryboardFromCurve (const juce::ValueTree& curve, vesk::StateLoadMode mode, bool splitRead);
    double currentRateForDisplay() const noexcept;

    //==============================================================================
    // Wiring to the document model (lanes, storyboard, undo)
    void uploadDrawnLanesForPrepare();
    void checkStoryGlide (bool onAudioThread);
    bool isLaneDrawnForAudio (vesk::Lane lane) const noexcept;
    bool isStoryPlayingForAudio() const noexcept;
    int getStoryBarsForAudio() const noexcept;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    vesk::TreeParameters treeParameters { parameters };
    juce::AudioProcessorParameter* bypassParameter = nullptr; // "bypass", looked up once
    vesk::RawParameters raw;
    vesk::ParameterValueCache valueCache;
    juce::Array<juce::AudioProcessorParameter*> listenedParameters;

    /** Counts the changes of the tree's raw values: the tree calls it after it stored the new value. */
    struct ParameterChangeCount : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override { count.fetch_add (1, std::memory_order_release); }
        std::atomic<uint32_t> count { 0 };
    };

    ParameterChangeCount parameterChanges;
    vesk::EngineParamsCache engineParamsCache; // audio thread

    // The six engines and which of them run
    vesk::EngineSet engines;
    // The story tables last published, for the engine pairs made later.
    std::atomic<const float*> publishedStoryDelay { nullptr }, publishedStorySpeed { nullptr };
    // Pairs were made for a change of FFT size whose tables are still to write.
    bool newPairsWantTables = false;
    // Makes the pairs a change of FFT size runs for the first time, off the message thread.
    vesk::EnginePairMaker pairMaker;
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
    std::unique_ptr<vesk::EngineStorageBuilder> storageBuilder; // made with the first order
    std::atomic<bool> reconfigurationPending { false };

    // Multi-Res alignment
    juce::AudioBuffer<float> multiResCopy;
    juce::AudioBuffer<float> multiResDelay;
    int multiResDelayPos = 0;
    // Samples the running engines have processed since preparation (modulo 2048). A pair that was
    // reset starts its hops in phase with it; under Multi-Res the 512-point pair hops 64 samples off the
    // 2048-point pair, so a host block of up to 64 samples never carries both hops.
    int engineClock = 0;
    static constexpr int multiResSmallHopPhase = 64;

    // Sidechain, transport, stereo activity
    vesk::SidechainAnalyser sidechain;
    vesk::BeatPositions beatPositions;
    vesk::BlockTempoCache tempoCache; // audio thread
    float tempoBpm = 120.0f;
    bool wasPlaying = false;
    std::atomic<uint8_t> stereoBandActive { 0 };
    bool panModActive = false, widthModActive = false;
    // Whether the motion matrix routes to pan and width, as of the parameter change count stereoModChanges.
    bool panModUsed = false, widthModUsed = false, stereoModKnown = false;
    uint32_t stereoModChanges = 0;
    float panModFollower = 0.0f, widthModFollower = 0.0f;
    // The followers' coefficient for blocks of followerBlockLength samples at followerRate.
    float followerCoefficient = 0.0f;
    int followerBlockLength = -1;
    double followerRate = 0.0;

    // Programs
    int currentProgram = 0;
    // The host's selection waiting for the first block: changed only under programLock, read without it.
    vesk::HeldProgramSelection heldSelection;
    // Raised by every change of the program or preset the editor names.
    std::atomic<uint32_t> programChangeCount { 0 };
    // Serialises the host's program selection and state calls (host thread) with the timer's
    // application of a held selection and the editor's program, preset and state loads (message
    // thread); the audio thread never takes it.
    juce::CriticalSection programLock;
    int presetKind = 0;
    juce::String presetUser;

    // The user's library folder: the pack, favourites, skin, author, browse list.
    vesk::UserLibrary userLibrary;
    void ensurePresetPackInstalled() const { userLibrary.waitForPack(); }

    // Engine tables
    TableTimerState tableState;
    std::atomic<uint32_t> tableTick { 0 };
    int offlineSamplesSinceTick = 0; // audio thread: rendered samples since the last offline tick
    int offlineTickLength() const noexcept { return juce::jmax (Engine2048::hopSize, (int) (0.016 * sampleRate)); }
    PendingLaneWrite pendingLaneWrites[numLaneRings * 6];
    // The held values, Engine2048::numBins for each of the numLaneRings x 6, engine after engine. Left
    // uninitialised: a page is backed only once a write is held there (read only while pending).
    std::unique_ptr<float[]> pendingLaneValues;
    float* pendingLaneValuesOf (int ring, int engineIndex) noexcept
    {
        return pendingLaneValues.get() + ((size_t) engineIndex * numLaneRings + (size_t) ring) * (size_t) Engine2048::numBins;
    }
    std::atomic<bool> anyPendingLaneWrite { false };
    std::atomic<bool> audioRunning { false }; // a block ran since the last preparation

    double sampleRate = 44100.0;

    // A/B compare slots
    vesk::AbComparison abComparison {
        [this] (juce::MemoryBlock& block)
        { getStateInformation (block); },
        [this] (const juce::MemoryBlock& block)
        { applyStateXml (block.getData(), (int) block.getSize(), treeParameters.isMotionLocked() ? vesk::StateLoadMode::motionLocked : vesk::StateLoadMode::host); }
    };

    // Lane model (after laneLock, which it holds by reference)
    vesk::LaneModel laneModel { *this, laneLock };

    // Storyboard and undo history (after the lane model; they refer to each other)
    vesk::Storyboard storyboard { laneModel, *this, *this, storyLock };
    vesk::UndoHistory undoHistory { laneModel, *this, *this, storyboard };
    vesk::StoryboardServices storyboardServices { storyboard, laneModel, treeParameters };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinAudioProcessor)
};
