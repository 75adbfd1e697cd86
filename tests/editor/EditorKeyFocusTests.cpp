// Needs real keyboard focus on a window: runs in a program of its own, serially.

#include "EditorTestSupport.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

// A Ctrl+Z the editor gets while a text editor has focus must be left to that editor, not turned
// into an undo of the processor's history.
TEST (EditorKeyFocus, UndoKeyBelongsToAFocusedTextEditor)
{
    vesk::test::EditorFixture f;
    auto& p = *f.processor;

    auto* mix = p.getParameterTree().getParameter ("mix");
    ASSERT_NE (mix, nullptr);
    mix->beginChangeGesture();
    mix->setValueNotifyingHost (0.9f);
    mix->endChangeGesture();
    // Flushing enters the gesture as one undo step now, so the count can be checked.
    p.laneDocument().getUndoHistory().flushPendingParameterEdits();
    ASSERT_EQ (p.laneDocument().getUndoHistory().getNumUndoEntries(), 1);

    juce::TextEditor field;
    f.content().addAndMakeVisible (field);
    field.setBounds (10, 10, 100, 20);
    // The focus check needs a real window with keyboard focus from the window manager.
    ASSERT_TRUE (vesk::test::showFocusedWindow (*f.editor));

    field.grabKeyboardFocus();
    vesk::test::pumpUntil ([&field] { return juce::Component::getCurrentlyFocusedComponent() == &field; }, 5000);
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_EQ (focused, &field) << (focused != nullptr ? typeid (*focused).name() : "none");

    const juce::KeyPress ctrlZ ('z', juce::ModifierKeys::ctrlModifier, 0);
    // Returning false passes the key on to the focused field, and the history keeps its one entry.
    EXPECT_FALSE (f.editor->keyPressed (ctrlZ));
    EXPECT_EQ (p.laneDocument().getUndoHistory().getNumUndoEntries(), 1);

    // Focus elsewhere in the editor: the key undoes again.
    f.content().canvas.grabKeyboardFocus();
    vesk::test::pumpUntil ([&f] { return juce::Component::getCurrentlyFocusedComponent() == &f.content().canvas; }, 5000);
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &f.content().canvas);
    // With the canvas focused the same key is handled and removes that entry.
    EXPECT_TRUE (f.editor->keyPressed (ctrlZ));
    EXPECT_EQ (p.laneDocument().getUndoHistory().getNumUndoEntries(), 0);

    f.content().removeChildComponent (&field);
}
