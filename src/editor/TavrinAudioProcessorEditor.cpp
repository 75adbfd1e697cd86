#include "TavrinAudioProcessorEditor.h"

#include "processor/EditorServices.h"

TavrinAudioProcessorEditor::TavrinAudioProcessorEditor (const vesk::EditorServices& services)
    : juce::AudioProcessorEditor (services.audioProcessor), content (services)
{
    addAndMakeVisible (content);

    constrainer.setFixedAspectRatio ((double) designWidth / (double) designHeight);
    constrainer.setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setConstrainer (&constrainer);
    setResizable (true, true);

    // Keys reach keyPressed only while the focus is inside the editor (or on it).
    setWantsKeyboardFocus (true);
    setSize (designWidth, designHeight);
}

TavrinAudioProcessorEditor::~TavrinAudioProcessorEditor() = default;

bool TavrinAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto ctrlShift = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier;

    if (key == juce::KeyPress ('z', ctrlShift, 0) || key == juce::KeyPress ('y', ctrl, 0))
        content.canvas.redo();
    else if (key == juce::KeyPress ('z', ctrl, 0))
        content.canvas.undo();
    else
        return false;

    repaint();
    return true;
}

void TavrinAudioProcessorEditor::resized()
{
    // The content is laid out in design units and scaled as a whole; only the width sets the scale.
    const auto scale = (float) getWidth() / (float) designWidth;
    content.setTransform (juce::AffineTransform::scale (scale));
    content.setBounds (0, 0, designWidth, designHeight);
}
