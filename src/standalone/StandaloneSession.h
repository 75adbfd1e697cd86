#pragma once

#include "processor/StandaloneAudioDevices.h"
#include "processor/StandaloneSettingsFile.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <functional>
#include <memory>

namespace vesk::standalone
{

/** What the standalone application adds to the framework's plug-in holder while it runs:
    - the audio setup and the input mute are stored in the settings whenever they change, and the
      plug-in's state a few seconds after it changed (PluginStateKeeper), so that a crash or a
      kill keeps them;
    - the audio device is watched (AudioDeviceWatch): a device that stops by itself is reported
      and opened again when it comes back; the JACK device a first start found and opened is kept as
      the chosen one, so that the next start knows it (keepOpenedDeviceAsChosen);
    - the processor's latency is reported to JACK (reportJackLatency), and again within a second
      of a change;
    - a MIDI input of the application's own on the ALSA sequencer ("Vesk" / "MIDI In"), which any
      sequencer client, or a bridge from JACK MIDI, can connect to;
    - the state file choosers of the window's menu, which offer an existing folder and a file name
      with an extension, and write through the program's safe writer.
    Message thread. */
class StandaloneSession : private juce::ChangeListener,
                          private juce::Value::Listener,
                          private juce::Timer
{
public:
    /** preferredDevice: the JACK device a first start looks for (findPreferredJackDevice), which the
        holder's device manager was initialised with;
        onDeviceChange runs whenever the watched device stops or plays again. */
    StandaloneSession (juce::StandalonePluginHolder& holder, const juce::String& preferredDevice, std::function<void()> onDeviceChange);
    ~StandaloneSession() override;

    const AudioDeviceWatch& getDeviceWatch() const noexcept { return deviceWatch; }
    void retryAudioDevice() { deviceWatch.retryNow(); }

    void askUserToSaveState();
    void askUserToLoadState();

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueChanged (juce::Value&) override;
    void storeAudioSetup();
    void reportLatency();
    juce::File lastStateFile() const;
    void rememberStateFile (const juce::File&);

    juce::StandalonePluginHolder& holder;
    juce::Value muteInput;
    AudioDeviceWatch deviceWatch;
    PluginStateKeeper stateKeeper;
    std::unique_ptr<juce::MidiInput> midiInput;
    std::unique_ptr<juce::FileChooser> chooser;
};

} // namespace vesk::standalone
