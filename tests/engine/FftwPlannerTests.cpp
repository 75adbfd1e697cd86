/*
 * Checks that the engine's planner, which knows only FFTW's complex solvers, makes complex plans
 * whose outputs are bit-identical to those made once FFTW's real and trigonometric solvers are
 * added, and that it refuses sizes below one. transformsOfOrder runs four plans for one size and
 * returns their outputs end to end. The first test records these for orders 1 to 13, adds the
 * solvers, forgets wisdom and compares byte for byte. Every planner call, plan destruction
 * included, is made under fftPlannerLock.
 */
#include "FullFftwPlanner.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <random>
#include <vector>

namespace vesk::test
{
namespace
{

/** The forward and inverse outputs of the engine's two kinds of plan (unaligned and FFTW-aligned, both
    estimated and out of place) for a fixed input of 2^order points, made by the process's planner as
    it stands. */
std::vector<float> transformsOfOrder (int order)
{
    const int n = 1 << order;
    // Seeding with the order gives the same input sequence on both runs of one order, so their
    // outputs can be compared exactly.
    std::mt19937 rng ((unsigned) order);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    // fftwf_malloc gives FFTW's own alignment, so the plan made without FFTW_UNALIGNED may use
    // aligned code; the same two buffers serve all four plans.
    auto* in = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * (size_t) n));
    auto* out = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * (size_t) n));
    std::vector<float> results;

    // Two flag sets times two signs give four outputs of 2n floats each, so the result holds 8n
    // floats (16 for order 1).
    for (unsigned flags : { (unsigned) (FFTW_UNALIGNED | FFTW_ESTIMATE), (unsigned) FFTW_ESTIMATE })
    {
        for (int sign : { FFTW_FORWARD, FFTW_BACKWARD })
        {
            fftwf_plan plan = nullptr;

            {
                const std::lock_guard<std::mutex> lock (fftPlannerLock());
                // The input is filled only after planning, so whatever planning does to the arrays
                // cannot change the data transformed.
                plan = makeComplexFftPlan (n, in, out, sign, flags);
            }

            EXPECT_NE (plan, nullptr) << "order " << order;

            // A failed plan adds nothing to the results, so the later size check catches it as
            // well.
            if (plan == nullptr)
                continue;

            for (int i = 0; i < n; ++i)
            {
                in[i][0] = u (rng);
                in[i][1] = u (rng);
            }

            fftwf_execute (plan);
            results.insert (results.end(), &out[0][0], &out[0][0] + 2 * n);

            // Destroying a plan goes through the planner too, so it takes the same lock as making
            // one.
            const std::lock_guard<std::mutex> lock (fftPlannerLock());
            fftwf_destroy_plan (plan);
        }
    }

    fftwf_free (in);
    fftwf_free (out);
    return results;
}

// A 64-point real-to-complex plan needs 64/2 + 1 = 33 complex outputs; planning fails, giving
// false, while the planner lacks the real-data solvers.
bool plansRealTransforms()
{
    std::vector<float> in (64);
    std::vector<std::complex<float>> out (33);
    const std::lock_guard<std::mutex> lock (fftPlannerLock());
    auto plan = fftwf_plan_dft_r2c_1d (64, in.data(), reinterpret_cast<fftwf_complex*> (out.data()), FFTW_ESTIMATE);

    if (plan == nullptr)
        return false;

    fftwf_destroy_plan (plan);
    return true;
}

TEST (FftwPlanner, KnowsOnlyTheComplexSolversAndPlansAsAPlannerThatKnowsEveryOne)
{
    constexpr int maxOrder = 13;
    std::vector<std::vector<float>> complexOnly;

    for (int order = 1; order <= maxOrder; ++order)
        complexOnly.push_back (transformsOfOrder (order));

    // addFftwRealSolvers keeps the solvers for the rest of the process through its static flag, so
    // this holds only if no earlier test in the process added them.
    EXPECT_FALSE (plansRealTransforms());

    // FFTW's own full set-up, and its remembered plans forgotten: every plan is made afresh.
    addFftwRealSolvers();
    ASSERT_TRUE (plansRealTransforms());
    fftwf_forget_wisdom();

    for (int order = 1; order <= maxOrder; ++order)
    {
        const auto full = transformsOfOrder (order);
        const auto& mine = complexOnly[(size_t) order - 1];
        ASSERT_EQ (full.size(), mine.size()) << "order " << order;
        // memcmp compares bits, so even a rounding difference from a different solver choice
        // fails.
        EXPECT_EQ (std::memcmp (full.data(), mine.data(), sizeof (float) * full.size()), 0) << "order " << order;
    }
}

TEST (FftwPlanner, RefusesSizesBelowOne)
{
    fftwf_complex a[1] {}, b[1] {};
    const std::lock_guard<std::mutex> lock (fftPlannerLock());
    // Zero and negative sizes both give a null plan.
    EXPECT_EQ (makeComplexFftPlan (0, a, b, FFTW_FORWARD, FFTW_ESTIMATE), nullptr);
    EXPECT_EQ (makeComplexFftPlan (-4, a, b, FFTW_BACKWARD, FFTW_ESTIMATE), nullptr);
}

} // namespace
} // namespace vesk::test
