/*
 * Fills lookup tables for a frequency-domain stereo stage, each with fftSize/2 + 1 bins from DC to
 * Nyquist. The mode table holds a unit-magnitude complex response per bin for the left side and
 * for the right side. The band table holds one real weight per bin. Both are written in a single
 * pass, and the caller must size out for four floats per bin or one float per bin.
 */
#include "StereoTables.h"

#include "DspHelpers.h"
#include "MathConstants.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>

namespace vesk
{

namespace
{

// Response at angular frequency w of four first-order allpass sections (c + e^-jw) / (1 + c e^-jw)
// in series, where num and den are those terms written out. At w = 0 each section gives (c + 1) /
// (1 + c) = 1, so DC stays at 1 + 0j.
std::complex<float> allpassChain (const float (&coefs)[4], float w) noexcept
{
    const float cw = std::cos (w);
    const float sw = std::sin (w);
    std::complex<float> p (1.0f, 0.0f);

    for (const float c : coefs)
    {
        const std::complex<float> num (c + cw, -sw);
        const std::complex<float> den (1.0f + c * cw, -c * sw);
        // Divides by den as num * conj(den) / |den|^2, clamping |den|^2 so that a vanishing
        // denominator cannot produce an infinity.
        p = p * num * std::conj (den) / std::max (std::norm (den), 1.0e-12f);
    }

    // Rescales the product to magnitude 1, which removes rounding drift built up over the four
    // sections. A near-zero product is returned unchanged.
    const float m = std::abs (p);
    return m > 1.0e-9f ? p / m : p;
}

float binFrequency (int k, int fftSize, double sampleRate) noexcept
{
    return (float) ((double) k * sampleRate / (double) fftSize);
}
} // namespace

void buildStereoModeTable (float* out, int fftSize, int mode) noexcept
{
    const int half = fftSize / 2;

    if (mode == static_cast<int> (StereoMode::allpass))
    {
        // Left and right use different coefficients, so the two sides get different phase curves.
        static constexpr float left[4] { 0.6f, -0.5f, 0.4f, -0.3f };
        static constexpr float right[4] { -0.55f, 0.5f, -0.4f, 0.45f };

        for (int k = 0; k <= half; ++k)
        {
            // w runs from 0 at bin 0 to pi at bin half, so the chain is sampled from DC to Nyquist
            // whatever fftSize is.
            const float w = piF * (float) k / (float) half;
            const auto l = allpassChain (left, w);
            const auto r = allpassChain (right, w);
            out[4 * k] = l.real();
            out[4 * k + 1] = l.imag();
            out[4 * k + 2] = r.real();
            out[4 * k + 3] = r.imag();
        }

        return;
    }

    if (mode == static_cast<int> (StereoMode::cosine))
    {
        for (int k = 0; k <= half; ++k)
        {
            // The phase stays within ±1.4 rad and repeats every 37 bins on the left and every 53
            // on the right, so the two sides drift in and out of step. For example, k = 0 gives
            // phi = 1.4 on both sides.
            const float phiL = 1.4f * std::cos (2.0f * piF * (float) k / 37.0f);
            const float phiR = 1.4f * std::cos (2.0f * piF * (float) k / 53.0f);
            out[4 * k] = std::cos (phiL);
            out[4 * k + 1] = std::sin (phiL);
            out[4 * k + 2] = std::cos (phiR);
            out[4 * k + 3] = std::sin (phiR);
        }

        return;
    }

    // Any other mode value lands here: each side's phase is a sum of six sines over t, which runs
    // from 0 at DC to 1 at Nyquist. Each side takes its amplitudes, frequencies, phases and gain
    // from its own randomCurveParams call.
    float aL[6], fL[6], pL[6], aR[6], fR[6], pR[6];
    const float gL = randomCurveParams (1592594996u, 1.0f, aL, fL, pL);
    const float gR = randomCurveParams (3007250449u, 1.5f, aR, fR, pR);

    for (int k = 0; k <= half; ++k)
    {
        const float t = (float) k / (float) half;
        float phiL = 0.0f, phiR = 0.0f;

        for (int i = 0; i < 6; ++i)
        {
            phiL += aL[i] * std::sin (2.0f * piF * fL[i] * t + pL[i]);
            phiR += aR[i] * std::sin (2.0f * piF * fR[i] * t + pR[i]);
        }

        phiL *= gL;
        phiR *= gR;
        // Taking cos and sin of a phase keeps every bin at magnitude 1, as in the other modes.
        out[4 * k] = std::cos (phiL);
        out[4 * k + 1] = std::sin (phiL);
        out[4 * k + 2] = std::cos (phiR);
        out[4 * k + 3] = std::sin (phiR);
    }
}

void buildStereoBandTable (float* out, int fftSize, double sampleRate, float monoHz, float shufflerAmount) noexcept
{
    // The transition is at least three bins wide. For example, at 48 kHz with fftSize 2048, three
    // bins are 70.3 Hz; with monoHz 120 that gives max(70.3, 84) = 84, so top = 204 Hz.
    const float width = std::max (3.0f * (float) sampleRate / (float) fftSize, 0.7f * monoHz);
    const float top = monoHz + width;
    // The clamp keeps e finite if the width comes out as zero.
    const float e = 1.0f / std::max (top - monoHz, 1.0e-6f);
    const float lo = std::log (100.0f);
    const float hi = std::log (3500.0f);

    for (int k = 0; k <= fftSize / 2; ++k)
    {
        const float f = binFrequency (k, fftSize, sampleRate);

        float r = 1.0f;

        if (monoHz > 0.0f)
            r = f <= monoHz ? 0.0f : (f >= top ? 1.0f : 0.5f - 0.5f * std::cos ((f - monoHz) * piF * e));

        float s = 1.0f;

        // An amount of 1e-4 or less counts as off and leaves s at 1.
        if (shufflerAmount > 1.0e-4f)
        {
            // u falls from 1 at 100 Hz to 0 at 3500 Hz as a half cosine over log frequency, so it
            // reaches 0.5 near 592 Hz, the geometric mean of the two ends.
            const float u = f <= 100.0f ? 1.0f
                                        : (f >= 3500.0f ? 0.0f : 0.5f + 0.5f * std::cos (piF * (std::log (f) - lo) / (hi - lo)));
            s = 1.0f + shufflerAmount * u;
        }

        out[k] = s * r;
    }
}

} // namespace vesk
