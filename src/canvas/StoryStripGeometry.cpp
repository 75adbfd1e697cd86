/*
 * Pure geometry for the story strip: layoutStoryStrip carves fixed-width controls from both ends
 * of the strip and leaves the step row, the cell functions map between BARS or GLIDE cell indices,
 * x positions and values, and the row functions turn scroll, pointer x and drag offsets into step
 * indices, drop slots, thumb rectangles and animation fractions. Most of them limit their result
 * or return a neutral value for non-finite or non-positive input, so the mouse code can pass any
 * pointer position.
 */
#include "canvas/StoryStripGeometry.h"

#include <cmath>

namespace vesk
{

StoryStripLayout layoutStoryStrip (juce::Rectangle<float> strip) noexcept
{
    StoryStripLayout l;
    // The fixed parts take 86 px on the left and 258 px on the right inside 12 px side margins, so
    // a 600 px strip leaves a 232 px step row.
    auto inner = strip.reduced (12.0f, 6.0f);

    l.motionLock = inner.removeFromLeft (18.0f);
    inner.removeFromLeft (8.0f);
    l.addStep = inner.removeFromLeft (52.0f);
    inner.removeFromLeft (8.0f);

    l.playStop = inner.removeFromRight (46.0f);
    inner.removeFromRight (8.0f);
    l.barsCells = inner.removeFromRight (60.0f);
    l.barsLabel = inner.removeFromRight (30.0f);
    inner.removeFromRight (10.0f);
    l.glideCells = inner.removeFromRight (60.0f);
    l.glideLabel = inner.removeFromRight (34.0f);
    inner.removeFromRight (10.0f);

    l.stepLane = inner;
    return l;
}

juce::Rectangle<float> storyBarsCell (juce::Rectangle<float> cells, int i) noexcept
{
    // Cells sit 15 px apart (4 x 15 = the 60 px BARS area); GLIDE below uses 12 px (5 x 12 = 60).
    return juce::Rectangle<float> (cells.getX() + 15.0f * (float) i, cells.getY(), 15.0f, cells.getHeight()).reduced (1.5f, 3.0f);
}

juce::Rectangle<float> storyGlideCell (juce::Rectangle<float> cells, int i) noexcept
{
    return juce::Rectangle<float> (cells.getX() + 12.0f * (float) i, cells.getY(), 12.0f, cells.getHeight()).reduced (1.5f, 5.0f);
}

namespace
{
// A zero or negative width and a NaN offset both give cell 0; otherwise the index is truncated and
// limited to 0..last.
int cellAt (float offset, float cellWidth, int last) noexcept
{
    if (! (cellWidth > 0.0f) || ! std::isfinite (offset))
        return 0;

    const float cell = offset / cellWidth;
    return cell <= 0.0f ? 0 : cell >= (float) last ? last
                                                   : (int) cell;
}
} // namespace

int storyBarsCellAt (juce::Rectangle<float> cells, float x) noexcept
{
    // With the 60 px area each cell is 15 px wide, so x 40 px into the cells gives 40 / 15 = 2.67,
    // cell 2.
    return cellAt (x - cells.getX(), cells.getWidth() * 0.25f, 3);
}

int storyGlideCellAt (juce::Rectangle<float> cells, float x) noexcept
{
    return cellAt (x - cells.getX(), cells.getWidth() / 5.0f, 4);
}

int storyBarsCellOf (int bars) noexcept
{
    for (int i = 0; i < 4; ++i)
        if (storyBarChoices[i] == bars)
            return i;

    return -1;
}

int storyGlideCellOf (float normalisedGlide) noexcept
{
    // A non-finite glide value shows as the last cell.
    if (! std::isfinite (normalisedGlide))
        return 4;

    // 0.6 gives 2.4, cell 2; 0.63 gives 2.52, cell 3.
    return juce::jlimit (0, 4, (int) std::lround (4.0f * normalisedGlide));
}

float storyScrollMax (int steps, float rowWidth) noexcept
{
    // 8 steps in a 232 px row scroll by 8 x 40 - 232 = 88 px.
    return juce::jmax (0.0f, storyStepPitch * (float) juce::jmax (0, steps) - rowWidth);
}

int storyStepAt (float x, float originX, float pitch, int steps) noexcept
{
    if (! (pitch > 0.0f))
        return -1;

    const float position = (x - originX) / pitch;

    // With the -1 bound and truncation toward zero, x from one pitch left of originX up to originX
    // also maps to step 0.
    if (! std::isfinite (position) || position <= -1.0f || position >= (float) steps)
        return -1;

    return (int) position; // toward zero
}

int storyDropIndex (float dragX, float grabOffset, float originX, float pitch, int steps) noexcept
{
    if (! (pitch > 0.0f) || steps < 1)
        return 0;

    // The slot under the tile's left edge: pitch 40, origin 100, dragX 190, grab 10 gives floor(80
    // / 40) = slot 2.
    const float slot = std::floor ((dragX - grabOffset - originX) / pitch);

    if (! std::isfinite (slot) || slot <= 0.0f)
        return 0;

    return slot >= (float) (steps - 1) ? steps - 1 : (int) slot;
}

int storySlotDuringDrag (int step, int dragged, int dropIndex) noexcept
{
    // Dragged 1, drop 3: steps 0, 2, 3, 4 go to slots 0, 1, 2, 4, leaving slot 3 empty.
    const int j = step > dragged ? step - 1 : step;
    return j >= dropIndex ? j + 1 : j;
}

bool hitsStoryDeleteButton (juce::Point<float> p, float stepRight, float rowTop) noexcept
{
    return p.getDistanceFrom ({ stepRight - 7.5f, rowTop + 6.5f }) <= 7.0f;
}

juce::Rectangle<float> storyScrollThumb (juce::Rectangle<float> row, float scroll, float scrollMax, int steps) noexcept
{
    if (! (scrollMax > 0.5f) || steps < 1)
        return {};

    const float w = row.getWidth();
    // The thumb is the row's visible fraction of the row, at least 20 px: 232 x 232 / 320 = 168
    // px.
    const float m = juce::jmax (20.0f, w * w / (storyStepPitch * (float) steps));
    const float x = juce::jlimit (0.0f, 1.0f, scroll / scrollMax) * (w - m) + row.getX();
    return { x, row.getBottom() + 2.0f, m, 3.0f };
}

float storyScrollForTrackPress (float x, juce::Rectangle<float> row, float thumbWidth, float scrollMax) noexcept
{
    const float travel = row.getWidth() - thumbWidth;

    if (! (travel > 0.5f) || ! (scrollMax > 0.0f))
        return 0.0f;

    // Half the thumb width is subtracted so the thumb's centre lands on x.
    return juce::jlimit (0.0f, scrollMax, ((x - row.getX()) - thumbWidth * 0.5f) / travel * scrollMax);
}

float storyScrollForThumbDrag (float x, float grabOffset, juce::Rectangle<float> row, float thumbWidth, float scrollMax) noexcept
{
    const float travel = row.getWidth() - thumbWidth;

    if (! (travel > 0.5f) || ! (scrollMax > 0.5f))
        return 0.0f;

    const float t = juce::jlimit (row.getX(), row.getX() + travel, x - grabOffset);
    return juce::jlimit (0.0f, scrollMax, (t - row.getX()) / travel * scrollMax);
}

float storyAnimationStep (juce::uint32 lastMs, juce::uint32 nowMs) noexcept
{
    // The unsigned difference survives the counter wrapping; the 100 ms cap limits one step to
    // about 0.84. A 16 ms frame moves a tile about 0.25 of the way (55 ms time constant).
    const juce::uint32 dt = juce::jmin ((juce::uint32) 100, (juce::uint32) (nowMs - lastMs));
    return 1.0f - std::exp (-(float) dt / 55.0f);
}

bool isStoryTileVisible (float x, juce::Rectangle<float> row) noexcept
{
    // A tile counts as shown when any part of it lies within the row, with 1 px of slack either
    // side.
    return x + storyStepPitch >= row.getX() - 1.0f && x <= row.getRight() + 1.0f;
}

float storyPlayheadX (float position, int steps, float originX) noexcept
{
    return juce::jlimit (0.0f, 1.0f, position) * storyStepPitch * (float) steps + originX;
}

} // namespace vesk
