/*
 * Evaluates the complex response of one EQ band at a frequency, and the average magnitude of a
 * three-band cascade. EqBandShape's constructor turns type, gain, frequency and slope into a kind
 * and coefficients once. at() then evaluates those per frequency, and eqCascadeMagnitude
 * multiplies the three bands' magnitudes at each sample point.
 */
#include "EqResponse.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

namespace
{
using Complex = std::complex<double>;

double bellQ (double slope) noexcept { return std::pow (2.0, (slope - 0.5) * 5.0); }
double shelfQ (double slope) noexcept { return 0.4 + 0.8 * slope; }
double notchQ (double slope) noexcept { return std::pow (2.0, (slope - 0.5) * 5.0 + 1.4); }
double cutExponent (double slope) noexcept { return 4.0 * 1.9931 * std::pow (2.0, (slope - 0.5) * 4.5); }

// Magnitude of 1 / sqrt(1 + ratio^p), floored at -120 dB; ratio 1 (the corner) gives about -3 dB,
// 0.707.
double cutGain (double ratio, double p) noexcept
{
    const double db = std::max (-10.0 * std::log10 (1.0 + std::pow (ratio, p)), -120.0);
    return std::pow (10.0, db / 20.0);
}
} // namespace

EqBandShape::EqBandShape (int type, double gainDb, double freqHz, double slope) noexcept
{
    const bool cut = isCutType (type);

    // An early return leaves the band at its member defaults; cut types ignore gainDb, so only
    // they accept a non-finite gain.
    if (! std::isfinite (freqHz) || ! std::isfinite (slope) || (! cut && ! std::isfinite (gainDb)))
        return;

    if (! cut && gainDb > -0.01 && gainDb < 0.01)
        return;

    const double c = std::clamp (slope, 0.0, 1.0);
    f0 = std::max (freqHz, 1.0);
    // a is the square root of the linear gain: 6 dB gives a ≈ 1.41.
    a = std::pow (10.0, gainDb / 40.0);

    switch (type)
    {
        case static_cast<int> (EqBandType::lowShelf):
        case static_cast<int> (EqBandType::highShelf):
            kind = type == static_cast<int> (EqBandType::lowShelf) ? Kind::lowShelf : Kind::highShelf;
            k1 = std::sqrt (a) / shelfQ (c); // r
            break;

        case static_cast<int> (EqBandType::lowCut):
        case static_cast<int> (EqBandType::highCut):
            kind = type == static_cast<int> (EqBandType::lowCut) ? Kind::lowCut : Kind::highCut;
            k1 = cutExponent (c); // p
            break;

        default:
        {
            kind = Kind::peaking;
            const double q = type == static_cast<int> (EqBandType::notch) ? notchQ (c) : bellQ (c);
            k1 = a / q; // numerator damping
            k2 = 1.0 / (a * q); // denominator damping
            break;
        }
    }
}

std::complex<double> EqBandShape::at (double atHz) const noexcept
{
    if (kind == Kind::identity || ! std::isfinite (atHz) || atHz <= 1.0)
        return { 1.0, 0.0 };

    const double w = atHz / f0;

    switch (kind)
    {
        case Kind::lowShelf:
            // At w = 0 this gives a^2, the full gain, and it tends to 1 as w grows; the high shelf
            // swaps the two.
            return a * Complex (a - w * w, w * k1) / Complex (1.0 - a * w * w, w * k1);
        case Kind::highShelf:
            return a * Complex (1.0 - a * w * w, w * k1) / Complex (a - w * w, w * k1);
        case Kind::lowCut:
            // The ratio is above 1 below the corner, so a low cut falls off under f0 and a high
            // cut above it.
            return { cutGain (f0 / std::max (atHz, 1.0e-6), k1), 0.0 };
        case Kind::highCut:
            return { cutGain (atHz / std::max (f0, 1.0e-6), k1), 0.0 };
        case Kind::peaking:
        {
            const double re = 1.0 - w * w;
            // At w = 1 the real parts vanish and the ratio is k1 / k2 = a^2, the band's linear
            // gain at its centre.
            return Complex (re, w * k1) / Complex (re, w * k2);
        }
        case Kind::identity:
        default:
            return { 1.0, 0.0 };
    }
}

std::complex<double> eqBandResponse (int type, double gainDb, double freqHz, double slope, double atHz) noexcept
{
    return EqBandShape (type, gainDb, freqHz, slope).at (atHz);
}

double eqCascadeMagnitude (const EqBandShape bands[3], double centreHz, double widthHz) noexcept
{
    // A positive width averages eight points at the middles of equal slices: centre 1000 with
    // width 800 gives 650, 750 … 1350; a zero, negative or NaN width uses the centre alone.
    const int count = widthHz > 0.0 ? 8 : 1;
    double sum = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const double f = count == 1 ? centreHz : centreHz + ((i + 0.5) / count - 0.5) * widthHz;
        double m = 1.0;

        for (int b = 0; b < 3; ++b)
        {
            const auto h = bands[b].at (f);
            m *= std::hypot (h.real(), h.imag());
        }

        sum += m;
    }

    return sum / count;
}

double eqCascadeMagnitude (const int types[3], const float gainsDb[3], const float freqsHz[3], const float slopes[3], double centreHz, double widthHz) noexcept
{
    const EqBandShape bands[3] = { { types[0], (double) gainsDb[0], (double) freqsHz[0], (double) slopes[0] },
                                   { types[1], (double) gainsDb[1], (double) freqsHz[1], (double) slopes[1] },
                                   { types[2], (double) gainsDb[2], (double) freqsHz[2], (double) slopes[2] } };
    return eqCascadeMagnitude (bands, centreHz, widthHz);
}

} // namespace vesk
