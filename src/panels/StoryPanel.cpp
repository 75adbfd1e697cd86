/*
 * Storyboard panel: a grid of up to 16 step cards with delete crosses and an add card, GLIDE and
 * LOOP selectors and six buttons. Every paint and click starts from readState, a fresh snapshot of
 * the storyboard, lane model and parameters, and calls layOut so hit areas match what is drawn. A
 * 66 ms timer compares the snapshot with the last one shown and resizes, lays out and repaints
 * only on a change. CLEAR and the ALL STEPS button need two clicks, held in clearArmed and
 * allStepsArmed. While the delay lane is split, step edits are refused and the panel is drawn
 * dimmed.
 */
#include "StoryPanel.h"

#include "canvas/SegmentedSelector.h"
#include "lookandfeel/VeskFonts.h"
#include "model/ParameterGesture.h"
#include "model/ParameterIds.h"
#include "model/ParameterLookup.h"
#include "model/StoryShapeFiles.h"
#include "panels/EngineRows.h"

namespace vesk
{

int storyPanelHeight (int stepCount) noexcept
{
    // The +5 counts the add card's cell: 0 to 4 steps need 1 row, 5 steps put the add card on a
    // second row, and 16 steps (no add card) need 4.
    const auto rows = juce::jmax (1, (juce::jlimit (0, 16, stepCount) + 5) / 5);
    // From layOut: the last button ends at 216 + 34 * rows, so 226 leaves a 10 px bottom margin; 5
    // steps give 2 rows and 294 px.
    return 34 * rows + 226;
}

int storyGlideSegment (float glide) noexcept
{
    // Glide 0..1 in five steps of 0.25, clamped: 0.3 gives lround(1.2) = 1, the "25" segment.
    return juce::jlimit (0, 4, (int) std::lround (4.0f * glide));
}

int storyLoopSegment (int bars) noexcept
{
    // Bars not in this list, such as 3, fall back to segment 0, shown as "1".
    static constexpr int choices[] { 1, 2, 4, 8 };

    for (int i = 0; i < 4; ++i)
        if (choices[i] == bars)
            return i;

    return 0;
}

bool StoryPanelState::operator== (const StoryPanelState& o) const noexcept
{
    // Every field takes part, so any change the panel shows makes the timer redraw it.
    return stepCount == o.stepCount && editedStep == o.editedStep && bars == o.bars && glideHundredths == o.glideHundredths
           && armDelay == o.armDelay && armSpeed == o.armSpeed && speedLaneShown == o.speedLaneShown && delaySplit == o.delaySplit
           && playing == o.playing && motionLock == o.motionLock && tablesValid == o.tablesValid && libraryHasStories == o.libraryHasStories;
}

namespace
{
const juce::StringArray glideLabels { "STEP", "25", "50", "75", "GLIDE" };
const juce::StringArray loopLabels { "1", "2", "4", "8" };
constexpr int loopBars[] { 1, 2, 4, 8 };

// Splits the area into count equal-width segments side by side; out must have room for count
// entries.
void layOutSegments (juce::Rectangle<float> area, juce::Rectangle<float>* out, int count)
{
    const auto width = area.getWidth() / (float) count;

    for (int i = 0; i < count; ++i)
        out[i] = { area.getX() + width * (float) i, area.getY(), width, area.getHeight() };
}
} // namespace

StoryPanel::StoryPanel (vesk::Storyboard* story, vesk::LaneServices* lanes, vesk::ParameterServices* parameters, const SkinPalette* paletteToUse, std::function<bool()> newIsSpeedLaneShown, std::function<void()> newOnSaveStory, std::function<void (juce::Rectangle<int>)> newOnLoadStoryMenu, std::function<void()> newOnStepEditStarted)
    : VeskPanel (paletteToUse),
      isSpeedLaneShown (std::move (newIsSpeedLaneShown)),
      onSaveStory (std::move (newOnSaveStory)),
      onLoadStoryMenu (std::move (newOnLoadStoryMenu)),
      onStepEditStarted (std::move (newOnStepEditStarted)),
      storyboard (story),
      laneServices (lanes),
      parameterServices (parameters)
{
    // Must come before readState, which copies the cached libraryHasStories.
    refreshLibraryState();
    const auto state = readState();
    setSize (296, vesk::storyPanelHeight (state.stepCount));
    layOut (state);
    startTimer (66);
}

StoryPanel::~StoryPanel()
{
    stopTimer();
}

// After this, hasServices guards readState, mouseDown and paint.
void StoryPanel::dropServices()
{
    storyboard = nullptr;
    laneServices = nullptr;
    parameterServices = nullptr;
}

void StoryPanel::refreshLibraryState()
{
    // Cached: listStories runs only here, from the constructor, mouseEnter and a LOAD click.
    libraryHasStories = ! vesk::listStories().isEmpty();
}

vesk::Lane StoryPanel::currentLane() const
{
    // Without the isSpeedLaneShown callback the delay lane is always used.
    return isSpeedLaneShown && isSpeedLaneShown() ? vesk::Lane::speed : vesk::Lane::delay;
}

vesk::StoryPanelState StoryPanel::readState() const
{
    vesk::StoryPanelState s;

    // Without services, the default-constructed state is returned.
    if (! hasServices())
        return s;

    const auto& story = *storyboard;
    // Clamped to the 16 step cards the panel has.
    s.stepCount = juce::jlimit (0, 16, story.getStoryStepCount());
    s.editedStep = story.getEditedStoryStep();
    s.bars = story.getStoryBars();
    s.armDelay = story.isStoryArmed (vesk::Lane::delay);
    s.armSpeed = story.isStoryArmed (vesk::Lane::speed);
    s.playing = story.isPlaying();
    s.tablesValid = story.tablesValid.load() != 0;
    s.delaySplit = laneServices->getLaneModel().isDelaySplit();
    s.motionLock = parameterServices->isMotionLocked();
    s.speedLaneShown = currentLane() == vesk::Lane::speed;
    s.libraryHasStories = libraryHasStories;

    auto* glide = parameterServices->parameter (vesk::ParamId::glide);
    // The plain glide value in hundredths, truncated (0.249 gives 24); a missing glide parameter
    // reads as 100, the GLIDE segment.
    s.glideHundredths = glide != nullptr ? (int) (100.0f * glide->convertFrom0to1 (glide->getValue())) : 100;
    return s;
}

void StoryPanel::layOut (const vesk::StoryPanelState& s)
{
    const auto w = (float) (getWidth() - 24);
    const auto n = juce::jmin (s.stepCount, 16);
    // paintedSteps bounds the card loops in paint and mouseDown.
    paintedSteps = n;

    // Five columns 48 px apart and rows 34 px apart, each card 44 x 30: step 7 is column 2, row 1,
    // at (108, 66).
    const auto cell = [] (int i) { return juce::Rectangle<float> (12.0f + 48.0f * (float) (i % 5), 32.0f + 34.0f * (float) (i / 5), 44.0f, 30.0f); };

    for (int i = 0; i < 16; ++i)
    {
        stepCards[(size_t) i] = i < n ? cell (i) : juce::Rectangle<float>();
        // A 10 x 10 cross at the card's top-right corner; its right edge, at 43.5, stays inside
        // the 44 px card.
        deleteCrosses[(size_t) i] = i < n ? juce::Rectangle<float> (cell (i).getX() + 33.5f, cell (i).getY() + 0.5f, 10.0f, 10.0f)
                                          : juce::Rectangle<float>();
    }

    // The add card takes the cell after the last step, and there is none once all 16 cells are
    // used.
    addCard = n < 16 ? cell (n) : juce::Rectangle<float>();

    // Same row count as storyPanelHeight, so the controls below start right after the card rows.
    const auto rows = juce::jmax (1, (n + 5) / 5);
    auto y = 32.0f + 34.0f * (float) rows + 6.0f;
    // Captions take up to 46 px; at the panel width of 296, w = 272 and each selector row is 226
    // px wide.
    const auto captionWidth = juce::jmin (w, 46.0f);

    glideRow = { 12.0f + captionWidth, y, w - captionWidth, 20.0f };
    layOutSegments (glideRow, glideSegments.data(), 5);
    y += 24.0f;
    loopRow = { 12.0f + captionWidth, y, w - captionWidth, 20.0f };
    layOutSegments (loopRow, loopSegments.data(), 4);
    y += 24.0f + 4.0f;

    // Two columns with a 6 px gap: (272 - 6) / 2 = 133 px each.
    const auto half = (w - 6.0f) / 2.0f;
    buttons.play = { 12.0f, y, half, 22.0f };
    buttons.clear = { 12.0f + half + 6.0f, y, half, 22.0f };
    y += 26.0f;
    buttons.save = { 12.0f, y, half, 22.0f };
    buttons.load = { 12.0f + half + 6.0f, y, half, 22.0f };
    y += 26.0f;
    buttons.allSteps = { 12.0f, y, w, 22.0f };
    y += 26.0f;
    buttons.arm = { 12.0f, y, w, 22.0f };
    y += 26.0f;
    buttons.motionLock = { 12.0f, y, w, 22.0f };
}

void StoryPanel::timerCallback()
{
    if (vesk::findParentEditor (*this) == nullptr)
    {
        stopTimer();
        return;
    }

    const auto state = readState();

    // The first tick always lays out; after that, only a changed state does.
    if (hasShownState && state == shownState)
        return;

    shownState = state;
    hasShownState = true;
    // Any change in what is shown disarms the ALL STEPS confirmation; clearArmed is left as it is.
    allStepsArmed = false;
    setSize (296, vesk::storyPanelHeight (state.stepCount));
    layOut (state);
    repaint();
}

void StoryPanel::mouseEnter (const juce::MouseEvent&)
{
    // A story saved or deleted while the pointer was elsewhere shows up when it comes back.
    const auto had = libraryHasStories;
    refreshLibraryState();

    if (had != libraryHasStories)
        repaint();
}

void StoryPanel::mouseDown (const juce::MouseEvent& e)
{
    if (! hasServices())
        return;

    const auto p = e.position;
    // State and layout are re-read at the click, so the hit areas match the storyboard now rather
    // than at the last tick.
    const auto s = readState();
    layOut (s);

    // A click anywhere but ALL STEPS disarms its confirmation.
    if (! buttons.allSteps.contains (p))
        allStepsArmed = false;

    // Disarms CLEAR and repaints; every branch except CLEAR, SAVE and LOAD ends through it.
    const auto done = [this]
    {
        clearArmed = false;
        repaint();
    };

    // Crosses are tested before cards because each cross lies inside its card.
    for (int j = 0; j < paintedSteps; ++j)
    {
        if (deleteCrosses[(size_t) j].contains (p))
        {
            // With the delay split, a cross click deletes nothing but still disarms CLEAR.
            if (! s.delaySplit)
                storyboard->deleteStep (j);

            return done();
        }

        if (stepCards[(size_t) j].contains (p))
        {
            if (j == s.editedStep)
            {
                // Leaving the edit commits it and restores the lanes, as the canvas does.
                storyboard->endStepEdit (true);
            }
            else if (j < s.stepCount && ! s.delaySplit)
            {
                // Opening a different step pushes an undo snapshot first, then notifies
                // onStepEditStarted when it is set.
                laneServices->getUndoHistory().pushUndoSnapshot();
                storyboard->beginStepEdit (j);

                if (onStepEditStarted)
                    onStepEditStarted();
            }

            return done();
        }
    }

    if (addCard.contains (p))
    {
        if (! s.delaySplit)
            storyboard->addStep();

        return done();
    }

    for (int i = 0; i < 5; ++i)
    {
        if (glideSegments[(size_t) i].contains (p))
        {
            // Segment i sets the plain glide value to 0, 0.25, 0.5, 0.75 or 1.
            ParameterGesture::setPlainOnce (parameterServices->parameter (vesk::ParamId::glide), 0.25f * (float) i);

            return done();
        }
    }

    for (int k = 0; k < 4; ++k)
    {
        if (loopSegments[(size_t) k].contains (p))
        {
            storyboard->setStoryBars (juce::jlimit (1, 8, loopBars[k]));
            return done();
        }
    }

    if (buttons.play.contains (p))
    {
        // STOP is always allowed while the tables are valid; starting also needs the lanes linked
        // and at least one lane armed, and first ends any step edit with a commit.
        if (s.tablesValid)
        {
            if (s.playing)
                storyboard->setStoryPlaying (false);
            else if (! s.delaySplit && (s.armDelay || s.armSpeed))
            {
                storyboard->endStepEdit (true);
                storyboard->setStoryPlaying (true);
            }
        }

        return done();
    }

    if (buttons.clear.contains (p))
    {
        if (s.tablesValid)
        {
            // The first click arms and the second clears; the branch skips done so the armed state
            // survives until another click disarms it.
            if (clearArmed)
            {
                storyboard->clearStoryboard();
                clearArmed = false;
            }
            else
            {
                clearArmed = true;
            }
        }

        repaint();
        return;
    }

    if (buttons.save.contains (p))
    {
        // Nothing to save without steps; clearArmed is not reset by this click.
        if (s.stepCount > 0 && onSaveStory)
            onSaveStory();

        return;
    }

    if (buttons.load.contains (p))
    {
        // The library is rescanned at the click, and the menu gets the button's area in screen
        // coordinates.
        refreshLibraryState();

        if (libraryHasStories && onLoadStoryMenu)
            onLoadStoryMenu (localAreaToGlobal (buttons.load).getSmallestIntegerContainer());

        return;
    }

    if (buttons.allSteps.contains (p))
    {
        if (s.stepCount > 0 && ! s.delaySplit)
        {
            // Two clicks as for CLEAR, but the armed state also ends on any state change seen by
            // the timer.
            if (allStepsArmed)
            {
                storyboard->applyLaneToAllSteps (currentLane());
                allStepsArmed = false;
            }
            else
            {
                allStepsArmed = true;
            }
        }

        return done();
    }

    if (buttons.arm.contains (p))
    {
        if (s.stepCount > 0)
        {
            const auto lane = currentLane();
            // Toggles the arm of the lane currently shown, leaving the other lane's arm untouched.
            storyboard->setStoryArm (lane, ! (lane == vesk::Lane::speed ? s.armSpeed : s.armDelay));
        }

        return done();
    }

    if (buttons.motionLock.contains (p))
    {
        // Motion lock toggles even while the delay is split or there are no steps.
        parameterServices->setMotionLock (! parameterServices->isMotionLocked());
        return done();
    }

    // A click on empty space still disarms CLEAR.
    done();
}

void StoryPanel::paint (juce::Graphics& g)
{
    if (palette == nullptr || ! hasServices())
        return;

    const auto& pal = *palette;
    const auto s = readState();
    // Laid out again here, so painting never uses rectangles from an older state.
    layOut (s);

    const auto w = (float) (getWidth() - 24);
    // With the delay split, every card element is drawn at 0.35 of its alpha, e.g. the edited card
    // fill goes from 71 to 25.
    const auto dim = s.delaySplit ? 0.35f : 1.0f;
    // Dark palettes use the accent for fill, outline and live curve alike.
    const auto stepAccent = pal.isDark ? PaletteSlot::accent : PaletteSlot::drawnLane;
    const auto stepOutline = pal.isDark ? PaletteSlot::accent : PaletteSlot::boxOutline;
    const auto stepLive = pal.isDark ? PaletteSlot::accent : PaletteSlot::undrawnLane;
    const auto speedLane = s.speedLaneShown;

    g.setColour (pal[PaletteSlot::ink]);
    g.setFont (VeskFonts::bold (11.0f, 0.1f));
    g.drawText ("STORYBOARD", juce::Rectangle<float> (12.0f, 10.0f, w, 16.0f), juce::Justification::centredLeft, true);

    if (s.delaySplit)
    {
        g.setColour (pal.withAlpha (PaletteSlot::warning, 0.85f));
        g.setFont (VeskFonts::bold (9.0f));
        g.drawText (juce::String::fromUTF8 ("DELAY L/R SPLIT \xe2\x80\x94 SET LINK TO USE STEPS"), juce::Rectangle<float> (14.0f, 10.0f, w - 4.0f, 16.0f),
                    juce::Justification::centredRight, true);
    }

    for (int i = 0; i < paintedSteps; ++i)
    {
        const auto card = stepCards[(size_t) i];
        const auto edited = i == s.editedStep;

        g.setColour (edited ? pal.withAlphaByte (stepAccent, juce::roundToInt (71.0f * dim))
                            : juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (31.0f * dim)));
        g.fillRoundedRectangle (card, 3.0f);

        if (edited)
        {
            g.setColour (pal.withAlphaByte (stepLive, juce::roundToInt (217.0f * dim)));
            g.drawRoundedRectangle (card, 3.0f, 1.3f);
        }
        else
        {
            g.setColour (pal.withAlphaByte (stepOutline, juce::roundToInt (89.0f * dim)));
            g.drawRoundedRectangle (card, 3.0f, 1.0f);
        }

        // Each card shows the curve of the lane currently shown, rendered into the shared preview
        // buffer.
        if (speedLane)
            storyboard->renderStepSpeedCurve (i, preview.data(), (int) preview.size());
        else
            storyboard->renderStepDelayCurve (i, preview.data(), (int) preview.size());

        juce::Path path;

        for (size_t j = 0; j < preview.size(); ++j)
        {
            // x moves 40/383 px per sample, so sample 383 lands at card x + 42; values are clamped
            // to 0..1 and drawn from 28 px (0) up to 2 px (1) below the card top.
            const juce::Point<float> point (card.getX() + 2.0f + 40.0f * (float) j / 383.0f,
                                            card.getY() + 28.0f - 26.0f * juce::jlimit (0.0f, 1.0f, preview[j]));

            if (j == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }

        g.setColour (edited ? pal[stepLive].withMultipliedAlpha (dim) : pal.withAlphaByte (PaletteSlot::ink, 178).withMultipliedAlpha (dim));
        g.strokePath (path, juce::PathStrokeType (1.2f));

        g.setColour (pal.withAlpha (PaletteSlot::ink, 0.55f * dim));
        g.setFont (VeskFonts::bold (8.0f));
        g.drawText (juce::String (i + 1), juce::Rectangle<float> (card.getX() + 2.0f, card.getY() + 20.0f, 12.0f, 9.0f),
                    juce::Justification::centredLeft, false);

        const auto cross = deleteCrosses[(size_t) i];
        g.setColour (juce::Colours::black.withAlpha (0.5f * dim));
        g.fillEllipse (cross);
        const auto centre = cross.getCentre();
        g.setColour (pal.withAlpha (PaletteSlot::ink, 0.9f * dim));
        g.drawLine (centre.x - 2.0f, centre.y - 2.0f, centre.x + 2.0f, centre.y + 2.0f, 1.2f);
        g.drawLine (centre.x - 2.0f, centre.y + 2.0f, centre.x + 2.0f, centre.y - 2.0f, 1.2f);
    }

    if (! addCard.isEmpty())
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 15));
        g.fillRoundedRectangle (addCard, 3.0f);
        // Dimmed when split, matching the refused add click.
        g.setColour (pal.withAlpha (stepOutline, s.delaySplit ? 0.2f : 0.5f));
        g.drawRoundedRectangle (addCard, 3.0f, 1.0f);
        g.setColour (pal.withAlpha (PaletteSlot::ink, s.delaySplit ? 0.3f : 0.8f));
        g.setFont (VeskFonts::plain (16.0f));
        g.drawText ("+", addCard, juce::Justification::centred, false);
    }

    const auto caption = [&] (const juce::Rectangle<float>& row, const char* text)
    {
        g.setColour (pal[PaletteSlot::ink]);
        g.setFont (VeskFonts::bold (9.0f, 0.08f));
        g.drawText (text, juce::Rectangle<float> (12.0f, row.getY(), juce::jmin (w, 46.0f), 20.0f), juce::Justification::centredLeft, true);
    };

    caption (glideRow, "GLIDE");
    // Hundredths go back to 0..1 for the segment choice, so 24 gives lround(0.96) = 1.
    vesk::paintSegmentedSelector (g, pal, glideRow, glideLabels, vesk::storyGlideSegment ((float) s.glideHundredths / 100.0f), true, 8.5f,
                                  glideSegments.data());
    caption (loopRow, "LOOP");
    vesk::paintSegmentedSelector (g, pal, loopRow, loopLabels, vesk::storyLoopSegment (s.bars), true, 8.5f, loopSegments.data());

    const auto button = [&] (juce::Rectangle<float> r, const juce::String& text, bool enabled, bool armedOrOn, PaletteSlot colourSlot)
    {
        // A button that cannot act is never drawn lit, whatever state it stands for (an arm
        // with no steps).
        const auto active = enabled && armedOrOn;
        g.setColour (active ? pal.withAlphaByte (colourSlot, 230) : juce::Colours::black.withAlpha (enabled ? 0.12f : 0.05f));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (pal.withAlpha (stepOutline, enabled ? 0.4f : 0.2f));
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
        g.setColour (active ? pal[PaletteSlot::inkOnLight] : pal.withAlpha (PaletteSlot::ink, enabled ? 0.9f : 0.4f));
        g.setFont (VeskFonts::bold (9.0f));
        g.drawText (text, r, juce::Justification::centred, true);
    };

    const auto laneArmed = speedLane ? s.armSpeed : s.armDelay;
    const auto arrow = juce::String::fromUTF8 (" \xe2\x86\x92 ALL STEPS");

    // Enabled on the same conditions under which a click in mouseDown would start or stop
    // playback.
    button (buttons.play, s.playing ? "STOP" : "PLAY", s.tablesValid && (s.playing || (! s.delaySplit && (s.armDelay || s.armSpeed))), s.playing, PaletteSlot::highlight);
    button (buttons.clear, clearArmed ? "CLEAR?" : "CLEAR", s.tablesValid, clearArmed, PaletteSlot::warning);
    button (buttons.save, "SAVE", s.stepCount > 0, false, PaletteSlot::highlight);
    button (buttons.load, "LOAD", s.libraryHasStories, false, PaletteSlot::highlight);
    // While armed the label turns into the confirmation question.
    button (buttons.allSteps, allStepsArmed ? juce::String ("REPLACE IN ALL STEPS?") : (speedLane ? "SPEED CURVE" : "DELAY CURVE") + arrow,
            s.stepCount > 0 && ! s.delaySplit, allStepsArmed, PaletteSlot::warning);
    button (buttons.arm, juce::String (speedLane ? "SPEED" : "DELAY") + (laneArmed ? " IN LOOP" : " HELD (LIVE CURVE)"), s.stepCount > 0,
            laneArmed, PaletteSlot::highlight);
    // Always enabled, like its click handler, which has no conditions.
    button (buttons.motionLock, s.motionLock ? "KEEP STORY ON PRESET LOAD" : "PRESET SETS STORY", true, s.motionLock, PaletteSlot::highlight);
}

} // namespace vesk
