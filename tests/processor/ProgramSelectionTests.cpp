/*
 * Tests the program selection that a plug-in host's choice goes through. Before the first audio
 * block a selection is only held and shown. It lands later through the first-block timer, a taken
 * state, the editor's timer or an editor load, and it keeps the parameters changed meanwhile. A
 * fixture wires the selection to three float parameters and records each applied program, and a
 * helper holds the selection's lock from a second thread as a host call would. The last test
 * drives the real processor with indices out of range.
 */
#include "ProcessorTestHelpers.h"
#include "processor/ProgramSelection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace vesk::test
{

namespace
{
/** The selection outside any processor: three plain parameters whose changes reach the held
    selection as the owner's parameter listener passes them on, a switch for whether selections are
    held (inside a plug-in host), the flag of a block having run, and a record of the programs made
    the sound. Program p sets every parameter to p / 10. */
struct ProgramsFixture
{
    ProgramsFixture()
    {
        for (int i = 0; i < 3; ++i)
        {
            // Three parameters p0, p1 and p2 from 0 to 1 with default 0.5; owned keeps them alive
            // and list only borrows the pointers.
            owned.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "p" + juce::String (i), 1 }, "P", 0.0f, 1.0f, 0.5f));
            list.add (owned.back().get());
        }

        // The held selection gets the same list whose indices set() passes on, so a noted index
        // names a bound parameter.
        programs.held().bind (list);
    }

    void set (int index, float value)
    {
        list[index]->setValueNotifyingHost (value);
        // Passing the change on marks the index while a selection is held; the tests show that
        // such a parameter keeps its value when the program lands (0.9 survives program 5).
        programs.held().noteChange (index, value);
    }

    float value (int index) const { return list[index]->getValue(); }

    std::vector<std::unique_ptr<juce::AudioParameterFloat>> owned;
    HeldProgramSelection::Parameters list;
    bool insidePluginHost = true;
    std::atomic<bool> blockRan { false };
    std::vector<int> applied;

    // Declared after insidePluginHost, blockRan and applied, so those members already exist when
    // the selection is built with references and lambdas onto them.
    ProgramSelection programs {
        [this]
        { return insidePluginHost; },
        blockRan,
        [this] (int index)
        {
            // The record the tests compare against; the loop then writes index / 10 to every
            // parameter, so program 4 gives 0.4.
            applied.push_back (index);

            for (int i = 0; i < list.size(); ++i)
                set (i, (float) index / 10.0f);
        }
    };
};

using Programs = std::vector<int>;

/** Holds the program lock on a thread of its own until release() (a host call under way). */
struct HostCallUnderWay
{
    // The constructor returns only once the thread owns the lock, because it waits on locked,
    // which the thread fulfils right after taking the lock.
    explicit HostCallUnderWay (juce::CriticalSection& lock)
        : thread ([&lock, this]
                  {
                      const juce::ScopedLock guard (lock);
                      locked.set_value();
                      releaseRequested.get_future().wait(); })
    {
        locked.get_future().wait();
    }

    // Must run before destruction: the thread leaves the lock and ends, and join makes the
    // std::thread non-joinable, since destroying a joinable one calls std::terminate.
    void release()
    {
        releaseRequested.set_value();
        thread.join();
    }

    // Declared before thread, so both promises exist before the thread body, started in the
    // initializer list, touches them.
    std::promise<void> locked, releaseRequested;
    std::thread thread;
};
} // namespace

TEST (ProgramSelection, AHostsSelectionBeforeTheFirstBlockWaitsForIt)
{
    // The test expects to run on the message thread and stops otherwise.
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    ProgramsFixture f;
    f.programs.select (5);
    EXPECT_EQ (f.applied, Programs {});
    EXPECT_EQ (f.programs.shown(), 5) << "the host sees its selection";
    // While held, current stays at the program that sounds (0) while shown already reports 5.
    EXPECT_EQ (f.programs.current(), 0) << "a state stores the program that sounds";
    EXPECT_EQ (f.programs.changeCount(), 1u);

    f.set (0, 0.9f); // the session's chunk, or the user, after the selection

    // blockRan is still false, so this call must leave the selection held.
    f.programs.applyHeldAfterFirstBlock();
    EXPECT_EQ (f.applied, Programs {}) << "no block has run";
    EXPECT_TRUE (f.programs.held().isHeld());

    f.blockRan = true;
    f.programs.applyHeldAfterFirstBlock();
    EXPECT_EQ (f.applied, Programs { 5 });
    EXPECT_FALSE (f.programs.held().isHeld());
    EXPECT_EQ (f.programs.current(), 5);
    EXPECT_EQ (f.programs.shown(), 5);
    EXPECT_EQ (f.programs.changeCount(), 2u);
    // Program 5 writes 5 / 10 = 0.5 everywhere except parameter 0, marked when it was set after
    // the selection.
    EXPECT_FLOAT_EQ (f.value (0), 0.9f) << "changed while held: kept";
    EXPECT_FLOAT_EQ (f.value (1), 0.5f);

    // Landed once; the next ticks have nothing to do.
    f.programs.applyHeldAfterFirstBlock();
    EXPECT_EQ (f.applied, Programs { 5 });
    EXPECT_EQ (f.programs.changeCount(), 2u);

    // Once a block ran, a selection is applied at once.
    f.programs.select (2);
    // With blockRan true, select lands at once and holds nothing.
    EXPECT_EQ (f.applied, (Programs { 5, 2 }));
    EXPECT_FALSE (f.programs.held().isHeld());
    EXPECT_EQ (f.programs.current(), 2);
}

TEST (ProgramSelection, WhatLandsAHeldSelection)
{
    // One way of landing or replacing a held selection 4, with what must have been applied and
    // which values stand afterwards.
    struct Case
    {
        const char* what;
        std::function<void (ProgramSelection&, std::atomic<bool>& blockRan)> act;
        Programs applied; // in order
        int current, shown;
        bool stillHeld;
        float tweaked, untouched; // afterwards: the parameter changed while held, one left alone
    };

    // Most ways land 4 with parameter 2 kept at 0.25 and the others at 0.4. Another selection
    // lands 4 first and then holds 6. An editor load lands 4 and then 9, which overwrites every
    // parameter, the marked one too, with 0.9. The editor's timer lands 4 even though no block has
    // run.
    const Case cases[] = {
        { "the first block (the timer)", [] (ProgramSelection& p, std::atomic<bool>& ran)
          {
              // Marks a block as run before the tick, as the audio thread would.
              ran = true;
              p.applyHeldAfterFirstBlock(); },
          { 4 },
          4,
          4,
          false,
          0.25f,
          0.4f },
        { "a state taken", [] (ProgramSelection& p, std::atomic<bool>&)
          {
              // applyHeldNow is called with the selection's lock already taken, as a state is
              // taken under it.
              const juce::ScopedLock guard (p.lock());
              p.applyHeldNow(); },
          { 4 },
          4,
          4,
          false,
          0.25f,
          0.4f },
        { "another selection, held in turn", [] (ProgramSelection& p, std::atomic<bool>&)
          { p.select (6); },
          { 4 },
          4,
          6,
          true,
          0.25f,
          0.4f },
        { "the editor's program", [] (ProgramSelection& p, std::atomic<bool>&)
          { p.load (9); },
          { 4, 9 },
          9,
          9,
          false,
          0.9f,
          0.9f },
        { "the editor's timer", [] (ProgramSelection& p, std::atomic<bool>&)
          { p.applyHeld(); },
          { 4 },
          4,
          4,
          false,
          0.25f,
          0.4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProgramsFixture f;
        f.programs.select (4);
        // A repeat of the held selection bumps the change count no further than 1.
        f.programs.select (4); // the same selection again changes nothing
        EXPECT_EQ (f.programs.changeCount(), 1u);
        f.set (2, 0.25f); // kept through the landing, as the program's value 0.4 comes for the others

        // Each case starts from a fresh fixture, so earlier cases leave no marks or records
        // behind.
        c.act (f.programs, f.blockRan);
        EXPECT_EQ (f.applied, c.applied);
        EXPECT_EQ (f.programs.current(), c.current);
        EXPECT_EQ (f.programs.shown(), c.shown);
        EXPECT_EQ (f.programs.held().isHeld(), c.stillHeld);
        EXPECT_FLOAT_EQ (f.value (2), c.tweaked);
        EXPECT_FLOAT_EQ (f.value (1), c.untouched);
    }
}

TEST (ProgramSelection, AStateLoadDropsTheHeldSelectionAndItsMarks)
{
    ProgramsFixture f;
    {
        const juce::ScopedLock guard (f.programs.lock());
        // Dropping with nothing held leaves the change count at 0.
        f.programs.drop();
    }
    EXPECT_EQ (f.programs.changeCount(), 0u) << "nothing was held";

    f.programs.select (5);
    f.set (0, 0.9f);
    {
        const juce::ScopedLock guard (f.programs.lock());
        f.programs.drop();
    }
    EXPECT_FALSE (f.programs.held().isHeld());
    EXPECT_FALSE (f.programs.held().getMarks().isMarked (0));
    // Shown returns to the program that sounds, and that is the second change counted.
    EXPECT_EQ (f.programs.shown(), 0);
    EXPECT_EQ (f.programs.changeCount(), 2u) << "the name the editor shows changed back";

    // The state's values stay; nothing lands later.
    f.set (0, 0.25f);
    // Even with a block run, neither timer finds anything to land after the drop.
    f.blockRan = true;
    f.programs.applyHeldAfterFirstBlock();
    f.programs.applyHeld();
    EXPECT_EQ (f.applied, Programs {});
    EXPECT_EQ (f.programs.current(), 0);
    EXPECT_FLOAT_EQ (f.value (0), 0.25f);
    EXPECT_FLOAT_EQ (f.value (1), 0.5f);
}

TEST (ProgramSelection, OutsideAPluginHostASelectionIsAppliedAtOnce)
{
    ProgramsFixture f;
    f.insidePluginHost = false;
    f.programs.select (3);
    EXPECT_EQ (f.applied, Programs { 3 });
    EXPECT_FALSE (f.programs.held().isHeld());
    EXPECT_EQ (f.programs.current(), 3);
    EXPECT_EQ (f.programs.changeCount(), 1u);
    // Program 3 writes 3 / 10 = 0.3.
    EXPECT_FLOAT_EQ (f.value (0), 0.3f);
}

TEST (ProgramSelection, TheChangeCountMovesWithEveryChangeTheEditorNames)
{
    ProgramsFixture f;
    f.insidePluginHost = false;
    // Each listed change must add exactly one to the count.
    uint32_t expected = 0;

    const std::pair<const char*, std::function<void()>> changes[] = {
        { "a selection", [&f]
          { f.programs.select (1); } },
        { "the editor's program", [&f]
          { f.programs.load (2); } },
        { "a preset or a state (noted by the owner)", [&f]
          { f.programs.noteChange(); } },
    };

    for (const auto& [what, change] : changes)
    {
        change();
        EXPECT_EQ (f.programs.changeCount(), ++expected) << what;
    }

    // Nothing held: none of these changes anything.
    f.programs.applyHeld();
    // With nothing held, these calls must neither count a change nor apply a program.
    f.programs.applyHeldAfterFirstBlock();
    {
        const juce::ScopedLock guard (f.programs.lock());
        f.programs.applyHeldNow();
        f.programs.drop();
    }
    EXPECT_EQ (f.programs.changeCount(), expected);
    // noteChange only counts; it applies no program, so just 1 and 2 are recorded.
    EXPECT_EQ (f.applied, (Programs { 1, 2 }));
}

TEST (ProgramSelection, TheTimersWaitForAHostCallUnderWay)
{
    ProgramsFixture f;
    f.programs.select (7);
    f.blockRan = true;

    // From here until release() the second thread owns the selection's lock.
    HostCallUnderWay hostCall (f.programs.lock());
    // Both timers return without landing 7 rather than blocking the message thread on the lock.
    f.programs.applyHeld();
    f.programs.applyHeldAfterFirstBlock();
    EXPECT_EQ (f.applied, Programs {}) << "neither waits on the lock";
    EXPECT_TRUE (f.programs.held().isHeld());
    hostCall.release();

    // Once the lock is free, the next first-block tick lands the held 7.
    f.programs.applyHeldAfterFirstBlock();
    EXPECT_EQ (f.applied, Programs { 7 });
    EXPECT_EQ (f.programs.current(), 7);
}

TEST (ProgramSelection, TheProcessorIgnoresAProgramIndexOutOfRange)
{
    // Inside a plug-in host before the first block, where a selection would otherwise be held and shown.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    // Made while the next plug-in type is VST3, so the processor counts as inside a plug-in host.
    auto p = std::make_unique<TavrinAudioProcessor>();
    // Resets the global setting so later processors are made as before.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    const int first = p->getCurrentProgram();
    const auto count = p->getProgramChangeCount();
    const float time = plainValue (*p, "time");

    // -1 is below the range, and getNumPrograms() and five past it are above the last index.
    for (const int index : { -1, p->getNumPrograms(), p->getNumPrograms() + 5 })
    {
        SCOPED_TRACE (index);
        p->setCurrentProgram (index);
        p->loadFactoryProgram (index);
        EXPECT_EQ (p->getCurrentProgram(), first);
        EXPECT_EQ (p->getProgramChangeCount(), count);
        EXPECT_FLOAT_EQ (plainValue (*p, "time"), time);
    }

    // The last index is a program.
    p->setCurrentProgram (p->getNumPrograms() - 1);
    // The last valid index is taken at once: it is not held.
    EXPECT_EQ (p->getCurrentProgram(), p->getNumPrograms() - 1);
}

} // namespace vesk::test
