/*
 * Tests how the free-mode editor content binds its knobs, buttons, combo boxes, menus and arcs to
 * the plugin parameters. Table-driven tests pin each knob's parameter, accent group, hero flag,
 * bounds, tooltip and slider setup in both views, against hand-written rows and against
 * knobSpecsInSetUpOrder. Other tests drive the controls directly and use ParameterRecorder to
 * check that each edit opens and closes exactly one host gesture. setView picks the advanced or
 * simple layout before bounds are read. timerCallback is called wherever the content only picks up
 * a parameter change on its next tick, such as sync, envTarget or a hand-bound knob's value.
 */
#include "ContentTestSupport.h"
#include "support/CanvasAccess.h"

#include "editor/ContentKnobTable.h"
#include "editor/ContentRules.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vesk;
using namespace vesk::test;
using R = juce::Rectangle<int>;

namespace
{
// Reuses the FreeModeContent fixture unchanged, only under its own suite name.
struct MainContentBindings : FreeModeContent
{
};

// The two expected hint texts: the first is for knobs whose value read-out is visible, the second
// for knobs whose read-out is hidden.
const juce::String hint = knobTooltipHint;
const juce::String hintWithoutReadOut = knobTooltipHintWithoutReadOut;

// juce::Slider's getTooltip is not a const member, so the const knob's slider is cast to call it;
// the call only reads.
juce::String tooltipOf (const vesk::ui::KnobBlock& k)
{
    return const_cast<juce::Slider&> (k.slider).getTooltip();
}
} // namespace

// Pins every knob against a hand-written row in both views: parameter, accent group, hero flag,
// slider bounds, tooltip shape, slider style and rotary range, double-click default, caption
// height and whether the read-out can be typed into.
TEST_F (MainContentBindings, KnobTable)
{
    struct Row
    {
        KnobId knob;
        const char* caption;
        const char* param;
        int group;
        bool hero;
        // True where the tooltip is the knob's own text followed by the hint, false where it is
        // the hint and nothing else.
        bool ownTooltip;
        R advanced; // slider bounds; empty = never placed
        R simple;
    };
    // A default rectangle (0, 0, 0, 0), so a knob that is never placed is expected to keep empty
    // bounds.
    const R none;
    const Row rows[] = {
        { KnobId::mix, "MIX", "mix", 0, true, false, { 11, 221, 100, 100 }, { 62, 578, 84, 84 } },
        { KnobId::feedback, "FEEDBACK", "feedback", 1, true, true, { 969, 221, 100, 100 }, { 934, 578, 84, 84 } },
        { KnobId::time, "TIME", "time", 0, false, true, { 39, 520, 62, 62 }, { 248, 588, 64, 64 } },
        { KnobId::tilt, "TILT", "tilt", 1, false, true, { 156, 520, 62, 62 }, { 156, 520, 62, 62 } },
        { KnobId::curve, "CURVE", "curve", 1, false, true, { 273, 520, 62, 62 }, { 273, 520, 62, 62 } },
        { KnobId::spread, "SPREAD", "spread", 2, false, false, { 273, 615, 62, 62 }, { 456, 588, 64, 64 } },
        { KnobId::width, "WIDTH", "width", 2, false, false, { 390, 615, 62, 62 }, { 560, 588, 64, 64 } },
        { KnobId::duck, "DUCK", "duck", 0, false, false, { 858, 520, 62, 62 }, { 858, 520, 62, 62 } },
        { KnobId::sweep, "SWEEP", "motion", 5, false, true, { 507, 615, 62, 62 }, { 768, 588, 64, 64 } },
        { KnobId::keyLock, "KEY LOCK", "keylock", 4, false, false, { 39, 615, 62, 62 }, { 39, 615, 62, 62 } },
        { KnobId::shimmer, "AMOUNT", "shimmer", 3, false, false, { 975, 520, 62, 62 }, { 664, 588, 64, 64 } },
        { KnobId::drive, "DRIVE", "drive", 0, false, false, { 624, 520, 62, 62 }, { 624, 520, 62, 62 } },
        { KnobId::diffuse, "DIFFUSE", "diffuse", 1, false, false, { 741, 520, 62, 62 }, { 741, 520, 62, 62 } },
        { KnobId::morph, "MORPH", "morph", 0, false, true, none, none },
        { KnobId::lrDepth, "L/R DEPTH", "lrAmt", 2, false, true, none, none },
        { KnobId::lowCut, "LOW CUT", "locut", 6, false, false, { 390, 520, 62, 62 }, { 390, 520, 62, 62 } },
        { KnobId::highCut, "HIGH CUT", "hicut", 6, false, false, { 507, 520, 62, 62 }, { 352, 588, 64, 64 } },
        { KnobId::trim, "TRIM", "output", 6, false, false, { 975, 615, 62, 62 }, { 975, 615, 62, 62 } },
        { KnobId::offset, "OFFSET", "dlyShift", 0, false, false, none, none },
        { KnobId::panDepth, "PAN DEPTH", "panDepth", 2, false, true, none, none },
        { KnobId::lvlDepth, "LVL DEPTH", "lvlAmt", 6, false, true, none, none },
        { KnobId::lfoDepth, "LFO DEPTH", "mod_lfo1_dly", 5, false, true, { 624, 615, 62, 62 }, { 624, 615, 62, 62 } },
        { KnobId::rate, "RATE", "lfoRate", 5, false, true, { 741, 615, 62, 62 }, { 741, 615, 62, 62 } },
        { KnobId::reach, "REACH", "keyreach", 4, false, true, { 156, 615, 62, 62 }, { 156, 615, 62, 62 } },
        { KnobId::envDepth, "ENV DEPTH", "mod_env_dly", 5, false, true, { 858, 615, 62, 62 }, { 858, 615, 62, 62 } },
        { KnobId::fbDepth, "FB DEPTH", "fbAmt", 0, false, true, none, none },
        { KnobId::shimDepth, "SHIM DEPTH", "shimAmt", 3, false, true, none, none },
        { KnobId::modDepth, "MOD DEPTH", "modAmt", 5, false, true, none, none },
    };

    // The knob list holds the 28 knobs in their set-up order.
    const char* listOrder[] = { "MIX", "FEEDBACK", "TIME", "TILT", "CURVE", "SPREAD", "WIDTH", "DUCK", "SWEEP", "KEY LOCK", "AMOUNT", "DRIVE", "DIFFUSE", "MORPH", "L/R DEPTH", "LOW CUT", "HIGH CUT", "TRIM", "OFFSET", "PAN DEPTH", "LVL DEPTH", "LFO DEPTH", "RATE", "REACH", "ENV DEPTH", "FB DEPTH", "SHIM DEPTH", "MOD DEPTH" };
    setView (false);
    // ASSERT rather than EXPECT: with fewer than 28 entries, the loop below would index past the
    // end of the list.
    ASSERT_EQ (c.knobList.size(), 28u);
    for (size_t i = 0; i < 28; ++i)
        EXPECT_EQ (c.knobList[i]->caption.getText(), listOrder[i]) << i;

    // Each view places knobs differently, e.g. MIX sits at (11, 221, 100, 100) in advanced and at
    // (62, 578, 84, 84) in simple, so every row is checked twice.
    for (bool simple : { false, true })
    {
        setView (simple);

        for (const auto& row : rows)
        {
            const auto& k = c.knob (row.knob);
            SCOPED_TRACE (juce::String (row.caption) + (simple ? " simple" : " advanced"));
            EXPECT_EQ (knobParameterId (k), row.param);
            EXPECT_EQ (k.accentGroup, row.group);
            EXPECT_EQ ((bool) k.slider.getProperties()["hero"], row.hero);
            EXPECT_EQ (k.slider.getBounds(), simple ? row.simple : row.advanced);

            // The hint offers typing only where the knob's read-out is shown.
            const auto tip = tooltipOf (k);
            // The expected hint follows the read-out's visibility, so the same knob can expect a
            // different hint in each view.
            const auto& knobHint = k.valueLabel.isVisible() ? hint : hintWithoutReadOut;
            // MORPH has its own text; the check is that it opens with "MORPH - blends" and never
            // carries the hint for a hidden read-out.
            if (knobParameterId (k) == "morph")
            {
                EXPECT_TRUE (tip.startsWith ("MORPH - blends") && ! tip.contains (hintWithoutReadOut)) << tip;
            }
            else if (row.ownTooltip)
            {
                // The tooltip must end with a newline and the hint, and be more than 10 characters
                // longer than the hint, which proves some text of the knob's own comes before it.
                EXPECT_TRUE (tip.endsWith ("\n" + knobHint) && tip.length() > knobHint.length() + 10) << tip;
            }
            else
            {
                EXPECT_EQ (tip, knobHint);
            }

            if (knobParameterId (k) == "morph")
            {
                // MORPH is a horizontal crossfader from 0 to 1 in steps of 0.001, so the rotary
                // checks below do not apply and the loop moves on.
                EXPECT_EQ (k.slider.getSliderStyle(), juce::Slider::LinearHorizontal);
                EXPECT_TRUE ((bool) k.slider.getProperties()["crossfader"]);
                EXPECT_EQ (k.slider.getMinimum(), 0.0);
                EXPECT_EQ (k.slider.getMaximum(), 1.0);
                EXPECT_DOUBLE_EQ (k.slider.getInterval(), 0.001);
                continue;
            }

            EXPECT_EQ (k.slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
            const auto rotary = k.slider.getRotaryParameters();
            // The rotary arc runs from 1.25 pi to 2.75 pi, a sweep of 1.5 pi (270 degrees), and
            // stops at both ends instead of wrapping.
            EXPECT_FLOAT_EQ (rotary.startAngleRadians, juce::MathConstants<float>::pi * 1.25f);
            EXPECT_FLOAT_EQ (rotary.endAngleRadians, juce::MathConstants<float>::pi * 2.75f);
            EXPECT_TRUE (rotary.stopAtEnd);
            EXPECT_EQ (k.slider.getMouseDragSensitivity(), 100);
            EXPECT_EQ (k.slider.getTextBoxPosition(), juce::Slider::NoTextBox);

            // Double-click (and Alt-click) returns to the parameter's default in its own units.
            auto* param = p.getParameterTree().getParameter (knobParameterId (k));
            ASSERT_NE (param, nullptr);
            EXPECT_TRUE (k.slider.isDoubleClickReturnEnabled());
            if (knobParameterId (k) != "tilt" && knobParameterId (k) != "curve") // these follow the Delay lane
            {
                // The return value is in plain units, so the normalised default is converted
                // first; e.g. a default of 0.5 on a 0 to 1 range returns to 0.5.
                EXPECT_NEAR (k.slider.getDoubleClickReturnValue(), param->convertFrom0to1 (param->getDefaultValue()), 1.0e-3);
            }

            // Hero knobs get a 14-pixel caption and all others get 11 pixels.
            EXPECT_EQ (k.caption.getFont().getHeight(), row.hero ? 14.0f : 11.0f);
            // Only TIME and RATE may have read-outs that cannot be typed into on a single click,
            // since their units change with the sync mode.
            EXPECT_TRUE (k.valueLabel.isEditableOnSingleClick() || knobParameterId (k) == "time" || knobParameterId (k) == "lfoRate");
        }
    }
}

// Cross-checks the live knobs against knobSpecsInSetUpOrder rather than a copy, so a change to the
// spec table must show up in the built controls.
TEST_F (MainContentBindings, EveryRowOfTheKnobTableIsSetUpAsItSays)
{
    const auto& specs = knobSpecsInSetUpOrder();

    for (bool simple : { false, true })
    {
        setView (simple);
        // ASSERT because specs and knobList are indexed together below.
        ASSERT_EQ (c.knobList.size(), specs.size());

        for (size_t i = 0; i < specs.size(); ++i)
        {
            const auto& spec = specs[i];
            const auto& k = c.knob (spec.id);
            SCOPED_TRACE (juce::String (spec.caption) + (simple ? " simple" : " advanced"));

            // Compares addresses: the i-th list entry must be the very knob the i-th spec names.
            EXPECT_EQ (c.knobList[i], &k); // set up in the table's order
            EXPECT_EQ (k.slider.getParentComponent(), &c);
            EXPECT_EQ (k.caption.getParentComponent(), &c);
            EXPECT_EQ (k.valueLabel.getParentComponent(), &c);
            EXPECT_EQ (k.caption.getText(), juce::String (knobCaption (spec.id, simple)));
            EXPECT_EQ (knobParameterId (k), idText (spec.paramId)); // ENV DEPTH's at the default target
            EXPECT_EQ (k.accentGroup, spec.accentGroup);
            EXPECT_EQ ((bool) k.slider.getProperties()["hero"], spec.isHero());
            EXPECT_EQ (k.followsMode, knobFollowsMode (spec.id));
            // An attachment exists exactly when the spec asks for KnobBinding::attachment, and
            // none exists otherwise.
            EXPECT_EQ (k.attachment != nullptr, spec.binding == KnobBinding::attachment);
            EXPECT_EQ (k.slider.isVisible(), spec.isShownIn (simple));

            if (spec.ownTooltip != nullptr)
            {
                EXPECT_TRUE (tooltipOf (k).startsWith (spec.ownTooltip)) << tooltipOf (k);
            }
        }
    }
}

// Checks every other control in both views: its parent, one look-and-feel property, the start of
// its tooltip and its bounds. It then checks a few fixed texts, segment labels, child order and
// arc flags.
TEST_F (MainContentBindings, ControlsTextsPropertiesAndBounds)
{
    struct Row
    {
        juce::Component* control;
        const char* name;
        const char* property; // one property the look and feel reads, or null
        const char* tooltipStart; // or null
        std::optional<R> advanced, simple; // nullopt: that view leaves the bounds alone
    };
    // An empty optional, so a row with `any` skips the bounds check in that view; an explicit R()
    // instead expects empty bounds.
    const std::optional<R> any;
    const Row rows[] = {
        { &c.freezeButton, "freeze", "sw", nullptr, R (33, 72, 56, 26), R (902, 542, 56, 22) },
        { &c.clipButton, "clip", "sw", nullptr, R (991, 72, 56, 26), any },
        { &c.panicButton, "panic", "danger", nullptr, R (993, 170, 52, 22), R (968, 542, 82, 22) },
        { &c.powerButton, "power", "ghost", "POWER - click", R (20, 12, 138, 32), R (20, 12, 138, 32) },
        { &c.engineButton, "engine", "ghost", "ENGINE\n", R (163, 15, 25, 26), R (163, 15, 25, 26) },
        { &c.skinButton, "skin", "ghost", nullptr, R (1021, 11, 39, 34), R (1021, 11, 39, 34) },
        { &c.viewButton, "view", "pill", nullptr, R (925, 15, 88, 26), R (925, 15, 88, 26) },
        { &c.autoShapeButton, "autoShape", "pill", nullptr, any, R (30, 542, 120, 22) },
        { &c.stopLoopButton, "stopLoop", "toolChip", "A Gesture-Storyboard", any, R (480, 542, 120, 22) },
        { &c.undoButton, "undo", "toolChip", "Undo the last edit", R (782, 17, 32, 22), R (782, 17, 32, 22) },
        { &c.redoButton, "redo", "toolChip", "Redo the undone", R (818, 17, 32, 22), R (818, 17, 32, 22) },
        { &c.helpButton, "help", "toolChip", "Help overlay", R (756, 17, 22, 22), R (756, 17, 22, 22) },
        { &c.compareButton, "compare", "toolChip", "COMPARE - audition", R (340, 17, 42, 22), R (340, 17, 42, 22) },
        { &c.copyCompareButton, "copyCompare", "toolChip", "Copy the ACTIVE", R (302, 17, 32, 22), R (302, 17, 32, 22) },
        { &c.presetPrevButton, "presetPrev", "stepper", nullptr, R (390, 13, 32, 30), R (390, 13, 32, 30) },
        { &c.presetNextButton, "presetNext", "stepper", nullptr, R (658, 13, 32, 30), R (658, 13, 32, 30) },
        { &c.presetNameButton, "presetName", "combolike", nullptr, R (426, 13, 228, 30), R (426, 13, 228, 30) },
        { &c.timeModeButton, "timeMode", "ghost", "TIME mode", R (86, 514, 20, 20), R (299, 577, 24, 24) },
        { &c.rateModeButton, "rateMode", "ghost", "RATE mode", R (788, 609, 20, 20), any },
        { &c.lfoShapeButton, "lfoShape", "ghost", "LFO shape", R (671, 609, 20, 20), any },
        { &c.envDestButton, "envDest", "ghost", "ENV destination", R (905, 609, 20, 20), any },
        { &c.sectionButtons[2], "keySettings", "ghost", "KEY settings", R (106, 610, 18, 18), any },
        { &c.mixLockButton, "mixLock", nullptr, "Mix lock:", R (50, 170, 22, 22), R (131, 577, 16, 16) },
        { &c.storyButton, "story", "menu", "Storyboard:", R(), R() },
        { &c.stereoCharButton, "stereoChar", "menu", "Stereo character", R(), R() },
        { &c.resetLaneButton, "reset", "action", "RESET the active", R(), R() },
        { &c.setBButton, "setB", "action", "SET B - snapshots", R(), R() },
        { &c.syncSwitch, "sync", "seg", nullptr, R(), R() },
        { &c.lfoSyncSwitch, "lfoSync", "seg", nullptr, R(), R() },
        { &c.keySourceSwitch, "keySource", "seg", "Key source", R(), R() },
        { &c.shimIntervalField, "shimInterval", nullptr, "Shimmer interval", any, any },
        { &c.throwBar, "throw", nullptr, "Auto-Throw", R (16, 476, 196, 20), any },
        { &c.tailBar, "tail", nullptr, "Play the Tail", R (284, 476, 196, 20), any },
        { &c.materialBar, "material", nullptr, "Material:", R (552, 476, 196, 20), any },
        { &c.freezePads, "pads", nullptr, "FREEZE-CHORDS\n", R (820, 476, 244, 20), any },
        { &c.glideArc, "glide", nullptr, "Key Glide", R (22, 592, 96, 98), any },
        { &c.formantArc, "formant", nullptr, "Formant - keeps", R (958, 497, 96, 98), any },
        { &c.swirlArc, "swirl", nullptr, "Swirl - how much", R (724, 497, 96, 98), any },
        { &c.wetArc, "wet", nullptr, "Wet Level - the DELAY", R (958, 592, 96, 98), any },
        { &c.mixWetArc, "mixWet", nullptr, "Wet Level - the DELAY", any, R (48, 558, 112, 118) },
        { &c.freezeLabel, "freezeLabel", nullptr, nullptr, R (8, 52, 106, 15), R (846, 545, 52, 16) },
        { &c.clipLabel, "clipLabel", nullptr, nullptr, R (966, 52, 106, 15), any },
        { &c.keyReadout, "keyReadout", nullptr, nullptr, R (58, 602, 180, 12), any },
        { &c.divisionBox, "divisionBox", nullptr, "Note division", R(), R() },
        { &c.envTargetBox, "envTargetBox", nullptr, "ENV routing", R(), R() },
    };

    for (bool simple : { false, true })
    {
        setView (simple);

        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (row.name) + (simple ? " simple" : " advanced"));
            // Every control must be a direct child of the content, not nested in another
            // component.
            EXPECT_EQ (row.control->getParentComponent(), &c);

            if (row.property != nullptr)
            {
                EXPECT_TRUE (row.control->getProperties().contains (row.property));
            }

            if (row.tooltipStart != nullptr)
            {
                // juce::Component itself has no tooltip, so the control is cast to TooltipClient.
                // The ASSERT ends the whole test, not just this row, if the cast fails.
                auto* client = dynamic_cast<juce::TooltipClient*> (row.control);
                ASSERT_NE (client, nullptr);
                EXPECT_TRUE (client->getTooltip().startsWith (row.tooltipStart)) << client->getTooltip();
            }

            // The optional tests true only when set, so `any` rows skip; `expected` refers to the
            // row's member, so no copy is made.
            if (const auto& expected = simple ? row.simple : row.advanced)
            {
                EXPECT_EQ (row.control->getBounds(), *expected);
            }
        }
    }

    // The interval field sits in the SHIMMER title line after the title and runs to 1064.
    setView (false);
    const auto field = c.shimIntervalField.getBounds();
    EXPECT_EQ (field.getY(), 510);
    EXPECT_EQ (field.getHeight(), 14);
    EXPECT_EQ (field.getRight(), 1064);
    // The left edge must lie strictly between 995 (947 + 18 + 30) and 1032 (1052 - 20).
    EXPECT_GT (field.getX(), 947 + 18 + 30);
    EXPECT_LT (field.getX(), 1052 - 20);

    EXPECT_EQ (c.freezeLabel.getText(), "FREEZE");
    EXPECT_EQ (c.panicButton.getButtonText(), "PANIC");
    EXPECT_EQ (c.undoButton.getButtonText(), "UNDO");
    EXPECT_EQ (c.helpButton.getButtonText(), "?");
    EXPECT_EQ (c.copyCompareButton.getButtonText(), compareCopyText (0));
    EXPECT_EQ (c.compareButton.getProperties()["segLabels"].toString(), "1|2");
    EXPECT_EQ (c.syncSwitch.getProperties()["segLabels"].toString(), "MS|SYNC");
    EXPECT_EQ ((int) c.keySourceSwitch.getProperties()["seg"], 3);
    EXPECT_EQ (c.keySourceSwitch.getProperties()["segLabels"].toString(), "MAN|AUTO|MIDI");
    EXPECT_EQ (c.lfoSyncSwitch.getProperties()["segLabels"].toString(), "FREE|SYNC");
    EXPECT_TRUE (c.stopLoopButton.getButtonText().endsWith (" STOP LOOP"));
    EXPECT_EQ (c.presetPrevButton.getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xb9")));
    // These buttons are built but never added as children; of the section buttons, only index 2
    // (KEY settings) is shown.
    EXPECT_EQ (c.midiKeyButton.getParentComponent(), nullptr);
    for (int i : { 0, 1, 3, 4 })
        EXPECT_EQ (c.sectionButtons[i].getParentComponent(), nullptr);

    // The KEY button lies in front of the GLIDE arc; the arc labels ignore the mouse.
    EXPECT_GT (c.getIndexOfChildComponent (&c.sectionButtons[2]), c.getIndexOfChildComponent (&c.glideArc));
    // Both flags start true so the check can only pass when the label reports that it takes no
    // clicks.
    bool selfClicks = true, childClicks = true;
    c.glideArcLabel.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_EQ (c.glideArcLabel.getText(), "GLIDE");
    EXPECT_EQ (c.mixWetArcLabel.getJustificationType(), juce::Justification::centredRight);
    EXPECT_TRUE (c.formantArc.bipolar);
    EXPECT_TRUE (c.mixWetArc.mirrored);
    EXPECT_FALSE (c.swirlArc.bipolar);
}

// Checks the fixed item lists of the combo boxes: count, texts, ids and a transparent background.
TEST_F (MainContentBindings, ComboBoxItems)
{
    const juce::StringArray divisions { "1/16", "1/8T", "1/8", "1/8.", "1/4", "1/4.", "1/2", "1/2.", "1/1" };
    for (auto* box : { &c.divisionBox, &c.lfoDivBox })
    {
        ASSERT_EQ (box->getNumItems(), 9);
        for (int i = 0; i < 9; ++i)
        {
            EXPECT_EQ (box->getItemText (i), divisions[i]);
            // Item ids run from 1 to 9, one above the index, because JUCE reserves id 0 for no
            // selection.
            EXPECT_EQ (box->getItemId (i), i + 1);
        }
    }
    EXPECT_EQ (c.keyRootBox.getNumItems(), 12);
    EXPECT_EQ (c.scaleBox.getNumItems(), 15);
    EXPECT_EQ (c.scaleBox.getItemText (14), "Chromatic");
    EXPECT_EQ (c.lfoShapeBox.getItemText (3), "S&H");
    EXPECT_EQ (c.envTargetBox.getItemText (1), juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92"
                                                                                      "FB")));
    EXPECT_EQ (c.stereoModeBox.getItemText (2), "Allpass");
    EXPECT_EQ (c.stereoMorphBox.getItemText (3), "Full");
    // A fully transparent background.
    EXPECT_EQ (c.divisionBox.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0x00000000));
}

// Checks that each bound control writes its parameter and follows it, in both directions.
TEST_F (MainContentBindings, AttachmentsWorkBothWays)
{
    // Parameter -> control happens at once on the message thread; control -> parameter too.
    for (auto* knob : c.knobList)
    {
        // Hand-bound knobs have no attachment and are covered by the drag and typing tests
        // instead.
        if (knob->attachment == nullptr)
            continue;

        SCOPED_TRACE (knobParameterId (*knob));
        auto* param = p.getParameterTree().getParameter (knobParameterId (*knob));
        // setValueNotifyingHost takes a normalised value, while the slider holds plain units,
        // hence the conversion before comparing.
        param->setValueNotifyingHost (0.3f);
        EXPECT_NEAR (knob->slider.getValue(), param->convertFrom0to1 (param->getValue()), 1.0e-4);

        const auto target = param->convertFrom0to1 (0.7f);
        knob->slider.setValue (target, juce::sendNotificationSync);
        // The slider's target is snapped to the parameter's legal values before comparing, so a
        // stepped range that rounds 0.7's plain value still matches.
        EXPECT_NEAR (param->getValue(), param->convertTo0to1 (param->getNormalisableRange().snapToLegalValue (target)), 1.0e-4);
    }

    struct ButtonRow
    {
        juce::Button* button;
        const char* id;
    };
    // The button and parameter names need not match, e.g. the clip button drives "limit" and the
    // power button drives "bypass".
    for (auto row : { ButtonRow { &c.freezeButton, "freeze" }, { &c.clipButton, "limit" }, { &c.powerButton, "bypass" }, { &c.syncSwitch, "sync" }, { &c.lfoSyncSwitch, "lfoSync" } })
    {
        SCOPED_TRACE (row.id);
        setPlain (p, row.id, 1.0f);
        EXPECT_TRUE (row.button->getToggleState());
        row.button->setToggleState (false, juce::sendNotificationSync);
        EXPECT_EQ (plainValue (p, row.id), 0.0f);
    }

    struct ComboRow
    {
        juce::ComboBox* box;
        const char* id;
    };
    // A choice's plain value is its item index, so plain 2 selects index 2 and choosing index 3
    // writes plain 3.
    for (auto row : { ComboRow { &c.divisionBox, "division" }, { &c.keyRootBox, "keyRoot" }, { &c.scaleBox, "scale" }, { &c.lfoShapeBox, "lfoShape" }, { &c.lfoDivBox, "lfoDiv" }, { &c.envTargetBox, "envTarget" }, { &c.stereoModeBox, "stereomode" }, { &c.stereoMorphBox, "stereomorph" } })
    {
        SCOPED_TRACE (row.id);
        setPlain (p, row.id, 2.0f);
        EXPECT_EQ (row.box->getSelectedItemIndex(), 2);
        row.box->setSelectedItemIndex (3, juce::sendNotificationSync);
        EXPECT_EQ (plainValue (p, row.id), 3.0f);
    }
}

// Checks that a mouse drag brackets its writes with exactly one begin and one end. The recorder's
// 'b', 'e' and 'v' tallies count begins, ends and value writes.
TEST_F (MainContentBindings, DragsOpenAndCloseOneGesture)
{
    setView (false);
    ParameterRecorder spy (p);

    pressAndDrag (c.knob (KnobId::lowCut).slider, 30.0f);
    // After the press and the drag, the gesture is open but not yet closed.
    EXPECT_EQ (spy.count ("locut", 'b'), 1);
    EXPECT_EQ (spy.count ("locut", 'e'), 0);
    EXPECT_GT (spy.count ("locut", 'v'), 0);
    release (c.knob (KnobId::lowCut).slider, 30.0f);
    EXPECT_EQ (spy.count ("locut", 'e'), 1);

    // TIME in free mode writes "time"; in sync mode "division".
    pressAndDrag (c.knob (KnobId::time).slider, 40.0f);
    EXPECT_TRUE (c.timeGesture.isOpen());
    release (c.knob (KnobId::time).slider, 40.0f);
    EXPECT_FALSE (c.timeGesture.isOpen());
    EXPECT_EQ (spy.count ("time", 'b'), 1);
    EXPECT_GT (spy.count ("time", 'v'), 0);

    // Sync is switched on from outside the content, and the timer tick applies it, so the TIME
    // knob's range becomes the nine division indices 0 to 8.
    setPlain (p, "sync", 1.0f);
    c.timerCallback();
    EXPECT_TRUE (c.timeSynced);
    EXPECT_EQ (c.knob (KnobId::time).slider.getMaximum(), 8.0);
    spy.clear();
    pressAndDrag (c.knob (KnobId::time).slider, 60.0f);
    release (c.knob (KnobId::time).slider, 60.0f);
    EXPECT_EQ (spy.begins(), juce::StringArray ({ "division" }));
    EXPECT_GT (spy.count ("division", 'v'), 0);
    EXPECT_EQ (spy.count ("time", 'v'), 0);

    // RATE the same way with "lfoRate".
    spy.clear();
    pressAndDrag (c.knob (KnobId::rate).slider, 30.0f);
    release (c.knob (KnobId::rate).slider, 30.0f);
    EXPECT_EQ (spy.begins(), juce::StringArray ({ "lfoRate" }));

    // MORPH writes the canvas lane's morph parameter, and nothing in views 9 and 10.
    spy.clear();
    // The canvas view is set directly through the test accessor, so MORPH writes the lane that
    // view shows.
    vesk::test::CanvasAccess::view (c.canvas) = 2;
    // The drag callbacks are called by hand, so these calls alone must open and close MORPH's
    // gesture.
    c.knob (KnobId::morph).slider.onDragStart();
    c.knob (KnobId::morph).slider.setValue (0.4, juce::sendNotificationSync);
    c.knob (KnobId::morph).slider.onDragEnd();
    EXPECT_EQ (spy.begins(), juce::StringArray ({ idText (laneParameterId (c.canvas.shownLane())) }));
    EXPECT_GT (spy.count (laneParameterId (c.canvas.shownLane()), 'v'), 0);
    spy.clear();
    vesk::test::CanvasAccess::view (c.canvas) = 9;
    c.knob (KnobId::morph).slider.onDragStart();
    c.knob (KnobId::morph).slider.setValue (0.9, juce::sendNotificationSync);
    c.knob (KnobId::morph).slider.onDragEnd();
    EXPECT_TRUE (spy.events.empty());

    // Over the whole test, every begin must have had a matching end.
    EXPECT_TRUE (spy.gesturesPaired());
}

// Checks that when sync flips while TIME is held, further dragging writes neither time nor
// division, and the release still closes the "time" gesture opened at the press.
TEST_F (MainContentBindings, ModeChangeDuringADragWritesNothingAndStillEndsTheGesture)
{
    setView (false);
    ParameterRecorder spy (p);
    // Saved to prove below that the drag in the new mode never reached "division".
    const auto division = plainValue (p, "division");

    pressAndDrag (c.knob (KnobId::time).slider, 20.0f);
    setPlain (p, "sync", 1.0f); // from outside, while the knob is held
    c.timerCallback(); // a synthetic press is no real mouse button, so the timer switches the mode now
    EXPECT_TRUE (c.timeSynced);
    spy.clear();
    const auto centre = c.knob (KnobId::time).slider.getLocalBounds().getCentre().toFloat();
    // Drags 80 pixels up from the centre with the left button held, the direction that would raise
    // the value.
    c.knob (KnobId::time).slider.mouseDrag (mouseEvent (c.knob (KnobId::time).slider, centre.translated (0, -80), centre, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_EQ (spy.count ("time", 'v'), 0);
    EXPECT_EQ (spy.count ("division", 'v'), 0);
    release (c.knob (KnobId::time).slider, 80.0f);

    EXPECT_EQ (spy.count ("time", 'e'), 1);
    // Division is untouched, and the release opened no new gesture on it.
    EXPECT_EQ (plainValue (p, "division"), division);
    EXPECT_TRUE (c.timeSynced); // the release read "sync" again
    EXPECT_EQ (c.knob (KnobId::time).slider.getMaximum(), 8.0);
    // In sync mode TIME's read-out cannot be typed into on a single click, matching the exception
    // in the knob table.
    EXPECT_FALSE (c.knob (KnobId::time).valueLabel.isEditableOnSingleClick());
}

// Checks that the mode chips, the key source switch and the choice menus each write one gesture
// per click or chosen item.
TEST_F (MainContentBindings, ModeChipsMenusAndKeySourceWriteOneGestureEach)
{
    ParameterRecorder spy (p);

    c.timeModeButton.onClick();
    EXPECT_EQ (plainValue (p, "sync"), 1.0f);
    c.timeModeButton.onClick();
    EXPECT_EQ (plainValue (p, "sync"), 0.0f);
    c.rateModeButton.onClick();
    EXPECT_EQ (plainValue (p, "lfoSync"), 1.0f);
    // Each chip click is a gesture of its own: two on "sync" and one on "lfoSync".
    EXPECT_EQ (spy.begins(), juce::StringArray ({ "sync", "sync", "lfoSync" }));

    // The key source cycles MANUAL -> AUTO -> MIDI -> MANUAL, "keyAuto" written first.
    setPlain (p, "keyAuto", 0.0f);
    setPlain (p, "keyMidi", 0.0f);
    spy.clear();
    // The expected (keyAuto, keyMidi) values after each click: AUTO, then MIDI, then MANUAL again.
    const std::pair<float, float> cycle[] = { { 1.0f, 0.0f }, { 0.0f, 1.0f }, { 0.0f, 0.0f } };
    for (auto [autoOn, midiOn] : cycle)
    {
        c.keySourceSwitch.onClick();
        EXPECT_EQ (plainValue (p, "keyAuto"), autoOn);
        EXPECT_EQ (plainValue (p, "keyMidi"), midiOn);
    }
    // Each click writes both parameters as separate gestures, so three clicks give six begins.
    EXPECT_EQ (spy.begins(), juce::StringArray ({ "keyAuto", "keyMidi", "keyAuto", "keyMidi", "keyAuto", "keyMidi" }));

    // Menus: header, items, ticks, and one gesture per chosen item.
    auto items = [] (const juce::PopupMenu& menu)
    {
        std::vector<juce::PopupMenu::Item> out;
        // Walks only the top level of the menu; nested submenus are not entered.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            out.push_back (it.getItem());
        return out;
    };

    setPlain (p, "lfoShape", 2.0f);
    auto shape = items (c.buildChoiceMenu ("LFO SHAPE", ParamId::lfoShape));
    // A header plus four shapes. A choice at index i is item i + 1, so lfoShape 2 ticks item 3,
    // and item 2's action writes 1.
    ASSERT_EQ (shape.size(), 5u);
    EXPECT_TRUE (shape[0].isSectionHeader);
    EXPECT_EQ (shape[0].text, "LFO SHAPE");
    EXPECT_EQ (shape[4].text, "S&H");
    EXPECT_TRUE (shape[3].isTicked);
    spy.clear();
    shape[2].action();
    EXPECT_EQ (plainValue (p, "lfoShape"), 1.0f);

    auto env = items (c.buildChoiceMenu ("ENV DESTINATION", ParamId::envTarget));
    ASSERT_EQ (env.size(), 5u);
    EXPECT_EQ (env[3].text, "Shimmer");
    // Item 3 is the choice at index 2, so choosing "Shimmer" writes plain 2.
    env[3].action();
    EXPECT_EQ (plainValue (p, "envTarget"), 2.0f);
    EXPECT_EQ (spy.begins(), juce::StringArray ({ "lfoShape", "envTarget" }));

    // The shimmer interval menu: nine intervals with separators around 0; the current one ticked.
    setPlain (p, "shimSemis", 7.0f);
    auto shim = items (c.buildShimmerIntervalMenu());
    juce::StringArray texts;
    for (const auto& item : shim)
        texts.add (item.isSeparator ? juce::String ("|") : item.text + (item.isTicked ? "*" : ""));
    // Separators become "|" and the ticked item gains "*", so shimSemis 7 ticks "+7 st". Items:
    // header, four negatives, separator, "0 st", separator, four positives.
    EXPECT_EQ (texts.joinIntoString (" "), "SHIMMER INTERVAL -24 st -12 st -7 st -5 st | 0 st | +5 st +7 st* +12 st +24 st");
    shim[6].action(); // 0 st
    EXPECT_EQ (plainValue (p, "shimSemis"), 0.0f);
    EXPECT_EQ (spy.begins(), juce::StringArray ({ "lfoShape", "envTarget", "shimSemis" }));

    // A parameter that is no choice gives the header only.
    EXPECT_EQ (items (c.buildChoiceMenu ("X", ParamId::mix)).size(), 1u);

    EXPECT_TRUE (spy.gesturesPaired());
}

// Checks that ENV DEPTH rebinds to the destination's depth parameter on the next tick, with a new
// attachment and a new double-click default, and keeps its caption.
TEST_F (MainContentBindings, EnvDepthFollowsTheDestination)
{
    setPlain (p, "envTarget", 2.0f);
    c.timerCallback();
    // With envTarget 2 the knob binds "mod_env_shim"; with 3, further down, it binds
    // "mod_env_lvl".
    EXPECT_EQ (knobParameterId (c.knob (KnobId::envDepth)), "mod_env_shim");
    ASSERT_NE (c.knob (KnobId::envDepth).attachment, nullptr);
    auto* shim = p.getParameterTree().getParameter ("mod_env_shim");
    EXPECT_NEAR (c.knob (KnobId::envDepth).slider.getDoubleClickReturnValue(), shim->convertFrom0to1 (shim->getDefaultValue()), 1.0e-4);

    // The new binding works both ways.
    shim->setValueNotifyingHost (0.8f);
    EXPECT_NEAR (c.knob (KnobId::envDepth).slider.getValue(), shim->convertFrom0to1 (0.8f), 1.0e-4);
    EXPECT_EQ (c.knob (KnobId::envDepth).caption.getText(), "ENV DEPTH");

    setPlain (p, "envTarget", 3.0f);
    c.timerCallback();
    EXPECT_EQ (knobParameterId (c.knob (KnobId::envDepth)), "mod_env_lvl");
}

// Checks that text typed into a knob's read-out is parsed in the parameter's units and clamped, or
// ignored when it cannot be read; in every case the read-out then shows the parameter's own text
// again.
TEST_F (MainContentBindings, TypedValuesAreClampedAndTheReadOutRestored)
{
    struct Row
    {
        KnobId knob;
        const char* typed;
        float expected; // plain; NAN = unchanged
    };
    // Examples: "2k" reads as 2000 Hz, "2,5 kHz" accepts a comma as the decimal point, and MIX
    // takes percent, so "25" writes 0.25 and "250 %" clamps to 1.
    const Row rows[] = {
        { KnobId::lowCut, "2k", 2000.0f },
        { KnobId::lowCut, "150 hz", 150.0f },
        { KnobId::lowCut, "abc", NAN },
        { KnobId::lowCut, "50k", 2000.0f }, // clamped to the top
        { KnobId::highCut, "2,5 kHz", 2500.0f },
        { KnobId::highCut, "10", 1000.0f }, // clamped to the bottom
        { KnobId::time, "0.5 s", 500.0f },
        { KnobId::time, "750", 750.0f },
        { KnobId::time, "", NAN },
        { KnobId::mix, "25", 0.25f },
        { KnobId::mix, "250 %", 1.0f },
        { KnobId::reach, "1.5", 1.5f },
        { KnobId::reach, "Full", NAN },
        { KnobId::envDepth, "-40", -0.4f },
    };

    for (const auto& row : rows)
    {
        auto& knob = c.knob (row.knob);
        SCOPED_TRACE (knobParameterId (knob) + " <- " + row.typed);
        auto* param = p.getParameterTree().getParameter (knobParameterId (knob));
        const auto before = plainValue (p, knobParameterId (knob));
        ParameterRecorder spy (p);

        // A synchronous notification makes the label hand over the text before the next line runs.
        knob.valueLabel.setText (row.typed, juce::sendNotificationSync);

        if (std::isnan (row.expected))
        {
            EXPECT_EQ (plainValue (p, knobParameterId (knob)), before);
            // Text that cannot be read, such as "abc" or "", leaves the value alone and opens no
            // gesture.
            EXPECT_TRUE (spy.events.empty());
        }
        else
        {
            EXPECT_NEAR (plainValue (p, knobParameterId (knob)), row.expected, 0.01f);
            EXPECT_EQ (spy.begins(), juce::StringArray ({ knobParameterId (knob) }));
            EXPECT_TRUE (spy.gesturesPaired());
        }

        // Also for rejected text: the read-out must not keep what was typed.
        EXPECT_EQ (knob.valueLabel.getText(), param->getCurrentValueAsText());
    }
}

// Checks that both a double-click and an Alt-click put four knobs back to their default as one
// gesture, TIME and ENV DEPTH among them.
TEST_F (MainContentBindings, DoubleClickAndAltClickReturnToTheDefault)
{
    setView (false);

    for (auto* knob : { &c.knob (KnobId::lowCut), &c.knob (KnobId::mix), &c.knob (KnobId::time), &c.knob (KnobId::envDepth) })
    {
        SCOPED_TRACE (knobParameterId (*knob));
        auto* param = p.getParameterTree().getParameter (knobParameterId (*knob));
        auto& s = knob->slider;
        const auto centre = s.getLocalBounds().getCentre().toFloat();

        for (auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                           juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier) })
        {
            // Moves the value to the far side of its default, 0.05 or 0.95, so returning to the
            // default is a visible change.
            param->setValueNotifyingHost (param->getDefaultValue() > 0.5f ? 0.05f : 0.95f);
            c.timerCallback(); // the hand-bound TIME follows its parameter on the next tick
            ParameterRecorder spy (p);

            if (mods.isAltDown())
            {
                // An Alt-click is a press and release with Alt held, with no drag between them.
                s.mouseDown (mouseEvent (s, centre, centre, mods));
                s.mouseUp (mouseEvent (s, centre, centre, mods));
            }
            else
            {
                // A click count of 2 makes this a double-click.
                s.mouseDoubleClick (mouseEvent (s, centre, centre, mods, 2));
            }

            // Both values are normalised, so no unit conversion is needed.
            EXPECT_NEAR (param->getValue(), param->getDefaultValue(), 1.0e-3f);
            EXPECT_EQ (spy.count (knobParameterId (*knob), 'b'), 1);
            EXPECT_TRUE (spy.gesturesPaired());
        }
    }
}
