#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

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
    int installed = 0; // of those, in place afterwards (written, already identical or the user's)
    int written = 0; // files actually written
    int kept = 0; // of the installed, files of the user's that were left as they were
    bool recorded = false; // "packs" was written
};

/** A pack file as one pack version shipped it: its name in the archive and the SHA-256 of its bytes. */
struct ShippedPackFile
{
    int packVersion;
    const char* entryName;
    const char* sha256;
};

/** Every pack file of every pack version that shipped (ShippedPackFiles.cpp). A file in place that
    holds one of these for its name is the pack's and may be updated; any other is the user's. */
const std::vector<ShippedPackFile>& shippedPackFiles();

/** True when "ui.settings" records pack version presetPackVersion or higher. */
bool isPresetPackInstalled();

/** Installs a ZIP archive of presets below the presets folder unless the current pack
    version is recorded; records the version once every preset entry is in place. A file is
    written only where none is or where the one in place holds the bytes of a version that
    shipped (shipped, by entry name); a file of that name with other bytes is the user's and is
    kept as it is (counted as in place). Entries whose names would leave the folder, or that are
    larger than the read limit, are never installed. */
PackInstallResult installPresetPackArchive (const void* zipData, size_t numBytes, const std::vector<ShippedPackFile>& shipped = shippedPackFiles());

/** Installs the embedded factory pack ("packs_zip"); called by the processor constructor. */
PackInstallResult installPresetPacks();

} // namespace vesk
