/*
 * Tests how the processor's lane model reaches its spectral engines, and how program changes and
 * preparation affect the lanes. Each test builds a fresh processor. Lanes are drawn, brushed,
 * reset or baked through the lane model that `laneDocument()` returns. The tests then check the
 * lane state, the parameter values and how many engines have published each bin table ring.
 * `makeAllEnginePairs` must run before `uploadDrawnLanes`, so that all six engines exist to
 * receive the tables.
 */
#include "model/DelayLane.h"
#include "model/LaneGenerator.h"
#include "processor/FactoryPrograms.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/Parameters.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;

namespace
{
using vesk::test::plainValue;

// Runs the predicate on each engine in the processor's arrangement and counts the engines for
// which it returns true.
template <typename Fn>
int countEngines (TavrinAudioProcessor& p, Fn&& hasTable)
{
    int n = 0;
    vesk::test::ProcessorAccess::arrangement (p).engines.forEach ([&] (auto& e)
                                                      { n += hasTable (e) ? 1 : 0; });
    return n;
}
} // namespace

TEST (LaneProcessor, StartProgramBuildsTheLanesAndReachesEveryEngine)
{
    auto processor = std::make_unique<TavrinAudioProcessor>();
    auto& p = *processor;
    // All six engines, as once every FFT size has run, with the lanes every engine gets.
    vesk::test::makeAllEnginePairs (p);
    p.laneDocument().getLaneModel().uploadDrawnLanes();
    const auto& program = *getFactoryProgram (getStartFactoryProgram());

    float expected[128];
    // The expected table is rebuilt from the start program's own tilt and curve, and index 30 is
    // compared exactly, so any change in the default curve formula fails here.
    fillDefaultDelayCurve (expected, program.delayTilt, program.delayCurve);
    EXPECT_TRUE (p.laneDocument().getLaneModel().isLaneDrawn (vesk::Lane::delay));
    EXPECT_EQ (p.laneDocument().getLaneModel().getState().delay.live[30], expected[30]);
    EXPECT_EQ (plainValue (p, "tilt"), 0.0f);
    EXPECT_EQ (plainValue (p, "curve"), 1.0f);
    EXPECT_FALSE (p.laneDocument().getLaneModel().isLaneDrawn (vesk::Lane::feedback));
    EXPECT_FALSE (p.laneDocument().getLaneModel().isLaneDrawn (vesk::Lane::speed));
    EXPECT_FALSE (p.laneDocument().getLaneModel().isDelaySplit());
    EXPECT_EQ (p.laneDocument().getLaneModel().getLaneGeneratorShape (Lane::delay), -1);

    // A delay lane counts only when both its A and B rings are published, and it must be published
    // in all six engines.
    EXPECT_EQ (countEngines (p, [] (auto& e)
                             { return e.binTableRing (vesk::BinTableRing::delayA).hasPublished() && e.binTableRing (vesk::BinTableRing::delayB).hasPublished(); }),
               6);
    EXPECT_EQ (countEngines (p, [] (auto& e)
                             { return e.binTableRing (vesk::BinTableRing::feedback).hasPublished(); }),
               0);

    // A drawn lane reaches all six engines at the next flush; a reset withdraws it.
    auto& lanes = p.laneDocument().getLaneModel();
    lanes.brushFeedbackLane (3, 0.2f, 1.0f);
    // Publishing is checked only after this flush, so the brushed lane is expected to need it.
    lanes.flushDirtyLanes();
    EXPECT_TRUE (p.laneDocument().getLaneModel().isLaneDrawn (vesk::Lane::feedback));
    EXPECT_EQ (countEngines (p, [] (auto& e)
                             { return e.binTableRing (vesk::BinTableRing::feedback).hasPublished(); }),
               6);

    // The count falls to zero right after the reset, with no flush in between.
    lanes.resetFeedbackLane();
    EXPECT_EQ (countEngines (p, [] (auto& e)
                             { return e.binTableRing (vesk::BinTableRing::feedback).hasPublished(); }),
               0);
}

TEST (LaneProcessor, ProgramChangeReplacesEveryCurve)
{
    auto processor = std::make_unique<TavrinAudioProcessor>();
    auto& p = *processor;
    auto& lanes = p.laneDocument().getLaneModel();
    // These three settings give the program change state to replace, and the saved version lets
    // the test prove the change bumps it.
    lanes.setLaneGenerator (Lane::mod, 4, 0.5f);
    lanes.setNodesMode (Lane::feedback, true);
    lanes.setDelaySplit (true);
    const int version = p.laneDocument().getLaneModel().getCurveVersion();

    p.setCurrentProgram (65);
    EXPECT_EQ (p.getCurrentProgram(), 65);
    EXPECT_FALSE (p.laneDocument().getLaneModel().isDelaySplit());
    EXPECT_TRUE (lanes.hasMorphTarget (Lane::delay));
    EXPECT_EQ (p.laneDocument().getLaneModel().getLaneGeneratorShape (Lane::mod), -1);
    EXPECT_EQ (lanes.getNodeCount (Lane::feedback), 0);
    EXPECT_NE (p.laneDocument().getLaneModel().getCurveVersion(), version);

    // The Delay lane bakes its modifiers through the parameter tree.
    p.setCurrentProgram (0);
    vesk::test::setPlain (p, "curve", 2.0f);
    EXPECT_NEAR (plainValue (p, "curve"), 2.0f, 1.0e-3f);
    EXPECT_TRUE (lanes.isTiltCurveActive());
    // Curve 2 makes tilt and curve active. Baking sets the parameter back to 1 and raises
    // `bakeNotice` to 1, and `exchange(0)` clears it.
    lanes.bakeTiltAndCurve();
    EXPECT_EQ (plainValue (p, "curve"), 1.0f);
    EXPECT_EQ (lanes.bakeNotice.exchange (0), 1);

    // Out-of-range programs change nothing.
    p.setCurrentProgram (121);
    p.setCurrentProgram (-1);
    // Both 121 and -1 are refused, so program 0, set above, stays current.
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST (LaneProcessor, PrepareUploadsAtTheNewRate)
{
    auto processor = std::make_unique<TavrinAudioProcessor>();
    auto& p = *processor;
    p.laneDocument().getLaneModel().brushPanLane (0, 0.0f, 1.0f);
    // The pan lane is drawn before preparing at 96000, so the upload that follows must use that
    // rate and leave the delay lane's dirty flag at 0.
    p.prepareToPlay (96000.0, 256);
    // All six engines, as once every FFT size has run, with the lanes every engine gets.
    vesk::test::makeAllEnginePairs (p);
    p.laneDocument().getLaneModel().uploadDrawnLanes();
    EXPECT_EQ (countEngines (p, [] (auto& e)
                             { return e.binTableRing (vesk::BinTableRing::pan).hasPublished(); }),
               6);
    EXPECT_EQ (p.laneUploadTarget().getLaneSampleRate(), 96000.0);
    EXPECT_EQ (p.laneDocument().getLaneModel().getState().delay.dirty.load(), 0);
    p.releaseResources();
}
