#include "StandaloneSession.h"

#include "JackLatencyReport.h"
#include "model/OutsideXml.h"
#include "model/SafeFileWriter.h"
#include "platform/Platform.h"

namespace vesk::standalone
{

namespace
{
/** A state file holds the framework's binary form of the state's XML: a header of 8 bytes, the
    text and its terminating zero. */
constexpr size_t maxStateFileBytes = maxOutsideXmlBytes + 16;

const char* const lastStateFileKey = "lastStateFile";

juce::PropertySet& emptySettings()
{
    static juce::PropertySet none;
    return none;
}
} // namespace

StandaloneSession::StandaloneSession (juce::StandalonePluginHolder& holderToUse, const juce::String& preferredDevice, std::function<void()> onDeviceChange)
    : holder (holderToUse)
    , deviceWatch (holder.deviceManager, std::move (onDeviceChange))
    , stateKeeper ([this] (juce::MemoryBlock& block)
                   {
                       if (holder.processor == nullptr)
                           return false;

                       holder.processor->getStateInformation (block);
                       return block.getSize() > 0; },
                   holder.settings != nullptr ? *holder.settings : emptySettings())
{
    holder.deviceManager.addChangeListener (this);
    muteInput.referTo (holder.getMuteInputValue());
    muteInput.addListener (this);

    // The JACK device a first start found and opened is stored as if the user had chosen it: a later
    // start that cannot open it then reports it and tries again, as it does for a device chosen. A
    // device the framework fell back to (no JACK server) is not, so a later start still looks for JACK.
    const auto setup = holder.deviceManager.getAudioDeviceSetup();

    if (preferredDevice.isNotEmpty() && (setup.outputDeviceName == preferredDevice || setup.inputDeviceName == preferredDevice))
        keepOpenedDeviceAsChosen (holder.deviceManager, holder.getNumInputChannels(), holder.getNumOutputChannels(), preferredDevice);

    storeAudioSetup();
    reportLatency();
    juce::Logger::writeToLog ("Audio: " + describeAudioDevice (holder.deviceManager));

    // The stored device may not have opened yet (a JACK server that answered too late): it is
    // tried again until it plays or the user chooses another.
    if (const auto stored = holder.deviceManager.createStateXml())
        deviceWatch.expectStoredDevice (*stored);

    // A sequencer port of our own (the ALSA client is named after the application). Absent where
    // the system has no sequencer.
    midiInput = juce::MidiInput::createNewDevice ("MIDI In", &holder.player);

    if (midiInput != nullptr)
        midiInput->start();

    startTimer (1000);
}

StandaloneSession::~StandaloneSession()
{
    stopTimer();

    if (midiInput != nullptr)
        midiInput->stop();

    midiInput = nullptr;
    muteInput.removeListener (this);
    holder.deviceManager.removeChangeListener (this);
}

void StandaloneSession::storeAudioSetup()
{
    // The framework's own store (device setup and input mute); the settings file writes itself
    // when a value changed.
    holder.saveAudioDeviceState();
}

void StandaloneSession::changeListenerCallback (juce::ChangeBroadcaster*)
{
    storeAudioSetup();
}

void StandaloneSession::valueChanged (juce::Value&)
{
    storeAudioSetup();
}

void StandaloneSession::reportLatency()
{
    if (holder.processor != nullptr)
        reportJackLatency (holder.processor->getLatencySamples());
}

void StandaloneSession::timerCallback()
{
    deviceWatch.check();
    reportLatency();
    stateKeeper.poll (juce::Time::getMillisecondCounterHiRes());
}

//==============================================================================
juce::File StandaloneSession::lastStateFile() const
{
    if (holder.settings == nullptr)
        return {};

    const auto path = holder.settings->getValue (lastStateFileKey);
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void StandaloneSession::rememberStateFile (const juce::File& file)
{
    if (holder.settings != nullptr)
        holder.settings->setValue (lastStateFileKey, file.getFullPathName());
}

void StandaloneSession::askUserToSaveState()
{
    const auto offered = stateFileToOffer (lastStateFile(),
                                           platform::specialLocation (juce::File::userDocumentsDirectory),
                                           platform::specialLocation (juce::File::userHomeDirectory));

    chooser = std::make_unique<juce::FileChooser> (TRANS ("Save current state"), offered);
    const auto flags = juce::FileBrowserComponent::saveMode
                       | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;

    chooser->launchAsync (flags, [this] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();

                              if (file == juce::File() || holder.processor == nullptr)
                                  return;

                              rememberStateFile (file);

                              juce::MemoryBlock data;
                              holder.processor->getStateInformation (data);
                              juce::String reason;

                              if (! writeFileAtomically (file, data.getData(), data.getSize(), &reason))
                                  juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                                          TRANS ("Error whilst saving"),
                                                                          couldNotWriteMessage (file.getFileName(), reason)); });
}

void StandaloneSession::askUserToLoadState()
{
    const auto offered = stateFileToOffer (lastStateFile(),
                                           platform::specialLocation (juce::File::userDocumentsDirectory),
                                           platform::specialLocation (juce::File::userHomeDirectory));

    // Opening starts in the folder: a name that does not exist would only be in the way.
    chooser = std::make_unique<juce::FileChooser> (TRANS ("Load a saved state"), offered.existsAsFile() ? offered : offered.getParentDirectory());
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    chooser->launchAsync (flags, [this] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();

                              if (file == juce::File() || holder.processor == nullptr)
                                  return;

                              rememberStateFile (file);
                              juce::MemoryBlock data;

                              if (readFileCapped (file, maxStateFileBytes, data) && data.getSize() > 0)
                                  holder.processor->setStateInformation (data.getData(), (int) data.getSize());
                              else
                                  juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                                          TRANS ("Error whilst loading"),
                                                                          TRANS ("Couldn't read from the specified file!")); });
}

} // namespace vesk::standalone
