/*
 * Checks that a pair from Big::makeStereoPair, whose engines share hop scratch, gives
 * bit-identical stereo output to two engines that each own their scratch. Each case adjusts the
 * loop parameters. Both setups get the same preparation, the same right-engine LFO phase and, in
 * one case, the same low crossover on the left. They then run the same noise in 480-sample blocks
 * through processStereo. A second round resets both setups with startPair and feeds new signals,
 * so scratch contents carried across a reset would also show.
 */
#include "HardLoop2048.h"

#include "support/EngineAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace vesk;
using namespace vesk::test;
using namespace vesk::test::hardloop;

void setPairParams (Big& left, Big& right, EngineParams p)
{
    // p is taken by value, so setting channelSign here leaves the caller's parameters untouched;
    // left always gets +1 and right -1.
    p.channelSign = 1.0f;
    left.setParams (p);
    p.channelSign = -1.0f;
    right.setParams (p);
}

void startPair (Big& left, Big& right, const EngineParams& p)
{
    setPairParams (left, right, p);
    // Parameters are applied both before and after the resets, so each engine holds the same
    // settings on either side of its reset.
    left.reset();
    right.reset();
    setPairParams (left, right, p);
}

/** The pair run jointly in blocks, as the callback runs it; the output in place. */
void runPair (Big& left, Big& right, std::vector<float>& l, std::vector<float>& r, const EngineParams& p)
{
    juce::ScopedNoDenormals noDenormals;
    constexpr size_t blockSize = 480;

    // Parameters are reapplied before every block, as the callback does; 48000 samples split
    // evenly into 480-sample blocks, and the min only matters for other lengths.
    for (size_t start = 0; start < l.size(); start += blockSize)
    {
        setPairParams (left, right, p);
        const auto n = (int) std::min (blockSize, l.size() - start);
        Big::processStereo (left, right, l.data() + start, r.data() + start, n);
    }
}

struct ScratchCase
{
    const char* name;
    std::function<void (EngineParams&)> set;
    bool lowCrossoverLeft; // the two engines then run different numbers of bins
};

// A pair whose engines share their hop scratch against two engines that each own theirs, with left and
// right playing different signals: anything one hop left in the scratch for a later hop would show.
TEST (PairScratch, EnginesSharingScratchPlayAsEnginesWithTheirOwn)
{
    const ScratchCase cases[] = {
        { "feedback, drive, diffusion, drift, reverse, width", [] (EngineParams& p)
          {
              addBusyStages (p);
              p.width = 1.6f;
              p.spread = 0.4f; },
          false },
        { "key lock, shimmer", [] (EngineParams& p)
          {
              p.keyLock = 1.0f;
              p.shimmer = 0.6f;
              p.shimmerRatio = 2.0f; },
          false },
        { "left under a low crossover", [] (EngineParams& p)
          {
              p.diffuse = 0.6f;
              p.revMix = 0.5f;
              p.keyLock = 1.0f; },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto p = loopParams (c.set);

        auto shared = Big::makeStereoPair();
        auto ownLeft = std::make_unique<Big>(), ownRight = std::make_unique<Big>();
        // These guards confirm the two setups really differ in scratch ownership, otherwise the
        // comparison would prove nothing.
        ASSERT_TRUE (shared[0].sharesHopScratchWith (shared[1]));
        ASSERT_FALSE (ownLeft->sharesHopScratchWith (*ownRight));

        Big* pairs[2][2] = { { &shared[0], &shared[1] }, { ownLeft.get(), ownRight.get() } };

        for (auto& pair : pairs)
        {
            for (auto* e : pair)
                e->prepare (fs, 4.0);

            pair[1]->setStereoLfoPhase (1.0f);

            if (c.lowCrossoverLeft)
                publishLowCrossover (*pair[0], 1200.0);
        }

        // Fresh, then after a reset with other signals.
        for (uint32_t round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (round == 0 ? "fresh" : "after a reset");
            std::vector<float> out[2][2];

            for (int which = 0; which < 2; ++which)
            {
                auto& pair = pairs[which];

                if (round > 0)
                    startPair (*pair[0], *pair[1], p);
                else
                    setPairParams (*pair[0], *pair[1], p);

                // The seeds move with the round, so the round after the reset plays different
                // signals than the first.
                out[which][0] = noise (48000, 11u + round, 0.5f);
                out[which][1] = noise (48000, 77u + round, 0.3f);
                runPair (*pair[0], *pair[1], out[which][0], out[which][1], p);
            }

            // Requiring audible RMS over the second half of the owning pair's output keeps the
            // equality checks from passing on two silent outputs.
            ASSERT_GT (rms (out[1][0], 24000, 24000), 1.0e-3);
            ASSERT_GT (rms (out[1][1], 24000, 24000), 1.0e-3);
            EXPECT_EQ (out[0][0], out[1][0]);
            EXPECT_EQ (out[0][1], out[1][1]);
        }
    }
}

} // namespace
