#include "Drive.h"
#include "WideVectors.h"

namespace vesk
{

VESK_WIDE_CLONES
void tanhAntiderivativesBatch (const double* __restrict x, double c, double* __restrict first, double* __restrict second, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        tanhAntiderivatives (x[i], c, first[i], second[i]);
}

} // namespace vesk
