/*
 * Checks the built plug-in through a JUCE plug-in host: its module and description, its buses,
 * processing at two rate and block-size pairs, a state round trip and repeated editor opening.
 * Each test makes its own instance through LoadedPlugin::create. Processing sets the play
 * configuration and prepares before any block, and releases afterwards.
 */
#include "HostFixture.h"

using namespace vesk::host;

namespace
{

// Feeds whole blocks of the test signal until at least the given seconds have gone through, so the
// count rounds up: 1 s at 44100 Hz in blocks of 512 runs 87 blocks (44544 samples). A failed
// finiteness check ends only this helper, not the calling test. When lastBlock is given, it
// receives the output of the final block.
void processSeconds (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, double seconds, juce::AudioBuffer<float>* lastBlock = nullptr)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int64_t position = 0;
    const auto total = (int64_t) (seconds * sampleRate);

    while (position < total)
    {
        fillTestSignal (buffer, position, sampleRate);
        midi.clear();
        plugin.processBlock (buffer, midi);
        ASSERT_TRUE (allFinite (buffer)) << "non-finite output at sample " << position;
        position += blockSize;
    }

    if (lastBlock != nullptr)
        lastBlock->makeCopyOf (buffer);
}

} // namespace

TEST (Vst3Host, ModuleIsBuilt)
{
    EXPECT_TRUE (LoadedPlugin::modulePath().isDirectory()) << LoadedPlugin::modulePath().getFullPathName();
}

TEST (Vst3Host, DescriptionCarriesTheProductIdentity)
{
    const auto& desc = LoadedPlugin::description();
    EXPECT_EQ (desc.pluginFormatName, "VST3");
    EXPECT_EQ (desc.name, "Vesk");
    EXPECT_EQ (desc.manufacturerName, "Korvi");
    EXPECT_EQ (desc.category, "Fx|Delay");
    EXPECT_EQ (desc.version, "0.2.0");
    EXPECT_FALSE (desc.isInstrument);
    EXPECT_EQ (desc.numInputChannels, 2);
    EXPECT_EQ (desc.numOutputChannels, 2);
}

TEST (Vst3Host, InstanceHasStereoBusesAndMidiInput)
{
    juce::String error;
    auto plugin = LoadedPlugin::create (44100.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    EXPECT_EQ (plugin->getName(), "Vesk");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (plugin->getBusCount (true), 2); // input and sidechain
    EXPECT_EQ (plugin->getBusCount (false), 1);
}

TEST (Vst3Host, ProcessesAudioAtCommonRatesAndBlockSizes)
{
    const std::pair<double, int> setups[] = { { 44100.0, 512 }, { 48000.0, 64 } };

    for (const auto& [rate, block] : setups)
    {
        SCOPED_TRACE (juce::String (rate) + " Hz / " + juce::String (block));
        juce::String error;
        auto plugin = LoadedPlugin::create (rate, block, error);
        ASSERT_NE (plugin, nullptr) << error;

        // The channel layout and rate are set before prepareToPlay, so the instance prepares for
        // stereo at this rate and block size.
        plugin->setPlayConfigDetails (2, 2, rate, block);
        plugin->prepareToPlay (rate, block);
        processSeconds (*plugin, rate, block, 1.0);
        plugin->releaseResources();
    }
}

TEST (Vst3Host, StateSavesAndRestores)
{
    juce::String error;
    auto first = LoadedPlugin::create (44100.0, 512, error);
    ASSERT_NE (first, nullptr) << error;

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    auto second = LoadedPlugin::create (44100.0, 512, error);
    ASSERT_NE (second, nullptr) << error;
    second->setStateInformation (state.getData(), (int) state.getSize());

    juce::MemoryBlock again;
    second->getStateInformation (again);
    // The second instance must give back byte for byte the state it was given, so a save and load
    // neither loses nor adds anything.
    EXPECT_EQ (state, again);
}

TEST (Vst3Host, EditorOpensAndClosesRepeatedly)
{
    juce::String error;
    auto plugin = LoadedPlugin::create (44100.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->hasEditor());

    for (int i = 0; i < 3; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1080);
        EXPECT_EQ (editor->getHeight(), 700);

        editor->setVisible (true);
        pumpMessages (100);
        // The instance is told the editor is going before it is destroyed, so it drops its pointer
        // to it. The message pumps let the shown editor and its teardown run their queued work.
        plugin->editorBeingDeleted (editor.get());
        editor.reset();
        pumpMessages (20);
    }
}
