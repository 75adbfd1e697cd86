#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{

/** True when a '/'-separated relative path that came from outside (a caller, a file,
    the host's state) may be used below a library folder: not empty, no '\', no leading
    '/' or '~', and no segment that is empty, is ".." or begins with '.'. */
bool isSafeRelativePath (const juce::String& relativePath);

/** The file for relativePath + extension below folder, or an invalid File (empty path)
    when the path is not safe or would lie outside the folder. Links are resolved: the
    folder's own (it may itself be a link), then those of the file and of the folder that
    holds it, and both must lie inside the resolved folder, so a link cannot take a read,
    write or delete out of it. Callers treat an invalid result as a missing file. */
juce::File resolveInside (const juce::File& folder, const juce::String& relativePath, const juce::String& extension);

/** The regular files below folder (in its sub-folders too when recursive) whose names end
    with extension (letter case included) and do not begin with '.', nor lie in a folder
    whose name does. Links are followed only where they resolve inside the resolved folder,
    and no folder is visited twice: a folder reached by its own path wins over a link to it.
    The files come back under the folder's path (as a load would name them), unsorted;
    empty when the folder does not exist. */
juce::Array<juce::File> findFilesInside (const juce::File& folder, const juce::String& extension, bool recursive);

/** True for a ZIP entry name (already '/'-separated) that may be unpacked below a folder:
    at least two segments, none empty, none beginning with '.' or '~', each one a legal
    file name that the legal-file-name rule leaves unchanged. */
bool isSafeArchiveEntryPath (const juce::String& entryPath);

} // namespace vesk
