/*
 * Checks that StoryboardServices passes steps, arms, bars, edit state and saving through to the
 * storyboard it was built on, comparing each answer with the board's own fields or methods. The
 * Delay lane is filled with a different value before each addStep, and the steps are then moved,
 * rendered, edited, deleted and cleared in one sequence.
 */
#include "processor/StoryboardServices.h"
#include "support/ServiceFakes.h"

#include <gtest/gtest.h>

#include <memory>

namespace vesk::test
{

namespace
{
struct ServicesFixture : StoryFixture
{
    FakeParameters parameters;
    StoryboardServices services { board, model, parameters };
};
} // namespace

TEST (StoryboardServices, StepsArmsAndBarsAreTheStoryboards)
{
    auto f = std::make_unique<ServicesFixture>();
    auto& s = f->services;
    EXPECT_EQ (s.getStoryStepCount(), 0);
    EXPECT_EQ (s.getEditedStoryStep(), -1);

    f->fillLane (Lane::delay, 0.25f);
    // addStep returns the new step's index: 0 for the first, then 1.
    ASSERT_EQ (s.addStep(), 0);
    f->fillLane (Lane::delay, 0.75f);
    ASSERT_EQ (s.addStep(), 1);
    EXPECT_EQ (s.getStoryStepCount(), f->board.getStoryStepCount());
    EXPECT_FLOAT_EQ (s.getStorySteps().delayCurves[0][10], f->board.steps.delayCurves[0][10]);

    s.moveStep (1, 0);
    // After step 1 moves to index 0, the services still read the same step data as the board.
    EXPECT_FLOAT_EQ (s.getStorySteps().delayCurves[0][10], f->board.steps.delayCurves[0][10]);

    float tile[16] {}, direct[16] {};
    s.renderStepDelayCurve (1, tile, 16);
    f->board.renderStepDelayCurve (1, direct, 16);
    EXPECT_FLOAT_EQ (tile[5], direct[5]);

    // The two arms, each under its own lane.
    s.setStoryArm (Lane::speed, false);
    // Only the Speed arm was turned off, so Delay stays armed, isAnyStoryArmed holds and the board
    // stores the Speed arm as 0.
    EXPECT_TRUE (s.isStoryArmed (Lane::delay));
    EXPECT_FALSE (s.isStoryArmed (Lane::speed));
    EXPECT_EQ (f->board.armSpeed.load(), 0);
    EXPECT_TRUE (s.isAnyStoryArmed());

    s.setStoryBars (4);
    EXPECT_EQ (s.getStoryBars(), 4);
    EXPECT_EQ (s.areStoryTablesValid(), f->board.tablesValid.load() != 0);

    s.beginStepEdit (0);
    EXPECT_EQ (s.getEditedStoryStep(), 0);
    s.endStepEdit (false);
    // After endStepEdit, clearEditedStep brings the edited index back to -1.
    s.clearEditedStep();
    EXPECT_EQ (s.getEditedStoryStep(), -1);

    s.deleteStep (0);
    EXPECT_EQ (s.getStoryStepCount(), 1);
    s.clearStoryboard();
    EXPECT_EQ (s.getStoryStepCount(), 0);
    EXPECT_FALSE (s.isStoryPlaying());
}

TEST (StoryboardServices, AnEmptyStoryboardIsNotSaved)
{
    auto f = std::make_unique<ServicesFixture>();
    juce::String reason;
    EXPECT_FALSE (f->services.saveStory ("Nothing", &reason));
    EXPECT_TRUE (reason.contains ("no steps")) << reason;
    EXPECT_FALSE (f->services.saveStory ("Nothing")) << "no reason asked for";
}

} // namespace vesk::test
