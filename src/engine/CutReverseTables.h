#pragma once

namespace vesk
{

/** Low/high cut weight of every bin (fftSize/2 + 1 entries): the squared first-order high-pass at lowHz
    times the squared first-order low-pass at highHz; a cut at 20.5 Hz or below / 19990 Hz or above is off. */
void buildCutWeights (float* out, int fftSize, double sampleRate, float lowHz, float highHz) noexcept;

/** Reverse split weight of every bin (fftSize/2 + 1 entries): a raised-cosine rise from splitHz over
    max(3 bins, 0.7 splitHz). side 0 lets the reverse act above the split, side 1 below it. */
void buildReverseSplitTable (float* out, int fftSize, double sampleRate, float splitHz, int side) noexcept;

} // namespace vesk
