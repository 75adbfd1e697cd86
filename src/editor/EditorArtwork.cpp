#include "EditorArtwork.h"

#include "ContentPaintRules.h"
#include "LogoView.h"
#include "PngRows.h"
#include "VeskContent.h"
#include "resources/EmbeddedResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <utility>

namespace vesk
{

namespace
{
/** The wordmark's area of its embedded file. */
const juce::Rectangle<int> wordmarkArea { 48, 763, 1794, 415 };

const void* wordmarkFile (int& size) noexcept
{
    size = 0;
    const auto* data = getNamedResource ("vesk2_png", size);
    return data != nullptr && size > 0 ? data : nullptr;
}

/** Started by startAhead() for the next editor. */
EditorArtwork& artworkAhead()
{
    static EditorArtwork ahead;
    return ahead;
}

void startJobs (EditorArtwork& artwork)
{
    int size = 0;

    if (const auto* png = EditorArtwork::logoFile (size))
        artwork.logo.start ([png, size]
                            { return decodePng (png, (size_t) size); });

    if (wordmarkFile (size) != nullptr)
        artwork.wordmark.start ([]
                                { return EditorArtwork::decodeWordmark(); });

    const auto grain = EditorArtwork::grainSize ({ VeskContent::designWidth, VeskContent::designHeight },
                                                 EditorArtwork::expectedPaintScale());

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
        logo = std::move (ahead.logo);
        wordmark = std::move (ahead.wordmark);
        grain = std::move (ahead.grain);
        grainStartedSize = std::exchange (ahead.grainStartedSize, {});
        return;
    }

    startJobs (*this);
}

void EditorArtwork::startAhead()
{
    if (! isWaitingAhead())
        startJobs (artworkAhead());
}

juce::Image EditorArtwork::takeGrain (juce::Point<int> size)
{
    if (size != grainStartedSize || ! grain.isPending())
        return {};

    auto image = grain.take();
    return image.getWidth() == size.x && image.getHeight() == size.y ? image : juce::Image();
}

bool EditorArtwork::isWaitingAhead()
{
    const auto& ahead = artworkAhead();
    return ahead.logo.isPending() || ahead.wordmark.isPending() || ahead.grain.isPending();
}

const void* EditorArtwork::logoFile (int& size) noexcept
{
    size = 0;
    const auto* data = getNamedResource ("korvi_logo_png", size);
    return data != nullptr && size > 0 ? data : nullptr;
}

juce::Image EditorArtwork::decodeWordmark()
{
    juce::Image mask;
    int size = 0;

    // Only the alpha of the wordmark's area is kept, row by row: the whole file is never held.
    if (const auto* png = wordmarkFile (size))
        mask = decodePngAlpha (png, (size_t) size, wordmarkArea);

    return mask;
}

juce::Point<int> EditorArtwork::wordmarkSize()
{
    int size = 0;
    const auto* png = wordmarkFile (size);
    const auto fileSize = vesk::ui::LogoView::pngSize (png, size);
    const auto clipped = wordmarkArea.getIntersection ({ fileSize.x, fileSize.y });
    return { clipped.getWidth(), clipped.getHeight() };
}

float EditorArtwork::expectedPaintScale()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    const auto scale = (float) (display != nullptr ? display->scale : 1.0) * desktop.getGlobalScaleFactor();
    return std::isfinite (scale) ? juce::jmax (0.5f, scale) : 1.0f;
}

juce::Point<int> EditorArtwork::grainSize (juce::Point<int> contentSize, float scale) noexcept
{
    if (contentSize.x <= 0 || contentSize.y <= 0)
        return {};

    return { juce::roundToInt ((float) contentSize.x * scale), juce::roundToInt ((float) contentSize.y * scale) };
}

} // namespace vesk
