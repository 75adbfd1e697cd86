#pragma once

#include "FftwPlanner.h"
#include "WideVectors.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk
{

/** The complex transforms of 2^order points that juce::dsp::FFT::perform computes through FFTW: the same
    plans (out of place, for unaligned data, estimated) and the inverse scaled by 1/N the same way, so
    the results are the framework's bit for bit. Unlike a juce::dsp::FFT it plans no real-only
    transforms, and one pair of plans per order serves the whole process: planning costs milliseconds,
    while FFTW's new-array execute is safe on any number of threads at once. Made on first use under
    fftPlannerLock() and kept until the process (or the module) ends. */
class ComplexFft
{
public:
    static constexpr int maxOrder = 16;

    /** The shared transforms of 2^order points, order clamped to 1 .. maxOrder. */
    static const ComplexFft& shared (int order)
    {
        struct Table
        {
            std::array<std::unique_ptr<ComplexFft>, (size_t) maxOrder + 1> ffts;
        };

        static Table table;
        order = std::clamp (order, 1, maxOrder);
        const std::lock_guard<std::mutex> lock (fftPlannerLock());
        auto& fft = table.ffts[(size_t) order];

        if (fft == nullptr)
            fft.reset (new ComplexFft (order));

        return *fft;
    }

    ~ComplexFft()
    {
        const std::lock_guard<std::mutex> lock (fftPlannerLock());

        if (forwardPlan != nullptr)
            fftwf_destroy_plan (forwardPlan);

        if (inversePlan != nullptr)
            fftwf_destroy_plan (inversePlan);
    }

    ComplexFft (const ComplexFft&) = delete;
    ComplexFft& operator= (const ComplexFft&) = delete;

    int getSize() const noexcept { return size; }

    /** input and output hold getSize() values each and must not overlap. Without plans (FFTW could not
        make them) the output is silence. */
    void perform (const std::complex<float>* input, std::complex<float>* output, bool inverse) const noexcept
    {
        const auto plan = inverse ? inversePlan : forwardPlan;

        if (plan == nullptr)
        {
            std::fill (output, output + size, std::complex<float>());
            return;
        }

        // FFTW leaves an out-of-place complex input alone; its interface is not const.
        auto* in = reinterpret_cast<fftwf_complex*> (const_cast<std::complex<float>*> (input));
        fftwf_execute_dft (plan, in, reinterpret_cast<fftwf_complex*> (output));

        if (inverse)
            juce::FloatVectorOperations::multiply (reinterpret_cast<float*> (output), 1.0f / static_cast<float> (size), size * 2);
    }

private:
    explicit ComplexFft (int order)
        : size (1 << order)
    {
        // The caller holds the planner lock. Planning arrays as the framework's: heap blocks, out of place.
        std::vector<std::complex<float>> in ((size_t) size), out ((size_t) size);
        auto* i = reinterpret_cast<fftwf_complex*> (in.data());
        auto* o = reinterpret_cast<fftwf_complex*> (out.data());
        forwardPlan = fftwf_plan_dft_1d (size, i, o, FFTW_FORWARD, FFTW_UNALIGNED | FFTW_ESTIMATE);
        inversePlan = fftwf_plan_dft_1d (size, i, o, FFTW_BACKWARD, FFTW_UNALIGNED | FFTW_ESTIMATE);
    }

    int size = 0;
    fftwf_plan forwardPlan = nullptr, inversePlan = nullptr;
};

/** A real-only FFT of 2^Order points with the in-place data layout, scaling and call names of
    juce::dsp::FFT's real-only transforms, computed through an out-of-place complex FFT of half the size.

    Why: the FFTW plans behind juce::dsp::FFT's real-only transforms work in place, and FFTW allocates
    (and frees) a work buffer on every call of such a plan. Its out-of-place complex plans do not, so
    this class never allocates after construction and may run on the audio thread. Its plans (one pair
    per size for the whole process) work on FFTW-aligned buffers, so FFTW may use its SIMD code
    (juce::dsp::FFT plans for unaligned data).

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

    /** The work arrays of one transform: FFTW-aligned, each call writes them before it reads them, so
        transforms that never run at once may share one set. */
    struct Work
    {
        alignas (64) std::array<float, (size_t) size> packed {}; // half complex values
        alignas (64) std::array<float, (size_t) size> spectrum {}; // half complex values
        std::array<float, (size_t) half> splitRe {}, splitIm {};
    };

    /** A transform with work arrays of its own. */
    RealFft()
        : ownWork (std::make_unique<Work>()), work (ownWork.get())
    {
        takePlans();
    }

    /** A transform working in shared, which must outlive it and never run at once with another user. */
    explicit RealFft (Work& shared)
        : work (&shared)
    {
        takePlans();
    }

    ~RealFft() = default;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    /** data holds 2 x size floats, the input in the first size of them. Afterwards it holds the bins
        0 .. size/2 as interleaved complex values, unscaled, and unless ignoreNegativeFreqs also the
        mirrored bins above them. */
    VESK_WIDE_CLONES
    void performRealOnlyForwardTransform (float* data, bool ignoreNegativeFreqs = false) noexcept
    {
        const float* z = transformHalf (data);
        const float* __restrict tr = twiddles->re.data();
        const float* __restrict ti = twiddles->im.data();
        const float z0r = z[0], z0i = z[1];

        // Split into real and imaginary parts first, so the loop below vectorises.
        float* __restrict zr = work->splitRe.data();
        float* __restrict zi = work->splitIm.data();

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
        float* __restrict s = work->spectrum.data();
        const float* __restrict tr = twiddles->re.data();
        const float* __restrict ti = twiddles->im.data();
        const float x0 = data[0];
        const float xm = data[2 * half];
        s[0] = 0.5f * (x0 + xm);
        s[1] = 0.5f * (x0 - xm);

        // Split into real and imaginary parts first, so the loop below vectorises.
        float* __restrict xr = work->splitRe.data();
        float* __restrict xi = work->splitIm.data();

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
    void takePlans()
    {
        const std::lock_guard<std::mutex> lock (fftPlannerLock());
        twiddles = &Twiddles::get();
        plans = &HalfSizePlans::get();
    }

    /** W^k for k = 0 .. half, one copy for every transform of the size. */
    struct Twiddles
    {
        std::array<float, (size_t) half + 1> re {}, im {};

        /** Made by the first transform of the size. */
        static const Twiddles& get()
        {
            static const Twiddles made;
            return made;
        }

        Twiddles()
        {
            for (int k = 0; k <= half; ++k)
            {
                const double angle = -2.0 * juce::MathConstants<double>::pi * (double) k / (double) size;
                re[(size_t) k] = (float) std::cos (angle);
                im[(size_t) k] = (float) std::sin (angle);
            }
        }
    };

    /** The half-size complex plans of this size, one pair for the whole process (planning costs far more
        than the transforms of a whole hop). Made on first use under the planner lock, for FFTW-aligned
        buffers, out of place: FFTW's new-array execute then runs them on every instance's own buffers,
        on any thread. Without both plans (FFTW could not make them) the transforms output silence. */
    struct HalfSizePlans
    {
        fftwf_plan forward = nullptr, inverse = nullptr;

        /** The caller holds the planner lock. */
        static const HalfSizePlans& get()
        {
            static HalfSizePlans plans;
            return plans;
        }

        HalfSizePlans()
        {
            auto* p = static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) size));
            auto* s = static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) size));

            if (p != nullptr && s != nullptr)
            {
                auto* pc = reinterpret_cast<fftwf_complex*> (p);
                auto* sc = reinterpret_cast<fftwf_complex*> (s);
                forward = fftwf_plan_dft_1d (half, pc, sc, FFTW_FORWARD, FFTW_ESTIMATE);
                inverse = fftwf_plan_dft_1d (half, sc, pc, FFTW_BACKWARD, FFTW_ESTIMATE);
            }

            if (forward == nullptr || inverse == nullptr)
            {
                destroy();
            }
            else
            {
                // Run once here, so the process has the codelets' code and constants mapped before an
                // engine's first hop (on the audio thread) runs them.
                std::fill (p, p + size, 0.0f);
                fftwf_execute (forward);
                fftwf_execute (inverse);
            }

            fftwf_free (p);
            fftwf_free (s);
        }

        ~HalfSizePlans()
        {
            const std::lock_guard<std::mutex> lock (fftPlannerLock());
            destroy();
        }

        void destroy() noexcept
        {
            if (forward != nullptr)
                fftwf_destroy_plan (forward);

            if (inverse != nullptr)
                fftwf_destroy_plan (inverse);

            forward = inverse = nullptr;
        }
    };

    /** Forward half-size transform of the size floats at data (as half complex values); returns the
        unscaled spectrum as interleaved floats. */
    const float* transformHalf (const float* data) noexcept
    {
        std::copy (data, data + size, work->packed.data());

        if (plans != nullptr && plans->forward != nullptr)
            fftwf_execute_dft (plans->forward, reinterpret_cast<fftwf_complex*> (work->packed.data()), reinterpret_cast<fftwf_complex*> (work->spectrum.data()));
        else
            std::fill (work->spectrum.data(), work->spectrum.data() + size, 0.0f);

        return work->spectrum.data();
    }

    /** Unscaled half-size inverse of the spectrum buffer; returns the result as interleaved floats. */
    const float* transformInverse() noexcept
    {
        if (plans != nullptr && plans->inverse != nullptr)
            fftwf_execute_dft (plans->inverse, reinterpret_cast<fftwf_complex*> (work->spectrum.data()), reinterpret_cast<fftwf_complex*> (work->packed.data()));
        else
            std::fill (work->packed.data(), work->packed.data() + size, 0.0f);

        return work->packed.data();
    }

    std::unique_ptr<Work> ownWork; // none when the work arrays are shared
    Work* work = nullptr;
    const HalfSizePlans* plans = nullptr;
    const Twiddles* twiddles = nullptr;
};

} // namespace vesk
