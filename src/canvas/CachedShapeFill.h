#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace vesk
{

/** Fills a shape that stays the same over many paints (a curve's outline, the fill under it, the
    plot's frame lines) with the pixels Graphics::fillPath and Graphics::fillRectList give, keeping
    the rasterised shape (its edge table) between paints so that a repaint of a few areas does not
    rasterise the whole shape again.

    The software renderer rasterises a path within the clip's bounds; a row of that rasterisation
    depends only on the path, the transform and the bounds' left and right edges (where it clamps
    the path), not on the bounds' other rows. So the kept rasterisation, built for the rows of the
    shape and the clip's left and right edges, is reused while the path, the transform and those
    edges stay; cut to the clip's bounds it is what fillPath would have built. Contexts other than
    the software renderer get Graphics::fillPath.

    On an ARGB image with a clip that is a list of rectangles, the shape is filled as a paint
    through the list's bounds fills it, drawn only inside the rectangles (the renderer's own
    clipping to such a list can draw a run's first pixel at an inner clip edge, or where equal
    coverage meets, one step apart): a repaint of a few areas draws what a repaint of all of them
    draws. Where the clip is one rectangle, the pixels are fillPath's. */
class CachedShapeFill
{
public:
    /** As g.fillPath (path). */
    void fillPath (juce::Graphics& g, const juce::Path& path);

    /** As the context's fillRectList, which Graphics::drawRect calls with a frame's four lines
        (where rectangles overlap, they are filled once). */
    void fillRectangles (juce::Graphics& g, const juce::RectangleList<float>& rectangles);

    /** True when the last fill reused the kept rasterisation (for tests). */
    bool lastFillReused() const noexcept { return reused; }

private:
    juce::Path sourcePath;
    juce::RectangleList<float> sourceRectangles;
    juce::AffineTransform sourceTransform;
    int left = 0, right = 0;
    std::unique_ptr<juce::EdgeTable> table;
    bool reused = false;
};

/** As g.fillPath (path) for a path that changes from paint to paint: rasterised each time, filled
    as CachedShapeFill fills (through a list of rectangles, as through their bounds, inside them). */
void fillPathOnce (juce::Graphics& g, const juce::Path& path);

/** As g.strokePath (path, strokeType), filled as fillPathOnce fills. */
void strokePathOnce (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& strokeType);

/** As g.drawImage (image, area, juce::RectanglePlacement::stretchToFit); where the software
    renderer would copy the image pixel for pixel (drawn opaque, with a transform that only moves
    it by whole pixels) and the clip is a list of rectangles, the rectangles are copied straight,
    without first turning the clip into an edge table. The same pixels either way (drawn
    translucent, the two ways round the image's alpha differently, so that takes drawImage). */
void drawImageFitted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area);

} // namespace vesk
