// User presets: the processor's side of its ProgramLibrary (loading a preset into the state, the state a
// preset saves). The files themselves are handled in the model's library code.

#include "TavrinAudioProcessor.h"

#include "FactoryPrograms.h"
#include "model/AppDataFolder.h"
#include "model/CurveStateCodec.h"
#include "model/ParameterGesture.h"
#include "model/ParameterIds.h"
#include "model/ParameterLookup.h"
#include "model/PresetLibrary.h"
#include "model/UserSettings.h"
#include "platform/WorkerThread.h"

void TavrinAudioProcessor::applyUserPreset (const vesk::LoadedPreset& preset, const juce::String& relativePath)
{
    {
        // The lock spans the drop, the apply and both notes, so code taking programs.lock() sees
        // all of them or none.
        const juce::ScopedLock programGuard (programs.lock());
        programs.drop();
        applyPresetTree (preset.state, preset.authored);
        programLibrary.noteUserPreset (relativePath);
        programs.noteChange();
    }

    // Stored after the lock is released, from the state the preset left.
    document.undoHistory.storeLoadedSnapshot();
}

void TavrinAudioProcessor::applyPresetTree (const juce::ValueTree& tree, const juce::StringArray& authoredIds)
{
    vesk::PresetLoadHooks hooks;
    // These hooks route the shimmer index and lane-curve steps of vesk::applyPresetTree back into
    // this processor.
    hooks.findLegacyShimmerIndex = [] (const juce::ValueTree& t)
    { return vesk::findLegacyShimmerIndex (t); };
    hooks.applyLegacyShimmerIndex = [this] (int index)
    { applyLegacyShimmerIndex (index); };
    hooks.readLaneCurves = [this] (const juce::ValueTree& t, vesk::StateLoadMode mode)
    { readLaneCurves (t, mode); };

    // The reference mix is read before the apply and written back after, so the value the call
    // leaves in the local is the one treeParameters keeps.
    auto referenceMix = treeParameters.getReferenceMix();
    vesk::applyPresetTree (parameters, tree, authoredIds, referenceMix, hooks);
    treeParameters.setReferenceMix (referenceMix);
}

bool TavrinAudioProcessor::capturePresetState (juce::ValueTree& state, juce::String& coversTags, bool& speedAuthored)
{
    state = parameters.copyState();

    // An invalid copy returns false with coversTags and speedAuthored left untouched.
    if (! state.isValid())
        return false;

    writeLaneCurves (state);

    // Speed counts as authored when its lane is drawn, or when the storyboard has steps and its
    // speed arm is nonzero.
    speedAuthored = document.laneModel.isLaneDrawn (vesk::Lane::speed)
                    || (document.storyboard.stepCount.load() > 0 && document.storyboard.armSpeed.load() != 0);
    coversTags = presetCoversTags();
    return true;
}

juce::String TavrinAudioProcessor::presetCoversTags()
{
    return vesk::formatCoversTags (vesk::makeCoversFacts (document.laneModel.getState(), document.storyboard.stepCount.load(), parameters));
}
