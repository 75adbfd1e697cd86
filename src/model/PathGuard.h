#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>
#include <vector>

namespace vesk
{

/** The longest relative path that can name a file: the system's own limit on a path. */
constexpr size_t maxRelativePathBytes = 4096;

/** True when a '/'-separated relative path that came from outside (a caller, a file,
    the host's state) may be used below a library folder: UTF-8 text, not empty, at most
    maxRelativePathBytes, no '\', no control character, no leading '/' or '~', and no
    segment that is empty, is ".." or begins with '.'. */
bool isSafeRelativePath (const juce::String& relativePath);

/** The file for relativePath + extension below folder, or an invalid File (empty path)
    when the path is not safe or would lie outside the folder. The folder is resolved once
    (it may itself be a link); below it the path is followed segment by segment and only
    links are resolved: a link must lead inside the resolved folder, so a link cannot take
    a read, write or delete out of it. The extension matches an existing file whatever the
    letter case ("Warm.XML" for ".xml"); without such a file the extension is used as given.
    Callers treat an invalid result as a missing file. */
juce::File resolveInside (const juce::File& folder, const juce::String& relativePath, const juce::String& extension);

/** What a listing looked at: a folder's identity and modification time. */
struct FolderStamp
{
    std::string path; // resolved
    juce::uint64 device = 0, inode = 0;
    juce::int64 modifiedNs = 0;
};

/** The files a listing found, with the stamps of every folder it read. */
struct FolderListing
{
    juce::File folder; // as the caller named it
    bool folderExisted = false;
    std::string resolvedFolder;
    juce::int64 listedAtNs = 0;
    juce::Array<juce::File> files;
    std::vector<FolderStamp> folders;
};

/** The regular files below folder (in its sub-folders too when recursive) whose names end
    with extension (ignoring letter case) and do not begin with '.', nor lie in a folder
    whose name does; names that are not UTF-8 text (in folders too) are not listed. Links are followed only where they resolve inside the resolved folder,
    and no folder is visited twice: a folder reached by its own path wins over a link to it.
    The files come back under the folder's path (as a load would name them), unsorted;
    empty when the folder does not exist. */
juce::Array<juce::File> findFilesInside (const juce::File& folder, const juce::String& extension, bool recursive);

/** findFilesInside, keeping the stamps of the folders it read. */
FolderListing listFilesInside (const juce::File& folder, const juce::String& extension, bool recursive);

/** True while no folder a listing read has changed since (no file added, removed or renamed
    in it, the folder not replaced or moved). A folder changed so shortly before the listing
    that a later change might keep its time stamp counts as changed, so a listing is never
    trusted past a change it could have missed. */
bool isListingCurrent (const FolderListing&);

/** The size and modification time (nanoseconds) of a file, from one look at it; false (size
    -1) when it cannot be read. */
bool fileSizeAndTime (const juce::File& file, juce::int64& size, juce::int64& modifiedNs);

/** True for a ZIP entry name (already '/'-separated) that may be unpacked below a folder:
    at least two segments, none empty, none beginning with '.' or '~', each one a legal
    file name that the legal-file-name rule leaves unchanged. */
bool isSafeArchiveEntryPath (const juce::String& entryPath);

/** How much resolving the guard has done: folders resolved as roots, links resolved,
    and files checked (one per listed file, one per resolveInside call). */
struct PathGuardCounters
{
    std::atomic<int> rootResolutions { 0 }, linkResolutions { 0 }, filesChecked { 0 };

    void reset() noexcept
    {
        rootResolutions = 0;
        linkResolutions = 0;
        filesChecked = 0;
    }
};

PathGuardCounters& pathGuardCounters() noexcept;

} // namespace vesk
