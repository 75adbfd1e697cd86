#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <future>

namespace vesk
{

/** An image made on a thread of its own (the editor's grain, say), so that the message
    thread goes on meanwhile; take() hands it over, waiting while it is still being made.

    The maker runs on the other thread: it may read only what does not change meanwhile (embedded
    data, values it holds), never a component or anything the message thread writes. When no thread
    can be started the image is made at once. Destroying a job that is still running waits for it. */
class BackgroundImage
{
public:
    using Maker = std::function<juce::Image()>;

    BackgroundImage() = default;
    ~BackgroundImage();

    /** Takes over another's job (which is then not pending); a job of this one's own is waited for
        and dropped first. */
    BackgroundImage (BackgroundImage&&) noexcept = default;
    BackgroundImage& operator= (BackgroundImage&&) noexcept;

    /** Starts making an image; one still being made is waited for and dropped first. */
    void start (Maker make);

    /** True from start until take. */
    bool isPending() const noexcept { return job.valid(); }

    /** The image made (null when the maker failed or nothing was started); waits for it when it is
        still being made. The job is over afterwards. */
    juce::Image take();

private:
    std::future<juce::Image> job;

    JUCE_DECLARE_NON_COPYABLE (BackgroundImage)
};

} // namespace vesk
