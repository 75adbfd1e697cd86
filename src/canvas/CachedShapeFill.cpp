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

/** A clip's rectangles as the spans of each row, kept for the last few clips (a paint fills
    several shapes through one clip). */
class ClipRows
{
public:
    struct Rows
    {
        std::vector<int> edges; // the rows where the clip's rectangles start or end, top to bottom
        std::vector<size_t> firstSpan; // per band between two edges, its first span (and one past the last band)
        std::vector<juce::Range<int>> spans; // each band's covered columns, merged, left to right

        size_t numBands() const noexcept { return firstSpan.empty() ? 0 : firstSpan.size() - 1; }

        /** The rows of a band, [top, bottom), and its spans. */
        juce::Range<int> bandRows (size_t band) const noexcept { return { edges[band], edges[band + 1] }; }
        const juce::Range<int>* bandBegin (size_t band) const noexcept { return spans.data() + firstSpan[band]; }
        const juce::Range<int>* bandEnd (size_t band) const noexcept { return spans.data() + firstSpan[band + 1]; }

        /** The spans of row y, [begin, end); none outside the clip's rows. */
        void spansOf (int y, const juce::Range<int>*& begin, const juce::Range<int>*& end) const noexcept
        {
            begin = end = nullptr;
            const auto band = std::upper_bound (edges.begin(), edges.end(), y) - edges.begin() - 1;

            if (band < 0 || (size_t) band + 1 >= edges.size())
                return;

            begin = spans.data() + firstSpan[(size_t) band];
            end = spans.data() + firstSpan[(size_t) band + 1];
        }
    };

    const Rows& get (const juce::RectangleList<int>& clip)
    {
        for (auto& entry : entries)
            if (entry.valid && sameRectangles (entry.clip, clip))
                return entry.rows;

        auto& entry = entries[next];
        next = (next + 1) % entries.size();
        entry.clip = clip;
        entry.valid = true;
        build (clip, entry.rows);
        return entry.rows;
    }

private:
    static void build (const juce::RectangleList<int>& clip, Rows& rows)
    {
        rows.edges.clear();
        rows.firstSpan.clear();
        rows.spans.clear();

        for (const auto& r : clip)
        {
            if (! r.isEmpty())
            {
                rows.edges.push_back (r.getY());
                rows.edges.push_back (r.getBottom());
            }
        }

        std::sort (rows.edges.begin(), rows.edges.end());
        rows.edges.erase (std::unique (rows.edges.begin(), rows.edges.end()), rows.edges.end());

        for (size_t band = 0; band + 1 < rows.edges.size(); ++band)
        {
            const int top = rows.edges[band], bottom = rows.edges[band + 1];
            const auto first = rows.spans.size();
            rows.firstSpan.push_back (first);

            for (const auto& r : clip)
                if (! r.isEmpty() && r.getY() <= top && r.getBottom() >= bottom)
                    rows.spans.emplace_back (r.getX(), r.getRight());

            std::sort (rows.spans.begin() + (std::ptrdiff_t) first, rows.spans.end(), [] (auto a, auto b)
                       { return a.getStart() < b.getStart(); });
            auto merged = first;

            for (auto i = first + 1; i < rows.spans.size(); ++i)
            {
                if (rows.spans[i].getStart() <= rows.spans[merged].getEnd())
                    rows.spans[merged] = rows.spans[merged].getUnionWith (rows.spans[i]);
                else
                    rows.spans[++merged] = rows.spans[i];
            }

            if (rows.spans.size() > first)
                rows.spans.resize (merged + 1);
        }

        rows.firstSpan.push_back (rows.spans.size());
    }

    struct Entry
    {
        juce::RectangleList<int> clip;
        bool valid = false;
        Rows rows;
    };

    std::array<Entry, 4> entries;
    size_t next = 0;
};

/** SolidLineFill restricted to each row's spans of a clip. Within a row, the calls come left to
    right (as an edge table's iteration makes them), so the spans left behind are not looked at
    again. */
class SpanClippedFill
{
public:
    SpanClippedFill (const juce::Image::BitmapData& image, juce::PixelARGB colour, const ClipRows::Rows& clipRows) noexcept
        : fill (image, colour), rows (clipRows)
    {
    }

    void setEdgeTableYPos (int y) noexcept
    {
        rows.spansOf (y, next, end);

        if (next != end)
            fill.setEdgeTableYPos (y);
    }

    void handleEdgeTablePixel (int x, int alphaLevel) noexcept
    {
        if (reaches (x))
            fill.handleEdgeTablePixel (x, alphaLevel);
    }

    void handleEdgeTablePixelFull (int x) noexcept
    {
        if (reaches (x))
            fill.handleEdgeTablePixelFull (x);
    }

    void handleEdgeTableLine (int x, int width, int alphaLevel) noexcept
    {
        skipTo (x);

        for (auto* s = next; s != end && s->getStart() < x + width; ++s)
        {
            const auto left = juce::jmax (x, s->getStart()), right = juce::jmin (x + width, s->getEnd());
            fill.handleEdgeTableLine (left, right - left, alphaLevel);
        }
    }

    void handleEdgeTableLineFull (int x, int width) noexcept
    {
        skipTo (x);

        for (auto* s = next; s != end && s->getStart() < x + width; ++s)
        {
            const auto left = juce::jmax (x, s->getStart()), right = juce::jmin (x + width, s->getEnd());
            fill.handleEdgeTableLineFull (left, right - left);
        }
    }

    void handleEdgeTableRectangle (int x, int y, int width, int height, int alphaLevel) noexcept
    {
        for (int row = y; row < y + height; ++row)
        {
            setEdgeTableYPos (row);
            handleEdgeTableLine (x, width, alphaLevel);
        }
    }

    void handleEdgeTableRectangleFull (int x, int y, int width, int height) noexcept
    {
        for (int row = y; row < y + height; ++row)
        {
            setEdgeTableYPos (row);
            handleEdgeTableLineFull (x, width);
        }
    }

    /** The fill without the spans, for callers that keep within them themselves. */
    SolidLineFill& unclipped() noexcept { return fill; }

private:
    /** Passes the spans that end at or before x. */
    void skipTo (int x) noexcept
    {
        while (next != end && next->getEnd() <= x)
            ++next;
    }

    bool reaches (int x) noexcept
    {
        skipTo (x);
        return next != end && next->getStart() <= x;
    }

    SolidLineFill fill;
    const ClipRows::Rows& rows;
    const juce::Range<int>* next = nullptr; // the row's first span not yet passed
    const juce::Range<int>* end = nullptr;
};

/** Calls fill with a SpanClippedFill for the state's clip and solid colour where the clip is a list
    of rectangles and the image is ARGB; false (nothing drawn) for other fills, images and clips. */
template <typename Fill>
bool drawWithinRectangles (SoftwareState& state, Fill&& fill)
{
    const auto* rectangles = dynamic_cast<const RectangleListRegion*> (state.clip.get());

    if (rectangles == nullptr || ! state.fillType.isColour())
        return false;

    const juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);

    if (! SolidLineFill::fills (dest))
        return false;

    // Painting happens on the message thread; the spans per thread keep that an assumption only.
    thread_local ClipRows clipRows;
    const auto& rows = clipRows.get (rectangles->clip);
    SpanClippedFill filler (dest, state.fillType.colour.getPixelARGB(), rows);
    fill (filler, rows);
    return true;
}

/** Fills table in the state's solid colour on an ARGB image through a clip that is a list of
    rectangles: the pixels an unclipped fill gives, drawn only inside the rectangles. False (nothing
    drawn) for other fills, images and clips. */
bool fillWithinRectangles (SoftwareState& state, const juce::EdgeTable& table)
{
    return drawWithinRectangles (state, [&table] (SpanClippedFill& filler, const ClipRows::Rows&)
                                 { table.iterate (filler); });
}

} // namespace

/** The calls an edge table's iteration makes, row by row, so that a fill through a few areas
    replays only the calls of their rows and columns. */
struct CachedShapeFill::Recording
{
    struct Call
    {
        int x, width, level; // width 0: one pixel; level 256: whole coverage

        int end() const noexcept { return x + juce::jmax (1, width); }
    };

    int firstRow = 0;
    std::vector<size_t> rowStarts; // per row, its first call (and one past the last row)
    std::vector<Call> calls;

    explicit Recording (const juce::EdgeTable& edges)
    {
        const auto bounds = edges.getMaximumBounds();
        firstRow = bounds.getY();

        struct Recorder
        {
            Recording& r;

            void setEdgeTableYPos (int y)
            {
                while ((int) r.rowStarts.size() <= y - r.firstRow)
                    r.rowStarts.push_back (r.calls.size());
            }

            void handleEdgeTablePixel (int x, int alphaLevel) { r.calls.push_back ({ x, 0, alphaLevel }); }
            void handleEdgeTablePixelFull (int x) { r.calls.push_back ({ x, 0, 256 }); }
            void handleEdgeTableLine (int x, int width, int alphaLevel) { r.calls.push_back ({ x, width, alphaLevel }); }
            void handleEdgeTableLineFull (int x, int width) { r.calls.push_back ({ x, width, 256 }); }
        } recorder { *this };

        edges.iterate (recorder);

        while ((int) rowStarts.size() <= bounds.getHeight())
            rowStarts.push_back (calls.size());
    }

    /** Makes the recorded calls within the clip's spans, row by row and span by span (a call that
        reaches into several spans, each its part). */
    void replay (const ClipRows::Rows& rows, SolidLineFill& fill) const
    {
        const auto lastRow = firstRow + (int) rowStarts.size() - 1;

        for (size_t band = 0; band < rows.numBands(); ++band)
        {
            const auto spanBegin = rows.bandBegin (band), spanEnd = rows.bandEnd (band);
            const auto bandRows = rows.bandRows (band);

            for (int y = juce::jmax (bandRows.getStart(), firstRow); y < juce::jmin (bandRows.getEnd(), lastRow); ++y)
            {
                const auto* rowBegin = calls.data() + rowStarts[(size_t) (y - firstRow)];
                const auto* rowEnd = calls.data() + rowStarts[(size_t) (y - firstRow) + 1];

                if (rowBegin == rowEnd)
                    continue;

                fill.setEdgeTableYPos (y);

                for (auto* span = spanBegin; span != spanEnd; ++span)
                {
                    const auto start = span->getStart(), end = span->getEnd();
                    auto* call = std::partition_point (rowBegin, rowEnd, [start] (const Call& c)
                                                       { return c.end() <= start; });

                    for (; call != rowEnd && call->x < end; ++call)
                    {
                        if (call->width == 0)
                        {
                            if (call->level == 256)
                                fill.handleEdgeTablePixelFull (call->x);
                            else
                                fill.handleEdgeTablePixel (call->x, call->level);

                            continue;
                        }

                        const auto runStart = juce::jmax (call->x, start), runWidth = juce::jmin (call->x + call->width, end) - runStart;

                        if (call->level == 256)
                            fill.handleEdgeTableLineFull (runStart, runWidth);
                        else
                            fill.handleEdgeTableLine (runStart, runWidth, call->level);
                    }
                }
            }
        }
    }
};

namespace
{
/** Fills a rectangle in device pixels with the pixel operations the renderer uses for a clip
    rectangle that holds all of it (the iteration of its RectangleListRegion through one such
    rectangle); filler keeps what is inside the clip. */
void fillDeviceRectangle (SpanClippedFill& r, juce::Rectangle<float> area)
{
    const juce::RenderingHelpers::FloatRectangleRasterisingInfo f (area);

    if (f.isOnePixelWide())
    {
        if (f.topAlpha != 0)
        {
            r.setEdgeTableYPos (f.totalTop);
            r.handleEdgeTablePixel (f.left, f.topAlpha);
        }

        if (f.bottom > f.top)
            r.handleEdgeTableRectangleFull (f.left, f.top, 1, f.bottom - f.top);

        if (f.bottomAlpha != 0)
        {
            r.setEdgeTableYPos (f.bottom);
            r.handleEdgeTablePixel (f.left, f.bottomAlpha);
        }

        return;
    }

    const auto width = f.right - f.left;
    const auto edgeRow = [&] (int y, int alpha, int leftCorner, int rightCorner)
    {
        r.setEdgeTableYPos (y);

        if (f.leftAlpha != 0)
            r.handleEdgeTablePixel (f.totalLeft, leftCorner);

        if (width > 0)
            r.handleEdgeTableLine (f.left, width, alpha);

        if (f.rightAlpha != 0)
            r.handleEdgeTablePixel (f.right, rightCorner);
    };

    if (f.topAlpha != 0)
        edgeRow (f.totalTop, f.topAlpha, f.getTopLeftCornerAlpha(), f.getTopRightCornerAlpha());

    const auto h = f.bottom - f.top;

    if (h == 1)
    {
        r.setEdgeTableYPos (f.top);

        if (f.leftAlpha != 0)
            r.handleEdgeTablePixel (f.totalLeft, f.leftAlpha);

        if (width > 0)
            r.handleEdgeTableLineFull (f.left, width);

        if (f.rightAlpha != 0)
            r.handleEdgeTablePixel (f.right, f.rightAlpha);
    }
    else if (h > 1)
    {
        if (f.leftAlpha != 0)
            r.handleEdgeTableRectangle (f.totalLeft, f.top, 1, h, f.leftAlpha);

        if (width > 0)
            r.handleEdgeTableRectangleFull (f.left, f.top, width, h);

        if (f.rightAlpha != 0)
            r.handleEdgeTableRectangle (f.right, f.top, 1, h, f.rightAlpha);
    }

    if (f.bottomAlpha != 0)
        edgeRow (f.bottom, f.bottomAlpha, f.getBottomLeftCornerAlpha(), f.getBottomRightCornerAlpha());
}

/** Fills a shape as state.fillShape (shape, false) does, but through fillWithinRectangles where
    that applies, and a solid colour on an ARGB image through SolidLineFill. */
void fillShape (SoftwareState& state, EdgeTableRegion& shape)
{
    SoftwareState::BaseRegionType::Ptr shapeToFill (shape);

    if (fillWithinRectangles (state, shape.edgeTable))
        return;

    if (! state.fillType.isColour() || state.clip == nullptr)
    {
        state.fillShape (shapeToFill, false);
        return;
    }

    const juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);

    if (! SolidLineFill::fills (dest))
    {
        state.fillShape (shapeToFill, false);
        return;
    }

    const auto colour = state.fillType.colour.getPixelARGB();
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

/** Fills table, cut to the clip's bounds, in the state's fill. */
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

    /** The clip's width over the shape's rows (one more each side) within the clip's. */
    juce::Rectangle<int> shapeRows() const noexcept
    {
        return juce::Rectangle<int>::leftTopRightBottom (clipBounds.getX(),
                                                          juce::jmax (clipBounds.getY(), shapeBounds.getY() - 1),
                                                          clipBounds.getRight(),
                                                          juce::jmin (clipBounds.getBottom(), shapeBounds.getBottom() + 1));
    }

    /** Other contexts get Graphics::fillPath here; true where the software renderer's fill is left
        to the caller (false also where there is nothing to fill). */
    bool leftToCaller (juce::Graphics& g, const juce::Path& path) const
    {
        if (state == nullptr)
        {
            g.fillPath (path);
            return false;
        }

        return ! nothingToFill;
    }
};

CachedShapeFill::CachedShapeFill() = default;
CachedShapeFill::~CachedShapeFill() = default;

void CachedShapeFill::fillPath (juce::Graphics& g, const juce::Path& path)
{
    reused = false;
    const PathFillPlace place (g, path);

    if (! place.leftToCaller (g, path))
        return;

    const auto& clipBounds = place.clipBounds;
    reused = table != nullptr && sourceRectangles.isEmpty() && left == clipBounds.getX() && right == clipBounds.getRight()
             && sourceTransform == place.transform && sourcePath == path;

    if (! reused)
    {
        // The shape's rows (one more each side), between the clip's left and right edges.
        const auto rows = juce::Rectangle<int>::leftTopRightBottom (clipBounds.getX(), place.shapeBounds.getY() - 1, clipBounds.getRight(), place.shapeBounds.getBottom() + 1);
        table = std::make_unique<juce::EdgeTable> (rows, path, place.transform);
        recording.reset();
        sourcePath = path;
        sourceRectangles.clear();
        sourceTransform = place.transform;
        left = clipBounds.getX();
        right = clipBounds.getRight();
    }

    // Through a list of rectangles: the recorded calls of the rows and columns the clip reaches.
    if (drawWithinRectangles (*place.state, [this] (SpanClippedFill& filler, const ClipRows::Rows& clipRows)
                              {
                                  if (recording == nullptr)
                                      recording = std::make_unique<Recording> (*table);

                                  recording->replay (clipRows, filler.unclipped()); }))
        return;

    fillTable (*place.state, *table, clipBounds);
}

void fillPathOnce (juce::Graphics& g, const juce::Path& path)
{
    const PathFillPlace place (g, path);

    if (! place.leftToCaller (g, path))
        return;

    // Rasterised for the shape's rows within the clip's: the rows the renderer would build for the
    // clip's whole height but the ones it leaves empty.
    fillShape (*place.state, *new EdgeTableRegion (place.shapeRows(), path, place.transform));
}

void strokePathOnce (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& strokeType)
{
    // As Graphics::strokePath.
    juce::Path stroke;
    strokeType.createStrokedPath (stroke, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    fillPathOnce (g, stroke);
}

void fillPathInItsRows (juce::Graphics& g, const juce::Path& path)
{
    const PathFillPlace place (g, path);

    if (! place.leftToCaller (g, path))
        return;

    // The rows the renderer builds but leaves empty are left out; each row it keeps depends only on
    // the path, the transform and the clip's left and right edges, which stay.
    place.state->fillShape (*new EdgeTableRegion (place.shapeRows(), path, place.transform), false);
}

void strokePathInItsRows (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& strokeType)
{
    // As Graphics::strokePath.
    juce::Path stroke;
    strokeType.createStrokedPath (stroke, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    fillPathInItsRows (g, stroke);
}

void ShapesOnce::fillEllipse (juce::Rectangle<float> area) const
{
    juce::Path p;
    p.addEllipse (area);
    fillPathOnce (g, p);
}

void ShapesOnce::drawEllipse (juce::Rectangle<float> area, float lineThickness) const
{
    juce::Path p;

    if (area.getWidth() == area.getHeight())
    {
        p.addEllipse (area.expanded (lineThickness * 0.5f));
        p.addEllipse (area.reduced (lineThickness * 0.5f));
        p.setUsingNonZeroWinding (false);
        fillPathOnce (g, p);
    }
    else
    {
        p.addEllipse (area);
        strokePathOnce (g, p, juce::PathStrokeType (lineThickness));
    }
}

void ShapesOnce::drawLine (juce::Line<float> line, float lineThickness) const
{
    juce::Path p;
    p.addLineSegment (line, lineThickness);
    fillPathOnce (g, p);
}

void ShapesOnce::fillRoundedRectangle (juce::Rectangle<float> area, float cornerSize) const
{
    juce::Path p;
    p.addRoundedRectangle (area, cornerSize);
    fillPathOnce (g, p);
}

void ShapesOnce::drawRoundedRectangle (juce::Rectangle<float> area, float cornerSize, float lineThickness) const
{
    juce::Path p;
    p.addRoundedRectangle (area, cornerSize);
    strokePathOnce (g, p, juce::PathStrokeType (lineThickness));
}

void fillRectOnce (juce::Graphics& g, juce::Rectangle<float> area)
{
    auto* state = StateAccess::currentState (g);

    // As the renderer's fillRect places the rectangle.
    if (state == nullptr || state->clip == nullptr || state->transform.isRotated
        || ! drawWithinRectangles (*state, [&] (SpanClippedFill& filler, const ClipRows::Rows&)
                                   { fillDeviceRectangle (filler, state->transform.isOnlyTranslated ? state->transform.translated (area) : state->transform.transformed (area)); }))
        g.fillRect (area);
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
        recording.reset();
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
