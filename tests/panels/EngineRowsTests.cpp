/*
 * Tests the editor's settings panels at two levels: the free functions behind the rows (choice
 * segments, value bars, wheel steps, UI scale fitting, and the latency, DSP and speed status
 * texts) and the EnginePanel, StereoCharPanel and SpeedPanel components driven with synthetic
 * mouse events. Each component test builds its panel either in the real editor with the real
 * processor or in a bare editor over fake parameters. A ParameterRecorder counts each parameter's
 * gesture begins ('b') and ends ('e'), so a test can check that writes come in paired gestures.
 * Panel timers poll the parameters and are called by hand here, so a value set with setPlain
 * reaches a row's enabled state or alpha only after timerCallback. After detach or destruction,
 * the panels are expected to write nothing and leave no gesture open.
 */
#include "editor/ContentTestSupport.h"
#include "panels/EnginePanel.h"
#include "panels/SpeedPanel.h"
#include "panels/StereoCharPanel.h"
#include "support/ServiceFakes.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
using test::mouseAt;
using test::plainValue;
using test::setPlain;

/** The engine panel inside the real editor (its UI SCALE row sizes the editor), with the real
    processor and a gesture spy. */
struct EnginePanelInEditor
{
    test::EditorFixture fixture;
    SkinPalette palette = skinPaletteFor (0);
    // The panel keeps pointers to the processor's services and to palette. Both are declared above
    // it, so they are built before it and destroyed after it.
    EnginePanel panel { &fixture.processor->parameterServices(), &fixture.processor->displayFeed(), &fixture.processor->audioControls(), &palette };
    test::ParameterRecorder spy { *fixture.processor };

    // Placing the panel in the editor keeps its timer running (see PanelTimers) and lets the UI
    // SCALE row resize this editor.
    EnginePanelInEditor() { fixture.editor->addAndMakeVisible (panel); }
    // The destructor body runs before any member is destroyed, so the panel leaves the editor
    // while both still exist.
    ~EnginePanelInEditor() { fixture.editor->removeChildComponent (&panel); }
    TavrinAudioProcessor& processor() { return *fixture.processor; }
};

/** A panel that takes only the parameter services, on fakes: the plug-in's parameters in a bare
    processor, the panel inside an editor window of it (its timer runs only there), a gesture spy. */
template <typename Panel>
struct PanelOnFakeParameters
{
    test::FakeParameters parameters;
    test::BareEditor editor { parameters };
    SkinPalette palette = skinPaletteFor (0);
    // Panel is any panel whose constructor takes only the parameter services and a palette, as
    // StereoCharPanel and SpeedPanel do.
    Panel panel { &parameters, &palette };
    test::ParameterRecorder spy { parameters };

    PanelOnFakeParameters() { editor.addAndMakeVisible (panel); }
    ~PanelOnFakeParameters() { editor.removeChildComponent (&panel); }
};
} // namespace

// Choice segments start at x 92 and share the rest of the width evenly. For 300 wide and 4 choices
// each segment is 52 pixels, so 92..143 is 0, 144 starts 1, 196 starts 2 and 299 is 3. Left of 92,
// at or past the width, with no choices, or with no room (width 92), the result is -1. At 360 wide
// with 9 choices a segment is about 29.8, so x 150 (58 in) is 1.
TEST (PanelRows, ChoiceIndexFromX)
{
    struct Case
    {
        int x, width, n, expected;
    };

    for (const auto& c : { Case { 92, 300, 4, 0 }, Case { 299, 300, 4, 3 }, Case { 91, 300, 4, -1 }, Case { 0, 300, 4, -1 },
                           Case { 300, 300, 4, -1 }, Case { 143, 300, 4, 0 }, Case { 144, 300, 4, 1 }, Case { 196, 300, 4, 2 }, Case { 100, 300, 0, -1 },
                           Case { 100, 92, 4, -1 }, Case { 150, 360, 9, 1 } })
        EXPECT_EQ (choiceIndexFromX (c.x, c.width, c.n), c.expected) << c.x << " " << c.width << " " << c.n;
}

// The bar also starts at x 92 and spans width - 150, never less than 0, and valueFromX clamps to
// 0..1 outside it. A press counts up to 4 pixels past each end of the bar (88 to 305 when the bar
// ends at 302) and 4 above and below a 22 high row (-4 to 25).
TEST (PanelRows, ValueRowUsesItsOwnBarWidthForMappingAndPress)
{
    // A 360 wide row: the bar is 360 - 150 = 210 wide.
    EXPECT_EQ (valueRowBarWidth (360), 210);
    EXPECT_EQ (valueRowBarWidth (100), 0);
    EXPECT_FLOAT_EQ (valueFromX (92, 360), 0.0f);
    EXPECT_FLOAT_EQ (valueFromX (92 + 105, 360), 0.5f);
    EXPECT_FLOAT_EQ (valueFromX (92 + 210, 360), 1.0f);
    EXPECT_FLOAT_EQ (valueFromX (340, 360), 1.0f);
    EXPECT_FLOAT_EQ (valueFromX (10, 360), 0.0f);

    EXPECT_TRUE (valueRowPressHits (88, 11, 360, 22));
    EXPECT_FALSE (valueRowPressHits (87, 11, 360, 22));
    EXPECT_TRUE (valueRowPressHits (96 + 210 - 1, 11, 360, 22));
    EXPECT_FALSE (valueRowPressHits (96 + 210, 11, 360, 22)); // the value text is not part of the bar
    EXPECT_TRUE (valueRowPressHits (150, -4, 360, 22));
    EXPECT_FALSE (valueRowPressHits (150, -5, 360, 22));
    EXPECT_TRUE (valueRowPressHits (150, 25, 360, 22));
    EXPECT_FALSE (valueRowPressHits (150, 26, 360, 22));
}

TEST (PanelRows, WheelSteps)
{
    struct Case
    {
        float value, delta;
        bool reversed;
        std::optional<float> expected;
    };

    for (const auto& c : { Case { 0.5f, 0.2f, false, 0.54f }, Case { 0.5f, -0.2f, false, 0.46f }, Case { 0.5f, 0.2f, true, 0.46f },
                           Case { 0.98f, 0.5f, false, 1.0f }, Case { 0.01f, -0.5f, false, 0.0f }, Case { 0.5f, 0.00005f, false, std::nullopt },
                           Case { 0.5f, -0.00005f, true, std::nullopt } })
    {
        const auto result = valueAfterWheel (c.value, c.delta, c.reversed);
        // ASSERT_EQ ends the test on a mismatch, so the dereference below never meets an empty
        // optional.
        ASSERT_EQ (result.has_value(), c.expected.has_value()) << c.value << " " << c.delta;

        if (result.has_value())
        {
            EXPECT_NEAR (*result, *c.expected, 1.0e-6f);
        }
    }
}

// The steps are 85%, 100% and 150% of a 1080 x 700 editor, that is 918, 1080 and 1620 wide. 1079
// still counts as 100% while 1098 does not, and an unknown width counts as 100%.
TEST (EnginePanelText, UiScaleChoices)
{
    // The step in force is the one the editor is at; a width between steps lights none.
    EXPECT_EQ (uiScaleIndexForEditorWidth (std::nullopt), 1);
    EXPECT_EQ (uiScaleIndexForEditorWidth (918), 0);
    EXPECT_EQ (uiScaleIndexForEditorWidth (1000), -1);
    EXPECT_EQ (uiScaleIndexForEditorWidth (1079), 1);
    EXPECT_EQ (uiScaleIndexForEditorWidth (1080), 1);
    EXPECT_EQ (uiScaleIndexForEditorWidth (1098), -1);
    EXPECT_EQ (uiScaleIndexForEditorWidth (1350), -1);
    EXPECT_EQ (uiScaleIndexForEditorWidth (1620), 2);

    // Offered: the steps whose editor and window frame (16 x 56) fit the user area; 85% always;
    // all three on a screen that is not known.
    using Offer = std::array<bool, 3>;
    // A window with a title and a notice bar takes more room than 16 x 56.
    using R = juce::Rectangle<int>;
    const juce::Point<int> standaloneFrame { 8, 64 };
    // With the default frame, 100% needs 1096 x 756, which fits 1366 x 768 but not 1366 x 740.
    // With the 8 x 64 frame it needs 1088 x 764, which fits a 768 high area but not a 760 high
    // one. 150% needs 1636 x 1106, so a 1080 high area rejects it and a 1200 high one accepts it.
    // The area's origin plays no part.
    const std::pair<std::optional<UiScaleScreen>, Offer> offers[] = {
        { UiScaleScreen { R (0, 0, 1366, 768) }, { true, true, false } },
        { UiScaleScreen { R (0, 0, 1366, 768), standaloneFrame }, { true, true, false } },
        { UiScaleScreen { R (0, 0, 1366, 740) }, { true, false, false } },
        { UiScaleScreen { R (0, 0, 1366, 760), standaloneFrame }, { true, false, false } },
        { UiScaleScreen { R (0, 0, 1920, 1080) }, { true, true, false } },
        { UiScaleScreen { R (0, 0, 1920, 1200) }, { true, true, true } },
        { UiScaleScreen { R (1920, 0, 2560, 1440) }, { true, true, true } },
        { UiScaleScreen { R (0, 0, 640, 480) }, { true, false, false } },
        { std::nullopt, { true, true, true } },
    };

    for (const auto& [screen, expected] : offers)
        EXPECT_EQ (offeredUiScaleSteps (screen), expected) << (screen.has_value() ? screen->userArea.toString() + " " + screen->frame.toString() : "unknown");

    // The fit leaves the window's own frame.
    EXPECT_EQ (editorSizeForUiScale (1.5, R (0, 0, 1366, 768), standaloneFrame), juce::Point<int> (1086, 704));

    // The scale in force is named while no offered step is lit.
    const Offer all { true, true, true }, small { true, true, false };
    // A width that lights a step, or an unknown width, needs no text. Otherwise the text is the
    // width as a rounded percentage of 1080: 1000 gives 93 and 1098 gives 102. 1620 is exactly
    // 150% but is still named, because small does not offer 150%, so nothing is lit.
    EXPECT_EQ (uiScaleInForceText (1080, all), "");
    EXPECT_EQ (uiScaleInForceText (1000, all), "93%");
    EXPECT_EQ (uiScaleInForceText (1098, small), "102%");
    EXPECT_EQ (uiScaleInForceText (1620, small), "150%");
    EXPECT_EQ (uiScaleInForceText (std::nullopt, all), "");

    struct Case
    {
        double step;
        std::optional<juce::Rectangle<int>> userArea;
        juce::Point<int> expected;
    };

    // A step too large for the area shrinks to the area minus the default 16 x 56 frame, keeping
    // the 1080:700 ratio: 900 - 56 = 844 high gives 1302 wide, and 1080 - 56 = 1024 gives 1580.
    // The size never drops below the 85% size of 918 x 595, even for 100% on 640 x 480, and an
    // unknown area gives the full step.
    for (const auto& c : { Case { 1.5, juce::Rectangle<int> (0, 0, 1600, 900), { 1302, 844 } },
                           Case { 1.5, juce::Rectangle<int> (0, 0, 1920, 1080), { 1580, 1024 } },
                           Case { 1.5, juce::Rectangle<int> (0, 0, 2560, 1440), { 1620, 1050 } },
                           Case { 0.85, juce::Rectangle<int> (0, 0, 640, 480), { 918, 595 } },
                           Case { 1.0, juce::Rectangle<int> (0, 0, 640, 480), { 918, 595 } },
                           Case { 1.5, std::nullopt, { 1620, 1050 } }, Case { 1.0, juce::Rectangle<int> (1920, 0, 1920, 1080), { 1080, 700 } } })
        EXPECT_EQ (editorSizeForUiScale (c.step, c.userArea), c.expected) << c.step;
}

TEST (EnginePanelText, LatencyTexts)
{
    struct Case
    {
        int fft, latency, clip;
        double rate;
        const char* expected;
    };

    // The window time is a sample count over the rate: index 3 at 44100 Hz and index 0 at 48000 Hz
    // both read as 2048 samples. Latency choice 1 reads as low-latency dry except with index 3,
    // where it is forced aligned. A clip flag of 1 appends the limiter note, and a zero rate still
    // yields a finite time.
    for (const auto& c : { Case { 3, 1, 0, 44100.0, "window 46.4399 ms  -  aligned (forced under Multi-Res)" },
                           Case { 2, 1, 1, 44100.0, "window 11.61 ms  -  low-latency dry  -  limiter +2 ms" },
                           Case { 0, 0, 0, 48000.0, "window 42.6667 ms  -  dry aligned" },
                           Case { 1, 0, 1, 0.0, "window 23.22 ms  -  dry aligned  -  limiter +2 ms" },
                           Case { 3, 0, 0, 96000.0, "window 21.3333 ms  -  dry aligned" } })
        EXPECT_EQ (engineLatencyText (c.fft, c.latency, c.clip, c.rate), juce::String (c.expected));

    // Both figures are shown to one decimal, so 12.34 becomes 12.3.
    EXPECT_EQ (engineDspText (12.34f, 80.0f), "DSP 12.3 %   peak 80.0 %   (click to reset)");
}

TEST (SpeedPanelText, StatusTexts)
{
    // Only the second case arms the retrigger. The SpeedPanel test below reaches the same texts
    // with speedGears and speedRangeSync at 1, then speedMode at 1.
    EXPECT_EQ (speedStatusText (0, 0, 1), "gears off - the drawn rate plays continuously");
    EXPECT_EQ (speedStatusText (1, 0, 1), "beat retrigger armed - every band's loop restarts on the grid");
    EXPECT_EQ (speedStatusText (2, 1, 1), "rate quantised - beat retrigger needs SYNC + LOOP");
    EXPECT_EQ (speedStatusText (3, 0, 0), "rate quantised - beat retrigger needs SYNC + LOOP");
}

TEST (EnginePanelComponent, ChoiceClicksWriteInOneGestureAndCrossoverFollowsFftSize)
{
    EnginePanelInEditor t;
    auto& panel = t.panel;
    // Rows are 300 wide at x 10, so the choice mapping above applies as is: x 299 picks the last
    // choice and x 92 the first.
    EXPECT_EQ (panel.getWidth(), 320);
    EXPECT_EQ (panel.fftSizeRow.getBounds(), juce::Rectangle<int> (10, 8, 300, 22));
    EXPECT_EQ (panel.resetOnStopRow.getBounds(), juce::Rectangle<int> (10, 138, 300, 22));

    // Set values reach the rows only through timerCallback, which is called by hand.
    setPlain (t.processor(), "fftSize", 0.0f);
    panel.timerCallback();
    EXPECT_FALSE (panel.crossoverRow.isRowEnabled());
    EXPECT_NEAR (panel.crossoverRow.getAlpha(), 0.65f, 0.002f);

    t.spy.clear();
    const auto xover = plainValue (t.processor(), "xoverFreq");
    // A dimmed row ignores the press: no value change and no gesture.
    panel.crossoverRow.mouseDown (mouseAt (panel.crossoverRow, { 299, 10 }));
    EXPECT_FLOAT_EQ (plainValue (t.processor(), "xoverFreq"), xover);
    EXPECT_TRUE (t.spy.events.empty());

    // x 299 picks choice 3, written inside one begin/end pair.
    panel.fftSizeRow.mouseDown (mouseAt (panel.fftSizeRow, { 299, 10 }));
    EXPECT_FLOAT_EQ (plainValue (t.processor(), "fftSize"), 3.0f);
    EXPECT_EQ (t.spy.count ("fftSize", 'b'), 1);
    EXPECT_EQ (t.spy.count ("fftSize", 'e'), 1);
    EXPECT_TRUE (t.spy.gesturesPaired());

    // With fftSize at 3, the next poll enables the crossover row again.
    panel.timerCallback();
    EXPECT_TRUE (panel.crossoverRow.isRowEnabled());
    EXPECT_FLOAT_EQ (panel.crossoverRow.getAlpha(), 1.0f);

    panel.crossoverRow.mouseDown (mouseAt (panel.crossoverRow, { 92, 10 }));
    EXPECT_FLOAT_EQ (plainValue (t.processor(), "xoverFreq"), 0.0f);

    // The label column and the right button do nothing.
    t.spy.clear();
    // x 40 lies in the label column, left of x 92.
    panel.latencyRow.mouseDown (mouseAt (panel.latencyRow, { 40, 10 }));
    panel.latencyRow.mouseDown (mouseAt (panel.latencyRow, { 250, 10 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (t.spy.events.empty());

    // Multi-Res with low latency reads as aligned.
    panel.latencyRow.mouseDown (mouseAt (panel.latencyRow, { 250, 10 }));
    // With fftSize still at 3, the latency choice picked at x 250 makes the status read as forced
    // aligned, as in the first LatencyTexts case.
    panel.timerCallback();
    EXPECT_TRUE (panel.getLatencyText().contains ("aligned (forced under Multi-Res)"));
}

TEST (EnginePanelComponent, DspPeakResetsOnOpeningAndOnClick)
{
    test::FakeParameters parameters;
    test::FakeDisplay display;
    test::FakeAudioControls audio;
    SkinPalette palette = skinPaletteFor (0);
    EnginePanel panel (&parameters, &display, &audio, &palette);
    // Constructing the panel resets the peak once; FakeAudioControls counts the calls.
    EXPECT_EQ (audio.dspPeakResets, 1);

    panel.mouseDown (mouseAt (panel, { 100, 208 })); // the DSP line
    EXPECT_EQ (audio.dspPeakResets, 2);
    panel.mouseDown (mouseAt (panel, { 100, 100 })); // elsewhere
    EXPECT_EQ (audio.dspPeakResets, 2);

    // After detach, clicks on the DSP line no longer reach the audio controls.
    panel.detach();
    panel.mouseDown (mouseAt (panel, { 100, 208 }));
    EXPECT_EQ (audio.dspPeakResets, 2);
}

TEST (EnginePanelComponent, UiScaleRowSizesTheEditor)
{
    EnginePanelInEditor t;
    auto& editor = *t.fixture.editor;

    // 85% segment: x from 10 + 92 over 208 units.
    t.panel.mouseDown (mouseAt (t.panel, { 110, 170 }));
    // The panel's own mouseDown handles the row at y 170. With three steps each segment is about
    // 69 pixels, and x 110 is 8 in, so 85%: 0.85 x 1080 by 0.85 x 700.
    EXPECT_EQ (editor.getWidth(), 918);
    EXPECT_EQ (editor.getHeight(), 595);

    // x 180 is 78 in, past the first third of 208, so 100%.
    t.panel.mouseDown (mouseAt (t.panel, { 180, 170 }));
    EXPECT_EQ (editor.getWidth(), 1080);
    EXPECT_EQ (editor.getHeight(), 700);

    // Outside the segments nothing changes.
    t.panel.mouseDown (mouseAt (t.panel, { 50, 170 }));
    EXPECT_EQ (editor.getWidth(), 1080);
}

TEST (EnginePanelComponent, UiScaleRowOffersOnlyWhatFitsTheScreen)
{
    EnginePanelInEditor t;
    auto& editor = *t.fixture.editor;

    // A 1366 x 768 screen: 150% does not fit, so the row holds 85% and 100%, each half of the
    // 208 units from x 102. The right end, where 150% would be, is 100%.
    t.panel.knownScreen = []
    { return std::optional<UiScaleScreen> (UiScaleScreen { { 0, 0, 1366, 768 }, { 8, 64 } }); };

    // x 300 is 198 in, inside the second of two 104 wide halves, so 100% and not 150%.
    t.panel.mouseDown (mouseAt (t.panel, { 300, 170 }));
    EXPECT_EQ (editor.getWidth(), 1080);
    EXPECT_EQ (editor.getHeight(), 700);

    t.panel.mouseDown (mouseAt (t.panel, { 200, 170 }));
    // x 200 is 98 in, still in the first half.
    EXPECT_EQ (editor.getWidth(), 918);

    t.panel.mouseDown (mouseAt (t.panel, { 210, 170 }));
    EXPECT_EQ (editor.getWidth(), 1080);

    // An unknown screen offers all three again (the size is then fitted to the display found).
    t.panel.knownScreen = []
    { return std::optional<UiScaleScreen>(); };
    // With three segments, x 300 falls in the third, 150%. The size then depends on the real
    // display, so only growth is checked.
    t.panel.mouseDown (mouseAt (t.panel, { 300, 170 }));
    EXPECT_GT (editor.getWidth(), 1080);
}

TEST (PanelTimers, StopOutsideAnEditor)
{
    test::EditorFixture fixture;
    SkinPalette palette = skinPaletteFor (0);
    EnginePanel engine (&fixture.processor->parameterServices(), &fixture.processor->displayFeed(), &fixture.processor->audioControls(), &palette);
    StereoCharPanel stereo (&fixture.processor->parameterServices(), &palette);
    SpeedPanel speed (&fixture.processor->parameterServices(), &palette);

    // Each panel is also a juce::Timer. Built outside an editor, it starts its timer, and the
    // first callback stops it.
    for (juce::Timer* timer : std::initializer_list<juce::Timer*> { &engine, &stereo, &speed })
    {
        EXPECT_TRUE (timer->isTimerRunning());
        timer->timerCallback();
        EXPECT_FALSE (timer->isTimerRunning());
    }

    // Inside an editor they keep running.
    StereoCharPanel inside (&fixture.processor->parameterServices(), &palette);
    fixture.editor->addAndMakeVisible (inside);
    // In an editor, the same callback leaves the timer running.
    inside.timerCallback();
    EXPECT_TRUE (inside.isTimerRunning());
    fixture.editor->removeChildComponent (&inside);
}

TEST (StereoCharPanelComponent, RowsWriteAndFollowTheirParameters)
{
    PanelOnFakeParameters<StereoCharPanel> t;
    EXPECT_EQ (t.panel.transientRow.getBounds(), juce::Rectangle<int> (10, 86, 300, 22));

    // x 299 is the last segment of the 300 wide choice row, so monofreq takes its highest index,
    // 7.
    t.panel.monoMakerRow.mouseDown (mouseAt (t.panel.monoMakerRow, { 299, 10 }));
    EXPECT_FLOAT_EQ (plainValue (t.parameters, "monofreq"), 7.0f);
    EXPECT_TRUE (t.spy.gesturesPaired());

    setPlain (t.parameters, "shuffler", 2.0f);
    t.panel.timerCallback();
    EXPECT_EQ (t.panel.shufflerRow.selectedIndex, 2);
}

TEST (SpeedPanelComponent, EnablesFollowModeAndRange)
{
    PanelOnFakeParameters<SpeedPanel> t;
    auto& panel = t.panel;
    // Speed rows are 360 wide, so the value bar here is 210 wide, as checked in
    // ValueRowUsesItsOwnBarWidthForMappingAndPress.
    EXPECT_EQ (panel.physicsRow.getBounds(), juce::Rectangle<int> (10, 138, 360, 22));

    // speedMode 1 dims the range, division and length rows but leaves physics live.
    setPlain (t.parameters, "speedMode", 1.0f);
    panel.timerCallback();
    EXPECT_FALSE (panel.rangeRow.isRowEnabled());
    EXPECT_FALSE (panel.divisionRow.isRowEnabled());
    EXPECT_FALSE (panel.lengthRow.isRowEnabled());
    EXPECT_NEAR (panel.lengthRow.getAlpha(), 0.65f, 0.002f);
    EXPECT_TRUE (panel.physicsRow.isRowEnabled());

    // A dimmed value row ignores presses and the wheel.
    t.spy.clear();
    panel.lengthRow.mouseDown (mouseAt (panel.lengthRow, { 150, 10 }));
    panel.lengthRow.mouseWheelMove (mouseAt (panel.lengthRow, { 150, 10 }), juce::MouseWheelDetails { 0.0f, 0.5f, false, false, false });
    EXPECT_TRUE (t.spy.events.empty());

    // In mode 0, speedRangeSync picks the length row (0) or the division row (1).
    setPlain (t.parameters, "speedMode", 0.0f);
    setPlain (t.parameters, "speedRangeSync", 0.0f);
    panel.timerCallback();
    EXPECT_TRUE (panel.lengthRow.isRowEnabled());
    EXPECT_FALSE (panel.divisionRow.isRowEnabled());

    setPlain (t.parameters, "speedRangeSync", 1.0f);
    setPlain (t.parameters, "speedGears", 1.0f);
    panel.timerCallback();
    EXPECT_FALSE (panel.lengthRow.isRowEnabled());
    EXPECT_TRUE (panel.divisionRow.isRowEnabled());
    // speedGears 1 with sync on and mode 0 arms the retrigger.
    EXPECT_EQ (panel.getStatusText(), "beat retrigger armed - every band's loop restarts on the grid");

    setPlain (t.parameters, "speedMode", 1.0f);
    panel.timerCallback();
    EXPECT_EQ (panel.getStatusText(), "rate quantised - beat retrigger needs SYNC + LOOP");
}

TEST (SpeedPanelComponent, ValueRowDragIsOneGestureAndWheelStepsAreTheirOwn)
{
    PanelOnFakeParameters<SpeedPanel> t;
    auto& row = t.panel.physicsRow;
    auto* physics = t.parameters["speedPhysics"];

    t.spy.clear();
    // The press at the bar start writes 0 and opens the gesture.
    row.mouseDown (mouseAt (row, { 92, 10 }));
    EXPECT_NEAR (physics->getValue(), 0.0f, 1.0e-6f);
    row.mouseDrag (mouseAt (row, { 92 + 105, 10 }));
    EXPECT_NEAR (physics->getValue(), 0.5f, 0.01f);
    // The release ends the gesture even off the row at x 500.
    row.mouseUp (mouseAt (row, { 500, 10 }));
    EXPECT_EQ (t.spy.count ("speedPhysics", 'b'), 1);
    EXPECT_EQ (t.spy.count ("speedPhysics", 'e'), 1);

    // A press on the value text is not a press on the bar.
    row.mouseDown (mouseAt (row, { 96 + 210, 10 }));
    EXPECT_EQ (t.spy.count ("speedPhysics", 'b'), 1);

    const auto before = physics->getValue();
    // A reversed delta of 0.3 steps down by 0.04. Outside a drag, the wheel opens and closes its
    // own gesture, which brings begins to 2.
    row.mouseWheelMove (mouseAt (row, { 150, 10 }), juce::MouseWheelDetails { 0.0f, 0.3f, true, false, false });
    EXPECT_NEAR (physics->getValue(), juce::jlimit (0.0f, 1.0f, before - 0.04f), 0.011f);
    EXPECT_EQ (t.spy.count ("speedPhysics", 'b'), 2);
    EXPECT_TRUE (t.spy.gesturesPaired());

    // A wheel step during a drag joins the drag's gesture, which stays open until the release.
    row.mouseDown (mouseAt (row, { 92 + 105, 10 }));
    row.mouseWheelMove (mouseAt (row, { 150, 10 }), juce::MouseWheelDetails { 0.0f, 0.3f, false, false, false });
    // 0.5 + 0.04 is written with no new begin and no end: the step rides the drag's gesture.
    EXPECT_NEAR (physics->getValue(), 0.54f, 0.011f);
    EXPECT_EQ (t.spy.count ("speedPhysics", 'b'), 3);
    EXPECT_EQ (t.spy.count ("speedPhysics", 'e'), 2);
    row.mouseUp (mouseAt (row, { 92 + 105, 10 }));
    EXPECT_EQ (t.spy.count ("speedPhysics", 'e'), 3);
    EXPECT_TRUE (t.spy.gesturesPaired());
    // No value was written while no gesture was open.
    EXPECT_EQ (t.spy.valuesOutsideGesture(), 0);
}

TEST (SpeedPanelComponent, DestroyingARowMidDragEndsTheGestureAndDetachLeavesThePanelInert)
{
    test::FakeParameters parameters;
    SkinPalette palette = skinPaletteFor (0);
    test::ParameterRecorder spy (parameters);

    {
        SpeedPanel panel (&parameters, &palette);
        // The press opens a gesture, and leaving the scope destroys the panel mid-drag.
        panel.physicsRow.mouseDown (mouseAt (panel.physicsRow, { 150, 10 }));
    }

    // Destroying the row ended the open gesture.
    EXPECT_EQ (spy.count ("speedPhysics", 'b'), 1);
    EXPECT_EQ (spy.count ("speedPhysics", 'e'), 1);

    SpeedPanel panel (&parameters, &palette);
    panel.physicsRow.mouseDown (mouseAt (panel.physicsRow, { 150, 10 }));
    // detach also ends the gesture this press opened.
    panel.detach();
    EXPECT_TRUE (spy.gesturesPaired());
    spy.clear();
    // After detach, bar presses, choice clicks and status updates write nothing.
    panel.physicsRow.mouseDown (mouseAt (panel.physicsRow, { 150, 10 }));
    panel.modeRow.mouseDown (mouseAt (panel.modeRow, { 299, 10 }));
    panel.updateStatus();
    EXPECT_TRUE (spy.events.empty());
}
