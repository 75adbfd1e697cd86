/*
 * Checks the editor shell around the content: the constrainer keeps the design aspect between 0.85
 * and 2 times the design size, and the content is drawn at its fixed 1080 by 700 bounds with a
 * scale transform taken from the editor's width alone, even when a host sets bounds directly. It
 * also checks which undo and redo key presses the editor takes for the lane document's history,
 * and that a handled key also clears the canvas's node selection.
 */
#include "EditorTestSupport.h"
#include "support/CanvasAccess.h"

#include <gtest/gtest.h>

using vesk::test::EditorFixture;

TEST (EditorShell, ConstrainerKeepsTheAspectBetweenTheLimits)
{
    EditorFixture f;
    auto& constrainer = f.editor->getConstrainer();

    // Aspect is the design ratio 1080/700; the limits are 0.85× (918 by 595) and 2× (2160 by 1400)
    // of it.
    EXPECT_EQ (f.editor->getConstrainer().getFixedAspectRatio(), 1080.0 / 700.0);
    EXPECT_EQ (constrainer.getMinimumWidth(), 918);
    EXPECT_EQ (constrainer.getMinimumHeight(), 595);
    EXPECT_EQ (constrainer.getMaximumWidth(), 2160);
    EXPECT_EQ (constrainer.getMaximumHeight(), 1400);
    EXPECT_TRUE (f.editor->isResizable());
    EXPECT_EQ (f.editor->getWidth(), 1080);
    EXPECT_EQ (f.editor->getHeight(), 700);

    // Sizes outside the limits or off the aspect are corrected.
    struct Case
    {
        juce::Rectangle<int> asked;
        int width, height;
    };

    // 400 by 300 rises to the minimum, 5000 by 3000 falls to the maximum, and 1620 by 1050,
    // exactly 1.5×, is kept.
    const Case cases[] = { { { 0, 0, 400, 300 }, 918, 595 }, { { 0, 0, 5000, 3000 }, 2160, 1400 }, { { 0, 0, 1620, 1050 }, 1620, 1050 } };

    for (const auto& c : cases)
    {
        auto bounds = c.asked;
        constrainer.checkBounds (bounds, f.editor->getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true), false, false, true, true);
        EXPECT_EQ (bounds.getWidth(), c.width) << c.asked.toString();
        EXPECT_EQ (bounds.getHeight(), c.height) << c.asked.toString();
    }
}

TEST (EditorShell, ContentIsScaledByTheWidthAlone)
{
    EditorFixture f;

    struct Case
    {
        int width, height;
        float scale;
    };

    // 1080 by 800 still gives scale 1.0: the height is ignored, so a wrong-aspect size is not
    // stretched.
    const Case cases[] = { { 918, 595, 0.85f }, { 1080, 700, 1.0f }, { 2160, 1400, 2.0f }, { 1080, 800, 1.0f } };

    for (const auto& c : cases)
    {
        f.editor->setBounds (0, 0, c.width, c.height); // bypasses the constrainer, as a host may
        const auto t = f.content().getTransform();
        EXPECT_FLOAT_EQ (t.mat00, c.scale) << c.width;
        EXPECT_FLOAT_EQ (t.mat11, c.scale) << c.width;
        EXPECT_FLOAT_EQ (t.mat01, 0.0f);
        EXPECT_FLOAT_EQ (t.mat02, 0.0f);
        // Only the transform changes; the content's own bounds stay at the design size.
        EXPECT_EQ (f.content().getBounds(), juce::Rectangle<int> (0, 0, 1080, 700)) << c.width;
    }
}

namespace
{

/** One parameter change made through a gesture, entered into the undo history. */
void makeUndoableChange (TavrinAudioProcessor& p)
{
    auto* mix = p.getParameterTree().getParameter ("mix");
    ASSERT_NE (mix, nullptr);
    mix->beginChangeGesture();
    // Moving to 0.9 below half and to 0.1 otherwise makes every call a real change, so each one
    // adds an undo entry.
    mix->setValueNotifyingHost (mix->getValue() < 0.5f ? 0.9f : 0.1f);
    mix->endChangeGesture();
    // Without the flush the gesture is not yet an undo entry and the case counts would be off.
    p.laneDocument().getUndoHistory().flushPendingParameterEdits();
}

} // namespace

TEST (EditorShell, UndoAndRedoKeysReachTheCanvas)
{
    EditorFixture f;
    auto& p = *f.processor;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;

    struct Case
    {
        juce::KeyPress key;
        bool handled;
        int undoDelta; // change of the undo depth
    };

    // Ctrl+Z in either case undoes; Ctrl+Shift+Z and Ctrl+Y redo; other modifier mixes and plain
    // keys are not taken.
    const Case cases[] = {
        { juce::KeyPress ('z', ctrl, 0), true, -1 },
        { juce::KeyPress ('Z', ctrl, 0), true, -1 },
        { juce::KeyPress ('z', ctrl | shift, 0), true, +1 },
        { juce::KeyPress ('y', ctrl, 0), true, +1 },
        { juce::KeyPress ('z', ctrl | alt, 0), false, 0 },
        { juce::KeyPress ('y', ctrl | shift, 0), false, 0 },
        { juce::KeyPress ('z', 0, 0), false, 0 },
        { juce::KeyPress ('x', ctrl, 0), false, 0 },
    };

    for (const auto& c : cases)
    {
        // One step to undo and, after an undo, one to redo.
        while (p.laneDocument().getUndoHistory().getNumUndoEntries() > 0)
            p.laneDocument().getUndoHistory().undo();

        makeUndoableChange (p);

        // Redo cases undo first, so there is one step to redo.
        if (c.undoDelta > 0)
            p.laneDocument().getUndoHistory().undo();

        const auto before = p.laneDocument().getUndoHistory().getNumUndoEntries();
        // A selected node is planted so the check below shows handled keys clear it.
        vesk::test::CanvasAccess::selectedNode (f.content().canvas) = 3;
        EXPECT_EQ (f.editor->keyPressed (c.key), c.handled) << c.key.getTextDescription();
        EXPECT_EQ (p.laneDocument().getUndoHistory().getNumUndoEntries() - before, c.undoDelta) << c.key.getTextDescription();
        // Each handled key also clears the canvas selection to -1; unhandled keys leave it at 3.
        EXPECT_EQ (vesk::test::CanvasAccess::selectedNode (f.content().canvas), c.handled ? -1 : 3) << c.key.getTextDescription();
    }

    // With nothing to undo the key is still the editor's.
    while (p.laneDocument().getUndoHistory().getNumUndoEntries() > 0)
        p.laneDocument().getUndoHistory().undo();

    // Ctrl+Z is taken even with an empty history, so a host never gets it.
    EXPECT_TRUE (f.editor->keyPressed (juce::KeyPress ('z', ctrl, 0)));
}
