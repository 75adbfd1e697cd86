#include "FftwPlanner.h"

// FFTW's own set-up of a new planner (configure.c), replaced: this definition is linked before FFTW's
// library is searched, so the library's member with the full set-up is never taken. Only the complex
// solvers are registered (with their SIMD codelets, as FFTW's set-up does for this processor).
extern "C"
{
void fftwf_dft_conf_standard (void* planner);

__attribute__ ((visibility ("hidden"))) void fftwf_configure_planner (void* planner)
{
    fftwf_dft_conf_standard (planner);
}
}

namespace vesk
{

fftwf_plan makeComplexFftPlan (int size, fftwf_complex* in, fftwf_complex* out, int sign, unsigned flags) noexcept
{
    if (size < 1)
        return nullptr;

    return fftwf_plan_dft_1d (size, in, out, sign, flags);
}

} // namespace vesk
