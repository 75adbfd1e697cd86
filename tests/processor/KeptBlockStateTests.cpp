// What the audio callback keeps from one block to the next while nothing changes (the engine block,
// the tempo settings, the motion routing, the note state) gives the sound of working it all out
// every block, whatever changes and after however many unchanged blocks.

#include "ProcessorTestHelpers.h"

#include "processor/ProcessorParameters.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using vesk::test::FakePlayHead;
using vesk::test::ProcessorAccess;
using vesk::test::setPlain;
using vesk::test::testSignal;

namespace
{
// Compares bit patterns instead of using ==, so +0.0 and -0.0 count as different and a NaN matches
// a NaN with the same bits; the tests ask for identical results, not merely equal ones.
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// The tempo fields are compared bit for bit and storyPositionValid as a plain bool; a field left
// out of this list would go unchecked by the tempo test.
bool sameTempo (const vesk::BlockTempo& a, const vesk::BlockTempo& b)
{
    return sameBits (a.bpm, b.bpm) && sameBits (a.msPerBeat, b.msPerBeat) && sameBits (a.beatsPerSecond, b.beatsPerSecond)
           && sameBits (a.delayMs, b.delayMs) && sameBits (a.lfo1Rate, b.lfo1Rate) && sameBits (a.lfo2Rate, b.lfo2Rate)
           && sameBits (a.lfo1Beats, b.lfo1Beats) && sameBits (a.lfo2Beats, b.lfo2Beats) && sameBits (a.lfoBeatPos, b.lfoBeatPos)
           && sameBits (a.storyPosBeats, b.storyPosBeats) && sameBits (a.storyLengthBeats, b.storyLengthBeats)
           && a.storyPositionValid == b.storyPositionValid && sameBits (a.revPosBeats, b.revPosBeats)
           && sameBits (a.revLengthBeats, b.revLengthBeats);
}

/** std::fmod's remainder as wrapping takes it. */
double fmodReference (double p, double length)
{
    return std::fmod (p, length);
}
} // namespace

// Both processors get the same signal, MIDI, parameter changes and transport, but one loses its
// kept state before every block and so works everything out afresh; any sample that differs means
// the kept state went stale.
TEST (KeptBlockState, PlaysWhatWorkingEverythingOutEveryBlockPlays)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;

    // Each player has its own processor, fake host transport and collected output, so the two runs
    // share only the inputs the loop gives them.
    struct Player
    {
        std::unique_ptr<TavrinAudioProcessor> processor = vesk::test::makePrepared (rate, block);
        FakePlayHead head;
        std::vector<float> left, right;
    };

    Player kept, everyBlock;
    // One event every 90 blocks, each changing a single input the kept state depends on: a
    // parameter, the host tempo, the motion routing, the storyboard or the transport.
    const std::function<void (Player&)> events[] {
        [] (Player& p)
        { setPlain (*p.processor, "mix", 0.8f); },
        [] (Player& p)
        { p.head.bpm = 97.0; },
        [] (Player& p)
        { setPlain (*p.processor, "sync", 1.0f); },
        [] (Player& p)
        { p.head.bpm = 140.0; },
        [] (Player& p)
        { setPlain (*p.processor, "mod_lfo1_dly", 0.5f); },
        [] (Player& p)
        { setPlain (*p.processor, "mod_lfo1_pan", 0.7f); },
        [] (Player& p)
        { setPlain (*p.processor, "mod_lfo1_pan", 0.0f); },
        [] (Player& p)
        { p.processor->getStoryboard().playing.store (1); },
        [] (Player& p)
        { p.processor->getStoryboard().bars.store (5); },
        [] (Player& p)
        { p.head.playing = false; },
        [] (Player& p)
        { setPlain (*p.processor, "lfoSync", 1.0f); },
        [] (Player& p)
        { p.head.bpm = 90.0; },
        [] (Player& p)
        { p.head.hasPosition = false; },
        [] (Player& p)
        { setPlain (*p.processor, "revlen", 3.0f); },
    };

    for (auto* p : { &kept, &everyBlock })
    {
        // A stop then only moves the positions on by themselves: the reset it would start does not end
        // at the same block in two processors alike (so even with both working everything out every
        // block), once other tests ran in the same program.
        setPlain (*p->processor, "resetOnStop", 0.0f);
        // Both heads report playing and are installed before the first block, so the two
        // processors start from the same transport.
        p->head.playing = true;
        p->processor->setPlayHead (&p->head);
    }

    // One buffer serves both players; it is refilled before each processBlock because processing
    // overwrites it in place.
    juce::AudioBuffer<float> buffer (2, block);
    constexpr int blocksBetweenEvents = 90;
    // 14 events times 90 blocks plus 400 gives 1660 blocks; the last event comes at block (13 + 2)
    // times 90 = 1350, leaving 310 blocks after it.
    const int totalBlocks = (int) std::size (events) * blocksBetweenEvents + 400;
    std::vector<float> revPositions;

    for (int b = 0; b < totalBlocks; ++b)
    {
        // Subtracting 2 leaves blocks 0 to 179 free of events, so the kept state settles before
        // the first change; event 0 lands on block 180.
        const int event = b / blocksBetweenEvents - 2;
        const bool eventNow = b % blocksBetweenEvents == 0 && event >= 0 && event < (int) std::size (events);

        for (auto* p : { &kept, &everyBlock })
        {
            if (eventNow)
                events[event](*p);

            // A note held over a few blocks, and a pad-less note-off that leaves a hang.
            juce::MidiBuffer midi;

            // Blocks 700 and 760 fall between event blocks (630, 720 and 810), so the note's on
            // and off are not hidden behind another change in the same block.
            if (b == 700)
                midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 0);

            if (b == 760)
                midi.addEvent (juce::MidiMessage::noteOff (1, 62), 0);

            // Only this player drops its kept state, which makes it the reference that works
            // everything out from scratch each block.
            if (p == &everyBlock)
                ProcessorAccess::forgetKeptBlockState (*p->processor);

            // The input depends on the absolute sample index b * block + j, so both players get
            // the same samples in each block.
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < block; ++j)
                    buffer.setSample (c, j, testSignal (b * block + j, c, rate));

            p->processor->processBlock (buffer, midi);
            // Moves the position on by the block's length in beats: at 120 bpm, 64 / 48000 s is
            // about 0.00267 beats. The move uses the head's current tempo, so it follows the tempo
            // events.
            p->head.ppq += block / rate * p->head.bpm / 60.0;

            for (int j = 0; j < block; ++j)
            {
                p->left.push_back (buffer.getSample (0, j));
                p->right.push_back (buffer.getSample (1, j));
            }
        }

        // Stores the kept player's reverse position after each block, so the test can later check
        // that positions really move.
        revPositions.push_back (ProcessorAccess::arrangement (*kept.processor).engines.pair2048[0].clampedParams().revPosBeats);
    }

    // ASSERT stops at the first differing sample and reports its block as t / 64.
    for (size_t t = 0; t < kept.left.size(); ++t)
        ASSERT_TRUE (sameBits (kept.left[t], everyBlock.left[t]) && sameBits (kept.right[t], everyBlock.right[t]))
            << "first difference at sample " << t << " (block " << t / block << ")";

    // The run reached the engines: the last tempo (none: 120) and the running position of every block.
    const auto& engine = ProcessorAccess::arrangement (*kept.processor).engines.pair2048[0].clampedParams();
    // 2.0 beats per second is 120 bpm, the fallback the comment above names, even though the head
    // was last set to 90 bpm.
    EXPECT_EQ (engine.beatsPerSecond, 2.0f);
    // The 0.8 mix from the first event has reached the engine.
    EXPECT_EQ (engine.mix, 0.8f);
    int moved = 0;

    // Counts the blocks whose reverse position differs from the previous block's.
    for (size_t b = 1; b < revPositions.size(); ++b)
        moved += revPositions[b] != revPositions[b - 1] ? 1 : 0;

    // The limit is 1660 * 9 / 10 = 1494, so at most 164 of the 1659 steps between blocks may leave
    // the position where it was.
    EXPECT_GT (moved, (int) revPositions.size() * 9 / 10) << "the reverse position moves on with every block";
}

// Compares the cached path (settingsFor, then advanceBlockTempo on its own positions) with
// computeBlockTempo on separate positions; the changes counter stands for the parameter change
// count the cache reads.
TEST (KeptBlockState, TempoSettingsKeptUntilAParameterTheTempoOrTheStoryLengthChanges)
{
    // Each step changes one input (or none); the kept settings must give computeBlockTempo's result
    // bit for bit, running positions included.
    struct Step
    {
        const char* what;
        std::function<void (vesk::TransportInfo&, int& storyBars, uint32_t& changes, std::atomic<float>& syncValue)> apply;
    };

    // The steps build on each other: a change made in one step stays for every later step.
    const Step steps[] {
        { "nothing", [] (auto&, auto&, auto&, auto&) {} },
        { "the host's tempo", [] (vesk::TransportInfo& t, auto&, auto&, auto&)
          { t.bpm = 133.0; } },
        { "no tempo", [] (vesk::TransportInfo& t, auto&, auto&, auto&)
          { t.hasTempo = false; } },
        { "a tempo again", [] (vesk::TransportInfo& t, auto&, auto&, auto&)
          { t.hasTempo = true; t.bpm = 61.0; } },
        { "a tempo that is not a number", [] (vesk::TransportInfo& t, auto&, auto&, auto&)
          { t.bpm = std::numeric_limits<double>::quiet_NaN(); } },
        { "the story's length", [] (auto&, int& bars, auto&, auto&)
          { bars = 7; } },
        { "a parameter", [] (auto&, auto&, uint32_t& changes, std::atomic<float>& sync)
          { sync.store (1.0f); ++changes; } },
        { "the host's position", [] (vesk::TransportInfo& t, auto&, auto&, auto&)
          { t.isPlaying = t.hasPpq = true; t.ppq = 1234.5678; } },
    };

    // Only the sync parameter points at a value; the parameter step flips it and bumps changes, so
    // the cache has a reason to rebuild.
    vesk::RawParameters raw;
    std::atomic<float> sync { 0.0f };
    raw.pointer (vesk::ParamId::sync) = &sync;

    vesk::BlockTempoCache cache;
    vesk::BeatPositions keptPositions, positions;
    vesk::TransportInfo transport;
    transport.hasTempo = true;
    int storyBars = 2;
    uint32_t changes = 3;

    for (const auto& step : steps)
    {
        step.apply (transport, storyBars, changes, sync);

        for (int b = 0; b < 5; ++b)
        {
            // Story use alternates from block to block, so both branches are checked after every
            // step.
            const bool story = (b & 1) != 0;
            // The expected result is worked out from the raw inputs each block, while got reuses
            // the cache's settings until settingsFor sees a change.
            const auto expected = vesk::computeBlockTempo (raw, transport, positions, 64, 48000.0, story, storyBars);
            const auto got = vesk::advanceBlockTempo (cache.settingsFor (raw, transport, storyBars, changes), transport, keptPositions, 64, 48000.0, story);

            EXPECT_TRUE (sameTempo (expected, got)) << step.what << ", block " << b;
            // The running positions carry over between blocks, so they must match as well as each
            // block's result.
            EXPECT_TRUE (sameBits (keptPositions.reverse, positions.reverse) && sameBits (keptPositions.story, positions.story)) << step.what;
            // The same transport feeds both paths, moving on 1/16 beat per block, so the positions
            // on each side get the same moves.
            transport.ppq += 0.0625;
        }
    }
}

// Checks beatRemainder against std::fmod for every pairing of the ten lengths with the fixed
// positions and 80000 random ones.
TEST (KeptBlockState, BeatRemainderIsFmodBitForBit)
{
    const double lengths[] = { 0.5, 1.0, 2.0, 4.0, 8.0, 12.0, 3.0, 0.1, 1.0e-3, 7.3 };
    // The fixed cases cover signed zeros, a tiny value, the double just below 4, 2^53, huge,
    // negative and infinite positions, and NaN.
    std::vector<double> positions { 0.0, -0.0, 1.0e-300, 0.25, 0.5, 1.0, 2.0, 3.9999999999999996, 4.0, 12.0, 1.0e6, 1.0e15, 9.007199254740992e15, 1.0e300, -0.5, -3.75, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };
    // A fixed seed makes any failure repeat on the next run.
    std::mt19937_64 random (51);

    for (int i = 0; i < 20000; ++i)
    {
        // Positions a render reaches (up to hours of beats), and multiples of a length a rounding away.
        const double p = std::ldexp (std::uniform_real_distribution<double> (0.0, 1.0) (random), (int) (random() % 40) - 10);
        positions.push_back (p);
        // Whole multiples (0 to 99999) of a length, together with the doubles just below and just
        // above them, are where a remainder can most easily land on the wrong side of zero or the
        // length.
        const double multiple = (double) (random() % 100000) * lengths[random() % std::size (lengths)];
        positions.push_back (std::nextafter (multiple, 0.0));
        positions.push_back (multiple);
        positions.push_back (std::nextafter (multiple, 1.0e300));
    }

    int mismatches = 0;

    for (double length : lengths)
        for (double p : positions)
        {
            const double expected = fmodReference (p, length), got = vesk::beatRemainder (p, length);

            // NaNs of any bit pattern count as equal; every mismatch is counted but only the first
            // five are printed.
            if (! sameBits (expected, got) && ! (std::isnan (expected) && std::isnan (got)) && ++mismatches <= 5)
                ADD_FAILURE() << std::hexfloat << "fmod (" << p << ", " << length << ") = " << expected << ", got " << got;
        }

    EXPECT_EQ (mismatches, 0);
}
