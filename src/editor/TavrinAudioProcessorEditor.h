#pragma once

#include "VeskContent.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in window: holds the main content at its 1080 x 700 design size, scales it as a whole to
    its own width, keeps the 1080:700 aspect between 0.85 and 2 times that size, and turns Ctrl+Z,
    Ctrl+Shift+Z and Ctrl+Y into undo and redo of the curve canvas. */
class TavrinAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TavrinAudioProcessorEditor (const vesk::EditorServices&);
    ~TavrinAudioProcessorEditor() override;

    static constexpr int designWidth = vesk::VeskContent::designWidth;
    static constexpr int designHeight = vesk::VeskContent::designHeight;
    static constexpr int minimumWidth = 918, minimumHeight = 595;
    static constexpr int maximumWidth = 2160, maximumHeight = 1400;

    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    vesk::VeskContent& getContent() noexcept { return content; }
    juce::ComponentBoundsConstrainer& getConstrainer() noexcept { return constrainer; }

private:
    juce::ComponentBoundsConstrainer constrainer;
    vesk::VeskContent content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinAudioProcessorEditor)
};
