#pragma once

#include <juce_graphics/juce_graphics.h>

/** Geometry of the canvas's story strip: its carve into controls, the BARS and GLIDE cells, the
    scrolling row of step tiles and the tile drag. Pure functions, used by the painting and the
    mouse code alike. */
namespace vesk
{

/** Pitch of the step tiles in the row. */
constexpr float storyStepPitch = 40.0f;

/** The bar counts of the four BARS cells. */
constexpr int storyBarChoices[] = { 1, 2, 4, 8 };

struct StoryStripLayout
{
    juce::Rectangle<float> motionLock, addStep, playStop, barsCells, barsLabel, glideCells, glideLabel, stepLane;
};

/** The strip carved left to right (padlock, "+ STEP") and right to left (PLAY/STOP, BARS,
    GLIDE); the step row is what remains. */
StoryStripLayout layoutStoryStrip (juce::Rectangle<float> strip) noexcept;

/** BARS cell i (0..3) and GLIDE cell i (0..4) as drawn. */
juce::Rectangle<float> storyBarsCell (juce::Rectangle<float> cells, int i) noexcept;
juce::Rectangle<float> storyGlideCell (juce::Rectangle<float> cells, int i) noexcept;

/** The cell under x, limited to the cells (0..3 and 0..4). */
int storyBarsCellAt (juce::Rectangle<float> cells, float x) noexcept;
int storyGlideCellAt (juce::Rectangle<float> cells, float x) noexcept;

/** The BARS cell showing a bar count (-1 for a count no cell shows). */
int storyBarsCellOf (int bars) noexcept;

/** The GLIDE cell of a normalised glide value (0..4, rounded). */
int storyGlideCellOf (float normalisedGlide) noexcept;

/** How far the row scrolls: max(0, steps x pitch - row width). */
float storyScrollMax (int steps, float rowWidth) noexcept;

/** The step under x in a row whose step 0 starts at originX, or -1 (also for a pitch that is
    not above 0). */
int storyStepAt (float x, float originX, float pitch, int steps) noexcept;

/** The slot a dragged tile would land in: the one under its left edge, limited to the steps. */
int storyDropIndex (float dragX, float grabOffset, float originX, float pitch, int steps) noexcept;

/** The slot of step i while step dragged is lifted out: the others close up and leave a gap at
    the drop index. */
int storySlotDuringDrag (int step, int dragged, int dropIndex) noexcept;

/** Whether p hits the delete button of the step whose slot ends at stepRight. */
bool hitsStoryDeleteButton (juce::Point<float> p, float stepRight, float rowTop) noexcept;

/** The scroll thumb under the row; empty while the steps fit. */
juce::Rectangle<float> storyScrollThumb (juce::Rectangle<float> row, float scroll, float scrollMax, int steps) noexcept;

/** The scroll of a press on the track at x, which centres the thumb there. */
float storyScrollForTrackPress (float x, juce::Rectangle<float> row, float thumbWidth, float scrollMax) noexcept;

/** The scroll of a thumb dragged to x, grabbed grabOffset from its left edge. */
float storyScrollForThumbDrag (float x, float grabOffset, juce::Rectangle<float> row, float thumbWidth, float scrollMax) noexcept;

/** The fraction of the way an animated tile moves between two millisecond counter readings
    (the step is at most 100 ms; the difference is taken unsigned). */
float storyAnimationStep (juce::uint32 lastMs, juce::uint32 nowMs) noexcept;

/** Whether a tile at x shows in the row. */
bool isStoryTileVisible (float x, juce::Rectangle<float> row) noexcept;

/** The x of the playhead at a story position 0..1. */
float storyPlayheadX (float position, int steps, float originX) noexcept;

} // namespace vesk
