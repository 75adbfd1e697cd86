/*
 * Tests KeyPanel, which shows and edits a key through the keyRoot, scale, keyAuto and keyMidi
 * parameters and draws a wheel whose clicks pick one of twelve roots. Free functions map a click
 * offset to a root and combine the parameters with a detected key and the held MIDI pitch class
 * into the key shown and its status line. The component tests put the panel in a bare editor over
 * fakes. Combo box changes travel through the message loop and need pumpMessages, while source and
 * MIDI state reach the panel on timerCallback. A ParameterRecorder checks that writes are paired
 * gestures, and after detach nothing may write.
 */
#include "editor/EditorTestSupport.h"
#include "panels/KeyPanel.h"
#include "support/MouseEvents.h"
#include "support/ParameterRecorder.h"
#include "support/Parameters.h"
#include "support/ServiceFakes.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
using test::mouseAt;
using test::plainValue;
using test::setPlain;

/** The panel on fake parameter services and a fake display feed, inside an editor window (its timer
    runs only there). */
struct KeyPanelInEditor
{
    test::FakeParameters parameters;
    test::FakeDisplay display;
    test::BareEditor editor { parameters };
    SkinPalette palette = skinPaletteFor (0);
    // The panel holds pointers to the fakes and the palette, which are declared above it so they
    // outlive it.
    KeyPanel panel { &parameters, &display, &palette };

    // Placing the panel in the editor keeps its timer running.
    KeyPanelInEditor() { editor.addAndMakeVisible (panel); }
    ~KeyPanelInEditor() { editor.removeChildComponent (&panel); }
};
} // namespace

TEST (KeyPanelText, WheelAngleToRoot)
{
    struct Case
    {
        juce::Point<float> offset;
        std::optional<int> root;
    };

    // Roots run clockwise from 0 at the top in 30 degree steps: right is 3, bottom is 6 and left
    // is 9. (40, -69.28), 30 degrees right of up, is 1. Offsets shorter than 10 pixels are a dead
    // zone with no root, and exactly 10 counts.
    for (const auto& c : { Case { { 0.0f, -80.0f }, 0 }, Case { { 80.0f, 0.0f }, 3 }, Case { { 0.0f, 80.0f }, 6 }, Case { { -80.0f, 0.0f }, 9 },
                           Case { { 40.0f, -69.28f }, 1 }, Case { { -40.0f, -69.28f }, 11 }, Case { { 5.0f, 5.0f }, std::nullopt },
                           Case { { 0.0f, -9.9f }, std::nullopt }, Case { { 0.0f, -10.0f }, 0 } })
        EXPECT_EQ (keyWheelRootAt (c.offset), c.root) << c.offset.toString();
}

TEST (KeyPanelText, KeyInViewAndStatus)
{
    // AUTO with a detected E major leads unless a MIDI note sets the key.
    const auto autoKey = keyInView (0, 0, true, false, -1, 4 + 12);
    EXPECT_EQ (autoKey.root, 4);
    EXPECT_EQ (autoKey.scale, 1);
    EXPECT_EQ (keyStatusText (autoKey, true, false, -1, 16, 0.5f), juce::String::fromUTF8 ("E  Major \xc2\xb7 Med"));
    EXPECT_EQ (keyStatusText (autoKey, true, false, -1, 16, 0.7f), juce::String::fromUTF8 ("E  Major \xc2\xb7 High"));
    EXPECT_EQ (keyStatusText (autoKey, true, false, -1, 16, 0.1f), juce::String::fromUTF8 ("E  Major \xc2\xb7 Low"));

    // A held MIDI note (pitch class 7) sets the root even with AUTO on, and scale 3 comes from the
    // parameter. The status gets a MIDI prefix and no confidence.
    const auto midiKey = keyInView (7, 3, true, true, 7, 4);
    EXPECT_EQ (midiKey.root, 7);
    EXPECT_EQ (midiKey.scale, 3);
    EXPECT_EQ (keyStatusText (midiKey, true, true, 7, 4, 0.9f), "MIDI  G  Dorian");

    // MIDI on without a note yet: no prefix; manual keys show plainly.
    EXPECT_EQ (keyStatusText (keyInView (9, 0, false, true, -1, -1), false, true, -1, -1, 0.0f), "A  Minor");
    // Root -1 shows as B, and scale 99 reads as Chromatic.
    EXPECT_EQ (keyStatusText (keyInView (-1, 99, false, false, -1, -1), false, false, -1, -1, 0.0f), "B  Chromatic");
}

TEST (KeyPanelComponent, LayoutAndComboBoxesFollowTheirParameters)
{
    KeyPanelInEditor t;
    // The two boxes split the button's 228 pixels into 111, a 6 pixel gap and 111.
    EXPECT_EQ (t.panel.sourceButton.getBounds(), juce::Rectangle<int> (10, 10, 228, 24));
    EXPECT_EQ (t.panel.rootBox.getBounds(), juce::Rectangle<int> (10, 40, 111, 24));
    EXPECT_EQ (t.panel.scaleBox.getBounds(), juce::Rectangle<int> (127, 40, 111, 24));
    EXPECT_EQ (t.panel.getWheelBounds(), juce::Rectangle<int> (16, 90, 216, 194));

    setPlain (t.parameters, "keyRoot", 5.0f);
    setPlain (t.parameters, "scale", 13.0f);
    // Parameter changes reach the boxes asynchronously, so messages are pumped before checking.
    test::pumpMessages (50);
    // Combo ids run one above the plain value: keyRoot 5 is id 6, scale 13 is id 14, and choosing
    // id 3 writes keyRoot 2.
    EXPECT_EQ (t.panel.rootBox.getSelectedId(), 6);
    EXPECT_EQ (t.panel.scaleBox.getSelectedId(), 14);

    t.panel.rootBox.setSelectedId (3);
    test::pumpMessages (30);
    EXPECT_FLOAT_EQ (plainValue (t.parameters, "keyRoot"), 2.0f);
}

TEST (KeyPanelComponent, SourceCyclesAndLocksTheBoxes)
{
    KeyPanelInEditor t;
    test::ParameterRecorder spy (t.parameters);
    setPlain (t.parameters, "keyAuto", 0.0f);
    setPlain (t.parameters, "keyMidi", 0.0f);
    t.panel.timerCallback();
    // The segActive property names the source: 0 with both parameters off, then 1 and 2 as it
    // cycles, then back to 0.
    EXPECT_EQ ((int) t.panel.sourceButton.getProperties()["segActive"], 0);

    spy.clear();
    // The click writes keyAuto and keyMidi, each in its own gesture, and dims and locks both
    // boxes.
    t.panel.sourceButton.triggerClick();
    test::pumpMessages (30);
    EXPECT_EQ ((int) t.panel.sourceButton.getProperties()["segActive"], 1);
    EXPECT_NEAR (t.panel.rootBox.getAlpha(), 0.65f, 0.002f);
    EXPECT_NEAR (t.panel.scaleBox.getAlpha(), 0.65f, 0.002f);
    {
        bool self = true, children = true;
        // A locked box also stops intercepting clicks.
        t.panel.rootBox.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
    }
    EXPECT_EQ (spy.count ("keyAuto", 'b'), 1);
    EXPECT_EQ (spy.count ("keyMidi", 'b'), 1);
    EXPECT_TRUE (spy.gesturesPaired());

    // Called directly, cycleKeySource updates the button and boxes at once, with no message
    // pumping.
    t.panel.cycleKeySource();
    EXPECT_EQ ((int) t.panel.sourceButton.getProperties()["segActive"], 2);
    // MIDI without a note yet leaves both boxes unlocked.
    EXPECT_FLOAT_EQ (t.panel.rootBox.getAlpha(), 1.0f);
    {
        bool self = false, children = false;
        t.panel.scaleBox.getInterceptsMouseClicks (self, children);
        EXPECT_TRUE (self);
    }

    // A held MIDI note sets the root: the root box locks, the scale box stays free.
    t.display.lastMidiPitchClass = 7;
    t.panel.timerCallback();
    EXPECT_NEAR (t.panel.rootBox.getAlpha(), 0.65f, 0.002f);
    EXPECT_FLOAT_EQ (t.panel.scaleBox.getAlpha(), 1.0f);
    // -1 means no held note, so the root box unlocks on the next poll.
    t.display.lastMidiPitchClass = -1;
    t.panel.timerCallback();
    EXPECT_FLOAT_EQ (t.panel.rootBox.getAlpha(), 1.0f);

    t.panel.cycleKeySource();
    EXPECT_EQ ((int) t.panel.sourceButton.getProperties()["segActive"], 0);
}

TEST (KeyPanelComponent, WheelClickSetsTheRootAndSwitchesToManual)
{
    KeyPanelInEditor t;
    setPlain (t.parameters, "keyAuto", 1.0f);
    t.panel.timerCallback();
    test::ParameterRecorder spy (t.parameters);

    const auto centre = t.panel.getWheelCentre();
    // 80 pixels right of the centre is root 3. The click also turns AUTO and MIDI off, writing
    // keyRoot, keyAuto and keyMidi in that order, each in a paired gesture, and unlocks both
    // boxes.
    t.panel.mouseDown (mouseAt (t.panel, centre + juce::Point<float> (80.0f, 0.0f)));
    EXPECT_FLOAT_EQ (plainValue (t.parameters, "keyRoot"), 3.0f);
    EXPECT_FLOAT_EQ (plainValue (t.parameters, "keyAuto"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (t.parameters, "keyMidi"), 0.0f);
    EXPECT_EQ (spy.begins(), juce::StringArray ({ "keyRoot", "keyAuto", "keyMidi" }));
    EXPECT_TRUE (spy.gesturesPaired());
    EXPECT_FLOAT_EQ (t.panel.rootBox.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (t.panel.scaleBox.getAlpha(), 1.0f);

    // The dead zone does nothing.
    spy.clear();
    t.panel.mouseDown (mouseAt (t.panel, centre + juce::Point<float> (3.0f, 3.0f)));
    EXPECT_TRUE (spy.events.empty());
}

TEST (KeyPanelComponent, TimerStopsOutsideAnEditorAndDetachReleasesTheBoxes)
{
    test::FakeParameters parameters;
    test::FakeDisplay display;
    SkinPalette palette = skinPaletteFor (0);
    KeyPanel panel (&parameters, &display, &palette);
    EXPECT_TRUE (panel.isTimerRunning());
    panel.timerCallback();
    EXPECT_FALSE (panel.isTimerRunning());

    panel.detach();
    const auto root = plainValue (parameters, "keyRoot");
    // Id 2 is root 1 and id 9 is root 8, so the chosen id always differs from the current root's
    // and the box really changes.
    panel.rootBox.setSelectedId (root > 5.0f ? 2 : 9);
    test::pumpMessages (30);
    EXPECT_FLOAT_EQ (plainValue (parameters, "keyRoot"), root);
    // After detach, neither cycling the source nor a wheel click writes.
    panel.cycleKeySource();
    panel.mouseDown (mouseAt (panel, panel.getWheelCentre() + juce::Point<float> (80.0f, 0.0f)));
    EXPECT_FLOAT_EQ (plainValue (parameters, "keyRoot"), root);
}

TEST (KeyPanelComponent, WheelShowsTheKeyOfTheStatusLine)
{
    // The audio side moves the key on from C to F# after the first read of a paint.
    struct MovingKey : test::FakeDisplay
    {
        // Returns C on the first read and F# on every later one, counting reads across the whole
        // paint.
        int getEffectiveKeyRoot() const noexcept override { return reads++ == 0 ? 0 : 6; }
        mutable int reads = 0;
    };

    test::FakeParameters parameters;
    MovingKey display;
    SkinPalette palette = skinPaletteFor (0);
    KeyPanel panel (&parameters, &display, &palette);

    // A cleared ARGB image of the panel's size. The Graphics is scoped so painting is finished
    // before pixels are read.
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        juce::Graphics g (image);
        panel.paint (g);
    }

    // C, the key read first, is the wheel's filled root; F# (not in C minor) shows only a ring.
    const auto centre = panel.getWheelCentre();
    // min(216, 194) / 2 - 16 gives 81, so the samples sit 73 pixels above the centre (root 0's
    // place) and 74 below it (root 6's).
    const auto radius = (float) juce::jmin (panel.getWheelBounds().getWidth(), panel.getWheelBounds().getHeight()) * 0.5f - 16.0f;
    const auto inside = [&] (float y)
    { return image.getPixelAt (juce::roundToInt (centre.x), juce::roundToInt (y)); };
    EXPECT_EQ (inside (centre.y - radius + 8.0f), palette[PaletteSlot::highlight]);
    EXPECT_NE (inside (centre.y + radius - 7.0f), palette[PaletteSlot::highlight]);
}
