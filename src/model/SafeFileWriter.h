#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vesk
{

/** Size limits of the files the libraries read; a larger file counts as unreadable. */
constexpr size_t maxPresetFileBytes = 4u * 1024u * 1024u;
constexpr size_t maxLibraryFileBytes = 1024u * 1024u; // stories, shapes, ui.settings, favourites
constexpr size_t maxArchiveEntryBytes = 1024u * 1024u;

/** Writes the bytes into a hidden temporary file beside target, checks that every byte
    reached the disk, and only then moves it over target. On any failure the temporary
    file is removed, target is left exactly as it was and false is returned. The parent
    folder must exist already. */
bool writeFileAtomically (const juce::File& target, const void* data, size_t numBytes);

/** Writes text as UTF-8 without byte-order mark through writeFileAtomically; only a text
    that itself starts with U+FEFF gets a mark, so that reading it back keeps that character. */
bool writeTextFileAtomically (const juce::File& target, const juce::String& text);

/** Turns every LF (and every CRLF or lone CR) into CRLF. */
juce::String withCrLfLineEnds (const juce::String& text);

/** Reads a whole regular file of at most maxBytes bytes. False (and out emptied) when it
    is missing, not a file, unreadable or larger than maxBytes. */
bool readFileCapped (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out);

/** As readFileCapped, decoded as text (UTF-8; a byte-order mark is honoured and dropped;
    bytes that are not UTF-8 are read as Windows-1252). */
bool readTextFileCapped (const juce::File& file, size_t maxBytes, juce::String& out);

/** The text with every byte that does not start a complete UTF-8 sequence replaced by
    U+FFFD. JUCE's string and XML functions step over such bytes past the end of the text. */
juce::String withValidUtf8 (const juce::String& text);

/** Splits text into lines at LF, CRLF or a lone CR. */
juce::StringArray splitLines (const juce::String& text);

} // namespace vesk
