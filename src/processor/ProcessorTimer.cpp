#include "TavrinAudioProcessor.h"

#include "model/ParameterWrites.h"

#include <cmath>

//==============================================================================
void TavrinAudioProcessor::timerCallback()
{
    // While the host renders offline, the audio callback counts the table ticks in rendered audio
    // and updates the parameter tables itself, between its hops; the timer's wall-clock ticks
    // would let a ring be rewritten several times within one hop of a slow render.
    const bool offline = isNonRealtime();

    // A new tick: every lane ring may be written once more.
    if (! offline)
        laneWriter.nextTick();

    document.undoHistory.flushPendingParameterEdits();
    programs.applyHeldAfterFirstBlock();

    if (programs.reportLanding())
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));

    if (! offline)
        updateEngineTables();

    int latency = -1;
    reconfigureEngines (latency);
    arrangement.makeWantedFeatureStates (raw.read (vesk::ParamId::shimmer) > 0.0f);

    if (latency >= 0 && latency != getLatencySamples())
        setLatencySamples (latency);

    document.checkStoryGlide (false);
    document.refreshMorphedLanes();
    flushPendingLaneWrites();
}

bool TavrinAudioProcessor::updateEngineTables()
{
    if (! engineSettingsLock.tryEnter())
        return false;

    tableTimer.update (raw, midiKey, arrangement.engines, stereoActivity);
    engineSettingsLock.exit();
    return true;
}

void TavrinAudioProcessor::detachStorySpeedTable() noexcept
{
    arrangement.engines.forEach (
        [] (auto& e)
        {
            e.publishStorySpeedTable (nullptr);
            e.requestSpeedReset();
        });
}

//==============================================================================
// Lane writers

bool TavrinAudioProcessor::flushPendingLaneWrites()
{
    if (! laneWriter.hasPending())
        return true;

    if (! laneLock.tryEnter())
        return false;

    laneWriter.flush (arrangement.engines);
    laneLock.exit();
    return true;
}
