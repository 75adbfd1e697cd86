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
#include <map>
#include <mutex>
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

/** The value the host last had of each parameter: the value when this was attached, or the one the
    processor reported last (as a plug-in wrapper's cache holds it). */
struct LastNotifiedValues : juce::AudioProcessorListener
{
    explicit LastNotifiedValues (juce::AudioProcessor& p)
        : processor (p)
    {
        for (auto* param : processor.getParameters())
            values[param->getParameterIndex()] = param->getValue();

        processor.addListener (this);
    }
    ~LastNotifiedValues() override { processor.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        values[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    float last (TavrinAudioProcessor& p, const char* id)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return values[vesk::test::parameter (p, id)->getParameterIndex()];
    }

    juce::AudioProcessor& processor;
    std::mutex lock;
    std::map<int, float> values;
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
    setPlain (*p, "time", 999.0f); // the host restoring a value before the chunk: the chunk wins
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

TEST (HostProgramSelection, WhatEndsAHeldSelectionAndWhatItKeeps)
{
    // A state saved with program 0 and a time of its own.
    juce::MemoryBlock otherState;
    {
        auto other = makeAs (juce::AudioProcessor::wrapperType_Undefined);
        setPlain (*other, "time", 321.0f);
        other->getStateInformation (otherState);
    }

    const auto mixOf = [] (int program)
    { return vesk::getFactoryProgram (program)->mix; };

    struct Case
    {
        const char* name;
        bool prepare;
        std::function<void (TavrinAudioProcessor&)> action;
        int program; // after the action
        float time, mix, eq2Gain;
        int finalProgram; // after a later tweak of mix to 0.2, a block and a tick
        float finalTime;
    };

    const Case cases[] = {
        { "the first block, through the timer", true, [] (TavrinAudioProcessor& p)
          {
              runBlock (p);
              p.timerCallback();
          },
          wideWash,
          programTime (wideWash),
          0.66f,
          -4.5f,
          wideWash,
          programTime (wideWash) },
        { "the host taking the state of a plug-in never activated", false, [] (TavrinAudioProcessor& p)
          {
              const auto xml = juce::parseXML (stateText (p));
              ASSERT_NE (xml, nullptr);
              EXPECT_EQ (xml->getIntAttribute ("program", -1), wideWash);
          },
          wideWash,
          programTime (wideWash),
          0.66f,
          -4.5f,
          wideWash,
          programTime (wideWash) },
        { "activation leaves it held for the first block", true, [] (TavrinAudioProcessor& p)
          { p.prepareToPlay (48000.0, 256); },
          wideWash,
          programTime (0),
          0.66f,
          -4.5f,
          wideWash,
          programTime (wideWash) },
        { "the editor", false, [] (TavrinAudioProcessor& p)
          { p.applyHeldProgram(); },
          wideWash,
          programTime (wideWash),
          0.66f,
          -4.5f,
          wideWash,
          programTime (wideWash) },
        { "the same selection again, then the host taking the state", true, [] (TavrinAudioProcessor& p)
          {
              p.setCurrentProgram (wideWash);
              juce::MemoryBlock block;
              p.getStateInformation (block);
          },
          wideWash,
          programTime (wideWash),
          0.66f,
          -4.5f,
          wideWash,
          programTime (wideWash) },
        { "another selection, itself held", true, [] (TavrinAudioProcessor& p)
          { p.setCurrentProgram (inKeyBloom); },
          inKeyBloom,
          programTime (wideWash),
          0.66f,
          -4.5f,
          inKeyBloom,
          programTime (inKeyBloom) },
        { "the editor's program", true, [] (TavrinAudioProcessor& p)
          { p.loadFactoryProgram (inKeyBloom); },
          inKeyBloom,
          programTime (inKeyBloom),
          mixOf (inKeyBloom),
          vesk::getFactoryProgram (inKeyBloom)->eqGain[1],
          inKeyBloom,
          programTime (inKeyBloom) },
        { "a state load drops it and the changes", true, [&] (TavrinAudioProcessor& p)
          { p.setStateInformation (otherState.getData(), (int) otherState.getSize()); },
          0,
          321.0f,
          mixOf (0),
          0.0f,
          0,
          321.0f },
        { "a block that is no state leaves it held", true, [] (TavrinAudioProcessor& p)
          {
              const char garbage[] = "VC2!garbage that is no state";
              p.setStateInformation (garbage, (int) sizeof (garbage));
          },
          wideWash,
          programTime (0),
          0.66f,
          -4.5f,
          wideWash,
          programTime (wideWash) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeAs (juce::AudioProcessor::wrapperType_VST3);

        if (c.prepare)
            p->prepareToPlay (44100.0, 512);

        p->setCurrentProgram (wideWash);

        // Changes while it is held: one from the host's thread, one from another (as automation).
        LastNotifiedValues notified (*p);
        setPlain (*p, "mix", 0.66f);
        std::thread ([&p]
                     { setPlain (*p, "eq2Gain", -4.5f); })
            .join();
        c.action (*p);

        EXPECT_EQ (p->getCurrentProgram(), c.program);
        EXPECT_FLOAT_EQ (plainValue (*p, "time"), c.time);
        EXPECT_FLOAT_EQ (plainValue (*p, "mix"), c.mix);
        EXPECT_FLOAT_EQ (plainValue (*p, "eq2Gain"), c.eq2Gain);

        // The host was told last what the parameters hold.
        for (auto* id : { "mix", "eq2Gain", "time" })
            EXPECT_EQ (notified.last (*p, id), vesk::test::parameter (*p, id)->getValue()) << id;

        // Nothing that was kept comes back over a later change.
        setPlain (*p, "mix", 0.2f);
        runBlock (*p);
        p->timerCallback();
        juce::MemoryBlock block;
        p->getStateInformation (block);

        EXPECT_EQ (p->getCurrentProgram(), c.finalProgram);
        EXPECT_FLOAT_EQ (plainValue (*p, "time"), c.finalTime);
        EXPECT_FLOAT_EQ (plainValue (*p, "mix"), 0.2f);
    }
}

TEST (HostProgramSelection, TheHostsCopyResentWithTheFirstBlockIsNoChange)
{
    // A host activating a plug-in that was inactive sends with the first block every value it restored
    // with the session (what the parameters held before the selection) and, as the last value of a
    // parameter, each change made meanwhile; it may have saved the plug-in in between, from its own
    // thread, before the plug-in ran.
    for (const bool savedWhileInactive : { false, true })
    {
        SCOPED_TRACE (savedWhileInactive ? "saved while inactive" : "not saved");
        auto p = makeAs (juce::AudioProcessor::wrapperType_VST3);
        auto* time = vesk::test::parameter (*p, "time");
        const auto timeBefore = time->getValue();

        p->setCurrentProgram (wideWash);
        setPlain (*p, "mix", 0.66f);

        if (savedWhileInactive)
            std::thread ([&p]
                         { EXPECT_TRUE (juce::parseXML (stateText (*p)) != nullptr); })
                .join();

        LastNotifiedValues notified (*p);
        p->prepareToPlay (44100.0, 512);
        time->setValueNotifyingHost (timeBefore);
        setPlain (*p, "mix", 0.66f);
        setPlain (*p, "eq2Gain", -4.5f);
        runBlock (*p);
        p->timerCallback();

        EXPECT_EQ (p->getCurrentProgram(), wideWash);
        EXPECT_FLOAT_EQ (plainValue (*p, "time"), programTime (wideWash));
        EXPECT_FLOAT_EQ (plainValue (*p, "mix"), 0.66f);
        EXPECT_FLOAT_EQ (plainValue (*p, "eq2Gain"), -4.5f);

        for (auto* id : { "mix", "eq2Gain", "time" })
            EXPECT_EQ (notified.last (*p, id), vesk::test::parameter (*p, id)->getValue()) << id;

        // Settled once: a later change stays.
        setPlain (*p, "time", 777.0f);
        runBlock (*p);
        p->timerCallback();
        EXPECT_FLOAT_EQ (plainValue (*p, "time"), 777.0f);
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
        ASSERT_EQ (other->library().saveUserPreset ("Waiting"), "Waiting");
    }

    struct Case
    {
        const char* name;
        std::function<void (TavrinAudioProcessor&)> load;
    };

    const Case cases[] = {
        { "a user preset", [] (TavrinAudioProcessor& p)
          { EXPECT_TRUE (p.library().loadUserPreset ("Waiting")); } },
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
