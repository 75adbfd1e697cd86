#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vesk::standalone
{

/** The largest standalone settings file that is read: the plug-in state it carries is base-64
    text of at most the state reader's 4 MB, besides the device setup and the window position. */
constexpr size_t maxStandaloneSettingsBytes = 8u * 1024u * 1024u;

/** What checkStandaloneSettingsFile found. */
enum class SettingsFileCheck
{
    missing, // nothing there: the application starts with defaults and writes a new file
    accepted, // the framework's properties reader may read it
    movedAside, // refused and renamed (kept): the application starts with defaults
    unusable // refused and could not be renamed, a folder, or replaced again and again while it
    // was checked: use defaults and save nothing
};

/** Checks the standalone application's settings file before the framework's properties reader
    (which parses it with the framework's XML reader) sees it. Accepted: an empty file, or a regular
    file of at most maxStandaloneSettingsBytes of UTF-8 holding XML that isAcceptableOutsideXml
    accepts, with a "PROPERTIES" document element (the only form the application writes), whose
    values are safe for what the framework does with them: every value it would read as XML (the
    device setup "audioSetup", which it parses at start, and any other, which it parses again when
    it saves) passes isAcceptableOutsideXml too, and the plug-in state "filterState" declares a
    size its base-64 text can fill (the framework makes a block of that size first). Anything else
    (a pipe or device, an unreadable or oversized file, a document type or deep nesting, in the
    document or in a value, another format) is refused and renamed beside itself
    (refusedSettingsFile), so that nothing the user had is lost; movedTo (when given) receives the
    new name. A file that another process replaced while it was checked is checked again, and
    only a file that was refused is ever moved. Message thread, before the settings are opened. */
SettingsFileCheck checkStandaloneSettingsFile (const juce::File& file, juce::File* movedTo = nullptr);

/** The free name a refused settings file is renamed to: "<name>.refused", else "<name>.refused-2",
    "-3" ... (an invalid file when none up to 99 is free). */
juce::File refusedSettingsFile (const juce::File& file);

} // namespace vesk::standalone
