/*
 * Draws the storyboard strip along the canvas and turns presses on it into storyboard, parameter
 * and lane edits. The strip holds the motion padlock, + STEP, PLAY/STOP, the BARS and GLIDE cells,
 * and a lane of step tiles that scrolls sideways and shows each step's curve in miniature. paint
 * records every region it carves, along with the scroll metrics (step origin, pitch, count and
 * scroll limit), so the pointer handlers always hit-test against the layout of the last paint. A
 * press on a tile sets canvas.dragMode to a step drag. mouseDrag makes it a live, animated reorder
 * once the pointer moves 4 px, and mouseUp either moves the step or treats the press as a click
 * that begins or ends a step edit. A first click saves the selection, playback and raw curves, so
 * a double-click, which toggles delete mode, can put them back.
 */
#include "canvas/StoryStrip.h"

#include "canvas/CanvasBar.h"
#include "canvas/CanvasText.h"
#include "canvas/StoryStripGeometry.h"
#include "canvas/VeskCanvas.h"
#include "model/ParameterIds.h"

#include "lookandfeel/SkinPalette.h"
#include "model/UndoHistory.h"
#include "uicommon/Padlock.h"

#include <array>
#include <cmath>

namespace vesk
{

namespace
{

// Opaque black, used for shadows, cell grounds and the scroll track whatever the palette; each use
// sets its own alpha.
const juce::Colour black (0xff000000);

// Shown only while the pointer is over the padlock; mouseMove sets and clears it.
const char* const motionLockTooltip =
    "Motion lock: keeps this storyboard while browsing presets. Unlocked, the preset owns the story - one without a story clears it.";

// The three colour roles the strip draws with: markers such as the selected glide cell, ordinary
// frames, and the frame of the current or lifted item.
struct StripColours
{
    juce::Colour marker, frame, activeFrame;
};

// On a dark palette all three roles share the accent colour. A light palette takes them from three
// separate slots, so the current cell stands apart from plain frames by colour as well as alpha.
StripColours stripColours (const SkinPalette& p) noexcept
{
    if (p.isDark)
        return { p[PaletteSlot::accent], p[PaletteSlot::accent], p[PaletteSlot::accent] };

    return { p[PaletteSlot::drawnLane], p[PaletteSlot::boxOutline], p[PaletteSlot::undrawnLane] };
}
} // namespace

StoryStrip::StoryStrip (VeskCanvas& c)
    : canvas (c)
{
}

StoryStrip::~StoryStrip() = default;

// Leaves delete mode and drops any tile press or drag. canvas.dragMode is cleared only when it
// belongs to a step drag, so a scroll-thumb drag or another view's drag is left running.
void StoryStrip::resetStepState()
{
    stepDeleteMode = false;

    if (canvas.dragMode == dragModeStoryStep)
        canvas.dragMode = dragModeNone;

    draggedStep = -1;
    stepDragActive = false;
    stepDropIndex = -1;
}

// Empties every hit region and zeroes the step metrics, so presses cannot land on bounds left over
// from an earlier paint. A zero stepWidth also makes mouseDoubleClick bail out. stripBounds itself
// is not touched here.
void StoryStrip::clearRegions() noexcept
{
    motionLockBounds = addStepBounds = playStopBounds = barsCellsBounds = glideCellsBounds = {};
    stepLaneBounds = stepScrollThumbBounds = {};
    stepWidth = 0.0f;
    stepCount = 0;
}

//==============================================================================
void StoryStrip::paint (juce::Graphics& g, float t)
{
    const auto& mp = canvas.main();
    const auto colours = stripColours (mp);
    const auto& S = stripBounds;

    if (S.isEmpty())
        return; // the frame has emptied the strip's regions

    // The count is clamped only for drawing; the pointer handlers read the storyboard's raw count.
    const int n = juce::jlimit (0, maxStorySteps, canvas.storyboard.getStoryStepCount());
    const bool playing = canvas.storyboard.isPlaying();
    const bool split = canvas.laneServices.getLaneModel().isDelaySplit();
    // With no steps and nothing playing, the BARS and GLIDE cells fade to 40% through f, and the
    // handlers ignore presses on them.
    const bool active = n > 0 || playing;
    const float f = active ? 1.0f : 0.4f;
    const auto ink = mp[PaletteSlot::ink];

    // Ground.
    paintCanvasBar (g, S, mp[PaletteSlot::background].darker (0.25f), t);

    // Carve.
    const auto layout = layoutStoryStrip (S);
    // Kept for the pointer handlers, which test the regions in this paint's layout.
    motionLockBounds = layout.motionLock;
    addStepBounds = layout.addStep;
    playStopBounds = layout.playStop;
    barsCellsBounds = layout.barsCells;
    glideCellsBounds = layout.glideCells;
    stepLaneBounds = layout.stepLane;
    const auto& row = stepLaneBounds;

    // Padlock.
    const bool locked = canvas.parameterServices.isMotionLocked();

    // motionLockHovered is maintained by mouseMove and mouseExit.
    if (motionLockHovered)
    {
        g.setColour (colours.frame.withAlpha (0.12f));
        g.fillRoundedRectangle (motionLockBounds.reduced (0.0f, 4.0f), 4.0f);
    }

    drawPadlock (g, motionLockBounds.reduced (0.0f, 6.0f), locked ? colours.marker : ink.withAlpha (0.55f), locked);

    // + STEP.
    g.setColour (ink.withAlpha (0.12f));
    g.fillRoundedRectangle (addStepBounds, 4.0f);
    g.setColour (colours.frame.withAlpha (0.5f));
    g.drawRoundedRectangle (addStepBounds, 4.0f, 1.0f);
    // The label dims at the step limit or while the delay lanes are split. A press itself is
    // refused only when split.
    g.setColour (n >= maxStorySteps || split ? mp[PaletteSlot::dimInk] : ink);
    drawCanvasText (g, "+ STEP", canvasFont (9.0f, true), addStepBounds, juce::Justification::centred);

    // PLAY / STOP.
    if (playing)
    {
        g.setColour (ink.withAlpha (0.16f));
        g.fillRoundedRectangle (playStopBounds, 4.0f);
    }

    // The PLAY/STOP weight follows the rule mouseDown uses to let a press through. While playing
    // it is f, which is 1 because playing makes the strip active. While stopped it is f only if
    // the lanes aren't split and some story is armed, and 0.4 otherwise. So an armed story with no
    // steps still shows dim.
    const float w = playing ? f : (! split && canvas.storyboard.isAnyStoryArmed() ? f : 0.4f);
    g.setColour (colours.frame.withAlpha (0.5f * w));
    g.drawRoundedRectangle (playStopBounds, 4.0f, 1.0f);
    g.setColour (ink.withAlpha ((playing ? 1.0f : 0.7f) * w));
    drawCanvasText (g, canvasSymbolText (playing ? "\xe2\x96\xa0 STOP" : "\xe2\x96\xb6 PLAY"), canvasFont (9.0f, true), playStopBounds, juce::Justification::centred);

    // BARS.
    const int barsCell = storyBarsCellOf (canvas.storyboard.getStoryBars());

    // One cell per entry of storyBarChoices; the cell matching the storyboard's bar count is drawn
    // raised and gets the active frame.
    for (int i = 0; i < 4; ++i)
    {
        const auto cell = storyBarsCell (barsCellsBounds, i);
        const bool current = i == barsCell;
        g.setColour (current ? ink.withAlpha (0.16f * f) : black.withAlpha (0.1f * f));
        g.fillRoundedRectangle (cell, 3.0f);
        g.setColour (current ? colours.activeFrame.withAlpha (0.85f * f) : colours.frame.withAlpha (0.5f * f));
        g.drawRoundedRectangle (cell, 3.0f, 1.0f);
        g.setColour (ink.withAlpha ((current ? 1.0f : 0.7f) * f));
        drawCanvasText (g, juce::String (storyBarChoices[i]), canvasFont (9.0f, true), cell, juce::Justification::centred, false);
    }

    g.setColour (ink.withAlpha (0.75f * f));
    drawCanvasText (g, "BARS", canvasFont (9.0f, false, 0.08f), layout.barsLabel, juce::Justification::centredRight, false);

    // GLIDE.
    auto* glide = canvas.parameter (ParamId::glide);
    // Without a glide parameter, the last of the five cells shows as selected.
    const int glideCell = glide != nullptr ? storyGlideCellOf (glide->getValue()) : 4;

    // Five cells, matching mouseDown, which sets glide to 0.25 times the cell index: 0, 0.25, 0.5,
    // 0.75 and 1.
    for (int i = 0; i < 5; ++i)
    {
        const auto cell = storyGlideCell (glideCellsBounds, i);
        const bool selected = i == glideCell;
        g.setColour (selected ? colours.marker.withAlpha (0.55f * f) : black.withAlpha (0.12f * f));
        g.fillRoundedRectangle (cell, 2.0f);
        g.setColour (selected ? colours.activeFrame.withAlpha (0.85f * f) : colours.frame.withAlpha (0.5f * f));
        g.drawRoundedRectangle (cell, 2.0f, 1.0f);
    }

    g.setColour (ink.withAlpha (0.75f * f));
    drawCanvasText (g, "GLIDE", canvasFont (9.0f, false, 0.08f), layout.glideLabel, juce::Justification::centredRight, false);

    // Hint for an empty story.
    if (! active)
    {
        g.setColour (ink.withAlpha (0.35f));
        drawCanvasText (g, split ? "link L/R to sequence the curve" : "add a step to sequence the curve", canvasFont (9.0f, false, 0.06f), row, juce::Justification::centred);
    }

    // Scroll state.
    stepCount = n;
    // The scroll is re-clamped each paint, so a shorter story or a wider lane cannot leave the
    // view scrolled past the end. stepOriginX is where step 0 would sit: with the lane at x 100
    // and scrolled by 30, step 0 starts at 70 and step 2 at 70 plus two pitches.
    stepWidth = storyStepPitch;
    stepScrollMax = storyScrollMax (n, row.getWidth());
    stepScroll = juce::jlimit (0.0f, stepScrollMax, stepScroll);
    stepOriginX = row.getX() - stepScroll;
    const bool overflows = stepScrollMax > 0.5f;
    const int edited = canvas.storyboard.getEditedStoryStep();

    // Tiles.
    {
        // Clipped to the lane so that tiles scrolled part-way out are cut off at its edges; the
        // save state restores the clip when the block ends.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (row.toNearestInt());

        if (stepDragActive && n > 0 && draggedStep >= 0 && draggedStep < n)
        {
            const auto nowMs = canvas.now();
            // k comes from the time since the last frame. Each tile moves by k of its remaining
            // distance to its slot, easing in rather than jumping, and the timestamp is stored so
            // the next frame measures from here.
            const float k = storyAnimationStep (stepAnimLastMs, nowMs);
            stepAnimLastMs = nowMs;

            // Animated positions exist for at most 16 tiles, the same bound mouseDrag uses when
            // seeding them; later tiles are not drawn during a drag.
            for (int i = 0; i < juce::jmin (n, 16); ++i)
            {
                if (i == draggedStep)
                    continue;

                const float target = storyStepPitch * (float) storySlotDuringDrag (i, draggedStep, stepDropIndex) + stepOriginX;
                auto& x = stepAnimX[(size_t) i];
                x += (target - x) * k;

                if (isStoryTileVisible (x, row))
                    paintTile (g, i, x, false, edited, split);
            }

            // Drawn last so it sits above the others. It follows the pointer less the grab offset,
            // so it does not jump when lifted.
            paintTile (g, draggedStep, stepDragX - stepGrabOffset, true, edited, split);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const float x = storyStepPitch * (float) i + stepOriginX;

                if (isStoryTileVisible (x, row))
                    paintTile (g, i, x, false, edited, split);
            }
        }

        if (playing && n > 0)
        {
            const float position = canvas.displayFeed.getStoryPosition();
            // A non-finite position from the display feed puts the playhead at the start instead
            // of off the lane.
            const float x = storyPlayheadX (std::isfinite (position) ? position : 0.0f, n, stepOriginX);
            g.setColour (colours.activeFrame.withAlpha (0.9f));
            g.fillRect (x - 0.5f, row.getY(), 1.0f, row.getHeight());
        }

        // While split, a translucent background veil goes over tiles and playhead alike; mouseDown
        // also refuses tile presses then.
        if (split)
        {
            g.setColour (mp[PaletteSlot::background].withAlpha (0.62f));
            g.fillRect (row);
        }
    }

    // Scroll bar.
    if (overflows)
    {
        g.setColour (black.withAlpha (0.12f));
        // The track runs just below the lane, in the band that mouseDown treats as the scroll
        // track.
        g.fillRoundedRectangle (row.getX(), row.getBottom() + 2.5f, row.getWidth(), 2.0f, 1.0f);
        // Stored so mouseDown can hit-test it. It is emptied when nothing overflows, which
        // disables the track press.
        stepScrollThumbBounds = storyScrollThumb (row, stepScroll, stepScrollMax, n);
        g.setColour (ink.withAlpha (0.5f));
        g.fillRoundedRectangle (stepScrollThumbBounds, 1.5f);
    }
    else
    {
        stepScrollThumbBounds = {};
    }
}

void StoryStrip::paintTile (juce::Graphics& g, int step, float x, bool lifted, int editedStep, bool split)
{
    const auto& mp = canvas.main();
    const auto colours = stripColours (mp);
    const auto& row = stepLaneBounds;
    // While split the whole tile, curve included, is drawn at 45% strength.
    const float b = split ? 0.45f : 1.0f;
    const bool edited = step == editedStep;
    // A 36 px tile inset 2 px from its slot's left and 1 px top and bottom. Its height is clamped
    // at zero so a squashed lane yields no negative rectangle.
    const juce::Rectangle<float> tile (x + 2.0f, row.getY() + 1.0f, 36.0f, juce::jmax (0.0f, row.getHeight() - 2.0f));

    // A lifted tile gets an offset shadow and a lighter fill, so it reads as raised above the
    // lane.
    if (lifted)
    {
        g.setColour (black.withAlpha (82.0f / 255.0f));
        g.fillRoundedRectangle (tile.translated (1.5f, 2.0f), 3.0f);
        const auto fill = mp[PaletteSlot::background].brighter (0.14f);
        g.setColour (fill.withMultipliedAlpha (b));
    }
    else
    {
        g.setColour (edited ? colours.marker.withAlpha (71.0f / 255.0f * b) : black.withAlpha (31.0f / 255.0f * b));
    }

    g.fillRoundedRectangle (tile, 3.0f);

    if (edited || lifted)
    {
        g.setColour (colours.activeFrame.withAlpha ((lifted ? 0.95f : 0.85f) * b));
        g.drawRoundedRectangle (tile, 3.0f, lifted ? 1.6f : 1.2f);
    }

    // The step's curve in miniature.
    std::array<float, 384> values {};

    // The miniature shows whichever lane the canvas is viewing: the speed curve in the speed view,
    // the delay curve otherwise.
    if (canvas.view == canvasViewSpeed)
        canvas.storyboard.renderStepSpeedCurve (step, values.data(), (int) values.size());
    else
        canvas.storyboard.renderStepDelayCurve (step, values.data(), (int) values.size());

    juce::Path curve;
    const float innerW = tile.getWidth() - 4.0f, innerH = tile.getHeight() - 4.0f;

    for (int k = 0; k < (int) values.size(); ++k)
    {
        // Non-finite samples sit on the baseline and others are clamped to 0..1, so the stroke
        // stays inside the tile.
        const float v = std::isfinite (values[(size_t) k]) ? juce::jlimit (0.0f, 1.0f, values[(size_t) k]) : 0.0f;
        // Sample 0 lands on the inner left edge and sample 383 on the inner right edge, with 2 px
        // margins all round. A value of 1 reaches the inner top edge.
        const juce::Point<float> p (tile.getX() + 2.0f + (float) k * innerW / 383.0f, tile.getBottom() - 2.0f - innerH * v);

        if (k == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }

    g.setColour (edited || lifted ? colours.activeFrame.withMultipliedAlpha (b) : mp.withAlpha (PaletteSlot::ink, 191.0f / 255.0f * b));
    g.strokePath (curve, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Delete button.
    if (stepDeleteMode && ! stepDragActive)
    {
        const juce::Point<float> c (tile.getRight() - 5.5f, tile.getY() + 5.5f);
        g.setColour (black.withAlpha (140.0f / 255.0f));
        g.fillEllipse (c.x - 5.0f, c.y - 5.0f, 10.0f, 10.0f);
        g.setColour (mp.withAlphaByte (PaletteSlot::ink, 230));
        g.drawLine (c.x - 2.2f, c.y - 2.2f, c.x + 2.2f, c.y + 2.2f, 1.3f);
        g.drawLine (c.x - 2.2f, c.y + 2.2f, c.x + 2.2f, c.y - 2.2f, 1.3f);
    }
}

//==============================================================================
bool StoryStrip::isOnStepRow (juce::Point<float> p) const noexcept
{
    // Inside the strip, not below the row and within its x range: a press, a double-click and
    // the wheel all use this test.
    return ! stripBounds.isEmpty() && stripBounds.contains (p) && ! stepLaneBounds.isEmpty() && p.y <= stepLaneBounds.getBottom()
           && p.x >= stepLaneBounds.getX() && p.x < stepLaneBounds.getRight();
}

bool StoryStrip::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;

    // Whatever a first press lands on, an older step click is no longer what a double-click undoes.
    if (e.getNumberOfClicks() < 2)
        stepClickRecorded = false;

    // Presses outside the strip are left to the canvas. Every press inside is taken, even one on a
    // gap or a disabled control, so none falls through to the plot.
    if (stripBounds.isEmpty() || ! stripBounds.contains (p))
        return false;

    canvas.pointerPos = p;
    canvas.restStartMs = 0;

    const int steps = canvas.storyboard.getStoryStepCount();
    const bool playing = canvas.storyboard.isPlaying();
    const bool split = canvas.laneServices.getLaneModel().isDelaySplit();
    const bool active = steps > 0 || playing;

    // The regions are tested in order and the first one containing the point wins.
    if (motionLockBounds.contains (p))
    {
        canvas.parameterServices.setMotionLock (! canvas.parameterServices.isMotionLocked());
    }
    else if (addStepBounds.contains (p))
    {
        if (! split)
            canvas.storyboard.addStep();
    }
    else if (playStopBounds.contains (p))
    {
        // The same condition that gives PLAY/STOP its full weight in paint.
        if (active && (playing || (! split && canvas.storyboard.isAnyStoryArmed())))
            canvas.storyboard.setStoryPlaying (! playing);
    }
    else if (barsCellsBounds.contains (p))
    {
        if (active)
            canvas.storyboard.setStoryBars (storyBarChoices[storyBarsCellAt (barsCellsBounds, p.x)]);
    }
    else if (glideCellsBounds.contains (p))
    {
        // A single parameter gesture: cell 2 sets glide to 0.5.
        if (active)
            ParameterGesture::setOnce (canvas.parameter (ParamId::glide), 0.25f * (float) storyGlideCellAt (glideCellsBounds, p.x));
    }
    else if (! stepScrollThumbBounds.isEmpty() && p.y > stepLaneBounds.getBottom() && p.x >= stepLaneBounds.getX()
             && p.x < stepLaneBounds.getRight())
    {
        // The scroll track: grab the thumb, or jump so that it centres on the pointer.
        const auto thumb = stepScrollThumbBounds;

        // On the thumb, the grab offset keeps the thumb fixed relative to the pointer while it is
        // dragged.
        if (hitsGrown (thumb, -2.0f, -4.0f, 4.0f, 8.0f, p))
        {
            stepGrabOffset = p.x - thumb.getX();
        }
        else
        {
            // The jump is made only when the thumb is narrower than the track. Either way the
            // half-width offset keeps the thumb centred under the pointer as the drag goes on.
            if (stepLaneBounds.getWidth() - thumb.getWidth() > 0.5f)
                stepScroll = storyScrollForTrackPress (p.x, stepLaneBounds, thumb.getWidth(), stepScrollMax);

            stepGrabOffset = thumb.getWidth() * 0.5f;
        }

        canvas.dragMode = dragModeScrollSteps;
    }
    else if (steps > 0 && ! split && isOnStepRow (p))
    {
        // A negative result means the point falls on no tile.
        const int i = storyStepAt (p.x, stepOriginX, stepWidth, steps);

        // In delete mode, a press on a tile's body does nothing at all; only the badge acts, and
        // no drag starts.
        if (i >= 0 && stepDeleteMode)
        {
            // Only the first press of a click deletes: the step that slides under the pointer
            // must not go with the second press of a double-click (deleting takes no snapshot).
            if (e.getNumberOfClicks() < 2 && hitsStoryDeleteButton (p, stepOriginX + (float) (i + 1) * stepWidth, stepLaneBounds.getY()))
            {
                canvas.storyboard.deleteStep (i);

                // Delete mode ends with the last step, since no tile would be left to show a
                // badge.
                if (canvas.storyboard.getStoryStepCount() == 0)
                    stepDeleteMode = false;
            }
        }
        else if (i >= 0)
        {
            if (e.getNumberOfClicks() < 2)
            {
                // What a double-click puts back: the selection, playback and the raw curves.
                savedStoryPlaying = playing;
                savedEditedStep = canvas.storyboard.getEditedStoryStep();
                stepUndoTaken = false;

                if (savedStepCurves == nullptr)
                    savedStepCurves = std::make_unique<CurveSnapshot>();

                canvas.laneServices.getUndoHistory().captureCurveSnapshot (*savedStepCurves);
                stepClickRecorded = true;
            }

            // The press only arms a drag: stepDragActive stays false until the pointer moves more
            // than 4 px. The grab offset is the distance from the tile's left edge.
            draggedStep = stepDropIndex = i;
            stepPressX = stepDragX = p.x;
            stepDragActive = false;
            stepGrabOffset = p.x - (stepOriginX + (float) i * stepWidth);
            canvas.dragMode = dragModeStoryStep;
        }
    }

    canvas.repaint();
    return true;
}

bool StoryStrip::mouseDrag (const juce::MouseEvent& e)
{
    if (canvas.dragMode == dragModeScrollSteps)
    {
        canvas.pointerPos = e.position;
        const float thumbWidth = stepScrollThumbBounds.getWidth();

        // Skipped when the thumb fills the track or nothing overflows, which avoids dividing by a
        // zero range.
        if (stepLaneBounds.getWidth() - thumbWidth > 0.5f && stepScrollMax > 0.5f)
            stepScroll = storyScrollForThumbDrag (e.position.x, stepGrabOffset, stepLaneBounds, thumbWidth, stepScrollMax);

        canvas.repaint();
        return true;
    }

    if (canvas.dragMode != dragModeStoryStep)
        return false;

    canvas.pointerPos = e.position;
    stepDragX = e.position.x;
    // The smaller of the painted count and the current count, so the drop index never names a step
    // that is not there.
    const int steps = juce::jmin (stepCount, canvas.storyboard.getStoryStepCount());

    // On crossing 4 px, each animated tile is seeded at its current slot, so the easing starts
    // from where the tiles were drawn.
    if (! stepDragActive && std::abs (stepDragX - stepPressX) > 4.0f)
    {
        stepDragActive = true;

        for (int i = 0; i < juce::jmin (steps, 16); ++i)
            stepAnimX[(size_t) i] = stepOriginX + (float) i * stepWidth;

        stepAnimLastMs = canvas.now();
    }

    if (stepDragActive)
        stepDropIndex = storyDropIndex (stepDragX, stepGrabOffset, stepOriginX, stepWidth, steps);

    canvas.repaint();
    return true;
}

bool StoryStrip::mouseUp (const juce::MouseEvent& e)
{
    if (canvas.dragMode == dragModeScrollSteps)
    {
        canvas.dragMode = dragModeNone;
        canvas.repaint();
        return true;
    }

    if (canvas.dragMode != dragModeStoryStep)
        return false;

    const int i = draggedStep;
    const int steps = canvas.storyboard.getStoryStepCount();

    // No movement past 4 px counts as a click. The second click of a double-click is ignored here
    // and left to mouseDoubleClick.
    if (i >= 0 && ! stepDragActive)
    {
        // A click: the edited step's edit ends (committed, lanes back); another step is edited.
        if (e.getNumberOfClicks() < 2)
        {
            // Clicking the step being edited commits and ends its edit. Clicking another step
            // takes an undo snapshot first and records that it did, so restoreStepClickState won't
            // push a second one.
            if (i == canvas.storyboard.getEditedStoryStep())
            {
                canvas.storyboard.endStepEdit (true);
            }
            else if (i < steps && ! canvas.laneServices.getLaneModel().isDelaySplit())
            {
                canvas.laneServices.getUndoHistory().pushUndoSnapshot();
                stepUndoTaken = true;
                canvas.storyboard.beginStepEdit (i);
                canvas.applyLaneEditMode();
            }
        }
    }
    else if (i >= 0 && i < steps)
    {
        // The drop index is clamped into 0..steps-1 in case the story changed during the drag.
        canvas.storyboard.moveStep (i, juce::jlimit (0, steps - 1, stepDropIndex));
    }

    draggedStep = stepDropIndex = -1;
    stepDragActive = false;
    canvas.dragMode = dragModeNone;
    canvas.repaint();
    return true;
}

bool StoryStrip::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto p = e.position;

    if (stripBounds.isEmpty() || ! stripBounds.contains (p))
        return false;

    // Taken whenever it lands in the strip, so it never reaches the plot's nodes.
    const int steps = canvas.storyboard.getStoryStepCount();

    // Still taken, with no toggle, when it lands off a tile or the lanes are split or empty.
    if (steps < 1 || ! (stepWidth > 0.0f) || canvas.laneServices.getLaneModel().isDelaySplit() || ! isOnStepRow (p)
        || storyStepAt (p.x, stepOriginX, stepWidth, steps) < 0)
        return true;

    stepDeleteMode = ! stepDeleteMode;

    // Set only by a first press on a tile, and cleared by any later first press, so the saved
    // state belongs to this double-click.
    if (stepClickRecorded)
        restoreStepClickState();

    canvas.repaint();
    return true;
}

void StoryStrip::restoreStepClickState()
{
    // Undoes what the double-click's first click did to the selection and playback.
    stepClickRecorded = false;

    // One undo snapshot covers a whole click-and-restore sequence.
    if (! stepUndoTaken)
    {
        canvas.laneServices.getUndoHistory().pushUndoSnapshot();
        stepUndoTaken = true;
    }

    // When no step was edited before the click, or that step is gone, the edit is cleared and the
    // raw lanes are put back.
    if (savedEditedStep < 0 || savedEditedStep >= canvas.storyboard.getStoryStepCount())
    {
        canvas.storyboard.clearEditedStep();

        if (savedStepCurves != nullptr)
        {
            // The raw Delay and Speed lanes come back as they were (nodes, generators and morph
            // targets included), so nothing is blended a second time.
            CurveSnapshot restored;
            // Starting from the current snapshot keeps everything except the Delay and Speed lanes
            // as it is now.
            canvas.laneServices.getUndoHistory().captureCurveSnapshot (restored);
            copyLaneFromSnapshot (restored, *savedStepCurves, Lane::delay);
            copyLaneFromSnapshot (restored, *savedStepCurves, Lane::speed);
            restored.editedStep = -1;
            canvas.laneServices.getUndoHistory().restoreCurveSnapshot (restored);
        }
    }
    else
    {
        canvas.storyboard.beginStepEdit (savedEditedStep);
    }

    // Run in both branches, so the lane mode matches the restored selection before playback is
    // restored.
    canvas.applyLaneEditMode();
    canvas.storyboard.setStoryPlaying (savedStoryPlaying);
}

bool StoryStrip::mouseWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = e.position;

    // Taken only when the lane overflows and the pointer is within the lane's x range anywhere in
    // the strip.
    if (! (stepScrollMax > 0.5f) || stripBounds.isEmpty() || ! stripBounds.contains (p) || p.x < stepLaneBounds.getX()
        || p.x >= stepLaneBounds.getRight())
        return false;

    // Horizontal delta is preferred when present. Each unit scrolls 220 px: a deltaY of -0.1
    // scrolls 22 px further along.
    const float d = wheel.deltaX != 0.0f ? wheel.deltaX : wheel.deltaY;
    stepScroll = juce::jlimit (0.0f, stepScrollMax, stepScroll - d * 220.0f);
    canvas.repaint();
    return true;
}

void StoryStrip::mouseMove (const juce::MouseEvent& e)
{
    const bool over = ! stripBounds.isEmpty() && motionLockBounds.contains (e.position);

    // The tooltip and repaint change only when the pointer crosses the padlock's edge, not on
    // every move.
    if (over == motionLockHovered)
        return;

    motionLockHovered = over;
    canvas.setTooltip (over ? motionLockTooltip : "");
    canvas.repaint();
}

// Clears the hover and tooltip the padlock may still hold when the pointer leaves the canvas.
void StoryStrip::mouseExit()
{
    if (! motionLockHovered)
        return;

    motionLockHovered = false;
    canvas.setTooltip ({});
    canvas.repaint();
}

} // namespace vesk
