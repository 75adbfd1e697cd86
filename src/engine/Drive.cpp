#include "Drive.h"
#include "WideVectors.h"

namespace vesk
{

VESK_WIDE_CLONES
void tanhAntiderivativesBatch (const double* __restrict x, double c, double* __restrict first, double* __restrict second, int count) noexcept
{
    // One step at a time over all inputs (first holds e, then l): each loop's iterations are short and
    // independent, so the processor overlaps many of them instead of waiting on one long chain.
    for (int i = 0; i < count; ++i)
        first[i] = detail::driveExpTerm (x[i]);

    for (int i = 0; i < count; ++i)
        first[i] = detail::log1pUnit (first[i]);

    for (int i = 0; i < count; ++i)
        detail::driveAntiderivativesFromLog (x[i], first[i], c, first[i], second[i]);
}

namespace
{
/** How TanhAdaa::process treats input x0 after x1 and x2 (relative threshold t = 1e-5 x max (1, |x0|,
    |x1|, |x2|)): aheadRegular when the three are pairwise further apart than t (its divided differences);
    aheadZero when all three are 0 (the midpoint form, which gives tanh (0.2) - tanh (0.2) = 0 exactly);
    aheadOther for every other case. */
inline uint8_t caseOf (double x0, double x1, double x2) noexcept
{
    const double ax0 = std::abs (x0), ax1 = std::abs (x1), ax2 = std::abs (x2);
    double m = ax0 > 1.0 ? ax0 : 1.0;
    m = ax1 > m ? ax1 : m;
    m = ax2 > m ? ax2 : m;
    const double threshold = 1.0e-5 * m;
    const bool regular = ((int) (std::abs (x0 - x2) > threshold) & (int) (std::abs (x0 - x1) > threshold) & (int) (std::abs (x1 - x2) > threshold)) != 0;
    const bool zero = (x0 == 0.0) & (x1 == 0.0) & (x2 == 0.0);
    return regular ? DriveStage::aheadRegular : (zero ? DriveStage::aheadZero : DriveStage::aheadOther);
}
} // namespace

VESK_WIDE_CLONES
void driveAheadValues (const double* __restrict x, const double* __restrict a2, const float* __restrict w, int count, DriveAheadState before, float a, double* __restrict slope, double* __restrict value, uint8_t* __restrict kind, float* __restrict mix) noexcept
{
    if (count <= 0)
        return;

    // The first two samples reach back into the state before them.
    slope[0] = (a2[0] - before.a2x1) / (x[0] - before.x1);
    value[0] = 2.0 * (slope[0] - before.slope) / (x[0] - before.x2);
    kind[0] = caseOf (x[0], before.x1, before.x2);

    if (count > 1)
    {
        slope[1] = (a2[1] - a2[0]) / (x[1] - x[0]);
        value[1] = 2.0 * (slope[1] - slope[0]) / (x[1] - before.x1);
        kind[1] = caseOf (x[1], x[0], before.x1);
    }

    for (int i = 2; i < count; ++i)
        slope[i] = (a2[i] - a2[i - 1]) / (x[i] - x[i - 1]);

    for (int i = 2; i < count; ++i)
        value[i] = 2.0 * (slope[i] - slope[i - 1]) / (x[i] - x[i - 2]);

    for (int i = 2; i < count; ++i)
        kind[i] = caseOf (x[i], x[i - 1], x[i - 2]);

    const float q = 1.0f / (3.0f * a + 1.0f);

    for (int i = 0; i < count; ++i)
    {
        const float v = kind[i] == DriveStage::aheadZero ? 0.0f : (float) value[i];
        mix[i] = (v * q - w[i]) * a + w[i];
    }
}

void DriveStage::processRun (const float* __restrict w, float* __restrict y, int n, float a) noexcept
{
    if (a < 1.0e-4f)
    {
        for (int j = 0; j < n; ++j)
            y[j] = y[j] + w[j] - w[j];

        return;
    }

    int j = 0;

    while (j < n)
    {
        // A run of prepared samples in the regular case: process()'s fast branch with its checks made
        // once for the run (the state and the last quotient at its first sample, the amount) and per sample
        // (the sample's bits and its spacings).
        const int start = aheadIndex;

        if (start < aheadCount && a == aheadAmount
            && (start > 0 || (sameBits (adaa.x1, aheadPrevX) && sameBits (adaa.x2, aheadPrevX2) && sameBits (adaa.a2x1, aheadPrevA2))))
        {
            // The first prepared sample's value used the last quotient; later ones use quotients that
            // TanhAdaa would form from the same operands whether it kept the last one or not.
            const bool firstSlopeKept = adaa.lastSlopeValid && sameBits (adaa.lastSlope, aheadPrevSlope);
            const int end = std::min (aheadCount, start + (n - j));
            const float* __restrict mix = aheadMix.data();
            const uint8_t* __restrict kinds = aheadKind.data();
            const float coef = toneCoef;
            float t = tone;
            int i = start;

            for (; i < end; ++i, ++j)
            {
                const uint8_t kind = kinds[i];

                if (kind == aheadOther || ! sameBits (w[j], aheadSample[(size_t) i])
                    || (i == 0 && kind == aheadRegular && ! firstSlopeKept))
                    break;

                const float m = mix[i];
                t += (m - t) * coef;
                y[j] = y[j] + ((t - m) * a + m) - w[j];
            }

            tone = t;

            if (i > start)
            {
                const auto last = (size_t) (i - 1);
                const bool regular = kinds[last] == aheadRegular;
                adaa.x2 = i - start >= 2 ? aheadInput[last - 1] : adaa.x1;
                adaa.a2x2 = i - start >= 2 ? aheadSecond[last - 1] : adaa.a2x1;
                adaa.x1 = aheadInput[last];
                adaa.a2x1 = aheadSecond[last];
                adaa.a1x1 = aheadFirst[last];
                adaa.lastSlope = regular ? aheadSlope[last] : 0.0;
                adaa.lastSlopeValid = regular;
                aheadIndex = i;
            }

            if (j >= n)
                break;
        }

        // Any other sample goes through process() itself.
        y[j] = y[j] + process (w[j], a) - w[j];
        ++j;
    }
}

} // namespace vesk
