/*
 * Checks how EditorArtwork makes the background grain ahead of painting: start() launches a job
 * sized by grainSize for the design size at the expected paint scale, and takeGrain hands the
 * result over once, and only for the matching size. A static startAhead lets a job begin before
 * any editor exists; the next EditorArtwork to start takes that job instead of launching its own.
 * The tests set grain and grainStartedSize directly to control a job's timing.
 */
#include "editor/ContentPaintRules.h"
#include "editor/EditorArtwork.h"
#include "editor/VeskContent.h"

#include "support/ImageFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using vesk::EditorArtwork;
using vesk::test::sameBytes;

TEST (EditorArtwork, MadeAheadIsWhatTheEditorWouldMakeItself)
{
    EditorArtwork artwork;
    artwork.start();
    // start() returns with the job still running: the grain is made off the calling thread.
    ASSERT_TRUE (artwork.grain.isPending());

    // The grain at the scale a new editor is expected to be painted at.
    const auto expected = EditorArtwork::grainSize ({ vesk::VeskContent::designWidth, vesk::VeskContent::designHeight },
                                                    EditorArtwork::expectedPaintScale());
    EXPECT_EQ (artwork.grainStartedSize, expected);
    const auto grain = artwork.takeGrain (expected);
    // The grain made ahead must be byte for byte what buildGrain gives at that size.
    EXPECT_TRUE (sameBytes (grain, vesk::buildGrain (expected.x, expected.y)));
}

TEST (EditorArtwork, TheNextEditorTakesWhatWasStartedAhead)
{
    ASSERT_FALSE (EditorArtwork::isWaitingAhead());
    EditorArtwork::startAhead();
    EXPECT_TRUE (EditorArtwork::isWaitingAhead());
    // A second startAhead while one waits does not queue another.
    EditorArtwork::startAhead(); // once is enough
    EXPECT_TRUE (EditorArtwork::isWaitingAhead());

    EditorArtwork taker;
    taker.start();
    // Starting consumes the waiting job, so the flag clears.
    EXPECT_FALSE (EditorArtwork::isWaitingAhead());
    EXPECT_TRUE (taker.grain.isPending());
    EXPECT_TRUE (taker.takeGrain (taker.grainStartedSize).isValid());

    EditorArtwork next; // nothing waits: it starts its own
    next.start();
    EXPECT_TRUE (next.grain.isPending());
    EXPECT_FALSE (EditorArtwork::isWaitingAhead());
}

TEST (EditorArtwork, GrainSizeFollowsTheScale)
{
    const struct
    {
        juce::Point<int> content;
        float scale;
        juce::Point<int> expected;
    } cases[] = {
        { { 1080, 700 }, 1.0f, { 1080, 700 } },
        { { 1080, 700 }, 2.0f, { 2160, 1400 } },
        { { 1080, 700 }, 1.25f, { 1350, 875 } },
        { { 1080, 700 }, 0.85f, { 918, 595 } },
        { { 0, 700 }, 1.0f, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditorArtwork::grainSize (c.content, c.scale), c.expected) << c.scale;
}

TEST (EditorArtwork, GrainOfAnotherSizeIsNotWaitedFor)
{
    // A grain job that runs until released (or for five seconds at most).
    std::promise<void> release;
    auto released = release.get_future().share();
    EditorArtwork artwork;
    // The job blocks until the promise is set, so the test decides when it finishes; the
    // five-second cap keeps a failing test from hanging.
    artwork.grain.start ([released]
                         {
                             released.wait_for (std::chrono::seconds (5));
                             return vesk::buildGrain (8, 6); });
    artwork.grainStartedSize = { 8, 6 };

    // A paint at another scale gets nothing at once; the job goes on.
    EXPECT_FALSE (artwork.takeGrain ({ 16, 12 }).isValid());
    EXPECT_TRUE (artwork.grain.isPending());

    release.set_value();
    // With the matching size takeGrain waits for the job and returns its image.
    const auto grain = artwork.takeGrain ({ 8, 6 });
    EXPECT_EQ (grain.getBounds(), juce::Rectangle<int> (0, 0, 8, 6));
    EXPECT_FALSE (artwork.grain.isPending());
    EXPECT_FALSE (artwork.takeGrain ({ 8, 6 }).isValid()); // taken once
}
