#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace vesk::standalone
{

/** The settings file's text as the application writes it: a "PROPERTIES" document with one
    "VALUE" element per key, its value always in the "val" attribute (the framework's reader takes
    that form back exactly, and nothing is parsed to write it). */
juce::String standaloneSettingsText (const juce::StringPairArray& values);

/** The standalone application's settings (~/.config/Vesk.settings). The framework's properties
    reader reads the file (after checkStandaloneSettingsFile); every change is written through
    writeTextFileAtomically writeDelayMs later, so that changes made together are written once
    and a crash or a kill loses at most that moment. A settings file linked in from elsewhere stays
    linked (the file the link leads to is replaced, LinkAtTarget::followIt). The framework's own
    writer is never used. Message thread. */
class StandaloneSettingsFile : public juce::PropertiesFile
{
public:
    static constexpr int writeDelayMs = 300;

    /** Reads the file the options name; options.doNotSave makes it read-only. */
    explicit StandaloneSettingsFile (const juce::PropertiesFile::Options& options);

    /** Writes what has not been written yet. */
    ~StandaloneSettingsFile() override;

    /** Writes the values now if any changed since the last write. False when the write failed
        (the values stay pending, and the next change or call tries again); getLastWriteError
        then says why. */
    bool writeIfNeeded();

    bool hasPendingChanges() const noexcept { return pending; }
    const juce::String& getLastWriteError() const noexcept { return lastWriteError; }

private:
    void propertyChanged() override;

    struct Delay : juce::Timer
    {
        std::function<void()> callback;
        void timerCallback() override { callback(); }
    };

    bool readOnly;
    bool pending = false;
    juce::String lastWriteError;
    Delay delay;
};

/** Keeps the plug-in's state in the settings ("filterState", the framework's base-64 form) while
    the application runs, so that a crash or a kill does not lose it: poll reads the state (once a
    second is enough) and stores it once it has stayed the same for quietMs, or maxWaitMs after
    the first change that was not stored, whichever comes first. Message thread. */
class PluginStateKeeper
{
public:
    static constexpr double quietMs = 2000.0;
    static constexpr double maxWaitMs = 10000.0;

    /** readState fills the block with the current state and returns false when there is none. */
    PluginStateKeeper (std::function<bool (juce::MemoryBlock&)> readState, juce::PropertySet& settings);

    /** Takes the current state as the one stored (after the application stored or loaded it
        itself). */
    void restart();

    /** Reads the state at time nowMs (milliseconds, any steady clock); returns true when it
        stored it. */
    bool poll (double nowMs);

private:
    std::function<bool (juce::MemoryBlock&)> readState;
    juce::PropertySet& settings;
    juce::MemoryBlock stored, seen;
    double lastChangeMs = 0.0, firstUnstoredMs = -1.0;
};

/** The file the "Save current state" chooser offers: the last state file when its folder still
    exists (inside it, when it names a folder); otherwise a file of defaultStateFileName in the
    documents folder, or in the home folder when there is none. */
juce::File stateFileToOffer (const juce::File& lastStateFile, const juce::File& documents, const juce::File& home);

constexpr const char* defaultStateFileName = "Vesk state.vstate";

} // namespace vesk::standalone
