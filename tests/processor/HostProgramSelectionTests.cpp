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
#include <utility>
#include <vector>

using vesk::test::plainValue;
using vesk::test::setPlain;

namespace
{
constexpr int wideWash = 3; // time 900 ms; program 0 has 500 ms
constexpr int inKeyBloom = 7; // time 1000 ms
constexpr int dustChamber = 74; // drive 0.2; program 0 has 0
constexpr int tapeEcho = 99; // mix 0.35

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

/** A host behind the framework's VST3 wrapper, as far as the values of parameters go. The host's
    copy of a parameter follows what the plug-in reports on the message thread, where the wrapper
    tells the host at once (inside a gesture when one is open there); a value reported on another
    thread waits in the wrapper for the next block, which an inactive plug-in never gets. The user's
    changes go to the host's copy, and the host sends one only when it differs from its copy, from a
    thread of its own: at once, or only when it saves the plug-in (as Ardour does with an inactive
    one, which then also sends again what the plug-in told it). As Ardour does, the host queues what
    the plug-in told it for the processor too: the first block brings it back. */
struct HostBehindWrapper : juce::AudioProcessorListener
{
    HostBehindWrapper (TavrinAudioProcessor& p, bool sendsAtOnce)
        : processor (p), params (p.getParameters()), atOnce (sendsAtOnce)
    {
        for (auto* param : params)
            copies.push_back (param->getValue());

        pending.assign (copies.size(), 0);
        waiting.assign (copies.size(), 0);
        waitingValues.assign (copies.size(), 0.0f);
        queued.assign (copies.size(), 0);
        queuedValues.assign (copies.size(), 0.0f);
        gestureOpen.assign (copies.size(), 0);
        processor.addListener (this);
    }

    ~HostBehindWrapper() override { processor.removeListener (this); }

    /** Chooses a program from the host's list. */
    void choose (int program)
    {
        onHostThread ([&]
                      { processor.setCurrentProgram (program); });
    }

    /** The user sets a parameter in the host, in its own units. */
    void set (const char* id, float plain)
    {
        const auto index = indexOf (id);
        const auto value = vesk::test::parameter (processor, id)->convertTo0to1 (plain);

        if (copies[(size_t) index] == value)
            return; // the host shows it already

        copies[(size_t) index] = value;
        pending[(size_t) index] = 1;

        if (atOnce)
            onHostThread ([this]
                          { sendPending(); });
    }

    /** The host saves the plug-in: what it holds back first, then the state. */
    std::unique_ptr<juce::XmlElement> save()
    {
        juce::MemoryBlock block;
        onHostThread ([&]
                      {
                          sendPending();
                          processor.getStateInformation (block); });
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    /** The plug-in activated: the first block brings back what the plug-in told the host and takes
        to the host what waited in the wrapper; then a tick. */
    void activate()
    {
        processor.prepareToPlay (44100.0, 512);
        onHostThread ([this]
                      {
                          sending = true;

                          for (size_t i = 0; i < copies.size(); ++i)
                              if (std::exchange (queued[i], 0) != 0 && params[(int) i]->getValue() != queuedValues[i])
                                  params[(int) i]->setValueNotifyingHost (queuedValues[i]);

                          sending = false;
                          runBlock (processor); });

        for (size_t i = 0; i < copies.size(); ++i)
            if (std::exchange (waiting[i], 0) != 0)
                copies[i] = waitingValues[i];

        processor.timerCallback();
    }

    float copyOf (const char* id) { return copies[(size_t) indexOf (id)]; }

    /** The parameters whose copy in the host is not the plug-in's value. */
    juce::StringArray stale() const
    {
        juce::StringArray names;

        for (size_t i = 0; i < copies.size(); ++i)
            if (copies[i] != params[(int) i]->getValue())
                names.add (params[(int) i]->getName (64));

        return names;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (sending || index < 0 || (size_t) index >= copies.size())
            return; // the wrapper passes nothing back of what the host sets

        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            copies[(size_t) index] = value;
            pending[(size_t) index] = atOnce ? 0 : 1;
            queued[(size_t) index] = 1;
            queuedValues[(size_t) index] = value;
            ++told;

            if (gestureOpen[(size_t) index] == 0)
                ++toldOutsideAGesture;
        }
        else
        {
            waiting[(size_t) index] = 1;
            waitingValues[(size_t) index] = value;
        }
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gesture (index, true); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gesture (index, false); }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++programChanges;
    }

    TavrinAudioProcessor& processor;
    const juce::Array<juce::AudioProcessorParameter*>& params;
    const bool atOnce;
    std::vector<float> copies;
    std::vector<char> pending, waiting, gestureOpen, queued;
    std::vector<float> waitingValues, queuedValues;
    int told = 0, toldOutsideAGesture = 0, programChanges = 0;

private:
    static inline thread_local bool sending = false;

    int indexOf (const char* id) { return vesk::test::parameter (processor, id)->getParameterIndex(); }

    void gesture (int index, bool open)
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread() && index >= 0 && (size_t) index < gestureOpen.size())
            gestureOpen[(size_t) index] = open ? 1 : 0;
    }

    /** Sends what the host holds back, where it differs from the plug-in's value (the wrapper sets
        nothing that is unchanged); on the host's thread. */
    void sendPending()
    {
        sending = true;

        for (size_t i = 0; i < copies.size(); ++i)
            if (std::exchange (pending[i], 0) != 0 && params[(int) i]->getValue() != copies[i])
                params[(int) i]->setValueNotifyingHost (copies[i]);

        sending = false;
    }

    static void onHostThread (const std::function<void()>& call) { std::thread (call).join(); }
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

TEST (HostProgramSelection, AProgramLandingWhileInactiveIsToldToTheHost)
{
    // An inactive plug-in saved after a program was chosen: the program lands on the host's thread,
    // where the wrapper only keeps the values for a block that never comes.
    for (const bool sendsAtOnce : { false, true })
    {
        SCOPED_TRACE (sendsAtOnce ? "a host that sends at once" : "a host that sends when it saves");
        auto p = makeAs (juce::AudioProcessor::wrapperType_VST3);
        HostBehindWrapper host (*p, sendsAtOnce);
        ASSERT_FALSE (p->isTimerRunning()) << "never prepared";
        host.choose (dustChamber);
        host.save();
        ASSERT_TRUE (host.stale().contains ("Drive")) << "the wrapper kept the landing";
        EXPECT_TRUE (p->isTimerRunning()) << "the timer that tells the host runs in a plug-in never prepared";

        std::vector<float> landed;

        for (auto* param : p->getParameters())
            landed.push_back (param->getValue());

        // The message thread tells the host each value, each inside a gesture, and that the program
        // changed; no value moves and nothing enters the undo history.
        p->timerCallback();
        EXPECT_EQ (host.stale().joinIntoString (", "), "");
        EXPECT_GT (host.told, 0);
        EXPECT_EQ (host.toldOutsideAGesture, 0);
        EXPECT_EQ (host.programChanges, 1);

        for (int i = 0; i < p->getParameters().size(); ++i)
            EXPECT_EQ (p->getParameters()[i]->getValue(), landed[(size_t) i]) << p->getParameters()[i]->getName (64);

        p->timerCallback();
        EXPECT_EQ (p->laneDocument().getUndoHistory().getNumUndoEntries(), 0);
        EXPECT_EQ (host.programChanges, 1) << "told once";

        // Drive set back to the value it had before the program: now a change the host sends.
        host.set ("drive", 0.0f);
        const auto saved = host.save();
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getIntAttribute ("program", -1), dustChamber);
        EXPECT_FLOAT_EQ (plainValue (*p, "drive"), 0.0f);

        // Activated: the first block brings back the program's values the host was told, and the
        // wrapper's kept ones go to the host once more; the user's Drive stays and the host is told
        // it again.
        host.activate();
        EXPECT_FLOAT_EQ (plainValue (*p, "drive"), 0.0f);
        EXPECT_FLOAT_EQ (plainValue (*p, "time"), programTime (dustChamber));
        EXPECT_EQ (host.stale().joinIntoString (", "), "");
    }
}

TEST (HostProgramSelection, ASecondChoiceWhileInactiveCarriesNoTweakOfTheFirst)
{
    // The same calls to a plug-in that runs, where each choice lands at once.
    auto running = makeAs (juce::AudioProcessor::wrapperType_VST3);
    running->prepareToPlay (44100.0, 512);
    runBlock (*running);
    running->setCurrentProgram (dustChamber);
    setPlain (*running, "mix", 0.9f);
    running->setCurrentProgram (tapeEcho);
    setPlain (*running, "feedback", 0.1f);
    ASSERT_FLOAT_EQ (plainValue (*running, "mix"), vesk::getFactoryProgram (tapeEcho)->mix);

    for (const bool sendsAtOnce : { false, true })
    {
        SCOPED_TRACE (sendsAtOnce ? "a host that sends at once" : "a host that sends when it saves");
        auto p = makeAs (juce::AudioProcessor::wrapperType_VST3);
        HostBehindWrapper host (*p, sendsAtOnce);
        host.choose (dustChamber);
        host.set ("mix", 0.9f);
        host.choose (tapeEcho); // lands the first choice on the host's thread
        p->timerCallback();
        host.set ("feedback", 0.1f);
        const auto saved = host.save();
        ASSERT_NE (saved, nullptr);

        EXPECT_EQ (saved->getIntAttribute ("program", -1), tapeEcho);
        EXPECT_EQ (p->getCurrentProgram(), tapeEcho);

        for (int i = 0; i < p->getParameters().size(); ++i)
            EXPECT_EQ (p->getParameters()[i]->getValue(), running->getParameters()[i]->getValue()) << p->getParameters()[i]->getName (64);

        p->timerCallback();
        EXPECT_EQ (host.stale().joinIntoString (", "), "");
    }
}
