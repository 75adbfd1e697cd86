#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TavrinAudioProcessor;

/** The editor's main content, laid out in the 1080 x 700 design space. */
class VeskContent : public juce::Component
{
public:
    explicit VeskContent (TavrinAudioProcessor&);
    ~VeskContent() override;

    void paint (juce::Graphics&) override;

private:
    TavrinAudioProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskContent)
};
