#pragma once

#include "platform/FileRead.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vesk
{

/** Size limits of the files the libraries read; a larger file counts as unreadable. */
constexpr size_t maxPresetFileBytes = 4u * 1024u * 1024u;
constexpr size_t maxLibraryFileBytes = 1024u * 1024u; // stories, shapes, ui.settings
constexpr size_t maxFavouritesFileBytes = 32u * 1024u * 1024u; // a million long keys
constexpr size_t maxArchiveEntryBytes = 1024u * 1024u;

/** What a replace does with a symbolic link at the target's path. */
enum class LinkAtTarget
{
    /** The path itself is replaced: a link there becomes a plain file. */
    replaceIt,
    /** The link is followed (through every link after it) and the regular file it leads to is
        replaced, in that file's own folder; a link that leads to anything else (a folder, a named
        pipe, nothing) is refused (linkedFileProblem). For the files a user may keep elsewhere and
        link in (ui.settings, favourites.txt, the application's settings). */
    followIt
};

/** Writes the bytes into a hidden temporary file beside target, checks that every byte
    reached the disk, and only then moves it over target. A file replaced keeps its permission
    bits (a private file stays private; the temporary file is readable by its owner alone until
    then); a new file gets the framework's. On any failure the temporary file is removed, target
    is left exactly as it was and false is returned; failureReason (when given) then says why, in
    lower case ("permission denied"). The parent folder must exist already. Temporary files of
    target that an earlier write left behind (a process killed during a save) are removed first
    once they are older than staleTemporaryFileSeconds (removeStaleTemporaryFiles); when a link
    is followed, those beside the link and those beside the file it leads to. */
bool writeFileAtomically (const juce::File& target, const void* data, size_t numBytes, juce::String* failureReason = nullptr, LinkAtTarget links = LinkAtTarget::replaceIt);

/** Empty when file is no symbolic link, or a link that leads (through every link after it) to a
    regular file; otherwise what it leads to, as the end of a sentence whose subject is the file:
    "a link to a folder, not to a file", "a link to something that is not a file", "a link to
    nothing that exists", "a link that leads round in a circle". */
juce::String linkedFileProblem (const juce::File& file);

/** A temporary file of a write that has not been touched for this long is left over from a
    write that never finished. */
constexpr int staleTemporaryFileSeconds = 60;

/** True when name is exactly the name of a hidden temporary file that a write of target makes:
    "." + target's name without its extension + "_temp" + 1 to 8 lower-case hex digits (and the
    number the framework appends when that name was taken) + target's extension. */
bool isTemporaryFileNameOf (const juce::File& target, const juce::String& name);

/** Removes the temporary files of target left in its folder (isTemporaryFileNameOf) that are
    regular files, not links, unchanged for staleTemporaryFileSeconds; nothing else is touched.
    Returns how many were removed. */
int removeStaleTemporaryFiles (const juce::File& target);

/** Writes text as UTF-8 without byte-order mark through writeFileAtomically; only a text
    that itself starts with U+FEFF gets a mark, so that reading it back keeps that character. */
bool writeTextFileAtomically (const juce::File& target, const juce::String& text, juce::String* failureReason = nullptr, LinkAtTarget links = LinkAtTarget::replaceIt);

/** The longest file name, in UTF-8 bytes, that the file systems take. */
constexpr int maxFileNameBytes = 255;

/** The longest name (UTF-8 bytes, without extension) a library file can be saved under:
    the hidden temporary file written beside it is "." + name + "_temp" + up to 8 hex
    digits + extension, and that must stay within maxFileNameBytes. */
int maxSavedNameBytes (const juce::String& extension);

/** "Could not write "<file name>": <reason>", the one line a failed save shows. */
juce::String couldNotWriteMessage (const juce::String& fileName, const juce::String& reason);

/** A system error text as a reason: first letter in lower case, no final full stop. */
juce::String reasonText (const juce::String& errorText);

/** Turns every LF (and every CRLF or lone CR) into CRLF. */
juce::String withCrLfLineEnds (const juce::String& text);

/** The capped readers of regular files (platform/FileRead.h). */
using platform::FileReadResult;
using platform::readFileHead;
using platform::readWholeFile;
using platform::textFromFileBytes;

/** readWholeFile; false (and out emptied) when the file is missing or unreadable. */
bool readFileCapped (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out);

/** As readFileCapped, decoded as text (textFromFileBytes). */
bool readTextFileCapped (const juce::File& file, size_t maxBytes, juce::String& out);

/** For the small files that are read, changed and written back whole (ui.settings,
    favourites.txt; TextFileLines.h): reads the bytes like readFileCapped. A missing file reads
    as no bytes. A file that exists but cannot be read whole gives false (data empty) and is
    remembered for the rest of the process (mayRewriteFile): writing back what was read would
    replace what the user had. A file that other writers kept replacing while it was opened
    (FileReadResult::changing) gives false too, but is not remembered. */
bool readRewritableFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data);

/** False once a read through readRewritableFile of this file has failed in this process;
    the writers of those files then write nothing to it for the rest of the session. */
bool mayRewriteFile (const juce::File& file);

/** Forgets the files remembered by readRewritableFile (tests and fuzzers, which reuse one
    path for many files). */
void forgetUnreadableFiles();

/** Splits text into lines at LF, CRLF or a lone CR. */
juce::StringArray splitLines (const juce::String& text);

} // namespace vesk
