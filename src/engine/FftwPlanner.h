#pragma once

#include <fftw3.h>

#include <mutex>

namespace vesk
{

/** FFTW's planner (making and destroying plans) must never run on two threads at once. Every plan the
    engines make or destroy goes through this lock. */
inline std::mutex& fftPlannerLock() noexcept
{
    static std::mutex lock;
    return lock;
}

/** A plan for the complex transform of size points from in to out (sign FFTW_FORWARD or FFTW_BACKWARD),
    or nullptr if FFTW cannot make one. The caller holds fftPlannerLock().

    The programs and the module link their own copy of FFTW, and its planner knows only FFTW's complex
    solvers: the engines plan nothing else, and registering the real-data and trigonometric solvers
    (which a planner does once, on its first plan) would map about 0.7 MB of their code into every
    process for nothing. Estimated plans never use them for a complex transform, so the plans are those
    of a planner that knows every solver. */
fftwf_plan makeComplexFftPlan (int size, fftwf_complex* in, fftwf_complex* out, int sign, unsigned flags) noexcept;

} // namespace vesk
