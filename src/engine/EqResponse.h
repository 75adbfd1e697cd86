#pragma once

#include <complex>

namespace vesk
{

/** Output-EQ band types, in the order of the band "Type" choices. Any other value behaves as a Bell. */
enum class EqBandType : int
{
    bell = 0,
    lowShelf = 1,
    highShelf = 2,
    lowCut = 3,
    highCut = 4,
    notch = 5
};

/** True for the two cut types, whose response ignores the band gain. */
constexpr bool isCutType (int type) noexcept
{
    return type == static_cast<int> (EqBandType::lowCut) || type == static_cast<int> (EqBandType::highCut);
}

/** One EQ band with its constants worked out once, for evaluating its response at many frequencies. */
class EqBandShape
{
public:
    /** A band of the given type, gain (dB), centre or corner frequency (Hz) and slope (0..1). */
    EqBandShape (int type, double gainDb, double freqHz, double slope) noexcept;

    /** The complex response at atHz; 1 + 0j at or below 1 Hz and for a band that does nothing. */
    std::complex<double> at (double atHz) const noexcept;

    /** Whether the band does nothing (its response is 1 + 0j everywhere). */
    bool isIdentity() const noexcept { return kind == Kind::identity; }

private:
    enum class Kind
    {
        identity,
        peaking,
        lowShelf,
        highShelf,
        lowCut,
        highCut
    };

    Kind kind = Kind::identity;
    double f0 = 1.0, a = 1.0, k1 = 0.0, k2 = 0.0;
};

/** Complex response of one EQ band at atHz, from analog prototypes evaluated on the imaginary axis.
    Slopes outside 0..1 are clamped, band frequencies below 1 Hz count as 1 Hz, and atHz <= 1 gives 1.
    Non-finite arguments give the identity 1 + 0j. */
std::complex<double> eqBandResponse (int type, double gainDb, double freqHz, double slope, double atHz) noexcept;

/** Magnitude of the three bands in cascade, averaged over eight equally spaced points across widthHz
    (a single point at centreHz when widthHz <= 0). */
double eqCascadeMagnitude (const int types[3], const float gainsDb[3], const float freqsHz[3], const float slopes[3], double centreHz, double widthHz) noexcept;

/** The same for three prepared bands. */
double eqCascadeMagnitude (const EqBandShape bands[3], double centreHz, double widthHz) noexcept;

} // namespace vesk
