#pragma once

namespace vesk
{

/** The twelve note names, "C" to "B". */
const char* noteName (int pitchClass) noexcept;

/** The fifteen scale names in the "scale" parameter's order; the index is clamped to 0..14. */
const char* scaleDisplayName (int index) noexcept;

/** The two writes of a key-source click, "keyAuto" first: MANUAL -> AUTO -> MIDI -> MANUAL. */
struct KeySourceWrites
{
    bool keyAuto = false;
    bool keyMidi = false;
};

KeySourceWrites nextKeySource (bool keyAutoOn, bool keyMidiOn) noexcept;

} // namespace vesk
