/*
 * Checks that saving a storyboard with no steps fails, with a "no steps" reason only when one is
 * asked for.
 */
#include "processor/StoryboardFiles.h"
#include "support/ServiceFakes.h"

#include <gtest/gtest.h>

#include <memory>

namespace vesk::test
{

TEST (StoryboardFiles, AnEmptyStoryboardIsNotSaved)
{
    struct Fixture : StoryFixture
    {
        FakeParameters parameters;
        // Declared after parameters, which is therefore already constructed when files receives
        // it.
        StoryboardFiles files { board, model, parameters };
    };

    auto f = std::make_unique<Fixture>();
    juce::String reason;
    EXPECT_FALSE (f->files.saveStory ("Nothing", &reason));
    EXPECT_TRUE (reason.contains ("no steps")) << reason;
    EXPECT_FALSE (f->files.saveStory ("Nothing")) << "no reason asked for";
}

} // namespace vesk::test
