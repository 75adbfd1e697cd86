/*
 * Drives the main content's timer by hand on a real editor whose timer is stopped, with TIME and
 * RATE starting in free mode. It checks what each tick reads from the processor and shows:
 * read-out text and dimming, ghosted states, the key read-out, view changes made outside the
 * editor and gain-reduction decay. It also covers the scope feed, lane uploads to the engines,
 * synced TIME and RATE, and that an idle tick repaints nothing. Every check follows a fixed count
 * of ticks, because some values only settle after a second tick.
 */
#include "ContentTestSupport.h"
#include "support/CanvasAccess.h"

#include "editor/ContentRules.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

using namespace vesk::test;
using namespace vesk;
using vesk::test::ProcessorAccess;

namespace
{
struct MainContentTimer : FreeModeContent
{
    // Calls timerCallback directly n times; with the real timer stopped, only these ticks run.
    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            c.timerCallback();
    }

    // The default converted from the normalised 0..1 range to the parameter's own units.
    float defaultPlain (const char* id)
    {
        auto* param = p.getParameterTree().getParameter (id);
        return param->convertFrom0to1 (param->getDefaultValue());
    }
};
} // namespace

TEST_F (MainContentTimer, ReadOutsAndDefaultDimming)
{
    setView (false);

    struct Row
    {
        KnobId knob;
        const char* id;
        // Whether the read-out dims to 0.45 alpha while the parameter sits at its default.
        bool dimsAtDefault;
    };
    const Row rows[] = {
        { KnobId::mix, "mix", false },
        { KnobId::feedback, "feedback", false },
        { KnobId::time, "time", false },
        { KnobId::rate, "lfoRate", false },
        { KnobId::tilt, "tilt", true },
        { KnobId::lowCut, "locut", true },
        { KnobId::spread, "spread", true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto& knob = c.knob (row.knob);
        auto* param = p.getParameterTree().getParameter (row.id);

        // (TIME and RATE read their slider, which the timer updates after the read-outs: two ticks.)
        param->setValueNotifyingHost (param->getDefaultValue());
        ticks (2);
        EXPECT_EQ (knob.valueLabel.getText(), param->getCurrentValueAsText());
        EXPECT_NEAR (knob.valueLabel.getAlpha(), row.dimsAtDefault ? 0.45f : 1.0f, 0.005f);

        // Picks a normalised value in the other half from the default, so the value surely changes
        // and the read-out must return to full alpha.
        param->setValueNotifyingHost (param->getDefaultValue() > 0.5f ? 0.1f : 0.9f);
        ticks (2);
        EXPECT_EQ (knob.valueLabel.getText(), param->getCurrentValueAsText());
        EXPECT_FLOAT_EQ (knob.valueLabel.getAlpha(), 1.0f);
    }

    // In the advanced view a non-hero knob shows its caption at rest; the heroes show both.
    EXPECT_TRUE (c.knob (KnobId::lowCut).caption.isVisible());
    EXPECT_FALSE (c.knob (KnobId::lowCut).valueLabel.isVisible());
    EXPECT_TRUE (c.knob (KnobId::mix).caption.isVisible());
    EXPECT_TRUE (c.knob (KnobId::mix).valueLabel.isVisible());
}

TEST_F (MainContentTimer, FeedbackAndReachTakeOneAlphaPerState)
{
    setView (false);
    // Freeze on and key lock at 0 should ghost FEEDBACK, REACH and the glide arc at 0.65 alpha.
    setPlain (p, "freeze", 1.0f);
    setPlain (p, "keylock", 0.0f);
    ticks (3);

    EXPECT_NEAR (c.knob (KnobId::feedback).valueLabel.getAlpha(), 0.65f, 0.005f);
    EXPECT_NEAR (c.knob (KnobId::feedback).caption.getAlpha(), 0.65f, 0.005f);
    EXPECT_TRUE ((bool) c.knob (KnobId::feedback).slider.getProperties()["knobGhost"]);
    EXPECT_NEAR (c.knob (KnobId::reach).valueLabel.getAlpha(), 0.65f, 0.005f);
    EXPECT_TRUE ((bool) c.knob (KnobId::reach).slider.getProperties()["knobGhost"]);
    EXPECT_NEAR (c.glideArc.getAlpha(), 0.65f, 0.005f);

    // Another tick in the same state repaints neither knob's read-out.
    auto* fb = new RepaintRecorder();
    auto* reach = new RepaintRecorder();
    // The label takes ownership of the recorder, and resetting to nullptr below deletes it.
    c.knob (KnobId::feedback).valueLabel.setCachedComponentImage (fb);
    c.knob (KnobId::reach).valueLabel.setCachedComponentImage (reach);
    fb->areas.clear(); // installing one repaints
    reach->areas.clear();
    // Two more ticks in an unchanged state must repaint neither read-out.
    ticks (2);
    EXPECT_TRUE (fb->areas.empty());
    EXPECT_TRUE (reach->areas.empty());
    c.knob (KnobId::feedback).valueLabel.setCachedComponentImage (nullptr);
    c.knob (KnobId::reach).valueLabel.setCachedComponentImage (nullptr);

    // Leaving the ghost states restores full alpha and clears the knobGhost property.
    setPlain (p, "freeze", 0.0f);
    setPlain (p, "keylock", 0.5f);
    ticks (1);
    EXPECT_FLOAT_EQ (c.knob (KnobId::feedback).valueLabel.getAlpha(), 1.0f);
    EXPECT_FALSE ((bool) c.knob (KnobId::feedback).slider.getProperties()["knobGhost"]);
    EXPECT_FLOAT_EQ (c.glideArc.getAlpha(), 1.0f);
}

TEST_F (MainContentTimer, KeyReadout)
{
    setView (false);
    auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));

    setPlain (p, "keyAuto", 1.0f);
    setPlain (p, "keyMidi", 0.0f);
    // Key 9 at confidence 0.7 gives the automatic read-out A min, High.
    ProcessorAccess::midiKey (p).detectedKey = 9;
    ProcessorAccess::midiKey (p).keyConfidence = 0.7f;
    ticks (1);
    EXPECT_EQ (c.keyReadout.getText(), "A min" + dot + "High");
    EXPECT_TRUE (c.keyReadout.isVisible());

    // MIDI without a note received yet keeps the detected read-out.
    setPlain (p, "keyMidi", 1.0f);
    ticks (1);
    EXPECT_EQ (c.keyReadout.getText(), "A min" + dot + "High");

    setPlain (p, "keyAuto", 0.0f);
    setPlain (p, "keyMidi", 0.0f);
    ticks (1);
    // With neither source the text is empty and the read-out hides.
    EXPECT_EQ (c.keyReadout.getText(), "");
    EXPECT_FALSE (c.keyReadout.isVisible());

    setPlain (p, "keyAuto", 1.0f);
    setView (true);
    ticks (1);
    // The simple view hides the read-out even with automatic key on.
    EXPECT_FALSE (c.keyReadout.isVisible());
}

TEST_F (MainContentTimer, ViewFollowsAnExternalStateChange)
{
    setView (true);
    ticks (1);
    EXPECT_TRUE (c.simpleView);

    // Set through the processor's services, not the content; the next tick follows it and resizes
    // the canvas.
    p.parameterServices().setUiView (0);
    ticks (1);
    EXPECT_FALSE (c.simpleView);
    EXPECT_EQ (c.canvas.getWidth(), 796);

    ticks (1); // the same value changes nothing
    EXPECT_FALSE (c.simpleView);

    p.parameterServices().setUiView (1);
    ticks (1);
    EXPECT_TRUE (c.simpleView);
    EXPECT_EQ (c.canvas.getWidth(), 1020);
}

TEST_F (MainContentTimer, GainReductionDecay)
{
    setView (false);
    setPlain (p, "clipmode", 1.0f);
    // A limiter gain of 0.5 shows about 6.02 dB after the first tick.
    ProcessorAccess::outputStage (p).meters.limiterGain = 0.5f;
    ticks (1);
    EXPECT_NEAR (c.grDisplayDb, 6.0206f, 1.0e-3f);
    EXPECT_NEAR (c.grHoldDb, 6.0206f, 1.0e-3f);

    ProcessorAccess::outputStage (p).meters.limiterGain = 1.0f;
    ticks (2);
    // Two ticks at gain 1: the display falls 2×0.9 dB and the hold 2×0.12 dB.
    EXPECT_NEAR (c.grDisplayDb, 6.0206f - 1.8f, 1.0e-3f);
    EXPECT_NEAR (c.grHoldDb, 6.0206f - 0.24f, 1.0e-3f);

    // clipmode 0 zeroes both meters at once and the label reads CLIP; 1 brings back LIMIT.
    setPlain (p, "clipmode", 0.0f);
    ticks (1);
    EXPECT_EQ (c.grDisplayDb, 0.0f);
    EXPECT_EQ (c.grHoldDb, 0.0f);
    EXPECT_EQ (c.clipLabel.getText(), "CLIP");
    setPlain (p, "clipmode", 1.0f);
    ticks (1);
    EXPECT_EQ (c.clipLabel.getText(), "LIMIT");
}

TEST_F (MainContentTimer, ScopeFeed)
{
    // Left sample i holds i/4096, so each copied value names its index; right is constant.
    for (int i = 0; i < 2048; ++i)
    {
        ProcessorAccess::outputStage (p).meters.scopeLeft[(size_t) i] = (float) i / 4096.0f;
        ProcessorAccess::outputStage (p).meters.scopeRight[(size_t) i] = -0.25f;
    }
    // Write index 10 puts the newest sample at 9, and the window starts 511 earlier, wrapping to
    // 1546.
    ProcessorAccess::outputStage (p).meters.scopeWriteIndex = 10;
    ProcessorAccess::outputStage (p).meters.correlation = 0.0f;

    // Nothing is copied while the scope is off and the stereo image is not shown.
    vesk::test::CanvasAccess::scopeOn (c.canvas) = false;
    vesk::test::CanvasAccess::view (c.canvas) = 0;
    ticks (1);
    EXPECT_EQ (c.canvas.getScopeFeed().count, 0);

    vesk::test::CanvasAccess::scopeOn (c.canvas) = true;
    // Read before the copy, to check one smoothing step toward the window's peak of 2047/4096.
    const auto level = c.canvas.getScopeFeed().level;
    ticks (1);
    EXPECT_EQ (c.canvas.getScopeFeed().count, 512);
    EXPECT_FLOAT_EQ (c.canvas.getScopeFeed().left[511], 9.0f / 4096.0f); // the newest sample
    EXPECT_FLOAT_EQ (c.canvas.getScopeFeed().left[0], 1546.0f / 4096.0f); // 511 before it
    EXPECT_FLOAT_EQ (c.canvas.getScopeFeed().right[100], -0.25f);
    // 0.75 is one quarter-step from 1 toward the meter's 0.
    EXPECT_FLOAT_EQ (c.canvas.getScopeFeed().correlation, 0.75f);
    const auto peak = 2047.0f / 4096.0f;
    EXPECT_FLOAT_EQ (c.canvas.getScopeFeed().level, level + (peak - level) * (peak > level ? 0.5f : 0.05f));
}

TEST_F (MainContentTimer, DirtyLanesReachTheEngines)
{
    // Pairs are made as they are needed: make all six, so the upload is seen to reach each.
    vesk::test::makeAllEnginePairs (p);
    int published = 0;
    auto count = [&]
    {
        published = 0;
        ProcessorAccess::arrangement (p).engines.forEach ([&] (auto& e)
                                              { published += e.binTableRing (vesk::BinTableRing::feedback).hasPublished() ? 1 : 0; });
        return published;
    };

    EXPECT_EQ (count(), 0);
    // Brushing the feedback lane must lead, after one tick, to every one of the six engines having
    // published a feedback bin table.
    p.laneDocument().getLaneModel().brushFeedbackLane (3, 0.2f, 1.0f);
    ticks (1);
    EXPECT_EQ (count(), 6);
}

TEST_F (MainContentTimer, TimeAndRateFollowTheirModes)
{
    setView (false);
    // Division 4 with sync on: the TIME slider carries the division, maximum 8, and shows 1/4
    // without click-to-type.
    setPlain (p, "division", 4.0f);
    setPlain (p, "sync", 1.0f);
    ticks (1);
    EXPECT_TRUE (c.timeSynced);
    EXPECT_EQ (c.knob (KnobId::time).slider.getMaximum(), 8.0);
    EXPECT_EQ (c.knob (KnobId::time).slider.getValue(), 4.0);
    EXPECT_EQ (c.knob (KnobId::time).valueLabel.getText(), "1/4");
    EXPECT_FALSE (c.knob (KnobId::time).valueLabel.isEditableOnSingleClick());
    // Double-click must return to the division's default, not TIME's.
    EXPECT_NEAR (c.knob (KnobId::time).slider.getDoubleClickReturnValue(), defaultPlain ("division"), 1.0e-6);

    // Back in free mode the slider carries milliseconds and the read-out can be typed into again.
    setPlain (p, "sync", 0.0f);
    setPlain (p, "time", 250.0f);
    ticks (1);
    EXPECT_FALSE (c.timeSynced);
    EXPECT_NEAR (c.knob (KnobId::time).slider.getValue(), 250.0, 0.1);
    EXPECT_EQ (c.knob (KnobId::time).valueLabel.getText(), "250 ms");
    EXPECT_TRUE (c.knob (KnobId::time).valueLabel.isEditableOnSingleClick());

    setPlain (p, "lfoDiv", 2.0f);
    // lfoDiv 2 with sync on reads 1/8 on RATE.
    setPlain (p, "lfoSync", 1.0f);
    ticks (1);
    EXPECT_TRUE (c.lfoSynced);
    EXPECT_EQ (c.knob (KnobId::rate).valueLabel.getText(), "1/8");
}

TEST_F (MainContentTimer, IdleTickRepaintsNothing)
{
    for (bool simple : { false, true })
    {
        SCOPED_TRACE (simple ? "simple" : "advanced");
        setView (simple);
        ticks (4); // the forced repaints after a view change run out

        auto* recorder = new RepaintRecorder();
        // Records repaints of the content and its children during one idle tick; any recorded area
        // fails with its rectangle.
        c.setCachedComponentImage (recorder);
        recorder->areas.clear(); // installing one repaints
        ticks (1);
        const auto areas = recorder->areas;
        c.setCachedComponentImage (nullptr);

        for (const auto& area : areas)
            ADD_FAILURE() << area.toString();
    }
}

TEST_F (MainContentTimer, ClosingDuringATimeDragEndsTheGesture)
{
    auto& content = f.content();
    content.simpleView = false;
    content.applyView();
    // Records gesture begins ('b') and ends ('e') per parameter.
    ParameterRecorder spy (p);

    // Leaves TIME pressed mid-drag, so its gesture is still open when the editor goes.
    pressAndDrag (content.knob (KnobId::time).slider, 30.0f);
    EXPECT_EQ (spy.count ("time", 'b'), 1);
    // Destroying the editor must end the open gesture exactly once, keeping begins and ends
    // paired.
    f.editor.reset();
    EXPECT_EQ (spy.count ("time", 'e'), 1);
    EXPECT_TRUE (spy.gesturesPaired());
}
