// Needs real keyboard focus on a window: runs in a program of its own, serially.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{

/** JUCE 7 reads the window-manager atoms once, without creating them, and then writes "WM_PROTOCOLS"
    unchecked on every new window: on a bare virtual display that no client has used yet the atom does
    not exist and the window fails with BadAtom. Creating the atoms before JUCE starts avoids that. */
struct WindowManagerAtoms
{
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using CloseDisplay = int (*) (void*);

    WindowManagerAtoms()
    {
        if (! x11.open ("libX11.so.6"))
            return;

        auto open = (OpenDisplay) x11.getFunction ("XOpenDisplay");
        auto intern = (InternAtom) x11.getFunction ("XInternAtom");
        close = (CloseDisplay) x11.getFunction ("XCloseDisplay");

        if (open == nullptr || intern == nullptr || close == nullptr)
            return;

        // The connection stays open until the program ends, so the server cannot reset (and forget
        // the atoms) before JUCE connects.
        display = open (nullptr);

        if (display != nullptr)
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                intern (display, name, 0);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            close (display);
    }

    juce::DynamicLibrary x11;
    CloseDisplay close = nullptr;
    void* display = nullptr;
};

const WindowManagerAtoms windowManagerAtoms;

} // namespace

TEST (EditorKeyFocus, UndoKeyBelongsToAFocusedTextEditor)
{
    vesk::test::EditorFixture f;
    auto& p = *f.processor;

    auto* mix = p.getParameterTree().getParameter ("mix");
    ASSERT_NE (mix, nullptr);
    mix->beginChangeGesture();
    mix->setValueNotifyingHost (0.9f);
    mix->endChangeGesture();
    p.flushPendingParameterEdits();
    ASSERT_EQ (p.getUndoHistory().getNumUndoEntries(), 1);

    f.editor->addToDesktop (0);
    f.editor->setVisible (true);
    juce::TextEditor field;
    f.content().addAndMakeVisible (field);
    field.setBounds (10, 10, 100, 20);
    vesk::test::pumpMessages (500); // the window settles and takes the focus

    field.grabKeyboardFocus();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_EQ (focused, &field) << (focused != nullptr ? typeid (*focused).name() : "none");

    const juce::KeyPress ctrlZ ('z', juce::ModifierKeys::ctrlModifier, 0);
    EXPECT_FALSE (f.editor->keyPressed (ctrlZ));
    EXPECT_EQ (p.getUndoHistory().getNumUndoEntries(), 1);

    // Focus elsewhere in the editor: the key undoes again.
    f.content().canvas.grabKeyboardFocus();
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &f.content().canvas);
    EXPECT_TRUE (f.editor->keyPressed (ctrlZ));
    EXPECT_EQ (p.getUndoHistory().getNumUndoEntries(), 0);

    f.content().removeChildComponent (&field);
}
