#include "Drive.h"

// Clones for AVX2 without FMA: the same roundings as the baseline build, four doubles at a time.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define VESK_WIDE_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define VESK_WIDE_CLONES
#endif

namespace vesk
{

VESK_WIDE_CLONES
void tanhAntiderivativesBatch (const double* __restrict x, double c, double* __restrict first, double* __restrict second, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        tanhAntiderivatives (x[i], c, first[i], second[i]);
}

} // namespace vesk
