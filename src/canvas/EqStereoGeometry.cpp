/*
 * Holds pure rules for the canvas's output EQ, stereo image and scope views: mappings between the
 * plot and frequency or gain, nearest-handle hit tests, the dynamic-gain cycle, read-out texts,
 * the band menu and rectangle layouts. eqBandMenu and eqBandMenuEdit share one item-id scheme,
 * 1..6 for types and 20..26 for dynamic gains indexed into menuDynamicGains, so the two must
 * change together. Every function depends only on its arguments.
 */
#include "canvas/EqStereoGeometry.h"

#include "canvas/CanvasGeometry.h"
#include "model/SpectralDisplay.h"

#include <cmath>

namespace vesk
{

//==============================================================================
float eqUnitsPer18Db (juce::Rectangle<float> plot) noexcept
{
    // A plot 200 units tall gives 91 units per 18 dB, so +-18 dB sits 9 units inside the edges.
    // The floor of 1 keeps eqYToGain from dividing by zero on tiny plots.
    return juce::jmax (1.0f, plot.getHeight() / 2.0f - 9.0f);
}

float eqGainToY (float gainDb, juce::Rectangle<float> plot) noexcept
{
    // With height 200 and centre 100, +9 dB maps to 100 - 0.5 x 91 = 54.5; y grows downward.
    return plot.getCentreY() - gainDb / 18.0f * eqUnitsPer18Db (plot);
}

float eqYToGain (float y, juce::Rectangle<float> plot) noexcept
{
    return juce::jlimit (-18.0f, 18.0f, (plot.getCentreY() - y) / eqUnitsPer18Db (plot) * 18.0f);
}

float eqFrequencyToX (float hz, juce::Rectangle<float> plot) noexcept
{
    return plot.getX() + plot.getWidth() * frequencyToNormX (hz);
}

float eqXToFrequency (float x, juce::Rectangle<float> plot) noexcept
{
    // The width floor of 1 guards a zero-width plot. normXToFrequency receives the raw fraction,
    // even outside 0..1.
    return normXToFrequency ((x - plot.getX()) / juce::jmax (plot.getWidth(), 1.0f));
}

int nearestEqBandByX (const std::array<float, 3>& handleX, float x) noexcept
{
    int best = 0;

    // The strict < keeps the lower band on ties.
    for (int b = 1; b < 3; ++b)
        if (std::abs (handleX[(size_t) b] - x) < std::abs (handleX[(size_t) best] - x))
            best = b;

    return best;
}

int nearestEqHandle (const std::array<juce::Point<float>, 3>& handles, juce::Point<float> p) noexcept
{
    int best = -1;
    // Starting at 12 means only handles closer than 12 units can win. -1 survives when none does.
    float bestDistance = 12.0f;

    for (int b = 0; b < 3; ++b)
    {
        const float distance = p.getDistanceFrom (handles[(size_t) b]);

        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = b;
        }
    }

    return best;
}

bool eqTypeTakesDynamicGain (int type) noexcept
{
    return display::isBellOrShelfType (type);
}

const char* eqTypeName (int type) noexcept
{
    static const char* const names[] = { "Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch" };
    // Out-of-range types fall back to the first name, "Bell".
    return type >= 0 && type < 6 ? names[type] : names[0];
}

// Example: -7 dB is nearest -6 (index 1) and returns -12. +18 wraps to 0. -3 ties between 0 and
// -6, keeps 0 and returns -6.
float nextEqDynamicGain (float dynDb) noexcept
{
    static constexpr float cycle[] = { 0.0f, -6.0f, -12.0f, -18.0f, 6.0f, 12.0f, 18.0f };
    int nearest = 0;

    for (int i = 1; i < 7; ++i)
        if (std::abs (cycle[i] - dynDb) < std::abs (cycle[nearest] - dynDb))
            nearest = i;

    return cycle[(nearest + 1) % 7];
}

namespace
{
/** Rounded to one decimal first, so a gain just under zero reads "+0.0", not "-0.0". */
juce::String signedTenths (float value)
{
    const float rounded = std::round (value * 10.0f) / 10.0f;
    // -0.04 rounds to -0.0, which compares equal to 0 and is replaced by +0.0, so the text is
    // "+0.0".
    const float shown = rounded == 0.0f ? 0.0f : rounded;
    return (shown >= 0.0f ? "+" : "") + juce::String (shown, 1);
}
} // namespace

juce::String eqDynChipText (float dynDb)
{
    // The same 0.05 dB tolerance the band menu uses to tick "Off".
    if (std::abs (dynDb) < 0.05f)
        return "DYN OFF";

    // 5.6 dB shows "DYN +6". Negative values get their minus from the integer text itself.
    const int whole = juce::roundToInt (dynDb);
    return "DYN " + juce::String (dynDb > 0.0f ? "+" : "") + juce::String (whole);
}

juce::String eqBandReadoutText (float hz, float gainDb, float slope, bool cutType)
{
    // slope 0.5 appears as "50%". Cut types show "cut" in place of any gain.
    return formatCursorFrequency (hz) + "; " + (cutType ? juce::String ("cut") : signedTenths (gainDb) + "dB") + "; "
           + juce::String (juce::roundToInt (slope * 100.0f)) + "%";
}

juce::String eqPointerReadoutText (float hz, float gainDb)
{
    return formatCursorFrequency (hz) + "; " + signedTenths (gainDb) + "dB";
}

juce::String eqChipValuesText (float hz, float gainDb, float slope, bool cutType)
{
    return formatNodeFrequency (hz) + "   " + (cutType ? juce::String ("cut") : signedTenths (gainDb) + " dB") + "   slope "
           + juce::String (juce::roundToInt (slope * 100.0f)) + " %";
}

namespace
{
// Order follows the sub-menu labels (Off, ducks, lifts), not the click cycle of nextEqDynamicGain.
constexpr float menuDynamicGains[] = { 0.0f, -18.0f, -12.0f, -6.0f, 6.0f, 12.0f, 18.0f };
}

EqBandMenuEdit eqBandMenuEdit (int menuResult) noexcept
{
    // Items 1..6 are types 0..5, as eqBandMenu numbers them with t + 1.
    if (menuResult >= 1 && menuResult <= 6)
        return { EqBandMenuEdit::type, (float) (menuResult - 1) };

    if (menuResult >= 20 && menuResult <= 26)
        return { EqBandMenuEdit::dynamicGain, menuDynamicGains[menuResult - 20] };

    // A dismissed menu (0) or any other id yields kind none.
    return {};
}

juce::PopupMenu eqBandMenu (int type, float dynDb)
{
    static const char* const dynamicNames[] = { "Off", "-18 dB (duck)", "-12 dB (duck)", "-6 dB (duck)", "+6 dB (lift)", "+12 dB (lift)", "+18 dB (lift)" };

    juce::PopupMenu menu;

    for (int t = 0; t < 6; ++t)
        menu.addItem (t + 1, eqTypeName (t), true, t == type);

    menu.addSeparator();

    // For cut types and Notch, both the sub-menu and its items are disabled.
    const bool dynamic = eqTypeTakesDynamicGain (type);
    juce::PopupMenu sub;

    for (int i = 0; i < 7; ++i)
        sub.addItem (20 + i, dynamicNames[i], dynamic, std::abs (dynDb - menuDynamicGains[i]) < 0.05f);

    menu.addSubMenu ("Dynamic  -  auto-threshold", sub, dynamic);
    return menu;
}

//==============================================================================
StereoViewLayout layoutStereoImageView (juce::Rectangle<float> area) noexcept
{
    StereoViewLayout l;
    // The content is inset 16 units left and right and 12 top and bottom.
    const float left = area.getX() + 16.0f, top = area.getY() + 12.0f;
    const float W = juce::jmax (area.getWidth() - 32.0f, 0.0f), H = juce::jmax (area.getHeight() - 24.0f, 0.0f);
    l.inner = { left, top, W, H };

    // Left column: title, square with the meter at its right, label row at the bottom.
    const float d = juce::jmin (W, H + 40.0f, 0.46f * W);
    const float gap = juce::jmin (W - d, 18.0f);
    l.title = { left, top, d, juce::jmin (H, 16.0f) };

    const float R = juce::jmax (H - 20.0f, 0.0f);
    const float m = juce::jmin (R, 16.0f);
    const float a = juce::jmin (d, 26.0f);
    // R is the height under the 20-unit title band, m the label row, and a the strip kept for the
    // meter. S is the square side. With H = 300 and d = 276: R = 280, m = 16, S = min(264, 250) =
    // 250.
    const float S = juce::jmax (0.0f, juce::jmin (R - m, d - a));
    const float bandTop = top + 20.0f;

    // The square is centred in the R - m band above the label row: (264 - 250) / 2 = 7 units down.
    l.square = { left, bandTop + (R - m - S) / 2.0f, S, S };
    l.meter = { left + d - a + 10.0f, l.square.getY(), 16.0f, S };
    l.labelRow = { left, bandTop + R - m, d, m };

    // Right column: a stack of nominal height 302, centred in H.
    const float rightX = left + d + gap, rightW = juce::jmax (W - d - gap, 0.0f);
    // Ten row heights (220), ten 7-unit gaps (70) and the 12-unit group gap make the 302. A
    // shorter H gives offset 0 and starts at the top.
    const float offset = juce::jlimit (0.0f, H, (H - 302.0f) / 2.0f);
    float y = top + offset, remaining = H - offset;

    // Each call takes at most what is left of H, so rows past the end get zero height instead of
    // overflowing.
    const auto space = [&] (float nominal)
    {
        const float h = juce::jmin (remaining, nominal);
        y += h;
        remaining -= h;
        return h;
    };

    static constexpr float heights[] = { 16, 22, 22, 24, 24, 24, 16, 24, 24, 24 };

    for (size_t i = 0; i < l.rows.size(); ++i)
    {
        if (i == 6)
            space (12.0f); // between the two groups

        const float rowY = y;
        l.rows[i] = { rightX, rowY, rightW, space (heights[i]) };
        space (7.0f);
    }

    return l;
}

StereoStripLayout layoutStereoStrip (juce::Rectangle<float> row) noexcept
{
    StereoStripLayout s;
    // The label column takes up to 84 units and the value up to 52. The track fills the rest, 8
    // units tall around the row's centre.
    const float lw = juce::jmin (row.getWidth(), 84.0f);
    const float vw = juce::jmin (row.getWidth() - lw, 52.0f);

    s.label = { row.getX() + 2.0f, row.getY(), juce::jmax (lw - 4.0f, 0.0f), row.getHeight() };
    s.track = { row.getX() + lw + 2.0f, row.getCentreY() - 4.0f, juce::jmax (row.getWidth() - lw - vw - 4.0f, 0.0f), 8.0f };
    s.value = { row.getRight() - vw, row.getY(), vw, row.getHeight() };
    return s;
}

juce::Rectangle<float> stereoChoiceSelector (juce::Rectangle<float> row) noexcept
{
    const float lw = juce::jmin (row.getWidth(), 84.0f);
    return { row.getX() + lw, row.getY(), row.getWidth() - lw, row.getHeight() };
}

float stripValueAt (juce::Rectangle<float> track, float x) noexcept
{
    // The width floor of 1 avoids a division by zero, and the result is clamped to 0..1.
    return juce::jlimit (0.0f, 1.0f, (x - track.getX()) / juce::jmax (track.getWidth(), 1.0f));
}

bool stripGrabs (juce::Rectangle<float> track, juce::Point<float> p) noexcept
{
    return hitsGrown (track, -6.0f, -7.0f, 12.0f, 14.0f, p);
}

int choiceIndexAt (juce::Rectangle<float> selector, int count, float x) noexcept
{
    // Example: a 120-wide selector with 3 choices, pressed 50 units in, gives 1.25 and choice 1.
    // The inner clamp keeps the value in int range before trunc, and a NaN x selects 0.
    const int n = juce::jmax (1, count);
    const float position = (x - selector.getX()) * (float) n / juce::jmax (selector.getWidth(), 1.0f);

    if (! std::isfinite (position))
        return 0;

    return juce::jlimit (0, n - 1, (int) std::trunc (juce::jlimit (-1.0f, (float) n, position)));
}

juce::Point<float> goniometerOffset (float left, float right, float level, float radius) noexcept
{
    if (! std::isfinite (left) || ! std::isfinite (right))
        return {};

    // Levels under 0.08, or non-finite, use 0.08. k maps 1.5 x level to the radius. With left =
    // right = 0.1, level 0.1 and radius 50: k = 333, so x = 0 and y = 0.2 x 0.7071 x 333 = 47.1.
    const float floor = std::isfinite (level) ? juce::jmax (level, 0.08f) : 0.08f;
    const float k = radius / (floor * 1.5f);
    return { juce::jlimit (-radius, radius, (right - left) * 0.7071f * k), juce::jlimit (-radius, radius, (left + right) * 0.7071f * k) };
}

juce::String correlationText (float correlation)
{
    // -0.004 rounds to -0.0 and prints "0.00". A non-finite correlation prints 0.
    const float rounded = std::isfinite (correlation) ? std::round (correlation * 100.0f) / 100.0f : 0.0f;
    return juce::String (rounded == 0.0f ? 0.0f : rounded, 2);
}

ScopeOverlayLayout layoutScopeOverlay (juce::Rectangle<float> plot) noexcept
{
    ScopeOverlayLayout l;
    // With s = 100: the panel is 118 x 143, 8 units from the plot's bottom right. Inner is 100 x
    // 125, the square sits under the 12-unit title, and the bar starts 117 down with min(8, 8) = 8
    // height.
    const float s = juce::jlimit (66.0f, 128.0f, juce::jmin (plot.getWidth() * 0.28f, plot.getHeight() * 0.4f));
    l.size = s;
    l.panel = { plot.getRight() - (s + 18.0f) - 8.0f, plot.getBottom() - (s + 43.0f) - 8.0f, s + 18.0f, s + 43.0f };
    l.inner = l.panel.reduced (9.0f);
    l.title = l.inner.withHeight (12.0f);
    l.square = { l.inner.getCentreX() - s / 2.0f, l.title.getBottom(), s, s };

    const float barY = l.square.getBottom() + 5.0f;
    l.bar = { l.inner.getX(), barY, l.inner.getWidth(), juce::jmax (0.0f, juce::jmin (l.inner.getBottom() - barY, 8.0f)) };
    return l;
}

} // namespace vesk
