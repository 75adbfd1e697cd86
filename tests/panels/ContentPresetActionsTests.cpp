#include "PresetLibraryFixture.h"
#include "support/CanvasAccess.h"
#include "support/ProcessorAccess.h"

#include "editor/EditorTestSupport.h"
#include "model/PresetLibrary.h"
#include "model/StoryShapeFiles.h"
#include "model/UserSettings.h"
#include "panels/PresetPanel.h"
#include "panels/SavePresetPanel.h"
#include "processor/FactoryPrograms.h"

using vesk::PresetPanel;
using vesk::SavePresetPanel;
using vesk::VeskCanvas;
using vesk::VeskContent;
using vesk::test::ProcessorAccess;

using vesk::test::pumpMessages;

namespace
{
/** The fixture's library with an editor open on its processor (closed before the processor goes). */
struct ContentActions : public vesk::test::PresetLibraryFixture
{
    std::unique_ptr<TavrinAudioProcessorEditor> editor { dynamic_cast<TavrinAudioProcessorEditor*> (processor.createEditor()) };

    VeskContent& content() { return editor->getContent(); }

    template <typename PanelType>
    static PanelType* panelIn (juce::Component* box)
    {
        if (box != nullptr)
            for (auto* child : box->getChildren())
                if (auto* panel = dynamic_cast<PanelType*> (child))
                    return panel;
        return nullptr;
    }

    std::vector<float> delayLane()
    {
        std::vector<float> values (128);
        processor.laneDocument().getLaneModel().renderLaneCurve (vesk::Lane::delay, values.data(), 128, true, true);
        return values;
    }
};
} // namespace

TEST_F (ContentActions, PresetNameTextSubTextAndTooltip)
{
    struct Case
    {
        juce::String userPath; // empty: factory program 0
        juce::String text, sub, tooltip;
    };

    const Case cases[] {
        { {}, "Synced Throw", "", "Preset - " + vesk::getFactoryProgramCategory (0) + "/Synced Throw. Click to browse." },
        { "Pads/Warm", "Warm", "Pads", "Preset - Pads/Warm. Click to browse." },
        { "Warm Pad", "Warm Pad", "", "Preset - User Presets/Warm Pad. Click to browse." },
    };

    for (const auto& c : cases)
    {
        if (c.userPath.isEmpty())
            processor.setCurrentProgram (0);
        else
            ASSERT_TRUE (processor.library().loadUserPreset (c.userPath)) << c.userPath;

        content().refreshPresetName();
        auto& button = content().presetNameButton;
        EXPECT_EQ (button.getButtonText(), c.text) << c.userPath;
        EXPECT_EQ (button.getProperties()["comboSub"].toString(), c.sub) << c.userPath;
        EXPECT_EQ (button.getTooltip(), c.tooltip) << c.userPath;
        EXPECT_EQ (content().lastProgramChangeCount, processor.getProgramChangeCount());
    }
}

TEST_F (ContentActions, TheListAndThePresetButtonShowTheSameName)
{
    // File names with spaces at either end: the list row and the button show one name.
    const struct
    {
        const char* path;
        const char* shown;
    } cases[] = {
        { "  Lead", "Lead" },
        { "Pads/  Glass Pad  ", "Glass Pad" },
        { "Pads/Warm", "Warm" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);

        if (juce::String (c.path) != "Pads/Warm")
            writePreset (c.path, "", "");

        ASSERT_TRUE (processor.library().loadUserPreset (c.path));
        content().refreshPresetName();

        // The browser opens on the loaded preset's row; its painter draws the entry's display name.
        PresetPanel panel (&processor.library(), &processor.parameterServices(), &content().palette, {}, {});
        const auto* entry = panel.getModel().entryAtRow (panel.getSelectedResultRow());
        ASSERT_NE (entry, nullptr);
        ASSERT_EQ (entry->name, juce::String (c.path));

        EXPECT_EQ (entry->displayName(), juce::String (c.shown));
        EXPECT_EQ (content().presetNameButton.getButtonText(), juce::String (c.shown));
    }
}

TEST_F (ContentActions, StepButtonsWalkTheCategory)
{
    processor.setCurrentProgram (0);
    content().presetNextButton.triggerClick();
    pumpMessages (10);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_EQ (content().presetNameButton.getButtonText(), vesk::getFactoryProgramName (1));

    content().presetPrevButton.triggerClick();
    content().presetPrevButton.triggerClick();
    pumpMessages (10);
    const auto category = vesk::getFactoryProgramCategory (0);
    EXPECT_EQ (vesk::getFactoryProgramCategory (processor.getCurrentProgram()), category);
    EXPECT_NE (processor.getCurrentProgram(), 0); // wrapped to the category's last program
}

TEST_F (ContentActions, CompareScenarios)
{
    content().compareButton.setBounds (340, 17, 40, 18); // hidden in the simple view
    auto& tree = processor.getParameterTree();
    auto* mix = tree.getParameter ("mix");
    ASSERT_NE (mix, nullptr);

    // The left half while A is current only initialises the slots.
    EXPECT_FALSE (processor.library().abSlots().isInitialised());
    content().compareClicked (2);
    EXPECT_TRUE (processor.library().abSlots().isInitialised());
    EXPECT_EQ (processor.library().getAbCurrentSlot(), 0);

    // From fresh slots, the right half stores A, copies it to B and loads B: the same sound.
    processor.library().resetAbComparison();
    mix->setValueNotifyingHost (0.2f);
    content().compareClicked (content().compareButton.getWidth() - 2);
    EXPECT_EQ (processor.library().getAbCurrentSlot(), 1);
    EXPECT_NEAR (mix->getValue(), 0.2f, 1.0e-4f);

    // Edits in B stay in B.
    mix->setValueNotifyingHost (0.9f);
    content().compareClicked (2);
    EXPECT_EQ (processor.library().getAbCurrentSlot(), 0);
    EXPECT_NEAR (mix->getValue(), 0.2f, 1.0e-4f);
    content().compareClicked (content().compareButton.getWidth() - 2);
    EXPECT_NEAR (mix->getValue(), 0.9f, 1.0e-4f);

    // Copy puts the current slot into the other one without loading.
    content().copyCompareClicked();
    content().compareClicked (2);
    EXPECT_NEAR (mix->getValue(), 0.9f, 1.0e-4f);

    // A preset load starts the comparison over.
    ASSERT_TRUE (processor.library().loadUserPreset ("Warm Pad"));
    EXPECT_FALSE (processor.library().abSlots().isInitialised());
    content().copyCompareClicked();
    EXPECT_TRUE (processor.library().abSlots().isInitialised());
    EXPECT_EQ (processor.library().getAbCurrentSlot(), 0);
}

TEST_F (ContentActions, EveryContentButton)
{
    auto& c = content();

    c.panicButton.triggerClick();
    pumpMessages (5);
    EXPECT_EQ (ProcessorAccess::display (processor).resetRequested.load(), 1);

    // RESET does nothing on the motion matrix; SET B there takes the Delay lane's target.
    vesk::test::CanvasAccess::view (c.canvas) = 11;
    const bool undoBefore = ! processor.laneDocument().getUndoHistory().isUndoEmpty();
    c.resetLaneButton.triggerClick();
    pumpMessages (5);
    EXPECT_EQ (! processor.laneDocument().getUndoHistory().isUndoEmpty(), undoBefore);
    c.setBButton.triggerClick();
    pumpMessages (5);
    EXPECT_TRUE (processor.laneDocument().getLaneModel().hasMorphTarget (vesk::Lane::delay));
    EXPECT_FALSE (processor.laneDocument().getUndoHistory().isUndoEmpty());

    vesk::test::CanvasAccess::view (c.canvas) = 9;
    processor.laneDocument().getLaneModel().clearMorphTarget (vesk::Lane::delay);
    c.setBButton.triggerClick();
    pumpMessages (5);
    EXPECT_FALSE (processor.laneDocument().getLaneModel().hasMorphTarget (vesk::Lane::delay));

    vesk::test::CanvasAccess::view (c.canvas) = 0;
    c.autoShapeButton.triggerClick();
    pumpMessages (5);
    for (auto v : delayLane())
        EXPECT_GE (v, 0.0f);

    c.stopLoopButton.triggerClick();
    pumpMessages (5);
    EXPECT_FALSE (processor.getStoryboard().isPlaying());

    // Mix lock
    const bool locked = processor.parameterServices().isMixLocked();
    c.mixLockButton.triggerClick();
    pumpMessages (5);
    EXPECT_EQ (processor.parameterServices().isMixLocked(), ! locked);
    EXPECT_EQ (c.mixLockButton.getToggleState(), ! locked);

    // Skin cycle 1 -> 2 -> 4 -> 0 -> 3 -> 1, remembered in the settings each time.
    c.skinId = 1;
    for (const int expected : { 2, 4, 0, 3, 1 })
    {
        c.skinButton.triggerClick();
        pumpMessages (2); // the click
        processor.library().waitForUserFileChanges();
        EXPECT_EQ (c.skinId, expected);
        EXPECT_EQ (vesk::readUiSetting ("skin"), juce::String (expected));
    }

    const bool simple = c.simpleView;
    c.viewButton.triggerClick();
    pumpMessages (5);
    EXPECT_EQ (c.simpleView, ! simple);
    EXPECT_EQ (processor.parameterServices().getUiView(), c.simpleView ? 1 : 0);

    c.powerButton.triggerClick();
    pumpMessages (5);

    // Openers, called directly: an open call-out closes itself 200 ms after it opened whenever the
    // test program is not the foreground process, so no message loop runs until they are checked.
    c.presetNameButton.onClick();
    c.engineButton.onClick();
    c.sectionButtons[2].onClick();
    c.stereoCharButton.onClick();
    c.storyButton.onClick();
    EXPECT_NE (panelIn<PresetPanel> (c.presetPanelBox.getComponent()), nullptr);
    EXPECT_NE (c.enginePanelBox.getComponent(), nullptr);
    EXPECT_NE (c.keyPanelBox.getComponent(), nullptr);
    EXPECT_NE (c.stereoCharPanelBox.getComponent(), nullptr);
    EXPECT_NE (c.storyPanelBox.getComponent(), nullptr);
}

TEST_F (ContentActions, SavingAPresetFromTheDialog)
{
    processor.setCurrentProgram (0);
    content().showSavePresetPanel();
    auto* panel = panelIn<SavePresetPanel> (content().savePanelBox.getComponent());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getNameField().getText(), "Synced Throw");

    // The existing names are the library's relative paths: a folder preset's last part is no match.
    panel->getNameField().setText ("Warm", false);
    panel->checkName();
    EXPECT_FALSE (panel->getCheck().replacesExisting);

    panel->getNameField().setText ("Brand New", false);
    panel->checkName();
    panel->getAuthorField()->setText (" Ann ", false);
    panel->commit();
    pumpMessages (50);
    processor.library().waitForUserFileChanges(); // the author is stored in the background

    EXPECT_TRUE (presetFile ("Brand New").existsAsFile());
    EXPECT_EQ (vesk::readUiSetting ("author"), "Ann");
    EXPECT_EQ (processor.library().defaultAuthor(), "Ann");
    EXPECT_EQ (vesk::readPresetMeta ("Brand New").author, "Ann");
    EXPECT_EQ (processor.library().getPresetUser(), "Brand New");
    EXPECT_EQ (content().presetNameButton.getButtonText(), "Brand New");
    EXPECT_EQ (content().savePanelBox.getComponent(), nullptr);
}

TEST_F (ContentActions, TheSaveDialogAsksTheDiskNotACacheWhetherANameIsTaken)
{
    // The content has listed the library (the arrows, the browser) before the files below appear.
    // (A call-out box closes itself after 200 ms when the test program is not in front, so the
    // dialog is used quickly and its panel watched through a safe pointer.)
    content().presetCache.paths();
    writePreset ("Outside", "Other", ""); // written by another instance or a file manager
    const auto outside = presetFile ("Outside").loadFileAsString();

    content().showSavePresetPanel();
    juce::Component::SafePointer<SavePresetPanel> panel (panelIn<SavePresetPanel> (content().savePanelBox.getComponent()));
    ASSERT_NE (panel, nullptr);
    panel->getNameField().setText ("Outside", false);
    panel->checkName();
    EXPECT_TRUE (panel->getCheck().replacesExisting);

    // A file that appears while the dialog is open turns SAVE into REPLACE at the click.
    panel->getNameField().setText ("Meanwhile", false);
    panel->checkName();
    EXPECT_FALSE (panel->getCheck().replacesExisting);
    ASSERT_TRUE (presetFile ("Outside").copyFileTo (presetFile ("Meanwhile")));
    panel->commit();
    EXPECT_TRUE (panel->getCheck().replacesExisting);
    EXPECT_TRUE (panel->getMessageText().endsWith ("Replaces the existing preset \"Meanwhile\"."));

    panel->commit(); // REPLACE, seen
    pumpMessages (20);
    EXPECT_NE (presetFile ("Meanwhile").loadFileAsString(), outside);
    EXPECT_EQ (processor.library().getPresetUser(), "Meanwhile");
    EXPECT_EQ (content().savePanelBox.getComponent(), nullptr);
    EXPECT_EQ (presetFile ("Outside").loadFileAsString(), outside);
}

TEST_F (ContentActions, ASaveThatCannotBeWrittenKeepsTheDialogOpenAndSaysWhy)
{
    // A preset whose file name is taken by a folder.
    ASSERT_TRUE (presetFile ("Blocked").createDirectory());
    content().showSavePresetPanel();
    juce::Component::SafePointer<SavePresetPanel> panel (panelIn<SavePresetPanel> (content().savePanelBox.getComponent()));
    ASSERT_NE (panel, nullptr);
    panel->getNameField().setText ("Blocked", false);
    panel->checkName();
    panel->commit();
    pumpMessages (20);

    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (panelIn<SavePresetPanel> (content().savePanelBox.getComponent()), panel.getComponent());
    EXPECT_EQ (panel->getSaveFailure(), "Could not write \"Blocked.xml\": a folder of that name is in the way");
    EXPECT_TRUE (presetFile ("Blocked").isDirectory());
    EXPECT_NE (processor.library().getPresetUser(), "Blocked");

    // CANCEL still closes it.
    panel->cancel();
    pumpMessages (20);
    EXPECT_EQ (content().savePanelBox.getComponent(), nullptr);

    // A shape into a library folder whose place is taken by a file.
    const auto shapes = home.appDataFolder().getChildFile ("Shapes");
    ASSERT_TRUE (shapes.replaceWithText ("in the way"));
    std::vector<float> values (128, 0.5f);
    content().showSaveShapePanel (values.data(), 128);
    juce::Component::SafePointer<SavePresetPanel> shapePanel (panelIn<SavePresetPanel> (content().savePanelBox.getComponent()));
    ASSERT_NE (shapePanel, nullptr);
    shapePanel->commit();
    pumpMessages (20);
    ASSERT_NE (shapePanel, nullptr);
    ASSERT_EQ (panelIn<SavePresetPanel> (content().savePanelBox.getComponent()), shapePanel.getComponent());
    EXPECT_EQ (shapePanel->getSaveFailure(), "Could not create the folder \"" + shapes.getFullPathName() + "\".");
    EXPECT_EQ (shapes.loadFileAsString(), "in the way");
    VeskContent::closeIfOpen (content().savePanelBox);
    pumpMessages (20);

    // A story: the name is taken by a folder.
    processor.getStoryboard().addStep();
    ASSERT_TRUE (home.appDataFolder().getChildFile ("Stories/My Story.story").createDirectory());
    content().showSaveStoryPanel();
    juce::Component::SafePointer<SavePresetPanel> storyPanel (panelIn<SavePresetPanel> (content().savePanelBox.getComponent()));
    ASSERT_NE (storyPanel, nullptr);
    storyPanel->commit();
    pumpMessages (20);
    ASSERT_NE (storyPanel, nullptr);
    ASSERT_EQ (panelIn<SavePresetPanel> (content().savePanelBox.getComponent()), storyPanel.getComponent());
    EXPECT_EQ (storyPanel->getSaveFailure(), "Could not write \"My Story.story\": a folder of that name is in the way");
}

TEST_F (ContentActions, SavingAShapeKeeps128Values)
{
    std::vector<float> values (300, 0.5f);
    content().showSaveShapePanel (values.data(), (int) values.size());
    auto* panel = panelIn<SavePresetPanel> (content().savePanelBox.getComponent());
    ASSERT_NE (panel, nullptr);
    panel->commit();
    pumpMessages (50);
    EXPECT_TRUE (vesk::listShapes().contains ("My Shape"));

    content().showSaveShapePanel (nullptr, 10);
    content().showSaveShapePanel (values.data(), 0);
    EXPECT_EQ (content().savePanelBox.getComponent(), nullptr);
}

TEST_F (ContentActions, ContinuationsDoNothingOnceTheContentIsGone)
{
    content().togglePresetPanel();
    auto* browser = panelIn<PresetPanel> (content().presetPanelBox.getComponent());
    ASSERT_NE (browser, nullptr);
    browser->clickSave(); // posts the switch to the save dialog

    content().showSavePresetPanel();
    auto* save = panelIn<SavePresetPanel> (content().savePanelBox.getComponent());
    ASSERT_NE (save, nullptr);
    save->getNameField().setText ("Late Preset", false);
    save->checkName();
    save->commit(); // posts the save

    editor.reset();
    pumpMessages (100);
    EXPECT_FALSE (presetFile ("Late Preset").existsAsFile());
}

TEST (ContentTeardown, EveryPopoverOpenWhileTheEditorAndProcessorGo)
{
    // Run under AddressSanitizer (scripts/sanitize.sh -R panels.) this shows that no panel
    // touches the content, its palette or the processor after they are gone.
    vesk::test::ScopedTempHome home;
    vesk::test::EditorFixture fixture;
    auto& c = fixture.content();

    c.togglePresetPanel();
    c.toggleEnginePanel();
    c.toggleStereoCharPanel();
    c.toggleKeyPanel();
    c.toggleStoryPanel ({});
    c.toggleSpeedPanel ({ 400, 300 });
    c.toggleLanePanel ({ 400, 300, 60, 18 });
    VeskCanvas::CurveCtx ctx;
    ctx.lane = c.canvas.shownLane();
    ctx.screenPos = c.canvas.localPointToGlobal (c.canvas.getLocalBounds().getCentre());
    c.toggleCurvePanel (ctx);
    std::vector<float> values (128, 0.5f);
    c.showSaveShapePanel (values.data(), 128);

    for (auto* slot : c.popoverSlots())
        EXPECT_NE (slot->getComponent(), nullptr);

    // Work the browser a little, so its lists and callbacks are live.
    if (auto* box = c.presetPanelBox.getComponent())
        for (auto* child : box->getChildren())
            if (auto* browser = dynamic_cast<PresetPanel*> (child))
            {
                browser->navigateByKey (juce::KeyPress (juce::KeyPress::downKey));
                browser->clickSave();
            }

    fixture.editor.reset();
    fixture.processor.reset();
    pumpMessages (300);
}
