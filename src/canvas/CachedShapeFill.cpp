#include "canvas/CachedShapeFill.h"

#include "canvas/PixelLines.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace vesk
{

namespace
{
using SoftwareContext = juce::RenderingHelpers::StackBasedLowLevelGraphicsContext<juce::RenderingHelpers::SoftwareRendererSavedState>;
using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;
using EdgeTableRegion = SoftwareState::EdgeTableRegionType;
using RectangleListRegion = SoftwareState::RectangleListRegionType;

/** The software renderer's current state: the context keeps its states in a protected member,
    reached here through a pointer to that member formed in a derived class. */
struct StateAccess : SoftwareContext
{
    static SoftwareState* currentState (juce::Graphics& g)
    {
        if (auto* context = dynamic_cast<SoftwareContext*> (&g.getInternalContext()))
            return (context->*(&StateAccess::stack)).operator->();

        return nullptr;
    }
};

template <typename Coordinate>
bool sameRectangles (const juce::RectangleList<Coordinate>& a, const juce::RectangleList<Coordinate>& b) noexcept
{
    if (a.getNumRectangles() != b.getNumRectangles())
        return false;

    for (int i = 0; i < a.getNumRectangles(); ++i)
        if (a.getRectangle (i) != b.getRectangle (i))
            return false;

    return true;
}

/** A clip's rectangles as an edge table that clips a shape's rasterisation, between the clip's
    left and right edges, to the rows the renderer's own clipping gives. The renderer subtracts the
    clip from the shape's bounds and excludes each rectangle of that inverse row by row (a pass per
    rectangle and row); each pass leaves a row's points only where the clipped coverage changes.
    One pass against this table leaves the same points: a row the clip covers whole is left alone
    (one span from the left to the right edge, which EdgeTable leaves untouched as the renderer
    does), a row covered in part gets its spans, merged, and a span past the right edge so that the
    row takes the full intersection and never the single-span shortcut, and a row the clip misses
    is emptied. */
class ClipMask
{
public:
    const juce::EdgeTable& get (const juce::RectangleList<int>& clip, int left, int right)
    {
        for (auto& entry : entries)
            if (entry.table != nullptr && entry.left == left && entry.right == right && sameRectangles (entry.clip, clip))
                return *entry.table;

        auto& entry = entries[next];
        next = (next + 1) % entries.size();
        entry.clip = clip;
        entry.left = left;
        entry.right = right;
        entry.table = std::make_unique<juce::EdgeTable> (maskRectangles (clip, left, right));
        return *entry.table;
    }

private:
    juce::RectangleList<int> maskRectangles (const juce::RectangleList<int>& clip, int left, int right)
    {
        rectangles.clear();
        edges.clear();

        for (const auto& r : clip)
        {
            const auto c = r.getIntersection ({ left, r.getY(), right - left, r.getHeight() });

            if (! c.isEmpty())
            {
                rectangles.push_back (c);
                edges.push_back (c.getY());
                edges.push_back (c.getBottom());
            }
        }

        std::sort (edges.begin(), edges.end());
        edges.erase (std::unique (edges.begin(), edges.end()), edges.end());
        juce::RectangleList<int> mask;

        for (size_t band = 0; band + 1 < edges.size(); ++band)
        {
            const int top = edges[band], bottom = edges[band + 1];
            spans.clear();

            for (const auto& r : rectangles)
                if (r.getY() <= top && r.getBottom() >= bottom)
                    spans.emplace_back (r.getX(), r.getRight());

            if (spans.empty())
                continue;

            std::sort (spans.begin(), spans.end(), [] (auto a, auto b)
                       { return a.getStart() < b.getStart(); });
            size_t merged = 0;

            for (size_t i = 1; i < spans.size(); ++i)
            {
                if (spans[i].getStart() <= spans[merged].getEnd())
                    spans[merged] = spans[merged].getUnionWith (spans[i]);
                else
                    spans[++merged] = spans[i];
            }

            spans.resize (merged + 1);

            for (const auto& span : spans)
                mask.addWithoutMerging ({ span.getStart(), top, span.getLength(), bottom - top });

            if (! (spans.size() == 1 && spans.front().getStart() <= left && spans.front().getEnd() >= right))
                mask.addWithoutMerging ({ right, top, 1, bottom - top });
        }

        return mask;
    }

    struct Entry
    {
        juce::RectangleList<int> clip;
        int left = 0, right = 0;
        std::unique_ptr<juce::EdgeTable> table;
    };

    std::array<Entry, 4> entries;
    size_t next = 0;
    std::vector<juce::Rectangle<int>> rectangles;
    std::vector<int> edges;
    std::vector<juce::Range<int>> spans;
};

/** Fills a shape, as state.fillShape (shape, false) does: a solid colour on an ARGB image goes
    through SolidLineFill (clipped through a ClipMask where the clip is a list of rectangles),
    anything else through the renderer. */
void fillShape (SoftwareState& state, EdgeTableRegion& shape)
{
    SoftwareState::BaseRegionType::Ptr shapeToFill (shape);

    if (! state.fillType.isColour() || state.clip == nullptr)
    {
        state.fillShape (shapeToFill, false);
        return;
    }

    const juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);

    if (dest.pixelFormat != juce::Image::ARGB || dest.pixelStride != (int) sizeof (juce::PixelARGB))
    {
        state.fillShape (shapeToFill, false);
        return;
    }

    const auto colour = state.fillType.colour.getPixelARGB();

    if (auto* rectangles = dynamic_cast<const RectangleListRegion*> (state.clip.get()))
    {
        // Painting happens on the message thread; a mask per thread keeps that an assumption only.
        thread_local ClipMask masks;
        auto& table = shape.edgeTable;
        const auto bounds = table.getMaximumBounds();
        table.clipToEdgeTable (masks.get (rectangles->clip, bounds.getX(), bounds.getRight()));

        if (! table.isEmpty())
        {
            SolidLineFill filler (dest, colour);
            table.iterate (filler);
        }

        return;
    }

    shapeToFill = state.clip->applyClipTo (shapeToFill);

    if (auto* clipped = dynamic_cast<EdgeTableRegion*> (shapeToFill.get()))
    {
        SolidLineFill filler (dest, colour);
        clipped->edgeTable.iterate (filler);
    }
    else if (shapeToFill != nullptr)
    {
        shapeToFill->fillAllWithColour (state, colour, false);
    }
}

/** Fills table, cut to the clip's bounds, in the state's fill, as the renderer fills a shape. */
void fillTable (SoftwareState& state, const juce::EdgeTable& table, juce::Rectangle<int> clipBounds)
{
    auto* region = new EdgeTableRegion (table);
    region->edgeTable.clipToRectangle (clipBounds);
    fillShape (state, *region);
}

/** Copies rows of an opaque image's pixels to the destination as the renderer's image fill copies
    them; false where this does not know the two formats (the renderer then draws). */
bool copyImageRows (const juce::Image::BitmapData& dest, const juce::Image::BitmapData& src, const juce::RectangleList<int>& area, int dx, int dy)
{
    const bool rgbToArgb = dest.pixelFormat == juce::Image::ARGB && dest.pixelStride == 4 && src.pixelFormat == juce::Image::RGB && src.pixelStride == 3;
    const bool sameRgb = dest.pixelFormat == juce::Image::RGB && src.pixelFormat == juce::Image::RGB && dest.pixelStride == src.pixelStride;

    if (! (rgbToArgb || sameRgb))
        return false;

    for (const auto& r : area)
    {
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            auto* d = dest.getPixelPointer (r.getX(), y);
            const auto* s = src.getPixelPointer (r.getX() - dx, y - dy);

            if (sameRgb)
                std::memcpy (d, s, (size_t) (r.getWidth() * src.pixelStride));
            else
                copyRgbToArgb (d, s, r.getWidth());
        }
    }

    return true;
}
} // namespace

/** Where a path is to be filled through the software renderer: its state, transform, clip bounds
    and the device pixels the path covers. Empty (no state) for other contexts, which fill
    themselves; nothing to fill where Graphics::fillPath and the renderer's fillPath would draw
    nothing. */
struct PathFillPlace
{
    SoftwareState* state = nullptr;
    juce::AffineTransform transform;
    juce::Rectangle<int> clipBounds, shapeBounds;
    bool nothingToFill = false;

    PathFillPlace (juce::Graphics& g, const juce::Path& path)
        : state (StateAccess::currentState (g))
    {
        if (state == nullptr)
            return;

        nothingToFill = state->clip == nullptr || path.isEmpty();

        if (nothingToFill)
            return;

        transform = state->transform.getTransformWith ({});
        clipBounds = state->clip->getClipBounds();
        shapeBounds = path.getBoundsTransformed (transform).getSmallestIntegerContainer();
        nothingToFill = ! shapeBounds.intersects (clipBounds);
    }

    /** False where the fill is not this code's to do: another context fills the path itself
        (done here), or there is nothing to fill. */
    bool isOurs (juce::Graphics& g, const juce::Path& path) const
    {
        if (state == nullptr)
        {
            g.fillPath (path);
            return false;
        }

        return ! nothingToFill;
    }
};

void CachedShapeFill::fillPath (juce::Graphics& g, const juce::Path& path)
{
    reused = false;
    const PathFillPlace place (g, path);

    if (! place.isOurs (g, path))
        return;

    const auto& clipBounds = place.clipBounds;
    reused = table != nullptr && sourceRectangles.isEmpty() && left == clipBounds.getX() && right == clipBounds.getRight()
             && sourceTransform == place.transform && sourcePath == path;

    if (! reused)
    {
        // The shape's rows (one more each side), between the clip's left and right edges.
        const auto rows = juce::Rectangle<int>::leftTopRightBottom (clipBounds.getX(), place.shapeBounds.getY() - 1, clipBounds.getRight(), place.shapeBounds.getBottom() + 1);
        table = std::make_unique<juce::EdgeTable> (rows, path, place.transform);
        sourcePath = path;
        sourceRectangles.clear();
        sourceTransform = place.transform;
        left = clipBounds.getX();
        right = clipBounds.getRight();
    }

    fillTable (*place.state, *table, clipBounds);
}

void fillPathOnce (juce::Graphics& g, const juce::Path& path)
{
    const PathFillPlace place (g, path);

    if (! place.isOurs (g, path))
        return;

    // Rasterised for the shape's rows (one more each side) within the clip's: the rows the renderer
    // would build for the clip's whole height but the ones it leaves empty.
    const auto& clipBounds = place.clipBounds;
    const auto rows = juce::Rectangle<int>::leftTopRightBottom (clipBounds.getX(), juce::jmax (clipBounds.getY(), place.shapeBounds.getY() - 1), clipBounds.getRight(), juce::jmin (clipBounds.getBottom(), place.shapeBounds.getBottom() + 1));
    fillShape (*place.state, *new EdgeTableRegion (rows, path, place.transform));
}

void strokePathOnce (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& strokeType)
{
    // As Graphics::strokePath.
    juce::Path stroke;
    strokeType.createStrokedPath (stroke, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    fillPathOnce (g, stroke);
}

void CachedShapeFill::fillRectangles (juce::Graphics& g, const juce::RectangleList<float>& rectangles)
{
    reused = false;
    auto* state = StateAccess::currentState (g);

    // As the renderer's fillRectList, whose rasterisation does not depend on the clip; one
    // rectangle, or a rotating transform, takes another way there.
    if (state == nullptr || rectangles.getNumRectangles() < 2 || state->transform.isRotated)
    {
        g.getInternalContext().fillRectList (rectangles);
        return;
    }

    if (state->clip == nullptr)
        return;

    const auto transform = state->transform.getTransform();
    reused = table != nullptr && sourcePath.isEmpty() && sourceTransform == transform && sameRectangles (sourceRectangles, rectangles);

    if (! reused)
    {
        juce::RectangleList<float> placed (rectangles);

        if (state->transform.isOnlyTranslated)
            placed.offsetAll (state->transform.offset.toFloat());
        else
            placed.transformAll (transform);

        table = std::make_unique<juce::EdgeTable> (placed);
        sourcePath.clear();
        sourceRectangles = rectangles;
        sourceTransform = transform;
    }

    fillTable (*state, *table, state->clip->getClipBounds());
}

void drawImageFitted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    auto* state = StateAccess::currentState (g);
    const auto* rectangles = state != nullptr ? dynamic_cast<const RectangleListRegion*> (state->clip.get()) : nullptr;

    if (rectangles == nullptr || ! image.isValid() || ! state->fillType.colour.isOpaque())
    {
        g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
        return;
    }

    // As the renderer's drawImage decides between a copy and a resampling.
    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit).getTransformToFit (image.getBounds().toFloat(), area);
    const auto t = state->transform.getTransformWith (placement);
    auto tx = (int) (t.getTranslationX() * 256.0f);
    auto ty = (int) (t.getTranslationY() * 256.0f);

    if (! SoftwareState::isOnlyTranslationAllowingError (t, 0.002f)
        || ! (state->interpolationQuality == juce::Graphics::lowResamplingQuality || ((tx | ty) & 224) == 0))
    {
        g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
        return;
    }

    tx = ((tx + 128) >> 8);
    ty = ((ty + 128) >> 8);
    const auto covered = juce::Rectangle<int> (tx, ty, image.getWidth(), image.getHeight()).getIntersection (state->getMaximumBounds());

    RectangleListRegion region (rectangles->clip);
    region.clip.clipTo (covered);

    if (region.clip.isEmpty())
        return;

    const juce::Image::BitmapData dest (state->image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);

    if (! copyImageRows (dest, src, region.clip, tx, ty))
        region.renderImageUntransformed (*state, image, 255, tx, ty, false);
}

} // namespace vesk
