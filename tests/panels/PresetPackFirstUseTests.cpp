/*
 * Checks that on a fresh temporary HOME the processor and its editor can be built before the
 * factory pack exists on disk, and that the preset browser opened straight after still lists all
 * 13 pack presets. The test runs twice: once before any queued message has run, and once after the
 * message queue was drained. Each pass builds its own HOME, processor and editor and tears them
 * down at the end.
 */
#include "editor/EditorTestSupport.h"
#include "model/UserSettings.h"
#include "panels/PresetPanel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Returns the first direct child of the box that is a PresetPanel, or null when the box is null or
// holds none; deeper descendants are not searched.
vesk::PresetPanel* browserIn (juce::Component* box)
{
    if (box != nullptr)
        for (auto* child : box->getChildren())
            if (auto* panel = dynamic_cast<vesk::PresetPanel*> (child))
                return panel;

    return nullptr;
}
} // namespace

// On a fresh HOME the factory pack installs on a thread of its own: opening the editor does not wait
// for it, and the preset browser, opened at once, lists all of it.
TEST (PresetPackFirstUse, TheEditorDoesNotWaitForThePackAndTheBrowserShowsAllOfIt)
{
    // The false pass opens the browser before any queued message runs; the true pass drains the
    // system queue first.
    for (const bool loopCameRound : { false, true })
    {
        SCOPED_TRACE (loopCameRound ? "installing on its thread" : "not started yet");
        vesk::test::ScopedTempHome home;
        const auto pack = home.appDataFolder().getChildFile ("Presets").getChildFile ("VESK SPEED");

        auto processor = std::make_unique<TavrinAudioProcessor>();
        std::unique_ptr<TavrinAudioProcessorEditor> editor (dynamic_cast<TavrinAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        EXPECT_FALSE (pack.exists()) << "building the editor writes no preset file";

        // Dispatches messages until the call reports that none were left to run.
        if (loopCameRound)
            while (juce::dispatchNextMessageOnSystemQueue (true))
            {
            }

        editor->getContent().togglePresetPanel();
        auto* browser = browserIn (editor->getContent().presetPanelBox.getComponent());
        ASSERT_NE (browser, nullptr);

        // Counts the pack two ways: the side rows labelled with its name (summed, in case more
        // than one carries it) and the user entries under the pack folder prefix. Both must come
        // to 13.
        int packRows = 0, packEntries = 0;

        for (const auto& row : browser->getModel().getSideRows())
            if (row.label == "VESK SPEED")
                packRows += row.count;

        for (const auto& entry : browser->getModel().getEntries())
            if (entry.isUser && entry.name.startsWith ("VESK SPEED/"))
                ++packEntries;

        EXPECT_EQ (packRows, 13);
        EXPECT_EQ (packEntries, 13);
        EXPECT_EQ (vesk::readUiSetting ("packs"), "5");

        // The editor is released before the processor that created it, as JUCE requires for
        // editors from createEditor.
        editor.reset();
        processor.reset();
    }
}
