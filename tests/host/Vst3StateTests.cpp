// A project saved and opened again, through the VST3 module: an instance that takes another
// instance's state renders what that instance renders, bit for bit.

#include "HostFixture.h"

#include <cstring>

using namespace vesk::host;

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** An instance as a host runs it for an export (offline), or nullptr. */
std::unique_ptr<juce::AudioPluginInstance> createOffline()
{
    juce::String error;
    auto plugin = LoadedPlugin::create (rate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;

    if (plugin != nullptr)
    {
        plugin->setNonRealtime (true);
        plugin->setPlayConfigDetails (2, 2, rate, blockSize);
    }

    return plugin;
}

/** Silent blocks with the message loop run between them, so that what the host changed reaches
    the plug-in. */
void runSilence (juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
        pumpMessages (20);
    }
}

/** Prepared again (the engines start empty), then the test signal. */
std::vector<float> renderAfterPreparing (juce::AudioPluginInstance& plugin, int blocks)
{
    plugin.releaseResources();
    plugin.prepareToPlay (rate, blockSize);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        fillTestSignal (buffer, (int64_t) b * blockSize, rate);
        plugin.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
    }

    return out;
}

/** The index of the first sample that differs in its bits, or -1. */
long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;

    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (long) i;

    return -1;
}

} // namespace

TEST (Vst3HostState, AnInstanceLoadedWithTheStateRendersWhatItsSourceRendered)
{
    // Programs with drawn lanes, with morph targets and with the Delay lane from tilt and curve,
    // each tweaked from the host as automation does (the Reverse Split frequency among them,
    // whose logarithmic range does not give every value back from its normalisation).
    for (const int program : { 0, 1, 3, 65 })
    {
        SCOPED_TRACE ("program " + std::to_string (program));
        auto source = createOffline();
        auto loaded = createOffline();
        ASSERT_TRUE (source != nullptr && loaded != nullptr);

        // Both run the same blocks before the render, so that everything that runs on with the
        // blocks (free LFOs, beat positions) is where it is in the other.
        source->prepareToPlay (rate, blockSize);
        source->setCurrentProgram (program);
        runSilence (*source, 4);
        ASSERT_EQ (source->getCurrentProgram(), program);

        ASSERT_TRUE (setHostParameter (*source, "revsplit", 0.211855054f));
        ASSERT_TRUE (setHostParameter (*source, "mix", 0.61803399f));
        ASSERT_TRUE (setHostParameter (*source, "feedback", 0.41421356f));
        runSilence (*source, 4);

        juce::MemoryBlock state;
        source->getStateInformation (state);

        loaded->prepareToPlay (rate, blockSize);
        loaded->setStateInformation (state.getData(), (int) state.getSize());
        runSilence (*loaded, 8);

        const auto expected = renderAfterPreparing (*source, 96);
        const auto got = renderAfterPreparing (*loaded, 96);

        double energy = 0.0;

        for (const auto v : expected)
            energy += std::abs ((double) v);

        EXPECT_GT (energy, 1.0);
        EXPECT_EQ (firstDifference (expected, got), -1);
    }
}
