/*
 * Checks BackgroundImage, which runs an image-making function on another thread. start hands it
 * the maker, isPending reports a job not yet collected, and take blocks until the image exists,
 * returns it once and clears the job. The tests also pin down three cases: the destructor and a
 * second start both wait for a maker still running, and a throwing or null maker leaves no image
 * and no pending job.
 */
#include "editor/BackgroundImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using vesk::BackgroundImage;

TEST (BackgroundImage, TakeHandsOverWhatTheOtherThreadMade)
{
    std::thread::id maker;
    BackgroundImage job;
    EXPECT_FALSE (job.isPending());
    EXPECT_TRUE (job.take().isNull()); // nothing started

    job.start ([&maker]
               {
                   maker = std::this_thread::get_id();
                   // The sleep keeps the maker busy, so isPending is still true when it is checked
                   // right after start.
                   std::this_thread::sleep_for (std::chrono::milliseconds (20));
                   juce::Image image (juce::Image::SingleChannel, 3, 2, true);
                   image.setPixelAt (1, 1, juce::Colours::white);
                   return image; });

    EXPECT_TRUE (job.isPending());
    const auto image = job.take(); // waits for it
    EXPECT_FALSE (job.isPending());
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 3);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 255);
    // The maker wrote its own thread id, so this proves the work ran off the test thread.
    EXPECT_NE (maker, std::this_thread::get_id());
    EXPECT_TRUE (job.take().isNull()); // handed over once
}

TEST (BackgroundImage, AJobStillRunningIsWaitedForWhenDroppedOrReplaced)
{
    // Atomic because each maker increments it on the worker thread while the test thread reads it.
    std::atomic<int> finished { 0 };
    const auto slow = [&finished]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        ++finished;
        return juce::Image (juce::Image::ARGB, 1, 1, true);
    };

    {
        BackgroundImage job;
        job.start (slow);
    }

    EXPECT_EQ (finished.load(), 1); // the destructor waited: nothing runs on after it

    BackgroundImage job;
    job.start (slow);
    job.start ([]
               { return juce::Image (juce::Image::RGB, 2, 2, true); });
    EXPECT_EQ (finished.load(), 2); // the first was waited for and dropped
    EXPECT_EQ (job.take().getFormat(), juce::Image::RGB);
}

TEST (BackgroundImage, AMakerThatFailsGivesNoImage)
{
    BackgroundImage job;
    job.start ([]() -> juce::Image
               { throw std::runtime_error ("no memory"); });
    EXPECT_TRUE (job.take().isNull());
    EXPECT_FALSE (job.isPending());

    job.start (nullptr);
    EXPECT_FALSE (job.isPending());
}
