// The fuzzers drive the processor without an editor: they link the processor and the layers below
// it, not the user interface, so createEditor has nothing to build.

#include "processor/TavrinAudioProcessor.h"

juce::AudioProcessorEditor* TavrinAudioProcessor::createEditor()
{
    return nullptr;
}
