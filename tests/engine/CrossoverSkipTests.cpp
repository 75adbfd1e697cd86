#include "HardLoop2048.h"

#include "support/EngineAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using vesk::test::EngineAccess;

namespace
{
using namespace vesk;
using namespace vesk::test;
using namespace vesk::test::hardloop;

enum class Expect
{
    sameSamples, // every bin runs: bit-equal
    closeSamples, // only bins weighted below -72 dB differ
    sameLevel // a shimmer loop is chaotic (one unit in the last place of the input moves it by about
              // -17 dB), so its waveform is not comparable: its level is
};

struct SkipCase
{
    const char* name;
    std::function<void (EngineParams&)> set;
    Expect expect;
};

// An engine under a low crossover against the same engine running every bin.
TEST (CrossoverSkip, BinsTheCrossoverRemovesAreLeftOutWithoutChangingWhatIsHeard)
{
    const SkipCase cases[] = {
        { "feedback, drive, diffusion, drift, reverse", addBusyStages, Expect::closeSamples },
        { "key lock", [] (EngineParams& p)
          { p.keyLock = 1.0f; },
          Expect::closeSamples },
        { "shimmer up an octave", [] (EngineParams& p)
          {
              p.shimmer = 0.6f;
              p.shimmerRatio = 2.0f; },
          Expect::sameLevel },
        { "shimmer down an octave", [] (EngineParams& p)
          {
              p.shimmer = 0.6f;
              p.shimmerRatio = 0.5f; },
          Expect::sameSamples },
        { "formant down", [] (EngineParams& p)
          {
              p.shimmer = 0.6f;
              p.shimmerRatio = 2.0f;
              p.formantRatio = 0.5f; },
          Expect::sameSamples },
    };

    const auto in = noise (96000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto p = loopParams (c.set);

        auto skipping = makePreparedEngine<11> (fs);
        auto every = makePreparedEngine<11> (fs);
        EngineAccess::skipBelowWeight (*every) = 0.0f;

        for (auto* e : { skipping.get(), every.get() })
        {
            publishLowCrossover (*e, 1200.0);
            startWith (*e, p);
        }

        const auto a = runMono (*skipping, in, p);
        const auto b = runMono (*every, in, p);
        EXPECT_EQ (EngineAccess::liveBins (*every), Big::numBins);

        if (c.expect == Expect::sameSamples)
        {
            EXPECT_EQ (EngineAccess::liveBins (*skipping), Big::numBins);
            EXPECT_EQ (a, b);
            continue;
        }

        // 1200 Hz x 7.94 (-72 dB) = 9.53 kHz, bin 406.6.
        EXPECT_EQ (EngineAccess::liveBins (*skipping), 407);

        // What the skipping engine leaves out never enters its tail.
        const auto& tail = EngineAccess::tailHist (*skipping);
        float above = 0.0f;

        for (size_t row = 0; row < (size_t) historyRows (*skipping); ++row)
            for (size_t k = 407; k < (size_t) Big::numBins; ++k)
                above = std::max ({ above, std::abs (tail[(row * Big::numBins + k) * 2]), std::abs (tail[(row * Big::numBins + k) * 2 + 1]) });

        EXPECT_EQ (above, 0.0f);

        const double level = rms (b, 48000, 48000);
        ASSERT_GT (level, 1.0e-3);

        if (c.expect == Expect::sameLevel)
        {
            EXPECT_NEAR (20.0 * std::log10 (rms (a, 48000, 48000) / level), 0.0, 0.5);
            continue;
        }

        std::vector<float> diff (a.size());

        for (size_t i = 0; i < a.size(); ++i)
            diff[i] = a[i] - b[i];

        EXPECT_LT (20.0 * std::log10 (rms (diff, 0, diff.size()) / level), -60.0);
    }
}

} // namespace
