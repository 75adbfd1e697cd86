/*
 * Builds real processors and editors to check how the main content sets itself up and tears down.
 * It covers the processor's count of open editors and where skin and view come from on opening:
 * the settings file first, then the saved state, then defaults. It also checks that both are
 * written back, that the embedded logo and wordmark are used, and how popover panels open, close
 * and detach. A local TestPanel holds a timer, a button attachment and an open change gesture. It
 * logs to a shared PanelLog whether it was detached and destroyed, and whether it still held the
 * processor's services when it died. The teardown test reads that log after editor and processor
 * are both gone.
 */
#include "EditorTestSupport.h"
#include "support/CanvasAccess.h"
#include "support/ImageFiles.h"
#include "support/ProcessorAccess.h"

#include "model/UserSettings.h"
#include "panels/VeskPanel.h"
#include "resources/EmbeddedResources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using vesk::SkinPalette;
using vesk::skinPaletteFor;
using vesk::VeskCanvas;
using vesk::VeskContent;
using vesk::VeskPanel;
using vesk::test::ProcessorAccess;

using vesk::test::EditorFixture;
using vesk::test::pumpMessages;

// Each editor created raises the processor's count and each one destroyed lowers it, whichever
// goes first.
TEST (Content, OpenEditorCountWithTwoEditors)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    EXPECT_EQ (ProcessorAccess::display (p).openEditorCount.load(), 0);

    std::unique_ptr<juce::AudioProcessorEditor> first (p.createEditor());
    EXPECT_EQ (ProcessorAccess::display (p).openEditorCount.load(), 1);
    std::unique_ptr<juce::AudioProcessorEditor> second (p.createEditor());
    EXPECT_EQ (ProcessorAccess::display (p).openEditorCount.load(), 2);

    first.reset();
    EXPECT_EQ (ProcessorAccess::display (p).openEditorCount.load(), 1);
    second.reset();
    EXPECT_EQ (ProcessorAccess::display (p).openEditorCount.load(), 0);
}

TEST (Content, SkinRestoreTakesTheSettingsBeforeTheState)
{
    struct Case
    {
        int settings; // loadSkinIndex: -1 when the file has no usable "skin"
        int state;    // the state's "uiSkin" as an integer
        int expected;
    };

    // Settings 3 or 0 beat the state. With settings -1 the state passes through when it names a
    // skin (4, 2, 1), and 7 or -3 give skin 1.
    const Case cases[] = { { 3, 4, 3 }, { 0, 4, 0 }, { -1, 4, 4 }, { -1, 2, 2 }, { -1, 7, 1 }, { -1, -3, 1 }, { -1, 1, 1 }, { 4, 1, 4 } };

    for (const auto& c : cases)
        EXPECT_EQ (VeskContent::restoredSkinId (c.settings, c.state), c.expected) << c.settings << " " << c.state;
}

TEST (Content, SkinAndViewRestoreFromSettingsFileAndState)
{
    // Redirects the home folder for the test, so the settings file written below is a temporary
    // one.
    vesk::test::ScopedTempHome home;

    struct Case
    {
        const char* settingsSkin; // nullptr: no settings file entry
        juce::var stateSkin;      // void: no state property
        juce::var stateView;
        int expectedSkin;
        bool expectedSimple;
    };

    const Case cases[] = {
        { "3", 4, 0, 3, false },     // settings beat the state
        { "7", 4, juce::var(), 4, true }, // a settings value of 5 or more falls back to the state
        { "2a", 4, 1, 4, true },     // letters fall back too
        { "", 0, 0, 0, false },      // so does an empty value
        { nullptr, juce::var(), juce::var(), 1, true }, // a fresh instance: skin 1, simple view
        { nullptr, 9, 5, 1, true },  // a state skin that names none gives 1; any view but 0 is simple
        { nullptr, "abc", "abc", 1, true },
    };

    for (const auto& c : cases)
    {
        auto settings = home.appDataFolder().getChildFile ("ui.settings");
        // Deleted each round, so a case without a settings entry never sees the previous case's
        // file.
        settings.deleteFile();

        if (c.settingsSkin != nullptr)
        {
            ASSERT_TRUE (vesk::writeUiSetting ("skin", c.settingsSkin));
        }

        auto pOwner = std::make_unique<TavrinAudioProcessor>();
        auto& p = *pOwner;
        auto& state = p.getParameterTree().state;

        // A void var leaves the property absent, as in a fresh instance.
        if (! c.stateSkin.isVoid())
            state.setProperty ("uiSkin", c.stateSkin, nullptr);

        if (! c.stateView.isVoid())
            state.setProperty ("uiView", c.stateView, nullptr);

        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        auto& content = dynamic_cast<TavrinAudioProcessorEditor&> (*editor).getContent();
        // Only used to tell failing cases apart in the output.
        const auto label = juce::String (c.settingsSkin != nullptr ? c.settingsSkin : "(none)") + " / " + c.stateSkin.toString();

        EXPECT_EQ (content.skinId, c.expectedSkin) << label;
        EXPECT_EQ (content.palette, skinPaletteFor (c.expectedSkin)) << label;
        EXPECT_EQ (content.simpleView, c.expectedSimple) << label;
        EXPECT_EQ (content.canvas.isSimpleView(), c.expectedSimple) << label;

        // The content writes back what it applied.
        EXPECT_EQ ((int) state["uiSkin"], c.expectedSkin) << label;
        EXPECT_EQ ((int) state["uiView"], c.expectedSimple ? 1 : 0) << label;
    }
}

TEST (Content, LogoAndWordmarkComeFromTheEmbeddedImages)
{
    int logoSize = 0, wordmarkSize = 0;
    // Both images must be found among the embedded resources before anything about the editor is
    // checked.
    const auto* logoFile = getNamedResource ("korvi_logo_png", logoSize);
    const auto* wordmarkFile = getNamedResource ("vesk2_png", wordmarkSize);
    ASSERT_NE (logoFile, nullptr);
    ASSERT_NE (wordmarkFile, nullptr);

    EditorFixture f;
    auto& content = f.content();

    // The logo, decoded once through the image cache: a second editor shares its pixels.
    EXPECT_EQ (content.logoImage.getBounds(), juce::Rectangle<int> (0, 0, 1963, 1720));
    // juce::Image equality compares the shared pixel data, so this holds only if the content took
    // its logo from the ImageCache.
    EXPECT_EQ (content.logoImage, juce::ImageCache::getFromMemory (logoFile, logoSize));
    EXPECT_EQ (content.logoView.getImage(), content.logoImage);
    EXPECT_EQ (content.logoView.getImagePlacement(), juce::RectanglePlacement (juce::RectanglePlacement::centred));
    {
        EditorFixture second;
        EXPECT_EQ (second.content().logoImage, content.logoImage);
    }

    // Seeded true so the check fails unless the call writes false: the logo must let clicks pass
    // through to what lies beneath.
    bool clicks = true, childClicks = true;
    content.logoView.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    // The wordmark: the alpha of its area of the file, as the framework decodes it.
    const auto file = juce::ImageFileFormat::loadFrom (wordmarkFile, (size_t) wordmarkSize);
    ASSERT_TRUE (file.isValid());
    // sameBytes compares pixel data: the wordmark must equal that rectangle of the file reduced to
    // a single channel.
    EXPECT_TRUE (vesk::test::sameBytes (content.wordmarkImage,
                                        file.getClippedImage ({ 48, 763, 1794, 415 }).convertedToFormat (juce::Image::SingleChannel)));
    EXPECT_EQ (content.wordmarkImage.getBounds(), juce::Rectangle<int> (0, 0, 1794, 415));
}

TEST (Content, SimpleViewEditsTheDelayLaneAsABrush)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    // Nodes mode is switched on for the delay lane before any editor exists.
    p.laneDocument().getLaneModel().setNodesMode (vesk::Lane::delay, true);
    ASSERT_TRUE (p.laneDocument().getLaneModel().isNodesMode (vesk::Lane::delay));

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor()); // a fresh state: simple view
    auto& content = dynamic_cast<TavrinAudioProcessorEditor&> (*editor).getContent();
    EXPECT_TRUE (content.simpleView);
    EXPECT_EQ (content.canvas.getView(), 0);
    // Opening in the simple view turns nodes mode off again, so the simple canvas, view 0, edits
    // the lane as a brush.
    EXPECT_FALSE (p.laneDocument().getLaneModel().isNodesMode (vesk::Lane::delay));
}

TEST (Content, TimerFollowsAViewChangedInTheState)
{
    EditorFixture f;
    auto& content = f.content();
    // Stopped so that only the explicit timerCallback below runs.
    content.stopTimer();
    ASSERT_TRUE (content.simpleView);

    // The view is changed in the state from outside the content; the next tick reads it, leaves
    // the simple view and lays the canvas out at its advanced bounds.
    f.processor->getParameterTree().state.setProperty ("uiView", 0, nullptr);
    content.timerCallback();
    EXPECT_FALSE (content.simpleView);
    EXPECT_FALSE (content.canvas.isSimpleView());
    EXPECT_EQ (content.canvas.getBounds(), juce::Rectangle<int> (142, 52, 796, 418));
}

//==============================================================================
namespace
{

// Counters shared through a shared_ptr between a test and its panels, so they outlive both the
// panels and the editor.
struct PanelLog
{
    int detached = 0;
    int destroyed = 0;
    // Raised only when a panel dies still holding the processor's services, that is, without
    // dropServices having run.
    int destroyedWithProcessor = 0;
};

/** A panel that holds what real panels hold: a timer, an attachment and a gesture. */
class TestPanel : public VeskPanel,
                  public juce::Timer
{
public:
    // Binds a toggle to "freeze" and opens a change gesture on "mix" that stays open until
    // releaseBindings ends it. It also starts a repaint timer, so the panel holds the same kinds
    // of bindings a real one does.
    TestPanel (TavrinAudioProcessor* p, const SkinPalette* pal, std::shared_ptr<PanelLog> l)
        : VeskPanel (pal), parameterServices (&p->parameterServices()), log (std::move (l))
    {
        setSize (120, 80);
        addAndMakeVisible (toggle);
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p->getParameterTree(), "freeze", toggle);
        gesture = p->getParameterTree().getParameter ("mix");
        gesture->beginChangeGesture();
        startTimer (66);
    }

    // Counts every destruction, and separately those where parameterServices was never cleared.
    ~TestPanel() override
    {
        ++log->destroyed;

        if (parameterServices != nullptr)
            ++log->destroyedWithProcessor;
    }

    // Does nothing once palette is null.
    void timerCallback() override
    {
        if (palette != nullptr)
            repaint();
    }

    void paint (juce::Graphics& g) override
    {
        if (palette != nullptr)
            g.fillAll ((*palette)[21]);
    }

private:
    // The teardown test expects exactly one call per open panel when the editor is destroyed. It
    // drops the attachment and ends the open gesture so begin and end stay paired.
    void releaseBindings() override
    {
        ++log->detached;
        attachment.reset();

        if (gesture != nullptr)
            gesture->endChangeGesture();

        // Nulled after ending, so a second call ends nothing twice.
        gesture = nullptr;
    }

    // Clearing this is what keeps destroyedWithProcessor at 0.
    void dropServices() override { parameterServices = nullptr; }

    vesk::ParameterServices* parameterServices;
    std::shared_ptr<PanelLog> log;
    juce::ToggleButton toggle;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
    juce::RangedAudioParameter* gesture = nullptr;
};

} // namespace

TEST (Content, PopoverToggleOpensThenClosesAndTheSlotClears)
{
    EditorFixture f;
    auto& content = f.content();
    auto log = std::make_shared<PanelLog>();
    // Each call builds a new TestPanel bound to the content's palette and the one shared log.
    const auto make = [&]
    { return std::make_unique<TestPanel> (f.processor.get(), &content.palette, log); };

    // true means a panel was opened; the CallOutBox must be a child of the content and lie fully
    // inside it.
    EXPECT_TRUE (content.togglePopover (content.enginePanelBox, make, { 200, 20, 30, 20 }));
    auto* box = dynamic_cast<juce::CallOutBox*> (content.enginePanelBox.getComponent());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getParentComponent(), &content);
    EXPECT_TRUE (content.getLocalBounds().contains (box->getBounds()));

    // A second ask closes it and opens nothing.
    EXPECT_FALSE (content.togglePopover (content.enginePanelBox, make, { 200, 20, 30, 20 }));
    // The slot and the log are only checked after pumping messages; by then the slot is empty and
    // one panel was destroyed.
    pumpMessages (60);
    EXPECT_EQ (content.enginePanelBox.getComponent(), nullptr);
    EXPECT_EQ (log->destroyed, 1);
    EXPECT_EQ (log->detached, 0); // closed by the user: the panel tears down as it likes
}

TEST (Content, EveryOpenerTogglesItsKind)
{
    EditorFixture f;
    auto& c = f.content();
    // A default curve context is enough for the curve opener.
    VeskCanvas::CurveCtx ctx;

    struct Case
    {
        const char* name;
        std::function<void()> open;
        VeskContent::Popover* slot;
    };

    // Each opener paired with the slot its popover must fill. Each is called twice per round, to
    // open and then to close.
    const Case cases[] = {
        { "preset", [&] { c.togglePresetPanel(); }, &c.presetPanelBox },
        { "engine", [&] { c.toggleEnginePanel(); }, &c.enginePanelBox },
        { "stereo", [&] { c.toggleStereoCharPanel(); }, &c.stereoCharPanelBox },
        { "key", [&] { c.toggleKeyPanel(); }, &c.keyPanelBox },
        { "story", [&] { c.toggleStoryPanel ({}); }, &c.storyPanelBox },
        { "speed", [&] { c.toggleSpeedPanel (c.localPointToGlobal (juce::Point<int> (500, 300))); }, &c.speedPanelBox },
        { "lane", [&] { c.toggleLanePanel ({ 0, 0, 0, 0 }); }, &c.lanePanelBox },
        { "curve", [&] { c.toggleCurvePanel (ctx); }, &c.curvePanelBox },
        { "save", [&] { c.showSavePresetPanel(); }, &c.savePanelBox },
    };

    for (const auto& kase : cases)
    {
        kase.open();
        auto* box = dynamic_cast<juce::CallOutBox*> (kase.slot->getComponent());
        ASSERT_NE (box, nullptr) << kase.name;
        EXPECT_EQ (box->getParentComponent(), &c) << kase.name;

        kase.open();
        pumpMessages (40);
        EXPECT_EQ (kase.slot->getComponent(), nullptr) << kase.name;
    }
}

TEST (Content, AnAnchorWithoutAreaFallsBackToTheCentre)
{
    EditorFixture f;
    auto& c = f.content();
    // The fallback anchor is a 1x1 rectangle at a fixed point of the content.
    EXPECT_EQ (c.centreAnchor(), juce::Rectangle<int> (539, 349, 1, 1));

    const auto panel = []
    {
        auto component = std::make_unique<juce::Component>();
        component->setSize (100, 60);
        return component;
    };

    // An anchor with zero width or zero height has no area, so the box lands where a centreAnchor
    // box does. A real 40x20 anchor far away places it elsewhere.
    auto& fromEmpty = c.launchPanelCallout (panel(), { 10, 10, 0, 5 });
    auto& fromThin = c.launchPanelCallout (panel(), { 900, 600, 40, 0 });
    auto& atCentre = c.launchPanelCallout (panel(), c.centreAnchor());
    auto& elsewhere = c.launchPanelCallout (panel(), { 900, 600, 40, 20 });
    EXPECT_EQ (fromEmpty.getBounds(), atCentre.getBounds());
    EXPECT_EQ (fromThin.getBounds(), atCentre.getBounds());
    EXPECT_NE (elsewhere.getBounds(), atCentre.getBounds());

    // The hidden story button was never laid out: the story panel points at the centre too.
    ASSERT_TRUE (c.storyButton.getBounds().isEmpty());
    c.toggleStoryPanel ({});
    ASSERT_NE (c.storyPanelBox.getComponent(), nullptr);
    // Within 30 pixels of the centre point counts as pointing there.
    EXPECT_TRUE (c.storyPanelBox->getBounds().expanded (30).contains (c.centreAnchor().getPosition()));
}

TEST (Content, ClosingTheEditorDetachesOpenPanelsBeforeTheProcessorGoes)
{
    auto log = std::make_shared<PanelLog>();

    {
        EditorFixture f;
        auto& c = f.content();

        // Fills every popover slot, nine by the counts below, directly with a TestPanel.
        for (auto* slot : c.popoverSlots())
            *slot = &c.launchPanelCallout (std::make_unique<TestPanel> (f.processor.get(), &c.palette, log), c.centreAnchor());

        EXPECT_EQ (log->destroyed, 0);
        // The editor goes first and must detach all nine panels while the processor still exists.
        f.editor.reset();
        EXPECT_EQ (log->detached, 9);
        f.processor.reset();
    }

    // The panels are destroyed later through the message loop; none may still hold the processor's
    // services by then.
    pumpMessages (100);
    EXPECT_EQ (log->destroyed, 9);
    EXPECT_EQ (log->destroyedWithProcessor, 0);
}
