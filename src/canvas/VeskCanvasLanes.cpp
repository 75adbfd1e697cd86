/*
 * Paints the lane view of the canvas by sampling the shown lane into 385 values, turning them into
 * a curve path and layering the drawing on top in a fixed order. The order is overlays, fill,
 * Delay modulation band, dashed ghosts, guide lines, the glowing curve, the pending brush line and
 * then the node handles. paintLaneBody drives the sequence, and buildLaneCurve fills the sample
 * buffer that the band, curve and handle painters read afterwards, so it must run first. Curve
 * stroke outlines are cached per slot in curveStrokes and rebuilt only when the path, width or
 * pixel scale changes. Node emphasis eases across repaints using the time kept in nodeAnimLastMs.
 */
#include "canvas/CanvasText.h"
#include "canvas/VeskCanvas.h"
#include "model/ParameterIds.h"

#include "lookandfeel/SkinPalette.h"

#include <cmath>

namespace vesk
{

namespace
{
// Sample indices run from 0 to 384, so the divisions by 384 elsewhere in this file map an index to
// a position from 0 to 1 inclusive. They only stay correct while this count is 385.
constexpr int numSamples = 385;

// A vertical step in the curve. mid is the fraction of the width where the vertical segment is
// drawn, and left and right bound the sample positions skipped around it. before and after are the
// lane values at the top and bottom of the step.
struct Jump
{
    float mid, left, right, before, after;
};

// Turns a path into the outline of its dashes, with dashes of length on and gaps of length off.
// Callers fill the result rather than stroke it.
juce::Path dashed (const juce::Path& path, float width, float on, float off)
{
    juce::Path out;
    const float dashes[] = { on, off };
    juce::PathStrokeType (width).createDashedStroke (out, path, dashes, 2);
    return out;
}

const juce::PathStrokeType curvedStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// Mitred joins and butt ends keep the corners of the quantised Speed stairs square.
const juce::PathStrokeType mitredStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

/** The plot's mappers: a lane value to its y, and a curve sample's index to its x. */
auto yMapper (juce::Rectangle<float> P)
{
    return [P] (float v)
    { return valueToScreenY (v, P); };
}

auto xMapper (juce::Rectangle<float> P)
{
    return [P] (int i)
    { return sampleToScreenX (i, P); };
}
} // namespace

// Returns the stroke outline for one of five cache slots, each used by paintLaneCurve with its own
// width. The outline is rebuilt only when the source path, the width or the physical pixel scale
// differs from what is cached, so unchanged repaints reuse it. The returned reference stays tied
// to that slot's cache entry.
const juce::Path& VeskCanvas::curveStrokeOutline (size_t slot, const juce::Path& curve, float width, float scale)
{
    auto& cached = curveStrokes[slot];

    if (cached.width != width || cached.scale != scale || cached.source != curve)
    {
        cached.source = curve;
        cached.width = width;
        cached.scale = scale;
        cached.outline.clear();
        // As Graphics::strokePath builds it for a context of this scale.
        curvedStroke (width).createStrokedPath (cached.outline, curve, {}, scale);
    }

    return cached.outline;
}

// Fills out with numSamples values for the shown lane, so out must hold at least that many floats.
// The Delay lane goes through renderLaneCurve and every other lane through renderLane.
void VeskCanvas::renderShownLane (float* out)
{
    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();

    if (lane == vesk::Lane::delay)
        lanes.renderLaneCurve (lane, out, numSamples, false, false);
    else
        lanes.renderLane (lane, out, numSamples, false);
}

void VeskCanvas::paintLaneBody (juce::Graphics& g, juce::Rectangle<float> P)
{
    const auto& cp = *canvasPalette;
    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    const bool drawn = lanes.isLaneDrawn (lane);

    // Frozen state overrides the drawn and undrawn colours.
    const auto lineColour = frozen ? cp[PaletteSlot::frozenLane] : cp[drawn ? PaletteSlot::drawnLane : PaletteSlot::undrawnLane];
    const auto glowColour = frozen ? cp[PaletteSlot::frozenGlow] : cp[PaletteSlot::laneGlow];
    const auto ink = cp[PaletteSlot::ink];
    const auto accent = cp[PaletteSlot::highlight];

    // The clip is narrowed to the plot so overlays and glow stay inside it, and the saved state
    // restores the clip on return.
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (P.toNearestInt());

    // Key and EQ overlays.
    if (! simpleView)
    {
        if (keyOverlayOn)
            paintKeyOverlay (g, cp, P);

        eqView.paintResponseOverlay (g, cp, P);
    }

    // The curve, the fill under it and the Delay lane's modulation band.
    float s[numSamples];
    // Taking the magnitude makes a negative LFO amount draw the same band as a positive one; a
    // depth of zero draws no band.
    const float modDepth = std::abs (rawValue (ParamId::modLfo1Dly, 0.0f));
    // This fills s, which the band, curve and node painters below read, so it must come before
    // them.
    const auto curve = buildLaneCurve (P, s);
    paintLaneFill (g, P, curve, lineColour);
    paintModulationBand (g, P, s, modDepth, glowColour);

    // Dashed curves: the morph target, the other side of a split Delay lane, a shape's preview.
    paintLaneGhosts (g, P, lineColour);

    // A gear count of zero means no stair overlay; it is non-zero only in the Speed view.
    const int gears = view == canvasViewSpeed ? speedGears() : 0;
    paintLaneGuides (g, P, gears, glowColour, ink);
    paintLaneCurve (g, P, curve, s, gears, lineColour, glowColour);
    paintPendingBrushLine (g, P, lineColour);
    paintNodeHandles (g, P, s, lineColour, glowColour, ink, accent);
}

// Builds the curve path from the sampled lane in s and may overwrite s's last entry. Outside
// follow mode, vertical jumps come from close node pairs in nodes mode or from cycle boundaries of
// generator shapes 2 and 3. Stepped shapes 4, 6 and 7 are drawn as stairs instead.
juce::Path VeskCanvas::buildLaneCurve (juce::Rectangle<float> P, float* s)
{
    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    const bool nodes = isLaneNodesMode();
    const bool following = isLaneFollowingStory();

    const auto yOf = yMapper (P);
    const auto xOf = xMapper (P);

    renderShownLane (s);

    // Jumps.
    Jump jumps[24];
    int numJumps = 0;
    const int shape = lanes.getLaneGeneratorShape (lane);
    const bool morphTarget = lanes.hasMorphTarget (lane);
    int cycles = 0;
    float depth = 0.0f;
    const bool generatorActive = lanes.getLaneGenerator (lane, cycles, depth);

    if (! following)
    {
        if (nodes)
        {
            const int n = lanes.getNodeCount (lane);
            float x0 = 0, y0 = 0, x1 = 0, y1 = 0;

            for (int i = 0; i + 1 < n && numJumps < 24; ++i)
            {
                // Nodes closer than 0.006 in x are treated as a vertical step. For example, nodes
                // at 0.500 and 0.504 differ by 0.004 and give a jump at mid 0.502 from y0 to y1.
                if (lanes.getNode (lane, i, x0, y0) && lanes.getNode (lane, i + 1, x1, y1) && x1 - x0 < 0.006f)
                    jumps[numJumps++] = { (x0 + x1) / 2.0f, x0, x1, y0, y1 };
            }
        }
        else if ((shape == 2 || shape == 3) && ! morphTarget && generatorActive && cycles >= 1)
        {
            const bool rampUp = shape == 2;

            // With 3 cycles, jumps fall at 1/3 and 2/3; starting k at 1 puts none at either edge.
            // Shape 2 steps from the upper depth value to the lower one at each boundary, and
            // shape 3 does the reverse.
            for (int k = 1; k < cycles && numJumps < 24; ++k)
            {
                const float x = (float) k / (float) cycles;
                const float upper = lanes.generatorDepthHandleY (lane, x, true);
                const float lower = lanes.generatorDepthHandleY (lane, x, false);
                jumps[numJumps++] = { x, x, x, rampUp ? upper : lower, rampUp ? lower : upper };
            }

            // The last sample is set to the depth handle value at x = 1, upper for shape 2 and
            // lower otherwise, so the curve ends on that value.
            s[numSamples - 1] = lanes.generatorDepthHandleY (lane, 1.0f, rampUp);
        }
    }

    // The curve path.
    juce::Path curve;
    const bool stepped = ! nodes && ! following && (shape == 4 || shape == 6 || shape == 7) && ! morphTarget;

    if (stepped)
    {
        // The last sample copies the one before it so the final stair does not step at the right
        // edge.
        s[numSamples - 1] = s[numSamples - 2];
        curve.startNewSubPath (xOf (0), yOf (s[0]));

        for (int i = 1; i < numSamples; ++i)
        {
            // Each step holds the previous value up to this sample's x, then moves vertically to
            // the new value.
            curve.lineTo (xOf (i), yOf (s[i - 1]));
            curve.lineTo (xOf (i), yOf (s[i]));
        }
    }
    else
    {
        // used makes each jump draw once, because mid <= t stays true for every later sample.
        bool used[24] {};
        curve.startNewSubPath (xOf (0), yOf (s[0]));

        for (int i = 1; i < numSamples; ++i)
        {
            const float t = (float) i / 384.0f;

            for (int j = 0; j < numJumps; ++j)
            {
                if (! used[j] && jumps[j].mid <= t)
                {
                    used[j] = true;
                    // mid is a fraction of the width, not a sample index, so the x is computed
                    // directly instead of through xOf.
                    const float jx = P.getX() + P.getWidth() * jumps[j].mid;
                    curve.lineTo (jx, yOf (jumps[j].before));
                    curve.lineTo (jx, yOf (jumps[j].after));
                }
            }

            bool inside = false;

            // Samples strictly between left and right are skipped so the sampled transition is not
            // drawn beside the vertical jump. Generator jumps have left equal to right, so they
            // skip nothing.
            for (int j = 0; j < numJumps; ++j)
                inside = inside || (t > jumps[j].left && t < jumps[j].right);

            if (! inside)
                curve.lineTo (xOf (i), yOf (s[i]));
        }
    }

    return curve;
}

void VeskCanvas::paintLaneFill (juce::Graphics& g, juce::Rectangle<float> P, const juce::Path& curve, juce::Colour lineColour)
{
    // The copy is closed along the plot's bottom edge, going from the curve's end to the bottom
    // right, then the bottom left, then back to its start.
    auto fill = curve;
    fill.lineTo (P.getRight(), P.getBottom());
    fill.lineTo (P.getX(), P.getBottom());
    fill.closeSubPath();
    g.setColour (lineColour.withAlpha (frozen ? 0.08f : 0.1f));
    laneFillShape.fillPath (g, fill);
}

// Draws only in the Delay view when the depth exceeds 0.001. The band spans 0.85 × depth above and
// below each sample in lane units. Its two edges are separate paths so the closing segments at the
// ends are not stroked.
void VeskCanvas::paintModulationBand (juce::Graphics& g, juce::Rectangle<float> P, const float* s, float modDepth, juce::Colour glowColour)
{
    const ShapesOnce shapes { g };

    const auto& cp = *canvasPalette;
    const auto yOf = yMapper (P);
    const auto xOf = xMapper (P);

    if (view != canvasViewDelay || modDepth <= 0.001f)
        return;

    const float d = 0.85f * modDepth;
    juce::Path band, upperEdge, lowerEdge;

    for (int i = 0; i < numSamples; ++i)
    {
        const juce::Point<float> p (xOf (i), yOf (s[i] + d));

        if (i == 0)
        {
            band.startNewSubPath (p);
            upperEdge.startNewSubPath (p);
        }
        else
        {
            band.lineTo (p);
            upperEdge.lineTo (p);
        }
    }

    for (int i = numSamples - 1; i >= 0; --i)
    {
        const juce::Point<float> p (xOf (i), yOf (s[i] - d));
        band.lineTo (p);

        if (i == numSamples - 1)
            lowerEdge.startNewSubPath (p);
        else
            lowerEdge.lineTo (p);
    }

    band.closeSubPath();
    // The sine maps animationPhase to a pulse between 0 and 1, giving an alpha of 0.07 to 0.17 on
    // dark palettes and 0.10 to 0.22 on light ones. The edges use 0.1 more, capped at 1.
    const float a = (std::sin (animationPhase) * 0.5f + 0.5f) * (cp.isDark ? 0.1f : 0.12f) + (cp.isDark ? 0.07f : 0.1f);
    g.setColour (glowColour.withAlpha (a));
    shapes.fillPath (band);
    g.setColour (glowColour.withAlpha (juce::jmin (1.0f, a + 0.1f)));
    shapes.strokePath (upperEdge, curvedStroke (1.0f));
    shapes.strokePath (lowerEdge, curvedStroke (1.0f));
}

// Draws up to three dashed overlays on the same mappers: the morph target curve with its
// percentage, the unedited side of a split Delay lane, and a shape preview with its optional
// label.
void VeskCanvas::paintLaneGhosts (juce::Graphics& g, juce::Rectangle<float> P, juce::Colour lineColour)
{
    const ShapesOnce shapes { g };

    const auto& cp = *canvasPalette;
    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    const bool following = isLaneFollowingStory();

    const auto yOf = yMapper (P);
    const auto xOf = xMapper (P);

    const auto pathOf = [&] (const float* values)
    {
        juce::Path p;
        p.startNewSubPath (xOf (0), yOf (values[0]));

        for (int i = 1; i < numSamples; ++i)
            p.lineTo (xOf (i), yOf (values[i]));

        return p;
    };

    const auto smallFont = canvasFont (9.0f);

    // Morph target ghost.
    if (! following && lanes.morphTargetDiffers (lane))
    {
        float target[numSamples];
        lanes.renderMorphTargetCurve (lane, target);
        g.setColour (lineColour.withAlpha (cp.isDark ? 0.55f : 0.65f));
        shapes.fillPath (dashed (pathOf (target), 1.4f, 5.0f, 4.0f));
        g.setColour (lineColour.withAlpha (0.9f));
        const auto text = "MORPH " + juce::String (juce::roundToInt (laneMorphAmount() * 100.0f)) + "%";
        // The label sits 13 px above the target's value at the right edge, but never higher than 2
        // px below the plot top.
        drawCanvasText (g, text, smallFont, { P.getRight() - 72.0f, juce::jmax (P.getY() + 2.0f, yOf (target[numSamples - 1]) - 13.0f), 68.0f, 12.0f }, juce::Justification::centredRight);
    }

    // The other side of a split Delay lane.
    if (view == canvasViewDelay && lanes.isDelaySplit())
    {
        const int side = lanes.getDelayEditSide();
        float other[numSamples];
        // 1 - side selects the other side when side is 0 or 1. The label reads L when side 1 is
        // being edited and R otherwise.
        lanes.renderDelaySide (1 - side, other, numSamples, false);
        g.setColour (lineColour.withAlpha (cp.isDark ? 0.45f : 0.55f));
        shapes.fillPath (dashed (pathOf (other), 1.4f, 5.0f, 4.0f));
        g.setColour (lineColour.withAlpha (0.9f));
        drawCanvasText (g, side == 1 ? "L" : "R", smallFont, { P.getRight() - 26.0f, yOf (other[numSamples - 1]) - 13.0f, 22.0f, 12.0f }, juce::Justification::centredRight);
    }

    // Shape preview.
    if (previewVisible && previewLane == lane)
    {
        float preview[numSamples];

        for (int i = 0; i < numSamples; ++i)
        {
            // Resamples the 128 preview entries onto 385 samples by linear interpolation. For
            // example, i = 192 gives u = 63.5, which lands halfway between entries 63 and 64. j1
            // is capped at 127, so the last sample uses entry 127 alone, and each result is
            // clamped to the range 0 to 1.
            const float u = (float) i / 384.0f * 127.0f;
            const int j = juce::jlimit (0, 127, (int) u);
            const int j1 = juce::jmin (j + 1, 127);
            preview[i] = juce::jlimit (0.0f, 1.0f, previewValues[j] + (previewValues[j1] - previewValues[j]) * (u - (float) j));
        }

        g.setColour (lineColour);
        shapes.fillPath (dashed (pathOf (preview), 2.0f, 2.0f, 3.0f));

        if (previewLabel.isNotEmpty())
            drawCanvasText (g, "PREVIEW  " + previewLabel, canvasFont (9.0f, true), { P.getRight() - 184.0f, P.getY() + 4.0f, 180.0f, 12.0f }, juce::Justification::centredRight);
    }
}

// The Speed view gets a 1 px rule per gear when gears is non-zero, plus dashed lines at 0.75 and
// 0.5. Pan, Lr and Width get a single dashed centre line at 0.5, and other views get no guides.
void VeskCanvas::paintLaneGuides (juce::Graphics& g, juce::Rectangle<float> P, int gears, juce::Colour glowColour, juce::Colour ink)
{
    const ShapesOnce shapes { g };

    const auto yOf = yMapper (P);

    const auto dashedLine = [&] (float value, juce::Colour colour)
    {
        juce::Path line;
        const float y = yOf (value);
        line.startNewSubPath (P.getX(), y);
        line.lineTo (P.getRight(), y);
        g.setColour (colour);
        shapes.fillPath (dashed (line, 1.0f, 4.0f, 4.0f));
    };

    if (view == canvasViewSpeed)
    {
        if (gears != 0)
        {
            g.setColour (ink.withAlpha (0.22f));

            for (float v : speedGearValues (gears))
                shapes.fillRect (P.getX(), std::floor (yOf (v)) - 0.5f, P.getWidth(), 1.0f);
        }

        dashedLine (0.75f, glowColour.withAlpha (0.6f));
        dashedLine (0.5f, glowColour.withAlpha (0.32f));
    }
    else if (view == canvasViewPan || view == canvasViewLr || view == canvasViewWidth)
    {
        dashedLine (0.5f, glowColour.withAlpha (0.55f));
    }
}

// The glow is three widening strokes filled at low alpha from cache slots 0 to 2, with the
// physical pixel scale passed so each outline matches the display. With gears, the raw curve is
// drawn faintly and the quantised stairs are stroked on top without caching. Otherwise slots 3 and
// 4 draw the line and its bright core.
void VeskCanvas::paintLaneCurve (juce::Graphics& g, juce::Rectangle<float> P, const juce::Path& curve, const float* s, int gears, juce::Colour lineColour, juce::Colour glowColour)
{
    const ShapesOnce shapes { g };

    const auto yOf = yMapper (P);
    const auto xOf = xMapper (P);

    // Glow.
    const float strokeScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    g.setColour (glowColour.withAlpha (0.05f));
    curveFills[0].fillPath (g, curveStrokeOutline (0, curve, 10.0f, strokeScale));
    g.setColour (glowColour.withAlpha (0.09f));
    curveFills[1].fillPath (g, curveStrokeOutline (1, curve, 6.5f, strokeScale));
    g.setColour (glowColour.withAlpha (0.15f));
    curveFills[2].fillPath (g, curveStrokeOutline (2, curve, 3.6f, strokeScale));

    if (gears != 0)
    {
        // The Speed lane quantised to its gears.
        juce::Path stairs;
        // Samples are clamped to 0..1 before snapping, so out-of-range values still map to a gear.
        float previous = snapToSpeedGear (juce::jlimit (0.0f, 1.0f, s[0]), gears);
        stairs.startNewSubPath (xOf (0), yOf (previous));

        for (int i = 1; i < numSamples; ++i)
        {
            const float q = snapToSpeedGear (juce::jlimit (0.0f, 1.0f, s[i]), gears);
            // The stair runs horizontally at the previous gear, then vertically only when the gear
            // changes, which avoids zero-length segments.
            stairs.lineTo (xOf (i), yOf (previous));

            if (q != previous)
                stairs.lineTo (xOf (i), yOf (q));

            previous = q;
        }

        g.setColour (lineColour.withAlpha (0.28f));
        shapes.strokePath (curve, curvedStroke (1.0f));
        g.setColour (lineColour);
        shapes.strokePath (stairs, mitredStroke (frozen ? 2.0f : 1.5f));
        g.setColour (lineColour.brighter (0.4f).withAlpha (0.85f));
        shapes.strokePath (stairs, mitredStroke (frozen ? 1.1f : 0.8f));
    }
    else
    {
        // Curve line.
        g.setColour (lineColour);
        curveFills[3].fillPath (g, curveStrokeOutline (3, curve, frozen ? 2.0f : 1.5f, strokeScale));
        g.setColour (lineColour.brighter (0.4f).withAlpha (0.85f));
        curveFills[4].fillPath (g, curveStrokeOutline (4, curve, frozen ? 1.1f : 0.8f, strokeScale));
    }
}

// Shown only in brush line mode once a first brush point exists (brushLastIndex >= 0). It draws a
// dashed segment from the previous brush point to the pending end, with a dot at each end, and
// maps x from table indices.
void VeskCanvas::paintPendingBrushLine (juce::Graphics& g, juce::Rectangle<float> P, juce::Colour lineColour)
{
    const ShapesOnce shapes { g };

    const auto yOf = yMapper (P);

    if (! brushLineMode || brushLastIndex < 0)
        return;

    const juce::Point<float> a (tableIndexToScreenX (brushPrevX, P), yOf (brushPrevValue));
    const juce::Point<float> b (tableIndexToScreenX (brushLineEndX, P), yOf (brushLineEndValue));
    juce::Path line;
    line.startNewSubPath (a);
    line.lineTo (b);
    g.setColour (lineColour.withAlpha (0.9f));
    shapes.fillPath (dashed (line, 1.4f, 5.0f, 4.0f));
    shapes.fillEllipse (a.x - 2.5f, a.y - 2.5f, 5.0f, 5.0f);
    shapes.fillEllipse (b.x - 2.5f, b.y - 2.5f, 5.0f, 5.0f);
}

// Draws only in nodes mode, outside follow mode and with at least two nodes. It draws a diamond
// per segment, a highlight on the hovered segment, node circles whose emphasis eases in and out,
// and tangent handles for the selected node.
void VeskCanvas::paintNodeHandles (juce::Graphics& g, juce::Rectangle<float> P, const float* s, juce::Colour lineColour, juce::Colour glowColour, juce::Colour ink, juce::Colour accent)
{
    const ShapesOnce shapes { g };

    const auto& cp = *canvasPalette;
    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    const bool nodes = isLaneNodesMode();
    const bool following = isLaneFollowingStory();

    const auto yOf = yMapper (P);
    const auto xOf = xMapper (P);

    const int n = lanes.getNodeCount (lane);

    if (! nodes || following || n < 2)
        return;

    for (int i = 0; i + 1 < n; ++i)
    {
        const auto c = segmentHandlePosition (i);
        const bool dragged = i == dragSegment;
        const float half = dragged ? 4.2f : 3.2f;

        if (dragged)
        {
            g.setColour (glowColour.withAlpha (0.3f));
            shapes.fillEllipse (c.x - 7.2f, c.y - 7.2f, 14.4f, 14.4f);
        }

        juce::Path diamond;
        // Two triangles sharing the vertical axis make up the filled diamond; the outline below
        // traces the same four points.
        diamond.addTriangle (c.x, c.y - half, c.x + half, c.y, c.x, c.y + half);
        diamond.addTriangle (c.x, c.y - half, c.x - half, c.y, c.x, c.y + half);
        g.setColour (dragged ? ink.withAlpha (0.95f) : lineColour.withAlpha (0.5f));
        shapes.fillPath (diamond);

        juce::Path outline;
        outline.startNewSubPath (c.x, c.y - half);
        outline.lineTo (c.x + half, c.y);
        outline.lineTo (c.x, c.y + half);
        outline.lineTo (c.x - half, c.y);
        outline.closeSubPath();
        g.setColour (dragged ? ink.withAlpha (0.9f) : lineColour.withAlpha (0.35f));
        shapes.strokePath (outline, juce::PathStrokeType (0.8f, juce::PathStrokeType::mitered));
    }

    const int h = hoveredSegment;
    float hx0 = 0, hy0 = 0, hx1 = 0, hy1 = 0;

    // The hovered segment is highlighted only while no node is hovered or dragged, by tracing the
    // samples whose position lies between the two nodes' x values.
    if (h >= 0 && hoveredNode < 0 && dragNode < 0 && h < n - 1 && lanes.getNode (lane, h, hx0, hy0) && lanes.getNode (lane, h + 1, hx1, hy1))
    {
        juce::Path highlight;
        bool started = false;

        for (int i = 0; i < numSamples; ++i)
        {
            const float t = (float) i / 384.0f;

            if (t < hx0 || t > hx1)
                continue;

            if (! started)
                highlight.startNewSubPath (xOf (i), yOf (s[i]));
            else
                highlight.lineTo (xOf (i), yOf (s[i]));

            started = true;
        }

        g.setColour (juce::Colours::white.withAlpha (0.3f));
        shapes.strokePath (highlight, curvedStroke (2.8f));
    }

    const juce::uint32 t = now();
    // Capping dt at 100 ms limits the step after a long pause. The blend factor follows a 55 ms
    // time constant, so a 16 ms frame gives k ≈ 0.25 and the cap gives k ≈ 0.84.
    const float dt = (float) juce::jmin (t - nodeAnimLastMs, (juce::uint32) 100);
    nodeAnimLastMs = t;
    const float k = 1.0f - std::exp (-dt / 55.0f);
    const auto background = cp[PaletteSlot::background];

    for (int i = 0; i < n; ++i)
    {
        float x = 0, y = 0;

        if (! lanes.getNode (lane, i, x, y))
            continue;

        const auto c = nodeToScreen (x, y);
        const bool hot = i == dragNode || i == hoveredNode;
        // The index is clamped to 23, so nodes from 23 onwards share one emphasis value.
        auto& e = nodeEmphasis[juce::jmin (i, 23)];
        e += ((hot ? 1.0f : 0.0f) - e) * k;

        const auto circle = [&] (float r)
        { return juce::Rectangle<float> (c.x - r, c.y - r, 2.0f * r, 2.0f * r); };

        // Radii grow with emphasis: at e = 0 the glow, ring and core radii are 6.5, 4.6 and 3.1,
        // and at e = 1 they are 8, 5.2 and 3.7.
        g.setColour (glowColour.withAlpha (0.16f * e + 0.16f));
        shapes.fillEllipse (circle (1.5f * e + 6.5f));
        g.setColour (background);
        shapes.fillEllipse (circle (0.6f * e + 4.6f));
        const float r = 0.6f * e + 3.1f;
        g.setColour (hot ? ink : lineColour);
        shapes.fillEllipse (circle (r));
        g.setColour (juce::Colours::white.withAlpha (0.2f * e + 0.3f));
        // A small white spot offset up and to the left of the core, scaled with its radius.
        shapes.fillEllipse (c.x - 0.5f * r - 0.7f, c.y - 0.5f * r - 0.7f, 0.72f * r, 0.72f * r);
        g.setColour ((hot ? ink : lineColour).withAlpha (0.4f * e + 0.5f));
        shapes.drawEllipse (circle (0.6f * e + 4.6f), 0.2f * e + 1.0f);

        // The selection ring shows only when the selection was made in the current view.
        if (i == selectedNode && selectedNodeView == view)
        {
            g.setColour (accent.withAlpha (0.9f));
            shapes.drawEllipse (circle (9.0f), 1.4f);
        }
    }

    const int sel = selectedNode;
    float sx = 0, sy = 0, in = 0, out = 0;

    if (sel >= 0 && selectedNodeView == view && sel < n && lanes.getNode (lane, sel, sx, sy))
    {
        // The return value tells whether the tangents are automatic, and automatic handles are
        // drawn fainter.
        const bool automatic = lanes.getNodeTangents (lane, sel, in, out);
        const auto centre = nodeToScreen (sx, sy);

        for (int outSide = 0; outSide < 2; ++outSide)
        {
            // The first node has no in handle and the last node has no out handle.
            if ((outSide == 0 && sel == 0) || (outSide == 1 && sel == n - 1))
                continue;

            const auto hp = tangentHandlePosition (outSide == 1);
            const bool dragging = dragMode == (outSide == 1 ? dragModeOutHandle : dragModeInHandle);
            g.setColour (accent.withAlpha (automatic ? 0.45f : 0.75f));
            shapes.drawLine ({ centre, hp }, dragging ? 1.7f : 1.1f);
            const juce::Rectangle<float> dot (hp.x - 3.3f, hp.y - 3.3f, 6.6f, 6.6f);
            g.setColour (background);
            shapes.fillEllipse (dot);
            g.setColour (accent.withAlpha (dragging ? 1.0f : automatic ? 0.7f
                                                                       : 0.9f));
            shapes.drawEllipse (dot, dragging ? 1.5f : 1.1f);
        }
    }
}

} // namespace vesk
