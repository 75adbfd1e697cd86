#include "editor/VuMeter.h"
#include "support/MouseEvents.h"
#include "uicommon/Padlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vesk::SkinPalette;

using vesk::ui::VuMeter;

TEST (VuMeter, PositionOfALinearValue)
{
    struct Case
    {
        float linear, position;
    };

    const Case cases[] = {
        { 0.0f, 0.0f }, { -0.5f, 0.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { 1.0e-9f, 0.0f }, // -180 dB floored at -60, then at -48
        { 0.00398107f, 0.0f }, // -48 dB
        { 1.0f, 48.0f / 54.0f }, { 0.5f, (float) (-6.0206 + 48.0) / 54.0f },
        { 2.0f, 1.0f }, { 10.0f, 1.0f }, { std::numeric_limits<float>::infinity(), 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (VuMeter::positionOf (c.linear), c.position, 1.0e-4f) << c.linear;
}

TEST (VuMeter, TickFollowsLevelPeakHoldAndClip)
{
    std::atomic<float> peak { 0.0f }, rms { 0.0f };
    VuMeter meter (&peak, &rms);

    // Level rises by half the distance and falls by a fifth.
    rms = 1.0f;
    meter.tick();
    const float top = VuMeter::positionOf (1.0f);
    EXPECT_NEAR (meter.level, top * 0.5f, 1.0e-6f);
    rms = 0.0f;
    meter.tick();
    EXPECT_NEAR (meter.level, top * 0.5f * 0.8f, 1.0e-6f);

    // The peak jumps up, then falls by 30 % of the distance; the hold stays 45 ticks, then falls.
    peak = 0.5f;
    meter.tick();
    const float p = VuMeter::positionOf (0.5f);
    EXPECT_FLOAT_EQ (meter.fastPeak, p);
    EXPECT_FLOAT_EQ (meter.hold, p);
    EXPECT_EQ (meter.holdCountdown, 45);
    peak = 0.0f;
    meter.tick();
    EXPECT_NEAR (meter.fastPeak, p * 0.7f, 1.0e-6f);

    for (int i = 0; i < 44; ++i)
        meter.tick();

    EXPECT_EQ (meter.holdCountdown, 0);
    EXPECT_FLOAT_EQ (meter.hold, p);
    meter.tick();
    EXPECT_NEAR (meter.hold, p - 0.012f, 1.0e-6f);
    EXPECT_EQ (meter.clip, 0.0f);

    for (int i = 0; i < 200; ++i)
        meter.tick();

    EXPECT_EQ (meter.hold, 0.0f);
}

TEST (VuMeter, TickRepaintsOnlyWhenASegmentChanges)
{
    struct Counter : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return ++count > 0; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++count > 0; }
        void releaseResources() override {}
        int count = 0;
    };

    std::atomic<float> peak { 0.0f }, rms { 0.0f };
    VuMeter meter (&peak, &rms);
    meter.setBounds (0, 0, 10, 384);
    meter.setVisible (true);
    auto* counter = new Counter();
    meter.setCachedComponentImage (counter);
    counter->count = 0;

    // Silence: nothing lights, nothing is repainted.
    for (int i = 0; i < 100; ++i)
        meter.tick();

    EXPECT_EQ (counter->count, 0);

    // A burst lights segments and holds; a level that moves within one segment repaints nothing.
    peak = 0.5f;
    rms = 0.3f;
    meter.tick();
    EXPECT_EQ (counter->count, 1);

    for (int i = 0; i < 30; ++i)
        meter.tick();

    const int settled = counter->count;
    rms = 0.3001f;
    meter.tick();
    EXPECT_EQ (counter->count, settled);

    // After the burst the level, hold and clip fall to nothing and the repaints stop.
    peak = 1.0f;
    meter.tick();
    peak = 0.0f;
    rms = 0.0f;
    int lastRepaint = 0;

    for (int i = 1; i <= 300; ++i)
    {
        const int before = counter->count;
        meter.tick();

        if (counter->count != before)
            lastRepaint = i;
    }

    EXPECT_GT (lastRepaint, 60); // the clip latch holds 60 ticks, then fades
    EXPECT_LT (lastRepaint, 200);
    EXPECT_EQ (meter.level, 0.0f);
    EXPECT_EQ (meter.fastPeak, 0.0f);
    EXPECT_EQ (meter.hold, 0.0f);
    EXPECT_EQ (meter.clip, 0.0f);

    // A click always repaints.
    const int beforeClick = counter->count;
    meter.mouseDown (vesk::test::mouseAt (meter, juce::Point<float>(), juce::ModifierKeys()));
    EXPECT_GT (counter->count, beforeClick);
    meter.setCachedComponentImage (nullptr);
}

TEST (VuMeter, ClipLatchesAtTheThresholdAndFades)
{
    std::atomic<float> peak { 0.0f }, rms { 0.0f };
    VuMeter meter (&peak, &rms);

    peak = 0.998f;
    meter.tick();
    EXPECT_EQ (meter.clip, 0.0f);

    peak = 0.999f;
    meter.tick();
    EXPECT_EQ (meter.clip, 1.0f);
    EXPECT_EQ (meter.clipCountdown, 60);

    peak = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 60; ++i)
        meter.tick();

    EXPECT_EQ (meter.clip, 1.0f);
    meter.tick();
    EXPECT_FLOAT_EQ (meter.clip, 0.9f);

    meter.clip = 0.0016f;
    meter.tick();
    EXPECT_FLOAT_EQ (meter.clip, 0.0016f * 0.9f);
    meter.clip = 0.0015f;
    meter.tick();
    EXPECT_EQ (meter.clip, 0.0f);

    // Null sources read as silence.
    VuMeter unconnected (nullptr, nullptr);
    unconnected.tick();
    EXPECT_EQ (unconnected.level, 0.0f);
}

TEST (VuMeter, ClickClearsTheClipAndRestartsTheHoldFromThePeak)
{
    std::atomic<float> peak { 1.0f }, rms { 0.0f };
    VuMeter meter (&peak, &rms);
    meter.setBounds (0, 0, 10, 300);
    meter.tick();
    peak = 0.1f;
    meter.tick();
    ASSERT_EQ (meter.clip, 1.0f);
    ASSERT_GT (meter.hold, meter.fastPeak);

    const auto fast = meter.fastPeak;
    const auto click = vesk::test::mouseAt (meter, juce::Point<float>(), juce::ModifierKeys());
    meter.mouseDown (click);
    EXPECT_EQ (meter.clip, 0.0f);
    EXPECT_EQ (meter.clipCountdown, 0);
    EXPECT_EQ (meter.holdCountdown, 0);
    EXPECT_FLOAT_EQ (meter.hold, fast);

    meter.tick(); // the hold falls from the next tick
    EXPECT_LT (meter.hold, fast);
}

TEST (VuMeter, PaintsSegmentsFromThePalette)
{
    std::atomic<float> peak { 0.0f }, rms { 0.0f };
    VuMeter meter (&peak, &rms);
    meter.setBounds (0, 0, 10, 306); // segments of (306 - 42) / 22 = 12 units

    juce::Image image (juce::Image::ARGB, 10, 306, true);
    {
        juce::Graphics g (image);
        meter.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (5, 300).getAlpha(), 0); // no palette: nothing painted

    SkinPalette palette;
    palette.set (36, juce::Colour (0xff00ff00));
    palette.set (37, juce::Colour (0xffffff00));
    palette.set (38, juce::Colour (0xff202020));
    palette.set (40, juce::Colour (0xffff0000));
    meter.palette = &palette;
    meter.level = 0.5f;
    meter.hold = 0.0f;
    meter.clip = 1.0f;

    image.clear (image.getBounds());
    {
        juce::Graphics g (image);
        meter.paint (g);
    }

    const auto segmentCentreY = [] (int i) { return (int) (306.0f - (float) (i + 1) * 12.0f - 2.0f * (float) i + 6.0f); };
    EXPECT_EQ (image.getPixelAt (5, segmentCentreY (0)), juce::Colour (0xff00ff00)); // lit
    EXPECT_EQ (image.getPixelAt (5, segmentCentreY (15)), juce::Colour (0xff202020)); // unlit
    EXPECT_EQ (image.getPixelAt (5, segmentCentreY (21)), juce::Colour (0xffff0000)); // clip latch on the top one
    EXPECT_EQ (image.getPixelAt (5, segmentCentreY (0) + 7).getAlpha(), 0); // the gap between segments
}

//==============================================================================
namespace
{

juce::Image padlockImage (int w, int h, juce::Colour colour, bool closed)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    drawPadlock (g, { 0.0f, 0.0f, (float) w, (float) h }, colour, closed);
    return image;
}

} // namespace

TEST (Padlock, KeyholeStaysTransparentInABodyCentredInTheArea)
{
    // 96 x 48: k = 2, the 48 x 48 box starts at x = 24.
    const auto image = padlockImage (96, 48, juce::Colours::white, true);
    const float k = 2.0f, ox = 24.0f;
    const auto at = [&] (float x, float y) { return image.getPixelAt ((int) (ox + x * k), (int) (y * k)); };

    EXPECT_EQ (at (12.0f, 14.6f).getAlpha(), 0);  // keyhole centre
    EXPECT_EQ (at (7.0f, 18.0f).getAlpha(), 255); // body
    EXPECT_EQ (at (17.0f, 18.0f).getAlpha(), 255);
    EXPECT_EQ (at (12.0f, 4.0f).getAlpha(), 255);  // top of the shackle
    EXPECT_EQ (at (16.0f, 9.5f).getAlpha(), 255);  // closed: right leg
    EXPECT_EQ (at (12.0f, 8.0f).getAlpha(), 0);    // inside the shackle
    EXPECT_EQ (image.getPixelAt (10, 24).getAlpha(), 0);  // left margin of the centred box
    EXPECT_EQ (image.getPixelAt (86, 24).getAlpha(), 0);  // right margin

    // Open: the shackle stops half-way down its right side.
    const auto open = padlockImage (96, 48, juce::Colours::white, false);
    EXPECT_EQ (open.getPixelAt ((int) (ox + 16.0f * k), (int) (9.5f * k)).getAlpha(), 0);
    EXPECT_EQ (open.getPixelAt ((int) (ox + 12.0f * k), (int) (4.0f * k)).getAlpha(), 255);

    // The same icon in a tall area is centred vertically.
    const auto tall = padlockImage (48, 96, juce::Colours::white, true);
    EXPECT_EQ (tall.getPixelAt (24, 24 + (int) (14.6f * k)).getAlpha(), 0);
    EXPECT_EQ (tall.getPixelAt (14, 24 + 36).getAlpha(), 255);
    EXPECT_EQ (tall.getPixelAt (24, 10).getAlpha(), 0);
}

TEST (Padlock, HalfAlphaHasNoDarkerOverlap)
{
    const auto image = padlockImage (48, 48, juce::Colours::white.withAlpha (0.5f), true);
    const int bodyAlpha = image.getPixelAt (14, 36).getAlpha();
    const int overlapAlpha = image.getPixelAt (16, 21).getAlpha(); // shackle leg over the body's top
    EXPECT_NEAR (bodyAlpha, 128, 2);
    EXPECT_NEAR (overlapAlpha, bodyAlpha, 2);
}
