// Where the processor meets its editor: the host's entry point and the processor's createEditor,
// the only code that needs both.

#include "editor/TavrinAudioProcessorEditor.h"
#include "platform/Platform.h"
#include "platform/StartupTrace.h"
#include "processor/TavrinAudioProcessor.h"

juce::AudioProcessorEditor* TavrinAudioProcessor::createEditor()
{
    // The factory pack may still be installing on its thread: the editor waits for it before it reads the library.
    vesk::platform::traceStartup ("editor-begin");
    auto* editor = new TavrinAudioProcessorEditor (editorServices());
    vesk::platform::traceStartup ("editor");
    return editor;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    vesk::platform::traceStartup ("processor-begin");
    vesk::platform::keepFrameworkFontsOffUserFolders(); // before the editor makes its first typeface
    auto* processor = new TavrinAudioProcessor();
    vesk::platform::traceStartup ("processor");
    return processor;
}
