/*
 * Tests the standalone audio-device helpers: choosing a JACK device name on a first start, reading
 * a stored DEVICESETUP element, keeping a device the manager opened by itself as if the user had
 * chosen it, and AudioDeviceWatch, which reports a device whose server went away and opens it
 * again. A fake server, device and device type let each test stop and restart the server at will.
 * WatchedManager drives the watch by calling check() against a clock the test advances by hand, so
 * every retry happens at a known time. The manager gets the fake type and its stored setup before
 * the watch is built, and the watch is destroyed before the manager closes its device.
 */
#include "processor/StandaloneAudioDevices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vesk::standalone;

// Each case gives the server's input and output port names and the one name the helper should
// pick, an empty string meaning none.
TEST (StandaloneAudioDevices, AFirstStartPrefersTheServersOwnPorts)
{
    struct Case
    {
        const char* name;
        juce::StringArray inputs, outputs;
        const char* expected;
    };

    // In the second case neither list holds "system", so the outputs are searched in order: "x" is
    // not an input, and "a" is, so "a" wins over "b". A name containing '*' is expected to give no
    // name at all.
    const Case cases[] = {
        { "system among others", { "PulseAudio JACK Source", "system" }, { "PulseAudio JACK Sink", "system" }, "system" },
        { "no system: the first output that is also an input", { "b", "a" }, { "x", "a", "b" }, "a" },
        { "outputs only", {}, { "out" }, "out" },
        { "no server", {}, {}, "" },
        { "a name the framework would read as a pattern", { "a*" }, { "a*" }, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (preferredJackDeviceName (c.inputs, c.outputs), juce::String (c.expected)) << c.name;
}

TEST (StandaloneAudioDevices, AStoredDeviceIsReadAsTheFrameworkReadsIt)
{
    // names is the helper's return value: whether the element names a device. defaultChannels is
    // the expected useDefaultInputChannels.
    struct Case
    {
        const char* name;
        const char* xml;
        bool names;
        const char* type;
        const char* input;
        const char* output;
        double rate;
        int bufferSize;
        bool defaultChannels;
    };

    // The channel attributes are bit masks written as binary strings, as JUCE stores a BigInteger:
    // "1" is channel 0 alone, integer 1, and "11" is channels 0 and 1, integer 3, which the checks
    // further down expect.
    const auto* chosen = R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="capture" )"
                         R"(audioDeviceRate="96000.0" audioDeviceBufferSize="512" audioDeviceInChans="1" audioDeviceOutChans="11"/>)";
    // The one-name form fills both input and output from audioDeviceName. Each case that returns
    // false leaves type empty and the setup at a fresh AudioDeviceSetup's values: rate 0, buffer
    // size 0 and default input channels.
    const Case cases[] = {
        { "a chosen device", chosen, true, "JACK", "capture", "system", 96000.0, 512, false },
        { "the older one-name form", R"(<DEVICESETUP deviceType="ALSA" audioDeviceName="hw:0"/>)", true, "ALSA", "hw:0", "hw:0", 0.0, 0, true },
        { "outputs only", R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>)", true, "JACK", "", "system", 0.0, 0, true },
        { "no device chosen", R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="" audioInputDeviceName=""/>)", false, "", "", "", 0.0, 0, true },
        { "no type", R"(<DEVICESETUP audioOutputDeviceName="system"/>)", false, "", "", "", 0.0, 0, true },
        { "another element", R"(<SETUP deviceType="JACK" audioOutputDeviceName="system"/>)", false, "", "", "", 0.0, 0, true },
    };

    for (const auto& c : cases)
    {
        const auto xml = juce::parseXML (c.xml);
        ASSERT_NE (xml, nullptr) << c.name;
        juce::String type;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        EXPECT_EQ (storedAudioDevice (*xml, type, setup), c.names) << c.name;
        EXPECT_EQ (type, juce::String (c.type)) << c.name;
        EXPECT_EQ (setup.inputDeviceName, juce::String (c.input)) << c.name;
        EXPECT_EQ (setup.outputDeviceName, juce::String (c.output)) << c.name;
        EXPECT_EQ (setup.sampleRate, c.rate) << c.name;
        EXPECT_EQ (setup.bufferSize, c.bufferSize) << c.name;
        EXPECT_EQ (setup.useDefaultInputChannels, c.defaultChannels) << c.name;

        // Channel masks are only compared where the element gives them explicitly.
        if (c.names && ! c.defaultChannels)
        {
            EXPECT_EQ (setup.inputChannels.toInteger(), 1) << c.name;
            EXPECT_EQ (setup.outputChannels.toInteger(), 3) << c.name;
        }
    }
}

//==============================================================================
namespace
{
/** A sound server the test starts and stops, with devices that behave as the framework's JACK
    devices do: when the server goes, a device stops and closes by itself, reports nothing, and
    cannot open again. */
struct FakeServer
{
    // devices lists every FakeDevice alive now, so stop() can reach them all; devicesMade only
    // ever grows, which lets a test tell whether a retry made a new device; opens counts
    // successful opens only.
    bool running = true;
    std::vector<juce::AudioIODevice*> devices;
    int devicesMade = 0, opens = 0;
    void stop();
};

class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (FakeServer& s, const juce::String& deviceName)
        : juce::AudioIODevice (deviceName, "Fake")
        , server (s)
    {
        // Registering here is what makes the static_cast in FakeServer::stop() valid: only
        // FakeDevice adds to the list.
        server.devices.push_back (this);
        ++server.devicesMade;
    }

    ~FakeDevice() override
    {
        // Closing first sends audioDeviceStopped to a running callback before the device leaves
        // the server's list.
        close();
        server.devices.erase (std::find (server.devices.begin(), server.devices.end(), this));
    }

    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override { return { "1", "2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 1024 }; }
    int getDefaultBufferSize() override { return 1024; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        // lost never clears, so a device once lost fails every later open and only a freshly
        // created device can play again.
        if (lost || ! server.running)
            return "no server";

        inputs = ins;
        outputs = outs;
        opened = true;
        ++server.opens;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    // The callback is only stored, and isPlaying() only turns true, once the device is open.
    void start (juce::AudioIODeviceCallback* cb) override
    {
        if (opened && cb != nullptr)
        {
            cb->audioDeviceAboutToStart (this);
            callback = cb;
        }
    }

    void stop() override
    {
        // The callback is cleared before it is told, so a second stop(), as close() after lose()
        // can cause, notifies nobody.
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 1024; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** The server went away under the device. */
    void lose()
    {
        // The error is reported to no one: getLastError() stays empty, and only isOpen() and
        // isPlaying() change.
        lost = true;
        close();
    }

private:
    FakeServer& server;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger inputs, outputs;
    bool opened = false, lost = false;
};

// A stopped server takes down every live device, which also keeps them from opening again.
void FakeServer::stop()
{
    running = false;

    for (auto* device : devices)
        static_cast<FakeDevice*> (device)->lose();
}

class FakeType : public juce::AudioIODeviceType
{
public:
    explicit FakeType (FakeServer& s)
        : juce::AudioIODeviceType ("Fake"), server (s) {}

    // The device names change only on a scan; between scans createDevice works from whatever the
    // last scan saw, whether or not the server is running now.
    void scanForDevices() override { names = server.running ? juce::StringArray { "system" } : juce::StringArray(); }
    juce::StringArray getDeviceNames (bool) const override { return names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? names.indexOf (d->getName()) : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& out, const juce::String& in) override
    {
        // The output name is preferred; the input name is used only when no output is named. A
        // name missing from the last scan gives no device.
        const auto name = out.isNotEmpty() ? out : in;
        return names.contains (name) ? new FakeDevice (server, name) : nullptr;
    }

private:
    FakeServer& server;
    juce::StringArray names;
};

struct SilentCallback : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int, const juce::AudioIODeviceCallbackContext&) override {}
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

struct WatchedManager
{
    // server is declared before manager, so it is destroyed after it and outlives every
    // FakeDevice, whose destructor still reaches server.devices.
    FakeServer server;
    juce::AudioDeviceManager manager;
    SilentCallback callback;
    // now is the clock, in milliseconds, that the watch reads; changes counts calls to the watch's
    // change callback.
    double now = 0.0;
    int changes = 0;
    std::unique_ptr<AudioDeviceWatch> watch;

    /** The stored device setup the manager starts from (the server running or not). */
    std::unique_ptr<juce::XmlElement> stored = juce::parseXML ("<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"/>");

    explicit WatchedManager (bool serverRunning = true)
    {
        server.running = serverRunning;
        manager.addAudioDeviceType (std::make_unique<FakeType> (server));
        manager.addAudioCallback (&callback);
        // With selectDefaultDeviceOnFailure false, a stored device that fails to open, as when the
        // server is not running, leaves the manager with no device instead of another one.
        manager.initialise (2, 2, stored.get(), false);
        // The watch gets the manager, a callback run on each change of its notice, and the
        // hand-driven clock.
        watch = std::make_unique<AudioDeviceWatch> (
            manager, [this]
            { ++changes; },
            [this]
            { return now; });
    }

    ~WatchedManager()
    {
        // The watch goes first so it no longer looks at the manager while its callback is removed
        // and its device closed.
        watch = nullptr;
        manager.removeAudioCallback (&callback);
        manager.closeAudioDevice();
    }

    bool playing()
    {
        auto* device = manager.getCurrentAudioDevice();
        return device != nullptr && device->isOpen() && device->isPlaying();
    }

    /** The watch's timer, once a second, until the time given. */
    void runUntil (double ms)
    {
        // The clock moves in whole seconds and never past ms: from 0 to 3000 the watch is checked
        // at 1000, 2000 and 3000; with less than a second to go, nothing runs.
        while (now + 1000.0 <= ms)
        {
            now += 1000.0;
            watch->check();
        }
    }
};
} // namespace

TEST (AudioDeviceWatch, ADeviceWhoseServerStopsIsReportedAndOpenedAgainWhenTheServerIsBack)
{
    WatchedManager m;
    ASSERT_TRUE (m.playing());
    // Taken while the user's device plays, to show later that the retries did not rewrite the
    // stored choice.
    const auto chosen = m.manager.createStateXml();
    ASSERT_NE (chosen, nullptr);
    m.runUntil (3000);
    EXPECT_FALSE (m.watch->isStopped());

    // One check after the stop is enough for the notice, and the change callback runs exactly once
    // for it.
    m.server.stop();
    m.watch->check();
    EXPECT_TRUE (m.watch->isStopped());
    EXPECT_EQ (m.changes, 1);
    EXPECT_EQ (m.watch->describeDevice(), "\"system\" (Fake)");

    // A retry at once would meet the device still shutting down: none sooner than settleMs.
    const auto made = m.server.devicesMade;
    m.watch->retryNow();
    EXPECT_EQ (m.server.devicesMade, made);

    // The server stays away: the tries fail, and the watch keeps at it.
    m.runUntil (m.now + 10000);
    EXPECT_TRUE (m.watch->isStopped());
    EXPECT_FALSE (m.playing());
    EXPECT_TRUE (m.watch->getLastRetryError().isNotEmpty());
    EXPECT_EQ (m.changes, 1);

    m.server.running = true;
    // Within one retry interval of the server's return, the watch opens the device again and the
    // change callback runs a second time, for the end of the notice.
    m.runUntil (m.now + AudioDeviceWatch::retryIntervalMs);
    EXPECT_FALSE (m.watch->isStopped());
    EXPECT_TRUE (m.playing());
    EXPECT_EQ (m.changes, 2);
    EXPECT_GT (m.server.devicesMade, made); // a fresh device: the lost one cannot open again

    // The user's choice, as the settings store it, is what it was.
    const auto after = m.manager.createStateXml();
    ASSERT_NE (after, nullptr);
    EXPECT_TRUE (after->isEquivalentTo (chosen.get(), false));
}

TEST (AudioDeviceWatch, RetryNowOpensTheDeviceWithoutWaitingForTheTimer)
{
    WatchedManager m;
    m.server.stop();
    m.watch->check();
    m.server.running = true;

    // Once settleMs has passed since the stop, retryNow() opens the device at once.
    m.now += AudioDeviceWatch::settleMs;
    m.watch->retryNow();
    EXPECT_FALSE (m.watch->isStopped());
    EXPECT_TRUE (m.playing());
}

TEST (AudioDeviceWatch, DevicesTheUserClosesOrThatNeverPlayedAreNotReported)
{
    {
        WatchedManager m;
        // A device the user closed is not treated as a lost one, however long the timer runs.
        m.manager.closeAudioDevice(); // the user chose no device
        m.runUntil (10000);
        EXPECT_FALSE (m.watch->isStopped());
        EXPECT_EQ (m.changes, 0);
    }

    {
        WatchedManager m;
        // The first watch is destroyed before the stop, so the one built after never saw the
        // device play and reports nothing.
        m.watch = nullptr;
        m.server.stop(); // stopped before anything watched it play
        m.watch = std::make_unique<AudioDeviceWatch> (
            m.manager, [&m]
            { ++m.changes; },
            [&m]
            { return m.now; });
        m.runUntil (10000);
        EXPECT_FALSE (m.watch->isStopped());
        EXPECT_EQ (m.changes, 0);
    }
}

TEST (AudioDeviceWatch, AnotherDeviceTheUserOpensWhileStoppedEndsTheNotice)
{
    WatchedManager m;
    m.server.stop();
    m.watch->check();
    ASSERT_TRUE (m.watch->isStopped());

    // Back, and opened from the settings before the timer got to it.
    m.server.running = true;
    // A rescan makes "system" known to the fake type again, so the manager can create it.
    m.manager.getCurrentDeviceTypeObject()->scanForDevices();
    m.manager.closeAudioDevice();
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.inputDeviceName = setup.outputDeviceName = "system";
    // setAudioDeviceSetup returns an empty string on success; the check right after sees the
    // device playing, ends the notice and counts the second change.
    ASSERT_TRUE (m.manager.setAudioDeviceSetup (setup, true).isEmpty());
    m.watch->check();
    EXPECT_FALSE (m.watch->isStopped());
    EXPECT_EQ (m.changes, 2);
}

TEST (AudioDeviceWatch, AStoredDeviceThatDidNotOpenAtTheStartIsTriedAgainUntilItPlays)
{
    WatchedManager m (false); // the server did not answer while the application started
    ASSERT_FALSE (m.playing());
    // With no device running, the stored setup names one the watch should have seen; it reports it
    // stopped and marks it as never started.
    m.watch->expectStoredDevice (*m.stored);
    EXPECT_TRUE (m.watch->isStopped());
    EXPECT_TRUE (m.watch->neverStarted());
    EXPECT_EQ (m.changes, 1);
    EXPECT_EQ (m.watch->describeDevice(), "\"system\" (Fake)");

    m.runUntil (6000);
    EXPECT_TRUE (m.watch->isStopped());
    EXPECT_TRUE (m.watch->getLastRetryError().isNotEmpty());

    m.server.running = true;
    m.runUntil (m.now + AudioDeviceWatch::retryIntervalMs);
    EXPECT_TRUE (m.playing());
    EXPECT_FALSE (m.watch->isStopped());
    EXPECT_EQ (m.changes, 2);

    // The user's stored choice is what it was; a later stop is a stop.
    const auto after = m.manager.createStateXml();
    ASSERT_NE (after, nullptr);
    EXPECT_TRUE (after->isEquivalentTo (m.stored.get(), false));
    m.server.stop();
    m.watch->check();
    EXPECT_TRUE (m.watch->isStopped());
    EXPECT_FALSE (m.watch->neverStarted());
}

TEST (AudioDeviceWatch, AStoredDeviceIsNotExpectedWhenADeviceRunsOrTheStateNamesNone)
{
    {
        WatchedManager m; // it opened
        // A device is already running, so the stored setup raises no notice.
        m.watch->expectStoredDevice (*m.stored);
        EXPECT_FALSE (m.watch->isStopped());
    }

    {
        WatchedManager m (false);
        const auto none = juce::parseXML ("<DEVICESETUP deviceType=\"Fake\"/>");
        const auto otherType = juce::parseXML ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"hw:0\"/>");

        // One state names no device; the other names a type the manager does not hold. Neither
        // raises a notice, and devicesMade staying 0 shows the watch tried to open nothing.
        for (const auto* state : { none.get(), otherType.get() })
        {
            m.watch->expectStoredDevice (*state);
            m.runUntil (m.now + 5000);
            EXPECT_FALSE (m.watch->isStopped());
        }

        EXPECT_EQ (m.changes, 0);
        EXPECT_EQ (m.server.devicesMade, 0);
    }
}

TEST (StandaloneAudioDevices, TheDeviceAFirstStartOpenedIsKeptAsIfTheUserHadChosenIt)
{
    struct Manager
    {
        FakeServer server;
        juce::AudioDeviceManager manager;
        SilentCallback callback;

        explicit Manager (const juce::XmlElement* stored = nullptr, bool serverRunning = true)
        {
            server.running = serverRunning;
            manager.addAudioDeviceType (std::make_unique<FakeType> (server));
            manager.addAudioCallback (&callback);
            // The last argument is the preferred default device name, which the manager opens by
            // itself when there is no stored state.
            manager.initialise (2, 2, stored, false, "system");
        }

        ~Manager()
        {
            manager.removeAudioCallback (&callback);
            manager.closeAudioDevice();
        }
    };

    // A first start: the manager opened the preferred device by itself and has no state to store.
    Manager first;
    auto* device = first.manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    // A device opened this way leaves createStateXml() empty, so nothing of it would be stored.
    ASSERT_EQ (first.manager.createStateXml(), nullptr);
    const auto opens = first.server.opens;

    // Returns true when it turned the running device into a stored choice; it reopens nothing, as
    // the unchanged device, open count and playing state below show.
    EXPECT_TRUE (keepOpenedDeviceAsChosen (first.manager, 2, 2, "system"));
    const auto kept = first.manager.createStateXml();
    ASSERT_NE (kept, nullptr);

    // The running device is left as it is.
    EXPECT_EQ (first.manager.getCurrentAudioDevice(), device);
    EXPECT_EQ (first.server.opens, opens);
    EXPECT_TRUE (device->isPlaying());

    // The state is the one the manager writes when the user chooses that device.
    Manager chosen;
    // This manager also opened "system" by itself; after it closes that device, setting "system"
    // with treatAsChosenDevice true writes the state of a device the user chose, to compare
    // against.
    chosen.manager.closeAudioDevice();
    auto setup = chosen.manager.getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = "system";
    ASSERT_TRUE (chosen.manager.setAudioDeviceSetup (setup, true).isEmpty());
    const auto reference = chosen.manager.createStateXml();
    ASSERT_NE (reference, nullptr);
    EXPECT_TRUE (kept->isEquivalentTo (reference.get(), false)) << kept->toString() << " against " << reference->toString();

    // Kept once; a manager that holds a state, or runs no device, is left alone.
    EXPECT_FALSE (keepOpenedDeviceAsChosen (first.manager, 2, 2, "system"));
    EXPECT_EQ (first.server.opens, opens);

    Manager none (nullptr, false);
    ASSERT_EQ (none.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (keepOpenedDeviceAsChosen (none.manager, 2, 2, "system"));
    EXPECT_EQ (none.manager.createStateXml(), nullptr);

    // The next start, while the server is away, knows the device it misses.
    Manager next (kept.get(), false);
    ASSERT_EQ (next.manager.getCurrentAudioDevice(), nullptr);
    const auto stored = next.manager.createStateXml();
    ASSERT_NE (stored, nullptr);
    AudioDeviceWatch watch (next.manager, {});
    watch.expectStoredDevice (*stored);
    EXPECT_TRUE (watch.neverStarted());
    EXPECT_EQ (watch.describeDevice(), "\"system\" (Fake)");
}
