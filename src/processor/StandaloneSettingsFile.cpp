/*
 * Writes the standalone settings as a "PROPERTIES" document of "VALUE" elements, through a delayed
 * atomic write that replaces the framework's own saving. PluginStateKeeper polls the plug-in state
 * and stores its base-64 form in the settings once it has settled. stateFileToOffer picks the file
 * the state chooser suggests.
 */
#include "StandaloneSettingsFile.h"

#include "model/SafeFileWriter.h"

namespace vesk::standalone
{

juce::String standaloneSettingsText (const juce::StringPairArray& values)
{
    juce::XmlElement document ("PROPERTIES");

    for (int i = 0; i < values.size(); ++i)
    {
        auto* value = document.createNewChildElement ("VALUE");
        value->setAttribute ("name", values.getAllKeys()[i]);
        value->setAttribute ("val", values.getAllValues()[i]);
    }

    return document.toString();
}

namespace
{
// doNotSave and a negative delay keep the base class from ever writing. The XML format makes it
// read the form standaloneSettingsText writes.
juce::PropertiesFile::Options withoutFrameworkWrites (juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}
} // namespace

// readOnly keeps the caller's doNotSave, since the options handed to the base always have it set.
StandaloneSettingsFile::StandaloneSettingsFile (const juce::PropertiesFile::Options& fileOptions)
    : juce::PropertiesFile (withoutFrameworkWrites (fileOptions))
    , readOnly (fileOptions.doNotSave)
{
    delay.callback = [this]
    { writeIfNeeded(); };
}

StandaloneSettingsFile::~StandaloneSettingsFile()
{
    delay.stopTimer();
    writeIfNeeded();
}

void StandaloneSettingsFile::propertyChanged()
{
    juce::PropertiesFile::propertyChanged(); // the change message

    if (readOnly)
        return;

    // Each change restarts the timer, so changes less than writeDelayMs apart end in one write.
    pending = true;
    delay.startTimer (writeDelayMs);
}

bool StandaloneSettingsFile::writeIfNeeded()
{
    // A direct call stops the timer first, so the same values are not written a second time when
    // it fires.
    delay.stopTimer();

    if (! pending || readOnly)
        return true;

    juce::String text;

    {
        // The text is built under the set's lock, and the file is written after the lock is
        // released.
        const juce::ScopedLock guard (getLock());
        text = standaloneSettingsText (getAllProperties());
    }

    const auto target = getFile();
    juce::String reason;

    if (! target.getParentDirectory().createDirectory() || ! writeTextFileAtomically (target, text, &reason, LinkAtTarget::followIt))
    {
        const auto message = couldNotWriteMessage (target.getFullPathName(), reason.isNotEmpty() ? reason : "its folder cannot be made");

        // A failure that repeats is logged once; pending stays true so a later change or call
        // retries.
        if (message != lastWriteError)
            juce::Logger::writeToLog (message);

        lastWriteError = message;
        return false;
    }

    pending = false;
    lastWriteError.clear();
    // Marks the base class as saved, because its own writer never runs.
    setNeedsToBeSaved (false);
    return true;
}

//==============================================================================
PluginStateKeeper::PluginStateKeeper (std::function<bool (juce::MemoryBlock&)> reader, juce::PropertySet& settingsToUse)
    : readState (std::move (reader))
    , settings (settingsToUse)
{
    restart();
}

void PluginStateKeeper::restart()
{
    stored.reset();

    // A failed read may leave a partly filled block, so it is emptied again.
    if (! readState (stored))
        stored.reset();

    // Only changes after this point count as unstored.
    seen = stored;
    firstUnstoredMs = -1.0;
}

bool PluginStateKeeper::poll (double nowMs)
{
    juce::MemoryBlock state;

    if (! readState (state))
        return false;

    if (state != seen)
    {
        seen = std::move (state);
        lastChangeMs = nowMs;

        if (firstUnstoredMs < 0.0)
            firstUnstoredMs = nowMs;
    }

    if (seen == stored)
    {
        firstUnstoredMs = -1.0; // changed and changed back
        return false;
    }

    // Example: the state changes at 1000 ms and is polled unchanged at 2000 and 3000 ms. At 2000,
    // 1000 ms of quiet is below quietMs, so it waits; at 3000 the quiet reaches 2000 ms and the
    // state is stored. A state that changes every second from 0 ms is stored at 10000 ms through
    // maxWaitMs.
    if (nowMs - lastChangeMs < quietMs && nowMs - firstUnstoredMs < maxWaitMs)
        return false;

    settings.setValue ("filterState", seen.toBase64Encoding());
    stored = seen;
    firstUnstoredMs = -1.0;
    return true;
}

//==============================================================================
juce::File stateFileToOffer (const juce::File& lastStateFile, const juce::File& documents, const juce::File& home)
{
    // A file where the documents folder belongs (written there by an older version) is no
    // place to offer again.
    if (lastStateFile != juce::File() && lastStateFile != documents)
    {
        // A last state file that names a folder gets the default file name inside it.
        if (lastStateFile.isDirectory())
            return lastStateFile.getChildFile (defaultStateFileName);

        if (lastStateFile.getParentDirectory().isDirectory())
            return lastStateFile;
    }

    // Falls back to the home folder when the documents folder is unset or is not a folder.
    const auto folder = documents != juce::File() && documents.isDirectory() ? documents : home;
    return folder.getChildFile (defaultStateFileName);
}

} // namespace vesk::standalone
