#pragma once

#include "VeskContent.h"

#include <juce_audio_processors/juce_audio_processors.h>

class TavrinAudioProcessor;

/** The plug-in window: holds the main content at its 1080 x 700 design size and
    scales it as a whole to the window. */
class TavrinAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TavrinAudioProcessorEditor (TavrinAudioProcessor&);
    ~TavrinAudioProcessorEditor() override;

    static constexpr int designWidth = 1080;
    static constexpr int designHeight = 700;

    void resized() override;

    VeskContent& getContent() noexcept { return content; }

private:
    VeskContent content;
    juce::ComponentBoundsConstrainer constrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinAudioProcessorEditor)
};
