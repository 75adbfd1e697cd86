#pragma once

#include "processor/LibraryServices.h"

#include <juce_core/juce_core.h>

namespace vesk
{

/** What a browse-list key names: a factory program by index, a user preset by path, or
    nothing usable. */
struct BrowseKey
{
    enum class Kind
    {
        Invalid,
        Factory,
        User
    };

    Kind kind = Kind::Invalid;
    int factoryIndex = -1;
    juce::String userPath;
};

/** "F:" + a non-empty run of decimal digits below numPrograms, or "U:" + a non-empty path.
    Anything else ("F:", "F:abc", "F:-1", "F:999", other prefixes) is Invalid. */
BrowseKey parseBrowseKey (const juce::String& key, int numPrograms);

/** The stepping rule over n entries: from position current (or -1 when the current entry is
    not in the list) one step in direction (+1 or -1), wrapping at both ends. A missing current
    entry goes to the first entry forwards and to the last backwards. -1 when n is 0. */
int steppedPosition (int current, int n, int direction);

/** Control characters, 127, 133, U+2028 and U+2029 become spaces; then trimmed. */
juce::String cleanDisplayText (const juce::String& text);

/** The name the preset list and the preset button show: a factory program's name, or the file
    name of a user preset's relative path (the part after its last '/'), cleaned as
    cleanDisplayText does. */
juce::String presetDisplayName (bool isUser, const juce::String& name);

/** "Preset - click to browse." for an empty name, else "Preset - <category>/<name>. Click to browse." */
juce::String presetNameTooltip (const juce::String& name, const juce::String& category);

} // namespace vesk

namespace vesk
{
class PresetLibraryCache;

/** The previous/next preset arrows (direction -1 or +1). With a browse list from the preset
    browser, steps through it (an entry that fails to load, or a malformed one, clears the
    list; when the library changed on disk since the browser made the list, it is made again
    for the same side row first); without one, steps through the current factory category
    or user preset folder as the library is on disk now. True when a preset was loaded. */
bool stepPreset (vesk::LibraryServices&, PresetLibraryCache&, int direction);

/** The save panel's follow-up for presets: the author cleaned and made the default (stored in
    the background when it changed), then the preset saved with it. Returns the saved name, empty when nothing was saved (also for an
    empty name, which is how CANCEL arrives; failureReason then says why a save failed). */
juce::String savePresetWithAuthor (vesk::LibraryServices&, const juce::String& name, const juce::String& author, juce::String* failureReason = nullptr);
} // namespace vesk
