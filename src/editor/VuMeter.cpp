/*
 * Turns a linear peak and RMS into a 22-segment meter: tick() maps both through positionOf, moves
 * the level, fast-peak, hold and clip followers, and repaints only when the drawnState snapshot
 * differs from shownState. paint draws the same segmentState classes that the snapshot compares.
 */
#include "VuMeter.h"

#include <cmath>

namespace vesk::ui
{

VuMeter::VuMeter (const std::atomic<float>* peak, const std::atomic<float>* rms)
    : peakSource (peak), levelSource (rms)
{
}

VuMeter::~VuMeter() = default;

float VuMeter::positionOf (float linear) noexcept
{
    float db = -48.0f;

    if (linear > 0.0f) // false for NaN
        db = std::isfinite (linear) ? juce::jmax (-60.0f, 20.0f * std::log10 (linear)) : 6.0f;

    // The 54 dB span maps onto 0..1, so a linear 1.0 (0 dB) lands at 48/54 ≈ 0.889, which is the
    // lit-colour threshold in segmentState.
    return (juce::jlimit (-48.0f, 6.0f, db) + 48.0f) / 54.0f;
}

void VuMeter::tick()
{
    const float rawPeak = read (peakSource);
    const float p = positionOf (rawPeak);
    const float r = positionOf (read (levelSource));

    // Level rises by half the gap per tick and falls by a fifth of it; the fast peak jumps up at
    // once and closes 30% of the gap when falling.
    level += (r - level) * (r > level ? 0.5f : 0.2f);
    fastPeak = p > fastPeak ? p : fastPeak + (p - fastPeak) * 0.3f;

    // Within a hair of its source a follower has arrived (no segment could tell the difference).
    if (std::abs (level - r) < 1.0e-6f)
        level = r;

    if (std::abs (fastPeak - p) < 1.0e-6f)
        fastPeak = p;

    // A new peak holds for 45 ticks, after which the hold sinks by 0.012 per tick down to 0.
    if (p >= hold)
    {
        hold = p;
        holdCountdown = holdTicks;
    }
    else if (holdCountdown > 0)
    {
        --holdCountdown;
    }
    else
    {
        hold = juce::jmax (0.0f, hold - 0.012f);
    }

    // A raw peak of 0.999 or more latches clip at 1 for 60 ticks; after that it shrinks by 10% per
    // tick and snaps to 0 below 0.0015.
    if (rawPeak >= clipThreshold)
    {
        clip = 1.0f;
        clipCountdown = clipTicks;
    }
    else if (clipCountdown > 0)
    {
        --clipCountdown;
    }
    else if (clip > 0.0f)
    {
        clip = clip > 0.0015f ? clip * 0.9f : 0.0f;
    }

    if (const auto drawn = drawnState(); drawn != shownState)
    {
        shownState = drawn;
        repaint();
    }
}

VuMeter::DrawnState VuMeter::drawnState() const noexcept
{
    DrawnState state;

    for (int i = 0; i < numSegments; ++i)
        state.segments[(size_t) i] = (uint8_t) segmentState (i);

    state.clip = clip > 0.001f ? clip : 0.0f;
    return state;
}

int VuMeter::segmentState (int i) const noexcept
{
    const float e = ((float) i + 0.5f) / (float) numSegments;

    // Hold wins over level and marks any segment whose centre lies within half a segment (1/44) of
    // it. Lit centres above 0.889 (0 dB) give state 2, which with 22 segments means only the top
    // two.
    if (hold > 0.001f && std::abs (e - hold) <= 1.0f / 44.0f)
        return 1;

    if (level >= e)
        return e > 0.889f ? 2 : 3;

    return 0;
}

void VuMeter::mouseDown (const juce::MouseEvent&)
{
    clip = 0.0f;
    clipCountdown = 0;
    holdCountdown = 0;
    // Storing the snapshot here keeps the next tick from repainting a second time.
    hold = fastPeak;
    shownState = drawnState();
    repaint();
}

void VuMeter::paint (juce::Graphics& g)
{
    if (palette == nullptr)
        return;

    const auto& pal = *palette;
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // The 42 px are the 21 two-pixel gaps between segments; segment 0 is drawn at the bottom.
    const float s = (h - 42.0f) / (float) numSegments;

    if (s <= 0.0f)
        return;

    for (int i = 0; i < numSegments; ++i)
    {
        const float e = ((float) i + 0.5f) / (float) numSegments;
        const float y = h - (float) (i + 1) * s - 2.0f * (float) i;
        const int state = segmentState (i);
        auto colour = state == 1 || state == 2 ? pal[PaletteSlot::signal] : state == 3 ? pal[PaletteSlot::meterLight]
                                                                                       : pal[PaletteSlot::meterTrack];

        // Only the top segment's centre (0.977) exceeds 0.955, so the clip tint reaches just that
        // segment.
        if (clip > 0.001f && e > 0.955f)
            colour = colour.interpolatedWith (pal[PaletteSlot::warning], juce::jlimit (0.0f, 1.0f, clip));

        g.setColour (colour);
        g.fillRoundedRectangle (0.0f, y, w, s, 1.5f);
    }
}

} // namespace vesk::ui
