#include "StandaloneAudioDevices.h"

#include <memory>

namespace vesk::standalone
{

juce::String preferredJackDeviceName (const juce::StringArray& inputs, const juce::StringArray& outputs)
{
    const auto pick = [&]() -> juce::String
    {
        if (inputs.contains ("system") && outputs.contains ("system"))
            return "system";

        for (const auto& name : outputs)
            if (inputs.contains (name))
                return name;

        return outputs[0];
    }();

    return pick.containsAnyOf ("*?") ? juce::String() : pick;
}

juce::String findPreferredJackDevice()
{
    const std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());

    if (jack == nullptr)
        return {};

    jack->scanForDevices();
    return preferredJackDeviceName (jack->getDeviceNames (true), jack->getDeviceNames (false));
}

juce::String describeAudioDevice (juce::AudioDeviceManager& manager)
{
    // The manager names no type while none has devices; it then uses its first.
    auto* typeObject = manager.getCurrentDeviceTypeObject();
    const auto type = " (" + (typeObject != nullptr ? typeObject->getTypeName() : juce::String ("no device type")) + ")";
    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr)
        return "no device" + type;

    return device->getName().quoted() + type + ", " + juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz, "
           + juce::String (device->getCurrentBufferSizeSamples()) + " samples";
}

bool storedAudioDevice (const juce::XmlElement& state, juce::String& typeName, juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    if (! state.hasTagName ("DEVICESETUP"))
        return false;

    juce::AudioDeviceManager::AudioDeviceSetup stored;
    const auto oneName = state.getStringAttribute ("audioDeviceName"); // the older form

    stored.inputDeviceName = oneName.isNotEmpty() ? oneName : state.getStringAttribute ("audioInputDeviceName");
    stored.outputDeviceName = oneName.isNotEmpty() ? oneName : state.getStringAttribute ("audioOutputDeviceName");

    const auto type = state.getStringAttribute ("deviceType");

    if (type.isEmpty() || (stored.inputDeviceName.isEmpty() && stored.outputDeviceName.isEmpty()))
        return false;

    stored.bufferSize = state.getIntAttribute ("audioDeviceBufferSize", stored.bufferSize);
    stored.sampleRate = state.getDoubleAttribute ("audioDeviceRate", stored.sampleRate);
    stored.inputChannels.parseString (state.getStringAttribute ("audioDeviceInChans", "11"), 2);
    stored.outputChannels.parseString (state.getStringAttribute ("audioDeviceOutChans", "11"), 2);
    stored.useDefaultInputChannels = ! state.hasAttribute ("audioDeviceInChans");
    stored.useDefaultOutputChannels = ! state.hasAttribute ("audioDeviceOutChans");

    typeName = type;
    setup = stored;
    return true;
}

std::unique_ptr<juce::XmlElement> openedDeviceState (juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr)
        return {};

    const auto setup = manager.getAudioDeviceSetup();
    auto state = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    state->setAttribute ("deviceType", manager.getCurrentAudioDeviceType());
    state->setAttribute ("audioOutputDeviceName", setup.outputDeviceName);
    state->setAttribute ("audioInputDeviceName", setup.inputDeviceName);
    state->setAttribute ("audioDeviceRate", device->getCurrentSampleRate());

    if (device->getDefaultBufferSize() != device->getCurrentBufferSizeSamples())
        state->setAttribute ("audioDeviceBufferSize", device->getCurrentBufferSizeSamples());

    if (! setup.useDefaultInputChannels)
        state->setAttribute ("audioDeviceInChans", setup.inputChannels.toString (2));

    if (! setup.useDefaultOutputChannels)
        state->setAttribute ("audioDeviceOutChans", setup.outputChannels.toString (2));

    return state;
}

bool keepOpenedDeviceAsChosen (juce::AudioDeviceManager& manager, int numInputChannels, int numOutputChannels, const juce::String& preferredDefaultDeviceName)
{
    if (manager.createStateXml() != nullptr)
        return false;

    const auto state = openedDeviceState (manager);

    if (state == nullptr)
        return false;

    // Neither choosing the open device again nor its type does anything (an unchanged setup of an
    // open device returns at once, and so does the current type), and the manager writes its state
    // only for a device chosen. Initialised from a state, the manager keeps that state first; the
    // setup it reads from it, laid over the running one, is the running one while the device's
    // active channels are the default ones, so the open device stays as it is (otherwise it is
    // opened again with the default channels, as a chosen device would be).
    const auto running = manager.getAudioDeviceSetup();
    manager.initialise (numInputChannels, numOutputChannels, state.get(), false, preferredDefaultDeviceName, &running);
    return manager.createStateXml() != nullptr;
}

//==============================================================================
AudioDeviceWatch::AudioDeviceWatch (juce::AudioDeviceManager& managerToWatch, std::function<void()> changed, std::function<double()> clock)
    : manager (managerToWatch)
    , onChange (std::move (changed))
    , clockMs (clock != nullptr ? std::move (clock) : []
                   { return juce::Time::getMillisecondCounterHiRes(); })
{
    manager.addChangeListener (this);
    check();
}

AudioDeviceWatch::~AudioDeviceWatch()
{
    manager.removeChangeListener (this);
}

void AudioDeviceWatch::changeListenerCallback (juce::ChangeBroadcaster*)
{
    check();
}

bool AudioDeviceWatch::isPlaying() const
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

void AudioDeviceWatch::setStopped (bool isNowStopped)
{
    if (stopped == isNowStopped)
        return;

    stopped = isNowStopped;

    if (onChange != nullptr)
        onChange();
}

void AudioDeviceWatch::check()
{
    const auto now = clockMs();

    if (isPlaying())
    {
        lastTypeName = manager.getCurrentAudioDeviceType();
        lastSetup = manager.getAudioDeviceSetup();
        hasPlayed = true;
        lastRetryError.clear();
        setStopped (false);
        return;
    }

    if (! stopped)
    {
        // No device at all is the user's choice (none, or one that failed to open from the
        // settings, which say so themselves); a device that is there and silent has stopped.
        if (! hasPlayed || manager.getCurrentAudioDevice() == nullptr)
        {
            hasPlayed = false;
            return;
        }

        stoppedAtMs = now;
        lastRetryMs = now;
        juce::Logger::writeToLog ("The audio device " + describeDevice() + " stopped");
        setStopped (true);
        return;
    }

    if (manager.getCurrentAudioDeviceType() != lastTypeName)
    {
        // The user chose another kind of device meanwhile.
        hasPlayed = false;
        setStopped (false);
        return;
    }

    if (now - lastRetryMs >= retryIntervalMs)
        retryNow();
}

void AudioDeviceWatch::expectStoredDevice (const juce::XmlElement& state)
{
    juce::String typeName;
    juce::AudioDeviceManager::AudioDeviceSetup setup;

    if (stopped || isPlaying() || ! storedAudioDevice (state, typeName, setup) || manager.getCurrentAudioDeviceType() != typeName)
        return;

    lastTypeName = typeName;
    lastSetup = setup;
    hasPlayed = false;
    stoppedAtMs = lastRetryMs = clockMs();
    juce::Logger::writeToLog ("The audio device " + describeDevice() + " did not start");
    setStopped (true);
}

void AudioDeviceWatch::retryNow()
{
    const auto now = clockMs();

    if (! stopped || now - stoppedAtMs < settleMs)
        return;

    lastRetryMs = now;
    juce::AudioIODeviceType* type = nullptr;

    for (auto* t : manager.getAvailableDeviceTypes())
        if (t->getTypeName() == lastTypeName)
            type = t;

    if (type == nullptr)
        return;

    type->scanForDevices();

    for (const auto isInput : { true, false })
    {
        const auto& name = isInput ? lastSetup.inputDeviceName : lastSetup.outputDeviceName;

        if (name.isNotEmpty() && ! type->getDeviceNames (isInput).contains (name))
        {
            lastRetryError = name.quoted() + " is not there";
            return;
        }
    }

    // The stopped device cannot start again (a JACK device has lost its client): a new one is made.
    manager.closeAudioDevice();
    const auto setup = lastSetup;
    lastRetryError = manager.setAudioDeviceSetup (setup, false);

    if (isPlaying())
    {
        juce::Logger::writeToLog ("The audio device plays again: " + describeAudioDevice (manager));
        check();
    }
}

juce::String AudioDeviceWatch::describeDevice() const
{
    const auto name = lastSetup.outputDeviceName.isNotEmpty() ? lastSetup.outputDeviceName : lastSetup.inputDeviceName;
    return name.quoted() + " (" + lastTypeName + ")";
}

} // namespace vesk::standalone
