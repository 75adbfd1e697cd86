#pragma once

namespace vesk::display
{

/** The engine's response and scale arithmetic as the user interface draws it. The engine owns the
    arithmetic; these call it, so a view shows what the engines do without including them. */

/** True for the output EQ's two cut types, whose response ignores the band gain. */
bool isCutType (int type) noexcept;

/** True for Bell, Low Shelf and High Shelf. */
bool isBellOrShelfType (int type) noexcept;

/** The magnitude of the output EQ's three bands in cascade at count frequencies, each averaged over
    widthHz as the engine's own is (one point when widthHz <= 0). bands[b] holds band b's
    { frequency Hz, gain dB, type, slope }. */
void eqCascadeMagnitudes (const float bands[3][4], const double* freqsHz, double* magnitudes, int count, double widthHz) noexcept;

/** True when the interval (0..11 semitones above the root) is a degree of the scale (the "scale"
    choices, 0 Minor .. 14 Chromatic); false for any other scale. */
bool isScaleDegree (int scale, int interval) noexcept;

/** Upper edge of the reverse split's transition: split + max(3 bins, 0.7 split). */
float reverseSplitUpperEdge (float splitHz, double sampleRate, int fftSize) noexcept;

/** Reverse share above the split at f: 0 up to splitHz, 1 from upperHz, a raised cosine between. */
float reverseSplitWeight (float f, float splitHz, float upperHz) noexcept;

} // namespace vesk::display
