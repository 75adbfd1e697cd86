/*
 * Drives the editor's content view through an EditorFixture and checks what the simple and
 * advanced views show, how the skin button cycles and stores skins, how storage failures reach the
 * canvas as notices, and how the palettes reach knobs, pills, tooltips and the painted canvas.
 * Most tests set fields such as simpleView or skinId directly and then call applyView or
 * applySkin, and the checks rely on that order. Clicks go through triggerClick, which JUCE
 * delivers as a posted message, so the loop is pumped before anything is read back. CanvasAccess
 * reads and writes canvas state that the public interface does not expose.
 */
#include "EditorTestSupport.h"
#include "support/CanvasAccess.h"

#include "editor/ContentViewRules.h"
#include "model/SafeFileWriter.h"
#include "model/UserSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using vesk::KnobId;
using vesk::skinPaletteFor;

using vesk::test::EditorFixture;
using vesk::test::knobParameterId;

namespace
{

// A knob counts as shown only when both its slider and its caption are visible; the value read-out
// is checked on its own.
bool knobShown (const vesk::ui::KnobBlock& k) { return k.slider.isVisible() && k.caption.isVisible(); }

} // namespace

TEST (ContentViews, VisibilityAndLabelsFollowTheView)
{
    EditorFixture f;
    auto& c = f.content();

    // Going simple, advanced, then simple again checks that applyView restores what it hid, not
    // just a first layout.
    for (const bool simple : { true, false, true })
    {
        SCOPED_TRACE (simple ? "simple" : "advanced");
        c.simpleView = simple;
        c.applyView();
        const bool adv = ! simple;

        // These knobs exist only in the advanced view: slider, caption and read-out all follow
        // adv.
        for (auto id : { KnobId::tilt, KnobId::curve, KnobId::diffuse, KnobId::duck, KnobId::keyLock, KnobId::reach,
                          KnobId::drive, KnobId::lowCut, KnobId::lfoDepth, KnobId::rate, KnobId::envDepth, KnobId::trim })
        {
            const auto& k = c.knob (id);
            EXPECT_EQ (knobShown (k), adv) << knobParameterId (k);
            EXPECT_EQ (k.valueLabel.isVisible(), adv) << knobParameterId (k);
        }

        // These knobs are hidden in both views.
        for (auto id : { KnobId::offset, KnobId::fbDepth, KnobId::shimDepth, KnobId::lrDepth, KnobId::panDepth,
                          KnobId::modDepth, KnobId::lvlDepth, KnobId::morph })
        {
            const auto& k = c.knob (id);
            EXPECT_FALSE (k.slider.isVisible() || k.caption.isVisible() || k.valueLabel.isVisible()) << knobParameterId (k);
        }

        // Captions only in the simple view; MIX and FEEDBACK keep their read-outs in both.
        for (auto id : { KnobId::time, KnobId::highCut, KnobId::spread, KnobId::width, KnobId::shimmer, KnobId::sweep })
        {
            const auto& k = c.knob (id);
            EXPECT_TRUE (knobShown (k)) << knobParameterId (k);
            EXPECT_EQ (k.valueLabel.isVisible(), adv) << knobParameterId (k);
        }

        // MIX and FEEDBACK are the one group whose read-out is visible in the simple view too.
        for (auto id : { KnobId::mix, KnobId::feedback })
            EXPECT_TRUE (knobShown (c.knob (id)) && c.knob (id).valueLabel.isVisible()) << knobParameterId (c.knob (id));

        // Controls that appear only in the advanced view.
        for (auto* comp : std::initializer_list<juce::Component*> {
                 &c.helpButton, &c.glideArc, &c.formantArc, &c.wetArc, &c.swirlArc, &c.glideArcLabel,
                 &c.shimIntervalField, &c.clipButton, &c.clipLabel, &c.throwBar, &c.tailBar, &c.materialBar,
                 &c.freezePads, &c.rateModeButton, &c.lfoShapeButton, &c.envDestButton })
            EXPECT_EQ (comp->isVisible(), adv) << comp->getName();

        // Controls hidden in both views, with no story playing and default state.
        for (auto* comp : std::initializer_list<juce::Component*> {
                 &c.keyRootBox, &c.scaleBox, &c.lfoDivBox, &c.stereoModeBox, &c.stereoCharButton, &c.syncSwitch,
                 &c.divisionBox, &c.storyButton, &c.resetLaneButton, &c.setBButton })
            EXPECT_FALSE (comp->isVisible());

        EXPECT_TRUE (c.freezeButton.isVisible());
        EXPECT_TRUE (c.freezeLabel.isVisible());
        // The auto-shape pill and the mix wet arc are the reverse case: shown only in the simple
        // view.
        EXPECT_EQ (c.autoShapeButton.isVisible(), simple);
        EXPECT_FALSE (c.stopLoopButton.isVisible()); // no story plays
        EXPECT_EQ (c.mixWetArc.isVisible(), simple);

        EXPECT_EQ (c.knob (KnobId::highCut).caption.getText(), simple ? "TONE" : "HIGH CUT");
        EXPECT_EQ (c.knob (KnobId::shimmer).caption.getText(), simple ? "SHIMMER" : "AMOUNT");
        EXPECT_EQ (c.viewButton.getButtonText(), simple ? "ADVANCED" : "SIMPLE");
        // The view is also written to the processor's state: 1 for simple, 0 for advanced.
        EXPECT_EQ (f.processor->parameterServices().getUiView(), simple ? 1 : 0);
    }
}

TEST (ContentViews, ViewButtonTogglesAndEnteringSimpleShowsTheDelayLaneAsABrush)
{
    EditorFixture f;
    auto& c = f.content();
    c.simpleView = false;
    c.applyView();

    // Puts the canvas in view 3 and the delay lane in NODES mode, so the switch to simple has both
    // to undo.
    vesk::test::CanvasAccess::view (c.canvas) = 3;
    f.processor->laneDocument().getLaneModel().setNodesMode (vesk::Lane::delay, true);

    // Entering simple resets the canvas to view 0 and turns NODES off for the delay lane, so that
    // lane is edited as a brush.
    c.viewButton.triggerClick();
    // triggerClick posts the click as a message, so nothing changes until the loop runs.
    vesk::test::pumpMessages (20);
    EXPECT_TRUE (c.simpleView);
    EXPECT_EQ (c.canvas.getView(), 0);
    EXPECT_FALSE (f.processor->laneDocument().getLaneModel().isNodesMode (vesk::Lane::delay));
    EXPECT_EQ (f.processor->parameterServices().getUiView(), 1);

    // Back to advanced does not switch NODES back on.
    c.viewButton.triggerClick();
    vesk::test::pumpMessages (20);
    EXPECT_FALSE (c.simpleView);
    EXPECT_FALSE (f.processor->laneDocument().getLaneModel().isNodesMode (vesk::Lane::delay));
    EXPECT_EQ (f.processor->parameterServices().getUiView(), 0);
}

// From skin 1 each click steps through 2, 4, 0, 3, 1; each step must reach the on-screen palette,
// the settings file read by loadSkinIndex and the processor's state.
TEST (ContentViews, SkinButtonCyclesAndRemembersInSettingsAndState)
{
    vesk::test::ScopedTempHome home;
    EditorFixture f;
    auto& c = f.content();
    c.skinId = 1;
    c.applySkin();

    for (const int expected : { 2, 4, 0, 3, 1 })
    {
        c.skinButton.triggerClick();
        vesk::test::pumpMessages (20); // the click
        // The settings write happens off the click; waiting here makes loadSkinIndex read the
        // stored value rather than the old one.
        f.processor->library().waitForUserFileChanges();
        EXPECT_EQ (c.skinId, expected);
        EXPECT_EQ (c.palette, skinPaletteFor (expected));
        EXPECT_EQ (vesk::loadSkinIndex(), expected);
        EXPECT_EQ (f.processor->parameterServices().getUiSkin(), expected);
    }

    // A skin outside the cycle is not an error: the next step restarts at skin 1.
    c.skinId = 9; // not in the cycle: the next click starts again at 1
    c.cycleSkin();
    EXPECT_EQ (c.skinId, 1);
}

TEST (ContentViews, ASkinThatCannotBeStoredStaysOnScreenAndTheCanvasSaysSo)
{
    vesk::test::ScopedTempHome home;
    vesk::forgetUnreadableFiles();
    // A directory where the settings file should be makes ui.settings unreadable, so the skin
    // cannot be stored for new windows.
    ASSERT_TRUE (home.appDataFolder().getChildFile ("ui.settings").createDirectory());
    EditorFixture f;
    auto& c = f.content();

    // In a view other than the lanes too.
    c.canvas.setView (canvasViewStereo);
    c.skinId = 1;
    c.applySkin();
    c.cycleSkin();
    // The notice is not raised inside cycleSkin; it comes only after the file work finishes and
    // the loop is pumped.
    EXPECT_FALSE (c.canvas.isStatusNoticeShowing());
    f.processor->library().waitForUserFileChanges();
    vesk::test::pumpMessages (20);

    // The failed store keeps the new skin on screen and in the processor's state.
    EXPECT_EQ (c.skinId, 2);
    EXPECT_EQ (f.processor->parameterServices().getUiSkin(), 2);
    EXPECT_TRUE (c.canvas.isStatusNoticeShowing());
    EXPECT_EQ (vesk::test::CanvasAccess::statusNotice (c.canvas), "SKIN NOT SAVED FOR NEW WINDOWS  -  \"UI.SETTINGS\" CANNOT BE READ");

    // The notice is painted over the stereo view's body, in the status colour.
    juce::Image image (juce::Image::ARGB, c.canvas.getWidth(), c.canvas.getHeight(), true);
    {
        juce::Graphics g (image);
        c.canvas.paintEntireComponent (g, false);
    }

    // Text pixels: far from the background just above the line, and closer to the status colour.
    const auto P = vesk::layoutCanvasFrame (c.canvas.getLocalBounds().toFloat(), c.canvas.getView(), c.canvas.isSimpleView()).plot;
    // A 300 by 12 pixel band centred across the plot, 18 pixels below its top, where the notice
    // line is expected.
    const auto line = juce::Rectangle<float> (P.getCentreX() - 150.0f, P.getY() + 18.0f, 300.0f, 12.0f).getSmallestIntegerContainer();
    const auto status = vesk::canvasStatusColour (c.canvasPalette);
    // Sum of the absolute red, green and blue differences, from 0 up to 765.
    const auto distance = [] (juce::Colour a, juce::Colour b)
    { return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()); };
    int textPixels = 0;

    for (int x = line.getX(); x < line.getRight(); ++x)
    {
        // Background is sampled per column 6 pixels above the band, so a gradient in the body does
        // not count as text.
        const auto background = image.getPixelAt (x, line.getY() - 6);

        for (int y = line.getY(); y < line.getBottom(); ++y)
        {
            const auto pixel = image.getPixelAt (x, y);

            // A pixel counts as text when it is more than 90 away from that background and nearer
            // the status colour than the background is; e.g. a background 200 from the status
            // colour and a pixel 110 from the background and 80 from the status colour counts.
            if (distance (pixel, background) > 90 && distance (pixel, status) < distance (background, status))
                ++textPixels;
        }
    }

    // More than 100 such pixels over the band's 3600 is taken as painted text.
    EXPECT_GT (textPixels, 100);
    // Called at both ends of the test, around the unreadable ui.settings it creates.
    vesk::forgetUnreadableFiles();
}

TEST (ContentViews, ASkinStoredWithoutTheSettingsLockIsKeptAndTheCanvasSaysSo)
{
    vesk::test::ScopedTempHome home;
    // A directory named .lock in the settings folder stands where the lock file belongs.
    ASSERT_TRUE (home.appDataFolder().getChildFile (".lock").createDirectory());
    EditorFixture f;
    auto& c = f.content();

    c.skinId = 1;
    c.applySkin();
    c.cycleSkin();
    f.processor->library().waitForUserFileChanges();
    vesk::test::pumpMessages (20);

    // Without the lock the skin is still stored, unlike the unreadable-file case, and a different
    // notice says so.
    EXPECT_EQ (vesk::loadSkinIndex(), 2);
    EXPECT_TRUE (c.canvas.isStatusNoticeShowing());
    EXPECT_EQ (vesk::test::CanvasAccess::statusNotice (c.canvas), "SKIN SAVED WITHOUT THE SETTINGS LOCK  -  \".LOCK\" IN THE SETTINGS FOLDER IS NOT A FILE");
}

TEST (ContentViews, LightSkinsOverrideTheCanvasPaletteButNotTheKnobs)
{
    EditorFixture f;
    auto& c = f.content();

    for (const int skin : { 0, 1, 2, 3, 4 })
    {
        SCOPED_TRACE (skin);
        c.skinId = skin;
        c.applySkin();
        const auto& pal = c.palette;
        const auto& cp = c.canvasPalette;
        // The canvas holds pointers to the content's own palettes, so applySkin changes what the
        // canvas paints without handing it a copy.
        EXPECT_EQ (vesk::test::CanvasAccess::canvasPalette (c.canvas), &c.canvasPalette);
        EXPECT_EQ (vesk::test::CanvasAccess::mainPalette (c.canvas), &c.palette);
        EXPECT_EQ (cp[21], pal[0]);
        EXPECT_EQ (cp[31], pal[0]);

        // Light skins force canvas slots 41 to 47 and slot 5 to one fixed colour and take slots 25
        // and 26 from main slots 38 and 36; dark skins pass slots 41 and 5 through unchanged.
        if (! pal.isDark)
        {
            for (int slot = 41; slot <= 47; ++slot)
                EXPECT_EQ (cp[slot].getARGB(), 0xff203a42u) << slot;
            EXPECT_EQ (cp[5].getARGB(), 0xff203a42u);
            EXPECT_EQ (cp[25], pal[38]);
            EXPECT_EQ (cp[26], pal[36]);
        }
        else
        {
            EXPECT_EQ (cp[41], pal[41]);
            EXPECT_EQ (cp[5], pal[5]);
        }

        // Knob fills keep the skin's own accents.
        EXPECT_EQ (c.knob (KnobId::time).slider.findColour (juce::Slider::rotarySliderFillColourId), pal[41 + c.knob (KnobId::time).accentGroup]);
        EXPECT_EQ (c.knob (KnobId::mix).valueLabel.findColour (juce::Label::backgroundWhenEditingColourId),
                   vesk::scaledRgb (pal[0], 10.0f / 11.0f));
        EXPECT_EQ (c.lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId), pal[42].withAlpha ((juce::uint8) 230));
    }

    // Skins 0 and 2 are light, so the loop above does reach the light branch.
    EXPECT_FALSE (skinPaletteFor (0).isDark);
    EXPECT_FALSE (skinPaletteFor (2).isDark);
}

TEST (ContentViews, TheCanvasBackgroundFollowsTheSkinAndShowsTheWindowBehindIt)
{
    const auto render = [] (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        return image;
    };

    const auto renderedInSkin = [&render] (EditorFixture& f, int skin)
    {
        f.content().skinId = skin;
        f.content().applySkin();
        return render (*f.editor);
    };

    EditorFixture f;
    auto& canvas = f.content().canvas;
    // An opaque canvas gets nothing painted behind it by JUCE, so it must paint the window
    // background itself.
    ASSERT_TRUE (canvas.isOpaque());

    // Inside the canvas, left of the plot (window background) and inside the empty plot (grid).
    const auto origin = canvas.getBoundsInParent().getPosition();
    // Two pixels inside the canvas's left edge, at half its height: window background, not plot.
    const juce::Point<int> behind = origin + juce::Point<int> (2, canvas.getHeight() / 2);
    renderedInSkin (f, 1);
    const juce::Point<int> inPlot = vesk::test::CanvasAccess::lanePlotBounds (canvas).getCentre().toInt() + juce::Point<int> (7, 0) + origin;

    for (const int skin : { 1, 0, 3 })
    {
        SCOPED_TRACE (skin);
        const auto image = renderedInSkin (f, skin);

        // A fresh editor opened in the same skin is the reference, so a skin switch that leaves
        // stale pixels in the live editor fails.
        EditorFixture fresh;
        const auto expected = renderedInSkin (fresh, skin);
        EXPECT_EQ (image.getPixelAt (inPlot.x, inPlot.y), expected.getPixelAt (inPlot.x, inPlot.y));

        // The canvas alone paints what the window shows behind it.
        const auto alone = render (canvas);
        // The canvas painted on its own, in its own coordinates, must give the same pixel as the
        // whole window at that point.
        EXPECT_EQ (alone.getPixelAt (behind.x - origin.x, behind.y - origin.y).getARGB(), image.getPixelAt (behind.x, behind.y).getARGB());
    }

    // Skins 1 and 0 must differ inside the plot, or the comparisons above would hold without any
    // skin being applied.
    EXPECT_NE (renderedInSkin (f, 1).getPixelAt (inPlot.x, inPlot.y), renderedInSkin (f, 0).getPixelAt (inPlot.x, inPlot.y));
}

TEST (ContentViews, ScaledRgbTruncatesAndKeepsAlpha)
{
    // Each channel is multiplied and truncated, alpha untouched: 0xff becomes 255 × 20/27 = 188.9
    // → 188 (0xbc), 0x1b becomes 20 (0x14), 0x0a becomes 7.4 → 7, alpha stays 0x80.
    EXPECT_EQ (vesk::scaledRgb (juce::Colour (0x80ff1b0a), 20.0f / 27.0f).getARGB(), 0x80bc1407u);
    EXPECT_EQ (vesk::scaledRgb (juce::Colour (0xff000000), 0.5f).getARGB(), 0xff000000u);
}

TEST (ContentViews, ThePillsDrawTheirTextInTheSkinsInk)
{
    EditorFixture f;
    auto& c = f.content();

    // Smallest RGB distance between any pixel and the colour; it starts at 1000, above the largest
    // possible 765.
    const auto nearest = [] (const juce::Image& image, juce::Colour colour)
    {
        int best = 1000;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                best = std::min (best, std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen()) + std::abs (p.getBlue() - colour.getBlue()));
            }
        return best;
    };

    for (const int skin : { 0, 1, 2, 3, 4 })
    {
        c.skinId = skin;
        c.applySkin();

        for (const bool simple : { true, false })
        {
            SCOPED_TRACE ("skin " + std::to_string (skin) + (simple ? " simple" : " advanced"));
            c.simpleView = simple;
            c.applyView();

            for (auto* pill : { &c.viewButton, &c.autoShapeButton })
            {
                // Both pills take their text colours from main slots 49 (off) and 17 (on) in every
                // skin and view.
                EXPECT_EQ (pill->findColour (juce::TextButton::textColourOffId), c.palette[49]);
                EXPECT_EQ (pill->findColour (juce::TextButton::textColourOnId), c.palette[17]);
            }

            // The text is drawn in the ink: in the light skins slot 49 is dark, far from white.
            auto& view = c.viewButton;
            // The snapshot is cut 12 pixels in from each side and 6 from top and bottom, and
            // rendered at scale 2.
            const auto image = view.createComponentSnapshot (view.getLocalBounds().reduced (12, 6), true, 2.0f);
            // Some pixel within 40 of slot 49 shows the text really is drawn in that ink.
            EXPECT_LT (nearest (image, c.palette[49]), 40);
        }
    }
}

TEST (ContentViews, KnobTooltipsOfferTypingOnlyWhereAReadOutIsShown)
{
    EditorFixture f;
    auto& c = f.content();
    const juce::String typing = "click the read-out = type exact";

    for (const bool simple : { true, false, true })
    {
        c.simpleView = simple;
        c.applyView();

        for (auto* knob : c.knobList)
        {
            // MORPH is left out of this check, and hidden knobs have no tooltip to check.
            if (knob == &c.knob (KnobId::morph) || ! knob->slider.isVisible())
                continue;

            SCOPED_TRACE (knobParameterId (*knob) + (simple ? " simple" : " advanced"));
            const auto tip = knob->slider.getTooltip();
            EXPECT_TRUE (tip.contains ("drag = adjust  -  double-click = default")) << tip;
            // The typing hint is offered exactly where the read-out is visible, which changes per
            // knob with the view.
            EXPECT_EQ (tip.contains (typing), knob->valueLabel.isVisible()) << tip;
        }
    }
}
