#include "EngineHarness.h"
#include "engine/RealFft.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

// The audio path must not reach malloc through libraries either (FFTW's in-place real plans do on
// every call), which a counting operator new cannot see: this program counts the C allocator too.

namespace vesk::test
{
namespace
{

template <int Order>
void checkAgainstFrameworkFft()
{
    constexpr int n = 1 << Order;
    std::mt19937 rng (Order);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);

    std::vector<float> input ((size_t) n);

    for (auto& x : input)
        x = u (rng);

    input[3] = 0.0f;
    input[(size_t) n - 1] = 1.0f;

    // Forward, with and without the mirrored bins.
    for (bool ignoreNegative : { true, false })
    {
        std::vector<float> expected ((size_t) (2 * n), 0.0f), actual ((size_t) (2 * n), 0.0f);
        std::copy (input.begin(), input.end(), expected.begin());
        std::copy (input.begin(), input.end(), actual.begin());

        juce::dsp::FFT reference (Order);
        RealFft<Order> fft;
        reference.performRealOnlyForwardTransform (expected.data(), ignoreNegative);
        fft.performRealOnlyForwardTransform (actual.data(), ignoreNegative);

        const int floats = ignoreNegative ? n + 2 : 2 * n;
        double worst = 0.0;

        for (int i = 0; i < floats; ++i)
            worst = std::max (worst, (double) std::abs (expected[(size_t) i] - actual[(size_t) i]));

        // Bins reach about sqrt (n) here; float rounding of both transforms stays far below 1e-3.
        EXPECT_LT (worst, 1.0e-3) << "order " << Order << (ignoreNegative ? ", bins 0..n/2" : ", all bins");
    }

    // Inverse of a spectrum, including non-zero imaginary parts at DC and Nyquist, which a real
    // inverse ignores.
    std::vector<float> spectrum ((size_t) (2 * n), 0.0f);

    for (int i = 0; i < n + 2; ++i)
        spectrum[(size_t) i] = u (rng);

    std::vector<float> expected (spectrum), actual (spectrum);
    juce::dsp::FFT reference (Order);
    RealFft<Order> fft;
    reference.performRealOnlyInverseTransform (expected.data());
    fft.performRealOnlyInverseTransform (actual.data());

    double worst = 0.0;

    for (int i = 0; i < n; ++i)
        worst = std::max (worst, (double) std::abs (expected[(size_t) i] - actual[(size_t) i]));

    EXPECT_LT (worst, 1.0e-5) << "order " << Order << ", inverse";

    // Round trip.
    std::vector<float> data ((size_t) (2 * n), 0.0f);
    std::copy (input.begin(), input.end(), data.begin());
    fft.performRealOnlyForwardTransform (data.data(), true);
    fft.performRealOnlyInverseTransform (data.data());

    worst = 0.0;

    for (int i = 0; i < n; ++i)
        worst = std::max (worst, (double) std::abs (data[(size_t) i] - input[(size_t) i]));

    EXPECT_LT (worst, 1.0e-5) << "order " << Order << ", round trip";
}

// This program links the engine and FFTW as the module does: FFTW plans real-data transforms there too,
// so the framework's real-only FFT (which executes such plans) works beside the engine's.
TEST (RealFft, TheFrameworksRealOnlyTransformWorksInTheModulesLink)
{
    {
        std::vector<float> in (64);
        std::vector<std::complex<float>> out (33);
        const std::lock_guard<std::mutex> lock (fftPlannerLock());
        auto plan = fftwf_plan_dft_r2c_1d (64, in.data(), reinterpret_cast<fftwf_complex*> (out.data()), FFTW_ESTIMATE);
        ASSERT_NE (plan, nullptr);
        fftwf_destroy_plan (plan);
    }

    // 1 + 2 cos (5 w n) + sin (17 w n), w = 2 pi / n: bin 0 is n, bin 5 is n, bin 17 is -i n/2, the
    // rest zero.
    constexpr int order = 10, n = 1 << order;
    std::vector<float> data ((size_t) (2 * n), 0.0f);

    for (int i = 0; i < n; ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * i / n;
        data[(size_t) i] = (float) (1.0 + 2.0 * std::cos (5.0 * w) + std::sin (17.0 * w));
    }

    juce::dsp::FFT fft (order);
    fft.performRealOnlyForwardTransform (data.data(), true);

    for (int k = 0; k <= n / 2; ++k)
    {
        std::complex<float> expected;

        if (k == 0 || k == 5)
            expected = { (float) n, 0.0f };
        else if (k == 17)
            expected = { 0.0f, -0.5f * (float) n };

        EXPECT_NEAR (data[(size_t) (2 * k)], expected.real(), 1.0e-2f) << "bin " << k;
        EXPECT_NEAR (data[(size_t) (2 * k + 1)], expected.imag(), 1.0e-2f) << "bin " << k;
    }
}

TEST (RealFft, MatchesTheFrameworksRealTransforms)
{
    checkAgainstFrameworkFft<9>();
    checkAgainstFrameworkFft<10>();
    checkAgainstFrameworkFft<11>();
}

TEST (ComplexFft, MatchesTheFrameworksComplexTransformsBitForBitAndIsSharedPerOrder)
{
    for (int order : { 9, 10, 11 })
    {
        const auto& fft = ComplexFft::shared (order);
        ASSERT_EQ (&fft, &ComplexFft::shared (order));
        ASSERT_EQ (fft.getSize(), 1 << order);

        const int n = 1 << order;
        std::mt19937 rng ((unsigned) order);
        std::uniform_real_distribution<float> u (-1.0f, 1.0f);
        std::vector<std::complex<float>> input ((size_t) n);

        for (auto& x : input)
            x = { u (rng), u (rng) };

        juce::dsp::FFT reference (order);

        for (bool inverse : { false, true })
        {
            std::vector<std::complex<float>> expected ((size_t) n), actual ((size_t) n);
            reference.perform (input.data(), expected.data(), inverse);
            fft.perform (input.data(), actual.data(), inverse);

            EXPECT_EQ (std::memcmp (expected.data(), actual.data(), sizeof (float) * 2 * (size_t) n), 0)
                << "order " << order << (inverse ? ", inverse" : ", forward");
        }
    }

    EXPECT_NE (&ComplexFft::shared (9), &ComplexFft::shared (10));
}

TEST (RealFft, CountsCallsIntoTheCAllocator)
{
    if (! cAllocationsCountable)
        GTEST_SKIP() << "the sanitizer keeps the C allocator";

    ScopedAllocationCount counter;
    void* volatile p = std::malloc (64);
    std::free (p);
    EXPECT_EQ (counter.events(), 2);
}

template <int Order>
long cAllocationsOfEngineHops()
{
    auto e = makePreparedEngine<Order> (48000.0);
    auto p = neutralWetParams (100.0f);
    p.feedback = 0.7f;
    p.shimmer = 0.5f;
    p.channelSign = 1.0f;
    e->setParams (p);

    const auto in = noise (8 * (1 << Order), 7u, 0.5f);
    RealFft<Order> fft;
    std::vector<float> buffer ((size_t) (2 << Order), 0.25f);

    ScopedAllocationCount counter;

    fft.performRealOnlyForwardTransform (buffer.data(), true);
    fft.performRealOnlyInverseTransform (buffer.data());

    for (float x : in)
        juce::ignoreUnused (e->processSample (x));

    return counter.events();
}

TEST (RealFft, TransformsAndEngineHopsNeverCallTheCAllocator)
{
    if (! cAllocationsCountable)
        GTEST_SKIP() << "the sanitizer keeps the C allocator";

    EXPECT_EQ (cAllocationsOfEngineHops<9>(), 0);
    EXPECT_EQ (cAllocationsOfEngineHops<10>(), 0);
    EXPECT_EQ (cAllocationsOfEngineHops<11>(), 0);
}

} // namespace
} // namespace vesk::test
