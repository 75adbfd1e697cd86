#include "canvas/DisplayDigest.h"
#include "canvas/EqStereoGeometry.h"
#include "canvas/StoryStripGeometry.h"
#include "canvas/VeskCanvas.h"
#include "model/ParameterIds.h"

#include "lookandfeel/SkinPalette.h"

#include <cmath>

namespace vesk
{

// The display timer's step: the canvas is repainted only where what it would draw has changed.
// Digests of everything a paint reads, by the region it draws in: the rest of the canvas (views,
// skins, parameters, the lane's and the story's state, hover, gestures and the hover-help delays:
// a change repaints the whole canvas), the plot (the modulation band, curves that the storyboard
// moves, animations and live values drawn across the plot), the story strip (the playhead, the
// tiles), the floating scope and the key overlay's energy dots; the spectrum is compared band by
// band and repaints, column by column, only the rows where it moved.

namespace
{
constexpr int laneSamples = 385;

bool emphasisSettled (float value, bool hot) noexcept
{
    return std::abs ((hot ? 1.0f : 0.0f) - value) <= 1.0e-3f;
}
} // namespace

void VeskCanvas::tick()
{
    updateSpectrumDisplay();

    const auto keys = displayKeys();

    if (! tickKeysValid || keys.frame != tickKeys.frame)
    {
        repaint();
    }
    else
    {
        const auto frame = layoutCanvasFrame (getLocalBounds().toFloat(), view, simpleView);
        const auto& P = frame.plot;
        const auto repaintArea = [this] (juce::Rectangle<float> r)
        { repaint (r.getSmallestIntegerContainer()); };

        if (keys.plot != tickKeys.plot)
        {
            // The output EQ's handles may reach a little past the plot.
            repaintArea (P.expanded (view == canvasViewEq ? 16.0f : 1.0f));
        }
        else
        {
            // While only the spectrum, the floating scope or the key overlay's dots move, only the
            // plot's rows they cover, the spectrum's column by column. (The areas' bounds span the
            // plot's width: a clip edge across a curve's stroke can change that stroke's edge pixels
            // by a step of their alpha.)
            const auto rows = [&P] (float top, float bottom)
            {
                return juce::Rectangle<float>::leftTopRightBottom (P.getX(), juce::jmax (P.getY(), top), P.getRight(), juce::jmin (P.getBottom(), bottom));
            };

            for (const auto& area : spectrumChangeAreas (P, tickKeys.spectrum, keys.spectrum))
                repaintArea (area);

            if (keys.scope != tickKeys.scope)
            {
                const auto panel = layoutScopeOverlay (P).panel.expanded (1.0f);
                repaintArea (rows (panel.getY(), panel.getBottom()));
            }

            if (keys.keyDots != tickKeys.keyDots)
                repaintArea (rows (P.getY() + 0.6f * P.getHeight() - 6.0f, P.getY() + 0.6f * P.getHeight() + 6.0f));
        }

        // The playhead and the tiles live in the strip's row of steps.
        if (keys.strip != tickKeys.strip && ! frame.storyStrip.isEmpty())
            repaintArea (layoutStoryStrip (frame.storyStrip).stepLane);
    }

    tickKeys = keys;
    tickKeysValid = true;
}

VeskCanvas::DisplayKeys VeskCanvas::displayKeys()
{
    if (canvasPalette == nullptr)
        return {};

    auto& lanes = laneServices.getLaneModel();
    const auto& cp = *canvasPalette;
    const auto lane = shownLane();
    const bool laneView = isLaneView (view);
    const bool nodes = isLaneNodesMode();
    const bool following = isLaneFollowingStory();
    const int stepTotal = storyboard.getStoryStepCount();
    const bool playing = storyboard.isPlaying();
    const auto t = now();

    DisplayKeys keys;
    DisplayDigest whole, plot, strip, scope, keyDots;

    // View, skins, size, flags the content sets.
    whole.add (view).add (simpleView).add (canvasPalette).add (mainPalette).add (getWidth()).add (getHeight());
    whole.add (gridCacheValid).add (frozen).add (helpMode).add (nodesMode);
    whole.add (spectrumHoldOn).add (spectrumSlopeOn).add (scopeOn).add (keyOverlayOn);
    whole.add (cutBandVisible).add (cutBandLow).add (cutBandHigh);
    whole.add (previewVisible).add (previewLane.has_value() ? vesk::toIndex (*previewLane) : -1).add (previewLabel.hashCode()).add (previewValues, 128);
    whole.add (isStatusNoticeShowing() ? statusNotice.hashCode() : 0); // a notice ends by itself

    // Every parameter: chips, read-outs, guides, overlays and the bodies of views 9-12 show many.
    for (const auto& row : parameterIdRows)
        if (auto* p = parameterServices.parameter (row.id))
            whole.add (p->getValue());

    // What the processor derives the value texts, the EQ overlay and the reverse view from.
    whole.add ((float) displayFeed.getSampleRate()).add (displayFeed.getActiveOrder());
    whole.add (displayFeed.getMainBusNumInputChannels());

    if (view == canvasViewDelay)
        for (const float x : { 1.0f, 0.75f, 0.5f, 0.25f })
            whole.add (juce::roundToInt (delayMsAt (x)));

    // The shown lane and the storyboard.
    int cycles = 0;
    float depth = 0.0f;
    const bool generator = lanes.getLaneGenerator (lane, cycles, depth);
    const int nodeCount = lanes.getNodeCount (lane);
    whole.add (vesk::toIndex (lane)).add (nodes).add (following).add (lanes.isLaneDrawn (lane)).add (lanes.hasMorphTarget (lane));
    whole.add (lanes.morphTargetDiffers (lane)).add (lanes.isDelaySplit()).add (lanes.getDelayEditSide());
    whole.add (generator).add (cycles).add (depth).add (lanes.getLaneGeneratorShape (lane)).add (nodeCount);

    for (int i = 0; i < nodeCount; ++i)
    {
        float x = 0, y = 0, in = 0, out = 0;
        whole.add (lanes.getNode (lane, i, x, y)).add (x).add (y);
        whole.add (lanes.getNodeTangents (lane, i, in, out)).add (in).add (out);
        whole.add (lanes.getSegmentCurvature (lane, i));
    }

    whole.add (stepTotal).add (playing).add (storyboard.getStoryBars()).add (storyboard.getEditedStoryStep());
    whole.add (storyboard.isStoryArmed (vesk::Lane::delay)).add (storyboard.isStoryArmed (vesk::Lane::speed)).add (parameterServices.isMotionLocked());

    // Pointer, hover and gestures.
    whole.add (hoveredTab).add (hoveredNode).add (hoveredSegment).add (eqView.getHoveredBand()).add (eqView.getSelectedBand()).add (eqView.getDraggedBand());
    const auto hoveredCell = matrixView.getHoveredCell(), draggedCell = matrixView.getDraggedCell();
    whole.add (hoveredCell.x).add (hoveredCell.y).add (draggedCell.x).add (draggedCell.y);
    whole.add (selectedNode).add (selectedNodeView).add (dragMode).add (dragNode).add (dragSegment);
    whole.add (brushLineMode).add (brushLastIndex).add (brushPrevX).add (brushPrevValue).add (brushLineEndX).add (brushLineEndValue);
    whole.add (reshapeCycles).add (reshapeDepth).add (offsetDragAmount);
    whole.add (pointerInLanePlot).add (pointerInEqPlot).add (storyStrip.isMotionLockHovered()).add (storyStrip.isDeleteMode());
    whole.add (storyStrip.getDraggedStep()).add (storyStrip.isStepDragActive()).add (storyStrip.getStepDragX());
    whole.add (storyStrip.getGrabOffset()).add (storyStrip.getDropIndex()).add (storyStrip.getScroll());

    if (pointerInLanePlot || isNodeGesture())
    {
        // The cursor read-out follows the pointer and shift (no snapping while it is held).
        whole.add (pointerPos.x).add (pointerPos.y).add (juce::ModifierKeys::currentModifiers.isShiftDown());

        if (view == canvasViewDelay)
            whole.add (juce::roundToInt (delayMsAt (screenYToValue (pointerPos.y, lanePlotBounds))));
    }

    if (view == canvasViewDelay && nodes)
    {
        // The chip row's node read-out.
        const int node = (selectedNode >= 0 && selectedNodeView == view) ? selectedNode : hoveredNode;
        float x = 0, y = 0;

        if (node >= 0 && lanes.getNode (lane, node, x, y))
            whole.add (juce::roundToInt (delayMsAt (y)));
    }

    // The hover card and the help line appear once the pointer has rested long enough.
    whole.add (hoveredTab >= 0 && tabHoverStartMs != 0 && t - tabHoverStartMs >= 1600);
    whole.add (restStartMs != 0 && t - restStartMs >= 1600);

    // The spectrum, compared band by band (covered by the bodies of the stereo and matrix views;
    // the reverse view draws the delay curve in a box of its own, which the whole plot covers).
    if (view != canvasViewStereo && view != canvasViewMatrix)
    {
        keys.spectrum = shownSpectrum (shownInput, shownDelay, inputPeak, spectrumSlopeOn, layoutCanvasFrame (getLocalBounds().toFloat(), view, simpleView).plot);

        if (view == canvasViewReverse)
            for (int i = 0; i < 128; ++i)
                plot.add (keys.spectrum.levels[1][(size_t) i]);
    }

    if (laneView)
    {
        // The curves as the lane body renders them (a playing story moves them).
        float samples[laneSamples];
        renderShownLane (samples);
        plot.add (samples, laneSamples);

        if (! following && lanes.morphTargetDiffers (lane))
        {
            lanes.renderMorphTargetCurve (lane, samples);
            plot.add (samples, laneSamples);
        }

        if (view == canvasViewDelay && lanes.isDelaySplit())
        {
            lanes.renderDelaySide (1 - lanes.getDelayEditSide(), samples, laneSamples, false);
            plot.add (samples, laneSamples);
        }

        // The Delay lane's modulation band breathes with the animation phase.
        if (view == canvasViewDelay && std::abs (rawValue (ParamId::modLfo1Dly, 0.0f)) > 0.001f)
        {
            const auto glow = frozen ? cp[PaletteSlot::frozenGlow] : cp[PaletteSlot::laneGlow];
            const float a = (std::sin (animationPhase) * 0.5f + 0.5f) * (cp.isDark ? 0.1f : 0.12f) + (cp.isDark ? 0.07f : 0.1f);
            plot.add ((int) glow.withAlpha (a).getARGB()).add ((int) glow.withAlpha (juce::jmin (1.0f, a + 0.1f)).getARGB());
        }

        // The key overlay's live key (its lines), and its energy dots.
        if (keyOverlayOn && ! simpleView)
        {
            plot.add (displayFeed.getDetectedKey()).add (displayFeed.getEffectiveKeyRoot()).add (displayFeed.getEffectiveScaleIndex());
            plot.add (displayFeed.getLastMidiPitchClass());
            keyDots.add (delaySpectrum, 128);
        }

        // Node handles grow and shrink over a few paints.
        if (nodes && ! following && nodeCount >= 2)
            for (int i = 0; i < juce::jmin (nodeCount, 24); ++i)
                if (! emphasisSettled (nodeEmphasis[i], i == dragNode || i == hoveredNode))
                {
                    plot.add ((int) ++animationSteps);
                    break;
                }
    }

    if (view == canvasViewEq)
        for (int b = 0; b < 3; ++b)
            if (! emphasisSettled (eqView.getBandGlow (b), eqView.isBandLit (b)))
            {
                plot.add ((int) ++animationSteps);
                break;
            }

    // The scope, as the stereo view's goniometer or floating over the plot.
    if (view == canvasViewStereo)
        plot.add (scopeFeed.count).add (scopeFeed.left, 512).add (scopeFeed.right, 512).add (scopeFeed.correlation).add (juce::jmax (scopeFeed.level, 0.08f));
    else if (scopeOn && ! simpleView && view < canvasViewStereo)
        scope.add (scopeFeed.count).add (scopeFeed.left, 512).add (scopeFeed.right, 512).add (scopeFeed.correlation).add (juce::jmax (scopeFeed.level, 0.08f));

    // The motion matrix's live source values.
    if (view == canvasViewMatrix)
        for (int s = 0; s < 3; ++s)
            plot.add (matrixView.liveSourceValue (s));

    // The story strip: the playhead, sliding tiles and the tiles' curves.
    if (viewHasStoryStrip (view, simpleView))
    {
        if (playing && stepTotal > 0)
            strip.add (displayFeed.getStoryPosition());

        if (storyStrip.isStepDragActive())
            strip.add ((int) ++animationSteps);

        const auto& steps = storyboard.steps;

        for (int i = 0; i < juce::jlimit (0, 16, stepTotal); ++i)
        {
            const auto s = (size_t) i;
            const auto& curve = view == canvasViewSpeed ? steps.speedCurves[s] : steps.delayCurves[s];
            const auto& g = view == canvasViewSpeed ? steps.speedGenerators[s] : steps.delayGenerators[s];
            strip.add (curve.data(), (int) curve.size());
            strip.add (g.shape).add (g.cycles).add (g.depth).add ((int) g.active).add ((int) g.seed);
        }
    }

    keys.frame = whole.value();
    keys.plot = plot.value();
    keys.strip = strip.value();
    keys.scope = scope.value();
    keys.keyDots = keyDots.value();
    return keys;
}

} // namespace vesk
