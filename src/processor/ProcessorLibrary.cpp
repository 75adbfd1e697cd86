// User presets, favourites and the preset browse list: the processor's side
// of the libraries. The files themselves are handled in the model's library code.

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

juce::StringArray TavrinAudioProcessor::scanPresets() const
{
    ensurePresetPackInstalled();
    return vesk::scanPresets();
}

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

    const auto speedAuthored = laneModel.isLaneDrawn (8)
                               || (storyboard.stepCount.load() > 0 && storyboard.armSpeed.load() != 0);
    const auto saved = vesk::writePresetFile (name, state, presetCoversTags(), speedAuthored, failureReason, defaultAuthorSet ? &defaultAuthorForSaves : nullptr);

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
    ensurePresetPackInstalled();
    return vesk::deleteUserPreset (relativePath, favourites, failureReason);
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

void TavrinAudioProcessor::loadFavourites()
{
    favourites.load();
}

bool TavrinAudioProcessor::isFavourite (bool isUser, const juce::String& name)
{
    return favourites.isFavourite (isUser, name);
}

void TavrinAudioProcessor::toggleFavourite (bool isUser, const juce::String& name, UserFileDone done)
{
    favourites.toggleFavourite (isUser, name, [done = std::move (done)] (const vesk::UserFileWrite& write)
                                {
                                    if (done != nullptr)
                                        done (write.saved ? juce::String() : write.failure); });
}

void TavrinAudioProcessor::storeSkinIndex (int skinId, UserFileDone done)
{
    auto failure = std::make_shared<juce::String>();

    runUserFileChange ([skinId, failure]
                       {
                           juce::String reason;
                           *failure = vesk::saveSkinIndex (skinId, &reason) ? juce::String() : reason; },
                       [failure, done = std::move (done)]
                       {
                           if (done != nullptr)
                               done (*failure); });
}

void TavrinAudioProcessor::setDefaultAuthor (const juce::String& author)
{
    defaultAuthorForSaves = vesk::cleanedAuthorName (author);
    defaultAuthorSet = true;
    runUserFileChange ([cleaned = defaultAuthorForSaves]
                       { vesk::setDefaultAuthor (cleaned); },
                       {});
}

juce::String TavrinAudioProcessor::defaultAuthor() const
{
    return defaultAuthorSet ? defaultAuthorForSaves : vesk::getDefaultAuthor();
}

void TavrinAudioProcessor::runUserFileChange (std::function<void()> store, std::function<void()> finish)
{
    // The store step holds nothing of the processor: it still runs when the processor is gone
    // (the worker's last holder waits for it). The result goes back to the message thread, and
    // is dropped there once the processor is gone.
    std::weak_ptr<bool> wanted = userFileResultsWanted;

    userFileWorker->post ([store = std::move (store), finish = std::move (finish), wanted]() mutable
                          {
                              if (store != nullptr)
                                  store();

                              if (finish == nullptr)
                                  return;

                              juce::MessageManager::callAsync ([finish = std::move (finish), wanted]
                                                               {
                                                                   if (wanted.lock() != nullptr)
                                                                       finish(); }); });
}

void TavrinAudioProcessor::waitForUserFileChanges()
{
    userFileWorker->waitUntilIdle();
}

void TavrinAudioProcessor::removeUserFavourite (const juce::String& relativePath)
{
    favourites.removeUserFavourite (relativePath);
}
