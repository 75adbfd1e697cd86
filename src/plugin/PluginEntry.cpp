// Where the processor meets its editor: the host's entry point and the processor's createEditor,
// the only code that needs both.

#include "editor/TavrinAudioProcessorEditor.h"
#include "processor/TavrinAudioProcessor.h"

juce::AudioProcessorEditor* TavrinAudioProcessor::createEditor()
{
    ensurePresetPackInstalled();
    return new TavrinAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TavrinAudioProcessor();
}
