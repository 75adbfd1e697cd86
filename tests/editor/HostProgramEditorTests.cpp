// A host's program selection while the editor shows: the preset button names the program the host
// selected, and the knobs show what the host saves, also when the plug-in is inactive and the
// selection waits for it to run.

#include "ContentTestSupport.h"
#include "support/ProcessorAccess.h"

#include "processor/FactoryPrograms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vesk::test;
using vesk::VeskContent;
using vesk::KnobId;

namespace
{
constexpr int spectralFreeze = 67;
constexpr int dustChamber = 74;
constexpr int tapeEcho = 99;

/** A processor made by the VST3 wrapper (where a host's selection may be held), with its editor
    and the editor's timer driven by direct calls. */
struct HostProgramInTheEditor : ::testing::Test
{
    std::unique_ptr<TavrinAudioProcessor> p = makeVst3();
    std::unique_ptr<TavrinAudioProcessorEditor> editor { dynamic_cast<TavrinAudioProcessorEditor*> (p->createEditor()) };
    VeskContent& c = editor->getContent();

    HostProgramInTheEditor()
    {
        c.stopTimer();
        setPlain (*p, "sync", 0.0f); // TIME shows milliseconds
        ticks();
    }

    static std::unique_ptr<TavrinAudioProcessor> makeVst3()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        auto made = std::make_unique<TavrinAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return made;
    }

    // TIME reads its slider, which the timer moves after the read-outs: two ticks.
    void ticks() { c.timerCallback(), c.timerCallback(); }

    juce::String shownName() { return c.presetNameButton.getButtonText(); }

    /** The parameters the host saves, read from the state it takes. */
    std::unique_ptr<juce::XmlElement> savedState()
    {
        juce::MemoryBlock block;
        p->getStateInformation (block);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    /** Each knob's read-out is the text of the value the state holds. */
    void expectKnobsShow (const juce::XmlElement& state)
    {
        const std::pair<KnobId, const char*> knobs[] = {
            { KnobId::mix, "mix" },
            { KnobId::feedback, "feedback" },
            { KnobId::time, "time" },
            { KnobId::diffuse, "diffuse" },
        };

        for (const auto& [knob, id] : knobs)
        {
            if (juce::String (id) == "time" && plainValue (*p, "sync") > 0.5f)
                continue; // a synced TIME shows its division

            auto* param = parameter (*p, id);
            float saved = -1.0f;

            for (auto* element : state.getChildWithTagNameIterator ("PARAM"))
                if (element->getStringAttribute ("id") == id)
                    saved = (float) element->getDoubleAttribute ("value");

            EXPECT_EQ (c.knob (knob).valueLabel.getText(), param->getText (param->convertTo0to1 (saved), 1024)) << id;
        }
    }
};
} // namespace

TEST_F (HostProgramInTheEditor, AProgramChosenForAnInactivePlugInShowsAndSavesWithTheChangesMadeAfterIt)
{
    // Never activated: no block comes. The host selects the program and sets two parameters before
    // the editor's next tick.
    p->setCurrentProgram (dustChamber);
    parameter (*p, "mix")->setValueNotifyingHost (0.9f);
    parameter (*p, "feedback")->setValueNotifyingHost (0.1f);
    ticks();

    EXPECT_EQ (shownName(), "Dust Chamber");
    const auto state = savedState();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getIntAttribute ("program", -1), dustChamber);
    expectKnobsShow (*state);
    EXPECT_EQ (c.knob (KnobId::mix).valueLabel.getText(), "90 %");
    EXPECT_FLOAT_EQ (plainValue (*p, "time"), vesk::getFactoryProgram (dustChamber)->time);

    // A change after the program landed is an ordinary one.
    parameter (*p, "mix")->setValueNotifyingHost (0.3f);
    ticks();
    const auto later = savedState();
    ASSERT_NE (later, nullptr);
    expectKnobsShow (*later);
    EXPECT_EQ (c.knob (KnobId::mix).valueLabel.getText(), "30 %");
}

TEST_F (HostProgramInTheEditor, ThePresetButtonNamesAHeldSelectionAndFollowsItWhenItLands)
{
    p->prepareToPlay (48000.0, 512);
    p->loadFactoryProgram (spectralFreeze);
    ticks();
    ASSERT_EQ (shownName(), "Spectral Freeze");

    // The host selects a program and then holds the program lock in another call, so the editor's
    // tick cannot apply the selection yet: it names the selection all the same.
    p->setCurrentProgram (tapeEcho);
    std::atomic<bool> entered { false }, release { false };
    std::thread hostCall ([&]
                          {
                              auto& lock = ProcessorAccess::programLock (*p);
                              lock.enter();
                              entered = true;

                              while (! release)
                                  std::this_thread::sleep_for (std::chrono::milliseconds (1));

                              lock.exit(); });

    while (! entered)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ticks();
    EXPECT_EQ (shownName(), "Tape Echo");
    EXPECT_EQ (p->library().getCurrentPresetName(), "Tape Echo");
    EXPECT_EQ (p->getCurrentProgram(), tapeEcho);
    release = true;
    hostCall.join();

    // The selection lands through the host (not the editor), and the editor follows.
    const auto state = savedState();
    ASSERT_NE (state, nullptr);
    ticks();
    EXPECT_EQ (shownName(), "Tape Echo");
    EXPECT_EQ (c.presetNameButton.getTooltip(), "Preset - " + vesk::getFactoryProgramCategory (tapeEcho) + "/Tape Echo. Click to browse.");
    expectKnobsShow (*state);
}
