// A host's program selection before the first block. A DAW that reopens a session selects the saved
// program and then loads the saved chunk; the selection must leave nothing behind that the wrapper
// could report to the host after the chunk (the program's values would overwrite the saved tweaks).

#include "ProcessorTestHelpers.h"
#include "processor/FactoryPrograms.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using vesk::test::plainValue;
using vesk::test::setPlain;

namespace
{
constexpr int wideWash = 3; // time 900 ms; program 0 has 500 ms
constexpr int inKeyBloom = 7; // time 1000 ms

std::unique_ptr<TavrinAudioProcessor> makeAs (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<TavrinAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

void runBlock (TavrinAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

/** Counts the parameter notifications a plug-in wrapper would pass on to its host. */
struct NotificationCounter : juce::AudioProcessorListener
{
    explicit NotificationCounter (juce::AudioProcessor& p)
        : processor (p) { processor.addListener (this); }
    ~NotificationCounter() override { processor.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++count; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    juce::AudioProcessor& processor;
    int count = 0;
};

float programTime (int index)
{
    return vesk::getFactoryProgram (index)->time;
}

juce::String stateText (TavrinAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? xml->toString() : juce::String();
}
} // namespace

TEST (HostProgramSelection, IsHeldOnlyInsideAPluginHostBeforeTheFirstBlock)
{
    using W = juce::AudioProcessor;

    struct Case
    {
        const char* name;
        W::WrapperType wrapper;
        bool prepare, runFirst, prepareAgain, held;
    };

    const Case cases[] = {
        { "a processor used directly, never prepared", W::wrapperType_Undefined, false, false, false, false },
        { "the standalone application before its first block", W::wrapperType_Standalone, true, false, false, false },
        { "a plug-in never prepared", W::wrapperType_VST3, false, false, false, true },
        { "a plug-in prepared, no block yet", W::wrapperType_VST3, true, false, false, true },
        { "a plug-in that runs", W::wrapperType_VST3, true, true, false, false },
        { "a plug-in prepared again after running", W::wrapperType_VST3, true, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeAs (c.wrapper);

        if (c.prepare)
            p->prepareToPlay (44100.0, 512);

        if (c.runFirst)
            runBlock (*p);

        if (c.prepareAgain)
            p->prepareToPlay (44100.0, 512);

        NotificationCounter notifications (*p);
        p->setCurrentProgram (wideWash);

        // The host reads back the program it selected either way.
        EXPECT_EQ (p->getCurrentProgram(), wideWash);

        if (c.held)
        {
            EXPECT_EQ (notifications.count, 0);
            EXPECT_FLOAT_EQ (plainValue (*p, "time"), programTime (0));
        }
        else
        {
            EXPECT_GT (notifications.count, 0);
            EXPECT_FLOAT_EQ (plainValue (*p, "time"), programTime (wideWash));
        }
    }
}

TEST (HostProgramSelection, ASessionsChunkLoadedAfterTheSelectionKeepsItsTweaks)
{
    // The session as saved: the program chosen while running, then tweaked.
    auto source = makeAs (juce::AudioProcessor::wrapperType_VST3);
    source->prepareToPlay (44100.0, 512);
    runBlock (*source);
    source->setCurrentProgram (wideWash);
    setPlain (*source, "mix", 0.7f);
    setPlain (*source, "time", 1234.0f);
    setPlain (*source, "eq2Gain", -4.5f);
    juce::MemoryBlock saved;
    source->getStateInformation (saved);
    const auto savedText = stateText (*source);

    // Reopened in a DAW's order: activated, the program selected, the chunk loaded, then blocks.
    auto p = makeAs (juce::AudioProcessor::wrapperType_VST3);
    p->prepareToPlay (44100.0, 512);
    p->setCurrentProgram (wideWash);
    p->setStateInformation (saved.getData(), (int) saved.getSize());

    for (int i = 0; i < 3; ++i)
    {
        runBlock (*p);
        p->timerCallback();
    }

    EXPECT_EQ (p->getCurrentProgram(), wideWash);
    EXPECT_FLOAT_EQ (plainValue (*p, "mix"), 0.7f);
    EXPECT_FLOAT_EQ (plainValue (*p, "time"), 1234.0f);
    EXPECT_EQ (stateText (*p), savedText);
}

TEST (HostProgramSelection, WithoutAStateLoadTheSelectionLandsAfterTheFirstBlock)
{
    auto p = makeAs (juce::AudioProcessor::wrapperType_VST3);
    p->prepareToPlay (44100.0, 512);
    p->setCurrentProgram (wideWash);

    // The timer alone does not apply it: no block has run.
    p->timerCallback();
    EXPECT_FLOAT_EQ (plainValue (*p, "time"), programTime (0));

    runBlock (*p);
    EXPECT_FLOAT_EQ (plainValue (*p, "time"), programTime (0)); // nothing heavy on the audio thread
    p->timerCallback();
    EXPECT_FLOAT_EQ (plainValue (*p, "time"), programTime (wideWash));
    EXPECT_EQ (p->getCurrentProgram(), wideWash);

    // Applied once: a later tweak stays.
    setPlain (*p, "time", 777.0f);
    runBlock (*p);
    p->timerCallback();
    EXPECT_FLOAT_EQ (plainValue (*p, "time"), 777.0f);
}

TEST (HostProgramSelection, WhatEndsAHeldSelection)
{
    // A state saved with program 0 and a time of its own.
    juce::MemoryBlock otherState;
    {
        auto other = makeAs (juce::AudioProcessor::wrapperType_Undefined);
        setPlain (*other, "time", 321.0f);
        other->getStateInformation (otherState);
    }

    struct Case
    {
        const char* name;
        std::function<void (TavrinAudioProcessor&)> action;
        int program;
        float time, mix; // after the tweak of mix to 0.66 and a block
    };

    const Case cases[] = {
        { "a state load drops it", [&] (TavrinAudioProcessor& p)
          { p.setStateInformation (otherState.getData(), (int) otherState.getSize()); },
          0,
          321.0f,
          0.66f },
        { "a block that is no state leaves it held", [] (TavrinAudioProcessor& p)
          {
              const char garbage[] = "VC2!garbage that is no state";
              p.setStateInformation (garbage, (int) sizeof (garbage));
          },
          wideWash,
          programTime (wideWash),
          vesk::getFactoryProgram (wideWash)->mix },
        { "the editor's program replaces it at once", [] (TavrinAudioProcessor& p)
          { p.loadFactoryProgram (inKeyBloom); },
          inKeyBloom,
          programTime (inKeyBloom),
          0.66f },
        { "a state taken by the host carries it", [] (TavrinAudioProcessor& p)
          {
              juce::MemoryBlock block;
              p.getStateInformation (block);
              const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
              ASSERT_NE (xml, nullptr);
              EXPECT_EQ (xml->getIntAttribute ("program", -1), wideWash);
          },
          wideWash,
          programTime (wideWash),
          0.66f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeAs (juce::AudioProcessor::wrapperType_VST3);
        p->prepareToPlay (44100.0, 512);
        p->setCurrentProgram (wideWash);
        c.action (*p);

        // Whatever is still held lands now; what was dropped or applied does not come back.
        setPlain (*p, "mix", 0.66f);
        runBlock (*p);
        p->timerCallback();

        EXPECT_EQ (p->getCurrentProgram(), c.program);
        EXPECT_FLOAT_EQ (plainValue (*p, "time"), c.time);
        EXPECT_FLOAT_EQ (plainValue (*p, "mix"), c.mix);
    }
}

TEST (HostProgramSelection, TheEditorsLoadsWaitForAHostCallUnderWay)
{
    vesk::test::ScopedTempHome home;
    juce::MemoryBlock otherState;
    {
        auto other = makeAs (juce::AudioProcessor::wrapperType_Undefined);
        setPlain (*other, "time", 321.0f);
        other->getStateInformation (otherState);
        ASSERT_EQ (other->saveUserPreset ("Waiting"), "Waiting");
    }

    struct Case
    {
        const char* name;
        std::function<void (TavrinAudioProcessor&)> load;
    };

    const Case cases[] = {
        { "a user preset", [] (TavrinAudioProcessor& p)
          { EXPECT_TRUE (p.loadUserPreset ("Waiting")); } },
        { "a state block", [&] (TavrinAudioProcessor& p)
          { p.applyStateXml (otherState.getData(), (int) otherState.getSize(), vesk::StateLoadMode::host); } },
        { "a factory program", [] (TavrinAudioProcessor& p)
          { p.loadFactoryProgram (inKeyBloom); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeAs (juce::AudioProcessor::wrapperType_VST3);
        std::atomic<bool> loaded { false };

        // A host call holds the program lock: the load may neither run beside it nor drop a
        // selection it is applying.
        auto& lock = vesk::test::ProcessorAccess::programLock (*p);
        lock.enter();
        const auto loadAndMark = [&]
        {
            c.load (*p);
            loaded = true;
        };
        std::thread editor (loadAndMark);
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        EXPECT_FALSE (loaded.load());
        lock.exit();
        editor.join();
        EXPECT_TRUE (loaded.load());
    }
}
