#pragma once

#include "processor/ParameterServices.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

namespace vesk
{

/** The width in design units of a line one device pixel wide at this physical pixel scale
    (raised to at least 0.5): max (1, round (s)) / s. */
float hairlineWidth (float physicalScale) noexcept;

/** The engine status under the top bar: "BYPASSED", else the FFT size ("2048", "1024", "512",
    "MULTI" for the raw "fftSize" 0..3), " · ", the latency in milliseconds as %g writes it, and
    " MS". A sample rate of 0 or below counts as 44100 Hz. */
juce::String engineStatusText (bool bypassed, float fftSizeRaw, int latencySamples, double sampleRate);

/** A meter's peak-hold read-out: hold 0..1 maps to -48..6 dB; "-inf" at -47.5 dB or below, else
    one decimal. */
juce::String meterCaptionText (float hold);

/** The STEREO section's status: the stereo mode's text in upper case, "<" and the mono-below
    frequency's number, "GRD" and "TR", each only when its parameter is on (not 0), joined by " · ".
    Missing parameters are left out. */
juce::String stereoStatusText (const ParameterServices&);

/** The filled part of the gain-reduction bar in r: full height at 12 dB, at least 2 units tall,
    growing down from the top; empty in CLIP mode or at 0.05 dB or less. */
juce::Rectangle<float> gainReductionBar (juce::Rectangle<float> r, bool limiterOn, float reductionDb) noexcept;

/** The y of a gain-reduction tick or marker at this many dB in r (12 dB at the bottom). */
float gainReductionY (juce::Rectangle<float> r, float db) noexcept;

/** Sharpens a single-channel image in place against a [1 2 1] x [1 2 1] blur; any other image, or
    one smaller than 3 x 3, is left alone. */
void unsharpMask (juce::Image&, float amount);

/** The seed of the film grain. */
constexpr juce::int64 grainSeed = 1592639215;

/** The film grain of width x height pixels: per pixel, in rows, d = nextFloat - nextFloat of a
    generator seeded with grainSeed; white for d >= 0, black below, alpha |d| * 0.06 * 255. The same
    on every run. */
juce::Image buildGrain (int width, int height);

/** The text of a section's help card, empty for a title without one. */
juce::String helpTextFor (const juce::String& sectionTitle);

/** A help card centred in area: at most 170 wide (area width - 8 for narrower areas), 44 tall. */
juce::Rectangle<int> helpCardBounds (juce::Rectangle<int> area) noexcept;

} // namespace vesk
