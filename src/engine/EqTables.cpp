/*
 * Builds the per-bin tables for the three-band output EQ: a complex response table (magnitude
 * only, or magnitude with minimum phase), a check for a flat EQ, and per-band weight tables for
 * the dynamic EQ. Each band is prepared once as an EqBandShape and then evaluated at every bin
 * frequency, bins 0 to fftSize/2.
 */
#include "EqTables.h"

#include "EqResponse.h"
#include "RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace vesk
{

void buildEqResponseTable (std::complex<float>* out, int fftSize, double sampleRate, const float freqs[3], const float gains[3], const int types[3], const float slopes[3], bool linear, const ComplexFft& fft, std::complex<float>* scratchA, std::complex<float>* scratchB) noexcept
{
    const int half = fftSize / 2;
    const double binWidth = sampleRate / fftSize;
    const EqBandShape bands[3] = { { types[0], (double) gains[0], (double) freqs[0], (double) slopes[0] },
                                   { types[1], (double) gains[1], (double) freqs[1], (double) slopes[1] },
                                   { types[2], (double) gains[2], (double) freqs[2], (double) slopes[2] } };

    for (int k = 0; k <= half; ++k)
    {
        // The 1e-4 floor keeps the later log finite, so a deep cut gives about -80 dB instead of
        // minus infinity.
        const double m = std::max (eqCascadeMagnitude (bands, k * binWidth, binWidth), 1.0e-4);
        out[k] = { (float) m, 0.0f };
    }

    // Linear mode, or a transform of the wrong size, keeps the magnitude table with zero phase.
    if (linear || fft.getSize() != fftSize)
        return;

    // Even extension of the log magnitude, then its real cepstrum.
    for (int k = 0; k <= half; ++k)
        scratchA[k] = { std::log (out[k].real()), 0.0f };

    // Mirroring bins 1 to half - 1 into fftSize - k makes the log spectrum even, so its cepstrum
    // is real and symmetric.
    for (int k = 1; k < half; ++k)
        scratchA[fftSize - k] = scratchA[k];

    fft.perform (scratchA, scratchB, true);

    // Fold the anti-causal half onto the causal one: the cepstrum of the minimum-phase response.
    for (int n = 1; n < half; ++n)
        scratchB[n] *= 2.0f;

    for (int n = half + 1; n < fftSize; ++n)
        scratchB[n] = { 0.0f, 0.0f };

    fft.perform (scratchB, scratchA, false);

    for (int k = 0; k <= half; ++k)
    {
        // The real part of the transformed folded cepstrum is the log magnitude, and its imaginary
        // part is the matching phase in radians.
        const float mag = std::exp (scratchA[k].real());
        const float phase = scratchA[k].imag();
        out[k] = { mag * std::cos (phase), mag * std::sin (phase) };
    }
}

bool isFlatEqResponse (const float freqs[3], const float gains[3], const int types[3], const float slopes[3]) noexcept
{
    for (int b = 0; b < 3; ++b)
        if (! EqBandShape (types[b], (double) gains[b], (double) freqs[b], (double) slopes[b]).isIdentity())
            return false;

    return true;
}

void buildDynamicEqWeights (float* out, int fftSize, double sampleRate, const int types[3], const float freqs[3], const float slopes[3], const float dynsDb[3]) noexcept
{
    const int numBins = fftSize / 2 + 1;
    const double binWidth = sampleRate / fftSize;

    for (int b = 0; b < 3; ++b)
    {
        float* weights = out + b * numBins;
        const bool shaped = types[b] == static_cast<int> (EqBandType::bell)
                            || types[b] == static_cast<int> (EqBandType::lowShelf)
                            || types[b] == static_cast<int> (EqBandType::highShelf);

        // Writing the test as a negation also zeroes the band when its dynamic gain is NaN.
        if (! shaped || ! (std::abs (dynsDb[b]) > 0.001f))
        {
            std::fill (weights, weights + numBins, 0.0f);
            continue;
        }

        const EqBandShape shape (types[b], 12.0, (double) freqs[b], (double) slopes[b]);

        for (int k = 0; k < numBins; ++k)
        {
            const auto h = shape.at (k * binWidth);
            const double db = 20.0 * std::log10 (std::max (std::abs (h), 1.0e-9));
            // Dividing by the 12 dB measuring gain maps the band's own boost to 0..1. A bin at the
            // centre of a Bell reaches 12 dB and gets 1, a bin boosted 6 dB gets 0.5, and cuts
            // clamp to 0.
            weights[k] = (float) std::clamp (db / 12.0, 0.0, 1.0);
        }
    }
}

} // namespace vesk
