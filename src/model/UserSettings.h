#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{

/** The value stored under key in "ui.settings" (first line that begins with key + "=",
    letter case ignored), trimmed; empty when there is none or the file is unreadable. */
juce::String readUiSetting (const juce::String& key);

/** Stores value under key: every matching line is replaced (or one is appended), blank
    lines are dropped, and the file is replaced whole. False when nothing was written;
    the previous file then stays as it was. A file that exists but cannot be read whole
    (or could not earlier in this process) is never written. Any thread: writes are made one after
    another. */
bool writeUiSetting (const juce::String& key, const juce::String& value);

/** The stored skin id 0..4, or -1 when none is usable. */
int loadSkinIndex();
/** Stores a skin id 0..4; other ids are ignored. */
void saveSkinIndex (int id);

/** The stored default author. */
juce::String getDefaultAuthor();
/** Stores the name without line breaks, trimmed, at most 64 characters; writes nothing
    when that equals the stored value. */
void setDefaultAuthor (const juce::String& name);

} // namespace vesk
