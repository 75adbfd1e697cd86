#include "TavrinAudioProcessor.h"

#include "FactoryProgramCurves.h"
#include "FactoryPrograms.h"
#include "ParameterLayout.h"
#include "model/ParameterIds.h"
#include "model/ParameterLookup.h"
#include "model/PresetPackInstaller.h"
#include "platform/QuitSignal.h"
#include "platform/StartupTrace.h"
#include "platform/WorkerThread.h"

#include <cmath>

namespace vesk
{

void ParameterValueCache::resize (int size)
{
    count = juce::jmax (0, size);
    values.reset (new std::atomic<float>[(size_t) juce::jmax (1, count)]);
    gestureStartValues.reset (new float[(size_t) juce::jmax (1, count)]);
    gestureActive.reset (new uint8_t[(size_t) juce::jmax (1, count)]);
    gestureGroups.reset (new uint32_t[(size_t) juce::jmax (1, count)]);

    for (int i = 0; i < juce::jmax (1, count); ++i)
    {
        values[(size_t) i].store (0.0f, std::memory_order_relaxed);
        gestureStartValues[(size_t) i] = 0.0f;
        gestureActive[(size_t) i] = 0;
        gestureGroups[(size_t) i] = 0;
    }
}

float ParameterValueCache::get (int index) const noexcept
{
    if (values == nullptr || index < 0 || index >= count)
        return 0.0f;

    return values[(size_t) index].load (std::memory_order_relaxed);
}

} // namespace vesk

//==============================================================================
TavrinAudioProcessor::TavrinAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, juce::Identifier ("PARAMS"), vesk::createParameterLayout())
{
    // The display block and the other members start from their initial values; the engines are made
    // when an arrangement that runs them is prepared or asked for (makeEnginePairs).
    outputStage.meters.clearScope();
    pendingLaneWrites.reset (new PendingLaneWrite[(size_t) numLaneRings * 6]);

    bypassParameter = vesk::findParameter (parameters, vesk::ParamId::bypass);
    raw.bind (parameters);
    // Lane defaults are set by the lane model's construction.
    storyboard.setUndoHistory (undoHistory);
    storyboard.bindParameters();

    parameters.state.addListener (&stateMirrorListener);
    applyStartProgram();
    refreshStateMirrors();
    presetPackInstall.triggerAsyncUpdate();
    userFileWorker = vesk::platform::SerialWorker::shared();
    favourites.setChangeRunner ([this] (std::function<void()> store, std::function<void()> finish)
                                { runUserFileChange (std::move (store), std::move (finish)); });

    const auto& params = getParameters();
    valueCache.resize (params.size());
    heldProgramMarks.resize (params.size());
    pendingEdits.reserve (64);
    flushingEdits.reserve (64);

    for (int i = 0; i < params.size(); ++i)
        valueCache.values[(size_t) i].store (params[i]->getValue(), std::memory_order_relaxed);

    for (auto* p : params)
    {
        p->addListener (this);
        listenedParameters.add (p);
    }

    for (const auto& row : vesk::parameterIdRows)
        parameters.addParameterListener (row.text, &parameterChanges);

    if (wrapperType == wrapperType_Standalone)
        vesk::platform::quitApplicationOnTerminationSignal();
}

TavrinAudioProcessor::~TavrinAudioProcessor()
{
    // Changes of the user's files still queued are stored when the worker's last holder goes;
    // their results are no longer taken in.
    userFileResultsWanted.reset();
    ensurePresetPackInstalled();

    for (auto* p : listenedParameters)
        p->removeListener (this);

    for (const auto& row : vesk::parameterIdRows)
        parameters.removeParameterListener (row.text, &parameterChanges);

    parameters.state.removeListener (&stateMirrorListener);
    stopTimer();
}

namespace
{
void installPresetPacksAndTrace()
{
    vesk::installPresetPacks();
    vesk::platform::traceStartup ("pack-installed");
}
} // namespace

TavrinAudioProcessor::PresetPackInstall::~PresetPackInstall()
{
    waitUntilDone();
}

void TavrinAudioProcessor::PresetPackInstall::handleAsyncUpdate()
{
    if (started)
        return;

    started = true;
    thread = vesk::platform::startThreadOrRunHere (installPresetPacksAndTrace);
}

void TavrinAudioProcessor::PresetPackInstall::waitUntilDone()
{
    cancelPendingUpdate();

    if (! started)
    {
        started = true;
        installPresetPacksAndTrace();
    }
    else if (thread.joinable())
    {
        thread.join();
    }
}

void TavrinAudioProcessor::applyStartProgram()
{
    currentProgram = vesk::getStartFactoryProgram();
    presetKind = 0;
    presetUser = {};
    applyFactoryProgram (currentProgram);
}

void TavrinAudioProcessor::applyFactoryProgram (int index)
{
    const auto* program = vesk::getFactoryProgram (index);

    if (program == nullptr)
        return;

    referenceMix = program->mix;
    vesk::applyFactoryProgramParameters (parameters, index, isMixLocked(), isMotionLocked());

    const vesk::SpinLock::ScopedLock lanes (laneLock);
    vesk::applyFactoryProgramCurves (laneModel, *program);
    undoHistory.clearStacks();

    if (! isMotionLocked())
        storyboard.clearStoryboard();

    storyboard.clearEditedStep();
    undoHistory.storeLoadedSnapshot();
}

//==============================================================================
void TavrinAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    int latency = 0;

    {
        const vesk::SpinLock::ScopedLock reconfiguration (reconfigurationLock);
        const vesk::SpinLock::ScopedLock engineSettings (engineSettingsLock);
        latency = prepareEngines (newSampleRate, samplesPerBlock);
    }

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

int TavrinAudioProcessor::prepareEngines (double newSampleRate, int maxBlockSize)
{
    // A host that reports no usable rate gets the rate every part assumes before preparation.
    if (! (newSampleRate > 0.0 && std::isfinite (newSampleRate)))
        newSampleRate = 44100.0;

    const bool rateChanged = newSampleRate != sampleRate;
    sampleRate = newSampleRate;
    const int block = juce::jmax (1, maxBlockSize);
    preparedBlockSize = block;

    // Whatever a change of FFT size waited for, this preparation settles the arrangement itself; the
    // histories whose pages were being backed may change now.
    if (storageBuilder != nullptr)
    {
        storageBuilder->cancel();
        storageBuilder->cancelPopulate();
    }

    reconfigurationPending.store (false);
    engineParamsCache.invalidate();
    tempoCache.invalidate();

    // The audio thread is stopped while preparing, so lane writes below may publish at once.
    tableTick.fetch_add (1);
    audioRunning.store (false);
    offlineSamplesSinceTick = 0;

    int order = 11;
    bool multiResOn = false;

    if (raw.has (vesk::ParamId::fftSize))
    {
        const int index = (int) raw.read (vesk::ParamId::fftSize);

        if (index == 3)
            multiResOn = true;
        else if (index >= 0)
            order = 11 - juce::jmin (index, 2);
    }

    // Only the engines of the arrangement in use get histories. Those of the others are freed before
    // any engine sizes new ones, so at most the histories in use exist at once. The pairs the arrangement
    // runs are made now if they do not exist; pairs made for an earlier arrangement stay, without histories.
    const bool use2048 = vesk::EngineSet::pairRunsIn (11, multiResOn, order);
    const bool use1024 = vesk::EngineSet::pairRunsIn (10, multiResOn, order);
    const bool use512 = vesk::EngineSet::pairRunsIn (9, multiResOn, order);

    for (auto& e : engines.pair2048)
        if (! use2048)
            e.releaseHistories();

    for (auto& e : engines.pair1024)
        if (! use1024)
            e.releaseHistories();

    for (auto& e : engines.pair512)
        if (! use512)
            e.releaseHistories();

    makeEnginePairs (multiResOn, order, false);

    for (auto& e : engines.pair2048)
        e.prepare (newSampleRate, 4.0, use2048);

    for (auto& e : engines.pair1024)
        e.prepare (newSampleRate, 4.0, use1024);

    for (auto& e : engines.pair512)
        e.prepare (newSampleRate, 4.0, use512);

    populateHistoriesLater();

    {
        const vesk::SpinLock::ScopedLock lanes (laneLock);
        uploadDrawnLanesForPrepare();
    }

    rememberedClipMode = (int) raw.read (vesk::ParamId::clipmode);
    rememberedOsMode = (int) raw.read (vesk::ParamId::osmode);
    outputStage.prepare (newSampleRate, block, getTotalNumOutputChannels(), rememberedClipMode == 1, rememberedOsMode == 1, raw.on (vesk::ParamId::bypass), raw.read (vesk::ParamId::output));

    sidechain.prepare (newSampleRate);
    midiKey.prepare (newSampleRate);
    wasPlaying = false;
    enginesResting = raw.on (vesk::ParamId::resetOnStop);
    panModFollower = widthModFollower = 0.0f;
    stereoModKnown = false;
    panModActive = widthModActive = false;

    engines.setArrangement (multiResOn, order);

    const bool lowLatency = raw.on (vesk::ParamId::latmode);
    lowLatencyRunning = lowLatency;
    const int latency = computeLatency (multiResOn, order, lowLatency);
    outputStage.setBypassLength (latency);

    multiResCopy.setSize (2, block);
    multiResCopy.clear();
    multiResDelay.setSize (2, multiResAlignment);
    multiResDelay.clear();
    multiResDelayPos = 0;
    engineClock = 0;

    if (multiResOn)
    {
        publishCrossoverWeights();
        crossoverIndex = (int) raw.read (vesk::ParamId::xoverFreq);
    }
    else
    {
        crossoverIndex = -1;
    }

    // The next tick writes every table the timer writes to every engine, those of new pairs too.
    resetTableTimerState();
    newPairsWantTables = false;

    if (rateChanged)
        for (int pad = 0; pad < numFreezePads; ++pad)
            midiKey.setPadFilled (pad, false);

    startTimer (16);
    return latency;
}

void TavrinAudioProcessor::makeEnginePairs (bool multiResOn, int order, bool prepareNew)
{
    pairMaker.adoptInto (engines, sampleRate, [this] (auto& e, int placeInPair)
                         { initialiseNewEngine (e, placeInPair); });

    engines.makePairsFor (multiResOn, order, [this, prepareNew] (auto* pair)
                          {
                              for (int i = 0; i < 2; ++i)
                              {
                                  initialiseNewEngine (pair[i], i);

                                  if (prepareNew)
                                      pair[i].prepare (sampleRate, 4.0, false);
                              } });
}

void TavrinAudioProcessor::populateHistoriesLater()
{
    // Preparing backed only the history rows of the first quarter second; the storage builder's thread
    // backs the rest long before the hops reach them, so no page is first touched by the audio thread.
    std::vector<vesk::PagePopulation> populations;

    engines.forEach ([&populations] (auto& e)
                     {
                         const auto population = e.historyPopulation();

                         if (population.from < population.to)
                             populations.push_back (population); });

    if (populations.empty())
        return;

    if (storageBuilder == nullptr)
        storageBuilder = std::make_unique<vesk::EngineStorageBuilder>();

    storageBuilder->populate (std::move (populations));
}

int TavrinAudioProcessor::computeLatency (bool multiResOn, int order, bool lowLatency) const noexcept
{
    const int spectral = multiResOn ? 2048 : (lowLatency ? 0 : (1 << order));
    return outputStage.getStageLatency() + spectral;
}

void TavrinAudioProcessor::resetTableTimerState() noexcept
{
    tableState = TableTimerState();
}

void TavrinAudioProcessor::releaseResources()
{
}

bool TavrinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOut = layouts.getMainOutputChannelSet();

    if (mainOut != juce::AudioChannelSet::mono() && mainOut != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.getMainInputChannelSet() != mainOut)
        return false;

    if (layouts.inputBuses.size() > 1)
    {
        const auto side = layouts.getChannelSet (true, 1);

        if (! side.isDisabled() && side != juce::AudioChannelSet::mono() && side != juce::AudioChannelSet::stereo())
            return false;
    }

    return true;
}

//==============================================================================
double TavrinAudioProcessor::getTailLengthSeconds() const
{
    return vesk::computeTailSeconds (raw.pointer (vesk::ParamId::freeze), raw.pointer (vesk::ParamId::time), raw.pointer (vesk::ParamId::feedback), currentDelayMs.load (std::memory_order_relaxed));
}

juce::AudioProcessorParameter* TavrinAudioProcessor::getBypassParameter() const
{
    // The VST3 wrapper asks before every block: no string-keyed lookup there.
    return bypassParameter;
}

//==============================================================================
namespace
{

/** A state property as an integer: a number, or text made only of an optional sign and digits;
    anything else (absent, letters, empty) gives the fallback. */
int integerProperty (const juce::ValueTree& state, const juce::Identifier& id, int fallback)
{
    if (! state.hasProperty (id))
        return fallback;

    const auto& value = state[id];

    if (value.isInt() || value.isInt64() || value.isBool())
        return (int) value;

    if (value.isDouble())
        return std::isfinite ((double) value) ? (int) juce::jlimit (-1.0e9, 1.0e9, (double) value) : fallback;

    const auto text = value.toString().trim();
    const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;

    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return fallback;

    return text.getIntValue();
}

} // namespace

void TavrinAudioProcessor::refreshStateMirrors()
{
    const auto& state = parameters.state;
    mixLockMirror.store ((bool) state.getProperty ("mixLock", false), std::memory_order_relaxed);
    motionLockMirror.store ((bool) state.getProperty ("motionLock", false), std::memory_order_relaxed);
    uiViewPresent.store (state.hasProperty ("uiView"), std::memory_order_relaxed);
    uiSkinPresent.store (state.hasProperty ("uiSkin"), std::memory_order_relaxed);
    uiViewMirror.store (integerProperty (state, "uiView", 1), std::memory_order_relaxed);
    uiSkinMirror.store (integerProperty (state, "uiSkin", 1), std::memory_order_relaxed);
}

void TavrinAudioProcessor::StateMirrorListener::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (tree == owner.parameters.state)
        owner.refreshStateMirrors();
}

void TavrinAudioProcessor::setUiView (int view)
{
    writeIntegerProperty ("uiView", view);
}

void TavrinAudioProcessor::setUiSkin (int skin)
{
    writeIntegerProperty ("uiSkin", skin);
}

void TavrinAudioProcessor::writeIntegerProperty (const juce::Identifier& id, int value)
{
    const auto& stored = parameters.state[id];

    if (! (stored.isInt() && (int) stored == value))
        parameters.state.setProperty (id, value, nullptr);
}

double TavrinAudioProcessor::currentRateForDisplay() const noexcept
{
    // The framework's rate; a processor prepared without it (tests, tools) uses its prepared rate.
    if (getSampleRate() > 0.0)
        return getSampleRate();

    return sampleRate > 0.0 ? sampleRate : 44100.0;
}

double TavrinAudioProcessor::getBinWidthHz() const
{
    const double rate = currentRateForDisplay();
    return rate / (double) (1 << getActiveOrder());
}

float TavrinAudioProcessor::delayMsAt (float x) const
{
    const double rate = currentRateForDisplay();
    const double hop = (double) (1 << getActiveOrder()) / 4.0;
    const float hopMs = (float) (hop * 1000.0 / rate);
    return juce::jmax (hopMs, juce::jmax (hopMs, currentDelayMs.load (std::memory_order_relaxed)) * x);
}

//==============================================================================
int TavrinAudioProcessor::getNumPrograms()
{
    return vesk::getNumFactoryPrograms();
}

int TavrinAudioProcessor::getCurrentProgram()
{
    return shownProgram();
}

int TavrinAudioProcessor::shownProgram() const noexcept
{
    const auto held = heldProgram.load();
    return held >= 0 ? held : currentProgram;
}

bool TavrinAudioProcessor::holdsHostProgramSelections() const noexcept
{
    return wrapperType != wrapperType_Undefined && wrapperType != wrapperType_Standalone;
}

void TavrinAudioProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= vesk::getNumFactoryPrograms())
        return;

    const juce::ScopedLock programGuard (programLock);

    // The same selection again changes nothing; another one ends the hold of the first.
    if (heldProgram.load() == index)
        return;

    applyHeldProgramNow();

    if (holdsHostProgramSelections() && ! audioRunning.load())
    {
        heldProgramMarks.clear();

        // What the parameters hold now is what the host restored before it; a program that landed
        // before still waits for the host's re-send and keeps the values from before that one.
        if (! settlingHeldProgram.load())
        {
            const auto& params = getParameters();

            for (int i = 0; i < params.size(); ++i)
                heldProgramMarks.setReference (i, params[i]->getValue());
        }

        heldProgram.store (index);
        ++programChangeCount;
        return;
    }

    endSettling();
    selectFactoryProgram (index);
}

void TavrinAudioProcessor::loadFactoryProgram (int index)
{
    if (index < 0 || index >= vesk::getNumFactoryPrograms())
        return;

    const juce::ScopedLock programGuard (programLock);
    applyHeldProgramNow();
    endSettling();
    selectFactoryProgram (index);
}

void TavrinAudioProcessor::applyHeldProgram()
{
    if (heldProgram.load() < 0)
        return;

    // A host call under way goes first: the next tick tries again.
    const juce::ScopedTryLock programGuard (programLock);

    if (programGuard.isLocked())
        applyHeldProgramNow();
}

void TavrinAudioProcessor::selectFactoryProgram (int index)
{
    // The caller holds programLock and has checked the index.
    currentProgram = index;
    presetKind = 0;
    presetUser = {};
    applyFactoryProgram (index);
    abInitialised = false;
    ++programChangeCount;
}

void TavrinAudioProcessor::applyHeldProgramAfterFirstBlock()
{
    if ((heldProgram.load() < 0 && ! settlingHeldProgram.load()) || ! audioRunning.load())
        return;

    // A host call under way (a state load may be dropping the selection) goes first: next tick.
    const juce::ScopedTryLock programGuard (programLock);

    if (programGuard.isLocked())
    {
        applyHeldProgramNow();
        settleLandedProgram();
    }
}

void TavrinAudioProcessor::applyHeldProgramNow()
{
    // The caller holds programLock.
    const auto held = heldProgram.load();

    if (held < 0)
        return;

    const auto restoreMarked = [this]
    {
        const auto& params = getParameters();

        heldProgramMarks.take ([&params] (int index, float value)
                               {
                                   if (index < params.size())
                                       params[index]->setValueNotifyingHost (value); });
    };

    // Applied away from the message thread before any block (the host saving an inactive plug-in),
    // the host hears the program's values only with the wrapper's next block, after it has re-sent
    // with that block what it restored before the selection: the first tick after a block settles it.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const bool settleLater = (mm == nullptr || ! mm->isThisTheMessageThread()) && ! audioRunning.load();

    // This thread's writes are the program's; changes other threads make meanwhile are still marked
    // until the hold ends, and taken after it.
    heldProgramApplier.store (std::this_thread::get_id());
    selectFactoryProgram (held);
    restoreMarked();
    settlingHeldProgram.store (settleLater);
    heldProgram.store (-1);
    heldProgramApplier.store (std::thread::id());
    restoreMarked();

    if (settleLater)
    {
        const auto& params = getParameters();

        for (int i = 0; i < params.size(); ++i)
            heldProgramMarks.setLanded (i, params[i]->getValue());
    }
}

void TavrinAudioProcessor::settleLandedProgram()
{
    // The caller holds programLock.
    if (! settlingHeldProgram.exchange (false))
        return;

    // A value changed since the landing is kept and told to the host again (the wrapper's report of
    // the landing came after it); a value the host put back to what it held before the selection is
    // its re-sent copy, and the program's value returns.
    const auto& params = getParameters();

    for (int i = 0; i < params.size(); ++i)
    {
        float changed = 0.0f;

        if (heldProgramMarks.take (i, changed))
            params[i]->setValueNotifyingHost (changed);
        else if (params[i]->getValue() != heldProgramMarks.landed (i))
            params[i]->setValueNotifyingHost (heldProgramMarks.landed (i));
    }
}

void TavrinAudioProcessor::endSettling() noexcept
{
    // The caller holds programLock.
    if (settlingHeldProgram.exchange (false))
        heldProgramMarks.clear();
}

static_assert (std::atomic<std::thread::id>::is_always_lock_free, "the audio thread compares the applying thread without a lock");

void TavrinAudioProcessor::dropHeldProgram() noexcept
{
    // The caller holds programLock.
    if (heldProgram.exchange (-1) >= 0)
        ++programChangeCount;

    settlingHeldProgram.store (false);
    heldProgramMarks.clear();
}

const juce::String TavrinAudioProcessor::getProgramName (int index)
{
    return vesk::getFactoryProgramName (index);
}

//==============================================================================
//==============================================================================
void TavrinAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    // Any thread (automation arrives on the audio thread): atomic stores only, no lock, no allocation.
    if (valueCache.values != nullptr && parameterIndex >= 0 && parameterIndex < valueCache.count)
        valueCache.values[(size_t) parameterIndex].store (newValue, std::memory_order_relaxed);

    // A change while a host's selection is held (or its landing settles) is kept.
    if ((heldProgram.load (std::memory_order_relaxed) >= 0 || settlingHeldProgram.load (std::memory_order_relaxed))
        && heldProgramApplier.load() != std::this_thread::get_id())
        heldProgramMarks.note (parameterIndex, newValue);
}

void TavrinAudioProcessor::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // The editor's thread, as a rule; a gesture from any other thread is kept too (never the audio
    // thread: hosts do not make gestures there).
    const std::lock_guard<std::mutex> guard (pendingEditsLock);

    if (valueCache.applyingUndo || valueCache.values == nullptr || parameterIndex < 0
        || parameterIndex >= valueCache.count)
        return;

    const auto index = (size_t) parameterIndex;

    if (gestureIsStarting)
    {
        const auto& params = getParameters();

        if (parameterIndex < params.size())
            valueCache.gestureStartValues[index] = params[parameterIndex]->getValue();

        // Undo groups are the editor's: a gesture from another thread joins none.
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        const bool messageThread = mm != nullptr && mm->isThisTheMessageThread();

        valueCache.gestureActive[index] = 1;
        valueCache.gestureGroups[index] = messageThread ? undoHistory.getCurrentGroup() : 0;
        return;
    }

    if (valueCache.gestureActive[index] == 0)
        return;

    valueCache.gestureActive[index] = 0;

    const float oldValue = valueCache.gestureStartValues[index];
    const float newValue = valueCache.get (parameterIndex);

    if (std::abs (newValue - oldValue) <= 1.0e-9f)
        return;

    pendingEdits.push_back ({ parameterIndex, oldValue, newValue, valueCache.gestureGroups[index] });
}

//==============================================================================
// Wiring to the document model: the lane model, the storyboard and the undo history.

void TavrinAudioProcessor::uploadDrawnLanesForPrepare()
{
    laneModel.uploadDrawnLanes();
    laneModel.getState().delay.dirty.exchange (0);
}

void TavrinAudioProcessor::flushPendingParameterEditsIntoUndo()
{
    flushPendingParameterEdits();
}

void TavrinAudioProcessor::checkStoryGlide()
{
    storyboard.checkStoryGlide();
}

void TavrinAudioProcessor::refreshMorphedLanes()
{
    laneModel.refreshMorphedLanes();
}

bool TavrinAudioProcessor::isLaneDrawnForAudio (vesk::Lane lane) const noexcept
{
    return laneModel.isLaneDrawn (lane);
}

bool TavrinAudioProcessor::isStoryPlayingForAudio() const noexcept
{
    return storyboard.playing.load (std::memory_order_relaxed) != 0;
}

int TavrinAudioProcessor::getStoryBarsForAudio() const noexcept
{
    return storyboard.bars.load (std::memory_order_relaxed);
}
