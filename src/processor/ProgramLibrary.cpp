/*
 * Loads, saves and deletes user presets and names what is loaded. Loading and saving first wait
 * for the user library's pack. The Sound applies a loaded preset and captures the state a save
 * writes; the library tracks whether a user preset or a factory program is loaded. The name and
 * category come from the user path while the kind is 1, else from the program the host sees.
 */
#include "ProgramLibrary.h"

#include "FactoryPrograms.h"
#include "model/AppDataFolder.h"

namespace vesk
{

bool ProgramLibrary::loadUserPreset (const juce::String& relativePath)
{
    userLibrary.waitForPack();
    LoadedPreset preset;

    if (! readPresetFile (relativePath, preset))
        return false;

    sound.applyUserPreset (preset, relativePath);
    // The A/B slots hold states from before the preset, so they are reset once it is applied.
    resetAbComparison();
    return true;
}

juce::String ProgramLibrary::saveUserPreset (const juce::String& name, juce::String* failureReason)
{
    userLibrary.waitForPack();

    // A name with no usable characters is refused before any state is captured, and the caller
    // gets an empty path.
    if (safePresetName (name).isEmpty())
    {
        if (failureReason != nullptr)
            *failureReason = "No usable characters in that name.";

        return {};
    }

    juce::ValueTree state;
    juce::String coversTags;
    bool speedAuthored = false;

    if (! sound.capturePresetState (state, coversTags, speedAuthored))
    {
        if (failureReason != nullptr)
            *failureReason = "Could not save: the current state cannot be read.";

        return {};
    }

    const auto saved = writePresetFile (name, state, coversTags, speedAuthored, failureReason, userLibrary.authorForSaves());

    // An empty path means the write failed, so only a written preset becomes the loaded one and is
    // reported to the editor.
    if (saved.isNotEmpty())
    {
        noteUserPreset (saved);
        sound.noteProgramChange();
    }

    return saved;
}

bool ProgramLibrary::deleteUserPreset (const juce::String& relativePath, juce::String* failureReason)
{
    return userLibrary.deletePreset (relativePath, failureReason);
}

const juce::String& ProgramLibrary::getPresetUser() const noexcept
{
    static const juce::String none;
    // While a host's selection is held the kind reads 0, so the stored path is hidden behind an
    // empty string.
    return getPresetKind() == 1 ? presetUser : none;
}

// The name, the category, the kind and the index all name the held selection while there is one.

juce::String ProgramLibrary::getCurrentPresetName() const
{
    // Only the last part of the path is shown: "Pads/Warm" gives "Warm".
    if (getPresetKind() == 1 && presetUser.isNotEmpty())
        return presetUser.fromLastOccurrenceOf ("/", false, false);

    return getFactoryProgramName (sound.shownProgram());
}

juce::String ProgramLibrary::getCurrentPresetCategory() const
{
    if (getPresetKind() == 1)
    {
        const auto folder = folderPartOfPath (presetUser);
        // A preset at the top of the library has no folder and is listed under "User Presets".
        return folder.isNotEmpty() ? folder : juce::String ("User Presets");
    }

    return getFactoryProgramCategory (sound.shownProgram());
}

} // namespace vesk
