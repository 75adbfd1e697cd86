#pragma once

#include "model/LaneTypes.h"
#include "model/ParameterIds.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

/** The canvas's views: the nine curve lanes (their numbers are the lane numbers), then the
    output EQ, the stereo image, the motion matrix and the reverse view. */
enum CanvasView : int
{
    canvasViewDelay = 0,
    canvasViewFeedback = 1,
    canvasViewPan = 2,
    canvasViewLevel = 3,
    canvasViewShimmer = 4,
    canvasViewMod = 5,
    canvasViewLr = 6,
    canvasViewWidth = 7,
    canvasViewSpeed = 8,
    canvasViewEq = 9,
    canvasViewStereo = 10,
    canvasViewMatrix = 11,
    canvasViewReverse = 12
};

/** The fourteen tabs, in the order of their title and description tables. */
enum CanvasTab : int
{
    canvasTabDelay = 0,
    canvasTabFeedback,
    canvasTabPan,
    canvasTabLevel,
    canvasTabShimmer,
    canvasTabMod,
    canvasTabLr,
    canvasTabWidth,
    canvasTabEq,
    canvasTabStereo,
    canvasTabMatrix,
    canvasTabReverse,
    canvasTabSpeed,
    canvasTabMore,
    numCanvasTabs
};

/** Slots of the stored tab rectangles: DELAY, FB, PAN, LVL, SHIM, three slots that stay empty,
    SPEED, MORE, EQ, STEREO, MATRIX, REVERSE. */
enum TabSlot : int
{
    tabSlotDelay = 0,
    tabSlotFeedback = 1,
    tabSlotPan = 2,
    tabSlotLevel = 3,
    tabSlotShimmer = 4,
    tabSlotSpeed = 8,
    tabSlotMore = 9,
    tabSlotEq = 10,
    tabSlotStereo = 11,
    tabSlotMatrix = 12,
    tabSlotReverse = 13,
    numTabSlots = 14
};

/** Gestures in progress on the canvas. */
enum CanvasDragMode : int
{
    dragModeNone = 0,
    dragModeBrush,
    dragModeEqBand,
    dragModeNode,
    dragModeSegmentHandle,
    dragModeSegmentBody,
    dragModeInHandle,
    dragModeOutHandle,
    dragModeReshape,
    dragModeOffset,
    dragModeScrollSteps,
    dragModeStoryStep,
    dragModeStrip
};

namespace vesk
{

constexpr bool isLaneView (int view) noexcept { return view >= 0 && view <= 8; }

/** The lane a view edits: views 1..8 their own, every other view the Delay lane. */
constexpr Lane laneOfView (int view) noexcept { return findLane (view).value_or (Lane::delay); }

/** Tab titles and descriptions; indices are clamped into 0..13. */
const char* viewTabTitle (int tab) noexcept;
const char* viewTabDescription (int tab) noexcept;

/** The CanvasTab a tab slot stands for, and back (-1 where there is none). */
int canvasTabOfSlot (int slot) noexcept;
int tabSlotOfCanvasTab (int tab) noexcept;

/** The view a tab shows (-1 for MORE, which opens the lane panel instead). */
int viewOfCanvasTab (int tab) noexcept;

/** A lane's amount parameter (none for the Width lane) and its morph parameter. */
std::optional<ParamId> amountParameterIdForLane (Lane lane) noexcept;
ParamId morphParameterIdForLane (Lane lane) noexcept;

//==============================================================================
// Frequency axis and value mapping

/** The one frequency axis: 20 Hz .. 20 kHz logarithmic, as 0..1. */
float frequencyToNormX (float hz) noexcept;

/** The frequency of an axis position (clamped into 0..1). */
float normXToFrequency (float x) noexcept;

/** A lane value 0..1 as a y in a plot (2 units clear at the top and bottom), and back. */
float valueToScreenY (float value, juce::Rectangle<float> plot) noexcept;
float screenYToValue (float sy, juce::Rectangle<float> plot) noexcept;

/** Curve sample i of 385 and table index j of 128 (may be fractional) as screen x. */
float sampleToScreenX (int sample, juce::Rectangle<float> plot) noexcept;
float tableIndexToScreenX (float index, juce::Rectangle<float> plot) noexcept;

//==============================================================================
// Snapping and value texts

/** The axis position of the nearest semitone, or 0 or 1 when one of the ends lies nearer. */
float snapToSemitone (float x) noexcept;

/** The nearest entry of a Speed gear table (1 Octaves, 2 Fifths, 3 Ratchet, other non-zero
    Octaves); gears 0 returns the value unchanged. Ties go to the earlier entry. */
float snapToSpeedGear (float value, int gears) noexcept;

/** The values of a gear table (empty for gears 0). */
juce::Array<float> speedGearValues (int gears);

/** Snaps a lane value as the view's node edits do. */
float snapLaneValue (int view, float y, int gears) noexcept;

/** The value step of a lane view's snap: 0.0625 Delay, 0.125 Pan, L/R, Width and Speed, else 0.05. */
float laneValueStep (int view) noexcept;

/** The display text of a lane value; delayMs is the Delay lane's value in ms (used on view 0). */
juce::String laneValueText (int view, float y, int gears, float delayMs);

/** "1.20 kHz" above 1 kHz (two decimals), else "250 Hz". */
juce::String formatNodeFrequency (float hz);

/** The cursor read-out's form: "1.200kHz" or "250Hz". */
juce::String formatCursorFrequency (float hz);

//==============================================================================
// Spectrum display

/** Fills gaps (entries <= 0) in a 128-band display spectrum: leading gaps take the first
    present value, inner gaps are interpolated, trailing gaps stay. Non-finite entries become 0
    first. */
void fillSpectrumGaps (float* values) noexcept;

struct SpectrumDecay
{
    float fast = 1.0f, slow = 1.0f;
};

/** The decay of the shown curves between two millisecond counter readings: the step is at most
    100 ms (a step backwards counts as 100). */
SpectrumDecay spectrumDecayBetween (juce::uint32 lastMs, juce::uint32 nowMs) noexcept;

/** The drawn level 0..1 of a display band (smoothed over its neighbours, optionally tilted by
    +4.5 dB per octave about band 72). */
float spectrumBandLevel (const float* values, int band, bool slope) noexcept;

/** One display step's spectrum as drawn: each band's level 0..1 of the plot height for the input
    fill, the delay fill and line, and the input peak line (-1 where the peak line leaves the point
    out, within 1.5 units of the plot's bottom). */
struct ShownSpectrum
{
    std::array<std::array<float, 128>, 3> levels {};
};

ShownSpectrum shownSpectrum (const float* input, const float* delay, const float* peak, bool slope, juce::Rectangle<float> plot) noexcept;

/** Whether two levels draw the same. */
bool sameShownLevel (float a, float b) noexcept;

/** The plot's rows where the spectrum's drawing differs between two display steps: across the
    plot's width, from just above the highest to just below the lowest point a changed curve draws
    at or beside a changed band (before or after); empty when nothing changed. */
juce::Rectangle<float> spectrumChangeRows (juce::Rectangle<float> plot, const ShownSpectrum& before, const ShownSpectrum& after) noexcept;

/** The plot's areas where the spectrum's drawing differs between two display steps, column by
    column (4 bands each, 2 units wider at each side): in each column whose drawing changed, the rows spectrumChangeRows finds among
    the bands that column draws. Two strips one unit wide at the plot's left and right edges over
    the rows of all columns make the areas' bounds as wide as the plot. Empty when nothing changed. */
std::vector<juce::Rectangle<float>> spectrumChangeAreas (juce::Rectangle<float> plot, const ShownSpectrum& before, const ShownSpectrum& after);

//==============================================================================
// Regions

/** A stored region grown by a hit margin; an empty region never hits. */
bool hitsGrown (juce::Rectangle<float> region, float dx, float dy, float dw, float dh, juce::Point<float> p) noexcept;

/** A region grown by a hit margin; an empty region stays empty. */
juce::Rectangle<float> grownHitArea (juce::Rectangle<float> region, float dx, float dy, float dw, float dh) noexcept;

/** The hit areas of the Delay lane's LINK, L and R chips, shared by press and hover. */
std::array<juce::Rectangle<float>, 3> splitChipHitAreas (juce::Rectangle<float> link, juce::Rectangle<float> left, juce::Rectangle<float> right) noexcept;

/** The tab bar's hover zone: the DELAY tab to the REVERSE tab (DELAY alone when REVERSE is
    empty), grown; empty without a DELAY tab. */
juce::Rectangle<float> tabBarHoverZone (juce::Rectangle<float> delayTab, juce::Rectangle<float> reverseTab) noexcept;

/** The carve of the canvas into tab bar, chip row, story strip, axis column and plot. */
struct CanvasFrame
{
    juce::Rectangle<float> tabBar, chipRow, chipBar, storyStrip, axisColumn, plot, lanePlot, eqPlot;
};

bool viewHasChipRow (int view, bool simpleView) noexcept;
bool viewHasStoryStrip (int view, bool simpleView) noexcept;

CanvasFrame layoutCanvasFrame (juce::Rectangle<float> localBounds, int view, bool simpleView) noexcept;

/** The tab rectangles by TabSlot (slots 5..7 empty). */
std::array<juce::Rectangle<float>, numTabSlots> layoutTabs (const CanvasFrame& frame) noexcept;

/** The tab-bar chips, right to left from the plot's right edge. */
struct TabBarChips
{
    juce::Rectangle<float> nodes, slope, hold, scope, key;
    float separator1X = 0, separator2X = 0, separatorY = 0;
};

TabBarChips layoutTabBarChips (const CanvasFrame& frame) noexcept;

/** The chip row of a lane view. */
struct LaneChipRow
{
    juce::Rectangle<float> link, left, right, amountLabel, amountSlider, amountValue;
    juce::Rectangle<float> morphLabel, morphA, morphB, morphSlider;
    juce::Rectangle<float> setB, reset, story, gears, range;
    float splitSeparatorX = -1, speedSeparatorX = -1;
};

LaneChipRow layoutLaneChipRow (const CanvasFrame& frame, int view) noexcept;

/** Hairline thickness: a whole number of device pixels in canvas units. */
float hairlineThickness (float physicalScale) noexcept;

/** The tab hover card under a tab (kept inside the plot even when it is narrow). */
juce::Rectangle<float> tabHoverCardBounds (juce::Rectangle<float> tab, juce::Rectangle<float> plot, float chipY) noexcept;

//==============================================================================
// Background image cache

/** Whether the background image must be painted again. keyMatches: the palette, view, simple
    view, strip and chip row it was painted for equal the current ones. A scale that changed
    since the previous paint keeps the old image until two paints agree. */
bool gridImageNeedsRebuild (bool cacheValid, bool keyMatches, float scale, float previousPaintScale, float cachedScale, bool sizeDiffers) noexcept;

//==============================================================================
// Segmented selector

/** The segment rectangles of a segmented selector of n labels in area (empty when n < 1 or
    area is under 2 units wide). */
juce::Array<juce::Rectangle<float>> segmentedSelectorSegments (juce::Rectangle<float> area, int n);

} // namespace vesk
