/*
 * Drives the editor's small controls by calling their mouse handlers directly with built events,
 * not through a window. It covers KnobArc's hit band, angle-to-value mapping and gestures,
 * ShimIntervalField's vertical drag, SegBar's segment thresholds together with stripGeometry's
 * layout, and FreezePads' capture, audition and clearing. Real parameters are watched by
 * ParameterRecorder, which counts begin ('b') and end ('e') events per parameter and checks that
 * they pair. Elsewhere FakeParameters and FakeAudioControls give a control only the services it
 * uses, so their state shows exactly what the control wrote.
 */
#include "ContentTestSupport.h"

#include "editor/controls/FreezePads.h"
#include "editor/controls/KnobArc.h"
#include "editor/controls/SegBar.h"
#include "editor/controls/ShimIntervalField.h"
#include "editor/controls/StripGeometry.h"
#include "support/ServiceFakes.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vesk::ui;
using vesk::test::mouseEvent;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Angles run clockwise from straight up in screen coordinates: 0 is above the centre, pi / 2 to
// its right, -pi / 2 to its left.
juce::Point<float> onCircle (float cx, float cy, float r, float angle)
{
    return { cx + r * std::sin (angle), cy - r * std::cos (angle) };
}

// Left button plus any extra modifier flags, e.g. shift or alt.
juce::ModifierKeys leftWith (int extra = 0) { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra); }
} // namespace

TEST (SmallControls, KnobArcValueAndHitBand)
{
    KnobArc arc;
    arc.setBounds (0, 0, 200, 200);
    arc.centreX = 100.0f;
    arc.centreY = 100.0f;
    arc.radius = 40.0f; // arc at 45, band = 5.2 * 1.9 + 3.5 = 13.38

    struct Case { bool mirrored; float angle; float r; bool hit; float value; };
    // The plain arc spans the right side from 3 pi / 4 (value 0) over pi / 2 (0.5) to pi / 4 (1).
    // About 10 degrees past its end still hits and reads 1, while 20 degrees past does not. The
    // mirrored arc is the same on the left. Radii 20 and 60 fall outside the band and 58 inside;
    // valueAt is checked even where the hit test fails.
    const Case cases[] = {
        { false, 3 * pi / 4, 45, true, 0.0f },   { false, pi / 2, 45, true, 0.5f },   { false, pi / 4, 45, true, 1.0f },
        { false, pi / 4 - 0.17f, 45, true, 1.0f }, { false, pi / 4 - 0.35f, 45, false, 1.0f }, // 20 degrees beyond
        { false, pi / 2, 20, false, 0.5f },     { false, pi / 2, 58, true, 0.5f },    { false, pi / 2, 60, false, 0.5f },
        { false, -pi / 2, 45, false, 1.0f },
        { true, -3 * pi / 4, 45, true, 0.0f },  { true, -pi / 2, 45, true, 0.5f },    { true, -pi / 4, 45, true, 1.0f },
        { true, pi / 2, 45, false, 1.0f },
    };

    for (const auto& c : cases)
    {
        arc.mirrored = c.mirrored;
        const auto p = onCircle (100, 100, c.r, c.angle);
        // hitTest takes whole pixels, so the point is rounded first.
        EXPECT_EQ (arc.hitTest ((int) std::round (p.x), (int) std::round (p.y)), c.hit) << c.mirrored << " " << c.angle << " " << c.r;
        EXPECT_NEAR (arc.valueAt (p), c.value, 0.02f) << c.mirrored << " " << c.angle;
    }
}

TEST (SmallControls, KnobArcGesturesAndRightButton)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    vesk::test::ParameterRecorder spy (p);
    KnobArc arc;
    arc.setBounds (0, 0, 200, 200);
    arc.centreX = arc.centreY = 100.0f;
    arc.radius = 40.0f;
    arc.parameter = p.getParameterTree().getParameter ("keyglide");

    const auto top = onCircle (100, 100, 45, pi / 2);
    // A right-button press, drag and release must start no gesture and write no value.
    arc.mouseDown (mouseEvent (arc, top, top, juce::ModifierKeys::rightButtonModifier));
    arc.mouseDrag (mouseEvent (arc, top, top, juce::ModifierKeys::rightButtonModifier, 1, true));
    arc.mouseUp (mouseEvent (arc, top, top, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (spy.events.empty());

    arc.mouseDown (mouseEvent (arc, top, top));
    const auto high = onCircle (100, 100, 45, pi / 4);
    // Dragging from the top point to pi / 4 sets the top of the range, inside exactly one gesture.
    arc.mouseDrag (mouseEvent (arc, high, top, leftWith(), 1, true));
    arc.mouseUp (mouseEvent (arc, high, top));
    EXPECT_NEAR (arc.parameter->getValue(), 1.0f, 0.001f);
    EXPECT_EQ (spy.count ("keyglide", 'b'), 1);
    EXPECT_TRUE (spy.gesturesPaired());

    // A double-click resets to the default in a gesture of its own, the second begin.
    arc.mouseDoubleClick (mouseEvent (arc, top, top, leftWith(), 2));
    EXPECT_FLOAT_EQ (arc.parameter->getValue(), arc.parameter->getDefaultValue());
    EXPECT_EQ (spy.count ("keyglide", 'b'), 2);
    EXPECT_TRUE (spy.gesturesPaired());

    {
        KnobArc pressed; // destroyed mid-gesture: the gesture still ends
        pressed.setBounds (arc.getBounds());
        pressed.centreX = pressed.centreY = 100.0f;
        pressed.radius = 40.0f;
        pressed.parameter = arc.parameter;
        pressed.mouseDown (mouseEvent (pressed, top, top));
        // The press began a third gesture; leaving the scope destroys the arc, which must end it,
        // so the end count also reaches 3.
        EXPECT_EQ (spy.count ("keyglide", 'b'), 3);
    }
    EXPECT_EQ (spy.count ("keyglide", 'e'), 3);
    EXPECT_TRUE (spy.gesturesPaired());
}

TEST (SmallControls, ShimIntervalFieldDrag)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    vesk::test::ParameterRecorder spy (p);
    auto* param = p.getParameterTree().getParameter ("shimSemis");

    struct Case { int mods; float dy; float semis; };
    // From 0 st, 100 up with shift gives 5 st, 100 up without gives 21 st, and 200 down gives -24
    // st.
    const Case cases[] = { { juce::ModifierKeys::shiftModifier, -100.0f, 5.0f }, { 0, -100.0f, 21.0f }, { 0, 200.0f, -24.0f } };

    for (const auto& c : cases)
    {
        ShimIntervalField field;
        field.setBounds (0, 0, 40, 14);
        field.parameter = param;
        // Each case starts from the default on a new field, so no value or drag state carries over
        // between cases.
        param->setValueNotifyingHost (param->getDefaultValue()); // 0 st
        const juce::Point<float> start (20, 7);
        field.mouseDown (mouseEvent (field, start, start, leftWith (c.mods)));
        field.mouseDrag (mouseEvent (field, start.translated (0, c.dy), start, leftWith (c.mods), 1, true));
        field.mouseUp (mouseEvent (field, start.translated (0, c.dy), start, leftWith (c.mods)));
        EXPECT_FLOAT_EQ (vesk::test::plainValue (p, "shimSemis"), c.semis) << c.dy << " " << c.mods;
        // After release the field's shown value matches the parameter's normalised value.
        EXPECT_FLOAT_EQ (field.shownValue, param->getValue());
    }

    EXPECT_TRUE (spy.gesturesPaired());

    ShimIntervalField field;
    field.setBounds (0, 0, 40, 14);
    field.parameter = param;
    juce::Point<int> clicked { -1, -1 };
    field.onRightClick = [&clicked] (juce::Point<int> pt) { clicked = pt; };
    const auto before = param->getValue();
    spy.clear();
    // With the right button the callback gets the press point in screen coordinates. The drag
    // moves nothing and no parameter event is recorded.
    field.mouseDown (mouseEvent (field, { 5, 5 }, { 5, 5 }, juce::ModifierKeys::rightButtonModifier));
    field.mouseDrag (mouseEvent (field, { 5, -95 }, { 5, 5 }, juce::ModifierKeys::rightButtonModifier, 1, true));
    field.mouseUp (mouseEvent (field, { 5, -95 }, { 5, 5 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (clicked, field.localPointToGlobal (juce::Point<int> (5, 5)));
    EXPECT_FLOAT_EQ (param->getValue(), before);
    EXPECT_TRUE (spy.events.empty());

    // A double-click brings the interval back to its default of 0 st.
    field.mouseDoubleClick (mouseEvent (field, { 5, 5 }, { 5, 5 }, leftWith(), 2));
    EXPECT_FLOAT_EQ (vesk::test::plainValue (p, "shimSemis"), 0.0f);
}

TEST (SmallControls, SegBarSegmentsWritesAndTitleColumn)
{
    vesk::test::FakeParameters p; // the parameter services alone
    SegBar bar;
    bar.parameterServices = &p;
    bar.paramId = vesk::ParamId::throwAmt;
    bar.labels = { "OFF", "SUB", "STR", "FULL" };
    auto* param = p["throw"];
    ASSERT_NE (param, nullptr);

    // The pairs bracket the boundaries at 1/6, 1/2 and 5/6, halfway between the segment values 0,
    // 1/3, 2/3 and 1; e.g. 0.16 stays in segment 0 and 0.17 is in segment 1.
    const std::pair<float, int> thresholds[] = { { 0.0f, 0 }, { 0.16f, 0 }, { 0.17f, 1 }, { 0.49f, 1 },
                                                 { 0.5f, 2 }, { 0.83f, 2 }, { 0.84f, 3 }, { 1.0f, 3 } };
    for (const auto& [plain, seg] : thresholds)
    {
        vesk::test::setPlain (p, "throw", plain);
        EXPECT_EQ (bar.currentSegment(), seg) << plain;
    }

    // 20 high: title in a 62 wide column; 40 high: title above an 18 high strip.
    const auto low = stripGeometry (262, 20, 62, 4);
    // At 20 high the strip starts after the 62 wide title column and is 262 - 62 = 200 wide.
    EXPECT_EQ (low.area, juce::Rectangle<float> (62, 0, 200, 20));
    const auto tall = stripGeometry (262, 40, 62, 4);
    // At 40 high it spans the full width and takes the lowest 18 pixels, 22 to 40.
    EXPECT_EQ (tall.area, juce::Rectangle<float> (0, 22, 262, 18));
    EXPECT_FLOAT_EQ (tall.track.getHeight(), 14.0f);

    bar.setBounds (0, 0, 262, 20);
    const float expected[] = { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f };
    for (int i = 0; i < 4; ++i)
    {
        // The 200 wide strip holds four 50 wide segments, so 62 + 50i + 25 is the centre of
        // segment i; clicking it writes i / 3, e.g. about 0.333 for i = 1.
        const juce::Point<float> pt (62.0f + 50.0f * (float) i + 25.0f, 10.0f);
        bar.mouseDown (mouseEvent (bar, pt, pt));
        EXPECT_NEAR (vesk::test::plainValue (p, "throw"), expected[i], 0.0006f) << i; // snapped to the 0.001 step
        EXPECT_EQ (bar.shownSegment, i);
    }

    vesk::test::setPlain (p, "throw", 1.0f);
    // x = 30 lies in the title column, left of 62, so the value keeps 1.
    bar.mouseDown (mouseEvent (bar, { 30, 10 }, { 30, 10 })); // on the title: nothing
    EXPECT_FLOAT_EQ (vesk::test::plainValue (p, "throw"), 1.0f);
}

TEST (SmallControls, FreezePadsCaptureAuditionClear)
{
    vesk::test::FakeAudioControls audio; // the audio controls alone
    auto pads = std::make_unique<FreezePads>();
    pads->audioControls = &audio;
    pads->setBounds (0, 0, 254, 20); // strip 200 wide after the 54 column: pads 33.3 wide
    // Centre of pad i: the 54 column, i pad widths, then about half a pad.
    const auto padPoint = [] (int i) { return juce::Point<float> (54.0f + 33.3f * (float) i + 16.0f, 10.0f); };

    // An empty pad captures (Alt does not matter there).
    pads->mouseDown (mouseEvent (*pads, padPoint (1), padPoint (1), leftWith (juce::ModifierKeys::altModifier)));
    pads->mouseUp (mouseEvent (*pads, padPoint (1), padPoint (1)));
    // The masks hold one bit per pad, so pad 1 is bit 1, value 2.
    EXPECT_EQ (audio.filledMask, 2);
    EXPECT_EQ (pads->storedMask(), 2);
    EXPECT_EQ (audio.auditionMask, 0);

    // A filled pad auditions while held.
    pads->mouseDown (mouseEvent (*pads, padPoint (1), padPoint (1)));
    EXPECT_EQ (audio.auditionMask, 2);
    EXPECT_EQ (pads->heldPad, 1);
    pads->mouseUp (mouseEvent (*pads, padPoint (1), padPoint (1)));
    EXPECT_EQ (audio.auditionMask, 0);
    EXPECT_EQ (pads->heldPad, -1);

    // Hidden while held (the view changes): the audition stops.
    pads->setVisible (true);
    pads->mouseDown (mouseEvent (*pads, padPoint (1), padPoint (1)));
    EXPECT_EQ (audio.auditionMask, 2);
    pads->setVisible (false);
    EXPECT_EQ (audio.auditionMask, 0);
    EXPECT_EQ (pads->heldPad, -1);

    // Held when the pads go away: the audition stops.
    pads->mouseDown (mouseEvent (*pads, padPoint (1), padPoint (1)));
    EXPECT_EQ (audio.auditionMask, 2);
    // Destroying the pads while one is held must stop its audition.
    pads.reset();
    EXPECT_EQ (audio.auditionMask, 0);

    // The fake keeps pad 1 filled, so the new pads see a filled pad and Alt-click clears it.
    pads = std::make_unique<FreezePads>();
    pads->audioControls = &audio;
    pads->setBounds (0, 0, 254, 20);

    // Alt-click clears a filled pad.
    pads->mouseDown (mouseEvent (*pads, padPoint (1), padPoint (1), leftWith (juce::ModifierKeys::altModifier)));
    EXPECT_EQ (audio.filledMask, 0);
    EXPECT_EQ (audio.auditionMask, 0);

    // Menu results: 1 clears the pad, 2 every pad, 0 nothing.
    audio.captureFreezePad (0);
    audio.captureFreezePad (4);
    // After pads 0 and 4 are captured the mask is 0x11; result 0 leaves it unchanged.
    pads->onClearMenuResult (0, 0);
    EXPECT_EQ (pads->storedMask(), 0x11);
    // Result 1 clears only the named pad, 4, leaving 0x01, and the shown mask follows at once.
    pads->onClearMenuResult (1, 4);
    EXPECT_EQ (pads->storedMask(), 0x01);
    EXPECT_EQ (pads->shownMask, 0x01);
    audio.captureFreezePad (5);
    // Result 2 clears every pad, including pad 5 captured just before.
    pads->onClearMenuResult (2, 0);
    EXPECT_EQ (pads->storedMask(), 0);
}
