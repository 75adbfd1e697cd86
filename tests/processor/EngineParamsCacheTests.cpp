// The engine parameter block is filled again only when a parameter or the block's context changed:
// whatever changes after any number of unchanged blocks still reaches the engines.

#include "ProcessorTestHelpers.h"

#include "processor/ProcessorParameters.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using vesk::test::ProcessorAccess;

namespace
{
// Builds a context whose only filled part is the tempo: the raw parameters under a host tempo of
// bpm, for a 64-sample block at 48 kHz. Each call moves the shared positions on, so back-to-back
// contexts differ only in their running positions.
vesk::BlockContext contextAt (const vesk::RawParameters& raw, vesk::BeatPositions& positions, double bpm)
{
    vesk::TransportInfo transport;
    transport.hasTempo = true;
    transport.bpm = bpm;
    vesk::BlockContext c;
    c.tempo = vesk::computeBlockTempo (raw, transport, positions, 64, 48000.0, false, 2);
    return c;
}
} // namespace

// Each case gets a fresh cache and 50 unchanged blocks, then one change. The test checks whether
// that change refills the block, and that the running position and rate are current either way.
TEST (EngineParamsCache, RefillsOnEveryChangeButTheRunningPositions)
{
    struct Change
    {
        const char* what;
        std::function<void (vesk::BlockContext&, uint32_t&)> apply;
        bool refills;
    };

    // The first case changes nothing but the positions, so it must not refill. Every other case
    // alters exactly one parameter or context value, and each must refill.
    const std::vector<Change> changes {
        { "nothing (the positions move on)", [] (vesk::BlockContext&, uint32_t&) {}, false },
        { "a parameter", [] (vesk::BlockContext&, uint32_t& count) { ++count; }, true },
        { "the tempo", [] (vesk::BlockContext& c, uint32_t&) { c.tempo.bpm = 97.0f; c.tempo.beatsPerSecond = 97.0f / 60.0f; }, true },
        { "a held note", [] (vesk::BlockContext& c, uint32_t&) { c.heldNoteLevel[4] = 0.5f; }, true },
        { "a freeze pad", [] (vesk::BlockContext& c, uint32_t&) { c.freezePadLevel[2] = 0.8f; }, true },
        { "the sidechain", [] (vesk::BlockContext& c, uint32_t&) { c.sidechainActive = true; c.sidechainBands[1] = 0.3f; }, true },
        { "the story", [] (vesk::BlockContext& c, uint32_t&) { c.storyActive = true; }, true },
        { "the key", [] (vesk::BlockContext& c, uint32_t&) { c.scaleIndex = 3; }, true },
        // Each value alone, those at the ends of the runs of values compared together among them.
        { "the delay time", [] (vesk::BlockContext& c, uint32_t&) { c.tempo.delayMs += 1.0f; }, true },
        { "the second LFO's beats", [] (vesk::BlockContext& c, uint32_t&) { c.tempo.lfo2Beats = 3.0f; }, true },
        { "the story's length", [] (vesk::BlockContext& c, uint32_t&) { c.tempo.storyLengthBeats = 16.0f; }, true },
        { "the reverse length", [] (vesk::BlockContext& c, uint32_t&) { c.tempo.revLengthBeats = 4.0f; }, true },
        { "the first sidechain band alone", [] (vesk::BlockContext& c, uint32_t&) { c.sidechainBands[0] = 0.25f; }, true },
        { "the last freeze pad", [] (vesk::BlockContext& c, uint32_t&) { c.freezePadLevel[5] = 1.0f; }, true },
        { "a held note's level of -0", [] (vesk::BlockContext& c, uint32_t&) { c.heldNoteLevel[11] = -0.0f; }, true },
        { "the key's root", [] (vesk::BlockContext& c, uint32_t&) { c.keyRoot = 7; }, true },
    };

    vesk::RawParameters raw;

    for (const auto& change : changes)
    {
        vesk::EngineParamsCache cache;
        vesk::BeatPositions positions;
        // Only a change of this count tells the cache that a parameter moved; the second case
        // shows this by incrementing it.
        uint32_t count = 7;

        for (int block = 0; block < 50; ++block)
            cache.update (raw, contextAt (raw, positions, 120.0), count);

        // Fifty blocks with equal parameters and context must cost a single fill, the first one.
        ASSERT_EQ (cache.getFillCount(), 1u) << change.what;

        auto context = contextAt (raw, positions, 120.0);
        change.apply (context, count);
        // The reference returned here is the cache's parameter block, read below whether or not
        // this update refilled it.
        const auto& p = cache.update (raw, context, count);

        // A refilling change raises the fill count from 1 to 2; the positions-only case must leave
        // it at 1.
        EXPECT_EQ (cache.getFillCount(), change.refills ? 2u : 1u) << change.what;
        EXPECT_EQ (p.revPosBeats, context.tempo.revPosBeats) << change.what << ": the running position is taken every block";
        EXPECT_EQ (p.beatsPerSecond, context.tempo.beatsPerSecond) << change.what;
    }
}

TEST (EngineParamsCache, AParameterChangedAfterManyUnchangedBlocksReachesTheEngines)
{
    // Runs 400 unchanged 64-sample blocks first, so the cache has long sat on one fill before any
    // parameter moves.
    auto p = vesk::test::makePrepared (48000.0, 64);
    std::vector<float> l, r;
    vesk::test::runSignal (*p, 64 * 400, 64, l, r, 48000.0);

    const struct
    {
        const char* id;
        float value;
        std::function<float (const vesk::EngineParams&)> read;
    } cases[] = {
        { "mix", 0.8f, [] (const vesk::EngineParams& e) { return e.mix; } },
        { "feedback", 0.6f, [] (const vesk::EngineParams& e) { return e.feedback; } },
        { "mod_lfo1_dly", 0.4f, [] (const vesk::EngineParams& e) { return e.modMatrix[0]; } },
        { "time", 1234.0f, [] (const vesk::EngineParams& e) { return e.delayMs; } },
    };

    for (const auto& c : cases)
    {
        // Each case sets one parameter, plays a single block, and expects the value in both
        // engines of the running 2048-point pair.
        vesk::test::setPlain (*p, c.id, c.value);

        // For the time case, sync is also set to 0 before the block, and the delay in milliseconds
        // read back must equal the plain time value.
        if (std::string (c.id) == "time")
            vesk::test::setPlain (*p, "sync", 0.0f);

        vesk::test::runSignal (*p, 64, 64, l, r, 48000.0);
        auto& engines = ProcessorAccess::arrangement (*p).engines;
        EXPECT_NEAR (c.read (engines.pair2048[0].clampedParams()), c.value, 1.0e-4f) << c.id;
        EXPECT_NEAR (c.read (engines.pair2048[1].clampedParams()), c.value, 1.0e-4f) << c.id;
        // Another 100 unchanged blocks give the next case the same long unchanged run this one
        // had.
        vesk::test::runSignal (*p, 64 * 100, 64, l, r, 48000.0);
    }
}
