#include "TavrinAudioProcessor.h"

#include "FactoryProgramCurves.h"
#include "FactoryPrograms.h"
#include "ParameterLayout.h"
#include "model/ParameterIds.h"
#include "model/ParameterLookup.h"
#include "platform/PageMapping.h"
#include "platform/QuitSignal.h"

#include <cmath>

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
    engineUploads.attachStoryboard (document.storyboard);
    outputStage.meters.clearScope();

    bypassParameter = vesk::findParameter (parameters, vesk::ParamId::bypass);
    raw.bind (parameters);
    // The lane document is wired at its construction (the lane defaults are the lane model's).
    applyStartProgram();

    programs.held().bind (getParameters());
    parameterRecording.startListening();

    if (wrapperType == wrapperType_Standalone)
        vesk::platform::quitApplicationOnTerminationSignal();
}

TavrinAudioProcessor::~TavrinAudioProcessor()
{
    // The parameter listeners go with parameterRecording, the first member destroyed.
    stopTimer();
}

void TavrinAudioProcessor::applyStartProgram()
{
    programs.setCurrent (vesk::getStartFactoryProgram());
    programLibrary.noteFactoryProgram();
    applyFactoryProgram (programs.current());
}

void TavrinAudioProcessor::applyFactoryProgram (int index)
{
    const auto* program = vesk::getFactoryProgram (index);

    if (program == nullptr)
        return;

    treeParameters.setReferenceMix (program->mix);
    vesk::applyFactoryProgramParameters (parameters, index, treeParameters.isMixLocked(), treeParameters.isMotionLocked());

    const vesk::SpinLock::ScopedLock lanes (laneLock);
    vesk::applyFactoryProgramCurves (document.laneModel, *program);
    document.undoHistory.clearStacks();

    if (! treeParameters.isMotionLocked())
        document.storyboard.clearStoryboard();

    document.storyboard.clearEditedStep();
    document.undoHistory.storeLoadedSnapshot();
}

//==============================================================================
void TavrinAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    // The math tables the hops read, mapped here rather than by a fault on the audio thread.
    vesk::platform::mapMathLibraryTables();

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
    arrangement.preparedBlockSize = block;

    // Whatever a change of FFT size waited for, this preparation settles the arrangement itself; the
    // histories whose pages were being backed may change now.
    engineStorage.cancelBuild();
    engineStorage.cancelPopulate();

    reconfigurationPending.store (false);
    engineParamsCache.invalidate();
    tempoCache.invalidate();

    // The audio thread is stopped while preparing, so lane writes below may publish at once.
    laneWriter.nextTick();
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

    for (auto& e : arrangement.engines.pair2048)
        if (! use2048)
            e.releaseHistories();

    for (auto& e : arrangement.engines.pair1024)
        if (! use1024)
            e.releaseHistories();

    for (auto& e : arrangement.engines.pair512)
        if (! use512)
            e.releaseHistories();

    arrangement.makeEnginePairs (multiResOn, order, false, sampleRate);
    arrangement.makeWantedFeatureStates (raw.read (vesk::ParamId::shimmer) > 0.0f);

    for (auto& e : arrangement.engines.pair2048)
        e.prepare (newSampleRate, 4.0, use2048);

    for (auto& e : arrangement.engines.pair1024)
        e.prepare (newSampleRate, 4.0, use1024);

    for (auto& e : arrangement.engines.pair512)
        e.prepare (newSampleRate, 4.0, use512);

    engineStorage.populateHistoriesLater();

    {
        const vesk::SpinLock::ScopedLock lanes (laneLock);
        document.uploadDrawnLanesForPrepare();
    }

    arrangement.rememberedClipMode = (int) raw.read (vesk::ParamId::clipmode);
    arrangement.rememberedOsMode = (int) raw.read (vesk::ParamId::osmode);
    outputStage.prepare (newSampleRate, block, getTotalNumOutputChannels(), arrangement.rememberedClipMode == 1, arrangement.rememberedOsMode == 1, raw.on (vesk::ParamId::bypass), raw.read (vesk::ParamId::output));

    sidechain.prepare (newSampleRate);
    midiKey.prepare (newSampleRate);
    wasPlaying = false;
    arrangement.enginesResting = raw.on (vesk::ParamId::resetOnStop);
    stereoActivity.reset();

    arrangement.engines.setArrangement (multiResOn, order);

    const bool lowLatency = raw.on (vesk::ParamId::latmode);
    arrangement.lowLatencyRunning = lowLatency;
    const int latency = computeLatency (multiResOn, order, lowLatency);
    outputStage.setBypassLength (latency);

    arrangement.multiResCopy.setSize (2, block);
    arrangement.multiResCopy.clear();
    arrangement.multiResDelay.setSize (2, arrangement.multiResAlignment);
    arrangement.multiResDelay.clear();
    arrangement.multiResDelayPos = 0;
    arrangement.engineClock = 0;

    if (multiResOn)
    {
        publishCrossoverWeights();
        arrangement.crossoverIndex = (int) raw.read (vesk::ParamId::xoverFreq);
    }
    else
    {
        arrangement.crossoverIndex = -1;
    }

    // The next tick writes every table the timer writes to every engine, those of new pairs too.
    tableTimer.reset();
    arrangement.newPairsWantTables = false;

    if (rateChanged)
        for (int pad = 0; pad < vesk::AudioControls::numFreezePads; ++pad)
            midiKey.setPadFilled (pad, false);

    startTimer (16);
    return latency;
}

int TavrinAudioProcessor::computeLatency (bool multiResOn, int order, bool lowLatency) const noexcept
{
    const int spectral = multiResOn ? 2048 : (lowLatency ? 0 : (1 << order));
    return outputStage.getStageLatency() + spectral;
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
    return vesk::computeTailSeconds (raw.pointer (vesk::ParamId::freeze), raw.pointer (vesk::ParamId::time), raw.pointer (vesk::ParamId::feedback), display.currentDelayMs.load (std::memory_order_relaxed));
}

juce::AudioProcessorParameter* TavrinAudioProcessor::getBypassParameter() const
{
    // The VST3 wrapper asks before every block: no string-keyed lookup there.
    return bypassParameter;
}

//==============================================================================
int TavrinAudioProcessor::getNumPrograms()
{
    return vesk::getNumFactoryPrograms();
}

int TavrinAudioProcessor::getCurrentProgram()
{
    return programs.shown();
}

void TavrinAudioProcessor::setCurrentProgram (int index)
{
    if (index >= 0 && index < vesk::getNumFactoryPrograms())
        programs.select (index);

    startTimerForLandingReport();
}

void TavrinAudioProcessor::startTimerForLandingReport()
{
    // The timer tells the host what a landing away from the message thread changed; a plug-in that
    // was never prepared (inactive since the host loaded it) has not started it yet.
    if (programs.held().isReportPending())
        startTimer (16);
}

void TavrinAudioProcessor::loadFactoryProgram (int index)
{
    if (index >= 0 && index < vesk::getNumFactoryPrograms())
        programs.load (index);
}

void TavrinAudioProcessor::applyHeldProgram()
{
    programs.applyHeld();
}

const juce::String TavrinAudioProcessor::getProgramName (int index)
{
    return vesk::getFactoryProgramName (index);
}
