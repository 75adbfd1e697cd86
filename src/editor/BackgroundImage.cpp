/*
 * Makes an image on a std::async thread and keeps it in a future. Start, move-assignment and the
 * destructor all call take() first, so a running maker is waited for before its job is replaced or
 * dropped. When no thread can be had, the maker runs at once into a promise.
 */
#include "BackgroundImage.h"

#include "platform/WorkerThread.h"

#include <system_error>

namespace vesk
{

BackgroundImage::~BackgroundImage()
{
    take();
}

BackgroundImage& BackgroundImage::operator= (BackgroundImage&& other) noexcept
{
    if (&other != this)
    {
        take();
        job = std::move (other.job);
    }

    return *this;
}

void BackgroundImage::start (Maker make)
{
    take();

    if (make == nullptr)
        return;

    try
    {
        job = std::async (std::launch::async, [make]
                          {
                              vesk::platform::lowerThisThreadsPriority(); // the paint that needs it waits for it anyway
                              return make();
                          });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: made here and now.
        std::promise<juce::Image> made;
        job = made.get_future();

        try
        {
            made.set_value (make());
        }
        catch (...)
        {
            made.set_value ({});
        }
    }
}

juce::Image BackgroundImage::take()
{
    if (! job.valid())
        return {};

    try
    {
        // get() rethrows an exception thrown by the maker, and that becomes a null image here;
        // either way the future is no longer valid afterwards.
        return job.get();
    }
    catch (...)
    {
        return {};
    }
}

} // namespace vesk
