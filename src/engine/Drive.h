#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vesk
{

/** Bias of the drive's waveshaper f(x) = tanh (2 (x + bias)) - offset, as a single-precision constant. */
constexpr float driveBias = 0.1f;

namespace detail
{
/** Li2 (z) for z = 1 - exp (-w), 0 <= w <= ln 2 (so 0 <= z <= 1/2), through the series in w with the
    Bernoulli numbers: Li2 (z) = w - w^2 / 4 + sum of B_2k w^(2k+1) / (2k+1)! for k >= 1. Its terms shrink
    by (w / 2 pi)^2 < 0.0122 each, so ten of them reach the rounding of the result. */
inline double dilogOfLog (double w) noexcept
{
    // B_2k / (2k+1)! for k = 1 .. 10
    static constexpr double c[10] = { 2.7777777777777778e-02, -2.7777777777777778e-04, 4.7241118669690098e-06, -9.1857730746619641e-08, 1.8978869988971001e-09, -4.0647616451442256e-11, 8.9216910204564523e-13, -1.9939295860721074e-14, 4.5189800296199183e-16, -1.0356517612181247e-17 };
    const double t = w * w;
    double p = c[9];

    for (int k = 8; k >= 0; --k)
        p = c[k] + t * p;

    return w - 0.25 * t + w * t * p;
}

inline double bitsToDouble (int64_t i) noexcept
{
    double d;
    std::memcpy (&d, &i, sizeof (d));
    return d;
}

inline int64_t doubleToBits (double d) noexcept
{
    int64_t i;
    std::memcpy (&i, &d, sizeof (i));
    return i;
}

/** e^y for y <= 0 (below -700 taken as -700) in double precision without a library call, branch-free so
    that loops over samples vectorise: y = n ln 2 + r with |r| <= ln 2 / 2 (Cody-Waite), e^r by its Taylor
    series to r^13 (the next term is below 4e-18), scaled by 2^n through the exponent bits. About 1 ulp. */
inline double expNonPositive (double y) noexcept
{
    constexpr double invLn2 = 1.4426950408889634074;
    constexpr double ln2Hi = 6.93147180369123816490e-01; // ln 2 in two parts, n x ln2Hi exact
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double magic = 6755399441055744.0; // 1.5 x 2^52: adding it rounds to an integer

    y = y < -700.0 ? -700.0 : y;
    const double t = y * invLn2 + magic;
    const double n = t - magic;
    const double r = (y - n * ln2Hi) - n * ln2Lo;

    // 1 / k! for k = 13 .. 2
    double p = 1.6059043836821614599e-10;
    p = 2.0876756987868098979e-09 + r * p;
    p = 2.5052108385441718775e-08 + r * p;
    p = 2.7557319223985890653e-07 + r * p;
    p = 2.7557319223985890653e-06 + r * p;
    p = 2.4801587301587301587e-05 + r * p;
    p = 1.9841269841269841270e-04 + r * p;
    p = 1.3888888888888888889e-03 + r * p;
    p = 8.3333333333333333333e-03 + r * p;
    p = 4.1666666666666666667e-02 + r * p;
    p = 1.6666666666666666667e-01 + r * p;
    p = 0.5 + r * p;
    p = 1.0 + r * p;
    p = 1.0 + r * p;

    // n sits in the low bits of t's mantissa; 2^n from the exponent field (n >= -1010 here).
    const int64_t k = doubleToBits (t) - doubleToBits (magic);
    return p * bitsToDouble ((k + 1023) << 52);
}

/** ln (1 + e) for 0 <= e <= 1 in double precision without a library call, branch-free: 2 atanh (s) with
    s = e / (2 + e) <= 1/3, by its series in s^2 <= 1/9 to s^36 (the next term is below 2e-18). About 2 ulp. */
inline double log1pUnit (double e) noexcept
{
    const double s = e / (2.0 + e);
    const double z = s * s;

    // 1 / (2k + 1) for k = 18 .. 1
    double p = 1.0 / 37.0;
    p = 1.0 / 35.0 + z * p;
    p = 1.0 / 33.0 + z * p;
    p = 1.0 / 31.0 + z * p;
    p = 1.0 / 29.0 + z * p;
    p = 1.0 / 27.0 + z * p;
    p = 1.0 / 25.0 + z * p;
    p = 1.0 / 23.0 + z * p;
    p = 1.0 / 21.0 + z * p;
    p = 1.0 / 19.0 + z * p;
    p = 1.0 / 17.0 + z * p;
    p = 1.0 / 15.0 + z * p;
    p = 1.0 / 13.0 + z * p;
    p = 1.0 / 11.0 + z * p;
    p = 1.0 / 9.0 + z * p;
    p = 1.0 / 7.0 + z * p;
    p = 1.0 / 5.0 + z * p;
    p = 1.0 / 3.0 + z * p;

    return 2.0 * s + 2.0 * s * (z * p);
}
} // namespace detail

namespace detail
{
/** The steps of tanhAntiderivatives, so that a batch can run each over all its inputs in turn: the
    exponential e = exp (-2 |u|) with u = 2 (x + 0.1), then l = ln (1 + e), then both antiderivatives. */
inline double driveExpTerm (double x) noexcept
{
    const double u = 2.0 * (x + (double) driveBias);
    return expNonPositive (-2.0 * std::abs (u));
}

inline void driveAntiderivativesFromLog (double x, double l, double c, double& first, double& second) noexcept
{
    const double u = 2.0 * (x + (double) driveBias);
    const double au = std::abs (u);

    first = 0.5 * (l + au - 0.6931471805599453) - c * x;

    const double d = dilogOfLog (l); // Li2 (z)
    const double g = (-d - 0.5 * l * l) * 0.5 + 0.5 * u * u - au * 0.6931471805599453 + 0.4112335167120515;
    second = (u >= 0.0 ? 0.25 : -0.25) * g - 0.5 * c * x * x;
}
} // namespace detail

/** Both antiderivatives of tanh (2 (x + 0.1)) - c at x, sharing one exponential and one logarithm.
    first: 0.5 ln cosh (u) - c x with u = 2 (x + 0.1), overflow-free.
    second: through the dilogarithm of z = 1 / (exp (2|u|) + 1), which only shrinks toward 0 for large |u|.
    Branch-free, so a loop over many inputs vectorises. */
inline void tanhAntiderivatives (double x, double c, double& first, double& second) noexcept
{
    const double l = detail::log1pUnit (detail::driveExpTerm (x)); // also -ln (1 - z) for z = e / (1 + e)
    detail::driveAntiderivativesFromLog (x, l, c, first, second);
}

/** tanhAntiderivatives for count inputs at once; where the processor has wider vector units the loop
    runs on them (the same operations, so the same results). */
void tanhAntiderivativesBatch (const double* x, double c, double* first, double* second, int count) noexcept;

/** What precedes the first of the coming samples in TanhAdaa: its last two inputs, the last second
    antiderivative and the last quotient. */
struct DriveAheadState
{
    double x1, x2, a2x1, slope;
};

/** For count coming inputs x (with second antiderivatives a2, from the samples w at the amount a), what
    TanhAdaa::process's regular case computes: the quotient against the input before (slope), the value,
    which case of it applies (DriveStage::aheadRegular, aheadZero or aheadOther), and the output before the
    tone filter, ((float) value / p - w) a + w with p = 3 a + 1 (mix). */
void driveAheadValues (const double* x, const double* a2, const float* w, int count, DriveAheadState before, float a, double* slope, double* value, uint8_t* kind, float* mix) noexcept;

/** First antiderivative of tanh (2 (x + 0.1)) - c. */
inline double tanhAntiderivative1 (double x, double c) noexcept
{
    const double au = std::abs (2.0 * (x + (double) driveBias));
    return 0.5 * (detail::log1pUnit (detail::expNonPositive (-2.0 * au)) + au - 0.6931471805599453) - c * x;
}

/** Second antiderivative of tanh (2 (x + 0.1)) - c (vanishing at x = -0.1 apart from the term in c). */
inline double tanhAntiderivative2 (double x, double c) noexcept
{
    double first, second;
    tanhAntiderivatives (x, c, first, second);
    return second;
}

/** Offset that makes the shaper's output exactly 0 at x = 0 in double precision. */
inline double driveOffsetValue() noexcept
{
    return std::tanh (2.0 * (double) driveBias);
}

/** Second-order antiderivative anti-aliasing of f(x) = tanh (2 (x + 0.1)) - c over the last three inputs. */
struct TanhAdaa
{
    double x1 = 0.0, x2 = 0.0;
    double a2x1 = 0.0, a2x2 = 0.0, a1x1 = 0.0;
    double lastSlope = 0.0; // (a2x1 - a2x2) / (x1 - x2) when the last call divided it out
    bool lastSlopeValid = false;

    void reset (double c) noexcept
    {
        x1 = x2 = 0.0;
        lastSlopeValid = false;
        a2x1 = a2x2 = tanhAntiderivative2 (0.0, c);
        a1x1 = tanhAntiderivative1 (0.0, c);
    }

    /** The anti-aliased value for the new input x0. Inputs closer than the threshold take the midpoint or
        first-order forms. With relativeThreshold the threshold grows with the inputs' magnitude
        (1e-5 x max (1, |x|)); the divided differences then keep their precision at large inputs, where the
        second antiderivative grows like x^2. Without it the threshold is a fixed 1e-5. */
    double process (double x0, double c, bool relativeThreshold = true) noexcept
    {
        double a1, a2;
        tanhAntiderivatives (x0, c, a1, a2);
        return process (x0, a1, a2, c, relativeThreshold);
    }

    /** process() with the antiderivatives of x0 already computed (a1, a2 = tanhAntiderivatives (x0, c)). */
    double process (double x0, double a1, double a2, double c, bool relativeThreshold) noexcept
    {
        const double threshold = relativeThreshold
                                     ? 1.0e-5 * std::max ({ 1.0, std::abs (x0), std::abs (x1), std::abs (x2) })
                                     : 1.0e-5;
        double v;
        bool slopeValid = false;
        double slope = 0.0;

        if (std::abs (x0 - x2) > threshold)
        {
            double r;

            if (std::abs (x0 - x1) <= threshold)
            {
                r = tanhAntiderivative1 (0.5 * (x0 + x1), c);
            }
            else
            {
                r = (a2 - a2x1) / (x0 - x1);
                slope = r;
                slopeValid = true;
            }

            // The last call's quotient has exactly these operands.
            const double s = std::abs (x1 - x2) > threshold ? (lastSlopeValid ? lastSlope : (a2x1 - a2x2) / (x1 - x2))
                                                            : tanhAntiderivative1 (0.5 * (x1 + x2), c);
            v = 2.0 * (r - s) / (x0 - x2);
        }
        else if (std::abs (x0 - x1) <= threshold)
        {
            v = std::tanh (2.0 * (0.5 * (x0 + x1) + (double) driveBias)) - c;
        }
        else
        {
            v = (a1 - a1x1) / (x0 - x1);
        }

        lastSlope = slope;
        lastSlopeValid = slopeValid;
        a2x2 = a2x1;
        a2x1 = a2;
        x2 = x1;
        x1 = x0;
        a1x1 = a1;
        return v;
    }
};

/** The time-domain drive of an engine's wet signal: pre-gain, anti-aliased biased tanh, make-up gain,
    dry/shaped blend by the drive amount and a 9 kHz one-pole tone filter blended the same way. */
class DriveStage
{
public:
    void prepare (double sampleRate) noexcept
    {
        toneCoef = (float) (1.0 - std::exp (-2.0 * 3.141592653589793 * 9000.0 / sampleRate));
        offset = driveOffsetValue();
        aheadCount = aheadIndex = 0;
    }

    void reset() noexcept
    {
        tone = 0.0f;
        adaa.reset (offset);
        aheadCount = aheadIndex = 0;
    }

    static constexpr int maxAhead = 512;

    /** The cases of a prepared sample: TanhAdaa's divided differences, three zero inputs (value 0), or
        anything else (left to process()). */
    static constexpr uint8_t aheadOther = 0, aheadRegular = 1, aheadZero = 2;

    /** Computes the antiderivatives of up to maxAhead coming samples at once (a loop that vectorises):
        count samples of ring (size a power of 2) from start on, driven by the amount a. process() takes
        them in order while its sample and amount match exactly, so its result never changes. */
    void prepareAhead (const float* ring, int ringSize, int start, int count, float a) noexcept
    {
        aheadIndex = 0;
        aheadCount = 0;

        if (a < 1.0e-4f)
            return;

        count = std::min (count, maxAhead);
        const float p = 3.0f * a + 1.0f;

        for (int i = 0; i < count; ++i)
        {
            const float w = ring[(start + i) & (ringSize - 1)];
            aheadSample[(size_t) i] = std::isfinite (w) ? w : 0.0f;
            aheadInput[(size_t) i] = (double) p * (double) aheadSample[(size_t) i];
        }

        const double c = offset;
        const double* __restrict x = aheadInput.data();
        double* __restrict a1 = aheadFirst.data();
        double* __restrict a2 = aheadSecond.data();

        tanhAntiderivativesBatch (x, c, a1, a2, count);

        // The regular case of TanhAdaa::process (every spacing above its threshold) for each sample, with the
        // same operands: the first divided difference against the sample before and the second one against
        // the one before that. The anti-aliaser's state now is what precedes the first sample.
        aheadPrevX = adaa.x1;
        aheadPrevX2 = adaa.x2;
        aheadPrevA2 = adaa.a2x1;
        aheadPrevSlope = adaa.lastSlope;

        driveAheadValues (x, a2, aheadSample.data(), count, { aheadPrevX, aheadPrevX2, aheadPrevA2, aheadPrevSlope }, a, aheadSlope.data(), aheadValue.data(), aheadKind.data(), aheadMix.data());

        aheadAmount = a;
        aheadCount = count;
    }

    /** Drives the wet sample w by the amount a (0..1). Below 1e-4 the sample passes unchanged and the
        state stays as it is. A non-finite sample is taken as silence so the state stays finite. */
    float process (float w, float a) noexcept
    {
        if (a < 1.0e-4f)
            return w;

        if (! std::isfinite (w))
            w = 0.0f;

        const float p = 3.0f * a + 1.0f;
        const float q = 1.0f / p;
        const double x0 = (double) p * (double) w;
        double a1, a2;

        double v;

        if (aheadIndex < aheadCount && a == aheadAmount && sameBits (w, aheadSample[(size_t) aheadIndex])
            && (aheadIndex > 0 || (sameBits (adaa.x1, aheadPrevX) && sameBits (adaa.x2, aheadPrevX2) && sameBits (adaa.a2x1, aheadPrevA2))))
        {
            const auto i = (size_t) aheadIndex++;
            a1 = aheadFirst[i];
            a2 = aheadSecond[i];

            // The regular case with the state it was computed from (the first sample checks the state; each
            // later one follows the sample before it): its divided differences are already at hand.
            const double threshold = 1.0e-5 * std::max ({ 1.0, std::abs (x0), std::abs (adaa.x1), std::abs (adaa.x2) });
            const bool previousSlope = adaa.lastSlopeValid && (i > 0 || sameBits (adaa.lastSlope, aheadPrevSlope));

            if (previousSlope && std::abs (x0 - adaa.x2) > threshold && std::abs (x0 - adaa.x1) > threshold
                && std::abs (adaa.x1 - adaa.x2) > threshold)
            {
                v = aheadValue[i];
                adaa.lastSlope = aheadSlope[i];
                adaa.lastSlopeValid = true;
                adaa.a2x2 = adaa.a2x1;
                adaa.a2x1 = a2;
                adaa.x2 = adaa.x1;
                adaa.x1 = x0;
                adaa.a1x1 = a1;
            }
            else
            {
                v = adaa.process (x0, a1, a2, offset, true);
            }
        }
        else
        {
            aheadCount = 0;
            tanhAntiderivatives (x0, offset, a1, a2);
            v = adaa.process (x0, a1, a2, offset, true);
        }

        const float m = ((float) v * q - w) * a + w;
        tone += (m - tone) * toneCoef;
        return (tone - m) * a + m;
    }

    /** n samples at once: y[j] becomes y[j] + process (w[j], a) - w[j], with the same results as calling
        process() sample by sample. The samples prepareAhead covered run without a call each. */
    void processRun (const float* w, float* y, int n, float a) noexcept;

private:
    static bool sameBits (float x, float y) noexcept
    {
        uint32_t a, b;
        std::memcpy (&a, &x, sizeof (a));
        std::memcpy (&b, &y, sizeof (b));
        return a == b;
    }

    static bool sameBits (double x, double y) noexcept { return detail::doubleToBits (x) == detail::doubleToBits (y); }

    TanhAdaa adaa;
    double offset = driveOffsetValue();
    float toneCoef = 1.0f;
    float tone = 0.0f;

    // Antiderivatives of the coming samples (prepareAhead)
    std::array<float, (size_t) maxAhead> aheadSample {};
    std::array<double, (size_t) maxAhead> aheadInput {}, aheadFirst {}, aheadSecond {}, aheadSlope {}, aheadValue {};
    std::array<float, (size_t) maxAhead> aheadMix {};
    std::array<uint8_t, (size_t) maxAhead> aheadKind {};
    double aheadPrevX = 0.0, aheadPrevX2 = 0.0, aheadPrevA2 = 0.0, aheadPrevSlope = 0.0;
    float aheadAmount = 0.0f;
    int aheadCount = 0, aheadIndex = 0;
};

} // namespace vesk
