/*
 * Tests the motion matrix view and the reverse view of the canvas, together with the pure rules
 * behind them: depth, track and selector hit maths, parameter mapping, frequency text, crossover
 * weights and layouts. The rule tests call the free functions directly and check worked numbers.
 * The fixture tests drive the real canvas with synthetic mouse and wheel events. They then read
 * values back through the processor, and use a ParameterRecorder to check that each interaction
 * opens exactly one paired gesture on the expected parameter. A paint must come before any hit
 * test or region getter, because the regions only exist once the canvas has been painted. The last
 * test writes PNGs only when an environment folder is named.
 */
#include "CanvasOnProcessor.h"
#include "canvas/MatrixReverseLayout.h"
#include "canvas/VeskCanvas.h"
#include "editor/ContentTestSupport.h"
#include "lookandfeel/SkinPalette.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/ImageFiles.h"
#include "support/ProcessorAccess.h"

#include "support/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>

using vesk::canvasPaletteFor;
using vesk::skinPalette0;
using vesk::skinPalette1;
using vesk::test::ProcessorAccess;

namespace
{
using P = juce::Point<float>;
using R = juce::Rectangle<float>;

using vesk::test::mouseEvent;

// Plain left button for ordinary presses and drags; leftShift adds Shift, which the fine-drag case
// uses to scale the drag down.
const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
const juce::ModifierKeys leftShift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

/** The real processor and a canvas at the advanced size on view 11 or 12, painted once so the
    regions exist; the processor's timer is stopped so nothing writes behind the test's back. */
struct SpecialViewFixture : public CanvasOnProcessor
{
    // Switches the canvas view, then paints so the region getters (cells, tracks, selectors)
    // return this view's rectangles rather than stale or empty ones.
    void show (int view)
    {
        canvas.setView (view);
        paintOnce();
    }

    // Paints the whole canvas into a fresh transparent ARGB image of the canvas size. Callers use
    // the returned image for pixel sampling, or call this just to rebuild the regions after a
    // parameter change.
    juce::Image paintOnce()
    {
        juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
        juce::Graphics g (image);
        canvas.paintEntireComponent (g, true);
        return image;
    }

    // Returns the tree's parameter so tests can compare its address with the dragged parameter or
    // read its normalised getValue(), which is 0..1, unlike plain().
    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // plain/setPlain work in the parameter's own units (Hz for revsplit, -1..1 for a depth, a
    // choice index for selectors), unlike the normalised getValue() of param().
    float plain (const juce::String& id) { return vesk::test::plainValue (processor, id); }
    void setPlain (const juce::String& id, float v) { vesk::test::setPlain (processor, id, v); }

    // The pointer and the mouse-down position are the same point, so a press is a fresh gesture
    // start; clicks lets doubleClick send a second-down event.
    void press (P p, juce::ModifierKeys mods = left, int clicks = 1) { canvas.mouseDown (mouseEvent (canvas, p, p, mods, clicks, false)); }
    // The event sits at `to`, with `from` as the mouse-down position, so the view can measure the
    // drag from where it began.
    void dragTo (P from, P to, juce::ModifierKeys mods = left) { canvas.mouseDrag (mouseEvent (canvas, to, from, mods, 1, true)); }
    // The trailing flag is true only when the release point differs from the press point.
    void release (P p, P from, int clicks = 1) { canvas.mouseUp (mouseEvent (canvas, p, from, left, clicks, p != from)); }

    void click (P p)
    {
        press (p);
        release (p, p);
    }

    // Replays the order a real double click arrives in: a full first click, a second down/up
    // carrying a click count of 2, then mouseDoubleClick.
    void doubleClick (P p)
    {
        click (p);
        press (p, left, 2);
        release (p, p, 2);
        canvas.mouseDoubleClick (mouseEvent (canvas, p, p, left, 2, false));
    }

    // Sends a wheel event with zero click count and a MouseWheelDetails of deltaX 0, the given
    // deltaY, the reversed flag, and not smooth or inertial. Pass deltaY 0 to model a purely
    // sideways turn.
    void wheel (P p, float deltaY, bool reversed = false, juce::ModifierKeys mods = {})
    {
        canvas.mouseWheelMove (mouseEvent (canvas, p, p, mods, 0, false), juce::MouseWheelDetails { 0.0f, deltaY, reversed, false, false });
    }

    // The cell rectangle for a source row and destination column, as laid out by the last paint.
    R cell (int source, int destination) const { return canvas.getMatrixView().getCell (source, destination); }

    /** The centre of segment i of a selector of n segments. */
    static P segmentCentre (R selector, int i, int n)
    {
        // For example, a 90-wide selector at x 0 with n = 3 and i = 1 gives x = 90 × 1.5 / 3 = 45,
        // the middle of the second 30-wide segment.
        return { selector.getX() + selector.getWidth() * ((float) i + 0.5f) / (float) n, selector.getCentreY() };
    }

};

// Sums the absolute red, green and blue differences and ignores alpha, so results run from 0 to
// 765. The tests treat under 6 as the same colour, under 40 as a match, and over 80 as clearly
// different.
float colourDistance (juce::Colour a, juce::Colour b)
{
    return (float) (std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()));
}
} // namespace

//==============================================================================
TEST (MatrixReverseRules, ValueRulesFollowThePointer)
{
    const R cell (10.0f, 100.0f, 60.0f, 88.0f); // half height 44, centre y 144

    // The depth is the offset above the centre divided by the half height and clamped to -1..1: y
    // 100 gives 44 / 44 = 1, y 188 gives -1, and y 20 would give about 2.8 but clamps to 1.
    EXPECT_FLOAT_EQ (vesk::matrixDepthAt (cell, 144.0f), 0.0f);
    EXPECT_FLOAT_EQ (vesk::matrixDepthAt (cell, 100.0f), 1.0f);
    EXPECT_FLOAT_EQ (vesk::matrixDepthAt (cell, 188.0f), -1.0f);
    EXPECT_FLOAT_EQ (vesk::matrixDepthAt (cell, 20.0f), 1.0f);
    // A drag adds the pointer travel over the half height to the starting depth: 144 → 104 is 40 /
    // 44 ≈ 0.909. Fine mode divides that by 5 to get ≈ 0.182. A start of 0.8 moved up 144 px
    // clamps to 1.
    EXPECT_NEAR (vesk::matrixDragDepth (cell, 144.0f, 0.0f, 104.0f, false), 0.909f, 0.001f);
    EXPECT_NEAR (vesk::matrixDragDepth (cell, 144.0f, 0.0f, 104.0f, true), 0.182f, 0.001f);
    EXPECT_FLOAT_EQ (vesk::matrixDragDepth (cell, 144.0f, 0.8f, 0.0f, false), 1.0f);

    // A tiny cell never divides by less than 1, and its bar height never goes negative.
    EXPECT_FLOAT_EQ (vesk::matrixDepthAt ({ 0, 0, 10, 1 }, -5.0f), 1.0f);
    // A cell 5 high yields a bar half height of 0 rather than a negative value.
    EXPECT_FLOAT_EQ (vesk::matrixCellHalfHeight ({ 0, 0, 10, 5 }), 0.0f);

    // Each wheel unit moves the depth by 0.25. Reversed flips the sign, and fine mode uses 0.05.
    // The result is clamped, so 0.9 + 0.25 gives 1.
    EXPECT_FLOAT_EQ (vesk::matrixWheelDepth (0.0f, 1.0f, false, false), 0.25f);
    EXPECT_FLOAT_EQ (vesk::matrixWheelDepth (0.0f, 1.0f, true, false), -0.25f);
    EXPECT_FLOAT_EQ (vesk::matrixWheelDepth (0.0f, 1.0f, false, true), 0.05f);
    EXPECT_FLOAT_EQ (vesk::matrixWheelDepth (0.9f, 1.0f, false, false), 1.0f);

    const R track (100.0f, 0.0f, 200.0f, 6.0f);
    // The track spans x 100..300, so x 200 gives (200 − 100) / 200 = 0.5. Points beyond either end
    // clamp to 0 or 1, and a zero-width track returns 0.5 instead of dividing by zero.
    EXPECT_FLOAT_EQ (vesk::trackValueAt (track, 200.0f), 0.5f);
    EXPECT_FLOAT_EQ (vesk::trackValueAt (track, 50.0f), 0.0f);
    EXPECT_FLOAT_EQ (vesk::trackValueAt (track, 400.0f), 1.0f);
    EXPECT_FLOAT_EQ (vesk::trackValueAt ({ 100.0f, 0.0f, 0.0f, 6.0f }, 100.5f), 0.5f);

    const R selector (0.0f, 0.0f, 90.0f, 20.0f);
    // With three 30-wide segments, x 30.0 falls into segment 1, so a boundary belongs to the
    // segment on its right. Positions outside clamp to the first or last segment, and a count of 0
    // returns 0.
    EXPECT_EQ (vesk::selectorIndexAt (selector, 29.9f, 3), 0);
    EXPECT_EQ (vesk::selectorIndexAt (selector, 30.0f, 3), 1);
    EXPECT_EQ (vesk::selectorIndexAt (selector, 89.9f, 3), 2);
    EXPECT_EQ (vesk::selectorIndexAt (selector, 500.0f, 3), 2);
    EXPECT_EQ (vesk::selectorIndexAt (selector, -10.0f, 3), 0);
    EXPECT_EQ (vesk::selectorIndexAt (selector, 50.0f, 0), 0);

    // Source 0, 1 and 2 map to lfo1, lfo2 and env, and the destination picks the column (0 dly, 5
    // wid, 6 mrph). Source 3 has no parameter and yields nullopt.
    EXPECT_EQ (vesk::matrixParameterId (0, 0), vesk::ParamId::modLfo1Dly);
    EXPECT_EQ (vesk::matrixParameterId (1, 5), vesk::ParamId::modLfo2Wid);
    EXPECT_EQ (vesk::matrixParameterId (2, 6), vesk::ParamId::modEnvMrph);
    EXPECT_EQ (vesk::matrixParameterId (3, 0), std::nullopt);
}

TEST (MatrixReverseRules, CrossoverCaptionAndFrequencyText)
{
    // Below 1 kHz the frequency is truncated to whole Hz, so 999.9 reads "999" rather than
    // rounding up to "1000 Hz". From 1 kHz it shows one decimal in kHz (1360 → "1.4 kHz"), and NaN
    // reads "0 Hz".
    EXPECT_EQ (vesk::formatFrequency (999.9f), "999 Hz");
    EXPECT_EQ (vesk::formatFrequency (1000.0f), "1.0 kHz");
    EXPECT_EQ (vesk::formatFrequency (1360.0f), "1.4 kHz");
    EXPECT_EQ (vesk::formatFrequency (std::nanf ("")), "0 Hz");

    // A matrix depth reads with its sign, rounded first: a hair below zero is "+0.00".
    for (const auto& [depth, text] : { std::pair { 0.0f, "+0.00" }, std::pair { -0.004f, "+0.00" }, std::pair { -0.006f, "-0.01" }, std::pair { 0.25f, "+0.25" }, std::pair { -1.0f, "-1.00" } })
        EXPECT_EQ (vesk::matrixDepthText (depth), text) << depth;

    // Choice 0 gives 2048 points and 2 gives 512. The out-of-range choice 3 falls back to 2048.
    EXPECT_EQ (vesk::fftPointsForChoice (0), 2048);
    EXPECT_EQ (vesk::fftPointsForChoice (2), 512);
    EXPECT_EQ (vesk::fftPointsForChoice (3), 2048);

    // Side 1 reverses the highs. The weight is 0 at or below the 800 Hz split and rises linearly
    // to 1 at the 1360 upper edge, so the midpoint 1080 weighs 0.5.
    const auto highs = vesk::reverseCrossover (1, 800.0f, 44100.0, 2048);
    EXPECT_FLOAT_EQ (highs.upper, 1360.0f);
    EXPECT_FLOAT_EQ (highs.weightAt (700.0f), 0.0f);
    EXPECT_FLOAT_EQ (highs.weightAt (1360.0f), 1.0f);
    EXPECT_NEAR (highs.weightAt (1080.0f), 0.5f, 1e-5f);
    // The caption prints the split and the upper edge through formatFrequency, which is why 1360
    // appears as "1.4 kHz".
    EXPECT_EQ (vesk::reverseCaption (0.5f, highs), "above 800 Hz plays backwards - crossover to 1.4 kHz");

    // Side 2 mirrors side 1: full weight below the split and none above the transition.
    const auto lows = vesk::reverseCrossover (2, 800.0f, 44100.0, 2048);
    EXPECT_FLOAT_EQ (lows.weightAt (700.0f), 1.0f);
    EXPECT_FLOAT_EQ (lows.weightAt (2000.0f), 0.0f);
    EXPECT_TRUE (vesk::reverseCaption (0.5f, lows).startsWith ("below 800 Hz"));

    // Side 0 reports a split of 0 and weight 1 at every frequency, meaning the whole spectrum
    // reverses.
    const auto off = vesk::reverseCrossover (0, 800.0f, 44100.0, 2048);
    EXPECT_EQ (off.split, 0.0f);
    EXPECT_FLOAT_EQ (off.weightAt (50.0f), 1.0f);
    EXPECT_EQ (vesk::reverseCaption (0.5f, off), "the whole spectrum plays backwards");
    // A mix of 0 takes precedence over the side in the caption.
    EXPECT_EQ (vesk::reverseCaption (0.0f, highs), "REVERSE IS AT 0 - nothing is playing backwards");

    // The transition is at least three bins wide; an unknown sample rate counts as 44.1 kHz.
    EXPECT_FLOAT_EQ (vesk::reverseCrossover (1, 25.0f, 48000.0, 512).upper, 25.0f + 281.25f);
    // A sample rate of 0 produces the same 1360 upper edge as 44.1 kHz did above. In the case
    // before it, 48000 / 512 = 93.75 Hz per bin, and three bins are 281.25 Hz above the 25 Hz
    // split.
    EXPECT_FLOAT_EQ (vesk::reverseCrossover (1, 800.0f, 0.0, 2048).upper, 1360.0f);
}

TEST (MatrixReverseRules, LayoutsKeepEveryRegionInsideTheirArea)
{
    // The areas cover the advanced size, a larger size, a tiny one and an empty one. Every region
    // must be empty or lie wholly inside its area, so a layout may drop a region but never spill
    // outside.
    for (const R area : { R (33, 29, 750, 388), R (33, 1, 974, 482), R (0, 0, 120, 60), R (0, 0, 0, 0) })
    {
        const auto m = vesk::layoutMotionMatrix (area);

        for (const auto& row : m.cells)
            for (const auto& c : row)
                EXPECT_TRUE (c.isEmpty() || area.contains (c)) << area.toString() << " " << c.toString();

        for (const auto& lfo : m.lfo)
            for (const auto& r : { lfo.shapeRow, lfo.syncSelector, lfo.rateRow, lfo.slewRow })
                EXPECT_TRUE (r.isEmpty() || area.contains (r)) << area.toString() << " " << r.toString();

        const auto r = vesk::layoutReverseView (area);

        for (const auto& s : r.selectors)
            EXPECT_TRUE (s.isEmpty() || area.contains (s)) << area.toString() << " " << s.toString();

        EXPECT_TRUE (r.inner.isEmpty() || area.contains (r.inner));
    }

    // At the advanced size the matrix rows share what the title, header and LFO block leave.
    const auto m = vesk::layoutMotionMatrix (R (33, 29, 750, 388));
    // The LFO block is 126 high and sits 12 above the area's bottom edge, at 29 + 388 − 12 = 405.
    EXPECT_FLOAT_EQ (m.lfoBlock.getHeight(), 126.0f);
    EXPECT_FLOAT_EQ (m.lfoBlock.getBottom(), 29.0f + 388.0f - 12.0f);
    // The first cell starts 16 + 108 + 3 = 127 px right of the area's left edge, at x 160.
    EXPECT_FLOAT_EQ (m.cells[0][0].getX(), 33.0f + 16.0f + 108.0f + 3.0f);
    // An 8 px gap separates the last matrix row from the top of the LFO block.
    EXPECT_NEAR (m.rows[2].getBottom() + 8.0f, m.lfoBlock.getY(), 1e-3f);
}

//==============================================================================
TEST_F (SpecialViewFixture, MatrixCellPressAndDragWriteTheDepthInOneGesture)
{
    show (canvasViewMatrix);
    const auto c = cell (0, 0);
    ASSERT_FALSE (c.isEmpty());
    // This is half the full cell height, the same divisor matrixDepthAt uses in the rule test
    // above.
    const float half = c.getHeight() / 2.0f;
    const P centre = c.getCentre();

    struct Case
    {
        const char* name;
        float pressDy, dragDy;
        juce::ModifierKeys mods;
        float expected;
    };

    // A press sets the absolute depth from where the pointer lands, and a drag then adds its
    // travel relative to the press. For example, a drag of 0.6 half-heights up from the centre
    // gives 0.6, while Shift gives 0.6 / 5 = 0.12.
    const Case cases[] = {
        { "centre", 0.0f, 0.0f, left, 0.0f },
        { "top edge", -half, -half, left, 1.0f },
        { "quarter down", half / 2.0f, half / 2.0f, left, -0.5f },
        { "drag up from the centre", 0.0f, -0.6f * half, left, 0.6f },
        { "fine drag up", 0.0f, -0.6f * half, leftShift, 0.12f },
        { "drag past the edge", 0.0f, -3.0f * half, left, 1.0f },
    };

    for (const auto& k : cases)
    {
        // Each case starts from 0.3, so the result shows the press or drag actually wrote. The
        // recorder is built afterwards so this reset is not counted as a gesture.
        setPlain ("mod_lfo1_dly", 0.3f);
        vesk::test::ParameterRecorder spy (processor);

        const P at = centre + P (0.0f, k.pressDy);
        press (at);
        // The press alone must capture the parameter, before any drag happens.
        ASSERT_EQ (canvas.getMatrixView().getDraggedParameter(), &param ("mod_lfo1_dly")) << k.name;

        const P to = centre + P (0.0f, k.dragDy);

        // When the press and drag points coincide, no drag is sent, so the centre and top-edge
        // cases test the press by itself.
        if (to != at)
            dragTo (at, to, k.mods);

        release (to, at);

        // A tolerance of 0.0011 allows for the depth being snapped to the parameter's step.
        EXPECT_NEAR (plain ("mod_lfo1_dly"), k.expected, 0.0011f) << k.name;
        EXPECT_EQ (spy.count ("mod_lfo1_dly", 'b'), 1) << k.name;
        EXPECT_TRUE (spy.gesturesPaired()) << k.name;
        EXPECT_EQ (canvas.getMatrixView().getDraggedParameter(), nullptr);
        // Only this parameter may open a gesture: one begin in total, not just one for this
        // parameter.
        EXPECT_EQ (spy.begins().size(), 1) << k.name;
    }

    // Other cells reach their own parameters: source-major, destination across.
    click (cell (2, 4).getCentre() + P (0.0f, -cell (2, 4).getHeight() / 2.0f));
    EXPECT_NEAR (plain ("mod_env_pan"), 1.0f, 1e-6f);
    click (cell (1, 6).getCentre() + P (0.0f, cell (1, 6).getHeight() / 2.0f - 0.01f));
    EXPECT_NEAR (plain ("mod_lfo2_mrph"), -1.0f, 0.001f);

    // The depth snaps to the parameter's step.
    click (centre + P (0.0f, -half * 0.12345f));
    // The raw depth 0.12345 lands on 0.123 after snapping.
    EXPECT_NEAR (plain ("mod_lfo1_dly"), 0.123f, 1e-5f);
}

TEST_F (SpecialViewFixture, MatrixTracksSelectorsWheelAndDoubleClicks)
{
    show (canvasViewMatrix);

    // Amount track: a press sets the value from x, a drag follows, one gesture.
    {
        const auto track = canvas.getMatrixView().getAmountTrack (1);
        ASSERT_FALSE (track.isEmpty());
        vesk::test::ParameterRecorder spy (processor);
        // The point is 4 px below the track's centre line and still hits the track. A quarter of
        // the width in sets a normalised 0.25.
        const P at (track.getX() + track.getWidth() * 0.25f, track.getCentreY() + 4.0f); // inside the grown zone
        press (at);
        EXPECT_NEAR (param ("lfo2Amt").getValue(), 0.25f, 0.01f);
        // Dragging 30 px past the right end clamps the value to 1.
        const P to (track.getRight() + 30.0f, at.y);
        dragTo (at, to);
        release (to, at);
        EXPECT_NEAR (param ("lfo2Amt").getValue(), 1.0f, 1e-6f);
        EXPECT_EQ (spy.begins(), juce::StringArray ("lfo2Amt"));
        EXPECT_TRUE (spy.gesturesPaired());
    }

    // Slew track and the shape selector.
    {
        const auto slew = canvas.getMatrixView().getSlewTrack (0);
        ASSERT_FALSE (slew.isEmpty());
        // 7 px above the slew track's centre still reaches it, and the middle of its width gives
        // 0.5.
        click ({ slew.getX() + slew.getWidth() * 0.5f, slew.getCentreY() - 7.0f });
        EXPECT_NEAR (param ("lfo1Slew").getValue(), 0.5f, 0.01f);

        const auto shape = canvas.getMatrixView().getLfoSelector (vesk::lfo2ShapeSelector);
        vesk::test::ParameterRecorder spy (processor);
        // The shape selector has 4 segments. Clicking the last writes choice 3 as one paired
        // gesture.
        click (segmentCentre (shape, 3, 4));
        EXPECT_EQ (juce::roundToInt (plain ("lfo2Shape")), 3);
        EXPECT_EQ (spy.count ("lfo2Shape", 'b'), 1);
        EXPECT_TRUE (spy.gesturesPaired());
    }

    // Sync on: the rate track disappears, DIV takes its place, and a drag that began on the rate
    // track before sync came on does nothing.
    {
        const auto rate = canvas.getMatrixView().getRateTrack (0);
        ASSERT_FALSE (rate.isEmpty());
        // DIV has no region while sync is off, since the rate track occupies that spot.
        ASSERT_TRUE (canvas.getMatrixView().getLfoSelector (vesk::lfo1DivSelector).isEmpty());
        const P at (rate.getX() + rate.getWidth() * 0.5f, rate.getCentreY());
        press (at);
        const float pressed = param ("lfoRate").getValue();
        EXPECT_NEAR (pressed, 0.5f, 0.01f);
        // Sync turns on mid-drag. The drag that follows must leave lfoRate at the value the press
        // wrote.
        setPlain ("lfoSync", 1.0f);
        dragTo (at, at + P (40.0f, 0.0f));
        release (at + P (40.0f, 0.0f), at);
        EXPECT_FLOAT_EQ (param ("lfoRate").getValue(), pressed);

        // The repaint rebuilds the regions for the sync-on layout: the rate track is gone and the
        // DIV selector appears.
        paintOnce();
        EXPECT_TRUE (canvas.getMatrixView().getRateTrack (0).isEmpty());
        const auto div = canvas.getMatrixView().getLfoSelector (vesk::lfo1DivSelector);
        ASSERT_FALSE (div.isEmpty());

        // Clicking where the rate track used to be now lands on DIV, so lfoRate is unchanged.
        click ({ rate.getX() + rate.getWidth() * 0.1f, rate.getCentreY() }); // where RATE was: now DIV
        EXPECT_FLOAT_EQ (param ("lfoRate").getValue(), pressed);
        // DIV has 9 segments. The last one writes choice 8.
        click (segmentCentre (div, 8, 9));
        EXPECT_EQ (juce::roundToInt (plain ("lfoDiv")), 8);

        // Segment 0 of the two-segment sync selector turns sync off again.
        click (segmentCentre (canvas.getMatrixView().getLfoSelector (vesk::lfo1SyncSelector), 0, 2));
        EXPECT_LT (plain ("lfoSync"), 0.5f);
    }

    // Wheel over a cell, and elsewhere.
    {
        const P c = cell (0, 2).getCentre();
        setPlain ("mod_lfo1_shim", 0.0f);
        vesk::test::ParameterRecorder spy (processor);
        // One wheel unit from 0 gives 0.25. A reversed, Shift-held unit then subtracts 0.05,
        // leaving 0.2. Each turn is its own paired gesture, so two begins are counted.
        wheel (c, 1.0f);
        EXPECT_NEAR (plain ("mod_lfo1_shim"), 0.25f, 1e-5f);
        wheel (c, 1.0f, true, juce::ModifierKeys::shiftModifier);
        EXPECT_NEAR (plain ("mod_lfo1_shim"), 0.2f, 1e-5f);
        EXPECT_EQ (spy.count ("mod_lfo1_shim", 'b'), 2);
        EXPECT_TRUE (spy.gesturesPaired());

        // A wheel outside any cell, and a turn with deltaY 0, neither open a gesture nor change
        // the depth.
        wheel ({ 5.0f, 5.0f }, 1.0f);
        wheel (c, 0.0f); // a sideways turn
        EXPECT_EQ (spy.count ("mod_lfo1_shim", 'b'), 2);
        EXPECT_NEAR (plain ("mod_lfo1_shim"), 0.2f, 1e-5f);
    }

    // Double-clicks: a cell back to 0, an amount back to 1.
    {
        setPlain ("mod_env_fb", -0.7f);
        setPlain ("envAmt", 0.2f);
        // Repaint so the regions reflect the values just set before the double-clicks are aimed.
        paintOnce();
        vesk::test::ParameterRecorder spy (processor);
        // The double-click's first click would itself write a depth, 5 px above centre. The
        // double-click must still leave exactly 0.
        doubleClick (cell (2, 1).getCentre() + P (0.0f, -5.0f));
        EXPECT_FLOAT_EQ (plain ("mod_env_fb"), 0.0f);
        // Double-clicking an amount track resets it to 1, not to 0.
        doubleClick (canvas.getMatrixView().getAmountTrack (2).getCentre());
        EXPECT_FLOAT_EQ (plain ("envAmt"), 1.0f);
        EXPECT_TRUE (spy.gesturesPaired());
    }
}

TEST_F (SpecialViewFixture, MatrixShowsTheLiveModulation)
{
    // Depth 0.5 on lfo1 → dly and -0.5 on lfo2 → dly. The marker offset is the depth times the
    // live source value, scaled by the bar half height.
    setPlain ("mod_lfo1_dly", 0.5f);
    setPlain ("mod_lfo2_dly", -0.5f);
    show (canvasViewMatrix);

    const auto c = cell (0, 0);
    const float p = vesk::matrixCellHalfHeight (c);
    // The palette entry the test expects the live marker to be drawn in.
    const auto accent = canvasPalette[42];
    // Samples the pixel z pixels above the target's centre. The extra half pixel centres the
    // sample on the row the marker occupies.
    const auto markerAt = [&] (const juce::Image& image, R target, float z)
    { return image.getPixelAt (juce::roundToInt (target.getCentreX()), juce::roundToInt (target.getCentreY() - z - 0.5f)); };

    // LFO 1 at its peak puts the marker half way up the cell; at rest it sits on the centre line.
    ProcessorAccess::display (processor).lfo1Value = 1.0f;
    auto image = paintOnce();
    // A depth of 0.5 times a value of 1 puts the marker at 0.5 × p above the centre.
    EXPECT_LT (colourDistance (markerAt (image, c, 0.5f * p), accent), 40.0f);

    ProcessorAccess::display (processor).lfo1Value = 0.0f;
    image = paintOnce();
    // With the value at 0, the accent disappears from 0.5 × p and shows on the centre line
    // instead.
    EXPECT_GT (colourDistance (markerAt (image, c, 0.5f * p), accent), 80.0f);
    EXPECT_LT (colourDistance (markerAt (image, c, 0.0f), accent), 40.0f);

    // A negative depth draws in the negative colour, below the centre for a positive value.
    ProcessorAccess::display (processor).lfo2Value = 1.0f;
    image = paintOnce();
    // Depth -0.5 times value 1 puts the lfo2 marker 0.5 × p below the centre, drawn in the
    // negative colour rather than the accent.
    EXPECT_LT (colourDistance (markerAt (image, cell (1, 0), -0.5f * p), juce::Colour (0xffff8a4a)), 40.0f);

    // An amount of 0 keeps the markers on the centre line: they show the modulation applied.
    ProcessorAccess::display (processor).lfo1Value = 1.0f;
    // With lfo1's amount at 0, the applied modulation is 0, so the marker returns to the centre
    // even though lfo1Value is still 1.
    setPlain ("lfo1Amt", 0.0f);
    image = paintOnce();
    EXPECT_GT (colourDistance (markerAt (image, c, 0.5f * p), accent), 80.0f);
    EXPECT_LT (colourDistance (markerAt (image, c, 0.0f), accent), 40.0f);

    // Hover tracking follows the pointer and leaves with it.
    canvas.mouseMove (mouseEvent (canvas, cell (2, 3).getCentre(), cell (2, 3).getCentre(), {}, 0, false));
    // The hovered cell is reported as (source, destination). Leaving the canvas resets it to (-1,
    // -1).
    EXPECT_EQ (canvas.getMatrixView().getHoveredCell(), juce::Point<int> (2, 3));
    canvas.mouseExit (mouseEvent (canvas, { -5.0f, -5.0f }, { -5.0f, -5.0f }, {}, 0, false));
    EXPECT_EQ (canvas.getMatrixView().getHoveredCell(), juce::Point<int> (-1, -1));
}

//==============================================================================
TEST_F (SpecialViewFixture, ReverseBoxMixAndSelectorsWriteTheirParameters)
{
    // The split box is the reverse view's spectrum area. It only reacts once a side is selected.
    show (canvasViewReverse);
    const auto box = canvas.getReverseView().getSplitTrack();
    ASSERT_FALSE (box.isEmpty());

    // Side Off: the box is inert.
    {
        // Side is still off, so clicking the box leaves revsplit at 800 and records no events at
        // all.
        vesk::test::ParameterRecorder spy (processor);
        click (box.getCentre());
        EXPECT_NEAR (plain ("revsplit"), 800.0f, 0.5f);
        EXPECT_TRUE (spy.events.empty());
    }

    // The SPLIT selector turns the side on; then the box puts the crossover under the pointer.
    click (segmentCentre (canvas.getReverseView().getSelector (5), 1, 3));
    EXPECT_EQ (juce::roundToInt (plain ("revside")), 1);

    {
        vesk::test::ParameterRecorder spy (processor);
        const P at = box.getCentre();
        press (at);
        // The box maps x to frequency on a log scale of 20 Hz × 1000^x. The centre gives 20 ×
        // √1000 ≈ 632 Hz, and a quarter across gives 20 × 1000^0.25 ≈ 112 Hz. The drag's 60 px
        // vertical travel has no effect.
        EXPECT_NEAR (plain ("revsplit"), 20.0f * std::sqrt (1000.0f), 1.0f);
        const P to (box.getX() + box.getWidth() * 0.25f, at.y + 60.0f);
        dragTo (at, to);
        release (to, at);
        EXPECT_NEAR (plain ("revsplit"), 20.0f * std::pow (1000.0f, 0.25f), 0.5f);
        EXPECT_EQ (spy.begins(), juce::StringArray ("revsplit"));
        EXPECT_TRUE (spy.gesturesPaired());
    }

    // The mix track reacts in its grown zone and keeps the value from the stored track.
    {
        const auto mix = canvas.getReverseView().getMixTrack();
        ASSERT_FALSE (mix.isEmpty());
        vesk::test::ParameterRecorder spy (processor);
        // 4 px left of and 6 px above the mix track still counts as a hit, and it clamps to 0. The
        // drag then reads 0.75 from x against the stored track, not the grown zone.
        const P at (mix.getX() - 4.0f, mix.getY() - 6.0f);
        press (at);
        EXPECT_FLOAT_EQ (param ("revmix").getValue(), 0.0f);
        const P to (mix.getX() + mix.getWidth() * 0.75f, mix.getCentreY());
        dragTo (at, to);
        release (to, at);
        EXPECT_NEAR (param ("revmix").getValue(), 0.75f, 0.01f);
        EXPECT_EQ (spy.begins(), juce::StringArray ("revmix"));
        EXPECT_TRUE (spy.gesturesPaired());

        // 12 px above the track is outside the grown zone, so the value stays at 0.75.
        click ({ mix.getX(), mix.getY() - 12.0f }); // outside the zone
        EXPECT_NEAR (param ("revmix").getValue(), 0.75f, 0.01f);
    }

    // Each selector writes its own choice in one gesture.
    struct Case
    {
        int slot;
        const char* id;
        int segment, count;
    };

    // Slots 0 to 5 map to revsrc, revmode, revlen, revlaw, revanchor and revside, with 2, 2, 5, 2,
    // 2 and 3 segments. Each case clicks a segment other than 0 so a write is visible.
    for (const auto& k : { Case { 0, "revsrc", 1, 2 }, Case { 1, "revmode", 1, 2 }, Case { 2, "revlen", 4, 5 }, Case { 3, "revlaw", 1, 2 },
                           Case { 4, "revanchor", 1, 2 }, Case { 5, "revside", 2, 3 } })
    {
        // Repaint first so the selector rectangles reflect the previous case's write.
        paintOnce();
        const auto rect = canvas.getReverseView().getSelector ((size_t) k.slot);
        ASSERT_FALSE (rect.isEmpty()) << k.id;
        vesk::test::ParameterRecorder spy (processor);
        click (segmentCentre (rect, k.segment, k.count));
        EXPECT_EQ (juce::roundToInt (plain (k.id)), k.segment) << k.id;
        EXPECT_EQ (spy.begins(), juce::StringArray (k.id));
        EXPECT_TRUE (spy.gesturesPaired()) << k.id;
    }

    // The wheel does nothing here.
    vesk::test::ParameterRecorder spy (processor);
    // Even with a side on, a wheel over the box writes nothing.
    wheel (box.getCentre(), 1.0f);
    EXPECT_TRUE (spy.events.empty());
}

TEST_F (SpecialViewFixture, ReverseTintFollowsSideAndMix)
{
    setPlain ("revmix", 1.0f);
    setPlain ("revside", 1.0f);
    setPlain ("revsplit", 800.0f);
    show (canvasViewReverse);

    const auto box = canvas.getReverseView().getSplitTrack();
    // Converts a frequency to the box's pixel column through the same normalised x mapping the
    // view uses.
    const auto xOf = [&] (float hz) { return juce::roundToInt (box.getX() + box.getWidth() * vesk::frequencyToNormX (hz)); };
    const int y = juce::roundToInt (box.getY() + 3.0f); // above the spectrum fill and the caption's first line
    const auto sample = [&] (const juce::Image& image, float hz) { return image.getPixelAt (xOf (hz), y); };

    auto image = paintOnce();
    // With side 1 at 800 Hz and mix 1, the highs are tinted, so 150 Hz and 10 kHz must differ by
    // more than 20.
    const auto below = sample (image, 150.0f), above = sample (image, 10000.0f);
    EXPECT_GT (colourDistance (below, above), 20.0f);

    // Lows: the tint changes sides.
    setPlain ("revside", 2.0f);
    image = paintOnce();
    EXPECT_LT (colourDistance (sample (image, 150.0f), above), 6.0f);
    EXPECT_LT (colourDistance (sample (image, 10000.0f), below), 6.0f);

    // Mix at 0: no tint anywhere.
    setPlain ("revmix", 0.0f);
    image = paintOnce();
    EXPECT_LT (colourDistance (sample (image, 150.0f), below), 6.0f);
    EXPECT_LT (colourDistance (sample (image, 10000.0f), below), 6.0f);
}

TEST_F (SpecialViewFixture, OpenViewGesturesEndOnTeardown)
{
    show (canvasViewMatrix);
    vesk::test::ParameterRecorder spy (processor);
    press (cell (1, 1).getCentre());
    ASSERT_NE (canvas.getMatrixView().getDraggedParameter(), nullptr);
    // endOpenGestures must close a drag still in progress and clear the dragged parameter.
    canvas.endOpenGestures();
    EXPECT_EQ (canvas.getMatrixView().getDraggedParameter(), nullptr);

    // Turn the side on first, otherwise the split box is inert and the press would open no
    // gesture.
    setPlain ("revside", 1.0f);
    show (canvasViewReverse);
    press (canvas.getReverseView().getSplitTrack().getCentre());
    ASSERT_NE (canvas.getReverseView().getDraggedParameter(), nullptr);
    canvas.endOpenGestures();
    EXPECT_EQ (canvas.getReverseView().getDraggedParameter(), nullptr);

    // Cell (1, 1) is lfo2 → fb. Both gestures must be begun in this order and each ended, which
    // gesturesPaired confirms.
    EXPECT_EQ (spy.begins(), juce::StringArray ({ "mod_lfo2_fb", "revsplit" }));
    EXPECT_TRUE (spy.gesturesPaired());
}

// Writes views 11 and 12 with depths, live values and a reverse split set, in a light and a dark
// skin at scale 1 and 2, into $VESK_IMAGE_DIR, for looking at them (the test_images target; no
// CTest entry).
TEST_F (SpecialViewFixture, ImageToolWritesTheViews)
{
    const auto folder = vesk::test::imageFolderFromEnvironment();

    // An empty File means the environment names no folder, so nothing is written.
    if (folder == juce::File())
        GTEST_SKIP() << "VESK_IMAGE_DIR names no folder";

    // Sets nonzero depths, sync, an amount, and an active reverse split so every drawn element
    // shows in the images.
    for (const auto& [id, value] : { std::pair<const char*, float> { "mod_lfo1_dly", 0.5f }, { "mod_lfo1_fb", -0.7f }, { "mod_lfo2_pan", 1.0f },
                                     { "mod_env_shim", 0.6f }, { "mod_env_wid", -0.4f }, { "lfo2Sync", 1.0f }, { "lfo1Amt", 0.6f },
                                     { "revmix", 0.8f }, { "revside", 1.0f }, { "revsplit", 800.0f }, { "revsrc", 1.0f } })
        setPlain (id, value);

    ProcessorAccess::display (processor).lfo1Value = 0.8f;
    ProcessorAccess::display (processor).lfo2Value = -0.6f;
    ProcessorAccess::display (processor).envValue = 0.7f;
    // A mouse move with no buttons marks cell (0, 1) as hovered in every image.
    canvas.mouseMove (mouseEvent (canvas, cell (0, 1).getCentre(), cell (0, 1).getCentre(), {}, 0, false)); // hovers the cell

    for (int skin : { 0, 1 })
    {
        // palette and canvasPalette are fixture state. canvasPalette has to be rebuilt from the
        // new skin palette before painting.
        palette = skin == 0 ? skinPalette0() : skinPalette1();
        canvasPalette = canvasPaletteFor (palette);

        for (int view : { canvasViewMatrix, canvasViewReverse })
        {
            canvas.setView (view);

            for (float scale : { 1.0f, 2.0f })
            {
                // The image is the canvas size times the scale. The transform below makes the
                // canvas paint at that scale.
                juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) canvas.getWidth() * scale), juce::roundToInt ((float) canvas.getHeight() * scale), true);

                for (int pass = 0; pass < 2; ++pass) // the first paint at a new scale keeps the old background
                {
                    juce::Graphics g (image);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    canvas.paintEntireComponent (g, true);
                }

                // Names such as canvas-skin0-view<n>-x2.png keep each skin, view and scale in a
                // separate file.
                const auto file = folder.getChildFile ("canvas-skin" + juce::String (skin) + "-view" + juce::String (view) + "-x" + juce::String ((int) scale) + ".png");
                ASSERT_TRUE (vesk::test::writePng (image, file));
            }
        }
    }
}
