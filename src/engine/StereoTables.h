#pragma once

namespace vesk
{

/** Stereo mode values of the "stereomode" choice that carry a table (0 "Classic" has none). */
enum class StereoMode : int
{
    classic = 0,
    velvet = 1,
    allpass = 2,
    cosine = 3
};

/** Stereo mode responses of an engine with fftSize points: four floats per bin (left re, left im,
    right re, right im), fftSize/2 + 1 bins, every response of magnitude 1. Mode 2 Allpass, 3 Cosine,
    any other value Velvet. */
void buildStereoModeTable (float* out, int fftSize, int mode) noexcept;

/** Stereo band weight per bin (fftSize/2 + 1 values): the Mono Maker's raised-cosine rise from 0 at monoHz
    (off when monoHz <= 0) times the Shuffler's boost of up to 1 + amount below 100 Hz, fading out at 3500 Hz. */
void buildStereoBandTable (float* out, int fftSize, double sampleRate, float monoHz, float shufflerAmount) noexcept;

} // namespace vesk
