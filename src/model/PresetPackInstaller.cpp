/*
 * Installs the embedded factory preset ZIP into the presets folder once per pack version.
 * installPresetPacks lets one caller at a time through a process-wide mutex, checks the "packs" UI
 * setting, and passes the embedded bytes to installPresetPackArchive. That function walks each
 * ".xml" entry, confines its path to the folder, reads it with readEntry, and asks whatIsInPlace
 * what the existing file is. A missing file or a shipped version is written atomically; identical
 * bytes or the user's own file are left alone. The version is recorded only when every entry found
 * ended up in place, so a partial run is tried again next time.
 */
#include "PresetPackInstaller.h"

#include "PathGuard.h"
#include "PresetLibrary.h"
#include "SafeFileWriter.h"
#include "Sha256.h"
#include "UserSettings.h"
#include "resources/EmbeddedResources.h"

#include <mutex>

namespace vesk
{

namespace
{
/** Reads a whole archive entry of at most maxBytes bytes. */
bool readEntry (juce::ZipFile& zip, int index, juce::MemoryBlock& out)
{
    const auto* entry = zip.getEntry (index);

    // The declared size is checked before any stream is opened, so a negative or oversized header
    // is refused cheaply.
    if (entry == nullptr || entry->uncompressedSize < 0 || (juce::uint64) entry->uncompressedSize > maxArchiveEntryBytes)
        return false;

    std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));

    if (stream == nullptr)
        return false;

    juce::MemoryBlock data;
    // Reading stops one byte past the limit, so a stream that yields more than its header declared
    // is caught by the size check below and refused.
    const auto limit = maxArchiveEntryBytes + 1;
    char buffer[16384];

    while (data.getSize() < limit)
    {
        const auto wanted = (int) juce::jmin ((size_t) sizeof (buffer), limit - data.getSize());
        const auto got = stream->read (buffer, wanted);

        if (got <= 0)
            break;

        data.append (buffer, (size_t) got);
    }

    // An empty entry is refused as well, so it never replaces a file.
    if (data.getSize() == 0 || data.getSize() > maxArchiveEntryBytes)
        return false;

    out = std::move (data);
    return true;
}

/** What lies where an entry goes. */
enum class InPlace
{
    nothing,
    sameBytes, // the entry's own bytes
    shippedVersion, // the bytes of a version that shipped: the pack's to update
    usersOwn, // anything else: the user's, kept
    unreadable
};

InPlace whatIsInPlace (const juce::File& target, const juce::String& entryName, const juce::MemoryBlock& data, const std::vector<ShippedPackFile>& shipped)
{
    if (! target.exists())
        return InPlace::nothing;

    // A folder or other non-file at the target path counts as unreadable, so the entry is skipped
    // and not counted as installed.
    if (! target.existsAsFile())
        return InPlace::unreadable;

    // No version that shipped was this large.
    if (target.getSize() > (juce::int64) maxArchiveEntryBytes)
        return InPlace::usersOwn;

    juce::MemoryBlock existing;

    if (! readFileCapped (target, maxArchiveEntryBytes, existing))
        return InPlace::unreadable;

    if (existing == data)
        return InPlace::sameBytes;

    const auto hash = sha256Hex (existing.getData(), existing.getSize());

    // Both the entry name and the hash must match; shipped bytes found under a different name
    // still count as the user's.
    for (const auto& file : shipped)
        if (entryName == file.entryName && hash == file.sha256)
            return InPlace::shippedVersion;

    return InPlace::usersOwn;
}
} // namespace

bool isPresetPackInstalled()
{
    auto value = readUiSetting ("packs");

    // For example, an empty value or "5a" means not installed.
    if (value.isEmpty() || ! value.containsOnly ("0123456789"))
        return false;

    // Leading zeros are stripped so "0005" reads as 5 and the length test counts only significant
    // digits; "000" becomes empty and reads as 0.
    value = value.trimCharactersAtStart ("0");

    // Beyond nine digits the number is certainly larger than any pack version.
    return value.length() > 9 || value.getIntValue() >= presetPackVersion;
}

PackInstallResult installPresetPackArchive (const void* zipData, size_t numBytes, const std::vector<ShippedPackFile>& shipped)
{
    PackInstallResult result;

    if (isPresetPackInstalled())
    {
        result.skipped = true;
        return result;
    }

    if (zipData == nullptr || numBytes == 0)
        return result;

    const auto folder = presetsFolder();

    if (folder.getFullPathName().isEmpty())
        return result;

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return result;

    juce::MemoryInputStream input (zipData, numBytes, false);
    juce::ZipFile zip (input);

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);

        if (entry == nullptr || entry->isSymbolicLink)
            continue;

        const auto name = entry->filename.replaceCharacter ('\\', '/');

        if (name.endsWithChar ('/') || ! name.endsWithIgnoreCase (".xml"))
            continue;

        // Every ".xml" entry is counted, including unsafe ones skipped just below, so a single
        // unsafe entry prevents the version from being recorded.
        ++result.found;

        if (! isSafeArchiveEntryPath (name))
            continue;

        const auto target = resolveInside (folder, name, {});

        if (target.getFullPathName().isEmpty() || target.isDirectory())
            continue;

        const auto parent = target.getParentDirectory();

        if (! parent.isDirectory() && ! parent.createDirectory().wasOk())
            continue;

        // What was just created must still lie inside (a link may have appeared meanwhile).
        if (resolveInside (folder, name, {}) != target)
            continue;

        juce::MemoryBlock data;

        if (! readEntry (zip, i, data))
            continue;

        const auto inPlace = whatIsInPlace (target, name, data, shipped);

        // An unreadable target is not counted as installed, which keeps the version unrecorded so
        // a later run retries it.
        if (inPlace == InPlace::unreadable)
            continue;

        if (inPlace == InPlace::sameBytes || inPlace == InPlace::usersOwn)
        {
            ++result.installed;
            result.kept += inPlace == InPlace::usersOwn ? 1 : 0;
            continue;
        }

        // A failed write leaves installed below found, so the version is not recorded.
        if (writeFileAtomically (target, data.getData(), data.getSize()))
        {
            ++result.installed;
            ++result.written;
        }
    }

    // Because found must be above zero, an archive with no preset entries records nothing.
    if (result.found > 0 && result.installed == result.found)
        result.recorded = writeUiSetting ("packs", juce::String (presetPackVersion));

    return result;
}

PackInstallResult installPresetPacks()
{
    // Every instance in a process installs from a thread of its own: one at a time, so the first
    // installs and the others find the pack in place.
    static std::mutex installing;
    const std::lock_guard<std::mutex> lock (installing);

    if (isPresetPackInstalled())
    {
        PackInstallResult result;
        result.skipped = true;
        return result;
    }

    int size = 0;
    const auto* data = getNamedResource ("packs_zip", size);

    // A missing resource returns a default result with skipped false and nothing recorded.
    if (data == nullptr || size < 1)
        return {};

    return installPresetPackArchive (data, (size_t) size);
}

} // namespace vesk
