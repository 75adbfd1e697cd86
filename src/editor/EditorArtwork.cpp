/*
 * Prepares the editor's film grain on a background job so that building an editor does not wait
 * for it. startJobs sizes the grain from the design size and the expected device scale, then
 * records that size. start() either adopts a job begun earlier by startAhead() on the shared ahead
 * instance or begins its own. takeGrain hands the image over only when the requested size matches
 * the size recorded at start.
 */
#include "EditorArtwork.h"

#include "ContentPaintRules.h"
#include "VeskContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <utility>

namespace vesk
{

namespace
{
/** Started by startAhead() for the next editor. */
EditorArtwork& artworkAhead()
{
    // One shared instance for the whole program, living until exit, which holds artwork started
    // before any editor exists.
    static EditorArtwork ahead;
    return ahead;
}

void startJobs (EditorArtwork& artwork)
{
    const auto grain = EditorArtwork::grainSize ({ VeskContent::designWidth, VeskContent::designHeight },
                                                 EditorArtwork::expectedPaintScale());

    // A zero size starts nothing and leaves grainStartedSize at zero, so takeGrain refuses every
    // size.
    if (grain.x > 0 && grain.y > 0)
    {
        artwork.grain.start ([grain]
                             { return buildGrain (grain.x, grain.y); });
        artwork.grainStartedSize = grain;
    }
}
} // namespace

void EditorArtwork::start()
{
    if (isWaitingAhead())
    {
        auto& ahead = artworkAhead();
        // The pending job and its size move to this editor, and the ahead instance's size is reset
        // to zero.
        grain = std::move (ahead.grain);
        grainStartedSize = std::exchange (ahead.grainStartedSize, {});
        return;
    }

    startJobs (*this);
}

void EditorArtwork::startAhead()
{
    // Does nothing while earlier artwork started ahead is still waiting to be taken.
    if (! isWaitingAhead())
        startJobs (artworkAhead());
}

juce::Image EditorArtwork::takeGrain (juce::Point<int> size)
{
    // A size other than the one started, or no job pending, returns null without waiting on the
    // job.
    if (size != grainStartedSize || ! grain.isPending())
        return {};

    auto image = grain.take();
    // The image's own size is checked again, and an image of another size is dropped.
    return image.getWidth() == size.x && image.getHeight() == size.y ? image : juce::Image();
}

bool EditorArtwork::isWaitingAhead()
{
    const auto& ahead = artworkAhead();
    return ahead.grain.isPending();
}

float EditorArtwork::expectedPaintScale()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    // The primary display's scale times the global scale factor: 2.0 and 1.25 give 2.5. Without a
    // display, 1 is used.
    const auto scale = (float) (display != nullptr ? display->scale : 1.0) * desktop.getGlobalScaleFactor();
    return std::isfinite (scale) ? juce::jmax (0.5f, scale) : 1.0f;
}

juce::Point<int> EditorArtwork::grainSize (juce::Point<int> contentSize, float scale) noexcept
{
    if (contentSize.x <= 0 || contentSize.y <= 0)
        return {};

    // For example, a content 800 x 500 at scale 1.5 gives 1200 x 750 pixels.
    return { juce::roundToInt ((float) contentSize.x * scale), juce::roundToInt ((float) contentSize.y * scale) };
}

} // namespace vesk
