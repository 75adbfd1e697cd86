#pragma once

#include "model/StateBlob.h"
#include "model/UserFileWrite.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace vesk
{

/** The sound's library as the user interface sees it: the factory programs, whole states, user
    presets, favourites, the preset browse list and the A/B compare slots. ProgramLibrary
    implements it.

    Message thread. Whatever reads the presets folder waits for the factory pack first
    (waitForPresetLibrary). */
class LibraryServices
{
public:
    virtual ~LibraryServices() = default;

    virtual int getCurrentProgram() = 0;
    /** Applies factory program index at once; nothing for an index outside the programs. */
    virtual void loadFactoryProgram (int index) = 0;
    /** Applies a host's program selection that waits for the plug-in to run, keeping what was changed
        since it was made (called by the editor's timer). */
    virtual void applyHeldProgram() = 0;
    /** Raised by every change of the program or preset that the editor names: a program selected,
        held or applied, a state or user preset loaded, a user preset saved. */
    virtual uint32_t getProgramChangeCount() const noexcept = 0;

    virtual void getStateInformation (juce::MemoryBlock& destData) = 0;
    /** Applies a state block in a StateLoadMode; a block that is not a "PARAMS" state changes nothing. */
    virtual void applyStateXml (const void* data, int sizeInBytes, StateLoadMode mode) = 0;

    /** 0 for a factory program, 1 for a user preset. */
    virtual int getPresetKind() const noexcept = 0;
    /** The relative path of the loaded user preset; empty for a factory program. */
    virtual const juce::String& getPresetUser() const noexcept = 0;
    virtual juce::String getCurrentPresetName() const = 0;
    virtual juce::String getCurrentPresetCategory() const = 0;
    /** Loads a user preset, keeping the instance-wide settings and the locks; false when nothing changed. */
    virtual bool loadUserPreset (const juce::String& relativePath) = 0;
    /** Saves the current state as a preset; returns the name saved under, or empty (then
        failureReason, when given, holds the line to show). */
    virtual juce::String saveUserPreset (const juce::String& name, juce::String* failureReason = nullptr) = 0;
    /** Moves a user preset to the recycle bin and forgets its favourite; false when nothing was removed. */
    virtual bool deleteUserPreset (const juce::String& relativePath, juce::String* failureReason = nullptr) = 0;

    /** Returns once the preset library is complete: the factory pack, installed on a thread of its
        own after the processor is made, is in place (or could not be installed). Call before reading
        the presets folder; may wait. */
    virtual void waitForPresetLibrary() = 0;

    /** How a change of the user's files that the interface made ended, on the message thread and
        only while the processor lives: stored, or not with the reason in lower case; a change
        stored without the lock other processes take says why (UserFileWrite::unlockedReason). */
    using UserFileDone = std::function<void (const UserFileWrite& result)>;

    virtual void loadFavourites() = 0;
    virtual bool isFavourite (bool isUser, const juce::String& name) = 0;
    /** Flips a favourite: the list shows it at once, and the file is changed in the background.
        A change that could not be stored is gone from the list again when done is called. */
    virtual void toggleFavourite (bool isUser, const juce::String& name, UserFileDone done = {}) = 0;
    /** Told the user presets a listing of the library found (relative paths): the favourites of
        presets that are gone are dropped, in the background. */
    virtual void noteListedPresets (const juce::StringArray& relativePaths) = 0;

    /** Stores the skin that editors opened later start with, in the background. */
    virtual void storeSkinIndex (int skinId, UserFileDone done = {}) = 0;
    /** The default author: presets saved from now on carry it (cleaned as stored), and it is
        stored for later sessions in the background when it differs. */
    virtual void setDefaultAuthor (const juce::String& author) = 0;
    /** The default author: the one set last in this instance, else the stored one. */
    virtual juce::String defaultAuthor() const = 0;

    /** Browse keys of the presets the preset browser listed last, in its order; never saved. */
    virtual const juce::StringArray& getPresetBrowseList() const noexcept = 0;
    virtual void setPresetBrowseList (const juce::StringArray& keys) = 0;
    virtual void clearPresetBrowseList() = 0;

    virtual void selectAbSlot (int slot) = 0;
    virtual void copyAbSlotToOther() = 0;
    virtual int getAbCurrentSlot() const noexcept = 0;
    /** Makes the next A/B use capture the current state into both slots. */
    virtual void resetAbComparison() noexcept = 0;
};

} // namespace vesk
