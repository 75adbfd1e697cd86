/*
 * Paints the whole canvas, back to front, from a cached background image through the view bodies,
 * frame lines and tab hover card. Finally it repaints the parent's texture over the opaque rows.
 * On each paint, paintFrame copies the regions from layoutCanvasFrame into the bounds members the
 * mouse code hit-tests. It clears the bounds of anything not drawn, so hit areas follow the last
 * paint. The grid background is rendered into gridImage at the physical pixel scale and rebuilt
 * only when its key (palette, view, simple view, strip and chip-row visibility) or the size or
 * scale changes. The lane chip row's contents depend on the view, the lane model and storyboard
 * state.
 */
#include "canvas/CanvasBar.h"
#include "canvas/CanvasText.h"
#include "canvas/VeskCanvas.h"
#include "model/ParameterIds.h"

#include "lookandfeel/SkinPalette.h"

namespace vesk
{

namespace
{

// Opaque white and black, used at low alpha for the highlight and shadow lines of lit chips and
// the fill of unselected pills.
const juce::Colour white (0xffffffff), black (0xff000000);

float physicalScaleOf (juce::Graphics& g)
{
    // The context's physical pixel scale, floored at 0.5, which sizes the background image.
    return juce::jmax (0.5f, g.getInternalContext().getPhysicalPixelScaleFactor());
}
} // namespace

//==============================================================================
void VeskCanvas::paint (juce::Graphics& g)
{
    if (canvasPalette == nullptr) // only before the content applies its skin
        return;

    paintFrame (g);
}

void VeskCanvas::clearLaneChipRegions()
{
    // paintChipRow fills back in only the rectangles it draws for the current view, so chips of
    // other lanes cannot be hit.
    linkChipBounds = leftChipBounds = rightChipBounds = {};
    amountSliderBounds = morphSliderBounds = {};
    setBChipBounds = resetChipBounds = storyChipBounds = gearsChipBounds = rangeChipBounds = {};
}

void VeskCanvas::forgetAdvancedViewRegions()
{
    // Empties the tab-bar chip and story strip regions and drops the tab hover.
    nodesChipBounds = holdChipBounds = slopeChipBounds = scopeChipBounds = keyChipBounds = {};
    storyStrip.setBounds ({});
    hoveredTab = -1;
}

void VeskCanvas::paintFrame (juce::Graphics& g)
{
    const auto& cp = *canvasPalette;
    const float scale = physicalScaleOf (g);
    const float hairline = hairlineThickness (scale);
    const auto frame = layoutCanvasFrame (getLocalBounds().toFloat(), view, simpleView);
    const auto& P = frame.plot;

    // Regions for the mouse code.
    chipRowBounds = frame.chipRow;
    lanePlotBounds = frame.lanePlot;
    eqPlotBounds = frame.eqPlot;
    storyStrip.setBounds (frame.storyStrip);
    tabBounds = layoutTabs (frame);

    // The simple view has no tab bar, so its chip bounds are emptied.
    if (simpleView)
    {
        nodesChipBounds = slopeChipBounds = holdChipBounds = scopeChipBounds = keyChipBounds = {};
    }
    else
    {
        const auto chips = layoutTabBarChips (frame);
        nodesChipBounds = chips.nodes;
        slopeChipBounds = chips.slope;
        holdChipBounds = chips.hold;
        scopeChipBounds = chips.scope;
        keyChipBounds = chips.key;
    }

    // Other views drop the EQ view's hit regions, so it cannot respond to clicks while hidden.
    if (view != canvasViewEq)
        eqView.clearRegions();

    clearLaneChipRegions();

    // When the strip is hidden or the story is inactive, the step state is reset. The strip's hit
    // regions are cleared only when it is hidden.
    const bool storyActive = storyboard.getStoryStepCount() > 0 || storyboard.isPlaying();

    if (storyStrip.getBounds().isEmpty() || ! storyActive)
        storyStrip.resetStepState();

    if (storyStrip.getBounds().isEmpty())
        storyStrip.clearRegions();

    // 1. Background image.
    drawBackgroundImage (g, frame, scale);

    // 2. Value-axis labels.
    if (isLaneView (view))
        paintValueAxisLabels (g, frame);

    // 3. Spectrum and cut band, inside the plot.
    {
        // The spectrum and cut band are clipped to the plot, and the clip is restored when the
        // block ends.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (P.toNearestInt());
        paintSpectrum (g, P);

        // The EQ view shows no cut band.
        if (view != canvasViewEq)
            paintCutBand (g, P);
    }

    // 4. Story strip.
    if (! storyStrip.getBounds().isEmpty())
        storyStrip.paint (g, hairline);

    // 5. Lane body.
    if (isLaneView (view))
        paintLaneBody (g, P);

    // 6. Tabs and tab-bar chips.
    if (! simpleView)
    {
        paintTabs (g, frame);
        paintTabBarChips (g, frame);
    }

    // 7. Chip row.
    if (! frame.chipRow.isEmpty())
        paintChipRow (g, frame, hairline);

    // 8. Freeze label.
    if (frozen)
    {
        const auto o = spectrumLegendOrigin (P);
        g.setColour (cp[PaletteSlot::frozenLane]);
        drawCanvasText (g, "FROZEN", canvasFont (10.5f, true), { o.x + 67.98374f, o.y + 14.0f, 110.0f, 12.0f }, juce::Justification::centredLeft);
    }

    // 9. Story status line (or a notice).
    if (isStoryLaneView() || isStatusNoticeShowing())
        paintStatusLines (g, P);

    // 10. Scope overlay.
    if (scopeOn && ! simpleView && view < canvasViewStereo)
        stereoView.paintScopeOverlay (g, P);

    // 11. Frequency labels.
    if (view < canvasViewEq && ! pointerInLanePlot && ! isNodeGesture() && dragMode != dragModeReshape && dragMode != dragModeOffset)
        paintFrequencyLabels (g, cp, P);

    // 12. Read-outs, generator line and help line.
    paintReadouts (g, P);

    // 13, 14. View bodies.
    if (view == canvasViewEq)
        eqView.paint (g);
    else if (view == canvasViewStereo)
        stereoView.paint (g);
    else if (view == canvasViewMatrix)
        matrixView.paint (g, cp, P);
    else if (view == canvasViewReverse)
        reverseView.paint (g, cp, P);

    // The other views show a notice above their bodies.
    if (! isLaneView (view) && isStatusNoticeShowing())
        paintStatusNotice (g, P);

    // 15. Frame lines.
    paintFrameLines (g, frame);

    // 16. Tab hover card.
    if (! simpleView)
        paintTabHoverCard (g, frame);

    // The cached background carries the window's texture under the translucent lane layers; the
    // opaque rows painted above it, and the opaque bodies of the stereo, matrix and reverse views, get
    // it again here.
    if (paintTexture != nullptr)
    {
        // Trims a row to the plot's horizontal span, then rounds outward to whole pixels. A row
        // spanning 0..500 over a plot at x 40, 400 wide gives 40..440.
        const auto overPlot = [&P] (juce::Rectangle<float> r)
        { return r.getIntersection (r.withX (P.getX()).withWidth (P.getWidth())).getSmallestIntegerContainer(); };

        juce::RectangleList<int> covered;
        covered.add (overPlot (frame.chipRow));
        covered.add (overPlot (frame.storyStrip));

        if (view == canvasViewStereo || view == canvasViewMatrix || view == canvasViewReverse)
            covered.add (P.getSmallestIntegerContainer());

        // The covered area is clipped to the component; if nothing is left, the texture pass is
        // skipped.
        covered.clipTo (getLocalBounds());

        if (! covered.isEmpty())
        {
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (covered);
            paintInParentCoordinates (g, paintTexture);
        }
    }
}

//==============================================================================
void VeskCanvas::drawBackgroundImage (juce::Graphics& g, const CanvasFrame& frame, float scale)
{
    // The image is sized in physical pixels, at least 1x1. A width of 300 at scale 2 gives 600.
    const int width = juce::jmax (1, juce::roundToInt ((float) getWidth() * scale));
    const int height = juce::jmax (1, juce::roundToInt ((float) getHeight() * scale));
    const bool stripShown = ! frame.storyStrip.isEmpty();
    const bool chipRowShown = ! frame.chipRow.isEmpty();

    // The cache key: every input that changes what paintGrid and the underlay draw.
    const bool keyMatches = gridKeyPalette == canvasPalette && gridKeyView == view && gridKeySimpleView == simpleView
                            && gridKeyStrip == stripShown && gridKeyChipRow == chipRowShown;
    const bool sizeDiffers = ! gridImage.isValid() || gridImage.getWidth() != width || gridImage.getHeight() != height;

    // gridImageNeedsRebuild weighs cache validity, the key match, the current, previous and cached
    // scales, and the size.
    if (gridImageNeedsRebuild (gridCacheValid && gridImage.isValid(), keyMatches, scale, previousPaintScale, gridCachedScale, sizeDiffers))
    {
        // Opaque: what lies behind the canvas goes into the image too, so each repaint of the canvas
        // starts from a plain copy of this image and the parent is never asked to paint under it.
        gridImage = juce::Image (juce::Image::RGB, width, height, true);
        juce::Graphics ig (gridImage);
        // Scaling the context lets the underlay and grid paint in logical coordinates while
        // filling the physical-size image.
        ig.addTransform (juce::AffineTransform::scale (scale));
        paintUnderlay (ig);
        paintGrid (ig, *canvasPalette, frame.plot, frame.eqPlot, frame.axisColumn);

        if (paintTexture != nullptr)
            paintInParentCoordinates (ig, paintTexture);

        // The key is stored only after a rebuild, so a skipped rebuild keeps the old key.
        gridCacheValid = true;
        gridKeyPalette = canvasPalette;
        gridKeyView = view;
        gridKeySimpleView = simpleView;
        gridKeyStrip = stripShown;
        gridKeyChipRow = chipRowShown;
        gridCachedScale = scale;
    }

    // Updated on every paint, rebuild or not, so the next call can compare against it.
    previousPaintScale = scale;
    // Draws the physical-size image fitted into the logical bounds.
    drawImageFitted (g, gridImage, getLocalBounds().toFloat());
}

void VeskCanvas::paintUnderlay (juce::Graphics& g)
{
    // The parent's backdrop is used when one is provided; otherwise the palette background is
    // filled.
    if (paintBackdrop != nullptr)
        paintInParentCoordinates (g, paintBackdrop);
    else
        g.fillAll (main()[PaletteSlot::background]);
}

void VeskCanvas::paintInParentCoordinates (juce::Graphics& g, const std::function<void (juce::Graphics&)>& painter)
{
    juce::Graphics::ScopedSaveState save (g);
    // Offsets the origin by the component's position so a painter written in parent coordinates
    // lines up here. The saved state undoes the offset afterwards.
    g.setOrigin (-getX(), -getY());
    painter (g);
}

void VeskCanvas::paintValueAxisLabels (juce::Graphics& g, const CanvasFrame& frame)
{
    const auto& cp = *canvasPalette;
    const auto& P = frame.plot;
    // A negative trim widens the column 6 px to the left.
    const auto column = frame.axisColumn.withTrimmedLeft (-6.0f);
    const auto font = canvasFont (9.0f);

    juce::String top;

    // The top label depends on the view; the Delay view shows its top value in ms through
    // delayMsAt.
    switch (view)
    {
        case canvasViewDelay: top = juce::String (juce::roundToInt (delayMsAt (1.0f))); break;
        case canvasViewPan: top = "R"; break;
        case canvasViewLr: top = "L"; break;
        case canvasViewWidth: top = "2x"; break;
        case canvasViewSpeed: top = "+2x"; break;
        default: top = "100"; break;
    }

    g.setColour (cp.withAlpha (PaletteSlot::ink, 0.85f));
    drawCanvasText (g, top, font, { column.getX(), P.getY(), column.getWidth(), 11.0f }, juce::Justification::centredRight, false);

    // The Delay view also labels the quarter lines with 0.75, 0.5 and 0.25 of its range. For
    // example, k = 1 sits a quarter down the plot and shows delayMsAt(0.75).
    if (view == canvasViewDelay)
    {
        g.setColour (cp.withAlpha (PaletteSlot::ink, 0.45f));
        const float values[] = { 0.75f, 0.5f, 0.25f };

        for (int k = 1; k <= 3; ++k)
        {
            // The line y is truncated, and each label is set 10 px above that line.
            const float lineY = std::trunc (P.getY() + P.getHeight() * (float) k / 4.0f);
            const auto text = juce::String (juce::roundToInt (delayMsAt (values[k - 1])));
            drawCanvasText (g, text, font, { column.getX(), lineY - 10.0f, column.getWidth(), 9.0f }, juce::Justification::centredRight, false);
        }
    }
}

void VeskCanvas::paintCutBand (juce::Graphics& g, juce::Rectangle<float> P)
{
    const ShapesOnce shapes { g };

    if (! cutBandVisible || P.getWidth() <= 1.0f)
        return;

    const auto& cp = *canvasPalette;
    // The band edges come from low and high clamped to 0..1. Low 0.25 on a plot at x 40, 400 wide
    // gives 140. A high below the low gives a zero-width fill.
    const float a = P.getX() + juce::jlimit (0.0f, 1.0f, cutBandLow) * P.getWidth();
    const float b = P.getX() + juce::jlimit (0.0f, 1.0f, cutBandHigh) * P.getWidth();

    g.setColour (cp.withAlpha (PaletteSlot::ink, 0.07f));
    shapes.fillRect (a, P.getY(), juce::jmax (0.0f, b - a), P.getHeight());
    g.setColour (cp.withAlpha (PaletteSlot::ink, 0.22f));
    shapes.fillRect (a, P.getY(), 1.0f, P.getHeight());
    shapes.fillRect (b, P.getY(), 1.0f, P.getHeight());
}

//==============================================================================
void VeskCanvas::paintTabs (juce::Graphics& g, const CanvasFrame&)
{
    const auto& cp = *canvasPalette;
    const auto font = canvasFont (10.0f, true);

    // One row per tab: its label, its tabBounds slot, and whether the current view selects it.
    // MORE covers the views from Mod through Width in enum order.
    const struct
    {
        const char* label;
        int slot;
        bool active;
    } tabs[] = {
        { "DELAY", tabSlotDelay, view == canvasViewDelay },
        { "SPEED", tabSlotSpeed, view == canvasViewSpeed },
        { "FB", tabSlotFeedback, view == canvasViewFeedback },
        { "PAN", tabSlotPan, view == canvasViewPan },
        { "LVL", tabSlotLevel, view == canvasViewLevel },
        { "SHIM", tabSlotShimmer, view == canvasViewShimmer },
        { "MORE", tabSlotMore, view >= canvasViewMod && view <= canvasViewWidth },
        { "EQ", tabSlotEq, view == canvasViewEq },
        { "STEREO", tabSlotStereo, view == canvasViewStereo },
        { "MATRIX", tabSlotMatrix, view == canvasViewMatrix },
        { "REVERSE", tabSlotReverse, view == canvasViewReverse },
    };

    for (const auto& tab : tabs)
    {
        const auto r = tabBounds[(size_t) tab.slot];
        const int canvasTab = canvasTabOfSlot (tab.slot);

        // The active tab gets full ink and an underline. A hovered tab is drawn at 0.95 alpha and
        // the rest at 0.7.
        if (tab.active)
            g.setColour (cp[PaletteSlot::ink]);
        else
            g.setColour (cp.withAlpha (PaletteSlot::ink, hoveredTab == canvasTab ? 0.95f : 0.7f));

        // The tab rectangle is rounded to whole pixels before the text is placed.
        drawCanvasText (g, tab.label, font, r.toNearestInt().toFloat(), juce::Justification::centred);

        if (tab.active)
        {
            g.setColour (cp[PaletteSlot::ink]);
            g.fillRect (r.getX() + 2.0f, r.getBottom() - 1.0f, r.getWidth() - 4.0f, 2.0f);
        }
    }

    g.setColour (cp.withAlpha (PaletteSlot::dimInk, 0.3f));

    // Vertical separators sit 6 px to the right of these four tabs.
    for (int slot : { tabSlotMore, tabSlotEq, tabSlotStereo, tabSlotMatrix })
    {
        const auto r = tabBounds[(size_t) slot];
        g.fillRect (r.getRight() + 6.0f, r.getY(), 1.0f, 18.0f);
    }
}

void VeskCanvas::paintTabBarChips (juce::Graphics& g, const CanvasFrame& frame)
{
    const auto& cp = *canvasPalette;
    const auto chips = layoutTabBarChips (frame);
    const auto font = canvasFont (9.0f, true);

    // A lit chip gets an almost opaque ink fill with a faint white top line and a dark bottom
    // line. Its text uses inkOnLight on dark palettes; otherwise it uses the main palette's ink,
    // or the canvas background when there is no main palette.
    const auto chip = [&] (juce::Rectangle<float> r, const juce::String& label, bool on)
    {
        if (on)
        {
            g.setColour (cp.withAlphaByte (PaletteSlot::ink, 235));
            g.fillRoundedRectangle (r, 3.0f);
            g.setColour (white.withAlpha ((juce::uint8) 31));
            g.fillRect (r.getX() + 3.0f, r.getY() + 0.6f, r.getWidth() - 6.0f, 1.0f);
            g.setColour (black.withAlpha ((juce::uint8) 46));
            g.fillRect (r.getX() + 3.0f, r.getBottom() - 1.0f, r.getWidth() - 6.0f, 1.0f);

            if (cp.isDark)
                g.setColour (cp[PaletteSlot::inkOnLight]);
            else
                g.setColour (mainPalette != nullptr ? (*mainPalette)[PaletteSlot::ink] : cp[PaletteSlot::background]);
        }
        else
        {
            g.setColour (cp.withAlphaByte (PaletteSlot::ink, 166));
        }

        drawCanvasText (g, label, font, r, juce::Justification::centred);
    };

    // The nodes chip doubles as a mode label: it shows NODES when on and BRUSH when off.
    const bool nodes = isNodesChipOn();
    chip (chips.nodes, nodes ? canvasSymbolText ("\xe2\x97\x86 NODES") : juce::String ("BRUSH"), nodes);
    chip (chips.slope, "SLOPE", spectrumSlopeOn);
    chip (chips.hold, "HOLD", spectrumHoldOn);
    chip (chips.scope, "SCOPE", scopeOn);
    chip (chips.key, "KEY", keyOverlayOn);

    g.setColour (cp.withAlpha (PaletteSlot::dimInk, 0.3f));

    // Each separator is drawn only when the layout gives it a positive x, so an x of 0 hides it.
    if (chips.separator1X > 0.0f)
        g.fillRect (chips.separator1X, chips.separatorY, 1.0f, 16.0f);

    if (chips.separator2X > 0.0f)
        g.fillRect (chips.separator2X, chips.separatorY, 1.0f, 16.0f);
}

void VeskCanvas::paintMiniSlider (juce::Graphics& g, juce::Rectangle<float> slider, float v, bool live, float zeroX, bool withFill, float centreY)
{
    const auto& mp = main();
    const float x = slider.getX(), W = slider.getWidth();
    // v is clamped to 0..1, so an out-of-range value parks the thumb at a track end.
    v = juce::jlimit (0.0f, 1.0f, v);
    const float valueX = x + v * W;

    g.setColour (mp.withAlpha (PaletteSlot::ink, live ? 0.22f : 0.12f));
    g.fillRoundedRectangle (x, centreY - 1.5f, W, 3.0f, 1.5f);

    const auto thumbColour = mp.withAlpha (PaletteSlot::ink, live ? 1.0f : 0.45f);

    if (withFill)
    {
        g.setColour (thumbColour);
        // The fill runs between zeroX and the value in either direction, at least 0.5 px wide. On
        // the Delay lane zeroX is 46 px in, so values left of it fill leftward.
        g.fillRoundedRectangle (juce::jmin (zeroX, valueX), centreY - 1.5f, juce::jmax (0.5f, std::abs (valueX - zeroX)), 3.0f, 1.5f);
    }

    // The 9x15 thumb is centred on the value and clamped to the track.
    const juce::Rectangle<float> thumb (juce::jlimit (x, x + W, valueX) - 4.5f, centreY - 7.5f, 9.0f, 15.0f);
    g.setColour (thumbColour);
    g.fillRoundedRectangle (thumb, 2.5f);
    g.setColour (mp.withAlpha (PaletteSlot::inkOnLight, 0.5f));
    g.drawRoundedRectangle (thumb, 2.5f, 1.0f);
}

void VeskCanvas::paintPill (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label, bool selected, bool enabled)
{
    const auto& mp = main();
    // A disabled pill draws every layer at 40% of its alpha.
    const float e = enabled ? 1.0f : 0.4f;

    g.setColour (selected ? mp.withAlpha (PaletteSlot::activeFill, 230.0f / 255.0f * e) : black.withAlpha (26.0f / 255.0f * e));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (mp.withAlpha (PaletteSlot::boxOutline, 0.35f * e));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
    g.setColour (selected ? mp[PaletteSlot::inkOnLight].withMultipliedAlpha (e) : mp.withAlpha (PaletteSlot::ink, 230.0f / 255.0f * e));
    drawCanvasText (g, label, canvasFont (9.0f, true), r, juce::Justification::centred);
}

void VeskCanvas::paintChipRow (juce::Graphics& g, const CanvasFrame& frame, float t)
{
    const auto& mp = main();
    const auto bar = frame.chipBar;

    // The bar background is painted in every view, including EQ.
    paintCanvasBar (g, bar, mp[PaletteSlot::background].darker (0.14f), t);

    if (view == canvasViewEq)
        return; // the band chips are the output EQ view's

    const auto c = layoutLaneChipRow (frame, view);

    // Without an amount slider the lane chips are not drawn, and their bounds stay empty from
    // clearLaneChipRegions.
    if (c.amountSlider.isEmpty())
        return;

    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();
    const bool drawn = lanes.isLaneDrawn (lane);
    const bool playing = storyboard.isPlaying();
    const bool split = lanes.isDelaySplit();
    const int side = lanes.getDelayEditSide();
    const float centreY = bar.getCentreY();
    const auto bold9 = canvasFont (9.0f, true);
    const auto plain9 = canvasFont (9.0f);

    const auto separator = [&] (float x)
    {
        g.setColour (mp.withAlpha (PaletteSlot::dimInk, 0.3f));
        g.fillRect (x, bar.getY() + 3.0f, 1.0f, bar.getHeight() - 6.0f);
    };

    // a. LINK, L and R on the Delay lane.
    if (view == canvasViewDelay)
    {
        linkChipBounds = c.link;
        leftChipBounds = c.left;
        rightChipBounds = c.right;

        // While the story plays, LINK, L and R are drawn at 40% alpha.
        const float w = playing ? 0.4f : 1.0f;

        // In split mode the edited side (1 = right, 0 = left) gets a highlight behind it.
        if (split)
        {
            g.setColour (mp.withAlpha (PaletteSlot::highlight, w * 0.18f));
            g.fillRoundedRectangle (side == 1 ? c.right : c.left, 3.0f);
        }

        const auto label = [&] (juce::Rectangle<float> r, const char* text, bool accent, bool full)
        {
            const auto colour = accent ? mp[PaletteSlot::highlight] : mp.withAlpha (PaletteSlot::ink, full ? 1.0f : 0.7f);
            g.setColour (colour.withMultipliedAlpha (w));
            drawCanvasText (g, text, bold9, r, juce::Justification::centred);
        };

        label (c.link, "LINK", false, ! split);
        label (c.left, "L", split && side == 0, false);
        label (c.right, "R", split && side == 1, false);
        separator (c.splitSeparatorX);
    }

    // b. Amount.
    auto* amount = parameter (amountParameterIdForLane (lane));
    const bool stereoInput = displayFeed.getMainBusNumInputChannels() > 1;
    // Amount is live when its parameter exists and either the lane is drawn (Pan and LR
    // additionally need a stereo input) or it is the Speed lane, undrawn, while the story plays
    // armed for speed.
    const bool amountLive = amount != nullptr
                            && ((drawn && ((lane != vesk::Lane::pan && lane != vesk::Lane::lr) || stereoInput))
                                || (lane == vesk::Lane::speed && ! drawn && playing && storyboard.isStoryArmed (vesk::Lane::speed)));

    amountSliderBounds = c.amountSlider;
    g.setColour (mp.withAlpha (PaletteSlot::ink, amountLive ? 0.9f : 0.4f));
    drawCanvasText (g, view == canvasViewDelay ? "OFFSET" : "AMOUNT", bold9, c.amountLabel, juce::Justification::centredLeft);
    // The Delay lane's fill starts 46 px into the slider; other lanes fill from the left edge.
    paintMiniSlider (g, c.amountSlider, amount != nullptr ? amount->getValue() : 0.0f, amountLive,
                     view == canvasViewDelay ? c.amountSlider.getX() + 46.0f : c.amountSlider.getX(), true, centreY);
    g.setColour (mp.withAlpha (PaletteSlot::ink, amountLive ? 0.9f : 0.45f));
    drawCanvasText (g, amount != nullptr ? amount->getCurrentValueAsText() : juce::String(), plain9, c.amountValue, juce::Justification::centredLeft);

    // c. Morph.
    auto* morph = parameter (morphParameterIdForLane (lane));
    // Morph is live only while the lane has a morph target.
    const bool morphLive = morph != nullptr && lanes.hasMorphTarget (lane);
    morphSliderBounds = c.morphSlider;
    g.setColour (mp.withAlpha (PaletteSlot::ink, morphLive ? 0.9f : 0.4f));
    drawCanvasText (g, "MORPH", bold9, c.morphLabel, juce::Justification::centredLeft);
    g.setColour (mp.withAlpha (PaletteSlot::ink, 0.6f));
    drawCanvasText (g, "A", bold9, c.morphA, juce::Justification::centred);
    drawCanvasText (g, "B", bold9, c.morphB, juce::Justification::centred);
    paintMiniSlider (g, c.morphSlider, morph != nullptr ? morph->getValue() : 0.0f, morphLive, 0.0f, false, centreY);

    // e. Pills.
    setBChipBounds = c.setB;
    resetChipBounds = c.reset;
    // SET B is enabled only for a drawn lane; RESET is always enabled.
    paintPill (g, c.setB, "SET B", false, drawn);
    paintPill (g, c.reset, "RESET", false, true);

    if (! c.story.isEmpty())
    {
        storyChipBounds = c.story;
        const bool armed = storyboard.isStoryArmed (lane);

        // The story pill reads STORY with no steps, LOOP (selected) when the lane is armed, and
        // HELD otherwise.
        if (storyboard.getStoryStepCount() == 0)
            paintPill (g, c.story, canvasSymbolText ("STORY \xe2\x96\xbe"), false, true);
        else if (armed)
            paintPill (g, c.story, canvasSymbolText ("LOOP \xe2\x96\xb8"), true, true);
        else
            paintPill (g, c.story, canvasSymbolText ("HELD \xe2\x96\xb8"), false, true);
    }

    // f. Speed lane: GEARS and RANGE.
    if (view == canvasViewSpeed)
    {
        gearsChipBounds = c.gears;
        rangeChipBounds = c.range;

        const int gears = speedGears();
        // Gears 1, 2 and 3 are named; any other value shows OFF, and only gears ≠ 0 lights the
        // pill.
        const char* gearName = gears == 1 ? "OCT" : gears == 2 ? "5TH" : gears == 3 ? "RAT" : "OFF";
        paintPill (g, c.gears, "GEARS " + juce::String (gearName) + canvasSymbolText (" \xe2\x96\xb8"), gears != 0, true);

        juce::String range;

        // With sync above 0.5, the division index is rounded and clamped to 0..8; the default of 4
        // picks 1/4. Otherwise the range shows in rounded milliseconds.
        if (rawValue (ParamId::speedRangeSync, 0.0f) > 0.5f)
        {
            static const char* const divisions[] = { "1/16", "1/8T", "1/8", "1/8.", "1/4", "1/4.", "1/2", "1/2.", "1/1" };
            range = canvasSymbolText ("\xe2\x99\xaa ") + divisions[juce::jlimit (0, 8, juce::roundToInt (rawValue (ParamId::speedRangeDiv, 4.0f)))];
        }
        else
        {
            range = juce::String (juce::roundToInt (rawValue (ParamId::speedRange, 0.0f))) + "ms";
        }

        paintPill (g, c.range, "RANGE " + range + canvasSymbolText (" \xe2\x96\xbe"), false, true);
        separator (c.speedSeparatorX);
    }

    // g. Node read-out on the Delay lane in NODES mode.
    if (view == canvasViewDelay && isLaneNodesMode())
    {
        // The selected node is preferred when it belongs to this view; otherwise the hovered node
        // is used.
        const int node = (selectedNode >= 0 && selectedNodeView == view) ? selectedNode : hoveredNode;
        float nx = 0, ny = 0;
        const float x1 = c.story.getX() + 66.0f;

        // The read-out is shown only for an existing node and with at least 44 px of bar left
        // after x1.
        if (node >= 0 && lanes.getNode (lane, node, nx, ny) && x1 + 44.0f < bar.getRight())
        {
            separator (x1 - 8.0f);
            const auto text = "N" + juce::String (node + 1) + canvasSymbolText (" \xc2\xb7 ") + formatNodeFrequency (normXToFrequency (nx))
                              + canvasSymbolText (" \xc2\xb7 ") + juce::String (juce::roundToInt (delayMsAt (ny))) + " ms";
            g.setColour (mp.withAlpha (PaletteSlot::ink, 0.9f));
            drawCanvasText (g, text, plain9, { x1, bar.getY(), bar.getRight() - x1 - 10.0f, bar.getHeight() }, juce::Justification::centredRight);
        }
    }
}

//==============================================================================
void VeskCanvas::paintStatusNotice (juce::Graphics& g, juce::Rectangle<float> P)
{
    // The notice width is the plot width minus 40, clamped to 360..600. A 500 px plot gives 460.
    const auto width = juce::jlimit (360.0f, 600.0f, P.getWidth() - 40.0f);
    g.setColour (canvasStatusColour (*canvasPalette));
    drawCanvasText (g, statusNotice, canvasFont (10.5f, true), { P.getCentreX() - width * 0.5f, P.getY() + 18.0f, width, 12.0f }, juce::Justification::centred);
}

void VeskCanvas::paintStatusLines (juce::Graphics& g, juce::Rectangle<float> P)
{
    const auto& cp = *canvasPalette;
    const int edited = storyboard.getEditedStoryStep();
    const bool playing = storyboard.isPlaying();
    const bool armed = storyboard.isStoryArmed (view == canvasViewSpeed ? vesk::Lane::speed : vesk::Lane::delay);
    const int steps = storyboard.getStoryStepCount();
    juce::String text;

    // In lane views an active notice replaces the story status line.
    if (isStatusNoticeShowing() && isLaneView (view))
    {
        paintStatusNotice (g, P);
        return;
    }

    if (! isStoryLaneView())
        return;

    // Priority: a step being edited, then an armed loop playing, then playing while held; with
    // none of these, nothing is drawn.
    if (edited >= 0)
    {
        text = canvasSymbolText ("\xe2\x9c\x8e EDIT STEP ") + juce::String (edited + 1) + "/" + juce::String (steps) + "  -  draw";
        g.setColour (canvasStatusColour (cp));
    }
    else if (playing && armed)
    {
        const int bars = storyboard.getStoryBars();
        // Singular for one bar; the step count is appended only when there are steps.
        text = canvasSymbolText ("\xe2\x96\xb6 LOOP ") + juce::String (bars) + (bars == 1 ? " bar" : " bars");

        if (steps > 0)
            text << "  -  " << steps << " steps";

        g.setColour (cp[PaletteSlot::highlight]);
    }
    else if (playing)
    {
        text = canvasSymbolText ("\xe2\x96\xb6 LOOP  -  ") + (view == canvasViewSpeed ? "SPEED" : "DELAY") + " HELD";
        g.setColour (cp.withAlpha (PaletteSlot::ink, 0.6f));
    }
    else
    {
        return;
    }

    drawCanvasText (g, text, canvasFont (10.5f, true), { P.getCentreX() - 80.0f, P.getY() + 18.0f, 160.0f, 12.0f }, juce::Justification::centred);
}

void VeskCanvas::paintReadouts (juce::Graphics& g, juce::Rectangle<float> P)
{
    const auto& cp = *canvasPalette;
    auto& lanes = laneServices.getLaneModel();
    const auto lane = shownLane();

    // Cursor read-out.
    if ((pointerInLanePlot || isNodeGesture()) && dragMode != dragModeReshape && dragMode != dragModeOffset
        && P.getWidth() > 1.0f && P.getHeight() > 1.0f && isLaneView (view))
    {
        // x is normalised to 0..1 across the plot, and y becomes a lane value.
        float x = juce::jlimit (0.0f, 1.0f, (pointerPos.x - P.getX()) / P.getWidth());
        float v = screenYToValue (pointerPos.y, P);
        // Snapping applies only in nodes mode and is switched off while shift is held.
        const bool snap = isLaneNodesMode() && ! juce::ModifierKeys::currentModifiers.isShiftDown();

        if (snap)
        {
            x = snapToSemitone (x);
            v = snapLaneValue (view, v, speedGears());
        }

        juce::String prefix;

        // In split Delay mode the read-out is prefixed with the edited side.
        if (view == canvasViewDelay && lanes.isDelaySplit())
            prefix = lanes.getDelayEditSide() == 1 ? "R  " : "L  ";

        auto text = prefix + valueText (v) + "; " + formatCursorFrequency (normXToFrequency (x));

        if (snap)
            text << canvasSymbolText ("  \xc2\xb7 snap");

        g.setColour (cp.withAlpha (PaletteSlot::ink, 0.9f));
        drawCanvasText (g, text, canvasFont (9.0f), { P.getX() + 4.0f, P.getY() + 4.0f, 240.0f, 12.0f }, juce::Justification::topLeft);
    }

    if (P.getWidth() > 1.0f && isLaneView (view))
    {
        if (dragMode == dragModeReshape)
        {
            const int shape = lanes.getLaneGeneratorShape (lane);
            // Shapes 6 and 7 are stepped, and their cycle count shows as at least 2. Shape 6 is
            // named step, 7 hold, and any other wave.
            const bool stepped = shape == 6 || shape == 7;
            const int c = stepped ? juce::jmax (2, reshapeCycles) : reshapeCycles;
            const char* word = shape == 6 ? "step" : shape == 7 ? "hold" : "wave";
            auto text = "shape  " + juce::String (c) + " " + word + (c == 1 ? "" : "s") + "   " + canvasSymbolText ("\xc2\xb7") + "   "
                        + juce::String (juce::roundToInt (reshapeDepth * 100.0f)) + "%";
            g.setColour (cp[PaletteSlot::highlight]);
            drawCanvasText (g, text, canvasFont (9.0f, true), { P.getX() + 4.0f, P.getY() + 4.0f, 260.0f, 12.0f }, juce::Justification::topLeft);
        }
        else if (dragMode == dragModeOffset)
        {
            const int percent = juce::roundToInt (offsetDragAmount * 100.0f);
            // The plus sign appears only from 1% up, so 0 shows as "0%" and negatives keep their
            // own sign.
            const auto text = "offset  " + juce::String (percent >= 1 ? "+" : "") + juce::String (percent) + "%";
            g.setColour (cp[PaletteSlot::highlight]);
            drawCanvasText (g, text, canvasFont (9.0f, true), { P.getX() + 4.0f, P.getY() + 4.0f, 260.0f, 12.0f }, juce::Justification::topLeft);
        }
        else if (dragMode == dragModeNone)
        {
            int cycles = 0;
            float depth = 0.0f;

            if (lanes.getLaneGenerator (lane, cycles, depth))
            {
                const auto dot = canvasSymbolText ("   \xc2\xb7   ");
                const auto text = "shape  " + juce::String (cycles) + (cycles == 1 ? " wave" : " waves") + dot
                                  + juce::String (juce::roundToInt (depth * 100.0f)) + "%" + dot + "ctrl-drag reshapes";
                // When the status line is showing, the shape text must end before centre − 84,
                // just left of the 160 px status box at centre − 80. It must also stay 6 px left
                // of the spectrum legend, and it is skipped when no width remains.
                const bool nearStatus = isStoryLaneView() && (storyboard.getEditedStoryStep() >= 0 || storyboard.isPlaying());
                const float m = nearStatus ? (P.getCentreX() - 84.0f) - (P.getX() + 4.0f) : 300.0f;
                const float w = juce::jmin (m, spectrumLegendOrigin (P).x - 6.0f - (P.getX() + 4.0f));

                if (w > 0.0f)
                {
                    g.setColour (cp.withAlpha (PaletteSlot::highlight, 0.85f));
                    drawCanvasText (g, text, canvasFont (9.0f), { P.getX() + 4.0f, P.getY() + 18.0f, w, 12.0f }, juce::Justification::topLeft);
                }
            }
        }
    }

    // Help line.
    const bool rested = restStartMs != 0 && now() - restStartMs >= 1600;

    // The help line shows in the simple view or after 1600 ms of rest, with no drag, no hovered EQ
    // band, and only for views up to the EQ.
    if (dragMode == dragModeNone && eqView.getHoveredBand() < 0 && P.getWidth() > 1.0f && (simpleView || rested) && view <= canvasViewEq)
    {
        const char* text;

        if (view == canvasViewEq)
            text = "drag band  -  wheel = slope  -  chips above = type / dynamic  -  right-click = menu";
        else if (isLaneNodesMode())
            text = "drag node  -  click empty = add  -  double-click = delete  -  cmd-click = straighten  -  right-click = edit / menu";
        else if (view == canvasViewSpeed)
            text = "draw  -  shift = free  -  chips above: wheel = step RANGE / GEARS  -  right-click GEARS = engine";
        else
            text = "draw  -  cmd mid-stroke = line  -  ctrl-drag = shape  -  cmd-drag = offset  -  shift = free  -  right-click = menu";

        g.setColour (cp.withAlpha (PaletteSlot::ink, 0.55f));
        drawCanvasText (g, text, canvasFont (9.0f), { P.getX() + 4.0f, P.getBottom() - 13.0f, P.getWidth() - 8.0f, 11.0f }, juce::Justification::centredLeft);
    }
}

void VeskCanvas::paintFrameLines (juce::Graphics& g, const CanvasFrame& frame)
{
    const auto& mp = main();
    const auto& P = frame.plot;
    const bool chipRowShown = ! frame.chipRow.isEmpty();
    const bool stripShown = ! frame.storyStrip.isEmpty();
    const float top = chipRowShown ? frame.chipRow.getY() : P.getY();
    const float bottom = stripShown ? frame.storyStrip.getBottom() : P.getBottom();

    // As Graphics::drawRect draws it.
    auto outline = juce::Rectangle<float> (P.getX(), top, P.getWidth(), bottom - top);
    // Four 1 px strips come off the outline: top and bottom at full width, left and right between
    // them, so no corner pixel is painted twice.
    juce::RectangleList<float> lines;
    lines.addWithoutMerging (outline.removeFromTop (1.0f));
    lines.addWithoutMerging (outline.removeFromBottom (1.0f));
    lines.addWithoutMerging (outline.removeFromLeft (1.0f));
    lines.addWithoutMerging (outline.removeFromRight (1.0f));

    // The frame lines are painted in the background colour.
    g.setColour (mp[PaletteSlot::background]);
    frameLinesShape.fillRectangles (g, lines);

    // An extra line separates the chip row from the plot, and another separates the plot from the
    // story strip.
    if (chipRowShown)
        g.fillRect (P.getX(), P.getY(), P.getWidth(), 1.0f);

    if (stripShown)
        g.fillRect (P.getX(), P.getBottom() - 1.0f, P.getWidth(), 1.0f);
}

void VeskCanvas::paintTabHoverCard (juce::Graphics& g, const CanvasFrame& frame)
{
    // The card shows only after a tab has been hovered for 1600 ms.
    if (hoveredTab < 0 || tabHoverStartMs == 0 || now() - tabHoverStartMs < 1600)
        return;

    const int slot = tabSlotOfCanvasTab (hoveredTab);

    // A tab with no slot or an empty slot rectangle shows no card.
    if (slot < 0 || tabBounds[(size_t) slot].isEmpty())
        return;

    const auto& mp = main();
    const auto chips = layoutTabBarChips (frame);
    // The card is placed from the tab rectangle, the plot and the top of the tab-bar chips.
    const auto card = tabHoverCardBounds (tabBounds[(size_t) slot], frame.plot, chips.nodes.getY());

    g.setColour (mp[PaletteSlot::background].darker (0.35f).withAlpha (0.97f));
    g.fillRoundedRectangle (card, 5.0f);
    g.setColour (mp.withAlpha (PaletteSlot::highlight, 0.55f));
    g.drawRoundedRectangle (card, 5.0f, 1.0f);

    auto inner = card.reduced (11.0f, 5.0f);
    g.setColour (mp[PaletteSlot::ink]);
    drawCanvasText (g, viewTabTitle (hoveredTab), canvasFont (10.5f, true, 0.06f), inner.removeFromTop (14.0f), juce::Justification::centredLeft);
    g.setColour (mp[PaletteSlot::secondaryInk]);
    drawCanvasText (g, viewTabDescription (hoveredTab), canvasFont (9.0f), inner, juce::Justification::centredLeft);
}

} // namespace vesk
