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

Complex peaking (double w, double a, double q) noexcept
{
    const double re = 1.0 - w * w;
    return Complex (re, w * a / q) / Complex (re, w / (a * q));
}

double cutGain (double ratio, double p) noexcept
{
    const double db = std::max (-10.0 * std::log10 (1.0 + std::pow (ratio, p)), -120.0);
    return std::pow (10.0, db / 20.0);
}
} // namespace

std::complex<double> eqBandResponse (int type, double gainDb, double freqHz, double slope, double atHz) noexcept
{
    const bool cut = isCutType (type);

    if (! std::isfinite (atHz) || ! std::isfinite (freqHz) || ! std::isfinite (slope)
        || (! cut && ! std::isfinite (gainDb)))
        return { 1.0, 0.0 };

    if (atHz <= 1.0)
        return { 1.0, 0.0 };

    if (! cut && gainDb > -0.01 && gainDb < 0.01)
        return { 1.0, 0.0 };

    const double c = std::clamp (slope, 0.0, 1.0);
    const double f0 = std::max (freqHz, 1.0);
    const double w = atHz / f0;
    const double a = std::pow (10.0, gainDb / 40.0);

    switch (type)
    {
        case static_cast<int> (EqBandType::lowShelf):
        {
            const double r = std::sqrt (a) / shelfQ (c);
            return a * Complex (a - w * w, w * r) / Complex (1.0 - a * w * w, w * r);
        }
        case static_cast<int> (EqBandType::highShelf):
        {
            const double r = std::sqrt (a) / shelfQ (c);
            return a * Complex (1.0 - a * w * w, w * r) / Complex (a - w * w, w * r);
        }
        case static_cast<int> (EqBandType::lowCut):
            return { cutGain (f0 / std::max (atHz, 1.0e-6), cutExponent (c)), 0.0 };
        case static_cast<int> (EqBandType::highCut):
            return { cutGain (atHz / std::max (f0, 1.0e-6), cutExponent (c)), 0.0 };
        case static_cast<int> (EqBandType::notch):
            return peaking (w, a, notchQ (c));
        default:
            return peaking (w, a, bellQ (c));
    }
}

double eqCascadeMagnitude (const int types[3], const float gainsDb[3], const float freqsHz[3], const float slopes[3], double centreHz, double widthHz) noexcept
{
    const int count = widthHz > 0.0 ? 8 : 1;
    double sum = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const double f = count == 1 ? centreHz : centreHz + ((i + 0.5) / count - 0.5) * widthHz;
        double m = 1.0;

        for (int b = 0; b < 3; ++b)
        {
            const auto h = eqBandResponse (types[b], (double) gainsDb[b], (double) freqsHz[b], (double) slopes[b], f);
            m *= std::hypot (h.real(), h.imag());
        }

        sum += m;
    }

    return sum / count;
}

} // namespace vesk
