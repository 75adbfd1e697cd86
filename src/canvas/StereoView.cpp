/*
 * Paints the stereo view (goniometer, correlation meter, spread and width strips, and six choice
 * rows) plus a smaller goniometer overlay for the plot, all fed by canvas.scopeFeed. While
 * painting it records viewBounds, the track rectangles, rowBounds and choiceCounts. The mouse
 * handlers hit-test only those, so they act on the last paint's layout. A strip press opens a
 * ParameterDrag that mouseDrag moves and mouseUp closes, while a choice press writes once. The
 * handlers return whether they took the event and act only while the canvas shows the stereo view,
 * except that mouseUp also closes a drag left open after the view changes.
 */
#include "canvas/StereoView.h"

#include "canvas/CanvasText.h"
#include "canvas/EqStereoGeometry.h"
#include "canvas/SegmentedSelector.h"
#include "canvas/VeskCanvas.h"
#include "model/ParameterIds.h"

#include "lookandfeel/SkinPalette.h"

#include <cmath>

namespace vesk
{

namespace
{

struct StereoChoice
{
    const char* label;
    ParamId parameterId;
};

// Indices 0..2 are drawn under WIDTH CHARACTER and 3..5 under MONO SAFETY; the index is also the
// slot in rowBounds and choiceCounts.
constexpr StereoChoice stereoChoices[6] = {
    { "Stereoize", ParamId::stereomode }, { "Morph", ParamId::stereomorph },   { "Shuffler", ParamId::shuffler },
    { "Mono Maker", ParamId::monofreq },  { "Mono Guard", ParamId::monoguard }, { "Transient", ParamId::transwidth },
};

// Multiplies red, green and blue by factor and keeps alpha.
juce::Colour scaledRgb (juce::Colour c, float factor)
{
    return juce::Colour::fromFloatRGBA (c.getFloatRed() * factor, c.getFloatGreen() * factor, c.getFloatBlue() * factor, c.getFloatAlpha());
}

/** The goniometer's circle, diagonals and centre line. */
void paintGoniometerGuides (juce::Graphics& g, const SkinPalette& mp, juce::Point<float> centre, float r, int circleAlpha, int diagonalAlpha)
{
    const ShapesOnce shapes { g };

    // r times cos 45 degrees, so each diagonal ends on the circle.
    const float d = 0.7071f * r;
    g.setColour (mp.withAlphaByte (PaletteSlot::guide, circleAlpha));
    shapes.drawEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r, 1.0f);
    g.setColour (mp.withAlphaByte (PaletteSlot::guide, diagonalAlpha));
    shapes.drawLine (centre.x - d, centre.y - d, centre.x + d, centre.y + d, 1.0f);
    shapes.drawLine (centre.x - d, centre.y + d, centre.x + d, centre.y - d, 1.0f);
    g.setColour (mp.withAlphaByte (PaletteSlot::guideStrong, 102));
    shapes.drawLine (centre.x, centre.y - r, centre.x, centre.y + r, 1.0f);
}

// Positive or zero correlation uses the signal colour; negative uses the warning colour.
PaletteSlot correlationSlot (float correlation)
{
    return correlation >= 0.0f ? PaletteSlot::signal : PaletteSlot::warning;
}
} // namespace

StereoView::StereoView (VeskCanvas& c)
    : canvas (c)
{
}

//==============================================================================
// Stereo image view

void StereoView::paint (juce::Graphics& g)
{
    // The canvas palette colours the view's background and meters, while the main palette colours
    // the square and its guides.
    const auto& cp = *canvas.canvasPalette;
    const auto& mp = canvas.main();
    const auto area = layoutCanvasFrame (canvas.getLocalBounds().toFloat(), canvas.view, canvas.simpleView).plot;
    const auto l = layoutStereoImageView (area);

    // Recorded for mouseDown, which claims every press inside the view.
    viewBounds = area;
    squareBounds = l.square;

    g.setColour (cp[PaletteSlot::background]);
    g.fillRect (area);

    // Left column: the stereo field.
    g.setColour (cp.withAlphaByte (PaletteSlot::highlight, 217));
    drawCanvasText (g, "STEREO FIELD", canvasFont (12.0f, true, 0.18f), l.title, juce::Justification::topLeft);

    const auto sq = l.square;
    const float S = sq.getWidth();

    // The whole left column (square, dots and meter) is skipped when the layout gives the square
    // no size.
    if (S > 0.0f)
    {
        g.setColour (scaledRgb (mp[PaletteSlot::background], 0.8f));
        g.fillRoundedRectangle (sq, 8.0f);
        g.setColour (mp.withAlphaByte (PaletteSlot::guideStrong, 140));
        g.drawRoundedRectangle (sq, 8.0f, 1.0f);

        const auto centre = sq.getCentre();
        // The circle spans 0.88 of the square.
        const float r = 0.44f * S;
        paintGoniometerGuides (g, mp, centre, r, 102, 51);

        g.setColour (mp.withAlphaByte (PaletteSlot::ink, 76));
        const auto font9 = canvasFont (9.0f);
        drawCanvasText (g, "L", font9, { l.inner.getX() + 4.0f, sq.getY() + 3.0f, 12.0f, 10.0f }, juce::Justification::centredLeft, false);
        drawCanvasText (g, "R", font9, { l.inner.getX() + S - 16.0f, sq.getY() + 3.0f, 12.0f, 10.0f }, juce::Justification::centredRight, false);

        g.setColour (cp.withAlphaByte (PaletteSlot::undrawnLane, 140));

        // At most 512 scope points are drawn, and a negative count draws none.
        for (int i = 0; i < juce::jlimit (0, 512, canvas.scopeFeed.count); ++i)
        {
            // Screen y grows downward, so the offset's y is subtracted.
            const auto o = goniometerOffset (canvas.scopeFeed.left[i], canvas.scopeFeed.right[i], canvas.scopeFeed.level, r);
            g.fillRect (centre.x + o.x - 0.7f, centre.y - o.y - 0.7f, 1.4f, 1.4f);
        }

        // Correlation meter beside the square.
        const auto meter = l.meter;
        const float mid = sq.getY() + S / 2.0f;
        // Correlation -1..1 maps to the square's bottom..top; 0.5 gives 0.75, placing pos a
        // quarter of the way down.
        const float pos = sq.getY() + S - juce::jlimit (0.0f, 1.0f, (canvas.scopeFeed.correlation + 1.0f) / 2.0f) * S;
        g.setColour (cp.withAlphaByte (PaletteSlot::meterTrack, 217));
        g.fillRoundedRectangle (meter, 4.0f);
        g.setColour (cp.withAlphaByte (correlationSlot (canvas.scopeFeed.correlation), 230));
        // The coloured bar runs from the centre line to pos, upward for positive correlation and
        // downward for negative.
        g.fillRect (meter.getX(), juce::jmin (mid, pos), meter.getWidth(), std::abs (pos - mid));
        g.setColour (cp.withAlphaByte (PaletteSlot::ink, 115));
        // A centre tick at zero correlation, wider than the meter.
        g.fillRect (meter.getX() - 1.0f, mid - 0.5f, 18.0f, 1.0f);
        g.setColour (cp[PaletteSlot::ink]);
        g.fillRect (meter.getX() - 1.5f, pos - 1.0f, 19.0f, 2.0f);
    }

    // The label row is drawn only when the layout gives it height.
    if (l.labelRow.getHeight() > 0.0f)
    {
        const float half = l.labelRow.getWidth() / 2.0f;
        g.setColour (cp.withAlphaByte (PaletteSlot::ink, 115));
        drawCanvasText (g, "CORRELATION", canvasFont (11.0f), l.labelRow.withWidth (half), juce::Justification::centredLeft);
        g.setColour (cp[correlationSlot (canvas.scopeFeed.correlation)]);
        drawCanvasText (g, correlationText (canvas.scopeFeed.correlation), canvasFont (12.0f, true), l.labelRow.withTrimmedLeft (half),
                        juce::Justification::centredRight);
    }

    // Right column: width character and mono safety.
    const auto title = [&] (juce::Rectangle<float> row, const char* text)
    {
        g.setColour (cp.withAlphaByte (PaletteSlot::highlight, 217));
        drawCanvasText (g, text, canvasFont (12.0f, true, 0.2f), row, juce::Justification::centredLeft);
    };

    // Rows run: 0 title, 1 spread, 2 width, 3..5 choices 0..2, 6 title, 7..9 choices 3..5.
    title (l.rows[0], "WIDTH CHARACTER");
    paintStrip (g, l.rows[1], "SPREAD", ParamId::spread, spreadTrackBounds);
    paintStrip (g, l.rows[2], "WIDTH", ParamId::width, widthTrackBounds);

    for (int i = 0; i < 3; ++i)
        paintChoiceRow (g, l.rows[(size_t) (3 + i)], stereoChoices[i].label, stereoChoices[i].parameterId, i);

    title (l.rows[6], "MONO SAFETY");

    // Choices 3..5 skip row 6, which holds the second title, so they land on rows 7..9.
    for (int i = 3; i < 6; ++i)
        paintChoiceRow (g, l.rows[(size_t) (4 + i)], stereoChoices[i].label, stereoChoices[i].parameterId, i);
}

void StereoView::paintStrip (juce::Graphics& g, juce::Rectangle<float> row, const char* label, ParamId parameterId,
                             juce::Rectangle<float>& trackOut)
{
    const auto& cp = *canvas.canvasPalette;
    const auto s = layoutStereoStrip (row);
    // Stored for mouseDown every paint, even when the parameter is missing.
    trackOut = s.track;

    const auto font = canvasFont (11.0f);
    g.setColour (cp.withAlphaByte (PaletteSlot::ink, 230));
    drawCanvasText (g, label, canvasFont (11.0f, false, 0.1f), s.label, juce::Justification::centredLeft);

    auto* p = canvas.parameter (parameterId);
    // Uses the normalised value, clamped to 0..1; a missing parameter draws as 0.
    const float v = p != nullptr ? juce::jlimit (0.0f, 1.0f, p->getValue()) : 0.0f;
    const auto& t = s.track;
    const float cy = t.getCentreY();

    g.setColour (cp.withAlphaByte (PaletteSlot::ink, 56));
    g.fillRoundedRectangle (t.getX(), cy - 1.5f, t.getWidth(), 3.0f, 1.5f);
    g.setColour (cp[PaletteSlot::ink]);
    // The fill is at least 3 wide so its rounded end stays visible at 0.
    g.fillRoundedRectangle (t.getX(), cy - 1.5f, juce::jmax (t.getWidth() * v, 3.0f), 3.0f, 1.5f);

    // A 7 x 11 thumb centred on the value, clamped to the track ends.
    const juce::Rectangle<float> thumb (juce::jlimit (t.getX(), t.getRight(), t.getX() + t.getWidth() * v) - 3.5f, cy - 5.5f, 7.0f, 11.0f);
    g.fillRoundedRectangle (thumb, 2.0f);
    g.setColour (cp.withAlphaByte (PaletteSlot::inkOnLight, 128));
    g.drawRoundedRectangle (thumb, 2.0f, 1.0f);

    g.setColour (cp.withAlphaByte (PaletteSlot::ink, 217));
    drawCanvasText (g, p != nullptr ? p->getCurrentValueAsText() : juce::String(), font, s.value, juce::Justification::centredRight);
}

void StereoView::paintChoiceRow (juce::Graphics& g, juce::Rectangle<float> row, const char* label, ParamId parameterId, int index)
{
    const auto& cp = *canvas.canvasPalette;
    const auto selector = stereoChoiceSelector (row);
    // The selector rectangle is recorded even when the parameter is missing, so mouseDown still
    // takes presses on it.
    rowBounds[(size_t) index] = selector;

    g.setColour (cp.withAlphaByte (PaletteSlot::ink, 230));
    // The label gets what the selector leaves of the row, less a 4-unit gap, and never a negative
    // width.
    drawCanvasText (g, label, canvasFont (11.0f, false, 0.1f), { row.getX() + 2.0f, row.getY(), juce::jmax (row.getWidth() - selector.getWidth() - 4.0f, 0.0f), row.getHeight() },
                    juce::Justification::centredLeft);

    juce::StringArray labels;
    int selected = 0;

    if (auto* p = canvas.parameter (parameterId))
    {
        labels = p->getAllValueStrings();

        // With no value strings it numbers the steps, at least one label.
        if (labels.isEmpty())
            for (int i = 0; i < juce::jmax (1, p->getNumSteps()); ++i)
                labels.add (juce::String (i));

        // Remembered so hit-testing and a repaint without the parameter keep the same segment
        // count.
        choiceCounts[(size_t) index] = labels.size();
        // The plain value rounded to a choice index.
        selected = juce::roundToInt (p->convertFrom0to1 (p->getValue()));
    }
    else
    {
        // Without a parameter it draws the last remembered count of numbered segments; with none
        // remembered there are no labels and the selector draws nothing.
        for (int i = 0; i < choiceCounts[(size_t) index]; ++i)
            labels.add (juce::String (i));
    }

    // Choice 3 (Mono Maker) uses a smaller font.
    paintSegmentedSelector (g, cp, selector, labels, selected, false, index == 3 ? 10.0f : 11.0f);
}

//==============================================================================
bool StereoView::mouseDown (const juce::MouseEvent& e)
{
    // Outside the stereo view the press is left for the caller.
    if (canvas.view != canvasViewStereo)
        return false;

    // Closes any drag still open before a new press.
    endGesture();
    const auto p = e.position;

    const struct
    {
        juce::Rectangle<float> track;
        ParamId parameterId;
    } strips[] = { { spreadTrackBounds, ParamId::spread }, { widthTrackBounds, ParamId::width } };

    for (const auto& strip : strips)
    {
        // stripGrabs decides whether the press lands on a strip's recorded track.
        if (! stripGrabs (strip.track, p))
            continue;

        if (auto* param = canvas.parameter (strip.parameterId))
        {
            // Opens the drag over the track and sets the value at the press position at once.
            drag.begin (param, strip.track);
            drag.setAlongRegion (p.x);
            canvas.repaint();
        }

        // The press is taken even when the parameter is missing, so it does not fall through.
        return true;
    }

    for (int i = 0; i < 6; ++i)
    {
        const auto selector = rowBounds[(size_t) i];

        if (! selector.contains (p))
            continue;

        if (auto* param = canvas.parameter (stereoChoices[i].parameterId))
        {
            // The segment comes from the count recorded at paint, not from the parameter's current
            // strings.
            const int index = choiceIndexAt (selector, choiceCounts[(size_t) i], p.x);
            ParameterGesture::setPlainOnce (param, (float) index);
            canvas.repaint();
        }

        return true;
    }

    // Presses elsewhere in the view are still taken, so only presses outside it fall through.
    return viewBounds.contains (p);
}

bool StereoView::mouseDrag (const juce::MouseEvent& e)
{
    if (canvas.view != canvasViewStereo)
        return false;

    // Without an open drag the view still claims the drag while it shows.
    if (drag.gesture.isOpen())
    {
        drag.setAlongRegion (e.position.x);
        canvas.repaint();
    }

    return true;
}

void StereoView::endGesture()
{
    drag.end();
}

bool StereoView::mouseUp (const juce::MouseEvent&)
{
    // Handled when the view shows or a drag is open, so a drag that outlives a view switch still
    // ends its gesture.
    if (canvas.view != canvasViewStereo && ! drag.gesture.isOpen())
        return false;

    endGesture();
    // Clears the canvas's drag mode along with the gesture.
    canvas.dragMode = dragModeNone;
    return true;
}

//==============================================================================
// Scope overlay

void StereoView::paintScopeOverlay (juce::Graphics& g, juce::Rectangle<float> plot)
{
    // The overlay draws through ShapesOnce, as the goniometer guides do.
    const ShapesOnce shapes { g };

    const auto& mp = canvas.main();
    const auto l = layoutScopeOverlay (plot);
    const float s = l.size;

    // A darkened background at alpha 204, so the plot shows faintly through the panel.
    g.setColour (scaledRgb (mp[PaletteSlot::background], 20.0f / 29.0f).withAlpha ((juce::uint8) 204));
    shapes.fillRoundedRectangle (l.panel, 8.0f);
    g.setColour (mp.withAlphaByte (PaletteSlot::guideStrong, 166));
    shapes.drawRoundedRectangle (l.panel, 8.0f, 1.0f);

    const auto font = canvasFont (8.5f, true);
    g.setColour (mp.withAlphaByte (PaletteSlot::ink, 140));
    drawCanvasText (g, "STEREO", font, l.title, juce::Justification::centredLeft);
    g.setColour (mp[correlationSlot (canvas.scopeFeed.correlation)]);
    drawCanvasText (g, correlationText (canvas.scopeFeed.correlation), font, l.title, juce::Justification::centredRight);

    const auto centre = l.square.getCentre();
    // The overlay circle spans 0.92 of its square.
    const float r = 0.46f * s;
    paintGoniometerGuides (g, mp, centre, r, 115, 56);

    g.setColour (mp.withAlphaByte (PaletteSlot::undrawnLane, 140));

    // The same 512-point cap and inverted y as the view's goniometer.
    for (int i = 0; i < juce::jlimit (0, 512, canvas.scopeFeed.count); ++i)
    {
        const auto o = goniometerOffset (canvas.scopeFeed.left[i], canvas.scopeFeed.right[i], canvas.scopeFeed.level, r);
        shapes.fillRect (centre.x + o.x - 0.6f, centre.y - o.y - 0.6f, 1.2f, 1.2f);
    }

    const auto bar = l.bar;

    // No correlation bar when the layout gives it no height; the rest of the overlay is already
    // drawn.
    if (bar.getHeight() <= 0.0f)
        return;

    // Correlation -1..1 maps left to right; -0.5 lands at a quarter of the bar's width.
    const float pos = bar.getX() + bar.getWidth() * juce::jlimit (0.0f, 1.0f, (canvas.scopeFeed.correlation + 1.0f) / 2.0f);
    const float cx = bar.getCentreX();
    g.setColour (mp.withAlphaByte (PaletteSlot::meterTrack, 217));
    shapes.fillRoundedRectangle (bar, 2.0f);
    g.setColour (mp.withAlphaByte (correlationSlot (canvas.scopeFeed.correlation), 230));
    // The fill runs from the bar's centre to pos, in whichever direction the sign sends it.
    shapes.fillRect (juce::jmin (cx, pos), bar.getY(), std::abs (pos - cx), bar.getHeight());
    g.setColour (mp.withAlphaByte (PaletteSlot::ink, 115));
    // The centre tick and the value pointer overhang the bar vertically so both stay visible over
    // the fill.
    shapes.fillRect (cx - 0.5f, bar.getY() - 1.0f, 1.0f, bar.getHeight() + 2.0f);
    g.setColour (mp[PaletteSlot::ink]);
    shapes.fillRect (pos - 1.0f, bar.getY() - 1.5f, 2.0f, bar.getHeight() + 3.0f);
}

} // namespace vesk
