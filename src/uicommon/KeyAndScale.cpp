/*
 * Turns a pitch class into its note name and a scale index into its shown name, and steps the key
 * source round on each click.
 */
#include "KeyAndScale.h"

#include <juce_core/juce_core.h>

namespace vesk
{

const char* noteName (int pitchClass) noexcept
{
    static constexpr const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The second modulo folds negative pitch classes into range: -1 gives (-1 + 12) % 12 = 11,
    // "B".
    return names[((pitchClass % 12) + 12) % 12];
}

const char* scaleDisplayName (int index) noexcept
{
    static constexpr const char* names[] = { "Minor", "Major", "Harm Minor", "Dorian", "Phrygian", "Min Penta", "Maj Penta", "Mel Minor", "Mixolydian", "Lydian", "Blues", "Phryg Dom", "Locrian", "Whole Tone", "Chromatic" };
    return names[juce::jlimit (0, 14, index)];
}

KeySourceWrites nextKeySource (bool keyAutoOn, bool keyMidiOn) noexcept
{
    // MIDI is tested first, so both flags on counts as MIDI and returns to MANUAL.
    if (keyMidiOn)
        return { false, false }; // MIDI -> MANUAL
    if (keyAutoOn)
        return { false, true }; // AUTO -> MIDI
    return { true, false }; // MANUAL -> AUTO
}

} // namespace vesk
