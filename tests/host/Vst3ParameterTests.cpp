#include "HostFixture.h"
#include "Vst3SessionHost.h"

#include <set>

using namespace vesk::host;

namespace
{

std::unique_ptr<juce::AudioPluginInstance> createPlugin()
{
    juce::String error;
    auto plugin = LoadedPlugin::create (44100.0, 512, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

} // namespace

TEST (Vst3HostParameters, ReferenceWasWritten)
{
    const auto& ref = Reference::get();
    EXPECT_EQ (ref.parameters.size(), 130u);
    EXPECT_EQ (ref.programNames.size(), 121);
    EXPECT_GE (ref.bypassIndex, 0);
}

TEST (Vst3HostParameters, HostSeesEveryParameterByIndexAsTheProcessorDeclaresIt)
{
    auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& ref = Reference::get();
    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), (int) ref.parameters.size());

    int automatable = 0;

    for (const auto& expected : ref.parameters)
    {
        auto* p = params[expected.index];
        SCOPED_TRACE (expected.id.toStdString());
        EXPECT_EQ (p->getName (256), expected.name);
        EXPECT_NEAR (p->getDefaultValue(), expected.defaultValue, 1e-5f);
        EXPECT_NEAR (p->getValue(), ref.programValues.at (0)[(size_t) expected.index], 1e-4f);
        EXPECT_EQ (p->isAutomatable(), expected.automatable);

        // VST3 carries a step count for discrete parameters only.
        if (expected.discrete || expected.boolean)
            EXPECT_EQ (p->getNumSteps(), expected.numSteps);

        automatable += expected.automatable ? 1 : 0;
    }

    EXPECT_EQ (automatable, 122);
}

TEST (Vst3HostParameters, BypassIsTheHostBypassParameter)
{
    auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (256), Reference::get().parameters[(size_t) Reference::get().bypassIndex].name);
    EXPECT_EQ (bypass->getNumSteps(), 2);
}

TEST (Vst3HostParameters, ProgramsAreListedInOrder)
{
    auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& ref = Reference::get();

    ASSERT_EQ (plugin->getNumPrograms(), ref.programNames.size());
    EXPECT_EQ (plugin->getProgramName (0), "Synced Throw");

    for (int k = 0; k < ref.programNames.size(); ++k)
        EXPECT_EQ (plugin->getProgramName (k), ref.programNames[k]) << k;

    EXPECT_EQ (plugin->getCurrentProgram(), 0);
}

TEST (Vst3HostParameters, SwitchingProgramsThroughTheHostSetsTheirValues)
{
    auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& ref = Reference::get();
    plugin->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (const auto& [program, values] : ref.programPlainValues)
    {
        plugin->setCurrentProgram (program);

        // The host hands the program change to the plug-in from its message loop.
        for (int i = 0; i < 4; ++i)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            pumpMessages (50);
        }

        EXPECT_EQ (plugin->getCurrentProgram(), program);

        // What the plug-in now holds (and would save into the project) is the program's values.
        const auto params = pluginParamsFromHostState (*plugin);
        ASSERT_TRUE (params.isValid()) << "program " << program;
        EXPECT_EQ ((int) params["program"], program);

        int compared = 0;

        for (const auto& child : params)
        {
            const auto id = child["id"].toString();

            if (values.count (id) == 0)
                continue;

            EXPECT_NEAR ((float) child["value"], values.at (id), 1e-3f * juce::jmax (1.0f, std::abs (values.at (id))))
                << "program " << program << " " << id;
            ++compared;
        }

        EXPECT_EQ (compared, (int) ref.parameters.size()) << "program " << program;
    }

    EXPECT_NE (ref.programPlainValues.at (0), ref.programPlainValues.at (7));
}

// VST3 carries MIDI controllers as parameter changes: the host asks the plug-in which parameter stands in
// for each controller of each channel. Only all sound off (120) and all notes off (123) are read, so only
// they get a stand-in of their own; every other controller, aftertouch and pitch bend share one that the
// controller lists (a host that finds no assignment may stop asking for the others).
TEST (Vst3HostParameters, MidiControllersMapToStandInsOnlyForThoseTheProcessorReads)
{
    juce::String error;
    auto host = Vst3SessionHost::create (44100.0, 512, error);
    ASSERT_NE (host, nullptr) << error;

    const auto listed = host->listedParameters();
    std::set<uint32_t> readIds, otherIds;

    for (int channel = 0; channel < 16; ++channel)
    {
        for (int controller = 0; controller < 130; ++controller)
        {
            const auto id = host->midiControllerAssignment (channel, controller);
            ASSERT_TRUE (id.has_value()) << "channel " << channel << ", controller " << controller;
            ASSERT_EQ (listed.count (*id), 1u) << "channel " << channel << ", controller " << controller;

            if (controller == 120 || controller == 123)
            {
                EXPECT_EQ (listed.at (*id), "MIDI CC " + juce::String (channel) + "|" + juce::String (controller));
                readIds.insert (*id);
            }
            else
            {
                otherIds.insert (*id);
            }
        }
    }

    EXPECT_EQ (readIds.size(), 32u);
    ASSERT_EQ (otherIds.size(), 1u);
    EXPECT_EQ (readIds.count (*otherIds.begin()), 0u);

    // The processor's parameters and the program, the 32 stand-ins and the shared one.
    EXPECT_EQ (listed.size(), Reference::get().parameters.size() + 1 + 32 + 1);
}
