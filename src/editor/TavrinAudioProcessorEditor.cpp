#include "TavrinAudioProcessorEditor.h"

#include "processor/TavrinAudioProcessor.h"

TavrinAudioProcessorEditor::TavrinAudioProcessorEditor (TavrinAudioProcessor& p)
    : juce::AudioProcessorEditor (p), content (p)
{
    addAndMakeVisible (content);

    constrainer.setFixedAspectRatio ((double) designWidth / (double) designHeight);
    constrainer.setSizeLimits (918, 595, 2160, 1400);
    setConstrainer (&constrainer);
    setResizable (true, true);
    setSize (designWidth, designHeight);
}

TavrinAudioProcessorEditor::~TavrinAudioProcessorEditor() = default;

void TavrinAudioProcessorEditor::resized()
{
    // The content is laid out in design units and scaled as a whole.
    const auto scale = (float) getWidth() / (float) designWidth;
    content.setTransform (juce::AffineTransform::scale (scale));
    content.setBounds (0, 0, designWidth, designHeight);
}
