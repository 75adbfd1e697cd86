#pragma once

#include "engine/FftwPlanner.h"

// FFTW's set-up of its real-data and trigonometric solvers, which the engine's planner leaves out
// (engine/FftwPlanner.h). The framework's juce::dsp::FFT plans real-data transforms, so the tests that
// compare with it add them first.
extern "C"
{
void* fftwf_the_planner();
void fftwf_rdft_conf_standard (void* planner);
void fftwf_reodft_conf_standard (void* planner);
}

namespace vesk::test
{

/** Registers FFTW's remaining solvers with the process's planner, once. */
inline void addFftwRealSolvers()
{
    const std::lock_guard<std::mutex> lock (fftPlannerLock());
    static bool added = false;

    if (! added)
    {
        auto* planner = fftwf_the_planner();
        fftwf_rdft_conf_standard (planner);
        fftwf_reodft_conf_standard (planner);
        added = true;
    }
}

} // namespace vesk::test
