/*
 * Tests for gear snapping and for SpeedLane<9>, which reads delayed frames of a spectral tail
 * history at a per-bin speed. History builds such a history with values that show which row and
 * bin were read. Each hop calls beginHop first. Its returned Hop is then passed to processBin for
 * single bins, or to processLoopBins for the whole spectrum in Loop mode. The tests read the
 * lane's public per-bin arrays: mix, loopPos, freeOffset, speedRe, speedIm and physicsPhase. They
 * check stopping, limits, mode conversion, resets, synced restarts and bit-exact agreement of the
 * two processing forms.
 */
#include "engine/DspHelpers.h"
#include "engine/PhaseVocoderShimmer.h"
#include "engine/SpeedLane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace vesk;

TEST (SpeedGears, SnapToTheNearestGearWithTiesGoingLow)
{
    struct Case
    {
        int gears;
        float in;
        float out;
    };
    // With one gear the set is not an even grid: -1.6 goes to -2 rather than -1.5. Midway values
    // go low: 0.25 gives 0 and 1.5 gives 1. Gear counts 0 and 7 leave the speed unchanged.
    const Case cases[] = {
        { 0, 0.3f, 0.3f },
        { 1, 0.25f, 0.0f },
        { 1, 0.3f, 0.5f },
        { 1, -1.6f, -2.0f },
        { 1, 1.5f, 1.0f },
        { 1, 1.51f, 2.0f },
        { 2, 0.4f, 2.0f / 3.0f },
        { 2, -1.2f, -4.0f / 3.0f },
        { 2, 0.3f, 0.0f },
        { 3, 0.625f, 0.5f },
        { 3, 0.8f, 0.75f },
        { 3, -0.4f, 0.0f },
        { 3, 1.25f, 1.0f },
        { 7, 1.3f, 1.3f },
    };

    for (const auto& c : cases)
    {
        float out = 0.0f, distance = 0.0f;
        // The distance output is not checked here.
        snapSpeedsToGear (c.gears, &c.in, &out, &distance, 1);
        EXPECT_FLOAT_EQ (out, c.out) << "gears " << c.gears << " in " << c.in;
    }
}

/** A small tail history whose rows hold a recognisable value per row and bin. */
struct History
{
    static constexpr int order = 9;
    static constexpr int bins = 257;

    explicit History (int framesIn)
        : frames (framesIn), data ((size_t) framesIn * bins * 2)
    {
        for (int r = 0; r < frames; ++r)
            for (int k = 0; k < bins; ++k)
            {
                // Row r holds real part r + 1 and bin k holds imaginary part 0.5·(k + 1). So (29,
                // 4) can only come from row 28, bin 7.
                data[(size_t) (r * bins + k) * 2] = (float) (r + 1);
                data[(size_t) (r * bins + k) * 2 + 1] = 0.5f * (float) (k + 1);
            }

        // These are the same per-bin advance tables the shimmer tests check, a quarter turn per
        // bin for 257 bins.
        fillBinAdvance (adv.data(), cs.data(), sn.data(), bins);
    }

    SpectralHistoryView view (int writePos) const { return { data.data(), frames, bins, writePos }; }

    int frames;
    // Entry (r, k) starts at index (r·bins + k)·2.
    std::vector<float> data; // real and imaginary parts side by side
    std::array<float, bins> adv {}, cs {}, sn {};
};

using Lane = SpeedLane<9>;

Lane::Hop beginHop (Lane& lane, int mode, int range, int frames, float amount = 1.0f, float physics = 1.0f)
{
    // This wrapper keeps the lane active, turns sync off at beat 0 and passes 0.98 and 0.3
    // unchanged. Its delay callback gives 4 for every bin.
    return lane.beginHop (true, mode, range, frames, false, 0.0, amount, physics, 0.98f, 0.3f, [] (int)
                          { return 4.0f; });
}

TEST (SpeedLane, UnitySpeedNeverMixesIn)
{
    History h (64);
    auto lane = std::make_unique<Lane>();
    lane->reset (0);

    for (int mode : { 0, 1 })
        for (int hop = 0; hop < 50; ++hop)
        {
            const auto hp = beginHop (*lane, mode, 16, h.frames);

            // Bins alternate between speed 1 and 1.015, and both must leave the wet untouched. The
            // history's write position moves by one row per hop.
            for (int k = 0; k < 257; ++k)
                lane->processBin (hp, k, k % 2 == 0 ? 1.0f : 1.015f, 4.0f, h.view (hop % 64), h.adv[(size_t) k], h.cs[(size_t) k], h.sn[(size_t) k], 3.0f, 4.0f);

            for (int k = 0; k < 257; ++k)
            {
                ASSERT_EQ (lane->mix[(size_t) k], 0.0f);
                float re = 3.0f, im = 4.0f;
                lane->mixInto (k, re, im);
                ASSERT_EQ (re, 3.0f);
                ASSERT_EQ (im, 4.0f);
            }
        }
}

TEST (SpeedLane, StoppedBinFadesOutOfTheWet)
{
    History h (64);
    auto lane = std::make_unique<Lane>();
    lane->reset (0);

    for (int mode : { 0, 1 })
    {
        // Each mode starts from its own reset, so the Loop run leaves nothing behind for the Free
        // run.
        lane->reset (mode);

        for (int hop = 0; hop < 40; ++hop)
        {
            const auto hp = beginHop (*lane, mode, 16, h.frames);
            // The current bin is 3 + 4i, magnitude 5. After 40 hops at speed 0 with mix 1, mixInto
            // must bring it to nearly 0.
            lane->processBin (hp, 10, 0.0f, 4.0f, h.view (0), h.adv[10], h.cs[10], h.sn[10], 3.0f, 4.0f);
        }

        float re = 3.0f, im = 4.0f;
        lane->mixInto (10, re, im);
        EXPECT_NEAR (lane->mix[10], 1.0f, 1e-5f) << mode;
        EXPECT_NEAR (std::hypot (re, im), 0.0f, 1e-4f) << mode;
    }

    // Below an amount of 0.02 nothing stops.
    lane->reset (0);
    // Amount 0.01 is below the 0.02 threshold, so speed 0 does not stop the bin.
    const auto hp = beginHop (*lane, 0, 16, h.frames, 0.01f);
    lane->processBin (hp, 10, 0.0f, 4.0f, h.view (0), h.adv[10], h.cs[10], h.sn[10], 3.0f, 4.0f);
    EXPECT_EQ (lane->mix[10], 0.0f);
}

TEST (SpeedLane, LoopDoesNotMoveWithoutTwoHopsBehindTheDelay)
{
    History h (8); // F - 1 - d = 7 - 6 = 1 < 2
    auto lane = std::make_unique<Lane>();
    lane->reset (0);

    for (int hop = 0; hop < 10; ++hop)
    {
        const auto hp = beginHop (*lane, 0, 16, h.frames);
        // At speed 2 with delay 6, the loop would need rows the 8-frame history does not have.
        lane->processBin (hp, 5, 2.0f, 6.0f, h.view (hop % 8), h.adv[5], h.cs[5], h.sn[5], 3.0f, 4.0f);
        EXPECT_EQ (lane->loopPos[5], 0.0f);
        EXPECT_EQ (lane->mix[5], 0.0f);
        EXPECT_EQ (lane->speedRe[5], 3.0f); // the delayed bin
    }
}

TEST (SpeedLane, NegativeSpeedReadsConjugatedWholeRows)
{
    History h (64);
    auto lane = std::make_unique<Lane>();
    lane->reset (1);

    const auto hp = beginHop (*lane, 1, 16, h.frames);
    lane->processBin (hp, 7, -1.0f, 10.3f, h.view (40), h.adv[7], h.cs[7], h.sn[7], 0.0f, 0.0f);

    // Free mode: offset = g - 1 = -2, so the read is at delay 12.3 -> row 40 - 12 = 28, value (29, -4).
    EXPECT_FLOAT_EQ (lane->freeOffset[7], -2.0f);
    // Row 28, bin 7 holds (29, 4), and a negative speed returns it conjugated. The fractional 0.3
    // of the delay is dropped, so a whole row is read.
    EXPECT_FLOAT_EQ (lane->speedRe[7], 29.0f);
    EXPECT_FLOAT_EQ (lane->speedIm[7], -4.0f);
}

TEST (SpeedLane, FreeOffsetRunsAndIsLimitedToTheHistory)
{
    History h (32);
    auto lane = std::make_unique<Lane>();
    lane->reset (1);

    for (int hop = 0; hop < 100; ++hop)
    {
        const auto hp = beginHop (*lane, 1, 16, h.frames);
        // Bin 3 at speed 2 gains 1 per hop and stops at d - 1 = 4 after 4 hops. Bin 4 at speed 0.5
        // loses 0.5 per hop and stops at 5 - 31 = -26 after 52 hops. 100 hops reach both limits.
        lane->processBin (hp, 3, 2.0f, 5.0f, h.view (0), h.adv[3], h.cs[3], h.sn[3], 0.0f, 0.0f);
        lane->processBin (hp, 4, 0.5f, 5.0f, h.view (0), h.adv[4], h.cs[4], h.sn[4], 0.0f, 0.0f);
    }

    EXPECT_FLOAT_EQ (lane->freeOffset[3], 4.0f); // d - 1
    EXPECT_FLOAT_EQ (lane->freeOffset[4], 5.0f - 31.0f); // d - (F - 1)
}

TEST (SpeedLane, ModeChangesConvertThePositionsAndResetRequestClears)
{
    History h (64);
    auto lane = std::make_unique<Lane>();
    lane->reset (0);

    for (int hop = 0; hop < 3; ++hop)
    {
        const auto hp = beginHop (*lane, 0, 16, h.frames);
        lane->processBin (hp, 9, 0.5f, 4.0f, h.view (0), h.adv[9], h.cs[9], h.sn[9], 0.0f, 0.0f);
    }

    // Three hops at speed 0.5 give 1.5.
    EXPECT_FLOAT_EQ (lane->loopPos[9], 1.5f);
    // beginHop converts the positions when the mode changes, so Loop position 1.5 becomes Free
    // offset -1.5.
    beginHop (*lane, 1, 16, h.frames); // to Free
    EXPECT_FLOAT_EQ (lane->freeOffset[9], -1.5f);

    lane->freeOffset[9] = 20.5f;
    // -20.5 is wrapped into the loop length 16: -20.5 + 2·16 = 11.5.
    beginHop (*lane, 0, 16, h.frames); // to Loop: L = min(63 - 4, 16) = 16; x = -20.5 -> 11.5
    EXPECT_FLOAT_EQ (lane->loopPos[9], 11.5f);

    // A reset request clears once the lane goes inactive.
    lane->requestReset();
    // An inactive hop with a reset pending zeroes both the Loop and the Free positions.
    lane->beginHop (false, 0, 16, h.frames, false, 0.0, 1.0f, 1.0f, 0.98f, 0.3f, [] (int)
                    { return 4.0f; });
    EXPECT_EQ (lane->loopPos[9], 0.0f);
    EXPECT_EQ (lane->freeOffset[9], 0.0f);
}

TEST (SpeedLane, SyncedRestartZeroesTheLoopsAtTheDivision)
{
    History h (64);
    auto lane = std::make_unique<Lane>();
    lane->reset (0);
    // Every loop starts at 3, so a restart shows up as a jump to 0.
    lane->loopPos.fill (3.0f);

    auto hop = [&] (double beats)
    { lane->beginHop (true, 0, 16, h.frames, true, beats, 1.0f, 1.0f, 0.98f, 0.3f, [] (int)
                      { return 4.0f; }); };
    hop (0.4);
    EXPECT_EQ (lane->loopPos[0], 3.0f);
    hop (0.9);
    EXPECT_EQ (lane->loopPos[0], 3.0f);
    // 0.4 to 0.9 beats crosses no division. 0.9 to 1.1 crosses one, so the loops go back to 0.
    hop (1.1); // crossed a division
    EXPECT_EQ (lane->loopPos[0], 0.0f);
}

TEST (SpeedLane, PhysicsZeroCancelsTheExtraAdvance)
{
    History h (64);
    auto lane = std::make_unique<Lane>();
    lane->reset (1);

    const auto hp = beginHop (*lane, 1, 16, h.frames, 1.0f, 0.0f);
    // Physics 0 still counts as active. It is the amount of physics that is zero, not the feature
    // being off.
    ASSERT_TRUE (hp.physicsActive);
    lane->processBin (hp, 1, 2.0f, 10.0f, h.view (40), h.adv[1], h.cs[1], h.sn[1], 0.0f, 0.0f);

    // s = (0 - 1) (2 - 1) pi/2 = -pi/2.
    EXPECT_NEAR (lane->physicsPhase[1], -1.5707963f, 1e-6f);
}

// The Loop mode's whole-spectrum pass against the bin-at-a-time form, hop after hop: every speed kind
// (forward, backward, stopped, unity), delays up to the history's end, physics on and off, a range change.
TEST (SpeedLane, LoopPassMatchesTheBinAtATimeFormBitForBit)
{
    // Random values overwrite the row and bin markers, so equal results cannot come from a lucky
    // structure.
    History h (48);
    uint32_t seed = 5u;

    for (auto& v : h.data)
        v = lcgBipolar (seed);

    auto pass = std::make_unique<Lane>();
    auto single = std::make_unique<Lane>();
    pass->reset (0);
    single->reset (0);

    constexpr int B = History::bins;
    const float speeds[] = { -2.0f, -1.0f, -0.5f, 0.0f, 0.01f, 0.5f, 0.75f, 1.0f, 1.01f, 1.5f, 2.0f, 1.3f, -1.37f };
    std::vector<float> g (B), d (B), curRe (B), curIm (B);

    for (int hop = 0; hop < 40; ++hop)
    {
        SCOPED_TRACE (hop);
        // The loop range drops from 16 to 7 at hop 20.
        const int range = hop < 20 ? 16 : 7;
        // Physics switches between 1 and 0.4 every 5 hops.
        const float physics = (hop / 5) % 2 == 0 ? 1.0f : 0.4f;
        // At hop 30 the amount falls below the 0.02 stop threshold.
        const float amount = hop == 30 ? 0.01f : 0.8f;

        for (int k = 0; k < B; ++k)
        {
            // (k·7 + hop) mod 13 spreads every speed over the bins and moves it from hop to hop.
            g[(size_t) k] = speeds[(size_t) ((k * 7 + hop) % (int) std::size (speeds))];
            // 1 .. frames - 1, a few bins too close to the end for a loop.
            d[(size_t) k] = 1.0f + (float) ((k * 13 + hop * 3) % 470) * 0.1f;
            curRe[(size_t) k] = lcgBipolar (seed);
            curIm[(size_t) k] = lcgBipolar (seed);
        }

        // The history's write position moves 5 rows per hop and wraps at 48.
        const auto view = h.view ((hop * 5) % h.frames);
        const auto delayOf = [&d] (int k)
        { return d[(size_t) k]; };
        // Both lanes get the same hop arguments and the same delay callback, so only the
        // processing form differs.
        const auto hp = pass->beginHop (true, 0, range, h.frames, false, 0.0, amount, physics, 0.98f, 0.3f, delayOf);
        const auto hs = single->beginHop (true, 0, range, h.frames, false, 0.0, amount, physics, 0.98f, 0.3f, delayOf);

        pass->processLoopBins (hp, g.data(), d.data(), view, h.adv.data(), h.cs.data(), h.sn.data(), curRe.data(), curIm.data());

        for (int k = 0; k < B; ++k)
            single->processBin (hs, k, g[(size_t) k], d[(size_t) k], view, h.adv[(size_t) k], h.cs[(size_t) k], h.sn[(size_t) k], curRe[(size_t) k], curIm[(size_t) k]);

        for (int k = 0; k < B; ++k)
        {
            const auto uk = (size_t) k;
            // Exact float equality, not a tolerance, is required for each array.
            ASSERT_EQ (pass->speedRe[uk], single->speedRe[uk]) << k;
            ASSERT_EQ (pass->speedIm[uk], single->speedIm[uk]) << k;
            ASSERT_EQ (pass->mix[uk], single->mix[uk]) << k;
            ASSERT_EQ (pass->loopPos[uk], single->loopPos[uk]) << k;
            ASSERT_EQ (pass->physicsPhase[uk], single->physicsPhase[uk]) << k;
        }
    }
}

} // namespace
