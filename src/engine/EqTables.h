#pragma once

#include <complex>

namespace vesk
{

class ComplexFft;

/** Per-bin output-EQ response of an engine with fftSize points at sampleRate: fftSize/2 + 1 complex values.
    Each bin gets the cascade magnitude averaged across its width, floored at 1e-4. Linear mode stores the
    magnitude with zero phase; Natural mode derives the minimum phase that belongs to it through the real
    cepstrum, using fft (a transform of fftSize points) and two work buffers of fftSize complex values each. */
void buildEqResponseTable (std::complex<float>* out, int fftSize, double sampleRate, const float freqs[3], const float gains[3], const int types[3], const float slopes[3], bool linear, const ComplexFft& fft, std::complex<float>* scratchA, std::complex<float>* scratchB) noexcept;

/** Whether the three bands do nothing: buildEqResponseTable would then give 1 + 0j in every bin. */
bool isFlatEqResponse (const float freqs[3], const float gains[3], const int types[3], const float slopes[3]) noexcept;

/** Dynamic-EQ band weights: three tables of fftSize/2 + 1 floats, band 1 first. A Bell or Shelf band with a
    dynamic gain gets its shape measured at +12 dB and normalised to 0..1; any other band gets zeros. */
void buildDynamicEqWeights (float* out, int fftSize, double sampleRate, const int types[3], const float freqs[3], const float slopes[3], const float dynsDb[3]) noexcept;

} // namespace vesk
