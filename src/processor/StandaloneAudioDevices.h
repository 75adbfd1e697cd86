#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

namespace vesk::standalone
{

/** The JACK device a first start opens, from the JACK type's input and output device names (JACK
    clients with ports): "system" (the server's own ports) when it has both, else the first output
    that is also an input, else the first output; empty when there is none, or when the name holds
    a wildcard character (the framework matches the preferred name as a wildcard pattern). */
juce::String preferredJackDeviceName (const juce::StringArray& inputs, const juce::StringArray& outputs);

/** Scans JACK (the framework loads libjack at run time; without it, or without a running server,
    there is nothing) and returns preferredJackDeviceName of what it found. */
juce::String findPreferredJackDevice();

/** The device the manager runs, for the log: "system" (JACK), 48000 Hz, 1024 samples; or no
    device (ALSA). */
juce::String describeAudioDevice (juce::AudioDeviceManager& manager);

/** The device a stored device state (the manager's "DEVICESETUP" element) names, read as the
    framework reads it when it opens the state: its type name and setup. False (nothing written)
    when the state names no device. */
bool storedAudioDevice (const juce::XmlElement& state, juce::String& typeName, juce::AudioDeviceManager::AudioDeviceSetup& setup);

/** The manager's state ("DEVICESETUP") for the device it runs, with the attributes the manager
    writes for a device the user chose: type, output and input names, rate, the buffer size when it
    is not the device's default, and the channels when they are not the default ones. Null without
    an open device. MIDI devices are not written: none is enabled before a device is chosen. */
std::unique_ptr<juce::XmlElement> openedDeviceState (juce::AudioDeviceManager& manager);

/** The device the manager opened by itself (no device stored or chosen: a first start) becomes its
    chosen device, as if the user had chosen it, so that the manager's state (createStateXml) names
    it from then on and a later start that cannot open it knows what it missed. The open device is
    not opened again. The channel counts and the preferred device name are those the manager was
    initialised with. False (nothing changed) when the manager holds a state already or runs no
    device. */
bool keepOpenedDeviceAsChosen (juce::AudioDeviceManager& manager, int numInputChannels, int numOutputChannels, const juce::String& preferredDefaultDeviceName);

/** Watches the device manager's audio device. When a device that was playing stops by itself
    (the JACK server went away: the framework closes the device from JACK's shutdown callback and
    reports no error; or an ALSA device failed), the watch reports it and tries to open the same
    device again every retryIntervalMs, or at once at retryNow, until it plays; it never retries
    sooner than settleMs after the stop, so that the device's own shutdown has finished. A device
    the user opens that plays ends the watch. A stored device that did not open at the start (the
    JACK server did not answer in time) is watched in the same way (expectStoredDevice). Message
    thread. */
class AudioDeviceWatch : private juce::ChangeListener
{
public:
    static constexpr int retryIntervalMs = 2000;
    static constexpr int settleMs = 1000;

    /** onChange runs on the message thread whenever isStopped changes; clockMs (milliseconds,
        steady; the high-resolution millisecond counter when not given) tells the time. */
    AudioDeviceWatch (juce::AudioDeviceManager& manager, std::function<void()> onChange, std::function<double()> clockMs = {});
    ~AudioDeviceWatch() override;

    /** The device the stored state names: when the manager runs none of that type, it is reported
        as not started and tried again as a stopped device is. Nothing when a device plays, when the
        state names none, or when the manager runs another type of device (the framework fell back
        to one). */
    void expectStoredDevice (const juce::XmlElement& state);

    /** Looks at the device (the owner calls this from a timer too: the manager does not report
        every stop) and retries when one is due. */
    void check();

    /** Tries to open the stopped device now (when settleMs have passed since the stop). */
    void retryNow();

    bool isStopped() const noexcept { return stopped; }
    /** Whether the stopped device is a stored one that has not played since the start. */
    bool neverStarted() const noexcept { return stopped && ! hasPlayed; }
    /** The device that played last (the stopped one, while isStopped), as "system" (JACK). */
    juce::String describeDevice() const;
    /** The error of the last retry, if it gave one. */
    const juce::String& getLastRetryError() const noexcept { return lastRetryError; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    bool isPlaying() const;
    void setStopped (bool);

    juce::AudioDeviceManager& manager;
    std::function<void()> onChange;
    std::function<double()> clockMs;
    juce::String lastTypeName;
    juce::AudioDeviceManager::AudioDeviceSetup lastSetup;
    bool hasPlayed = false, stopped = false;
    double stoppedAtMs = 0.0, lastRetryMs = 0.0;
    juce::String lastRetryError;
};

} // namespace vesk::standalone
