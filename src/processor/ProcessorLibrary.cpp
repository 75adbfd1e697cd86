// User presets: the processor's side of the libraries (favourites, the author and the browse list
// are its UserLibrary's). The files themselves are handled in the model's library code.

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

bool TavrinAudioProcessor::loadUserPreset (const juce::String& relativePath)
{
    ensurePresetPackInstalled();
    vesk::LoadedPreset preset;

    if (! vesk::readPresetFile (relativePath, preset))
        return false;

    {
        const juce::ScopedLock programGuard (programLock);
        dropHeldProgram();
        applyPresetTree (preset.state, preset.authored);
        presetKind = 1;
        presetUser = relativePath;
        ++programChangeCount;
    }

    undoHistory.storeLoadedSnapshot();
    resetAbComparison();
    return true;
}

void TavrinAudioProcessor::applyPresetTree (const juce::ValueTree& tree, const juce::StringArray& authoredIds)
{
    vesk::PresetLoadHooks hooks;
    hooks.findLegacyShimmerIndex = [] (const juce::ValueTree& t)
    { return vesk::findLegacyShimmerIndex (t); };
    hooks.applyLegacyShimmerIndex = [this] (int index)
    { applyLegacyShimmerIndex (index); };
    hooks.readLaneCurves = [this] (const juce::ValueTree& t, vesk::StateLoadMode mode)
    { readLaneCurves (t, mode); };

    auto referenceMix = treeParameters.getReferenceMix();
    vesk::applyPresetTree (parameters, tree, authoredIds, referenceMix, hooks);
    treeParameters.setReferenceMix (referenceMix);
}

juce::String TavrinAudioProcessor::saveUserPreset (const juce::String& name, juce::String* failureReason)
{
    ensurePresetPackInstalled();

    if (vesk::safePresetName (name).isEmpty())
    {
        if (failureReason != nullptr)
            *failureReason = "No usable characters in that name.";

        return {};
    }

    auto state = parameters.copyState();

    if (! state.isValid())
    {
        if (failureReason != nullptr)
            *failureReason = "Could not save: the current state cannot be read.";

        return {};
    }

    writeLaneCurves (state);

    const auto speedAuthored = laneModel.isLaneDrawn (vesk::Lane::speed)
                               || (storyboard.stepCount.load() > 0 && storyboard.armSpeed.load() != 0);
    const auto saved = vesk::writePresetFile (name, state, presetCoversTags(), speedAuthored, failureReason, userLibrary.authorForSaves());

    if (saved.isNotEmpty())
    {
        presetKind = 1;
        presetUser = saved;
        ++programChangeCount;
    }

    return saved;
}

juce::String TavrinAudioProcessor::presetCoversTags()
{
    return vesk::formatCoversTags (vesk::makeCoversFacts (laneModel.getState(), storyboard.stepCount.load(), parameters));
}

bool TavrinAudioProcessor::deleteUserPreset (const juce::String& relativePath, juce::String* failureReason)
{
    return userLibrary.deletePreset (relativePath, failureReason);
}

const juce::String& TavrinAudioProcessor::getPresetUser() const noexcept
{
    static const juce::String none;
    return getPresetKind() == 1 ? presetUser : none;
}

// The name, the category, the kind and the index all name the held selection while there is one.

juce::String TavrinAudioProcessor::getCurrentPresetName() const
{
    if (getPresetKind() == 1 && presetUser.isNotEmpty())
        return presetUser.fromLastOccurrenceOf ("/", false, false);

    return vesk::getFactoryProgramName (shownProgram());
}

juce::String TavrinAudioProcessor::getCurrentPresetCategory() const
{
    if (getPresetKind() == 1)
    {
        const auto folder = vesk::folderPartOfPath (presetUser);
        return folder.isNotEmpty() ? folder : juce::String ("User Presets");
    }

    return vesk::getFactoryProgramCategory (shownProgram());
}
