#pragma once

#include "model/PresetLibrary.h"
#include "processor/AbComparison.h"
#include "processor/LibraryServices.h"
#include "processor/UserLibrary.h"

namespace vesk
{

/** The library services over the sound they name and change: the user presets (read, saved, deleted,
    and which one is loaded), the favourites, skin, author and browse list (UserLibrary) and the A/B
    slots, with the programs and whole states left to the Sound. Message thread. */
class ProgramLibrary final : public LibraryServices
{
public:
    /** What the library asks of the sound: its programs, whole states and preset loads and saves. */
    class Sound
    {
    public:
        virtual ~Sound() = default;

        virtual int getCurrentProgram() = 0;
        virtual void loadFactoryProgram (int index) = 0;
        virtual void applyHeldProgram() = 0;
        virtual uint32_t getProgramChangeCount() const noexcept = 0;
        /** The program the host sees: a held selection, else the current program. */
        virtual int shownProgram() const noexcept = 0;
        /** Whether a host's program selection is held (it names the sound then). */
        virtual bool isProgramHeld() const noexcept = 0;

        virtual void getStateInformation (juce::MemoryBlock& destData) = 0;
        virtual void applyStateXml (const void* data, int sizeInBytes, StateLoadMode mode) = 0;
        /** How an A/B slot is loaded (the motion lock keeps the motion). */
        virtual StateLoadMode abSlotLoadMode() const = 0;

        /** Replaces the state by a user preset read from relativePath (a held selection dropped, the
            library told of the preset before the change count rises) and stores the undo base. */
        virtual void applyUserPreset (const LoadedPreset& preset, const juce::String& relativePath) = 0;
        /** The state a preset saves, its covers tags and whether it authors Speed; false when the
            state cannot be read. */
        virtual bool capturePresetState (juce::ValueTree& state, juce::String& coversTags, bool& speedAuthored) = 0;
        /** The program or preset the editor names changed (a preset saved). */
        virtual void noteProgramChange() noexcept = 0;
    };

    explicit ProgramLibrary (Sound& soundToServe) : sound (soundToServe) {}

    //==============================================================================
    // What is loaded: a factory program (kind 0) or the user preset at a relative path (kind 1)

    /** A factory program is loaded (also a held selection that lands). */
    void noteFactoryProgram()
    {
        presetKind = 0;
        presetUser = {};
    }
    /** The user preset at relativePath is loaded or was saved. */
    void noteUserPreset (const juce::String& relativePath)
    {
        presetKind = 1;
        presetUser = relativePath;
    }
    /** As a saved state names it: kind 1 only with a path. */
    void restoreLoaded (int kind, const juce::String& relativePath)
    {
        presetKind = kind == 1 && relativePath.isNotEmpty() ? 1 : 0;
        presetUser = presetKind == 1 ? relativePath : juce::String();
    }
    /** The kind and path as stored, whether a selection is held or not (what a state saves). */
    int storedPresetKind() const noexcept { return presetKind; }
    const juce::String& storedPresetUser() const noexcept { return presetUser; }

    /** Returns once every change of the user's files posted so far is stored (their results reach
        the message thread after that). */
    void waitForUserFileChanges() { userLibrary.waitForChanges(); }

    UserLibrary& userFiles() noexcept { return userLibrary; }
    const UserLibrary& userFiles() const noexcept { return userLibrary; }
    AbComparison& abSlots() noexcept { return abComparison; }
    const AbComparison& abSlots() const noexcept { return abComparison; }

    //==============================================================================
    // LibraryServices

    int getCurrentProgram() override { return sound.getCurrentProgram(); }
    void loadFactoryProgram (int index) override { sound.loadFactoryProgram (index); }
    void applyHeldProgram() override { sound.applyHeldProgram(); }
    uint32_t getProgramChangeCount() const noexcept override { return sound.getProgramChangeCount(); }

    void getStateInformation (juce::MemoryBlock& destData) override { sound.getStateInformation (destData); }
    void applyStateXml (const void* data, int sizeInBytes, StateLoadMode mode) override { sound.applyStateXml (data, sizeInBytes, mode); }

    /** 0 for a factory program (also a held selection), 1 for a user preset. */
    int getPresetKind() const noexcept override { return sound.isProgramHeld() ? 0 : presetKind; }
    const juce::String& getPresetUser() const noexcept override;
    juce::String getCurrentPresetName() const override;
    juce::String getCurrentPresetCategory() const override;
    bool loadUserPreset (const juce::String& relativePath) override;
    juce::String saveUserPreset (const juce::String& name, juce::String* failureReason = nullptr) override;
    bool deleteUserPreset (const juce::String& relativePath, juce::String* failureReason = nullptr) override;

    void waitForPresetLibrary() override { userLibrary.waitForPack(); }

    void loadFavourites() override { userLibrary.loadFavourites(); }
    bool isFavourite (bool isUser, const juce::String& name) override { return userLibrary.isFavourite (isUser, name); }
    void toggleFavourite (bool isUser, const juce::String& name, UserFileDone done = {}) override { userLibrary.toggleFavourite (isUser, name, std::move (done)); }
    void noteListedPresets (const juce::StringArray& relativePaths) override { userLibrary.forgetGonePresets (relativePaths); }
    void storeSkinIndex (int skinId, UserFileDone done = {}) override { userLibrary.storeSkinIndex (skinId, std::move (done)); }
    void setDefaultAuthor (const juce::String& author) override { userLibrary.setDefaultAuthor (author); }
    juce::String defaultAuthor() const override { return userLibrary.defaultAuthor(); }

    const juce::StringArray& getPresetBrowseList() const noexcept override { return userLibrary.getBrowseList(); }
    void setPresetBrowseList (const juce::StringArray& keys) override { userLibrary.setBrowseList (keys); }
    void clearPresetBrowseList() override { userLibrary.clearBrowseList(); }

    void selectAbSlot (int slot) override { abComparison.select (slot); }
    void copyAbSlotToOther() override { abComparison.copyToOther(); }
    int getAbCurrentSlot() const noexcept override { return abComparison.getCurrentSlot(); }
    void resetAbComparison() noexcept override { abComparison.reset(); }

private:
    Sound& sound;
    int presetKind = 0;
    juce::String presetUser;

    // The user's library folder: the pack, favourites, skin, author, browse list.
    UserLibrary userLibrary;

    // A/B compare slots
    AbComparison abComparison {
        [this] (juce::MemoryBlock& block)
        { sound.getStateInformation (block); },
        [this] (const juce::MemoryBlock& block)
        { sound.applyStateXml (block.getData(), (int) block.getSize(), sound.abSlotLoadMode()); }
    };

    JUCE_DECLARE_NON_COPYABLE (ProgramLibrary)
};

} // namespace vesk
