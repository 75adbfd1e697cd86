#pragma once

#include "UserFileWrite.h"

#include <juce_core/juce_core.h>

namespace vesk
{

/** The value stored under key in "ui.settings" (first line that begins with key + "=",
    letter case ignored), trimmed; empty when there is none or the file is unreadable. */
juce::String readUiSetting (const juce::String& key);

/** Stores value under key: every matching line is replaced (or one is appended), blank
    lines are dropped, lines that are not UTF-8 text are kept as they are, and the file is
    replaced whole. False when nothing was written; the previous file then stays as it was and
    failureReason (when given) says why, in lower case. A file that exists but cannot be read whole
    (or could not earlier in this process) is never written, nor is a file that would grow past the
    read limit, nor a key and value that would not read back as given (a line break, bytes that are
    not UTF-8 text). Any thread; the read, change and replace hold the lock of the user's shared
    files (ScopedUserFilesLock), so that no thread or process writes back a file read before
    another's change. A "ui.settings" that is a link stays one: the file it leads to is replaced,
    and a link that leads to anything but a file is refused. May wait for that lock: not for the
    message thread. */
bool writeUiSetting (const juce::String& key, const juce::String& value, juce::String* failureReason = nullptr);

/** writeUiSetting, telling also a change saved without the lock other processes take
    (UserFileWrite::unlockedReason). */
UserFileWrite storeUiSetting (const juce::String& key, const juce::String& value);

/** The stored skin id 0..4, or -1 when none is usable. */
int loadSkinIndex();
/** Stores a skin id 0..4 (writeUiSetting); other ids are ignored. False when nothing was stored. */
bool saveSkinIndex (int id, juce::String* failureReason = nullptr);
/** saveSkinIndex, as storeUiSetting tells it. */
UserFileWrite storeSkinSetting (int id);

/** An author as presets carry it: without line breaks, trimmed, at most 64 characters. */
juce::String cleanedAuthorName (const juce::String& name);

/** The stored default author, cleaned as setDefaultAuthor stores it. */
juce::String getDefaultAuthor();
/** Stores the name without line breaks, trimmed, at most 64 characters; writes nothing
    when that equals the stored value. */
void setDefaultAuthor (const juce::String& name);

} // namespace vesk
