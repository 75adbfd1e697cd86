#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <complex>

namespace vesk
{

/** A real-only FFT of 2^Order points with the in-place data layout, scaling and call names of
    juce::dsp::FFT's real-only transforms, computed through an out-of-place complex FFT of half the size.

    Why: the FFTW plans behind juce::dsp::FFT's real-only transforms work in place, and FFTW allocates
    (and frees) a work buffer on every call of such a plan. Its out-of-place complex plans do not, so
    this class never allocates after construction and may run on the audio thread.

    Forward: x[2n] + i x[2n+1] is transformed at half size into Z; the even and odd halves
    E[k] = (Z[k] + conj Z[M-k]) / 2 and O[k] = (Z[k] - conj Z[M-k]) / 2i give X[k] = E[k] + W^k O[k]
    with W = exp (-2 pi i / N), M = N / 2. Inverse: the same relations backwards, and the half-size
    inverse (scaled by 1/M) yields the even and odd samples, which is the 1/N-scaled real inverse. */
template <int Order>
class RealFft
{
public:
    static constexpr int size = 1 << Order;
    static constexpr int half = size / 2;

    RealFft()
    {
        for (int k = 0; k <= half; ++k)
        {
            const double angle = -2.0 * juce::MathConstants<double>::pi * (double) k / (double) size;
            twiddle[(size_t) k] = { (float) std::cos (angle), (float) std::sin (angle) };
        }
    }

    /** data holds 2 x size floats, the input in the first size of them. Afterwards it holds the bins
        0 .. size/2 as interleaved complex values, unscaled, and unless ignoreNegativeFreqs also the
        mirrored bins above them. */
    void performRealOnlyForwardTransform (float* data, bool ignoreNegativeFreqs = false) noexcept
    {
        for (int n = 0; n < half; ++n)
            packed[(size_t) n] = { data[2 * n], data[2 * n + 1] };

        halfFft.perform (packed.data(), spectrum.data(), false);

        auto* out = reinterpret_cast<std::complex<float>*> (data);
        const auto z0 = spectrum[0];

        for (int k = 1; k < half; ++k)
        {
            const auto a = spectrum[(size_t) k];
            const auto b = std::conj (spectrum[(size_t) (half - k)]);
            const auto even = 0.5f * (a + b);
            const auto odd = std::complex<float> (0.0f, -0.5f) * (a - b);
            out[k] = even + twiddle[(size_t) k] * odd;
        }

        out[0] = { z0.real() + z0.imag(), 0.0f };
        out[half] = { z0.real() - z0.imag(), 0.0f };

        if (! ignoreNegativeFreqs)
            for (int k = half + 1; k < size; ++k)
                out[k] = std::conj (out[size - k]);
    }

    /** data holds the bins 0 .. size/2 as interleaved complex values (the imaginary parts of bins 0
        and size/2 are ignored); afterwards its first size floats hold the real signal, scaled by 1/size. */
    void performRealOnlyInverseTransform (float* data) noexcept
    {
        const auto* in = reinterpret_cast<const std::complex<float>*> (data);
        const float x0 = in[0].real();
        const float xm = in[half].real();
        spectrum[0] = { 0.5f * (x0 + xm), 0.5f * (x0 - xm) };

        for (int k = 1; k < half; ++k)
        {
            const auto a = in[k];
            const auto b = std::conj (in[half - k]);
            const auto even = 0.5f * (a + b);
            const auto odd = 0.5f * (a - b) * std::conj (twiddle[(size_t) k]);
            spectrum[(size_t) k] = even + std::complex<float> (0.0f, 1.0f) * odd;
        }

        halfFft.perform (spectrum.data(), packed.data(), true);

        for (int n = 0; n < half; ++n)
        {
            data[2 * n] = packed[(size_t) n].real();
            data[2 * n + 1] = packed[(size_t) n].imag();
        }
    }

private:
    juce::dsp::FFT halfFft { Order - 1 };
    std::array<std::complex<float>, (size_t) half> packed {}, spectrum {};
    std::array<std::complex<float>, (size_t) half + 1> twiddle {};
};

} // namespace vesk
