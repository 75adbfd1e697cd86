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
    CachedShapeFill();
    ~CachedShapeFill();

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
    struct Recording;
    std::unique_ptr<Recording> recording; // the table's iteration, built when first replayed
    bool reused = false;
};

/** As g.fillPath (path) for a path that changes from paint to paint: rasterised each time, filled
    as CachedShapeFill fills (through a list of rectangles, as through their bounds, inside them). */
void fillPathOnce (juce::Graphics& g, const juce::Path& path);

/** As g.strokePath (path, strokeType), filled as fillPathOnce fills. */
void strokePathOnce (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& strokeType);

/** As g.fillPath (path), the very pixels through any clip (the renderer's own fill), but rasterised
    over the shape's rows only: the renderer sizes its edge table by the clip's whole height, and by
    the path's complexity across, so a small detailed shape in a large clip (an icon in a whole
    window's first paint) would otherwise take megabytes of fresh memory. */
void fillPathInItsRows (juce::Graphics& g, const juce::Path& path);

/** As g.strokePath (path, strokeType), filled as fillPathInItsRows fills. */
void strokePathInItsRows (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& strokeType);

/** As g.fillRect (area). Through a list of rectangles on an ARGB image, the rectangle is drawn as
    through a clip that holds all of it, inside the rectangles (the renderer's own clipping draws an
    edge column's pixels another way where a rectangle of the clip is one row high). */
void fillRectOnce (juce::Graphics& g, juce::Rectangle<float> area);

/** Graphics' shape calls for shapes that change from paint to paint, drawn as fillPathOnce and
    fillRectOnce draw them: through a list of rectangles, the pixels a repaint of all of them gives.
    Each builds its path as the Graphics call of the same name does. */
struct ShapesOnce
{
    juce::Graphics& g;

    void fillPath (const juce::Path& path) const { fillPathOnce (g, path); }
    void strokePath (const juce::Path& path, const juce::PathStrokeType& strokeType) const { strokePathOnce (g, path, strokeType); }
    void fillRect (juce::Rectangle<float> area) const { fillRectOnce (g, area); }
    void fillRect (float x, float y, float width, float height) const { fillRectOnce (g, { x, y, width, height }); }
    void fillEllipse (juce::Rectangle<float> area) const;
    void fillEllipse (float x, float y, float width, float height) const { fillEllipse ({ x, y, width, height }); }
    void drawEllipse (juce::Rectangle<float> area, float lineThickness) const;
    void drawEllipse (float x, float y, float width, float height, float lineThickness) const { drawEllipse ({ x, y, width, height }, lineThickness); }
    void drawLine (juce::Line<float> line, float lineThickness) const;
    void drawLine (float x1, float y1, float x2, float y2, float lineThickness) const { drawLine ({ x1, y1, x2, y2 }, lineThickness); }
    void fillRoundedRectangle (juce::Rectangle<float> area, float cornerSize) const;
    void fillRoundedRectangle (float x, float y, float width, float height, float cornerSize) const { fillRoundedRectangle ({ x, y, width, height }, cornerSize); }
    void drawRoundedRectangle (juce::Rectangle<float> area, float cornerSize, float lineThickness) const;
};

/** As g.drawImage (image, area, juce::RectanglePlacement::stretchToFit); where the software
    renderer would copy the image pixel for pixel (drawn opaque, with a transform that only moves
    it by whole pixels) and the clip is a list of rectangles, the rectangles are copied straight,
    without first turning the clip into an edge table. The same pixels either way (drawn
    translucent, the two ways round the image's alpha differently, so that takes drawImage). */
void drawImageFitted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area);

} // namespace vesk
