#pragma once

#include <array>
#include <cstdint>

namespace vesk
{

/** One scale: its degrees in semitones above the root, ascending. */
struct ScaleDegrees
{
    int count = 0;
    std::array<int, 12> semitones {};
};

/** The 15 scales in the order of the "scale" choices (0 Minor .. 14 Chromatic). */
const std::array<ScaleDegrees, 15>& scaleIntervals();

/** Key-lock target of every bin (k itself or a bin 1..fftSize/2) for a key root, scale and reach in semitones.
    binPitchClass holds -1 for bins that are never retuned. Writes fftSize/2 + 1 entries. */
void buildScaleMapTable (int32_t* out, int fftSize, double sampleRate, const int32_t* binPitchClass, int root, int scale, double reach) noexcept;

/** Play-the-tail target of every bin: -1, or target bin | (pitch class << 16) of the nearest held note
    within two semitones. Bit c of mask is set when pitch class c is held. Writes fftSize/2 + 1 entries. */
void buildNoteMapTable (int32_t* out, int fftSize, double sampleRate, const int32_t* binPitchClass, int mask) noexcept;

/** Pitch class of bin k as the engine maps it: -1 below 25 Hz. */
int32_t pitchClassOfBin (int k, int fftSize, double sampleRate) noexcept;

} // namespace vesk
