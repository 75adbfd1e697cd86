#include "canvas/CachedShapeFill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using vesk::CachedShapeFill;

namespace
{
constexpr int imageWidth = 420, imageHeight = 260;

/** A picture under the shapes: a gradient, so that each blend shows. */
juce::Image background (juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image (format, imageWidth, imageHeight, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff203a42), 0.0f, 0.0f, juce::Colour (0xffd8ab81), (float) imageWidth, (float) imageHeight, false));
    g.fillAll();
    return image;
}

/** A lane-like curve: slopes, a long nearly flat stretch (runs of one partial coverage level) and a
    jump. */
juce::Path curve()
{
    juce::Path p;
    p.startNewSubPath (10.0f, 60.0f);

    for (int i = 1; i <= 96; ++i)
    {
        const float x = 10.0f + (float) i * 2.0f;
        const float y = i < 40 ? 60.0f + 30.0f * std::sin ((float) i * 0.2f) : i < 70 ? 88.3f + (float) i * 0.01f
                                                                                      : 40.0f + (float) i * 0.3f;
        p.lineTo (x, y);
    }

    return p;
}

juce::Path strokeOutline (float width, float scale)
{
    juce::Path outline;
    juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (outline, curve(), {}, scale);
    return outline;
}

juce::Path fillUnder()
{
    auto p = curve();
    p.lineTo (202.0f, 120.0f);
    p.lineTo (10.0f, 120.0f);
    p.closeSubPath();
    return p;
}

/** Pieces that meet: along the shared edges a row's coverage keeps its level across a point (the
    renderer's clipping merges such points, its plain fill does not), at whole and partial levels. */
juce::Path meetingPieces()
{
    juce::Path p;
    p.addRectangle (30.0f, 20.5f, 120.3f, 120.0f);
    p.addRectangle (150.3f, 20.5f, 110.4f, 120.0f);
    p.addRectangle (260.7f, 60.25f, 90.0f, 40.5f);
    p.addTriangle (150.3f, 150.0f, 200.0f, 150.0f, 150.3f, 190.7f);
    p.addTriangle (150.3f, 150.0f, 150.3f, 190.7f, 100.0f, 190.7f);
    return p;
}

/** Clips as the canvas's repaints give them (device pixels): the whole picture, columns of changed
    rows with one-pixel strips at the plot's sides, rows alone, and narrower areas. */
std::vector<juce::RectangleList<int>> clips()
{
    std::vector<juce::RectangleList<int>> list;
    list.push_back (juce::RectangleList<int> ({ 0, 0, imageWidth, imageHeight }));

    juce::RectangleList<int> columns;
    columns.add ({ 20, 150, 90, 60 });
    columns.add ({ 110, 40, 87, 170 });
    columns.add ({ 197, 93, 95, 117 });
    columns.add ({ 292, 120, 100, 90 });
    columns.add ({ 20, 40, 1, 170 });
    columns.add ({ 391, 40, 1, 170 });
    list.push_back (columns);

    list.push_back (juce::RectangleList<int> ({ 20, 90, 372, 30 }));
    list.push_back (juce::RectangleList<int> ({ 131, 0, 57, imageHeight }));

    // Rows one rectangle covers in part, and rows two rectangles that meet cover whole.
    juce::RectangleList<int> corner;
    corner.addWithoutMerging ({ 20, 10, 200, 100 });
    corner.addWithoutMerging ({ 20, 110, 372, 100 });
    list.push_back (corner);

    juce::RectangleList<int> halves;
    halves.addWithoutMerging ({ 20, 10, 186, 230 });
    halves.addWithoutMerging ({ 206, 10, 186, 120 });
    list.push_back (halves);

    juce::RectangleList<int> holes ({ 20, 10, 372, 230 });
    holes.subtract ({ 60, 50, 41, 33 });
    holes.subtract ({ 250, 120, 80, 40 });
    list.push_back (holes);

    // Narrow columns apart, each with its own rows (a few changed bands of a spectrum), and a
    // single row.
    juce::RectangleList<int> narrow;

    for (int i = 0; i < 24; ++i)
        narrow.addWithoutMerging ({ 20 + 15 * i, 20 + (i * 37) % 90, 9 + i % 3, 40 + (i * 53) % 120 });

    list.push_back (narrow);
    list.push_back (juce::RectangleList<int> ({ 20, 71, 372, 1 }));

    // The first clip again: the kept rasterisation built for the narrower clip is built again.
    list.push_back (list.front());
    return list;
}

using Painter = std::function<void (juce::Graphics&)>;

/** The colour the shapes are filled in (translucent as the lane's glow, opaque as its lines) and
    the image they are painted on. */
struct Target
{
    juce::Colour colour;
    juce::Image::PixelFormat format;
};

const Target targets[] = {
    { juce::Colour (0xffeae4d8).withAlpha (0.15f), juce::Image::ARGB },
    { juce::Colour (0xff5ae0c8).withAlpha (0.62f), juce::Image::ARGB },
    { juce::Colour (0xffff5a4a), juce::Image::ARGB },
    { juce::Colour (0xffeae4d8).withAlpha (0.15f), juce::Image::RGB },
};

std::string describe (const Target& t)
{
    return t.colour.toDisplayString (true).toStdString() + (t.format == juce::Image::RGB ? " on RGB" : " on ARGB");
}

juce::Image render (const juce::RectangleList<int>& clip, const juce::AffineTransform& transform, const Painter& paint, const Target& target = targets[0])
{
    auto image = background (target.format);
    juce::Graphics g (image);

    if (g.reduceClipRegion (clip))
    {
        g.setOrigin (3, 2);
        g.addTransform (transform);
        g.setColour (target.colour);
        paint (g);
    }

    return image;
}

/** What a paint through a clip of one rectangle draws, inside the clip (the untouched picture elsewhere); on
    other pictures than ARGB, what a paint through the clip itself draws. */
juce::Image renderInsideThrough (const juce::RectangleList<int>& clip, juce::Rectangle<int> through, const juce::AffineTransform& transform, const Painter& paint, const Target& target)
{
    if (target.format != juce::Image::ARGB)
        return render (clip, transform, paint, target);

    const auto whole = render (juce::RectangleList<int> (through), transform, paint, target);
    auto image = background (target.format);

    for (const auto& r : clip)
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                image.setPixelAt (x, y, whole.getPixelAt (x, y));

    return image;
}

/** What a paint through the clip's bounds draws, inside the clip: on an ARGB picture the shapes
    fill a few areas as a paint of their whole bounds fills them. Where the clip is one rectangle,
    that is render itself. */
juce::Image renderWithin (const juce::RectangleList<int>& clip, const juce::AffineTransform& transform, const Painter& paint, const Target& target = targets[0])
{
    return renderInsideThrough (clip, clip.getBounds(), transform, paint, target);
}

/** What a paint without a clip draws, inside the clip. */
juce::Image renderInside (const juce::RectangleList<int>& clip, const juce::AffineTransform& transform, const Painter& paint, const Target& target)
{
    return renderInsideThrough (clip, { 0, 0, imageWidth, imageHeight }, transform, paint, target);
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += da.getPixelColour (x, y) != db.getPixelColour (x, y) ? 1 : 0;

    return differing;
}

const std::pair<const char*, juce::AffineTransform> transforms[] = {
    { "scale 1", {} },
    { "scale 2", juce::AffineTransform::scale (2.0f) },
    { "scale 1.5", juce::AffineTransform::scale (1.5f) },
};
} // namespace

TEST (CachedShapeFill, FillsAPathAsFillPathDoesUnderEveryClipWhileReusingItsRasterisation)
{
    for (const auto& [name, transform] : transforms)
    {
        const float scale = std::sqrt (std::abs (transform.getDeterminant()));

        for (const auto& [shapeName, path] : { std::pair<const char*, juce::Path> ("outline 10", strokeOutline (10.0f, scale)),
                                               std::pair<const char*, juce::Path> ("outline 0.8", strokeOutline (0.8f, scale)),
                                               std::pair<const char*, juce::Path> ("fill", fillUnder()),
                                               std::pair<const char*, juce::Path> ("meeting pieces", meetingPieces()) })
        {
            for (const auto& target : targets)
            {
                SCOPED_TRACE (std::string (name) + ", " + shapeName + ", " + describe (target));
                CachedShapeFill cached;
                const auto all = clips();

                for (size_t i = 0; i < all.size(); ++i)
                {
                    SCOPED_TRACE (i);
                    const auto expected = renderWithin (
                        all[i], transform, [&] (juce::Graphics& g)
                        { g.fillPath (path); },
                        target);

                    // Each clip painted twice: the second paint reuses what the first built.
                    for (int pass = 0; pass < 2; ++pass)
                    {
                        const auto actual = render (
                            all[i], transform, [&] (juce::Graphics& g)
                            { cached.fillPath (g, path); },
                            target);
                        EXPECT_EQ (differingPixels (expected, actual), 0) << "pass " << pass;
                    }

                    EXPECT_TRUE (cached.lastFillReused());

                    // A path drawn once: rasterised for this paint alone.
                    const auto once = render (
                        all[i], transform, [&] (juce::Graphics& g)
                        { vesk::fillPathOnce (g, path); },
                        target);
                    EXPECT_EQ (differingPixels (expected, once), 0) << "drawn once";

                    // And stroked once, as Graphics::strokePath strokes.
                    const juce::PathStrokeType stroke (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
                    EXPECT_EQ (differingPixels (renderWithin (
                                                    all[i], transform, [&] (juce::Graphics& g)
                                                    { g.strokePath (path, stroke); },
                                                    target),
                                                render (
                                                    all[i], transform, [&] (juce::Graphics& g)
                                                    { vesk::strokePathOnce (g, path, stroke); },
                                                    target)),
                               0)
                        << "stroked once";
                }
            }
        }
    }
}

TEST (CachedShapeFill, FillsAndStrokesInTheShapesRowsWithTheRenderersOwnPixels)
{
    // A small, detailed shape (many edges, so a wide edge table per row) in clips far taller than it,
    // and one reaching past the picture; through every clip, lists of rectangles included, the
    // pixels are Graphics' own, not those of a paint through the clip's bounds.
    juce::Path note;
    note.addEllipse (60.3f, 150.2f, 9.0f, 6.5f);
    note.startNewSubPath (69.0f, 153.0f);
    note.cubicTo (69.5f, 140.0f, 70.0f, 128.0f, 78.5f, 124.4f);
    note.quadraticTo (84.0f, 130.0f, 80.2f, 136.7f);
    juce::Path tall = curve();
    tall.applyTransform (juce::AffineTransform::scale (1.0f, 3.0f).translated (0.0f, -60.0f));

    const juce::PathStrokeType strokes[] = { { 1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
                                             { 2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded } };

    for (const auto& [name, transform] : transforms)
    {
        for (const auto& target : targets)
        {
            const auto all = clips();

            for (size_t i = 0; i < all.size(); ++i)
            {
                SCOPED_TRACE (std::string (name) + ", " + describe (target) + ", clip " + std::to_string (i));

                for (const auto& [shapeName, path] : { std::pair<const char*, juce::Path> ("note", note), std::pair<const char*, juce::Path> ("taller than the picture", tall) })
                {
                    for (const auto& stroke : strokes)
                        EXPECT_EQ (differingPixels (render (
                                                        all[i], transform, [&] (juce::Graphics& g)
                                                        { g.strokePath (path, stroke); },
                                                        target),
                                                    render (
                                                        all[i], transform, [&] (juce::Graphics& g)
                                                        { vesk::strokePathInItsRows (g, path, stroke); },
                                                        target)),
                                   0)
                            << shapeName << " stroked " << stroke.getStrokeThickness();

                    EXPECT_EQ (differingPixels (render (
                                                    all[i], transform, [&] (juce::Graphics& g)
                                                    { g.fillPath (path); },
                                                    target),
                                                render (
                                                    all[i], transform, [&] (juce::Graphics& g)
                                                    { vesk::fillPathInItsRows (g, path); },
                                                    target)),
                               0)
                        << shapeName << " filled";
                }
            }
        }
    }
}

TEST (CachedShapeFill, DrawsShapesOnceAsAWholeRepaintDraws)
{
    // Rectangles with fractional edges: spanning rows and columns, within one column, one pixel
    // wide, with a single whole row between its edge rows, and within one row.
    const juce::Rectangle<float> rectangles[] = { { 40.3f, 30.6f, 120.5f, 80.2f }, { 70.2f, 20.0f, 0.6f, 150.0f }, { 100.0f, 50.0f, 1.0f, 120.4f }, { 30.5f, 99.7f, 300.0f, 1.6f }, { 50.25f, 140.4f, 200.0f, 0.5f } };

    for (const auto& [name, transform] : transforms)
    {
        for (const auto& target : targets)
        {
            for (const auto& clip : clips())
            {
                SCOPED_TRACE (std::string (name) + ", " + describe (target) + ", clip " + clip.getBounds().toString().toStdString());

                for (const auto& r : rectangles)
                {
                    // A rectangle's edge pixels do not depend on the clip's rows.
                    const auto expected = renderInside (
                        clip, transform, [&] (juce::Graphics& g)
                        { g.fillRect (r); },
                        target);
                    const auto actual = render (
                        clip, transform, [&] (juce::Graphics& g)
                        { vesk::ShapesOnce { g }.fillRect (r); },
                        target);
                    EXPECT_EQ (differingPixels (expected, actual), 0) << r.toString();
                }

                // Shapes made as paths: as their Graphics calls through the clip's bounds.
                const std::pair<const char*, std::function<void (juce::Graphics&, bool)>> shapes[] = {
                    { "ellipse", [] (juce::Graphics& g, bool once)
                      { once ? vesk::ShapesOnce { g }.fillEllipse (60.3f, 40.7f, 14.4f, 9.1f) : g.fillEllipse (60.3f, 40.7f, 14.4f, 9.1f); } },
                    { "circle outline", [] (juce::Graphics& g, bool once)
                      { once ? vesk::ShapesOnce { g }.drawEllipse (120.2f, 80.6f, 18.0f, 18.0f, 1.4f) : g.drawEllipse (120.2f, 80.6f, 18.0f, 18.0f, 1.4f); } },
                    { "ellipse outline", [] (juce::Graphics& g, bool once)
                      { once ? vesk::ShapesOnce { g }.drawEllipse (150.0f, 30.5f, 30.0f, 12.0f, 1.1f) : g.drawEllipse (150.0f, 30.5f, 30.0f, 12.0f, 1.1f); } },
                    { "line", [] (juce::Graphics& g, bool once)
                      { once ? vesk::ShapesOnce { g }.drawLine (25.5f, 30.2f, 300.7f, 150.1f, 1.7f) : g.drawLine (25.5f, 30.2f, 300.7f, 150.1f, 1.7f); } },
                    { "rounded rectangle", [] (juce::Graphics& g, bool once)
                      { once ? vesk::ShapesOnce { g }.fillRoundedRectangle (200.4f, 60.2f, 80.0f, 15.0f, 3.0f) : g.fillRoundedRectangle (200.4f, 60.2f, 80.0f, 15.0f, 3.0f); } },
                    { "rounded outline", [] (juce::Graphics& g, bool once)
                      {
                          const juce::Rectangle<float> r (30.6f, 120.3f, 160.0f, 60.0f);
                          once ? vesk::ShapesOnce { g }.drawRoundedRectangle (r, 8.0f, 1.0f) : g.drawRoundedRectangle (r, 8.0f, 1.0f);
                      } },
                };

                for (const auto& [shapeName, draw] : shapes)
                    EXPECT_EQ (differingPixels (renderWithin (
                                                    clip, transform, [&] (juce::Graphics& g)
                                                    { draw (g, false); },
                                                    target),
                                                render (
                                                    clip, transform, [&] (juce::Graphics& g)
                                                    { draw (g, true); },
                                                    target)),
                               0)
                        << shapeName;
            }
        }
    }
}

TEST (CachedShapeFill, FillsAFramesLinesAsDrawRectDoes)
{
    // Whole and fractional device edges, and a frame as thin as its lines.
    const juce::Rectangle<float> frames[] = { { 20.0f, 10.0f, 370.0f, 220.0f }, { 20.3f, 10.6f, 369.1f, 219.7f }, { 40.0f, 30.0f, 2.0f, 150.0f } };

    for (const auto& [name, transform] : transforms)
    {
        for (const auto& frame : frames)
        {
            SCOPED_TRACE (std::string (name) + ", " + frame.toString().toStdString());
            CachedShapeFill cached;
            auto lines = frame;
            juce::RectangleList<float> list;
            list.addWithoutMerging (lines.removeFromTop (1.0f));
            list.addWithoutMerging (lines.removeFromBottom (1.0f));
            list.addWithoutMerging (lines.removeFromLeft (1.0f));
            list.addWithoutMerging (lines.removeFromRight (1.0f));

            for (const auto& clip : clips())
            {
                const auto expected = renderWithin (clip, transform, [&] (juce::Graphics& g)
                                                    { g.drawRect (frame, 1.0f); });

                for (int pass = 0; pass < 2; ++pass)
                {
                    const auto actual = render (clip, transform, [&] (juce::Graphics& g)
                                                { cached.fillRectangles (g, list); });
                    EXPECT_EQ (differingPixels (expected, actual), 0) << "pass " << pass;
                }

                EXPECT_TRUE (cached.lastFillReused());
            }
        }
    }
}

TEST (CachedShapeFill, DrawsAFittedImageAsDrawImageDoes)
{
    // An opaque picture at the device size of its area (copied pixel for pixel), and one that the
    // renderer resamples; drawn opaque and half transparent.
    juce::Image picture (juce::Image::RGB, 300, 200, true);
    {
        juce::Graphics g (picture);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3c5233), 0.0f, 0.0f, juce::Colour (0xffeae4d8), 300.0f, 120.0f, false));
        g.fillAll();
        g.setColour (juce::Colour (0xffff5a4a));
        g.fillEllipse (40.0f, 30.0f, 90.0f, 60.0f);
    }

    const struct
    {
        const char* name;
        juce::AffineTransform transform;
        juce::Rectangle<float> area;
    } cases[] = {
        { "scale 1", {}, { 12.0f, 9.0f, 300.0f, 200.0f } },
        { "scale 2", juce::AffineTransform::scale (2.0f), { 6.0f, 4.5f, 150.0f, 100.0f } },
        { "scale 1.5, resampled", juce::AffineTransform::scale (1.5f), { 6.0f, 4.0f, 200.0f, 133.0f } },
    };

    // The same picture kept as ARGB (opaque but for a translucent corner), and RGB and ARGB
    // destinations: copies between the formats the renderer copies row by row and the ones it blends.
    auto argbPicture = picture.convertedToFormat (juce::Image::ARGB);
    argbPicture.setPixelAt (0, 0, juce::Colour (0x80ff0000));

    for (const auto& c : cases)
    {
        for (const float alpha : { 1.0f, 0.5f })
        {
            for (const auto* source : { &picture, &argbPicture })
            {
                for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
                {
                    SCOPED_TRACE (std::string (c.name) + ", alpha " + std::to_string (alpha) + (source == &picture ? ", RGB picture" : ", ARGB picture")
                                  + (format == juce::Image::RGB ? " on RGB" : " on ARGB"));

                    for (const auto& clip : clips())
                    {
                        const auto draw = [&] (bool fitted)
                        {
                            return render (clip, c.transform, [&] (juce::Graphics& g)
                                           {
                                               g.setColour (juce::Colours::black.withAlpha (alpha));

                                               if (fitted)
                                                   vesk::drawImageFitted (g, *source, c.area);
                                               else
                                                   g.drawImage (*source, c.area, juce::RectanglePlacement::stretchToFit); },
                                           { juce::Colours::black, format });
                        };

                        EXPECT_EQ (differingPixels (draw (false), draw (true)), 0);
                    }
                }
            }
        }
    }
}
