/*
 * Tests the output EQ view and the stereo image view of the canvas, first as pure mapping, layout
 * and text rules, then through a live canvas on a real processor with hand-built mouse events.
 * EqStereoFixture puts the three EQ bands into a known state, paints once so the view lays out its
 * plot, chips and rows, and records parameter gestures with a ParameterRecorder. Tests then press,
 * drag, release, click, wheel or pinch, and check plain parameter values and begin/end gesture
 * counts. Hit regions are read back from the view only after a paint, so each test paints before
 * it clicks. StereoFeed builds a whole editor, stops its timer, writes scope samples and a
 * correlation into the processor's meters, drives the timer by hand and compares painted pixels.
 */
#include "../editor/ContentTestSupport.h"
#include "CanvasOnProcessor.h"
#include "support/ProcessorAccess.h"

#include "canvas/EqStereoGeometry.h"
#include "canvas/VeskCanvas.h"
#include "editor/VeskContent.h"
#include "engine/EqResponse.h"
#include "lookandfeel/SkinPalette.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/CanvasAccess.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
using vesk::test::ParameterRecorder;
using vesk::test::ProcessorAccess;

namespace
{
using P = juce::Point<float>;
using R = juce::Rectangle<float>;

// The advanced canvas size: the EQ plot is (33, 55, 750, 362), the stereo view's area
// (33, 29, 750, 388).
const R eqPlot (33.0f, 55.0f, 750.0f, 362.0f);

using vesk::test::plainValue;
using vesk::test::setPlain;

// Turns a zero-based band index into the one-based parameter ID, so band (1, "Gain") gives
// "eq2Gain".
juce::String band (int b, const char* suffix)
{
    return "eq" + juce::String (b + 1) + suffix;
}

// Fixture over the canvas and processor of CanvasOnProcessor, with helpers that send JUCE mouse
// events straight to the canvas handlers and a recorder that counts gesture begins and ends per
// parameter.
struct EqStereoFixture : public CanvasOnProcessor
{
    // Every handle position in the tests below is derived from these values through handleOf, so
    // each test starts from the same layout: type 0 with gain 0 puts every handle on the 0 dB
    // line.
    EqStereoFixture()
    {
        // Bands at their defaults: 150 Hz, 1 kHz, 6 kHz, Bell, 0 dB, no dynamic gain.
        for (int b = 0; b < 3; ++b)
        {
            setPlain (processor, band (b, "Type").toRawUTF8(), 0.0f);
            setPlain (processor, band (b, "Gain").toRawUTF8(), 0.0f);
            setPlain (processor, band (b, "Dyn").toRawUTF8(), 0.0f);
            // The slope is a 0..1 value; the readout tests show 0.5 as 50 %.
            setPlain (processor, band (b, "Slope").toRawUTF8(), 0.5f);
        }

        setPlain (processor, "eq1Freq", 150.0f);
        setPlain (processor, "eq2Freq", 1000.0f);
        setPlain (processor, "eq3Freq", 6000.0f);
        // Phase starts at 0, so the first click on the phase chip in the phase test must give 1.
        setPlain (processor, "eqPhase", 0.0f);
    }

    // Paints after switching so the view's plot bounds, chips and rows exist before any hit test,
    // then clears the recorder so the setup writes are not counted by the test.
    void show (int view)
    {
        canvas.setView (view);
        paintOnce();
        spy.clear();
    }

    // Renders the whole canvas into a transparent ARGB image at the given scale; the pixel size is
    // rounded, so a 800-unit wide canvas at scale 1.25 gives a 1000-pixel image. Painting also
    // refreshes the regions the view reports.
    juce::Image paintOnce (float scale = 1.0f)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) canvas.getWidth() * scale),
                           juce::roundToInt ((float) canvas.getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        canvas.paintEntireComponent (g, true);
        return image;
    }

    // The event's position is pos and its mouse-down point is down; the default is a single
    // left-button click that has not moved.
    juce::MouseEvent event (P pos, P down, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1, bool dragged = false)
    {
        return vesk::test::mouseEvent (canvas, pos, down, mods, clicks, dragged);
    }

    // A press has its position and its mouse-down point on the same spot.
    void press (P p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1) { canvas.mouseDown (event (p, p, mods, clicks)); }
    // The drag event carries the new position `to` and the press point `from`, flagged as dragged.
    void dragTo (P from, P to) { canvas.mouseDrag (event (to, from, juce::ModifierKeys::leftButtonModifier, 1, true)); }
    // A release is flagged as dragged only when the pointer left its press point, so a click on
    // one spot is not taken for a drag.
    void release (P p, P from, int clicks = 1) { canvas.mouseUp (event (p, from, juce::ModifierKeys::leftButtonModifier, clicks, p != from)); }

    void click (P p)
    {
        press (p);
        release (p, p);
    }

    /** A double-click in the order JUCE delivers it. */
    void doubleClick (P p)
    {
        // The first click is delivered whole before the second press with a click count of 2, and
        // mouseDoubleClick comes last; a handler therefore sees both clicks before the
        // double-click arrives, which the phase test depends on.
        click (p);
        press (p, juce::ModifierKeys::leftButtonModifier, 2);
        release (p, p, 2);
        canvas.mouseDoubleClick (event (p, p, juce::ModifierKeys::leftButtonModifier, 2));
    }

    // Where the canvas should draw band b's handle: x from the band's frequency, y from its gain,
    // except that cut types always sit on the plot's centre line whatever their gain.
    P handleOf (int b) const
    {
        // plainValue takes a non-const processor, hence the const_cast in this const helper.
        const float hz = plainValue (const_cast<TavrinAudioProcessor&> (processor), band (b, "Freq").toRawUTF8());
        const float gain = plainValue (const_cast<TavrinAudioProcessor&> (processor), band (b, "Gain").toRawUTF8());
        const int type = juce::roundToInt (plainValue (const_cast<TavrinAudioProcessor&> (processor), band (b, "Type").toRawUTF8()));
        return { eqFrequencyToX (hz, eqPlot), isCutType (type) ? eqPlot.getCentreY() : eqGainToY (gain, eqPlot) };
    }

    // Used as count (id, 'b') for begins and count (id, 'e') for ends, with gesturesPaired
    // checking that every begun gesture was ended.
    ParameterRecorder spy { processor };
};

//==============================================================================
// Output EQ: pure rules

TEST (EqViewRules, MappingsPutEighteenDecibelsNineUnitsInsideThePlot)
{
    // Worked numbers for the plot (55..417, centre 236): +18 dB lands on y 64, nine units below
    // the top, so 18 dB spans 236 - 64 = 172 units each way; the curve test uses the same 172 as
    // height / 2 - 9.
    EXPECT_FLOAT_EQ (eqGainToY (18.0f, eqPlot), eqPlot.getY() + 9.0f);
    EXPECT_FLOAT_EQ (eqGainToY (-18.0f, eqPlot), eqPlot.getBottom() - 9.0f);
    EXPECT_FLOAT_EQ (eqGainToY (0.0f, eqPlot), eqPlot.getCentreY());
    EXPECT_NEAR (eqYToGain (eqGainToY (7.3f, eqPlot), eqPlot), 7.3f, 1.0e-4f);
    // Points beyond the plot clamp to the end values: ±18 dB vertically, 20 Hz and 20 kHz
    // horizontally.
    EXPECT_FLOAT_EQ (eqYToGain (eqPlot.getY() - 50.0f, eqPlot), 18.0f);
    EXPECT_FLOAT_EQ (eqYToGain (eqPlot.getBottom() + 50.0f, eqPlot), -18.0f);
    EXPECT_NEAR (eqXToFrequency (eqPlot.getX() - 40.0f, eqPlot), 20.0f, 1.0e-3f);
    EXPECT_NEAR (eqXToFrequency (eqPlot.getRight() + 40.0f, eqPlot), 20000.0f, 0.5f);
    EXPECT_NEAR (eqXToFrequency (eqFrequencyToX (440.0f, eqPlot), eqPlot), 440.0f, 0.01f);

    // A plot shorter than 18 units still maps back to a finite gain.
    EXPECT_TRUE (std::isfinite (eqYToGain (3.0f, R (0, 0, 100, 10))));
}

TEST (EqViewRules, NearestBandAndHandleKeepTheLowerBandOnTies)
{
    // 250 is 50 from band 1 and 150 from band 0; at 200 bands 0 and 1 are both 100 away and the
    // lower index wins.
    EXPECT_EQ (nearestEqBandByX ({ 100.0f, 300.0f, 500.0f }, 250.0f), 1);
    EXPECT_EQ (nearestEqBandByX ({ 100.0f, 300.0f, 500.0f }, 200.0f), 0); // equal distances
    // Two bands at the same x: the first one is returned.
    EXPECT_EQ (nearestEqBandByX ({ 300.0f, 300.0f, 500.0f }, 310.0f), 0);
    EXPECT_EQ (nearestEqBandByX ({ 100.0f, 300.0f, 500.0f }, 9000.0f), 2);

    const std::array<P, 3> handles { P (100, 100), P (120, 100), P (300, 100) };
    // A handle is hit only when strictly closer than 12 units: (110, 100) is 10 from handles 0 and
    // 1 and picks 0, (113, 100) is 7 from handle 1, and 11.9 below handle 2 hits while exactly 12
    // misses.
    EXPECT_EQ (nearestEqHandle (handles, { 110, 100 }), 0); // equal distances
    EXPECT_EQ (nearestEqHandle (handles, { 113, 100 }), 1);
    EXPECT_EQ (nearestEqHandle (handles, { 300, 111.9f }), 2);
    EXPECT_EQ (nearestEqHandle (handles, { 300, 112 }), -1); // 12 units is not closer than 12
    EXPECT_EQ (nearestEqHandle (handles, { 200, 100 }), -1);
}

// Each value is first snapped to the nearest step and then moved on: -7 snaps to -6 and steps to
// -12; 3 lies midway between 0 and +6, the tie keeps 0, which steps to -6; 18 wraps to 0; -18 goes
// on to +6; 0.04 snaps to 0.
TEST (EqViewRules, DynChipCycle)
{
    const struct
    {
        float from, to;
    } cases[] = {
        { -7.0f, -12.0f }, { 18.0f, 0.0f }, { 0.0f, -6.0f },  { -6.0f, -12.0f }, { -18.0f, 6.0f },
        { 6.0f, 12.0f },   { -9.0f, -12.0f }, // a tie keeps -6 (earlier), then steps on
        { 3.0f, -6.0f },                      // a tie keeps 0
        { 15.0f, 18.0f },  { 0.04f, -6.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (nextEqDynamicGain (c.from), c.to) << c.from;

    // A gain as small as -0.04 still reads as off; positive gains carry a plus sign.
    EXPECT_EQ (eqDynChipText (0.0f), "DYN OFF");
    EXPECT_EQ (eqDynChipText (-0.04f), "DYN OFF");
    EXPECT_EQ (eqDynChipText (-12.0f), "DYN -12");
    EXPECT_EQ (eqDynChipText (6.0f), "DYN +6");
}

TEST (EqViewRules, ReadoutTexts)
{
    // The readout shows kHz with three decimals from 1 kHz up, the gain with one decimal and a
    // sign, and the slope as a whole percent; a cut band shows "cut" in place of its gain,
    // whatever the gain value.
    EXPECT_EQ (eqBandReadoutText (1200.0f, 3.5f, 0.5f, false), "1.200kHz; +3.5dB; 50%");
    EXPECT_EQ (eqBandReadoutText (80.0f, -12.0f, 0.25f, false), "80Hz; -12.0dB; 25%");
    EXPECT_EQ (eqBandReadoutText (40.0f, 5.0f, 1.0f, true), "40Hz; cut; 100%");
    EXPECT_EQ (eqPointerReadoutText (440.0f, -3.0f), "440Hz; -3.0dB");
    // The sign follows the rounded value, so -0.04 prints as +0.0.
    EXPECT_EQ (eqPointerReadoutText (440.0f, -0.04f), "440Hz; +0.0dB");
    // The chip text uses two decimals for kHz, spaces before the units and three spaces between
    // fields.
    EXPECT_EQ (eqChipValuesText (1200.0f, 3.5f, 0.5f, false), "1.20 kHz   +3.5 dB   slope 50 %");
    EXPECT_EQ (eqChipValuesText (250.0f, 0.0f, 0.0f, true), "250 Hz   cut   slope 0 %");
}

TEST (EqViewRules, BandMenuItemsAndResults)
{
    // A flat copy of each menu entry, with its sub-menu entries nested, so the whole menu can be
    // compared field by field.
    struct Item
    {
        int id;
        juce::String text;
        bool enabled, ticked;
        bool isSubMenu;
        std::vector<Item> sub;
    };

    const auto itemsOf = [] (const juce::PopupMenu& menu)
    {
        // Held in a std::function so the lambda can call itself for each sub-menu; separators are
        // skipped, so indexes count only real entries.
        std::function<std::vector<Item> (const juce::PopupMenu&)> collect = [&] (const juce::PopupMenu& m)
        {
            std::vector<Item> items;

            for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            {
                const auto& i = it.getItem();

                if (i.isSeparator)
                    continue;

                items.push_back ({ i.itemID, i.text, i.isEnabled, i.isTicked, i.subMenu != nullptr,
                                   i.subMenu != nullptr ? collect (*i.subMenu) : std::vector<Item>() });
            }

            return items;
        };

        return collect (menu);
    };

    const char* types[] = { "Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch" };
    const char* gains[] = { "Off", "-18 dB (duck)", "-12 dB (duck)", "-6 dB (duck)", "+6 dB (lift)", "+12 dB (lift)", "+18 dB (lift)" };

    // A High Shelf with -12 dB: its type and the -12 entry ticked, all enabled.
    auto items = itemsOf (eqBandMenu (2, -12.0f));
    // Six type entries plus the dynamic sub-menu, once separators are dropped.
    ASSERT_EQ (items.size(), 7u);

    for (int t = 0; t < 6; ++t)
    {
        // Type entries have IDs 1..6, the type index plus one, leaving 0 free for a menu that JUCE
        // reports as dismissed.
        EXPECT_EQ (items[(size_t) t].id, t + 1);
        EXPECT_EQ (items[(size_t) t].text, types[t]);
        EXPECT_EQ (items[(size_t) t].ticked, t == 2);
    }

    ASSERT_TRUE (items[6].isSubMenu);
    EXPECT_EQ (items[6].text, "Dynamic  -  auto-threshold");
    EXPECT_TRUE (items[6].enabled);
    ASSERT_EQ (items[6].sub.size(), 7u);

    for (int i = 0; i < 7; ++i)
    {
        // Gain entries use IDs 20..26 in the order of `gains`; index 2 is -12 dB, the value the
        // band was given, so only it is ticked.
        EXPECT_EQ (items[6].sub[(size_t) i].id, 20 + i);
        EXPECT_EQ (items[6].sub[(size_t) i].text, gains[i]);
        EXPECT_TRUE (items[6].sub[(size_t) i].enabled);
        EXPECT_EQ (items[6].sub[(size_t) i].ticked, i == 2);
    }

    // A Low Cut or a Notch takes no dynamic gain: the sub-menu and its entries are disabled.
    for (const int type : { 3, 5 })
    {
        // Types 3 and 5 are Low Cut and Notch in the `types` list above.
        items = itemsOf (eqBandMenu (type, 0.0f));
        EXPECT_FALSE (items[6].enabled);

        for (const auto& entry : items[6].sub)
            EXPECT_FALSE (entry.enabled);
    }

    // Results: 1..6 types, 20..26 the gains in menu order, everything else nothing.
    for (int r = 1; r <= 6; ++r)
    {
        // Each type result r writes type index r - 1.
        EXPECT_EQ (eqBandMenuEdit (r).kind, EqBandMenuEdit::type);
        EXPECT_FLOAT_EQ (eqBandMenuEdit (r).value, (float) (r - 1));
    }

    const float menuGains[] = { 0, -18, -12, -6, 6, 12, 18 };

    for (int r = 20; r <= 26; ++r)
    {
        EXPECT_EQ (eqBandMenuEdit (r).kind, EqBandMenuEdit::dynamicGain);
        EXPECT_FLOAT_EQ (eqBandMenuEdit (r).value, menuGains[r - 20]);
    }

    // IDs just outside both ranges and negative ones all give no edit.
    for (const int r : { -1, 0, 7, 19, 27, 100 })
        EXPECT_EQ (eqBandMenuEdit (r).kind, EqBandMenuEdit::none) << r;
}

//==============================================================================
// Output EQ: through the canvas

TEST_F (EqStereoFixture, EqPlotRegionsFollowThePaint)
{
    // After the first paint the plot bounds match the constant at the top and the phase chip has a
    // fixed place in its corner.
    show (canvasViewEq);
    EXPECT_EQ (vesk::test::CanvasAccess::eqPlotBounds (canvas), eqPlot);
    EXPECT_EQ (canvas.getEqView().getPhaseChip(), R (699, 58, 80, 15));
    EXPECT_TRUE (canvas.getEqView().getTypeChip().isEmpty()); // no band selected yet
    EXPECT_TRUE (canvas.getEqView().getDynamicChip().isEmpty());

    // Selecting a band through the test access and repainting is what gives the type and dyn chips
    // their rectangles.
    vesk::test::CanvasAccess::selectEqBand (canvas, 1);
    paintOnce();
    EXPECT_EQ (canvas.getEqView().getTypeChip(), R (87, 37, 64, 14));
    EXPECT_EQ (canvas.getEqView().getDynamicChip(), R (157, 37, 58, 14));

    // In another view the EQ regions are emptied, so even a point on band 1's handle finds no
    // band.
    canvas.setView (canvasViewDelay);
    paintOnce();
    EXPECT_TRUE (vesk::test::CanvasAccess::eqPlotBounds (canvas).isEmpty());
    EXPECT_TRUE (canvas.getEqView().getTypeChip().isEmpty());
    EXPECT_EQ (canvas.getEqView().findBandAt (handleOf (1)), -1); // no EQ plot, no band
}

TEST_F (EqStereoFixture, FindEqBandAtHandles)
{
    setPlain (processor, "eq2Gain", 6.0f);
    // Type 4 is High Cut in the menu order.
    setPlain (processor, "eq3Type", 4.0f); // High Cut: on the 0 dB line whatever its gain
    setPlain (processor, "eq3Gain", 12.0f);
    show (canvasViewEq);

    // 11.5 units below band 1's raised handle is still inside the 12-unit radius; 12 units to its
    // right is not.
    EXPECT_EQ (canvas.getEqView().findBandAt (handleOf (1) + P (0, 11.5f)), 1);
    EXPECT_EQ (canvas.getEqView().findBandAt (handleOf (1) + P (12.0f, 0)), -1);
    // Band 2 is hit 3 units below the centre line at 6 kHz although its gain is +12, since a cut
    // handle is drawn on the 0 dB line.
    EXPECT_EQ (canvas.getEqView().findBandAt ({ eqFrequencyToX (6000.0f, eqPlot), eqPlot.getCentreY() + 3.0f }), 2);

    // Two handles on one spot: the lower band.
    setPlain (processor, "eq1Freq", 1000.0f);
    setPlain (processor, "eq1Gain", 6.0f);
    EXPECT_EQ (canvas.getEqView().findBandAt (handleOf (1)), 0);
}

TEST_F (EqStereoFixture, PressAndDragWriteFrequencyAndGain)
{
    const struct
    {
        const char* name;
        P press, dragTo;
        int band;
        float hz, gain;
    } cases[] = {
        // Far from every handle: the horizontally nearest band jumps to the pointer.
        { "far press", { eqFrequencyToX (2000.0f, eqPlot), eqGainToY (6.0f, eqPlot) }, { eqFrequencyToX (2000.0f, eqPlot), eqGainToY (6.0f, eqPlot) }, 1, 2000.0f, 6.0f },
        { "drag", { eqFrequencyToX (150.0f, eqPlot), eqPlot.getCentreY() }, { eqFrequencyToX (80.0f, eqPlot), eqGainToY (-9.5f, eqPlot) }, 0, 80.0f, -9.5f },
        { "above and right", { eqFrequencyToX (6000.0f, eqPlot), eqPlot.getCentreY() }, { eqPlot.getRight() + 60.0f, eqPlot.getY() - 60.0f }, 2, 20000.0f, 18.0f },
        { "below and left", { eqFrequencyToX (150.0f, eqPlot), eqPlot.getCentreY() }, { 2.0f, 417.0f }, 0, 20.0f, -18.0f },
    };

    // Each case resets the frequencies and gains to the defaults, since the previous case moved a
    // band.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPlain (processor, "eq1Freq", 150.0f);
        setPlain (processor, "eq2Freq", 1000.0f);
        setPlain (processor, "eq3Freq", 6000.0f);

        for (int b = 0; b < 3; ++b)
            setPlain (processor, band (b, "Gain").toRawUTF8(), 0.0f);

        show (canvasViewEq);

        // The press alone selects the band and starts the band drag, before any movement.
        press (c.press);
        EXPECT_EQ (canvas.getEqView().getSelectedBand(), c.band);
        EXPECT_EQ (canvas.getEqView().getDraggedBand(), c.band);
        EXPECT_EQ (vesk::test::CanvasAccess::dragMode (canvas), dragModeEqBand);
        dragTo (c.press, c.dragTo);
        release (c.dragTo, c.press);

        // Tolerances allow for the parameters' own rounding: 0.2 % of the frequency and 0.051 dB
        // of gain.
        EXPECT_NEAR (plainValue (processor, band (c.band, "Freq").toRawUTF8()), c.hz, c.hz * 0.002f);
        EXPECT_NEAR (plainValue (processor, band (c.band, "Gain").toRawUTF8()), c.gain, 0.051f);
        EXPECT_EQ (vesk::test::CanvasAccess::dragMode (canvas), dragModeNone);
        EXPECT_EQ (canvas.getEqView().getDraggedBand(), -1);

        // One gesture on the frequency and one on the gain, each closed.
        EXPECT_EQ (spy.count (band (c.band, "Freq"), 'b'), 1);
        EXPECT_EQ (spy.count (band (c.band, "Gain"), 'b'), 1);
        EXPECT_TRUE (spy.gesturesPaired());
        EXPECT_EQ (spy.begins().size(), 2);
    }
}

TEST_F (EqStereoFixture, OneBandDragIsOneUndoEntry)
{
    setPlain (processor, "eq2Freq", 1000.0f);
    setPlain (processor, "eq2Gain", 0.0f);
    show (canvasViewEq);
    // Clears the history left by the setup writes, so the depth counts only the drags below.
    resetUndo();

    const P from = handleOf (1), to { eqFrequencyToX (2500.0f, eqPlot), eqGainToY (7.0f, eqPlot) };
    press (from);
    dragTo (from, to);
    release (to, from);
    // The drag writes both frequency and gain yet leaves a single undo entry.
    EXPECT_EQ (undoDepth(), 1);

    // The next band drag is an entry of its own.
    const P low = handleOf (0);
    press (low);
    dragTo (low, low + P (-20.0f, 30.0f));
    release (low + P (-20.0f, 30.0f), low);
    EXPECT_EQ (undoDepth(), 2);

    // Two undos take back both drags and return band 2 to its start; two redos put back the 2500
    // Hz, +7 dB position.
    canvas.undo();
    canvas.undo();
    EXPECT_NEAR (plainValue (processor, "eq2Freq"), 1000.0f, 1.0f);
    EXPECT_NEAR (plainValue (processor, "eq2Gain"), 0.0f, 0.01f);

    canvas.redo();
    canvas.redo();
    EXPECT_NEAR (plainValue (processor, "eq2Freq"), 2500.0f, 5.0f);
    EXPECT_NEAR (plainValue (processor, "eq2Gain"), 7.0f, 0.051f);
}

TEST_F (EqStereoFixture, CutBandMovesOnlyInFrequencyAndItsDynChipIsInert)
{
    // Type 3 is Low Cut; the gain of 5 checks that the drag leaves it alone.
    setPlain (processor, "eq1Type", 3.0f); // Low Cut
    setPlain (processor, "eq1Gain", 5.0f);
    show (canvasViewEq);

    const P from (eqFrequencyToX (150.0f, eqPlot), eqPlot.getCentreY());
    const P to (eqFrequencyToX (60.0f, eqPlot), eqGainToY (12.0f, eqPlot));
    press (from);
    dragTo (from, to);
    release (to, from);

    EXPECT_NEAR (plainValue (processor, "eq1Freq"), 60.0f, 0.2f);
    // The pointer ended at +12 dB, yet the gain keeps its value and no gain gesture is opened.
    EXPECT_FLOAT_EQ (plainValue (processor, "eq1Gain"), 5.0f);
    EXPECT_EQ (spy.count ("eq1Gain", 'b'), 0);
    EXPECT_TRUE (spy.gesturesPaired());

    // Repaints so the dyn chip of the now-selected band has a rectangle to click.
    paintOnce();
    ASSERT_EQ (canvas.getEqView().getSelectedBand(), 0);
    spy.clear();
    // A cut band takes no dynamic gain, so the click neither writes nor opens a gesture.
    click (canvas.getEqView().getDynamicChip().getCentre());
    EXPECT_FLOAT_EQ (plainValue (processor, "eq1Dyn"), 0.0f);
    EXPECT_TRUE (spy.events.empty());
}

TEST_F (EqStereoFixture, TypeAndDynChips)
{
    show (canvasViewEq);
    // A click on band 1's handle selects it.
    click ({ eqFrequencyToX (1000.0f, eqPlot), eqPlot.getCentreY() });
    paintOnce();
    ASSERT_EQ (canvas.getEqView().getSelectedBand(), 1);
    ASSERT_FALSE (canvas.getEqView().getTypeChip().isEmpty());

    // Type chip: Bell, Low Shelf, ... Notch, Bell.
    for (int expected : { 1, 2, 3, 4, 5, 0 })
    {
        spy.clear();
        click (canvas.getEqView().getTypeChip().getCentre());
        EXPECT_EQ (juce::roundToInt (plainValue (processor, "eq2Type")), expected);
        EXPECT_EQ (spy.count ("eq2Type", 'b'), 1);
        EXPECT_TRUE (spy.gesturesPaired());
        paintOnce();
    }

    // Dyn chip on a Bell and on a shelf.
    for (const int type : { 0, 2 })
    {
        setPlain (processor, "eq2Type", (float) type);
        paintOnce();

        // The same steps as in DynChipCycle, now applied through the chip to a Bell and to a High
        // Shelf.
        for (const auto& step : { std::pair<float, float> { -7.0f, -12.0f }, { 18.0f, 0.0f }, { 0.0f, -6.0f } })
        {
            setPlain (processor, "eq2Dyn", step.first);
            spy.clear();
            click (canvas.getEqView().getDynamicChip().getCentre());
            EXPECT_NEAR (plainValue (processor, "eq2Dyn"), step.second, 0.01f) << type << " " << step.first;
            EXPECT_EQ (spy.count ("eq2Dyn", 'b'), 1);
            EXPECT_TRUE (spy.gesturesPaired());
        }
    }

    // A Notch's dyn chip does nothing.
    setPlain (processor, "eq2Type", 5.0f);
    setPlain (processor, "eq2Dyn", 0.0f);
    paintOnce();
    spy.clear();
    click (canvas.getEqView().getDynamicChip().getCentre());
    EXPECT_FLOAT_EQ (plainValue (processor, "eq2Dyn"), 0.0f);
    EXPECT_TRUE (spy.events.empty());
}

TEST_F (EqStereoFixture, MenuResultsWriteTheBandWithOneGestureEach)
{
    show (canvasViewEq);

    for (int r = 1; r <= 6; ++r)
    {
        spy.clear();
        // The band argument is zero-based, so band 2 writes eq3Type.
        vesk::test::CanvasAccess::eqView (canvas).applyBandMenuResult (2, r);
        EXPECT_EQ (juce::roundToInt (plainValue (processor, "eq3Type")), r - 1);
        EXPECT_EQ (spy.count ("eq3Type", 'b'), 1);
        EXPECT_TRUE (spy.gesturesPaired());
    }

    const float gains[] = { 0, -18, -12, -6, 6, 12, 18 };

    // Going from 26 down, every result writes a value different from the one before, ending on 0
    // for result 20.
    for (int r = 26; r >= 20; --r)
    {
        spy.clear();
        vesk::test::CanvasAccess::eqView (canvas).applyBandMenuResult (0, r);
        EXPECT_NEAR (plainValue (processor, "eq1Dyn"), gains[r - 20], 0.01f);
        EXPECT_EQ (spy.count ("eq1Dyn", 'b'), 1);
        EXPECT_TRUE (spy.gesturesPaired());
    }

    // A dismissed menu, an unknown item or no band: nothing.
    spy.clear();

    // 0 is a dismissed menu; -1, 7, 19 and 27 are unknown IDs; bands -1 and 3 are outside the
    // three bands.
    for (const auto& [b, r] : { std::pair<int, int> { 0, 0 }, { 0, -1 }, { 1, 7 }, { 1, 19 }, { 1, 27 }, { -1, 3 }, { 3, 3 } })
        vesk::test::CanvasAccess::eqView (canvas).applyBandMenuResult (b, r);

    EXPECT_TRUE (spy.events.empty());
}

TEST_F (EqStereoFixture, PhaseButtonTogglesAndDoubleClickResetsTheNearestGain)
{
    show (canvasViewEq);
    const auto phase = canvas.getEqView().getPhaseChip().getCentre();

    click (phase);
    EXPECT_FLOAT_EQ (plainValue (processor, "eqPhase"), 1.0f);
    click (phase);
    EXPECT_FLOAT_EQ (plainValue (processor, "eqPhase"), 0.0f);
    // Each click is its own gesture on the phase parameter.
    EXPECT_EQ (spy.count ("eqPhase", 'b'), 2);

    // A double-click on the button is two toggles; no band loses its gain.
    setPlain (processor, "eq3Gain", 9.0f);
    doubleClick (phase);
    EXPECT_FLOAT_EQ (plainValue (processor, "eq3Gain"), 9.0f);

    // Elsewhere the horizontally nearest band's gain returns to 0 dB.
    setPlain (processor, "eq2Gain", -7.0f);
    spy.clear();
    // At 1300 Hz the nearest band by x is band 1 at 1 kHz, and the pointer is at +4 dB, not on its
    // -7 dB handle; the nearest band's gain is reset anyway.
    doubleClick ({ eqFrequencyToX (1300.0f, eqPlot), eqGainToY (4.0f, eqPlot) });
    EXPECT_NEAR (plainValue (processor, "eq2Gain"), 0.0f, 0.01f);
    EXPECT_TRUE (spy.gesturesPaired());
}

TEST_F (EqStereoFixture, WheelAndPinchChangeTheSlopeOverABand)
{
    show (canvasViewEq);
    // About 3.6 units from band 1's handle, well inside the 12-unit hit radius.
    const auto over = handleOf (1) + P (3.0f, 2.0f);
    const auto wheel = [&] (P p, float dy, bool reversed)
    { canvas.mouseWheelMove (event (p, p, {}), juce::MouseWheelDetails { 0.0f, dy, reversed, false, false }); };

    // Worked numbers: 0.5 + 0.2 × 0.6 gives 0.62, a reversed wheel subtracts the same step to
    // 0.38, and 0.9 + 0.3 or 0.1 - 0.3 clamp to 1 and 0.
    const struct
    {
        float start, dy;
        bool reversed;
        float expected;
    } wheels[] = { { 0.5f, 0.2f, false, 0.62f }, { 0.5f, 0.2f, true, 0.38f }, { 0.9f, 0.5f, false, 1.0f }, { 0.1f, -0.5f, false, 0.0f } };

    for (const auto& w : wheels)
    {
        setPlain (processor, "eq2Slope", w.start);
        spy.clear();
        wheel (over, w.dy, w.reversed);
        EXPECT_NEAR (plainValue (processor, "eq2Slope"), w.expected, 1.0e-3f) << w.start << " " << w.dy;
        EXPECT_EQ (spy.count ("eq2Slope", 'b'), 1);
        EXPECT_TRUE (spy.gesturesPaired());
        // The wheel also sets the hovered band to the one under the pointer.
        EXPECT_EQ (canvas.getEqView().getHoveredBand(), 1);
    }

    // Not over a band: nothing changes.
    setPlain (processor, "eq2Slope", 0.5f);
    spy.clear();
    // At 3 kHz and +12 dB there is no handle within reach, so no slope changes.
    wheel ({ eqFrequencyToX (3000.0f, eqPlot), eqGainToY (12.0f, eqPlot) }, 0.5f, false);
    EXPECT_TRUE (spy.events.empty());

    // Pinch: (scale - 1) x 1.5, clamped.
    canvas.mouseMagnify (event (over, over, {}), 1.2f);
    EXPECT_NEAR (plainValue (processor, "eq2Slope"), 0.8f, 1.0e-3f);
    canvas.mouseMagnify (event (over, over, {}), 0.1f);
    EXPECT_NEAR (plainValue (processor, "eq2Slope"), 0.0f, 1.0e-6f);
    EXPECT_EQ (spy.count ("eq2Slope", 'b'), 2);
    EXPECT_TRUE (spy.gesturesPaired());

    spy.clear();
    // No band handle lies at (300, 100), so the pinch writes nothing.
    canvas.mouseMagnify (event ({ 300, 100 }, { 300, 100 }, {}), 1.5f);
    EXPECT_TRUE (spy.events.empty());
}

TEST_F (EqStereoFixture, HoverFollowsThePointer)
{
    show (canvasViewEq);
    canvas.mouseMove (event (handleOf (2), handleOf (2), {}));
    EXPECT_EQ (canvas.getEqView().getHoveredBand(), 2);
    EXPECT_TRUE (vesk::test::CanvasAccess::pointerInEqPlot (canvas));

    // (5, 5) is left of and above the plot, which starts at (33, 55).
    canvas.mouseMove (event ({ 5, 5 }, { 5, 5 }, {}));
    EXPECT_EQ (canvas.getEqView().getHoveredBand(), -1);
    EXPECT_FALSE (vesk::test::CanvasAccess::pointerInEqPlot (canvas));

    canvas.mouseMove (event (handleOf (0), handleOf (0), {}));
    // Leaving the canvas clears the hover even though the last move was on band 0's handle.
    canvas.mouseExit (event (handleOf (0), handleOf (0), {}));
    EXPECT_EQ (canvas.getEqView().getHoveredBand(), -1);
    EXPECT_FALSE (vesk::test::CanvasAccess::pointerInEqPlot (canvas));
}

TEST_F (EqStereoFixture, TeardownClosesAnOpenBandDrag)
{
    show (canvasViewEq);
    const auto p = handleOf (1);
    press (p);
    // Mid-drag the frequency and gain gestures are begun but not yet ended.
    dragTo (p, p + P (20, -20));
    EXPECT_FALSE (spy.gesturesPaired());

    // Teardown ends the open gestures and drops the drag mode, as a release would.
    canvas.endOpenGestures();
    EXPECT_TRUE (spy.gesturesPaired());
    EXPECT_EQ (vesk::test::CanvasAccess::dragMode (canvas), dragModeNone);
}

TEST_F (EqStereoFixture, DrawnCurveIsTheEnginesResponse)
{
    // Types 0, 2 and 3 are Bell, High Shelf and Low Cut.
    const int types[3] = { 0, 2, 3 };
    const float gains[3] = { 6.0f, -4.5f, 0.0f };
    const float freqs[3] = { 200.0f, 5000.0f, 40.0f };
    const float slopes[3] = { 0.3f, 0.7f, 0.5f };

    for (int b = 0; b < 3; ++b)
    {
        setPlain (processor, band (b, "Type").toRawUTF8(), (float) types[b]);
        setPlain (processor, band (b, "Gain").toRawUTF8(), gains[b]);
        setPlain (processor, band (b, "Freq").toRawUTF8(), freqs[b]);
        setPlain (processor, band (b, "Slope").toRawUTF8(), slopes[b]);
    }

    // The values the parameters hold after their own rounding.
    float g[3], f[3], s[3];

    for (int b = 0; b < 3; ++b)
    {
        g[b] = plainValue (processor, band (b, "Gain").toRawUTF8());
        f[b] = plainValue (processor, band (b, "Freq").toRawUTF8());
        s[b] = plainValue (processor, band (b, "Slope").toRawUTF8());
    }

    // The bin width from the display feed is passed to eqCascadeMagnitude, so the expected curve
    // is computed on the same grid as the drawn one.
    const double binWidth = processor.displayFeed().getBinWidthHz();
    ASSERT_GT (binWidth, 0.0);

    // Takes each path element's first point; a polyline of n segments yields n + 1 points, one
    // move and n lines.
    const auto pointsOf = [] (const juce::Path& path)
    {
        std::vector<P> points;

        for (juce::Path::Iterator it (path); it.next();)
            points.push_back ({ it.x1, it.y1 });

        return points;
    };

    const auto expectResponse = [&] (const juce::Path& path, R plot, int segments, float unitsPer18Db)
    {
        const auto points = pointsOf (path);
        ASSERT_EQ ((int) points.size(), segments + 1);

        // Samples every segments / 24 points: steps of 64 for 1536 segments, 21 for 512. Point j
        // lies at 20 × 1000^(j / segments) Hz, from 20 Hz to 20 kHz, with x linear in j across the
        // plot; for 1536 segments, j 768 is about 632 Hz at the plot's horizontal centre.
        for (int j = 0; j <= segments; j += segments / 24)
        {
            const double hz = 20.0 * std::pow (1000.0, (double) j / segments);
            const double m = eqCascadeMagnitude (types, g, f, s, hz, binWidth);
            // The response is clamped to ±18 dB before the y is computed, so peaks beyond the
            // range lie on the plot edge insets.
            const float dB = juce::jlimit (-18.0f, 18.0f, (float) (20.0 * std::log10 (m)));
            EXPECT_NEAR (points[(size_t) j].x, plot.getX() + plot.getWidth() * (float) j / (float) segments, 1.0e-3f);
            EXPECT_NEAR (points[(size_t) j].y, plot.getCentreY() - dB / 18.0f * unitsPer18Db, 1.0e-3f) << hz << " Hz";
        }
    };

    show (canvasViewEq);
    ASSERT_TRUE (canvas.getEqView().getCurvePath().valid);
    // 181 - 9 = 172 units per 18 dB, the mapping checked in the first test.
    expectResponse (canvas.getEqView().getCurvePath().path, eqPlot, 1536, eqPlot.getHeight() / 2.0f - 9.0f);

    // The overlay on the lanes comes from the same cascade.
    show (canvasViewFeedback);
    ASSERT_TRUE (canvas.getEqView().getOverlayPath().valid);
    // The overlay on the lanes uses 512 segments and 0.3 of the lane plot's height per 18 dB.
    expectResponse (canvas.getEqView().getOverlayPath().path, vesk::test::CanvasAccess::lanePlotBounds (canvas), 512, vesk::test::CanvasAccess::lanePlotBounds (canvas).getHeight() * 0.3f);

    // A band change rebuilds the view's curve.
    setPlain (processor, "eq1Gain", -10.0f);
    // The new gain is read back after its rounding before the expected curve is recomputed.
    g[0] = plainValue (processor, "eq1Gain");
    show (canvasViewEq);
    expectResponse (canvas.getEqView().getCurvePath().path, eqPlot, 1536, eqPlot.getHeight() / 2.0f - 9.0f);
}

//==============================================================================
// Stereo image: pure rules

TEST (StereoViewRules, LayoutOfTheAdvancedCanvas)
{
    // Worked numbers: the inner box is the area inset by 16 on the sides and 12 top and bottom, so
    // 718 by 364 at (49, 41); d = 0.46 × 718 = 330.28.
    const R area (33, 29, 750, 388);
    const auto l = layoutStereoImageView (area);
    const float W = 718.0f, H = 364.0f, d = 0.46f * W;

    EXPECT_EQ (l.inner, R (49, 41, W, H));
    EXPECT_FLOAT_EQ (l.title.getWidth(), d);
    // The square takes d less the 26-unit meter column, 304.28; the meter follows it after a
    // 10-unit gap.
    EXPECT_FLOAT_EQ (l.square.getWidth(), d - 26.0f); // the meter column limits the square
    EXPECT_FLOAT_EQ (l.square.getX(), 49.0f);
    EXPECT_FLOAT_EQ (l.meter.getX(), 49.0f + d - 26.0f + 10.0f);
    EXPECT_FLOAT_EQ (l.meter.getHeight(), l.square.getHeight());
    EXPECT_FLOAT_EQ (l.labelRow.getBottom(), l.inner.getBottom());
    EXPECT_LE (l.square.getBottom(), l.labelRow.getY());

    // The right stack is 302 high, centred, starting after the column gap of 18.
    EXPECT_FLOAT_EQ (l.rows[0].getX(), 49.0f + d + 18.0f);
    EXPECT_FLOAT_EQ (l.rows[0].getY(), 41.0f + (H - 302.0f) / 2.0f);
    // The row heights add up to 220; seven units after each of the ten rows and an extra 12
    // between rows 5 and 6 give 220 + 70 + 12 = 302.
    EXPECT_FLOAT_EQ (l.rows[9].getBottom() + 7.0f - l.rows[0].getY(), 302.0f);
    EXPECT_FLOAT_EQ (l.rows[6].getY() - l.rows[5].getBottom(), 7.0f + 12.0f);

    const float heights[] = { 16, 22, 22, 24, 24, 24, 16, 24, 24, 24 };

    for (size_t i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (l.rows[i].getHeight(), heights[i]) << i;
}

TEST (StereoViewRules, NarrowAndShortAreas)
{
    // Narrow: the left column takes 46 % of the inner width.
    auto l = layoutStereoImageView ({ 0, 0, 300, 400 });
    // 300 less the two 16-unit side insets leaves 268.
    EXPECT_FLOAT_EQ (l.title.getWidth(), 0.46f * 268.0f);

    // Short: the square shrinks to the height between the title and the label row.
    l = layoutStereoImageView ({ 0, 0, 600, 150 });
    // The inner height is 150 - 24 = 126; taking 20 for the title and 16 for the label row leaves
    // a 90-unit square starting at 12 + 20 = 32.
    EXPECT_FLOAT_EQ (l.square.getHeight(), 126.0f - 20.0f - 16.0f);
    EXPECT_FLOAT_EQ (l.square.getY(), 32.0f);
    EXPECT_FLOAT_EQ (l.labelRow.getY(), l.square.getBottom());

    // The stack no longer fits: rows shrink, none starts below the area.
    for (const auto& row : l.rows)
    {
        EXPECT_GE (row.getHeight(), 0.0f);
        EXPECT_LE (row.getBottom(), l.inner.getBottom() + 1.0e-4f);
    }

    // Nothing at all.
    l = layoutStereoImageView ({ 10, 10, 0, 0 });
    EXPECT_TRUE (l.square.isEmpty());
    EXPECT_TRUE (l.rows[3].isEmpty());
}

TEST (StereoViewRules, ChoiceIndexAndStripValue)
{
    // The selector spans x 100..500: four choices are 100 wide each and eight are 50 wide, so 460
    // is (460 - 100) / 50 = 7.2 and falls into choice 7; points outside clamp to the first or last
    // choice, and counts of zero or less give 0.
    const R selector (100, 0, 400, 24);
    const struct
    {
        int count;
        float x;
        int expected;
    } cases[] = {
        { 4, 100.0f, 0 },  { 4, 199.9f, 0 }, { 4, 200.0f, 1 }, { 8, 460.0f, 7 }, // the last eighth of eight
        { 8, 499.9f, 7 },  { 8, 520.0f, 7 }, { 4, 60.0f, 0 },  { 4, -1.0e9f, 0 },
        { 0, 300.0f, 0 },  { -3, 300.0f, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (choiceIndexAt (selector, c.count, c.x), c.expected) << c.count << " " << c.x;

    // With the width taken as 1, 100.5 is half a unit in, and 0.5 × 4 gives choice 2.
    EXPECT_EQ (choiceIndexAt ({ 100, 0, 0, 24 }, 4, 100.5f), 2); // a zero width counts as 1 unit

    // The track spans x 200..300, so 225 gives 0.25 and points outside it clamp to 0 or 1.
    const R track (200, 50, 100, 8);
    EXPECT_FLOAT_EQ (stripValueAt (track, 195.0f), 0.0f);
    EXPECT_FLOAT_EQ (stripValueAt (track, 225.0f), 0.25f);
    EXPECT_FLOAT_EQ (stripValueAt (track, 400.0f), 1.0f);
    // A point 6 units left of the track still grabs it, 6.1 units does not.
    EXPECT_TRUE (stripGrabs (track, { 194.0f, 43.0f }));
    EXPECT_FALSE (stripGrabs (track, { 193.9f, 54.0f }));
    EXPECT_FALSE (stripGrabs (track, { 250.0f, 65.0f }));
    EXPECT_FALSE (stripGrabs ({}, { 0.0f, 0.0f })); // an empty track never grabs
}

TEST (StereoViewRules, GoniometerPoints)
{
    // Identical channels on the vertical, opposite ones on the horizontal.
    const auto mono = goniometerOffset (0.2f, 0.2f, 0.5f, 50.0f);
    EXPECT_FLOAT_EQ (mono.x, 0.0f);
    EXPECT_GT (mono.y, 0.0f);

    const auto side = goniometerOffset (0.2f, -0.2f, 0.5f, 50.0f);
    EXPECT_FLOAT_EQ (side.y, 0.0f);
    EXPECT_LT (side.x, 0.0f);

    // Scale r / (level x 1.5), the level floored at 0.08.
    EXPECT_NEAR (goniometerOffset (0.0f, 0.3f, 0.5f, 50.0f).x, 0.3f * 0.7071f * 50.0f / 0.75f, 1.0e-3f);
    EXPECT_NEAR (goniometerOffset (0.0f, 0.01f, 0.0f, 50.0f).x, 0.01f * 0.7071f * 50.0f / 0.12f, 1.0e-3f);

    // Far above the level: clamped onto the square around the circle.
    const auto loud = goniometerOffset (-4.0f, 9.0f, 0.1f, 50.0f);
    EXPECT_FLOAT_EQ (loud.x, 50.0f);
    EXPECT_FLOAT_EQ (loud.y, 50.0f);

    // A NaN sample gives the origin; a NaN level still yields a finite point.
    EXPECT_EQ (goniometerOffset (std::nanf (""), 0.2f, 0.5f, 50.0f), P());
    EXPECT_TRUE (std::isfinite (goniometerOffset (0.2f, 0.1f, std::nanf (""), 50.0f).x));

    EXPECT_EQ (correlationText (1.0f), "1.00");
    EXPECT_EQ (correlationText (-0.456f), "-0.46");
    EXPECT_EQ (correlationText (0.0f), "0.00");
    EXPECT_EQ (correlationText (-0.004f), "0.00"); // rounded first: never "-0.00"
}

TEST (StereoViewRules, ScopeOverlaySizing)
{
    const struct
    {
        R plot;
        float size;
    } cases[] = {
        { { 0, 0, 200, 400 }, 66.0f },   // raised to 66
        { { 0, 0, 600, 500 }, 128.0f },  // limited to 128
        { { 33, 55, 750, 320 }, 128.0f }, // the advanced lane plot
        { { 0, 0, 400, 200 }, 80.0f },   // 0.4 x height
        { { 0, 0, 300, 600 }, 84.0f },   // 0.28 x width
    };

    for (const auto& c : cases)
    {
        const auto l = layoutScopeOverlay (c.plot);
        EXPECT_FLOAT_EQ (l.size, c.size);
        // The panel is the square plus 9 on each side and 9 + 12 + 5 + 8 + 9 = 43 vertically, set
        // 8 units in from the plot's bottom-right corner; the bar is 8 high, 5 below the square
        // and 9 above the panel's bottom.
        EXPECT_FLOAT_EQ (l.panel.getWidth(), c.size + 18.0f);
        EXPECT_FLOAT_EQ (l.panel.getHeight(), c.size + 43.0f);
        EXPECT_FLOAT_EQ (l.panel.getRight(), c.plot.getRight() - 8.0f);
        EXPECT_FLOAT_EQ (l.panel.getBottom(), c.plot.getBottom() - 8.0f);
        EXPECT_FLOAT_EQ (l.square.getWidth(), c.size);
        EXPECT_FLOAT_EQ (l.square.getY(), l.panel.getY() + 9.0f + 12.0f);
        EXPECT_FLOAT_EQ (l.bar.getY(), l.square.getBottom() + 5.0f);
        EXPECT_FLOAT_EQ (l.bar.getHeight(), 8.0f);
        EXPECT_FLOAT_EQ (l.bar.getBottom(), l.panel.getBottom() - 9.0f);
    }
}

//==============================================================================
// Stereo image: through the canvas

TEST_F (EqStereoFixture, StereoChoiceRowsSetTheIndexUnderThePointer)
{
    show (canvasViewStereo);
    // Six choice rows; row 3 alone has eight entries.
    EXPECT_EQ (canvas.getStereoView().getChoiceCounts(), (std::array<int, 6> { 4, 4, 4, 8, 4, 4 }));

    const struct
    {
        int row;
        const char* id;
        float fraction;
        int index;
        const char* text;
    } cases[] = {
        { 2, "shuffler", 0.1f, 0, "Off" },   { 2, "shuffler", 0.6f, 2, "Med" },        { 3, "monofreq", 0.95f, 7, "300 Hz" },
        { 3, "monofreq", 0.2f, 1, "60 Hz" }, { 0, "stereomode", 0.8f, 3, "Cosine" },  { 5, "transwidth", 0.3f, 1, "Light" },
    };

    for (const auto& c : cases)
    {
        // The parameter first holds a different index from the expected one, so the click must
        // change it.
        setPlain (processor, c.id, c.index == 0 ? 1.0f : 0.0f);
        const auto sel = canvas.getStereoView().getChoiceRow ((size_t) c.row);
        spy.clear();
        // The chosen index is the floor of fraction × count: on row 3, 0.95 × 8 = 7.6 gives 7 and
        // 0.2 × 8 = 1.6 gives 1.
        click ({ sel.getX() + sel.getWidth() * c.fraction, sel.getCentreY() });

        auto* param = processor.getParameterTree().getParameter (c.id);
        EXPECT_EQ (juce::roundToInt (plainValue (processor, c.id)), c.index) << c.id;
        // The parameter's own text confirms the index matches the label the row shows.
        EXPECT_EQ (param->getCurrentValueAsText(), c.text);
        EXPECT_EQ (spy.count (c.id, 'b'), 1);
        EXPECT_TRUE (spy.gesturesPaired());
    }

    // Outside every control: nothing.
    spy.clear();
    // The square holds no control, so a click there writes nothing.
    click (canvas.getStereoView().getSquare().getCentre());
    EXPECT_TRUE (spy.events.empty());
}

TEST_F (EqStereoFixture, StereoStripDragKeepsOneGestureOpen)
{
    show (canvasViewStereo);
    const auto track = canvas.getStereoView().getWidthTrack();
    // The track must be wide enough that the grab point, 5 units left, and the centre are well
    // apart.
    ASSERT_GT (track.getWidth(), 50.0f);

    // 5 units left of the WIDTH track still grabs it and sets 0.
    const P start (track.getX() - 5.0f, track.getCentreY());
    press (start);
    // getValue is the normalised value, so the press at the track's left edge gives 0.
    EXPECT_FLOAT_EQ (processor.getParameterTree().getParameter ("width")->getValue(), 0.0f);

    const P middle (track.getCentreX(), track.getCentreY() + 30.0f);
    dragTo (start, middle);
    // The drag is 30 units below the track yet follows x alone once grabbed, giving 0.5 at the
    // centre.
    EXPECT_NEAR (processor.getParameterTree().getParameter ("width")->getValue(), 0.5f, 1.0e-3f);
    EXPECT_EQ (spy.count ("width", 'e'), 0); // still open while the mouse is down

    release (middle, start);
    EXPECT_EQ (spy.count ("width", 'b'), 1);
    EXPECT_EQ (spy.count ("width", 'e'), 1);
    // The width drag touches no other strip.
    EXPECT_EQ (spy.count ("spread", 'b'), 0);

    // SPREAD, the other strip.
    spy.clear();
    const auto spread = canvas.getStereoView().getSpreadTrack();
    // A click three quarters along the SPREAD track sets 0.75 and closes its gesture in the same
    // click.
    click ({ spread.getX() + spread.getWidth() * 0.75f, spread.getCentreY() });
    EXPECT_NEAR (processor.getParameterTree().getParameter ("spread")->getValue(), 0.75f, 1.0e-3f);
    EXPECT_TRUE (spy.gesturesPaired());

    // Wheel and double-click do nothing in this view.
    spy.clear();
    canvas.mouseWheelMove (event (spread.getCentre(), spread.getCentre(), {}), juce::MouseWheelDetails { 0.0f, 0.5f, false, false, false });
    canvas.mouseDoubleClick (event (spread.getCentre(), spread.getCentre()));
    EXPECT_TRUE (spy.events.empty());
}

/** The correlation and goniometer as the content's timer feeds them from the processor's
    published values. */
struct StereoFeed : public ::testing::Test
{
    vesk::test::EditorFixture f;
    VeskContent& c = f.content();
    TavrinAudioProcessor& p = *f.processor;
    VeskCanvas& canvas = c.canvas;

    // Stops the timer so only the tests' own timer calls feed the canvas, and switches to the
    // advanced view, whose canvas size the constants at the top assume.
    StereoFeed()
    {
        c.stopTimer();
        c.simpleView = false;
        c.applyView();
        canvas.setView (canvasViewStereo);
    }

    /** Writes a seeded noise with the given side sign (+1 mono, -1 opposite) and correlation
        into the published values and lets the timer settle on them. */
    void publish (float sign, float correlation)
    {
        // A fixed seed makes every publish write the same noise; the right channel is sign × left,
        // so +1 gives identical channels and -1 inverted ones.
        juce::Random random (7);

        for (size_t i = 0; i < ProcessorAccess::outputStage (p).meters.scopeLeft.size(); ++i)
        {
            const float v = random.nextFloat() - 0.5f;
            ProcessorAccess::outputStage (p).meters.scopeLeft[i] = v;
            ProcessorAccess::outputStage (p).meters.scopeRight[i] = sign * v;
        }

        ProcessorAccess::outputStage (p).meters.correlation = correlation;

        // Eighty timer calls on the same published values.
        for (int i = 0; i < 80; ++i)
            c.timerCallback();
    }

    juce::Image paint()
    {
        // Painted at scale 1, so pixel coordinates equal canvas coordinates.
        juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
        juce::Graphics g (image);
        canvas.paintEntireComponent (g, true);
        return image;
    }

    // Sum of the absolute RGB differences, alpha ignored, from 0 for equal colours up to 765.
    static int distance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    }

    /** Pixels along a line through the square's centre that differ from the silent picture. */
    static int changedAlong (const juce::Image& silent, const juce::Image& image, juce::Point<float> from, juce::Point<float> to)
    {
        int changed = 0;

        // Samples 101 evenly spaced points, both ends included, so the count runs from 0 to 101.
        for (int i = 0; i <= 100; ++i)
        {
            const auto q = from + (to - from) * ((float) i / 100.0f);
            changed += silent.getPixelAt ((int) q.x, (int) q.y) != image.getPixelAt ((int) q.x, (int) q.y) ? 1 : 0;
        }

        return changed;
    }
};

TEST_F (StereoFeed, CorrelationReadoutAndFieldFollowThePublishedValues)
{
    // The baseline is painted before any values are published.
    const auto silent = paint();
    const auto sq = canvas.getStereoView().getSquare();
    ASSERT_GT (sq.getWidth(), 100.0f);
    const auto centre = sq.getCentre();
    // The lines checked run 0.8 × r either side of the centre, with r = 0.44 of the square's
    // width.
    const float r = 0.44f * sq.getWidth();
    const auto& cp = c.canvasPalette;

    struct
    {
        float sign, correlation;
        const char* text;
        int slot;
    } cases[] = { { -1.0f, -1.0f, "-1.00", 40 }, { 1.0f, 1.0f, "1.00", 37 }, { 1.0f, 0.5f, "0.50", 37 } };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.text);
        publish (k.sign, k.correlation);
        // The scope feed's correlation, as set by the timer, must print the published value.
        EXPECT_EQ (correlationText (canvas.getScopeFeed().correlation), k.text);
        // The noise spans ±0.5, so a settled level above 0.3 shows the samples reached the feed.
        EXPECT_GT (canvas.getScopeFeed().level, 0.3f);
        const auto image = paint();

        // The meter's span runs from the middle towards +1 (top) or -1 (bottom).
        const auto meter = layoutStereoImageView (canvas.getStereoView().getViewBounds()).meter;
        // For a meter 200 high and correlation 0.5 this gives 25, so the pixels sampled are 12.5
        // above and 12.5 below the centre, one inside the filled span and one in its mirror.
        const float quarter = meter.getHeight() / 4.0f * std::abs (k.correlation);
        const int x = (int) meter.getCentreX();
        const auto inSpan = image.getPixelAt (x, (int) (meter.getCentreY() - (k.correlation > 0 ? 0.5f : -0.5f) * quarter));
        const auto outside = image.getPixelAt (x, (int) (meter.getCentreY() + (k.correlation > 0 ? 0.5f : -0.5f) * quarter));
        EXPECT_LT (distance (inSpan, cp[k.slot]), 60);
        EXPECT_GT (distance (outside, cp[k.slot]), 60);

        // Mono material draws on the vertical line, opposite material on the horizontal.
        const int horizontal = changedAlong (silent, image, centre - P (0.8f * r, 0), centre + P (0.8f * r, 0));
        const int vertical = changedAlong (silent, image, centre - P (0, 0.8f * r), centre + P (0, 0.8f * r));

        // Opposite channels must change many points on the horizontal line and few on the
        // vertical; identical channels the reverse.
        if (k.sign < 0.0f)
        {
            EXPECT_GT (horizontal, 60);
            EXPECT_LT (vertical, 10);
        }
        else
        {
            EXPECT_LT (horizontal, 10);
            EXPECT_GT (vertical, 60);
        }
    }
}

TEST_F (StereoFeed, ScopeOverlaySitsInTheLanePlotCorner)
{
    // The scope overlay is drawn over the lane plot of this view.
    canvas.setView (canvasViewFeedback);
    // Paints once with the scope off and once on, so only the overlay differs between the two
    // images.
    vesk::test::CanvasAccess::scopeOn (canvas) = false;
    const auto without = paint();
    vesk::test::CanvasAccess::scopeOn (canvas) = true;
    publish (-1.0f, -1.0f);
    const auto with = paint();

    const auto l = layoutScopeOverlay (vesk::test::CanvasAccess::lanePlotBounds (canvas));
    // 128, matching the advanced lane plot case of ScopeOverlaySizing.
    EXPECT_FLOAT_EQ (l.size, 128.0f);

    // The panel covers the corner; outside it the picture is the lane's.
    const auto inside = l.panel.reduced (3.0f).getTopLeft().toInt();
    EXPECT_NE (without.getPixelAt (inside.x, inside.y), with.getPixelAt (inside.x, inside.y));
    const auto left = (l.panel.getTopLeft() + P (-6.0f, 20.0f)).toInt();
    EXPECT_EQ (without.getPixelAt (left.x, left.y), with.getPixelAt (left.x, left.y));

    // The overlay's bar is filled from its middle to the left end (-1) in the negative colour.
    const auto bar = l.bar;
    // With a correlation of -1, a quarter along the bar lies in the filled left half, and three
    // quarters along lies outside the fill, so only the first is near palette entry 40 of the
    // content's palette.
    EXPECT_LT (distance (with.getPixelAt ((int) (bar.getX() + bar.getWidth() * 0.25f), (int) bar.getCentreY()), c.palette[40]), 60);
    EXPECT_GT (distance (with.getPixelAt ((int) (bar.getX() + bar.getWidth() * 0.75f), (int) bar.getCentreY()), c.palette[40]), 60);
}

} // namespace
