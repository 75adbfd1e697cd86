/*
 * Maps between the canvas's screen geometry and its model values, and lays out the canvas's
 * chrome. Frequencies map logarithmically across 20 Hz to 20 kHz, and lane values map to plot
 * heights with a 2-unit inset; snapping and text helpers turn a dragged height into a lane value
 * and its readout. The spectrum helpers smooth, scale and compress 128 bands into shown levels,
 * then compare two ShownSpectrum snapshots to find the screen areas a repaint must cover.
 * layoutCanvasFrame builds the CanvasFrame that the tab, tab-bar chip and lane chip-row layouts
 * read, so the frame must be laid out for the current view first.
 */
#include "canvas/CanvasGeometry.h"

#include "model/LaneModel.h"
#include "model/ParameterIds.h"

#include <cmath>

namespace vesk
{

namespace
{
    // The title and description of one canvas tab, as static strings.
    struct TabText
    {
        const char* title;
        const char* description;
    };

    // Indexed by canvas tab number. viewTabTitle and viewTabDescription clamp the index, so a tab
    // below 0 reads the first entry and one past the end reads the last.
    const TabText tabTexts[numCanvasTabs] = {
        { "DELAY", "Per-bin delay time - every frequency gets its own echo length." },
        { "FEEDBACK", "Per-bin feedback - how much each frequency recirculates; shapes the freeze decay while frozen." },
        { "PAN", "True per-bin stereo - moves frequencies across the L-R field." },
        { "LEVEL", "Per-bin wet level - sculpt which frequencies stay loud." },
        { "SHIMMER", "Per-bin shimmer - pitch-shifted sparkle, amount per band." },
        { "MOD", "Per-bin LFO depth - paint where the curve breathes vs freezes." },
        { "L/R OFFSET", "Per-band L-R delay offset - dissolve stereo by frequency." },
        { "WIDTH", "Per-bin width - M/S side scale across frequency." },
        { "OUTPUT EQ", "Integrated 3-band output EQ - bell/shelf/cut/notch on the wet signal (right-click a node for the type, scroll for Q)." },
        { "STEREO IMAGE", "Stereo imaging workspace - live goniometer + correlation, with width character and mono-safety controls docked to the meter." },
        { "MOTION MATRIX", "Motion Matrix - route LFO1 / LFO2 / Env to any destination (Delay, FB, Shim, Level, Pan, Width, Morph). Drag a cell for depth, double-click to zero." },
        { "REVERSE", "Reverse (Zelmo) - spectral time-reversal. MIX throws the wet backwards; MODE picks Reverse or Reflect; LENGTH sets the tempo-synced block." },
        { "SPEED", "Per-bin playback rate - draw each band fast / normal / stopped / reverse. The 1x guide at 3/4 height is normal playback; the centre line is STOP (that band goes silent); below it plays backwards, to -2x." },
        { "MORE", "More lanes - MOD (per-bin LFO depth), L/R OFFSET (per-band stereo delay), WIDTH (per-bin M/S). Click to pick one." },
    };

    // Gives the canvas tab shown in each slot: slots 8 and 9 hold tabs 12 and 13, and tabs 8 to 11
    // sit in slots 10 to 13. Each of tabs 0 to 13 appears exactly once, so tabSlotOfCanvasTab can
    // invert the table by searching it.
    const int canvasTabBySlot[numTabSlots] = { 0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 8, 9, 10, 11 };

    // Each gear table rises from 0 to 1, and snapToSpeedGear picks the entry nearest a value.
    const float octaveGears[] = { 0.0f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 1.0f };
    const float fifthGears[] = { 0.0f, 1.0f / 6.0f, 0.25f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 0.75f, 5.0f / 6.0f, 1.0f };
    const float ratchetGears[] = { 0.0f, 0.25f, 0.5f, 0.625f, 0.6875f, 0.75f, 0.875f, 1.0f };

    // gears 2 selects the fifth table and 3 the ratchet table; any other value, 1 or negative
    // included, selects the octave table. The callers here handle 0 (no gears) before calling.
    const float* gearTable (int gears, int& count) noexcept
    {
        switch (gears)
        {
            case 2:
                count = (int) std::size (fifthGears);
                return fifthGears;
            case 3:
                count = (int) std::size (ratchetGears);
                return ratchetGears;
            default:
                count = (int) std::size (octaveGears);
                return octaveGears;
        }
    }

    // lround rounds halves away from zero, so -0.5 gives -1 and 0.5 gives 1, which keeps the pan
    // readouts symmetric about the centre.
    int roundSigned (float v) noexcept { return (int) std::lround (v); }
} // namespace

const char* viewTabTitle (int tab) noexcept
{
    return tabTexts[juce::jlimit (0, numCanvasTabs - 1, tab)].title;
}

const char* viewTabDescription (int tab) noexcept
{
    return tabTexts[juce::jlimit (0, numCanvasTabs - 1, tab)].description;
}

// A slot outside the table gives -1.
int canvasTabOfSlot (int slot) noexcept
{
    return (slot >= 0 && slot < numTabSlots) ? canvasTabBySlot[slot] : -1;
}

// Linear search; -1 when no slot shows the tab.
int tabSlotOfCanvasTab (int tab) noexcept
{
    for (int s = 0; s < numTabSlots; ++s)
        if (canvasTabBySlot[s] == tab)
            return s;

    return -1;
}

// Lane tabs Delay to Width keep their number as their view. Tabs Eq to Reverse map, in order, onto
// the views from canvasViewEq onward. Speed maps to canvasViewSpeed, and any other tab gives -1.
int viewOfCanvasTab (int tab) noexcept
{
    if (tab >= canvasTabDelay && tab <= canvasTabWidth)
        return tab;

    if (tab >= canvasTabEq && tab <= canvasTabReverse)
        return canvasViewEq + (tab - canvasTabEq);

    return tab == canvasTabSpeed ? (int) canvasViewSpeed : -1;
}

std::optional<ParamId> amountParameterIdForLane (Lane lane) noexcept
{
    // Indexed by the lane's index, so toIndex (lane) must be below numCurveLanes. The eighth lane
    // has no amount parameter and yields nullopt.
    static constexpr std::optional<ParamId> ids[numCurveLanes] = { ParamId::dlyShift, ParamId::fbAmt, ParamId::panDepth, ParamId::lvlAmt, ParamId::shimAmt, ParamId::modAmt, ParamId::lrAmt, std::nullopt, ParamId::speedAmt };
    return ids[toIndex (lane)];
}

ParamId morphParameterIdForLane (Lane lane) noexcept
{
    return laneMorphParameterId (lane);
}

//==============================================================================
float frequencyToNormX (float hz) noexcept
{
    // +infinity becomes 20 kHz. -infinity and NaN become 20 Hz, because NaN > 0 is false.
    if (! std::isfinite (hz))
        hz = hz > 0 ? 20000.0f : 20.0f;

    const float f = juce::jlimit (20.0f, 20000.0f, hz);
    // The result is log base 1000 of f / 20. For example, 200 Hz gives log(10) / log(1000) = 1/3,
    // and 20 kHz gives 1.
    return juce::jlimit (0.0f, 1.0f, std::log (f / 20.0f) / std::log (1000.0f));
}

float normXToFrequency (float x) noexcept
{
    if (! std::isfinite (x))
        x = 0.0f;

    // Inverse of frequencyToNormX: 0 gives 20 Hz, 0.5 gives about 632 Hz and 1 gives 20 kHz. NaN
    // is read as 0.
    return 20.0f * std::pow (1000.0f, juce::jlimit (0.0f, 1.0f, x));
}

float valueToScreenY (float value, juce::Rectangle<float> plot) noexcept
{
    const float v = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
    // Keeps 2 units clear at the top and bottom, with a span of at least 1 for tiny plots. For a
    // plot at y 0 with height 104, value 0 lands at 102 and value 1 at 2.
    return plot.getY() + plot.getHeight() - 2.0f - juce::jmax (1.0f, plot.getHeight() - 4.0f) * v;
}

float screenYToValue (float sy, juce::Rectangle<float> plot) noexcept
{
    // Inverse of valueToScreenY, using the same 2-unit inset, with the result clamped to 0..1.
    return juce::jlimit (0.0f, 1.0f, (plot.getY() + plot.getHeight() - 2.0f - sy) / juce::jmax (plot.getHeight() - 4.0f, 1.0f));
}

float sampleToScreenX (int sample, juce::Rectangle<float> plot) noexcept
{
    // 384 samples span the plot's width, so sample 192 lands at the centre. Samples are not
    // clamped.
    return plot.getX() + (float) sample * plot.getWidth() / 384.0f;
}

float tableIndexToScreenX (float index, juce::Rectangle<float> plot) noexcept
{
    // Indices 0 to 127 span the plot, with index 127 on the right edge.
    return plot.getX() + plot.getWidth() * index / 127.0f;
}

//==============================================================================
float snapToSemitone (float x) noexcept
{
    // Rounds the frequency to the nearest equal-tempered note (MIDI note 69 is 440 Hz) and maps
    // that note back to a position.
    const float clamped = juce::jlimit (0.0f, 1.0f, std::isfinite (x) ? x : 0.0f);
    const float f = normXToFrequency (clamped);
    const float n = std::round (12.0f * std::log2 (f / 440.0f) + 69.0f);
    const float snapped = frequencyToNormX (440.0f * std::pow (2.0f, (n - 69.0f) / 12.0f));

    // A note beyond the 20 Hz to 20 kHz range is clamped by frequencyToNormX, so the nearer end of
    // the range wins when it is closer than the note. At x = 1, 20 kHz rounds to about 19912 Hz,
    // near 0.99936; that is further than the right end (0), so the function returns 1.
    const float dSnapped = std::abs (snapped - clamped), d0 = clamped, d1 = 1.0f - clamped;

    if (dSnapped <= d0 && dSnapped <= d1)
        return snapped;

    return d0 <= d1 ? 0.0f : 1.0f;
}

float snapToSpeedGear (float value, int gears) noexcept
{
    // 0 means no gears: the value passes through unclamped.
    if (gears == 0)
        return value;

    int count = 0;
    const float* table = gearTable (gears, count);
    float best = table[0];
    float bestDistance = std::abs (value - best);

    // Uses a strict comparison, so on a tie the earlier, lower gear wins.
    for (int i = 1; i < count; ++i)
    {
        const float d = std::abs (value - table[i]);

        if (d < bestDistance)
        {
            bestDistance = d;
            best = table[i];
        }
    }

    return best;
}

juce::Array<float> speedGearValues (int gears)
{
    juce::Array<float> values;

    // With no gears, the function returns an empty array.
    if (gears != 0)
    {
        int count = 0;
        const float* table = gearTable (gears, count);
        values.addArray (table, count);
    }

    return values;
}

float snapLaneValue (int view, float y, int gears) noexcept
{
    y = juce::jlimit (0.0f, 1.0f, std::isfinite (y) ? y : 0.0f);

    if (view == canvasViewSpeed)
    {
        // With gears, the value goes to the nearest gear and the step rounding below is skipped.
        if (gears != 0)
            return snapToSpeedGear (y, gears);

        // Without gears, heights within 0.1 of the 1x guide (0.75) or the STOP line (0.5) catch
        // onto it. The two catch ranges do not overlap.
        if (std::abs (y - 0.75f) <= 0.1f)
            return 0.75f;

        if (std::abs (y - 0.5f) <= 0.1f)
            return 0.5f;
    }

    // Rounds to the view's step; for example, delay's 1/16 step turns 0.1 into round (1.6) / 16 =
    // 0.125.
    const float step = laneValueStep (view);
    return juce::jlimit (0.0f, 1.0f, std::round (y / step) * step);
}

float laneValueStep (int view) noexcept
{
    // Delay uses 1/16; pan, L/R, width and speed use 1/8; every other view uses 0.05.
    if (view == canvasViewDelay)
        return 0.0625f;

    if (view == canvasViewPan || view == canvasViewLr || view == canvasViewWidth || view == canvasViewSpeed)
        return 0.125f;

    return 0.05f;
}

juce::String laneValueText (int view, float y, int gears, float delayMs)
{
    switch (view)
    {
        case canvasViewDelay:
            // The delay readout shows the delayMs passed in, not y.
            return juce::String (roundSigned (delayMs)) + "ms";

        case canvasViewPan:
        {
            // Centre is 0 and each side reaches 100: y 0.25 gives n = -50, which reads "pan L50".
            const int n = roundSigned ((y - 0.5f) * 200.0f);
            return n < 0 ? "pan L" + juce::String (-n) : (n == 0 ? juce::String ("pan C") : "pan R" + juce::String (n));
        }

        case canvasViewLr:
        {
            // The sign is the reverse of pan: y above 0.5 reads "L+n", and y 0.25 reads "L/R
            // R+50".
            const int n = roundSigned ((y - 0.5f) * 200.0f);
            return n > 0 ? "L/R L+" + juce::String (n) : (n == 0 ? juce::String ("L/R 0") : "L/R R+" + juce::String (-n));
        }

        case canvasViewSpeed:
        {
            if (gears != 0)
                y = snapToSpeedGear (juce::jlimit (0.0f, 1.0f, y), gears);

            // Maps y 0..1 onto rates -2..+2: 0.75 gives 1 (normal), 0.5 gives STOP, and 0.6 reads
            // "rate 0.40x". The 0.02 tolerance in rate is 0.005 in y.
            const float r = (y - 0.5f) * 4.0f;
            juce::String text;

            if (std::abs (r) <= 0.02f)
                text = "STOP";
            else if (std::abs (r - 1.0f) <= 0.02f)
                text = "1x (normal)";
            else
                text = "rate " + juce::String (r, 2) + "x";

            return gears != 0 ? text + " (gear)" : text;
        }

        default:
            // Every other view shows y as a rounded percentage.
            return juce::String (roundSigned (y * 100.0f)) + "%";
    }
}

juce::String formatNodeFrequency (float hz)
{
    // Node labels use two decimals and a space (1234 Hz reads "1.23 kHz"); the cursor readout
    // below uses three decimals and no space ("1.234kHz").
    return hz >= 1000.0f ? juce::String (hz / 1000.0f, 2) + " kHz" : juce::String (roundSigned (hz)) + " Hz";
}

juce::String formatCursorFrequency (float hz)
{
    return hz >= 1000.0f ? juce::String (hz / 1000.0f, 3) + "kHz" : juce::String (roundSigned (hz)) + "Hz";
}

//==============================================================================
void fillSpectrumGaps (float* v) noexcept
{
    // Precondition: v holds at least 128 values.
    if (v == nullptr)
        return;

    // Non-finite values become 0, so they count as gaps below.
    for (int i = 0; i < 128; ++i)
        if (! std::isfinite (v[i]))
            v[i] = 0.0f;

    int previous = -1;

    for (int i = 0; i < 128; ++i)
    {
        // A band at or below zero is a gap. Leading gaps take the first positive band's value, and
        // inner gaps are interpolated linearly; gaps after the last positive band, or an all-gap
        // array, are left as they are. For example, {0, 2, 0, 0, 8} becomes {2, 2, 4, 6, 8}.
        if (v[i] <= 0.0f)
            continue;

        if (previous < 0)
        {
            for (int k = 0; k < i; ++k)
                v[k] = v[i];
        }
        else if (i - previous > 1)
        {
            for (int k = previous + 1; k < i; ++k)
                v[k] = v[previous] + (v[i] - v[previous]) * (float) (k - previous) / (float) (i - previous);
        }

        previous = i;
    }
}

SpectrumDecay spectrumDecayBetween (juce::uint32 lastMs, juce::uint32 nowMs) noexcept
{
    // Unsigned subtraction still gives the forward step across a wrapped millisecond clock. The
    // cap at 100 ms makes a long pause, or a clock that went backwards, decay as 100 ms does. A 16
    // ms step gives factors of about 0.837 and 0.982.
    const juce::uint32 step = nowMs - lastMs;
    const float dt = (float) juce::jmin (step, (juce::uint32) 100);
    return { std::exp (-dt / 90.0f), std::exp (-dt / 869.0f) };
}

float spectrumBandLevel (const float* a, int i, bool slope) noexcept
{
    // A 1-2-1 smoothing over neighbouring bands, where an end band stands in for its missing
    // neighbour. Precondition: a holds 128 values and i is in 0..127.
    float s = 0.25f * a[juce::jmax (i - 1, 0)] + 0.5f * a[i] + 0.25f * a[juce::jmin (i + 1, 127)];

    // Applies a decibel gain that grows linearly with band index and is zero at band 72. Band 127
    // gains about 19.3 dB (times 9.2); bands below 72 are cut.
    if (slope)
        s *= std::pow (10.0f, 4.5f * (float) (i - 72) * (9.966f / 128.0f) / 20.0f);

    if (! std::isfinite (s) || s < 0.0f)
        s = 0.0f;

    // Log compression: 0 shows as 0, and a level reaches 1 at about 1584.
    return juce::jlimit (0.0f, 1.0f, std::log10 (1.0f + s) / 3.2f);
}

ShownSpectrum shownSpectrum (const float* input, const float* delay, const float* peak, bool slope, juce::Rectangle<float> plot) noexcept
{
    ShownSpectrum shown;

    for (int i = 0; i < 128; ++i)
    {
        shown.levels[0][(size_t) i] = spectrumBandLevel (input, i, slope);
        shown.levels[1][(size_t) i] = spectrumBandLevel (delay, i, slope);

        // As the peak line decides: a point within 1.5 units of the bottom is left out.
        const float level = spectrumBandLevel (peak, i, slope);
        // The point is left out, and stored as -1, when level times the plot's height is under 1.5
        // units. On a 300-unit plot, that means any level below 0.005.
        const bool drawn = ! (plot.getBottom() - level * plot.getHeight() > plot.getBottom() - 1.5f);
        shown.levels[2][(size_t) i] = drawn ? level : -1.0f;
    }

    return shown;
}

bool sameShownLevel (float a, float b) noexcept
{
    // Exactly: the smallest change can move an edge across a step of the rasteriser's coverage.
    return a == b;
}

namespace
{
/** The bands of one column of spectrumChangeAreas. */
constexpr int spectrumColumnBands = 4;

/** The rows a changed curve draws in at or beside the changed bands among first..last, as in
    spectrumChangeRows; empty when none of them changed. */
juce::Rectangle<float> spectrumChangeRowsOfBands (juce::Rectangle<float> plot, const ShownSpectrum& before, const ShownSpectrum& after, int first, int last) noexcept
{
    // A curve's drawing between two points moves only between their old and new heights (the fills
    // below both stay as they were); a point left out of the peak line counts as the bottom.
    float highest = -1.0f, lowest = 2.0f;

    // Checks the three curves (input, delay, peak) in turn and takes the height range over all of
    // them.
    for (size_t c = 0; c < 3; ++c)
    {
        for (int i = juce::jmax (0, first); i <= juce::jmin (127, last); ++i)
        {
            if (sameShownLevel (before.levels[c][(size_t) i], after.levels[c][(size_t) i]))
                continue;

            // A changed band moves the segments to both of its neighbours, so the neighbours' old
            // and new heights count too.
            for (int b = juce::jmax (0, i - 1); b <= juce::jmin (127, i + 1); ++b)
            {
                for (const auto* shown : { &before, &after })
                {
                    // Clamping at 0 makes a left-out peak point (-1) count as the bottom.
                    const float level = juce::jmax (0.0f, shown->levels[c][(size_t) b]);
                    highest = juce::jmax (highest, level);
                    lowest = juce::jmin (lowest, level);
                }
            }
        }
    }

    // highest stays -1 only when no band in the range changed.
    if (highest < 0.0f || plot.isEmpty())
        return {};

    // 2 units beyond for the strokes' width and their edge pixels.
    const float top = juce::jmax (plot.getY(), plot.getBottom() - highest * plot.getHeight() - 2.0f);
    const float bottom = juce::jmin (plot.getBottom(), plot.getBottom() - lowest * plot.getHeight() + 2.0f);
    return juce::Rectangle<float>::leftTopRightBottom (plot.getX(), top, plot.getRight(), bottom);
}
} // namespace

juce::Rectangle<float> spectrumChangeRows (juce::Rectangle<float> plot, const ShownSpectrum& before, const ShownSpectrum& after) noexcept
{
    return spectrumChangeRowsOfBands (plot, before, after, 0, 127);
}

std::vector<juce::Rectangle<float>> spectrumChangeAreas (juce::Rectangle<float> plot, const ShownSpectrum& before, const ShownSpectrum& after)
{
    std::vector<juce::Rectangle<float>> areas;
    // top starts at the bottom and bottom at the top, so the first column found sets both.
    float top = plot.getBottom(), bottom = plot.getY();
    const float bandWidth = plot.getWidth() / 128.0f;

    // 32 columns of 4 bands each; a column with no change adds no area.
    for (int first = 0; first < 128; first += spectrumColumnBands)
    {
        // The column draws the curves' segments from the band before it to the band after it.
        const auto rows = spectrumChangeRowsOfBands (plot, before, after, first - 1, first + spectrumColumnBands);

        if (rows.isEmpty())
            continue;

        // Widens each column by 2 units on each side, clamped to the plot. With a plot at x 0 that
        // is 512 wide (4 units a band), the column starting at band 4 spans 14 to 34.
        const float left = juce::jmax (plot.getX(), plot.getX() + (float) first * bandWidth - 2.0f);
        const float right = juce::jmin (plot.getRight(), plot.getX() + (float) (first + spectrumColumnBands) * bandWidth + 2.0f);
        areas.push_back (juce::Rectangle<float>::leftTopRightBottom (left, rows.getY(), right, rows.getBottom()));
        top = juce::jmin (top, rows.getY());
        bottom = juce::jmax (bottom, rows.getBottom());
    }

    if (! areas.empty())
    {
        // The areas' bounds span the plot's width at the rows of all of them: the rasteriser clamps a
        // path's edges at the bounds of the clip, so bounds narrower than the plot would move the
        // edge pixels of a curve that crosses them.
        areas.push_back (juce::Rectangle<float>::leftTopRightBottom (plot.getX(), top, juce::jmin (plot.getRight(), plot.getX() + 1.0f), bottom));
        areas.push_back (juce::Rectangle<float>::leftTopRightBottom (juce::jmax (plot.getX(), plot.getRight() - 1.0f), top, plot.getRight(), bottom));
    }

    return areas;
}

//==============================================================================
bool hitsGrown (juce::Rectangle<float> region, float dx, float dy, float dw, float dh, juce::Point<float> p) noexcept
{
    // An empty region never hits, because grownHitArea returns an empty rectangle for it.
    return grownHitArea (region, dx, dy, dw, dh).contains (p);
}

juce::Rectangle<float> grownHitArea (juce::Rectangle<float> region, float dx, float dy, float dw, float dh) noexcept
{
    if (region.isEmpty())
        return {};

    // dx and dy move the origin, and dw and dh add to the size. So (-4, -3, 8, 6) grows the region
    // by 4 on the left and right and by 3 at the top and bottom.
    return { region.getX() + dx, region.getY() + dy, region.getWidth() + dw, region.getHeight() + dh };
}

std::array<juce::Rectangle<float>, 3> splitChipHitAreas (juce::Rectangle<float> link, juce::Rectangle<float> left, juce::Rectangle<float> right) noexcept
{
    // The link chip grows 10 to the left and 1 to the right, the left chip 1 on each side, and the
    // right chip 1 to the left and 6 to the right. All three grow 4 above and below.
    return { grownHitArea (link, -10.0f, -4.0f, 11.0f, 8.0f),
             grownHitArea (left, -1.0f, -4.0f, 2.0f, 8.0f),
             grownHitArea (right, -1.0f, -4.0f, 7.0f, 8.0f) };
}

juce::Rectangle<float> tabBarHoverZone (juce::Rectangle<float> delayTab, juce::Rectangle<float> reverseTab) noexcept
{
    if (delayTab.isEmpty())
        return {};

    // layoutTabs places the delay tab first and the reverse tab last, so their union spans the
    // whole row of tabs.
    const auto zone = reverseTab.isEmpty() ? delayTab : delayTab.getUnion (reverseTab);
    return grownHitArea (zone, -4.0f, -3.0f, 8.0f, 6.0f);
}

bool viewHasChipRow (int view, bool simpleView) noexcept
{
    // No chip row appears in the simple view, in the width view, or in any view numbered from
    // canvasViewStereo up.
    return ! simpleView && view != canvasViewWidth && view < canvasViewStereo;
}

bool viewHasStoryStrip (int view, bool simpleView) noexcept
{
    return ! simpleView && (view == canvasViewDelay || view == canvasViewSpeed);
}

CanvasFrame layoutCanvasFrame (juce::Rectangle<float> localBounds, int view, bool simpleView) noexcept
{
    CanvasFrame f;
    // Everything is laid out inside a 1-unit inset of the bounds.
    auto b = localBounds.reduced (1.0f);

    // The tab bar is 28 high, or empty in the simple view.
    f.tabBar = b.removeFromTop (simpleView ? 0.0f : 28.0f);

    // Takes 26 units and trims 4 off their top, so the chip row is 22 high.
    if (viewHasChipRow (view, simpleView))
        f.chipRow = b.removeFromTop (26.0f).withTrimmedTop (4.0f);

    if (viewHasStoryStrip (view, simpleView))
    {
        // The strip is 42 high at the bottom, starting 32 in from the left and ending 12 short of
        // the right.
        const auto strip = b.removeFromBottom (42.0f);
        const float left = b.getX() + 32.0f;
        f.storyStrip = { left, strip.getY(), (b.getRight() - 12.0f) - left, 42.0f };
    }

    // The plot is inset 12 on each side, after a 20-wide axis column on its left. For an 800-wide
    // component, the plot is 798 - 24 - 20 = 754 wide.
    auto inner = b.withTrimmedLeft (12.0f).withTrimmedRight (12.0f);
    f.axisColumn = inner.removeFromLeft (20.0f);
    f.plot = inner;

    // lanePlot is set only for lane views and eqPlot only for the EQ view.
    if (isLaneView (view))
        f.lanePlot = f.plot;
    else if (view == canvasViewEq)
        f.eqPlot = f.plot;

    if (! f.chipRow.isEmpty())
        f.chipBar = { f.plot.getX(), f.chipRow.getY(), f.plot.getWidth(), f.chipRow.getHeight() };

    return f;
}

std::array<juce::Rectangle<float>, numTabSlots> layoutTabs (const CanvasFrame& frame) noexcept
{
    std::array<juce::Rectangle<float>, numTabSlots> tabs {};
    // Tabs are 18 high, centred in the tab bar, and start 3 units inside the plot's left edge.
    const float y = frame.tabBar.getY() + (frame.tabBar.getHeight() - 18.0f) / 2.0f;
    float x = frame.plot.getX() + 3.0f;

    const auto place = [&] (int slot, float width, float gapAfter)
    {
        tabs[(size_t) slot] = { x, y, width, 18.0f };
        x += width + gapAfter;
    };

    // Lane tabs are placed left to right with 2-unit gaps. A 12-unit gap follows More, EQ, Stereo
    // and Matrix, and Reverse ends the row.
    place (tabSlotDelay, 38, 2);
    place (tabSlotSpeed, 42, 2);
    place (tabSlotFeedback, 20, 2);
    place (tabSlotPan, 24, 2);
    place (tabSlotLevel, 24, 2);
    place (tabSlotShimmer, 28, 2);
    place (tabSlotMore, 34, 12);
    place (tabSlotEq, 26, 12);
    place (tabSlotStereo, 44, 12);
    place (tabSlotMatrix, 50, 12);
    place (tabSlotReverse, 60, 0);
    return tabs;
}

TabBarChips layoutTabBarChips (const CanvasFrame& frame) noexcept
{
    TabBarChips c;
    // Chips are 14 high, centred in the tab bar, and laid out leftward from 4 units inside the
    // plot's right edge with 6-unit gaps. The first separator sits 6 units left of the nodes chip,
    // and the slope chip starts 6 units left of that separator.
    const float y = frame.tabBar.getY() + (frame.tabBar.getHeight() - 14.0f) / 2.0f;
    const float r = frame.plot.getRight() - 4.0f;

    c.nodes = { r - 52.0f, y, 52.0f, 14.0f };
    c.separator1X = r - 58.0f;
    c.separatorY = y - 1.0f;
    c.slope = { r - 64.0f - 38.0f, y, 38.0f, 14.0f };
    c.hold = { c.slope.getX() - 6.0f - 34.0f, y, 34.0f, 14.0f };
    c.scope = { c.hold.getX() - 6.0f - 40.0f, y, 40.0f, 14.0f };
    c.key = { c.scope.getX() - 6.0f - 30.0f, y, 30.0f, 14.0f };
    c.separator2X = c.key.getX() - 6.0f;
    return c;
}

LaneChipRow layoutLaneChipRow (const CanvasFrame& frame, int view) noexcept
{
    LaneChipRow c;
    const auto bar = frame.chipBar;

    // Without a chip bar, or outside lane views, or in the width view, the function returns the
    // default-constructed row.
    if (bar.isEmpty() || ! isLaneView (view) || view == canvasViewWidth)
        return c;

    const auto& P = frame.plot;
    const float chipY = bar.getY() + (bar.getHeight() - 14.0f) / 2.0f;
    const bool storyLane = view == canvasViewDelay || view == canvasViewSpeed;
    // Delay and speed start 10 units in from the plot's left; other lanes centre a 462-unit-wide
    // group in the plot.
    float x = storyLane ? P.getX() + 10.0f : P.getX() + (P.getWidth() - 462.0f) / 2.0f;

    // Only the delay lane has the link, left and right split chips, and the amount chips then
    // start 14 units after them.
    if (view == canvasViewDelay)
    {
        c.link = { x, chipY, 34.0f, 14.0f };
        c.left = { c.link.getRight() + 2.0f, chipY, 16.0f, 14.0f };
        c.right = { c.left.getRight() + 2.0f, chipY, 16.0f, 14.0f };
        c.splitSeparatorX = c.right.getRight() + 7.0f;
        x = c.right.getRight() + 14.0f;
    }

    c.amountLabel = { x, chipY, 52.0f, 14.0f };
    // Sliders fill the bar's height less 2 units at the top and bottom, while labels are 14 high
    // and centred.
    c.amountSlider = { x + 54.0f, bar.getY() + 2.0f, 92.0f, bar.getHeight() - 4.0f };
    c.amountValue = { c.amountSlider.getRight() + 8.0f, bar.getY(), 52.0f, bar.getHeight() };

    const float a = c.amountSlider.getRight() + 64.0f;
    c.morphLabel = { a, chipY, 44.0f, 14.0f };
    c.morphA = { a + 46.0f, chipY, 12.0f, 14.0f };
    c.morphSlider = { a + 60.0f, bar.getY() + 2.0f, 82.0f, bar.getHeight() - 4.0f };
    c.morphB = { c.morphSlider.getRight() + 1.0f, chipY, 12.0f, 14.0f };

    c.setB = { c.morphSlider.getRight() + 20.0f, chipY, 42.0f, 14.0f };
    c.reset = { c.setB.getX() + 46.0f, chipY, 44.0f, 14.0f };

    // Only the delay and speed lanes get the story chip.
    if (storyLane)
        c.story = { c.setB.getX() + 94.0f, chipY, 56.0f, 14.0f };

    if (view == canvasViewSpeed)
    {
        // The speed lane's gears and range chips are right-aligned, ending 10 units inside the
        // bar.
        c.gears = { bar.getRight() - 10.0f - 74.0f, chipY, 74.0f, 14.0f };
        c.range = { c.gears.getX() - 8.0f - 88.0f, chipY, 88.0f, 14.0f };
        c.speedSeparatorX = c.range.getX() - 12.0f;
    }

    return c;
}

float hairlineThickness (float physicalScale) noexcept
{
    // Gives the logical thickness of a whole number of physical pixels, at least one. At scale 1.5
    // it rounds to 2 pixels, which is 1.333 units; at scale 0.5 it gives 2 units. Non-finite
    // scales are read as 1.
    const float s = juce::jmax (0.5f, std::isfinite (physicalScale) ? physicalScale : 1.0f);
    return juce::jmax (1.0f, std::round (s)) / s;
}

juce::Rectangle<float> tabHoverCardBounds (juce::Rectangle<float> tab, juce::Rectangle<float> plot, float chipY) noexcept
{
    // The card is 300 wide, centred on the tab and kept 2 units inside the plot. When the plot is
    // too narrow for both limits, the left limit wins.
    const float lo = plot.getX() + 2.0f, hi = plot.getRight() - 302.0f;
    const float x = juce::jmax (lo, juce::jmin (hi, tab.getCentreX() - 150.0f));
    return { x, chipY + 18.0f, 300.0f, 34.0f };
}

//==============================================================================
bool gridImageNeedsRebuild (bool cacheValid, bool keyMatches, float scale, float previousPaintScale, float cachedScale, bool sizeDiffers) noexcept
{
    // A missing cache or a changed key always forces a rebuild. Otherwise the image is rebuilt
    // only once the scale matches the previous paint's, when the scale or the size differs from
    // the cached image; while the scale keeps changing, the existing image is reused.
    if (! cacheValid || ! keyMatches)
        return true;

    return scale == previousPaintScale && (scale != cachedScale || sizeDiffers);
}

//==============================================================================
juce::Array<juce::Rectangle<float>> segmentedSelectorSegments (juce::Rectangle<float> area, int n)
{
    juce::Array<juce::Rectangle<float>> segments;

    // Fewer than one segment, or an area under 2 units wide, gives an empty array.
    if (n < 1 || area.getWidth() < 2.0f)
        return segments;

    const float left = area.getX() + 1.0f, top = area.getY() + 2.0f;
    // Splits the area, inset 1 unit on the left and right and 2 at the top and bottom, into n
    // equal widths. A 62-wide area split 3 ways gives segments 20 wide.
    const float W = juce::jmax (area.getWidth() - 2.0f, 0.0f), H = juce::jmax (area.getHeight() - 4.0f, 0.0f);
    const float s = W / (float) n;

    for (int i = 0; i < n; ++i)
        segments.add ({ left + (float) i * s, top, s, H });

    return segments;
}

} // namespace vesk
