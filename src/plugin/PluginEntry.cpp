// Where the processor meets its editor: the host's entry point and the processor's createEditor,
// the only code that needs both.

#include "editor/TavrinAudioProcessorEditor.h"
#include "platform/StartupTrace.h"
#include "processor/TavrinAudioProcessor.h"

juce::AudioProcessorEditor* TavrinAudioProcessor::createEditor()
{
    vesk::platform::traceStartup ("editor-begin");
    ensurePresetPackInstalled();
    auto* editor = new TavrinAudioProcessorEditor (*this);
    vesk::platform::traceStartup ("editor");
    return editor;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    vesk::platform::traceStartup ("processor-begin");
    auto* processor = new TavrinAudioProcessor();
    vesk::platform::traceStartup ("processor");
    return processor;
}
