#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vesk
{

/** Version of the embedded factory preset pack; "ui.settings" records under "packs" the
    version last installed completely. */
constexpr int presetPackVersion = 5;

/** What one installation run did. */
struct PackInstallResult
{
    bool skipped = false; // the recorded pack version is current: nothing was opened
    int found = 0; // preset entries found in the archive
    int installed = 0; // of those, in place afterwards (written or already identical)
    int written = 0; // files actually written
    bool recorded = false; // "packs" was written
};

/** True when "ui.settings" records pack version presetPackVersion or higher. */
bool isPresetPackInstalled();

/** Installs a ZIP archive of presets below the presets folder unless the current pack
    version is recorded; records the version once every preset entry is in place. Entries
    whose names would leave the folder, or that are larger than the read limit, are never
    installed. */
PackInstallResult installPresetPackArchive (const void* zipData, size_t numBytes);

/** Installs the embedded factory pack ("packs_zip"); called by the processor constructor. */
PackInstallResult installPresetPacks();

} // namespace vesk
