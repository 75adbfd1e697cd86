// The user interface's view of the engine's EQ response, scales and reverse split: the same numbers
// the engine's own functions give, and a defined answer outside their ranges.

#include "engine/CutReverseTables.h"
#include "engine/EqResponse.h"
#include "engine/KeyMaps.h"
#include "model/SpectralDisplay.h"

#include <gtest/gtest.h>

#include <array>

namespace
{

TEST (SpectralDisplay, ScaleDegreesAreTheEnginesAndOtherScalesHaveNone)
{
    const auto& scales = vesk::scaleIntervals();

    for (int scale = 0; scale < (int) scales.size(); ++scale)
    {
        std::array<bool, 12> expected {};

        for (int d = 0; d < scales[(size_t) scale].count; ++d)
            expected[(size_t) (scales[(size_t) scale].semitones[(size_t) d] % 12)] = true;

        for (int interval = 0; interval < 12; ++interval)
            EXPECT_EQ (vesk::display::isScaleDegree (scale, interval), expected[(size_t) interval]) << scale << " " << interval;
    }

    // Minor has a minor third and no major third; Chromatic has every interval.
    EXPECT_TRUE (vesk::display::isScaleDegree (0, 3));
    EXPECT_FALSE (vesk::display::isScaleDegree (0, 4));

    for (int interval = 0; interval < 12; ++interval)
        EXPECT_TRUE (vesk::display::isScaleDegree (14, interval));

    for (const int scale : { -1, 15, 1000 })
        EXPECT_FALSE (vesk::display::isScaleDegree (scale, 0)) << scale;
}

TEST (SpectralDisplay, EqMagnitudesAreTheEnginesCascade)
{
    // { frequency, gain, type, slope } per band: a bell, a low cut and a high shelf; then a notch, an
    // unknown type (a bell) and a flat band.
    const float bandSets[2][3][4] = { { { 1000.0f, 6.0f, 0.0f, 0.5f }, { 80.0f, 0.0f, 3.0f, 0.3f }, { 8000.0f, -4.5f, 2.0f, 0.8f } },
                                      { { 3000.0f, -12.0f, 5.0f, 0.2f }, { 500.0f, 3.0f, 9.0f, 0.5f }, { 200.0f, 0.0f, 1.0f, 0.5f } } };
    const double frequencies[] = { 20.0, 79.0, 80.0, 999.5, 1000.0, 2500.0, 8000.0, 19999.0 };
    constexpr int count = (int) std::size (frequencies);

    for (const auto& bands : bandSets)
    {
        const int types[3] = { (int) bands[0][2], (int) bands[1][2], (int) bands[2][2] };
        const float gains[3] = { bands[0][1], bands[1][1], bands[2][1] };
        const float freqs[3] = { bands[0][0], bands[1][0], bands[2][0] };
        const float slopes[3] = { bands[0][3], bands[1][3], bands[2][3] };

        for (const double width : { 0.0, 21.5 })
        {
            double magnitudes[count] {};
            vesk::display::eqCascadeMagnitudes (bands, frequencies, magnitudes, count, width);

            for (int i = 0; i < count; ++i)
                EXPECT_EQ (magnitudes[i], vesk::eqCascadeMagnitude (types, gains, freqs, slopes, frequencies[i], width)) << i << " " << width;
        }
    }

    for (int type = -1; type <= 6; ++type)
    {
        EXPECT_EQ (vesk::display::isCutType (type), vesk::isCutType (type)) << type;
        EXPECT_EQ (vesk::display::isBellOrShelfType (type), type >= 0 && type <= 2) << type;
    }
}

TEST (SpectralDisplay, ReverseSplitIsTheEngines)
{
    for (const float split : { 20.0f, 180.0f, 800.0f, 12000.0f })
    {
        const float upper = vesk::display::reverseSplitUpperEdge (split, 48000.0, 2048);
        EXPECT_EQ (upper, vesk::reverseSplitUpperEdge (split, 48000.0, 2048));
        EXPECT_GT (upper, split);

        for (const float f : { 0.0f, split, 0.5f * (split + upper), upper, 2.0f * upper })
            EXPECT_EQ (vesk::display::reverseSplitWeight (f, split, upper), vesk::reverseSplitWeight (f, split, upper)) << split << " " << f;
    }
}

} // namespace
