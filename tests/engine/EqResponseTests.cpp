#include "engine/EqResponse.h"
#include "engine/EqTables.h"
#include "engine/OutputEqStage.h"
#include "engine/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using namespace vesk;
using C = std::complex<double>;

// Independent reference: each band as numerator and denominator polynomials in s, evaluated at s = j f/f0.
C polyAt (const std::vector<double>& coefs, C s)
{
    C r = 0.0;
    for (double c : coefs)
        r = r * s + c;
    return r;
}

C referenceBand (int type, double gainDb, double f0, double slope, double f)
{
    if (f <= 1.0)
        return 1.0;

    const bool cut = type == 3 || type == 4;
    if (! cut && std::abs (gainDb) < 0.01)
        return 1.0;

    slope = std::min (std::max (slope, 0.0), 1.0);
    f0 = std::max (f0, 1.0);
    const double a = std::pow (10.0, gainDb / 40.0);
    const C s (0.0, f / f0);

    if (cut)
    {
        const double p = 7.9724 * std::pow (2.0, (slope - 0.5) * 4.5);
        const double ratio = type == 3 ? f0 / f : f / f0;
        const double power = 1.0 / (1.0 + std::pow (ratio, p));
        return std::max (std::sqrt (power), 1.0e-6);
    }

    if (type == 1 || type == 2)
    {
        const double q = 0.4 + 0.8 * slope;
        const double r = std::sqrt (a) / q;
        if (type == 1)
            return polyAt ({ a, a * r, a * a }, s) / polyAt ({ a, r, 1.0 }, s);
        return polyAt ({ a * a, a * r, a }, s) / polyAt ({ 1.0, r, a }, s);
    }

    const double q = std::pow (2.0, (slope - 0.5) * 5.0 + (type == 5 ? 1.4 : 0.0));
    return polyAt ({ 1.0, a / q, 1.0 }, s) / polyAt ({ 1.0, 1.0 / (a * q), 1.0 }, s);
}

double db (double m) { return 20.0 * std::log10 (m); }

TEST (EqBandResponse, MatchesPrototypePolynomialsForEveryType)
{
    const double gains[] = { -18.0, -6.0, -0.01, 0.5, 12.0, 18.0 };
    const double freqs[] = { 20.0, 150.0, 1000.0, 6000.0, 20000.0 };
    const double slopes[] = { -0.5, 0.0, 0.3, 0.5, 1.0, 1.5 };
    const double points[] = { 1.5, 20.0, 87.0, 440.0, 999.0, 1000.0, 3000.0, 9000.0, 19999.0, 24000.0 };

    for (int type = 0; type <= 6; ++type)
        for (double g : gains)
            for (double f0 : freqs)
                for (double s : slopes)
                    for (double f : points)
                    {
                        const auto got = eqBandResponse (type, g, f0, s, f);
                        const auto want = referenceBand (type, g, f0, s, f);
                        EXPECT_LT (std::abs (got - want), 1.0e-12 * std::max (1.0, std::abs (want)))
                            << "type " << type << " gain " << g << " f0 " << f0 << " slope " << s << " at " << f;
                    }
}

TEST (EqBandResponse, KnownValues)
{
    EXPECT_NEAR (std::abs (eqBandResponse (0, 6.0, 1000.0, 0.5, 1000.0)), 1.9952623, 1e-7);
    const auto bell500 = eqBandResponse (0, 6.0, 1000.0, 0.5, 500.0);
    EXPECT_NEAR (db (std::abs (bell500)), 1.883844, 1e-5);
    EXPECT_NEAR (std::arg (bell500), 0.314409, 1e-5);

    for (double slope : { 0.0, 0.5, 1.0 })
        EXPECT_NEAR (db (std::abs (eqBandResponse (3, 0.0, 1000.0, slope, 1000.0))), -3.0103, 1e-4);

    EXPECT_NEAR (db (std::abs (eqBandResponse (3, 0.0, 1000.0, 0.5, 500.0))), -24.01657, 1e-4);
    EXPECT_NEAR (db (std::abs (eqBandResponse (3, 0.0, 1000.0, 0.0, 500.0))), -6.22772, 1e-4);
    EXPECT_NEAR (db (std::abs (eqBandResponse (3, 0.0, 1000.0, 1.0, 500.0))), -114.1606, 1e-3);
    EXPECT_NEAR (db (std::abs (eqBandResponse (4, 0.0, 1000.0, 0.5, 2000.0))), -24.01657, 1e-4);
    EXPECT_EQ (eqBandResponse (3, 0.0, 1000.0, 1.0, 10.0).imag(), 0.0);

    EXPECT_NEAR (db (std::abs (eqBandResponse (1, -12.0, 1000.0, 0.5, 2.0))), -12.0, 1e-3);
    EXPECT_NEAR (db (std::abs (eqBandResponse (1, -12.0, 1000.0, 0.5, 1000.0))), -6.0, 1e-9);
    EXPECT_NEAR (db (std::abs (eqBandResponse (2, 6.0, 1000.0, 0.5, 1000.0))), 3.0, 1e-9);
    EXPECT_NEAR (db (std::abs (eqBandResponse (2, 6.0, 1000.0, 0.5, 20000.0))), 6.0033, 1e-4);
    EXPECT_NEAR (db (std::abs (eqBandResponse (5, -18.0, 1000.0, 0.5, 1000.0))), -18.0, 1e-9);

    // A band gain below 0.01 dB is the identity; 0.01 dB is not.
    EXPECT_EQ (eqBandResponse (0, 0.005, 1000.0, 0.5, 1000.0), C (1.0, 0.0));
    EXPECT_NEAR (std::abs (eqBandResponse (0, 0.01, 1000.0, 0.5, 1000.0)), 1.00115, 1e-5);
    // The cuts ignore the gain; evaluation at or below 1 Hz is the identity.
    EXPECT_LT (std::abs (eqBandResponse (4, 0.0, 1000.0, 0.5, 8000.0)), 1.0e-3);
    EXPECT_EQ (eqBandResponse (3, 0.0, 1000.0, 1.0, 1.0), C (1.0, 0.0));
    // Non-finite arguments give the identity rather than poisoning a table.
    EXPECT_EQ (eqBandResponse (0, std::nan (""), 1000.0, 0.5, 500.0), C (1.0, 0.0));
    EXPECT_EQ (eqBandResponse (3, 0.0, std::nan (""), 0.5, 500.0), C (1.0, 0.0));
}

TEST (EqCascadeMagnitude, AveragesTheCascadeAcrossTheBin)
{
    const int types[3] = { 0, 1, 4 };
    const float gains[3] = { 6.0f, -4.5f, 0.0f };
    const float freqs[3] = { 1000.0f, 150.0f, 9000.0f };
    const float slopes[3] = { 0.5f, 0.2f, 0.8f };

    for (double centre : { 0.0, 21.533, 440.0, 990.5, 5000.0, 12000.0 })
        for (double width : { 0.0, 21.533203125, 93.75 })
        {
            const int count = width > 0.0 ? 8 : 1;
            double want = 0.0;
            for (int i = 0; i < count; ++i)
            {
                const double f = count == 1 ? centre : centre + width * (2 * i - 7) / 16.0;
                double m = 1.0;
                for (int b = 0; b < 3; ++b)
                    m *= std::abs (referenceBand (types[b], gains[b], freqs[b], slopes[b], f));
                want += m / count;
            }
            EXPECT_NEAR (eqCascadeMagnitude (types, gains, freqs, slopes, centre, width), want, 1e-12 * want)
                << centre << " " << width;
        }

    const double binWidth = 44100.0 / 2048.0;
    const int cutTypes[3] = { 3, 0, 0 };
    const float cutGains[3] = { 0.0f, 0.0f, 0.0f };
    const float cutFreqs[3] = { 1000.0f, 1000.0f, 6000.0f };
    const float cutSlopes[3] = { 1.0f, 0.5f, 0.5f };
    // Four of the DC bin's eight points lie at or below 1 Hz and count as identity.
    EXPECT_NEAR (eqCascadeMagnitude (cutTypes, cutGains, cutFreqs, cutSlopes, 0.0, binWidth), 0.5000005, 1e-7);

    const int bellTypes[3] = { 0, 0, 0 };
    const float bellGains[3] = { 0.0f, 6.0f, 0.0f };
    const float bellFreqs[3] = { 150.0f, 1000.0f, 6000.0f };
    const float bellSlopes[3] = { 0.5f, 0.5f, 0.5f };
    EXPECT_NEAR (eqCascadeMagnitude (bellTypes, bellGains, bellFreqs, bellSlopes, 46 * binWidth, binWidth), 1.994490, 1e-6);
}

struct EqTableFixture
{
    static constexpr int order = 11, size = 1 << order, bins = size / 2 + 1;
    const ComplexFft& fft = ComplexFft::shared (order);
    std::vector<std::complex<float>> table = std::vector<std::complex<float>> (bins);
    std::vector<std::complex<float>> scratchA = std::vector<std::complex<float>> (size);
    std::vector<std::complex<float>> scratchB = std::vector<std::complex<float>> (size);

    void build (const int types[3], const float gains[3], const float freqs[3], const float slopes[3], bool linear)
    {
        buildEqResponseTable (table.data(), size, 44100.0, freqs, gains, types, slopes, linear, fft, scratchA.data(), scratchB.data());
    }
};

TEST (EqResponseTable, NeutralBandsGiveUnity)
{
    EqTableFixture fx;
    const int types[3] = { 0, 1, 5 };
    const float gains[3] = { 0.0f, 0.005f, 0.0f };
    const float freqs[3] = { 150.0f, 1000.0f, 6000.0f };
    const float slopes[3] = { 0.5f, 0.5f, 0.5f };

    fx.build (types, gains, freqs, slopes, true);
    for (auto v : fx.table)
        EXPECT_EQ (v, std::complex<float> (1.0f, 0.0f));

    fx.build (types, gains, freqs, slopes, false);
    for (auto v : fx.table)
        EXPECT_LT (std::abs (v - std::complex<float> (1.0f, 0.0f)), 1e-6f);
}

TEST (EqResponseTable, BandsThatDoNothingAreFlatBitForBitAtEverySize)
{
    // The engines write 1 + 0j for bands that do nothing, without the transforms: exactly what the
    // transforms give (a zero's sign included), in both phase modes and at every FFT size.
    const int types[3] = { 0, 1, 5 };
    const float gains[3] = { 0.0f, 0.005f, -0.009f };
    const float freqs[3] = { 150.0f, 1000.0f, 6000.0f };
    const float slopes[3] = { 0.5f, 0.5f, 0.5f };
    ASSERT_TRUE (isFlatEqResponse (freqs, gains, types, slopes));

    for (int order = 9; order <= 11; ++order)
    {
        const int size = 1 << order;
        std::vector<std::complex<float>> table ((size_t) (size / 2 + 1)), a ((size_t) size), b ((size_t) size);

        for (bool linear : { true, false })
        {
            buildEqResponseTable (table.data(), size, 48000.0, freqs, gains, types, slopes, linear, ComplexFft::shared (order), a.data(), b.data());

            for (size_t k = 0; k < table.size(); ++k)
            {
                ASSERT_EQ (table[k].real(), 1.0f) << order << " " << linear << " " << k;
                ASSERT_EQ (table[k].imag(), 0.0f) << order << " " << linear << " " << k;
                ASSERT_FALSE (std::signbit (table[k].imag())) << order << " " << linear << " " << k;
            }
        }
    }

    // A band that acts: a gain of 0.02 dB, a cut at any gain.
    const float acting[3] = { 0.0f, 0.02f, 0.0f };
    EXPECT_FALSE (isFlatEqResponse (freqs, acting, types, slopes));
    const int cut[3] = { 0, 1, static_cast<int> (EqBandType::lowCut) };
    EXPECT_FALSE (isFlatEqResponse (freqs, gains, cut, slopes));
}

TEST (EqResponseTable, NaturalIsMinimumPhaseWithLinearMagnitudes)
{
    struct Case
    {
        int types[3];
        float gains[3], freqs[3], slopes[3];
        double maxUpperEnergy; // steep cuts alias a little in the cepstrum of a single frame
    };
    const Case cases[] = {
        { { 0, 0, 0 }, { 0.0f, 6.0f, 0.0f }, { 150.0f, 1000.0f, 6000.0f }, { 0.5f, 0.5f, 0.5f }, 1e-6 },
        { { 2, 0, 1 }, { 6.0f, -9.0f, 3.0f }, { 4000.0f, 300.0f, 120.0f }, { 0.5f, 0.2f, 0.8f }, 1e-6 },
        { { 3, 5, 2 }, { 0.0f, -18.0f, 9.0f }, { 200.0f, 2500.0f, 8000.0f }, { 0.5f, 0.7f, 0.2f }, 1e-3 },
        { { 1, 0, 4 }, { 12.0f, -6.0f, 0.0f }, { 80.0f, 700.0f, 12000.0f }, { 1.0f, 0.0f, 0.3f }, 1e-3 },
    };

    EqTableFixture fx;
    for (const auto& c : cases)
    {
        fx.build (c.types, c.gains, c.freqs, c.slopes, true);
        const auto linear = fx.table;
        fx.build (c.types, c.gains, c.freqs, c.slopes, false);

        for (int k = 0; k < fx.bins; ++k)
        {
            EXPECT_EQ (linear[(size_t) k].imag(), 0.0f);
            EXPECT_NEAR (std::abs (fx.table[(size_t) k]) / linear[(size_t) k].real(), 1.0, 1e-4) << k;
        }

        // The impulse response of a minimum-phase table is causal: almost no energy in the upper half.
        std::vector<std::complex<float>> spectrum ((size_t) fx.size), impulse ((size_t) fx.size);
        for (int k = 0; k < fx.bins; ++k)
            spectrum[(size_t) k] = fx.table[(size_t) k];
        for (int k = 1; k < fx.size / 2; ++k)
            spectrum[(size_t) (fx.size - k)] = std::conj (fx.table[(size_t) k]);
        fx.fft.perform (spectrum.data(), impulse.data(), true);

        double total = 0.0, upper = 0.0;
        for (int n = 0; n < fx.size; ++n)
        {
            const double e = std::norm (impulse[(size_t) n]);
            total += e;
            if (n >= fx.size / 2)
                upper += e;
        }
        EXPECT_LT (upper, c.maxUpperEnergy * total);
    }
}

TEST (DynamicEqWeights, BellShapeNormalisedAtTwelveDb)
{
    constexpr int size = 2048, bins = size / 2 + 1;
    std::vector<float> w (3 * bins, -1.0f);
    const int types[3] = { 0, 3, 5 };
    const float freqs[3] = { 1000.0f, 1000.0f, 1000.0f };
    const float slopes[3] = { 0.5f, 0.5f, 0.5f };
    const float dyns[3] = { -6.0f, -6.0f, -6.0f };

    buildDynamicEqWeights (w.data(), size, 44100.0, types, freqs, slopes, dyns);

    EXPECT_EQ (w[0], 0.0f);
    EXPECT_NEAR (w[10], 0.062277f, 1e-6f);
    EXPECT_NEAR (w[46], 0.999511f, 1e-6f);
    EXPECT_NEAR (w[100], 0.285644f, 1e-6f);
    EXPECT_NEAR (w[200], 0.072360f, 1e-6f);

    for (int k = 0; k < bins; ++k)
    {
        EXPECT_EQ (w[(size_t) (bins + k)], 0.0f); // a cut band never acts dynamically
        EXPECT_EQ (w[(size_t) (2 * bins + k)], 0.0f); // nor does a notch
    }

    // A low shelf weighs the shelf side fully; a band without a dynamic gain gets zeros.
    const int shelfTypes[3] = { 1, 0, 2 };
    const float shelfDyns[3] = { 3.0f, 0.0005f, 3.0f };
    buildDynamicEqWeights (w.data(), size, 44100.0, shelfTypes, freqs, slopes, shelfDyns);
    EXPECT_NEAR (w[1], 1.0f, 1e-3f);
    EXPECT_NEAR (w[bins - 1], 0.0f, 1e-3f);
    EXPECT_NEAR (w[(size_t) (2 * bins + bins - 1)], 1.0f, 1e-3f);
    for (int k = 0; k < bins; ++k)
        EXPECT_EQ (w[(size_t) (bins + k)], 0.0f);
}

// The hop's EQ stage on a small engine of 9 bins, every bin weighted fully into dynamic band 0.
struct DynStageFixture
{
    static constexpr int bins = 9;
    OutputEqStage<bins> stage;
    std::vector<float> weights = std::vector<float> (3 * bins, 0.0f);
    const int types[3] = { 0, 0, 0 };
    const float gains[3] = { 0.0f, 0.0f, 0.0f };
    float dyn[3] = { -12.0f, 0.0f, 0.0f };
    static constexpr double hopSeconds = 512.0 / 44100.0;

    DynStageFixture()
    {
        stage.setTimeConstants (hopSeconds);
        stage.reset();
        std::fill (weights.begin(), weights.begin() + bins, 1.0f);
    }

    // One hop with every bin at amplitude a; returns the gain the hop applied.
    float hop (float a)
    {
        stage.prepareHop (types, gains, nullptr, weights.data());
        std::vector<float> re (bins, a), im (bins, 0.0f);
        stage.processAll (re.data(), im.data());
        stage.updateDetectors (dyn);
        return re[bins - 1] / a;
    }
};

TEST (DynamicEq, FollowsTheBandLevelAgainstItsAverage)
{
    DynStageFixture fx;
    for (int i = 0; i < 400; ++i)
        fx.hop (0.3f);
    EXPECT_NEAR (fx.stage.dynamicGain (0), 1.0f, 1e-4f); // steady: no change

    // A 12 dB burst stands more than 6 dB above the slow average within a few hops: the full -12 dB.
    for (int i = 0; i < 6; ++i)
        fx.hop (1.2f);
    EXPECT_NEAR (20.0f * std::log10 (fx.stage.dynamicGain (0)), -12.0f, 1e-3f);

    // A positive dynamic gain lifts the peaks instead.
    DynStageFixture up;
    up.dyn[0] = 6.0f;
    for (int i = 0; i < 400; ++i)
        up.hop (0.3f);
    for (int i = 0; i < 6; ++i)
        up.hop (1.2f);
    EXPECT_NEAR (20.0f * std::log10 (up.stage.dynamicGain (0)), 6.0f, 1e-3f);

    // With the dynamic gain back at 0 the table leaves the spectrum untouched.
    fx.dyn[0] = 0.0f;
    fx.hop (1.2f);
    EXPECT_EQ (fx.hop (1.2f), 1.0f);
}

TEST (DynamicEq, ProportionalBetweenAverageAndSixDb)
{
    // Drive the followers to a known ratio: the slow average at one level, the fast follower 3 dB higher.
    DynStageFixture fx;
    for (int i = 0; i < 2000; ++i)
        fx.hop (0.3f);
    const float up3 = 0.3f * std::pow (10.0f, 3.0f / 20.0f);
    // One hop raises the fast follower by its attack step only; find the ratio the stage acted on.
    fx.hop (up3);
    const float gainDb = 20.0f * std::log10 (fx.stage.dynamicGain (0));
    const double t = fx.hopSeconds;
    const double fast = 0.3 + (up3 - 0.3) * (1.0 - std::exp (-t / 0.015));
    const double slow = 0.3 + (up3 - 0.3) * (1.0 - std::exp (-t / 0.7));
    const double expected = -12.0 * std::min (1.0, 20.0 * std::log10 (fast / slow) / 6.0);
    EXPECT_NEAR (gainDb, expected, 2e-3);
    EXPECT_LT (gainDb, -1.0f);
    EXPECT_GT (gainDb, -6.0f);
}

TEST (OutputEqStage, ResponseOnlyWhenABandActs)
{
    constexpr int bins = 5;
    OutputEqStage<bins> stage;
    stage.setTimeConstants (0.01);
    stage.reset();
    const std::complex<float> table[bins] = { { 0.5f, 0.5f }, { 2.0f, 0.0f }, { 0.0f, 1.0f }, { 1.0f, 0.0f }, { 0.1f, 0.0f } };
    const std::complex<float> table2[bins] = { { 1.0f, 0.0f }, { 1.0f, 0.0f }, { 1.0f, 0.0f }, { 1.0f, 0.0f }, { 1.0f, 0.0f } };

    int types[3] = { 0, 1, 2 };
    float gains[3] = { 0.0f, 0.0f, 0.0f };

    // All gains 0 with Bell/Shelf types: a published table is not applied.
    stage.prepareHop (types, gains, table, nullptr);
    float re[bins] = { 1.0f }, im[bins] = { 0.5f };
    stage.processAll (re, im);
    EXPECT_EQ (re[0], 1.0f);
    EXPECT_EQ (im[0], 0.5f);

    // A Low Cut at 0 dB switches it on, at the table's full value at once.
    types[0] = 3;
    stage.prepareHop (types, gains, table, nullptr);
    re[0] = 1.0f, im[0] = 0.5f;
    stage.processAll (re, im); // (1 + 0.5j)(0.5 + 0.5j) = 0.25 + 0.75j
    EXPECT_FLOAT_EQ (re[0], 0.25f);
    EXPECT_FLOAT_EQ (im[0], 0.75f);

    // A new table glides with the 25 ms coefficient.
    stage.prepareHop (types, gains, table2, nullptr);
    const float c = (float) (1.0 - std::exp (-0.01 / 0.025));
    re[1] = 1.0f, im[1] = 0.0f;
    stage.processAll (re, im);
    EXPECT_NEAR (re[1], 2.0f + (1.0f - 2.0f) * c, 1e-6f);
}

} // namespace
