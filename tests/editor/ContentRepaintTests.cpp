// What the display timer asks to repaint: nothing while nothing changes, only the regions that
// change while audio plays, and everything that changes what the canvas shows still reaches the
// screen. The recorder on the content sees every repaint of the content and of its children.

#include "ContentTestSupport.h"
#include "support/CanvasAccess.h"
#include "support/ProcessorAccess.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/StoryStripGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace vesk::test;
using namespace vesk;
using vesk::test::ProcessorAccess;

namespace
{
using Areas = std::vector<juce::Rectangle<int>>;

// Drives the content's display timer by hand on a clock the test owns, recording the areas each
// tick asks to repaint; every test begins from a settled, quiet editor.
struct DisplayRepaints : FreeModeContent
{
    DisplayRepaints()
    {
        // The canvas reads time only from ms, so time moves only when a test moves it.
        vesk::test::CanvasAccess::clock (c.canvas) = [this]
        { return ms; };
        settle();
    }

    /** One tick, the canvas clock 33 ms on; returns what it asked to repaint. With paint set, the
        editor is then painted as a window would (animations advance in paint). */
    Areas tick (bool paint = false)
    {
        // The component takes ownership of the recorder, and clearing the cached image deletes it,
        // so the areas are copied out first.
        auto* recorder = new RepaintRecorder();
        c.setCachedComponentImage (recorder);
        recorder->areas.clear(); // installing one repaints
        // The clock moves 33 ms before the callback, one display frame per tick.
        ms += 33;
        c.timerCallback();
        const auto areas = recorder->areas;
        c.setCachedComponentImage (nullptr);

        if (paint)
        {
            juce::Image image (juce::Image::ARGB, f.editor->getWidth(), f.editor->getHeight(), true);
            juce::Graphics g (image);
            f.editor->paintEntireComponent (g, true);
        }

        return areas;
    }

    /** Ticks until a tick asks for nothing, at most n; returns how many asked for something. */
    int ticksUntilQuiet (int n, bool paint = false)
    {
        // The index of the first quiet tick equals the number of ticks before it that asked for a
        // repaint.
        for (int i = 0; i < n; ++i)
            if (tick (paint).empty())
                return i;

        // n means the editor never went quiet within n ticks.
        return n;
    }

    /** The number of ticks out of n that asked for a repaint. */
    int repaintingTicks (int n, bool paint = false)
    {
        int count = 0;

        for (int i = 0; i < n; ++i)
            count += tick (paint).empty() ? 0 : 1;

        return count;
    }

    /** Ticks, each followed by a paint, until nothing more is asked for. */
    void settle() { ticksUntilQuiet (40, true); }

    void showCanvasView (bool simple, int view)
    {
        setView (simple);
        c.canvas.setView (view);
        settle();
    }

    juce::Rectangle<int> canvasArea() const { return c.canvas.getBounds(); }

    juce::Rectangle<int> plotArea() const
    {
        const auto frame = layoutCanvasFrame (c.canvas.getLocalBounds().toFloat(), c.canvas.getView(), c.canvas.isSimpleView());
        // The plot grows by 1 px and is rounded outward, then moved by the canvas position into
        // content coordinates, where the recorder's areas are.
        return frame.plot.expanded (1.0f).getSmallestIntegerContainer() + c.canvas.getPosition();
    }

    /** The story strip's row of steps. */
    juce::Rectangle<int> stepRowArea() const
    {
        const auto frame = layoutCanvasFrame (c.canvas.getLocalBounds().toFloat(), c.canvas.getView(), c.canvas.isSimpleView());
        // The step row is laid out from the same frame, so it matches what the canvas paints.
        return layoutStoryStrip (frame.storyStrip).stepLane.getSmallestIntegerContainer() + c.canvas.getPosition();
    }

    static bool covers (const Areas& areas, juce::Rectangle<int> r)
    {
        juce::RectangleList<int> all;

        for (auto a : areas)
            all.add (a);

        // True only when the union of the areas holds all of r; no single area needs to cover it
        // alone.
        return all.containsRectangle (r);
    }

    static bool touches (const Areas& areas, juce::Rectangle<int> r)
    {
        for (auto a : areas)
            if (a.intersects (r))
                return true;

        return false;
    }

    static bool within (const Areas& areas, std::initializer_list<juce::Rectangle<int>> allowed)
    {
        juce::RectangleList<int> list;

        for (auto r : allowed)
            list.addWithoutMerging (r);

        // Each asked area must lie within the allowed rectangles taken together; an empty list
        // always passes.
        for (auto a : areas)
            if (! list.containsRectangle (a))
                return false;

        return true;
    }

    // The start of the test clock, in milliseconds; each tick adds 33.
    juce::uint32 ms = 100000;
};

} // namespace

TEST_F (DisplayRepaints, AnIdleEditorRepaintsNothingOverThreeHundredTicks)
{
    struct Case
    {
        const char* name;
        bool simple;
        int view;
        bool scopeAndKey;
    };

    const Case cases[] = {
        { "simple, Delay", true, 0, false },
        { "advanced, Delay", false, 0, false },
        { "advanced, Feedback", false, 1, false },
        { "advanced, Speed", false, 8, false },
        { "advanced, output EQ", false, 9, false },
        { "advanced, stereo image", false, 10, false },
        { "advanced, matrix", false, 11, false },
        { "advanced, reverse", false, 12, false },
        { "advanced, Delay with SCOPE and KEY on", false, 0, true },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        // SCOPE and KEY are switched directly on the canvas, without going through its buttons.
        vesk::test::CanvasAccess::scopeOn (c.canvas) = vesk::test::CanvasAccess::keyOverlayOn (c.canvas) = k.scopeAndKey;
        showCanvasView (k.simple, k.view);

        // 300 ticks is about ten seconds of display time.
        EXPECT_EQ (repaintingTicks (300), 0);
    }
}

TEST_F (DisplayRepaints, SpectrumAndMetersRepaintTheirOwnAreasUntilTheirDecayReachesTheFloor)
{
    showCanvasView (false, 0);

    // The last frames before the audio stopped: a loud spectrum, a clipping input.
    for (int i = 0; i < 128; ++i)
    {
        // Loud spectra and peak lines in all 128 bins, as the last frames before silence would
        // leave them.
        vesk::test::CanvasAccess::shownInput (c.canvas)[i] = vesk::test::CanvasAccess::shownDelay (c.canvas)[i] = 300.0f;
        vesk::test::CanvasAccess::inputPeak (c.canvas)[i] = 500.0f;
    }

    ProcessorAccess::outputStage (p).meters.inputPeak.store (1.0f);
    ProcessorAccess::outputStage (p).meters.inputRms.store (0.7f);
    ProcessorAccess::outputStage (p).meters.outputPeak.store (0.8f);
    ProcessorAccess::outputStage (p).meters.outputRms.store (0.5f);
    // One tick takes in the loud meter values; they are then zeroed, as when audio stops.
    tick();
    ProcessorAccess::outputStage (p).meters.inputPeak.store (0.0f);
    ProcessorAccess::outputStage (p).meters.inputRms.store (0.0f);
    ProcessorAccess::outputStage (p).meters.outputPeak.store (0.0f);
    ProcessorAccess::outputStage (p).meters.outputRms.store (0.0f);

    const auto allowed = { plotArea(), c.inputMeter.getBounds(), c.outputMeter.getBounds(), c.inCaptionRect, c.outCaptionRect };
    // −1 means no tick asked for anything.
    int last = -1;

    for (int i = 0; i < 600; ++i)
    {
        const auto areas = tick();

        if (areas.empty())
            continue;

        last = i;
        ASSERT_TRUE (within (areas, allowed)) << "tick " << i;

        // The first tick after silence must still redraw both meters whole and part of the plot.
        if (i == 0)
        {
            EXPECT_TRUE (touches (areas, plotArea()));
            EXPECT_TRUE (covers (areas, c.inputMeter.getBounds()));
            EXPECT_TRUE (covers (areas, c.outputMeter.getBounds()));
        }
    }

    // The peak line falls for about eight seconds; after that nothing moves.
    EXPECT_GT (last, 150);
    // 150 to 450 ticks is about 5 to 15 seconds at 33 ms a tick.
    EXPECT_LT (last, 450);
    EXPECT_EQ (repaintingTicks (300), 0);
    // Each decay must end at exactly zero, not merely near it; otherwise ticks would keep asking
    // for repaints.
    EXPECT_EQ (vesk::test::CanvasAccess::inputPeak (c.canvas)[0], 0.0f);
    EXPECT_EQ (c.inputMeter.level, 0.0f);
    EXPECT_EQ (c.inputMeter.hold, 0.0f);
    EXPECT_EQ (c.inputMeter.clip, 0.0f);
}

TEST_F (DisplayRepaints, AudioStartingRepaintsThePlotAndTheMetersOnly)
{
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    showCanvasView (false, 1);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 12; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.07f * (float) (block * 512 + i) * (float) (ch + 1)));

        // Twelve blocks of sine, the right channel at twice the left's frequency, so both meters
        // and the spectrum have signal.
        p.processBlock (buffer, midi);
    }

    const auto areas = tick();
    EXPECT_TRUE (touches (areas, plotArea()));
    EXPECT_TRUE (covers (areas, c.inputMeter.getBounds()));
    EXPECT_FALSE (covers (areas, canvasArea()));
    // The gain-reduction area, grown by 8 and 16, may also be asked for.
    EXPECT_TRUE (within (areas, { plotArea(), c.inputMeter.getBounds(), c.outputMeter.getBounds(), c.inCaptionRect, c.outCaptionRect, c.gainReductionRect.expanded (8, 16) }));

    p.releaseResources();
}

TEST_F (DisplayRepaints, WhatChangesTheCanvasBehindItsBackRepaintsIt)
{
    auto& lanes = p.laneDocument().getLaneModel();

    struct Case
    {
        const char* name;
        int view;
        std::function<void()> change;
        bool wholeCanvas;
    };

    // A change that alters anything outside the plot must repaint the whole canvas; a lane edit
    // and a live LFO value only need the plot.
    const Case cases[] = {
        { "a parameter the chip row shows", 1, [this]
          { setPlain (p, "fbAmt", 0.2f); },
          true },
        { "an edit of the lane in the model", 1, [&lanes]
          {
              lanes.laneTable (Lane::feedback)[40] = 0.05f;
              lanes.laneTableChanged (Lane::feedback);
          },
          false },
        { "a program load", 0, [this]
          { p.setCurrentProgram (7); },
          true },
        { "a skin change", 0, [this]
          { c.cycleSkin(); },
          true },
        { "the view changed in the state", 0, [this]
          { p.parameterServices().setUiView (1); },
          true },
        { "freeze", 0, [this]
          { setPlain (p, "freeze", 1.0f); },
          true },
        { "a story step added", 0, [this]
          { p.getStoryboard().addStep(); },
          true },
        { "an EQ band the lane overlay shows", 2, [this]
          { setPlain (p, "eq1Gain", 9.0f); },
          true },
        { "a matrix depth", 11, [this]
          { setPlain (p, "mod_lfo2_pan", 0.5f); },
          true },
        { "an LFO value the matrix shows live", 11, [this]
          { ProcessorAccess::display (p).lfo1Value.store (0.7f); },
          false },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        showCanvasView (false, k.view);
        // Each case starts from an editor that asks for nothing.
        ASSERT_EQ (repaintingTicks (3), 0);

        k.change();
        const auto areas = tick();

        if (k.wholeCanvas)
            EXPECT_TRUE (covers (areas, canvasArea()));
        else
            EXPECT_TRUE (covers (areas, plotArea()));

        // After the change, the editor must go quiet again within 20 ticks.
        EXPECT_LT (ticksUntilQuiet (20), 20);
    }
}

TEST_F (DisplayRepaints, HoverHelpAppearsAfterTheRestDelayWithoutAnotherEvent)
{
    showCanvasView (false, 0);
    auto& canvas = c.canvas;

    struct Case
    {
        const char* name;
        juce::Point<float> pointer; // canvas units
    };

    const Case cases[] = {
        { "the tab hover card", vesk::test::CanvasAccess::tabBounds (canvas)[tabSlotPan].getCentre() },
        { "the help line", vesk::test::CanvasAccess::lanePlotBounds (canvas).getCentre() },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        canvas.mouseMove (mouseEvent (canvas, k.pointer, k.pointer, {}));
        // settle also moves the clock a tick or more past the move.
        settle(); // the pointer's own repaints

        // 1300 ms, plus this tick's 33 and the settle ticks, still falls short of the rest delay;
        // the next 333 ms passes it.
        ms += 1300; // not yet
        EXPECT_TRUE (tick().empty());

        ms += 300;
        EXPECT_TRUE (covers (tick(), canvasArea()));
        EXPECT_EQ (repaintingTicks (100), 0);

        // The pointer leaves and the editor settles, so the next case starts without hover help.
        canvas.mouseExit (mouseEvent (canvas, {}, {}, {}));
        settle();
    }
}

TEST_F (DisplayRepaints, AStatusNoticeGoesAwayWhenItsTimeIsUp)
{
    showCanvasView (false, 0);
    auto& canvas = c.canvas;

    // FOLLOW SPECTRUM with a silent input says so in the status line for three seconds.
    const auto shownAt = ms;
    // With a silent input, following the spectrum fails and shows a notice instead.
    ASSERT_FALSE (canvas.followInputSpectrum (Lane::delay));
    ASSERT_TRUE (canvas.isStatusNoticeShowing());
    settle();

    const auto P = layoutCanvasFrame (canvas.getLocalBounds().toFloat(), canvas.getView(), canvas.isSimpleView()).plot;
    // The notice line is 360 × 12, centred on the plot 18 below its top, in content coordinates.
    const auto line = juce::Rectangle<float> (P.getCentreX() - 180.0f, P.getY() + 18.0f, 360.0f, 12.0f).getSmallestIntegerContainer() + canvas.getPosition();

    ms = shownAt + 2900 - 33; // not yet (a tick moves the clock on 33 ms)
    EXPECT_TRUE (tick().empty());

    // The canvas sees 3010 ms, past the notice's time, so this tick clears the notice and repaints
    // its line.
    ms = shownAt + 3010 - 33;
    EXPECT_TRUE (covers (tick(), line));
    EXPECT_FALSE (canvas.isStatusNoticeShowing());
    EXPECT_EQ (repaintingTicks (100), 0);
}

TEST_F (DisplayRepaints, AnimationsRunToTheirEndAndStop)
{
    auto& lanes = p.laneDocument().getLaneModel();
    showCanvasView (false, 1);
    lanes.setNodesMode (Lane::feedback, true);
    settle();
    auto& canvas = c.canvas;

    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE (lanes.getNode (Lane::feedback, 0, x, y));
    // One unit right of node 0's screen point is still close enough to hover it.
    const auto node = canvas.nodeToScreen (x, y).translated (1.0f, 0.0f);
    canvas.mouseMove (mouseEvent (canvas, node, node, {}));
    ASSERT_EQ (vesk::test::CanvasAccess::hoveredNode (canvas), 0);

    // The handle grows over a few painted ticks, then the plot is left alone.
    const int growing = ticksUntilQuiet (40, true);
    EXPECT_GT (growing, 1);
    EXPECT_LT (growing, 40);
    EXPECT_EQ (repaintingTicks (60, true), 1); // the help line, once the pointer has rested 1.6 s
    EXPECT_EQ (repaintingTicks (100, true), 0);
}

TEST_F (DisplayRepaints, APlayingStoryRepaintsTheStepRowAndThePlot)
{
    showCanvasView (false, 0);

    for (int i = 0; i < 3; ++i)
        p.getStoryboard().addStep();

    p.getStoryboard().setStoryPlaying (true);
    settle();

    for (int i = 1; i <= 5; ++i)
    {
        // Each tick moves the story 0.1 further, so the step row must repaint every time.
        ProcessorAccess::display (p).storyPosition.store (0.1f * (float) i);
        const auto areas = tick();
        EXPECT_TRUE (covers (areas, stepRowArea()));
        EXPECT_FALSE (covers (areas, canvasArea()));
        EXPECT_TRUE (within (areas, { plotArea(), stepRowArea() }));
    }

    // The story is stopped so it does not outlive the test.
    p.getStoryboard().setStoryPlaying (false);
}

TEST_F (DisplayRepaints, RepaintingTheAskedAreasDrawsWhatAWholeRepaintDraws)
{
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    setPlain (p, "eq2Gain", 6.0f);
    setPlain (p, "keylock", 0.8f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    int sample = 0;

    // 220 Hz times the channel number, plus 3100 Hz, scaled by gain; sample carries over between
    // calls, so the signal stays continuous across blocks and steps.
    const auto play = [&] (int blocks, float gain)
    {
        for (int block = 0; block < blocks; ++block, sample += 512)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const float t = (float) (sample + i) / 48000.0f;
                    buffer.setSample (ch, i, gain * (0.3f * std::sin (6.2831853f * 220.0f * (float) (ch + 1) * t) + 0.1f * std::sin (6.2831853f * 3100.0f * t)));
                }

            p.processBlock (buffer, midi);
        }
    };

    struct Layout
    {
        bool simple;
        int width, canvasView;
    };

    // The delay lane in both views, then the speed lane's steps and the output EQ's handles.
    const Layout layouts[] = { { false, 1080, 0 }, { false, 2160, 0 }, { true, 1080, 0 }, { true, 2160, 0 }, { false, 1080, canvasViewSpeed }, { false, 1080, canvasViewEq }, { false, 2160, canvasViewEq } };

    for (const auto& [simple, width, canvasView] : layouts)
    {
        SCOPED_TRACE (std::string (simple ? "simple, " : "advanced, ") + std::to_string (width) + ", view " + std::to_string (canvasView));
        // The height keeps the 1080 : 700 ratio, so 2160 wide is 1400 high.
        f.editor->setSize (width, width * 700 / 1080);
        // Recorded areas are in content units; this scale maps them to image pixels.
        const float scale = (float) width / 1080.0f;
        vesk::test::CanvasAccess::scopeOn (c.canvas) = vesk::test::CanvasAccess::keyOverlayOn (c.canvas) = true;
        showCanvasView (simple, canvasView);

        const auto render = [this] (juce::Image& image, const juce::RectangleList<int>* areas)
        {
            juce::Graphics g (image);

            // An empty clip means there is nothing to paint, so the picture is left as it is.
            if (areas != nullptr && ! g.reduceClipRegion (*areas))
                return;

            f.editor->paintEntireComponent (g, true);
        };

        juce::Image screen (juce::Image::ARGB, f.editor->getWidth(), f.editor->getHeight(), true);
        render (screen, nullptr);

        // Audio starts, plays louder and softer, stops, then a story plays: each tick's areas are
        // painted over the last picture, as a window does, and the picture equals a whole repaint.
        for (int step = 0; step < 32; ++step)
        {
            if (step == 24)
            {
                for (int i = 0; i < 3; ++i)
                    p.getStoryboard().addStep();

                p.getStoryboard().setStoryPlaying (true);
            }

            if (step >= 24)
                ProcessorAccess::display (p).storyPosition.store (0.11f * (float) (step - 23));

            // Steps 0 to 7 play loud, 8 to 13 soft, and 14 on silence.
            play (3, step < 8 ? 1.0f : step < 14 ? 0.3f
                                                 : 0.0f);
            const auto areas = tick();

            juce::RectangleList<int> dirty;

            for (auto a : areas)
                dirty.add ((a.toFloat() * scale).getSmallestIntegerContainer());

            // Only the asked areas are painted over the previous picture, as a window would do.
            render (screen, &dirty);

            juce::Image whole (juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
            render (whole, nullptr);

            const juce::Image::BitmapData a (screen, juce::Image::BitmapData::readOnly), b (whole, juce::Image::BitmapData::readOnly);
            int differing = 0;
            juce::String first;

            for (int y = 0; y < screen.getHeight(); ++y)
                for (int x = 0; x < screen.getWidth(); ++x)
                    if (a.getPixelColour (x, y) != b.getPixelColour (x, y) && differing++ == 0)
                        first << "first at " << x << ", " << y << ": " << a.getPixelColour (x, y).toDisplayString (true) << " against " << b.getPixelColour (x, y).toDisplayString (true);

            ASSERT_EQ (differing, 0) << "step " << step << ", " << first;
        }

        p.getStoryboard().setStoryPlaying (false);
        // Clearing the story lets the next layout start without steps.
        p.getStoryboard().clearStoryboard();
    }

    p.releaseResources();
}
