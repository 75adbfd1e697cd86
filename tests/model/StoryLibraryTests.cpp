/*
 * Checks that story file data applied to a Storyboard replaces its steps, bars, glide and
 * generators, and that capturing the storyboard again gives the same data back. It also checks
 * which mixes of step count, split Delay lane and lane arms leave the story playing. A fixture
 * wires a fake lane target, a LaneModel and a Storyboard that publishes to a target which only
 * keeps pointers. Each case builds its own fixture, so no storyboard state carries from one case
 * to the next.
 */
#include "model/StoryLibrary.h"
#include "model/Storyboard.h"
#include "support/LaneFakes.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
// Records the last published table pointers, reports position 0 and says no table is in use, so no
// slot is ever held back from a rebuild.
class NullStoryTarget : public StoryTarget
{
public:
    void publishStoryDelayTable (const float* t) noexcept override { delayTable = t; }
    void publishStorySpeedTable (const float* t) noexcept override { speedTable = t; }
    float getStoryPosition() const noexcept override { return 0.0f; }
    bool isStoryTableInUse (const float*) const noexcept override { return false; }

    const float* delayTable = nullptr;
    const float* speedTable = nullptr;
};

struct StoryFixture
{
    // Glide is registered on the fake target before bindParameters, so the storyboard finds a
    // glide parameter to bind.
    StoryFixture()
    {
        target.addParameter (ParamId::glide, 1.0f);
        story.bindParameters();
    }

    test::FakeLaneTarget target;
    SpinLock laneLock, storyLock;
    LaneModel lanes { target, laneLock };
    NullStoryTarget storyTarget;
    Storyboard story { lanes, target, storyTarget, storyLock };
};

// Builds file data for count steps with 3 bars and glide 0.4. Each step's Delay curve is a ramp
// rotated by 11 points per step, so steps differ: step 1 point 0 is 11/127. Speed curves are left
// unfilled.
StoryFileData makeStory (int count)
{
    StoryFileData data;
    data.count = count;
    data.bars = 3;
    data.glide = 0.4f;

    for (int s = 0; s < count; ++s)
        for (int i = 0; i < 128; ++i)
            data.delayCurves[(size_t) s][(size_t) i] = (float) ((i + s * 11) % 128) / 127.0f;

    // Gives step 1 a Delay generator with shape 4 and seed 99, and names step 5, which lies past
    // every count these tests use.
    data.stepShapes = "1:4,2,0.5000,99;5:1,1,1.0000,1;";
    return data;
}
} // namespace

TEST (StoryLibrary, ApplyingAStoryFileReplacesTheStoryboard)
{
    StoryFixture f;
    float glideSet = -1.0f;
    const auto data = makeStory (3);
    const auto versionBefore = f.story.storyVersion;

    // The callback receives the file's glide; the other test passes an empty callback, so none is
    // required.
    applyStoryFile (f.story, data, false, [&] (float g)
                    { glideSet = g; });

    EXPECT_FLOAT_EQ (glideSet, 0.4f);
    EXPECT_EQ (f.story.stepCount.load(), 3);
    EXPECT_EQ (f.story.bars.load(), 3);
    EXPECT_EQ (f.story.editedStep.load(), -1);
    // One apply bumps storyVersion by exactly one.
    EXPECT_EQ (f.story.storyVersion, versionBefore + 1);
    EXPECT_TRUE (f.story.isPlaying());
    EXPECT_EQ (f.story.steps.delayCurves[2], data.delayCurves[2]);

    for (float v : f.story.steps.speedCurves[1])
        EXPECT_EQ (v, 0.75f); // the file had no usable Speed curves

    // Step 1's generator comes from the text; step 5 lies beyond the three steps.
    EXPECT_TRUE (f.story.steps.delayGenerators[1].active);
    EXPECT_EQ (f.story.steps.delayGenerators[1].shape, 4);
    EXPECT_EQ (f.story.steps.delayGenerators[1].seed, 99u);
    EXPECT_FALSE (f.story.steps.delayGenerators[5].active);
    EXPECT_FALSE (f.story.steps.speedGenerators[1].active);

    // Saving it again gives the same file data.
    StoryFileData captured;
    ASSERT_TRUE (captureStoryFile (f.story, 0.4f, captured));
    EXPECT_EQ (captured.count, 3);
    EXPECT_EQ (captured.bars, 3);
    EXPECT_EQ (captured.delayCurves[1], data.delayCurves[1]);
    // The captured text writes the amount as 0.5 rather than 0.5000, and drops step 5 because it
    // lies beyond the three steps.
    EXPECT_EQ (captured.stepShapes, "1:4,2,0.5,99;");
    EXPECT_TRUE (captured.armDelay && captured.armSpeed);
}

TEST (StoryLibrary, PlayingNeedsTwoStepsAnArmedLaneAndAJoinedDelayLane)
{
    struct Case
    {
        int count;
        bool split, armDelay, armSpeed, playing;
    };

    // Fields are count, split, armDelay, armSpeed and expected playing. One step, a split Delay
    // lane or no arm at all keeps the story from playing; Speed armed alone with two steps still
    // plays.
    const Case cases[] = { { 1, false, true, true, false }, { 2, false, true, true, true }, { 2, true, true, true, false }, { 2, false, false, false, false }, { 2, false, false, true, true } };

    for (const auto& c : cases)
    {
        StoryFixture f;
        auto data = makeStory (c.count);
        data.armDelay = c.armDelay;
        data.armSpeed = c.armSpeed;
        applyStoryFile (f.story, data, c.split, {});
        EXPECT_EQ (f.story.isPlaying(), c.playing) << c.count << c.split << c.armDelay << c.armSpeed;
    }

    // A storyboard that never received steps has nothing to capture, so captureStoryFile returns
    // false.
    StoryFixture empty;
    StoryFileData out;
    EXPECT_FALSE (captureStoryFile (empty.story, 1.0f, out));
}
