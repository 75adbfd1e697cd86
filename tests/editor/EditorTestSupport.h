#pragma once

#include "editor/TavrinAudioProcessorEditor.h"
#include "editor/controls/KnobBlock.h"
#include "processor/TavrinAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
// JUCE's own dispatch step (external linkage); the test programs are built without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vesk::test
{

/** The ID of a knob's parameter ("mix"), empty before the knob is set up. */
inline juce::String knobParameterId (const vesk::ui::KnobBlock& knob)
{
    return knob.paramId.has_value() ? juce::String (idText (*knob.paramId)) : juce::String();
}

/** Runs the message loop for about ms milliseconds. */
inline void pumpMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }

        juce::Thread::sleep (2);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}

/** Runs the message loop until done() holds or about timeoutMs milliseconds have passed; returns done(). */
template <typename Predicate>
bool pumpUntil (Predicate done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done() && juce::Time::getMillisecondCounterHiRes() < end)
        pumpMessages (5);

    return done();
}

/** Shows the editor in a window of its own and waits (up to ten seconds) until that window has the
    keyboard focus; under a loaded machine the window manager's answer can take a while. */
inline bool showFocusedWindow (juce::Component& editor)
{
    editor.addToDesktop (0);
    editor.setVisible (true);
    editor.toFront (true);

    return pumpUntil ([&editor] { auto* peer = editor.getPeer(); return peer != nullptr && peer->isFocused(); }, 10000);
}

/** A processor with its editor, as a host holds them. */
struct EditorFixture
{
    std::unique_ptr<TavrinAudioProcessor> processor = std::make_unique<TavrinAudioProcessor>();
    std::unique_ptr<TavrinAudioProcessorEditor> editor;

    EditorFixture() { open(); }

    void open() { editor.reset (dynamic_cast<TavrinAudioProcessorEditor*> (processor->createEditor())); }
    VeskContent& content() { return editor->getContent(); }
};

} // namespace vesk::test
