#pragma once

#include "model/ParameterIds.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>

/** Geometry and value rules of the motion matrix view and the reverse view, kept free of the
    component so the hit-to-value rules can be tested on their own. */
namespace vesk
{

//==============================================================================
// Shared value rules

/** A track's normalised value under x: clamp((x - track.x) / max(track.width, 1), 0, 1). */
float trackValueAt (juce::Rectangle<float> track, float x) noexcept;

/** The choice under x in a selector of n segments: trunc((x - rect.x) n / max(rect.width, 1)),
    clamped to 0..n-1 (n below 1 counts as 1). */
int selectorIndexAt (juce::Rectangle<float> selector, float x, int n) noexcept;

//==============================================================================
// Motion matrix

constexpr int matrixSources = 3, matrixDestinations = 7;

/** The amount of a source ("lfo1", "lfo2", "env") on a destination ("dly", "fb", "shim", "lvl",
    "pan", "wid", "mrph"): "mod_lfo1_dly" and so on; none out of range. */
std::optional<ParamId> matrixParameterId (int source, int destination);

/** The depth a press at y sets in a cell: +1 at the top edge, 0 at the centre, -1 at the bottom. */
float matrixDepthAt (juce::Rectangle<float> cell, float y) noexcept;

/** The depth of a drag that started at startY with startDepth: relative, a fifth as fast when fine. */
float matrixDragDepth (juce::Rectangle<float> cell, float startY, float startDepth, float y, bool fine) noexcept;

/** A cell's depth after a wheel turn: 0.05 per unit of deltaY x 5 (0.01 when fine), clamped. */
float matrixWheelDepth (float depth, float deltaY, bool reversed, bool fine) noexcept;

/** Half the drawing height of a cell's depth bar, never negative. */
float matrixCellHalfHeight (juce::Rectangle<float> cell) noexcept;

/** Slots of the LFO selectors: shape, sync and division of LFO 1, then of LFO 2. */
enum LfoSelector
{
    lfo1ShapeSelector = 0,
    lfo1SyncSelector,
    lfo1DivSelector,
    lfo2ShapeSelector,
    lfo2SyncSelector,
    lfo2DivSelector,
    numLfoSelectors
};

/** One LFO panel: the selectors and sliders with their label columns. rateRow and divRow share
    a place; the view shows one of them. */
struct LfoPanelLayout
{
    juce::Rectangle<float> panel, title, shapeRow, syncSelector, divRow, rateRow, slewRow;
};

/** The carve of the motion matrix view's area. Source rows are LFO 1, LFO 2, ENV. */
struct MotionMatrixLayout
{
    juce::Rectangle<float> title, header, lfoBlock;
    float labelColumnWidth = 0, columnX0 = 0, columnWidth = 0;
    std::array<juce::Rectangle<float>, matrixSources> rows {};
    std::array<juce::Rectangle<float>, matrixSources> rowNames {}, meters {}, amountStrips {}, amountTracks {};
    std::array<std::array<juce::Rectangle<float>, matrixDestinations>, matrixSources> cells {};
    std::array<LfoPanelLayout, 2> lfo {};
};

MotionMatrixLayout layoutMotionMatrix (juce::Rectangle<float> area) noexcept;

/** The track of a slider row with a label column: from the label column + 2 to the end minus the
    56-unit value text and 4, 7 high and centred. */
juce::Rectangle<float> lfoSliderTrack (juce::Rectangle<float> row, float labelColumn) noexcept;

/** The cell under p, as (source, destination); (-1, -1) when none. */
juce::Point<int> matrixCellAt (const std::array<std::array<juce::Rectangle<float>, matrixDestinations>, matrixSources>& cells,
                               juce::Point<float> p) noexcept;

//==============================================================================
// Reverse

/** FFT points of an "fftSize" choice index: 2048, 1024, 512, and 2048 for Multi-Res. */
int fftPointsForChoice (int choiceIndex) noexcept;

/** A modulation depth with its sign and two decimals ("+0.25", "-1.00"), rounded before the sign
    is chosen, so a depth that rounds to zero reads "+0.00". */
juce::String matrixDepthText (float depth);

/** "1.4 kHz" from 1 kHz up (one decimal), else the whole number of hertz: "999 Hz". */
juce::String formatFrequency (float hz);

/** The reverse split's crossover: split is 0 while the split is off. */
struct ReverseCrossover
{
    float split = 0.0f, upper = 0.0f;
    bool lows = false;

    /** The reverse's share at f: 1 everywhere while the split is off; else a raised-cosine rise
        from split to upper (a fall for the lows). */
    float weightAt (float hz) const noexcept;
};

/** side is the "revside" index (0 Off, 1 Highs, 2 Lows); the upper edge is
    split + max(3 sampleRate / fftPoints, 0.7 split), as the engine's split table uses. A sample
    rate that is not positive counts as 44.1 kHz. */
ReverseCrossover reverseCrossover (int side, float splitHz, double sampleRate, int fftPoints) noexcept;

/** The spectrum box caption. */
juce::String reverseCaption (float mix, const ReverseCrossover&);

/** The carve of the reverse view's area. Selector slots: revsrc, revmode, revlen, revlaw,
    revanchor, revside. */
struct ReverseLayout
{
    juce::Rectangle<float> title, subtitle, box, inner, splitRow, splitLabel, splitValue, mixRow, mixLabel, mixTrack, mixValue;
    juce::Rectangle<float> leftColumn, rightColumn, leftTitle, rightTitle, sourceText, footer;
    std::array<juce::Rectangle<float>, 6> rowLabels {}, selectors {};
};

ReverseLayout layoutReverseView (juce::Rectangle<float> area) noexcept;

} // namespace vesk
