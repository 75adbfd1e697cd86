#pragma once

#include "WideVectors.h"

#include <juce_dsp/juce_dsp.h>

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <mutex>

namespace vesk
{

/** FFTW's planner (making and destroying plans) must never run on two threads at once. Every plan the
    engines make or destroy, their own and those inside their juce::dsp::FFT objects, goes through this lock. */
inline std::mutex& fftPlannerLock() noexcept
{
    static std::mutex lock;
    return lock;
}

/** A juce::dsp::FFT made and destroyed under fftPlannerLock(). */
class LockedFft
{
public:
    explicit LockedFft (int order)
    {
        const std::lock_guard<std::mutex> lock (fftPlannerLock());
        fft = std::make_unique<juce::dsp::FFT> (order);
    }

    ~LockedFft()
    {
        const std::lock_guard<std::mutex> lock (fftPlannerLock());
        fft.reset();
    }

    LockedFft (const LockedFft&) = delete;
    LockedFft& operator= (const LockedFft&) = delete;

    const juce::dsp::FFT& get() const noexcept { return *fft; }
    const juce::dsp::FFT& operator*() const noexcept { return *fft; }
    const juce::dsp::FFT* operator->() const noexcept { return fft.get(); }

private:
    std::unique_ptr<juce::dsp::FFT> fft;
};

/** A real-only FFT of 2^Order points with the in-place data layout, scaling and call names of
    juce::dsp::FFT's real-only transforms, computed through an out-of-place complex FFT of half the size.

    Why: the FFTW plans behind juce::dsp::FFT's real-only transforms work in place, and FFTW allocates
    (and frees) a work buffer on every call of such a plan. Its out-of-place complex plans do not, so
    this class never allocates after construction and may run on the audio thread. Its own plans work on
    aligned buffers of its own, so FFTW may use its SIMD code (juce::dsp::FFT plans for unaligned data).

    Forward: x[2n] + i x[2n+1] is transformed at half size into Z; the even and odd halves
    E[k] = (Z[k] + conj Z[M-k]) / 2 and O[k] = (Z[k] - conj Z[M-k]) / 2i give X[k] = E[k] + W^k O[k]
    with W = exp (-2 pi i / N), M = N / 2. Inverse: the same relations backwards, and the half-size
    inverse (scaled by 1/M) yields the even and odd samples, which is the 1/N-scaled real inverse.
    The complex products are written out in real arithmetic (the same operations std::complex performs
    for finite values), so the loops vectorise. */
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
            twiddleRe[(size_t) k] = (float) std::cos (angle);
            twiddleIm[(size_t) k] = (float) std::sin (angle);
        }

        const std::lock_guard<std::mutex> lock (fftPlannerLock());
        packed.reset (static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) size)));
        spectrum.reset (static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) size)));

        if (packed != nullptr && spectrum != nullptr)
        {
            std::fill (packed.get(), packed.get() + size, 0.0f);
            std::fill (spectrum.get(), spectrum.get() + size, 0.0f);
            auto* p = reinterpret_cast<fftwf_complex*> (packed.get());
            auto* s = reinterpret_cast<fftwf_complex*> (spectrum.get());
            forwardPlan = fftwf_plan_dft_1d (half, p, s, FFTW_FORWARD, FFTW_ESTIMATE);
            inversePlan = fftwf_plan_dft_1d (half, s, p, FFTW_BACKWARD, FFTW_ESTIMATE);
        }

        // Without both plans (FFTW could not make them) the transforms output silence.
        if (forwardPlan == nullptr || inversePlan == nullptr)
            destroyPlans();
    }

    ~RealFft()
    {
        const std::lock_guard<std::mutex> lock (fftPlannerLock());
        destroyPlans();
    }

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    /** data holds 2 x size floats, the input in the first size of them. Afterwards it holds the bins
        0 .. size/2 as interleaved complex values, unscaled, and unless ignoreNegativeFreqs also the
        mirrored bins above them. */
    VESK_WIDE_CLONES
    void performRealOnlyForwardTransform (float* data, bool ignoreNegativeFreqs = false) noexcept
    {
        const float* z = transformHalf (data);
        const float* __restrict tr = twiddleRe.data();
        const float* __restrict ti = twiddleIm.data();
        const float z0r = z[0], z0i = z[1];

        // Split into real and imaginary parts first, so the loop below vectorises.
        float* __restrict zr = splitRe.data();
        float* __restrict zi = splitIm.data();

        for (int k = 0; k < half; ++k)
        {
            zr[k] = z[2 * k];
            zi[k] = z[2 * k + 1];
        }

        for (int k = 1; k < half; ++k)
        {
            const int m = half - k;
            const float ar = zr[k], ai = zi[k];
            const float br = zr[m], bi = -zi[m];
            const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
            const float dr = ar - br, di = ai - bi;
            const float oRe = 0.5f * di, oIm = -0.5f * dr; // (a - b) / 2i
            data[2 * k] = er + (tr[k] * oRe - ti[k] * oIm);
            data[2 * k + 1] = ei + (tr[k] * oIm + ti[k] * oRe);
        }

        data[0] = z0r + z0i;
        data[1] = 0.0f;
        data[2 * half] = z0r - z0i;
        data[2 * half + 1] = 0.0f;

        if (! ignoreNegativeFreqs)
        {
            for (int k = half + 1; k < size; ++k)
            {
                data[2 * k] = data[2 * (size - k)];
                data[2 * k + 1] = -data[2 * (size - k) + 1];
            }
        }
    }

    /** data holds the bins 0 .. size/2 as interleaved complex values (the imaginary parts of bins 0
        and size/2 are ignored); afterwards its first size floats hold the real signal, scaled by 1/size. */
    VESK_WIDE_CLONES
    void performRealOnlyInverseTransform (float* data) noexcept
    {
        float* __restrict s = spectrum.get();
        const float* __restrict tr = twiddleRe.data();
        const float* __restrict ti = twiddleIm.data();
        const float x0 = data[0];
        const float xm = data[2 * half];
        s[0] = 0.5f * (x0 + xm);
        s[1] = 0.5f * (x0 - xm);

        // Split into real and imaginary parts first, so the loop below vectorises.
        float* __restrict xr = splitRe.data();
        float* __restrict xi = splitIm.data();

        for (int k = 0; k < half; ++k)
        {
            xr[k] = data[2 * k];
            xi[k] = data[2 * k + 1];
        }

        for (int k = 1; k < half; ++k)
        {
            const int m = half - k;
            const float ar = xr[k], ai = xi[k];
            const float br = xr[m], bi = -xi[m];
            const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
            const float p = 0.5f * (ar - br), q = 0.5f * (ai - bi);
            const float oRe = p * tr[k] + q * ti[k]; // (a - b) / 2 times conj W^k
            const float oIm = q * tr[k] - p * ti[k];
            s[2 * k] = er - oIm; // even + i odd
            s[2 * k + 1] = ei + oRe;
        }

        const float* x = transformInverse();
        constexpr float scale = 1.0f / (float) half;

        for (int n = 0; n < size; ++n)
            data[n] = x[n] * scale;
    }

private:
    struct FftwFree
    {
        void operator() (float* p) const noexcept { fftwf_free (p); }
    };

    void destroyPlans() noexcept
    {
        if (forwardPlan != nullptr)
            fftwf_destroy_plan (forwardPlan);

        if (inversePlan != nullptr)
            fftwf_destroy_plan (inversePlan);

        forwardPlan = inversePlan = nullptr;
    }

    /** Forward half-size transform of the size floats at data (as half complex values); returns the
        unscaled spectrum as interleaved floats. */
    const float* transformHalf (const float* data) noexcept
    {
        std::copy (data, data + size, packed.get());

        if (forwardPlan != nullptr)
            fftwf_execute (forwardPlan);
        else
            std::fill (spectrum.get(), spectrum.get() + size, 0.0f);

        return spectrum.get();
    }

    /** Unscaled half-size inverse of the spectrum buffer; returns the result as interleaved floats. */
    const float* transformInverse() noexcept
    {
        if (inversePlan != nullptr)
            fftwf_execute (inversePlan);
        else
            std::fill (packed.get(), packed.get() + size, 0.0f);

        return packed.get();
    }

    std::unique_ptr<float, FftwFree> packed, spectrum; // half complex values each, aligned by FFTW
    fftwf_plan forwardPlan = nullptr, inversePlan = nullptr;
    std::array<float, (size_t) half + 1> twiddleRe {}, twiddleIm {};
    std::array<float, (size_t) half> splitRe {}, splitIm {}; // work arrays of one transform
};

} // namespace vesk
