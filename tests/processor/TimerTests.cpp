#include "ProcessorTestHelpers.h"
#include "support/EngineAccess.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using vesk::test::EngineAccess;
using vesk::test::makePrepared;
using vesk::test::ProcessorAccess;
using vesk::test::setPlain;

namespace
{
/** The published pointer of one ring in each of the six engines (latched the way a hop does). */
template <typename RingOf>
std::array<const void*, 6> published (TavrinAudioProcessor& p, RingOf ringOf)
{
    std::array<const void*, 6> out {};
    int i = 0;
    ProcessorAccess::arrangement (p).engines.forEach ([&] (auto& e)
                                          { out[(size_t) i++] = ringOf (e).latch(); });
    return out;
}

#define RING(name) \
    [](auto& e) -> auto& { return EngineAccess::name (e); }

bool allDiffer (const std::array<const void*, 6>& a, const std::array<const void*, 6>& b)
{
    for (size_t i = 0; i < 6; ++i)
        if (a[i] == b[i])
            return false;

    return true;
}

bool allNull (const std::array<const void*, 6>& a)
{
    for (auto* p : a)
        if (p != nullptr)
            return false;

    return true;
}
} // namespace

TEST (Timer, FirstTickAfterPreparationWritesEveryTableTheSecondNothing)
{
    auto p = makePrepared();
    vesk::test::makeAllEnginePairs (*p); // the checks below look at all six engines

    // Tables that the first tick clears are set beforehand, so that clearing them shows.
    ProcessorAccess::arrangement (*p).engines.forEach (
        [] (auto& e)
        {
            e.writeStereoModeTable (2);
            e.writeStereoBandTable (100.0f, 0.5f);
            e.writeReverseSplitTable (500.0f, 0);
        });

    const auto scale0 = published (*p, RING (scaleMapRing));
    const auto eq0 = published (*p, RING (eqResponseRing));

    p->timerCallback();

    const auto scale1 = published (*p, RING (scaleMapRing));
    const auto note1 = published (*p, RING (noteMapRing));
    const auto eq1 = published (*p, RING (eqResponseRing));
    EXPECT_TRUE (allDiffer (scale0, scale1));
    EXPECT_TRUE (allDiffer (eq0, eq1));
    EXPECT_FALSE (allNull (note1));
    EXPECT_TRUE (allNull (published (*p, RING (stereoModeRing))));
    EXPECT_TRUE (allNull (published (*p, RING (stereoBandRing))));
    EXPECT_TRUE (allNull (published (*p, RING (reverseSplitRing))));
    EXPECT_TRUE (allNull (published (*p, RING (dynEqRing))));
    EXPECT_FALSE (ProcessorAccess::isStereoBandActive (*p));

    p->timerCallback();
    EXPECT_EQ (published (*p, RING (scaleMapRing)), scale1);
    EXPECT_EQ (published (*p, RING (noteMapRing)), note1);
    EXPECT_EQ (published (*p, RING (eqResponseRing)), eq1);

    // A new preparation starts from the sentinels again.
    p->prepareToPlay (44100.0, 512);
    const auto eq2 = published (*p, RING (eqResponseRing));
    p->timerCallback();
    EXPECT_TRUE (allDiffer (eq2, published (*p, RING (eqResponseRing))));
}

TEST (Timer, TolerancesOfKeyReachAndReverseSplit)
{
    auto p = makePrepared();
    vesk::test::makeAllEnginePairs (*p); // the checks below look at all six engines
    setPlain (*p, "revside", 1.0f);
    p->timerCallback();

    const auto scale = published (*p, RING (scaleMapRing));
    setPlain (*p, "keyreach", 1.99f);
    p->timerCallback();
    EXPECT_EQ (published (*p, RING (scaleMapRing)), scale);
    setPlain (*p, "keyreach", 1.97f);
    p->timerCallback();
    EXPECT_TRUE (allDiffer (scale, published (*p, RING (scaleMapRing))));

    const auto split = published (*p, RING (reverseSplitRing));
    EXPECT_FALSE (allNull (split));
    setPlain (*p, "revsplit", 803.9f);
    p->timerCallback();
    EXPECT_EQ (published (*p, RING (reverseSplitRing)), split);
    setPlain (*p, "revsplit", 804.1f);
    p->timerCallback();
    EXPECT_TRUE (allDiffer (split, published (*p, RING (reverseSplitRing))));

    setPlain (*p, "revside", 0.0f);
    p->timerCallback();
    EXPECT_TRUE (allNull (published (*p, RING (reverseSplitRing))));
}

TEST (Timer, StereoBandStereoModeAndDynamicEq)
{
    auto p = makePrepared();
    vesk::test::makeAllEnginePairs (*p); // the checks below look at all six engines
    p->timerCallback();
    EXPECT_TRUE (allNull (published (*p, RING (stereoBandRing))));

    setPlain (*p, "monofreq", 1.0f);
    p->timerCallback();
    EXPECT_FALSE (allNull (published (*p, RING (stereoBandRing))));
    EXPECT_TRUE (ProcessorAccess::isStereoBandActive (*p));

    setPlain (*p, "monofreq", 0.0f);
    setPlain (*p, "shuffler", 2.0f);
    p->timerCallback();
    EXPECT_TRUE (ProcessorAccess::isStereoBandActive (*p));
    setPlain (*p, "shuffler", 0.0f);
    p->timerCallback();
    EXPECT_TRUE (allNull (published (*p, RING (stereoBandRing))));
    EXPECT_FALSE (ProcessorAccess::isStereoBandActive (*p));

    setPlain (*p, "stereomode", 3.0f);
    p->timerCallback();
    EXPECT_FALSE (allNull (published (*p, RING (stereoModeRing))));
    setPlain (*p, "stereomode", 0.0f);
    p->timerCallback();
    EXPECT_TRUE (allNull (published (*p, RING (stereoModeRing))));

    // A dynamic gain of 0.05 dB snaps to the parameter's 0.1 dB steps; the 0.001 dB threshold is
    // below any step, so 0 is the only "no dynamic band" value the parameter can hold.
    setPlain (*p, "eq2Dyn", 3.0f);
    p->timerCallback();
    const auto dyn = published (*p, RING (dynEqRing));
    EXPECT_FALSE (allNull (dyn));
    p->timerCallback();
    EXPECT_EQ (published (*p, RING (dynEqRing)), dyn);

    // Changing only the phase mode rebuilds the EQ response and the dynamic tables.
    const auto eq = published (*p, RING (eqResponseRing));
    setPlain (*p, "eqPhase", 1.0f);
    p->timerCallback();
    EXPECT_TRUE (allDiffer (eq, published (*p, RING (eqResponseRing))));
    EXPECT_TRUE (allDiffer (dyn, published (*p, RING (dynEqRing))));

    setPlain (*p, "eq2Dyn", 0.0f);
    p->timerCallback();
    EXPECT_TRUE (allNull (published (*p, RING (dynEqRing))));
}

TEST (Timer, BusyEngineSettingsLockSkipsTheWholeUpdate)
{
    auto p = makePrepared();
    vesk::test::makeAllEnginePairs (*p); // the checks below look at all six engines
    ASSERT_TRUE (ProcessorAccess::engineSettingsLock (*p).tryEnter());
    const auto eq = published (*p, RING (eqResponseRing));
    EXPECT_FALSE (ProcessorAccess::updateEngineTables (*p));
    EXPECT_EQ (published (*p, RING (eqResponseRing)), eq);
    ProcessorAccess::engineSettingsLock (*p).exit();
    EXPECT_TRUE (ProcessorAccess::updateEngineTables (*p));
    EXPECT_TRUE (allDiffer (eq, published (*p, RING (eqResponseRing))));
}

TEST (Timer, OfflineBlocksUpdateTheTablesThemselves)
{
    auto p = makePrepared();
    vesk::test::makeAllEnginePairs (*p); // the checks below look at all six engines
    p->setNonRealtime (true);
    const auto eq = published (*p, RING (eqResponseRing));
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    EXPECT_TRUE (allDiffer (eq, published (*p, RING (eqResponseRing))));
}

TEST (Timer, LaneCurvesAreDecimatedForTheSmallerEngines)
{
    auto p = makePrepared();
    vesk::test::makeAllEnginePairs (*p); // the checks below look at all six engines
    p->timerCallback();
    std::vector<float> curve (1025);

    for (int k = 0; k < 1025; ++k)
        curve[(size_t) k] = (float) k / 1024.0f;

    p->laneUploadTarget().publishLaneCurve (vesk::Lane::feedback, curve.data());

    const auto* a = ProcessorAccess::arrangement (*p).engines.pair2048[1].binTableRing (vesk::BinTableRing::feedback).latch();
    const auto* b = ProcessorAccess::arrangement (*p).engines.pair1024[0].binTableRing (vesk::BinTableRing::feedback).latch();
    const auto* c = ProcessorAccess::arrangement (*p).engines.pair512[1].binTableRing (vesk::BinTableRing::feedback).latch();
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);

    for (int k = 0; k < 1025; ++k)
        EXPECT_EQ ((*a)[(size_t) k], curve[(size_t) k]);

    for (int j = 0; j < 513; ++j)
        EXPECT_EQ ((*b)[(size_t) j], curve[(size_t) (2 * j)]);

    for (int j = 0; j < 257; ++j)
        EXPECT_EQ ((*c)[(size_t) j], curve[(size_t) (4 * j)]);

    // Values are clamped into the lane's range: 0..1, the Speed lane -2..2.
    std::vector<float> wild (1025, 3.0f);
    wild[0] = -5.0f;
    p->laneUploadTarget().publishLaneCurve (vesk::Lane::speed, wild.data());
    p->laneUploadTarget().publishLaneCurve (vesk::Lane::level, wild.data());

    ProcessorAccess::arrangement (*p).engines.forEach (
        [] (auto& e)
        {
            const auto* speed = e.binTableRing (vesk::BinTableRing::speed).latch();
            const auto* level = e.binTableRing (vesk::BinTableRing::level).latch();
            ASSERT_TRUE (speed != nullptr && level != nullptr);
            EXPECT_EQ ((*speed)[1], 2.0f);
            EXPECT_EQ ((*speed)[0], -2.0f);
            EXPECT_EQ ((*level)[1], 1.0f);
            EXPECT_EQ ((*level)[0], 0.0f);
        });

    p->laneUploadTarget().clearLaneCurve (vesk::Lane::level);
    ProcessorAccess::arrangement (*p).engines.forEach ([] (auto& e)
                                           { EXPECT_EQ (e.binTableRing (vesk::BinTableRing::level).latch(), nullptr); });
}

TEST (Timer, DelaySlotsAndSplitSides)
{
    auto p = makePrepared();
    vesk::test::makeAllEnginePairs (*p); // the checks below look at all six engines
    p->timerCallback(); // preparation uploaded the Delay lane in its own tick
    std::vector<float> left (1025, 0.25f), right (1025, 0.75f), slot (1025, 0.5f);

    p->laneUploadTarget().uploadDelaySide (0, left.data());
    p->laneUploadTarget().uploadDelaySide (7, right.data()); // clamped to the right side

    EXPECT_EQ ((*ProcessorAccess::arrangement (*p).engines.pair2048[0].binTableRing (vesk::BinTableRing::delayA).latch())[100], 0.25f);
    EXPECT_EQ ((*ProcessorAccess::arrangement (*p).engines.pair2048[0].binTableRing (vesk::BinTableRing::delayB).latch())[100], 0.25f);
    EXPECT_EQ ((*ProcessorAccess::arrangement (*p).engines.pair1024[0].binTableRing (vesk::BinTableRing::delayB).latch())[100], 0.25f);
    EXPECT_EQ ((*ProcessorAccess::arrangement (*p).engines.pair512[0].binTableRing (vesk::BinTableRing::delayA).latch())[100], 0.25f);
    EXPECT_EQ ((*ProcessorAccess::arrangement (*p).engines.pair2048[1].binTableRing (vesk::BinTableRing::delayA).latch())[100], 0.75f);
    EXPECT_EQ ((*ProcessorAccess::arrangement (*p).engines.pair1024[1].binTableRing (vesk::BinTableRing::delayB).latch())[100], 0.75f);
    EXPECT_EQ ((*ProcessorAccess::arrangement (*p).engines.pair512[1].binTableRing (vesk::BinTableRing::delayA).latch())[100], 0.75f);

    p->timerCallback();
    p->laneUploadTarget().uploadDelaySlot2048 (1, slot.data());
    p->laneUploadTarget().uploadDelaySlot1024 (1, slot.data());
    p->laneUploadTarget().uploadDelaySlot512 (1, slot.data());
    ProcessorAccess::arrangement (*p).engines.forEach (
        [] (auto& e)
        {
            EXPECT_EQ ((*e.binTableRing (vesk::BinTableRing::delayB).latch())[10], 0.5f);
            EXPECT_NE ((*e.binTableRing (vesk::BinTableRing::delayA).latch())[10], 0.5f);
        });
}

TEST (Timer, ARingIsPublishedAtMostOncePerTick)
{
    auto p = makePrepared();
    vesk::test::makeAllEnginePairs (*p); // the checks below look at all six engines
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi); // the engines run from now on
    p->timerCallback();

    std::vector<float> first (1025, 0.2f), second (1025, 0.4f), third (1025, 0.6f);
    p->laneUploadTarget().publishLaneCurve (vesk::Lane::pan, first.data());
    const auto* afterFirst = ProcessorAccess::arrangement (*p).engines.pair2048[0].binTableRing (vesk::BinTableRing::pan).latch();
    p->laneUploadTarget().publishLaneCurve (vesk::Lane::pan, second.data());
    p->laneUploadTarget().publishLaneCurve (vesk::Lane::pan, third.data());

    // The later writes of this tick wait; the newest of them is published by the next tick.
    EXPECT_EQ (ProcessorAccess::arrangement (*p).engines.pair2048[0].binTableRing (vesk::BinTableRing::pan).latch(), afterFirst);
    EXPECT_EQ ((*afterFirst)[5], 0.2f);

    p->timerCallback();
    ProcessorAccess::arrangement (*p).engines.forEach ([] (auto& e)
                                           { EXPECT_EQ ((*e.binTableRing (vesk::BinTableRing::pan).latch())[5], 0.6f); });

    // A withdrawn lane is not brought back by a held-back write.
    p->laneUploadTarget().publishLaneCurve (vesk::Lane::pan, first.data());
    p->laneUploadTarget().clearLaneCurve (vesk::Lane::pan);
    p->timerCallback();
    ProcessorAccess::arrangement (*p).engines.forEach ([] (auto& e)
                                           { EXPECT_EQ (e.binTableRing (vesk::BinTableRing::pan).latch(), nullptr); });

    // After a preparation, before the engines run again, nothing reads the rings: writes go out at once.
    p->prepareToPlay (44100.0, 512);
    p->laneUploadTarget().publishLaneCurve (vesk::Lane::pan, first.data());
    p->laneUploadTarget().publishLaneCurve (vesk::Lane::pan, second.data());
    ProcessorAccess::arrangement (*p).engines.forEach ([] (auto& e)
                                           { EXPECT_EQ ((*e.binTableRing (vesk::BinTableRing::pan).latch())[5], 0.4f); });
}

TEST (Timer, OfflineTicksFollowTheRenderedAudioNotTheBlocks)
{
    // 48 kHz: a tick needs 768 rendered samples (16 ms, longer than a 2048-point hop).
    auto p = makePrepared (48000.0, 512);
    p->setNonRealtime (true);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    int rendered = 0;

    auto render = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            p->processBlock (buffer, midi);
            rendered += 64;
        }
    };

    std::vector<float> first (1025, 0.2f), second (1025, 0.4f), third (1025, 0.6f);
    render (1);
    p->laneUploadTarget().publishLaneCurve (vesk::Lane::pan, first.data());
    const auto* afterFirst = ProcessorAccess::arrangement (*p).engines.pair2048[0].binTableRing (vesk::BinTableRing::pan).latch();
    ASSERT_NE (afterFirst, nullptr);

    // Neither more small blocks nor the timer (which keeps running during an offline render) start
    // a new tick: a second write from the message thread waits.
    render (2);
    p->timerCallback();
    p->laneUploadTarget().publishLaneCurve (vesk::Lane::pan, second.data());
    EXPECT_EQ (ProcessorAccess::arrangement (*p).engines.pair2048[0].binTableRing (vesk::BinTableRing::pan).latch(), afterFirst);
    EXPECT_EQ ((*afterFirst)[5], 0.2f);

    // The audio callback publishes the held write between its hops, at its next block.
    render (1);
    ProcessorAccess::arrangement (*p).engines.forEach ([] (auto& e)
                                           { EXPECT_EQ ((*e.binTableRing (vesk::BinTableRing::pan).latch())[5], 0.4f); });

    // Once 768 samples have been rendered since the preparation, the next tick lets a write through.
    render ((768 - rendered) / 64);
    ASSERT_EQ (rendered, 768);
    p->laneUploadTarget().publishLaneCurve (vesk::Lane::pan, third.data());
    ProcessorAccess::arrangement (*p).engines.forEach ([] (auto& e)
                                           { EXPECT_EQ ((*e.binTableRing (vesk::BinTableRing::pan).latch())[5], 0.6f); });
}

TEST (Timer, StoryTablePointersAndSpeedDetach)
{
    auto p = makePrepared();
    vesk::test::makeAllEnginePairs (*p); // the checks below look at all six engines
    std::vector<float> table (128 * 128, 0.5f);
    p->storyTarget().publishStoryDelayTable (table.data());
    ProcessorAccess::arrangement (*p).engines.forEach ([&] (auto& e)
                                           { EXPECT_EQ (EngineAccess::storyDelayTable (e).latch(), table.data()); });

    ProcessorAccess::arrangement (*p).engines.forEach ([&] (auto& e)
                                           { e.publishStorySpeedTable (table.data()); });
    ProcessorAccess::detachStorySpeedTable (*p);
    ProcessorAccess::arrangement (*p).engines.forEach ([&] (auto& e)
                                           { EXPECT_EQ (EngineAccess::storySpeedTable (e).latch(), nullptr); });
}
