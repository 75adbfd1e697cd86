#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{

/** True when a '/'-separated relative path that came from outside (a caller, a file,
    the host's state) may be used below a library folder: not empty, no '\', no leading
    '/' or '~', and no segment that is empty, is ".." or begins with '.'. */
bool isSafeRelativePath (const juce::String& relativePath);

/** The file for relativePath + extension below folder, or an invalid File (empty path)
    when the path is not safe or would resolve outside the folder. Callers treat an
    invalid result as a missing file. */
juce::File resolveInside (const juce::File& folder, const juce::String& relativePath, const juce::String& extension);

/** True for a ZIP entry name (already '/'-separated) that may be unpacked below a folder:
    at least two segments, none empty, none beginning with '.' or '~', each one a legal
    file name that the legal-file-name rule leaves unchanged. */
bool isSafeArchiveEntryPath (const juce::String& entryPath);

} // namespace vesk
