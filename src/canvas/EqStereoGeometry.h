#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Pure rules of the canvas's output EQ view, stereo image view and scope overlay: mappings,
// hit tests, value cycles, texts and layouts, testable without a component.

namespace vesk
{

//==============================================================================
// Output EQ view

/** The y of a gain (dB) in the EQ plot: 0 dB in the middle, +-18 dB 9 units inside the edges. */
float eqGainToY (float gainDb, juce::Rectangle<float> plot) noexcept;

/** The gain at a y of the EQ plot, clamped to -18..18 dB. */
float eqYToGain (float y, juce::Rectangle<float> plot) noexcept;

/** Units per 18 dB of the EQ plot (at least 1). */
float eqUnitsPer18Db (juce::Rectangle<float> plot) noexcept;

/** The x of a frequency in the EQ plot, and the frequency at an x (20 Hz .. 20 kHz, clamped). */
float eqFrequencyToX (float hz, juce::Rectangle<float> plot) noexcept;
float eqXToFrequency (float x, juce::Rectangle<float> plot) noexcept;

/** The band whose handle x is nearest to x; equal distances keep the lower band. */
int nearestEqBandByX (const std::array<float, 3>& handleX, float x) noexcept;

/** The band whose handle is nearest to p among those closer than 12 units (Euclidean), equal
    distances keeping the lower band; -1 when none is that close. */
int nearestEqHandle (const std::array<juce::Point<float>, 3>& handles, juce::Point<float> p) noexcept;

/** Whether a band type takes a dynamic gain (Bell, Low Shelf, High Shelf). */
bool eqTypeTakesDynamicGain (int type) noexcept;

/** "Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch" (Bell for any other value). */
const char* eqTypeName (int type) noexcept;

/** The dyn chip's next gain: the nearest entry of the cycle 0, -6, -12, -18, +6, +12, +18 dB
    (equal distances keep the earlier entry), then the entry after it, wrapping to 0. */
float nextEqDynamicGain (float dynDb) noexcept;

/** "DYN OFF" below 0.05 dB, else "DYN -12" / "DYN +6". */
juce::String eqDynChipText (float dynDb);

/** The plot read-out: "1.200kHz; +3.5dB; 50%" ("cut" for the gain of a cut type). */
juce::String eqBandReadoutText (float hz, float gainDb, float slope, bool cutType);

/** The plot read-out without a band: "440Hz; -3.0dB". */
juce::String eqPointerReadoutText (float hz, float gainDb);

/** The chip row's values: "1.20 kHz   +3.5 dB   slope 50 %". */
juce::String eqChipValuesText (float hz, float gainDb, float slope, bool cutType);

/** What a band menu result sets: a type (items 1..6), a dynamic gain (items 20..26), or nothing. */
struct EqBandMenuEdit
{
    enum Kind
    {
        none,
        type,
        dynamicGain
    };

    Kind kind = none;
    float value = 0.0f;
};

EqBandMenuEdit eqBandMenuEdit (int menuResult) noexcept;

/** The band menu for a band of this type and dynamic gain: the six types (the current one
    ticked), a separator and the "Dynamic  -  auto-threshold" sub-menu. */
juce::PopupMenu eqBandMenu (int type, float dynDb);

//==============================================================================
// Stereo image view

/** The regions of the stereo image view in its area. */
struct StereoViewLayout
{
    juce::Rectangle<float> inner, title, square, meter, labelRow;

    /** The right column, top to bottom: "WIDTH CHARACTER", SPREAD, WIDTH, Stereoize, Morph,
        Shuffler, "MONO SAFETY", Mono Maker, Mono Guard, Transient. */
    std::array<juce::Rectangle<float>, 10> rows {};
};

StereoViewLayout layoutStereoImageView (juce::Rectangle<float> area) noexcept;

/** The label column, track and value text of a slider strip row. */
struct StereoStripLayout
{
    juce::Rectangle<float> label, track, value;
};

StereoStripLayout layoutStereoStrip (juce::Rectangle<float> row) noexcept;

/** The segmented selector of a choice row (right of an 84-unit label column). */
juce::Rectangle<float> stereoChoiceSelector (juce::Rectangle<float> row) noexcept;

/** The normalised value a press or drag at x sets on a strip track. */
float stripValueAt (juce::Rectangle<float> track, float x) noexcept;

/** Whether p grabs a strip: its track grown by 6 units left and right and 7 above and below. */
bool stripGrabs (juce::Rectangle<float> track, juce::Point<float> p) noexcept;

/** The choice a press at x selects on a selector of count choices (clamped into range). */
int choiceIndexAt (juce::Rectangle<float> selector, int count, float x) noexcept;

/** Where a sample pair lands on a goniometer of this radius, relative to its centre with y up:
    mono on the vertical, opposite phase on the horizontal, clamped into the radius's square. */
juce::Point<float> goniometerOffset (float left, float right, float level, float radius) noexcept;

/** The correlation read-out: two decimals. */
juce::String correlationText (float correlation);

/** The scope overlay over a plot's lower right corner. */
struct ScopeOverlayLayout
{
    float size = 0.0f;
    juce::Rectangle<float> panel, inner, title, square, bar;
};

ScopeOverlayLayout layoutScopeOverlay (juce::Rectangle<float> plot) noexcept;

} // namespace vesk
