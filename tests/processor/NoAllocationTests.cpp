/*
 * Checks that the processor's audio path neither allocates nor waits. processBlock must allocate
 * nothing across three FFT arrangements with many features on and events firing. It must finish
 * while another thread holds four of its spin locks, both in real time and offline. Storage for a
 * new FFT size must be allocated outside the callback lock. An offline block that drops a size
 * change still waiting to land must not allocate, and neither must automation during a held host
 * program selection. Counting comes from the support allocation hooks; lock detection comes from
 * the observer below, which asks a short-lived probe thread whether the watched lock is taken.
 */
#include "ProcessorTestHelpers.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using vesk::test::ProcessorAccess;

namespace
{
// While a lock is watched, every allocation on the watching thread asks a helper thread whether
// that lock is held at that moment (the helper's try fails only while the watching thread holds it).
std::atomic<const juce::CriticalSection*> watchedLock { nullptr };
// Only allocations made on this thread are examined, so the probe thread's own allocations are
// skipped.
std::atomic<std::thread::id> watchingThread {};
// Starting the probe thread can itself allocate on the watching thread and re-enter this check.
// The flag stops that recursion.
thread_local bool insideWatch = false;
std::atomic<int> allocationsUnderLock { 0 };
std::atomic<int> allocationsWatched { 0 };
// The biggest allocation seen on the watching thread. It shows that no buffer of history size was
// made there.
std::atomic<std::size_t> largestWatched { 0 };

void checkWatchedLock (std::size_t size)
{
    auto* lock = watchedLock.load();

    if (lock == nullptr || insideWatch || std::this_thread::get_id() != watchingThread.load())
        return;

    insideWatch = true;
    allocationsWatched.fetch_add (1);

    if (size > largestWatched.load())
        largestWatched.store (size);

    bool held = false;
    std::thread probe (
        [lock, &held]
        {
            // A juce::CriticalSection can be re-entered by its owner, so only another thread's
            // tryEnter reveals that the watching thread holds it. The probe is joined before held
            // is read, so the write is visible.
            held = ! lock->tryEnter();

            // A successful try is released at once, so the watching thread is never blocked later.
            if (! held)
                lock->exit();
        });
    probe.join();

    if (held)
        allocationsUnderLock.fetch_add (1);

    insideWatch = false;
}

// The counting operator new and malloc (support/AllocationCounter.h) tell this of every allocation.
void watchAllocation (vesk::test::AllocationKind kind, bool, std::size_t size)
{
    // Only operator new and C allocations are checked. The unnamed flag and other kinds are
    // ignored.
    if (kind == vesk::test::AllocationKind::operatorNew || kind == vesk::test::AllocationKind::cAllocation)
        checkWatchedLock (size);
}
} // namespace

using vesk::test::setPlain;
using vesk::test::testSignal;

namespace
{
// Sets many parameters by name, in plain units, to values that engage feedback, shimmer, stereo,
// drive, modulation routes, key following, sync, EQ, limiting and filters, so the blocks run with
// these stages active.
void switchEverythingOn (TavrinAudioProcessor& p)
{
    const std::pair<const char*, float> settings[] = {
        { "feedback", 0.8f },
        { "shimmer", 0.7f },
        { "shimSemis", 7.0f },
        { "formant", 3.0f },
        { "width", 2.5f },
        { "spread", 0.6f },
        { "stereomorph", 2.0f },
        { "monoguard", 2.0f },
        { "transwidth", 3.0f },
        { "duck", 0.5f },
        { "throw", 0.5f },
        { "motion", 0.5f },
        { "drive", 0.7f },
        { "diffuse", 0.6f },
        { "diffMotion", 0.5f },
        { "drift", 0.5f },
        { "morph", 0.5f },
        { "lfoSync", 1.0f },
        { "lfo2Shape", 2.0f },
        { "lfo1Slew", 0.3f },
        { "mod_lfo1_pan", 0.5f },
        { "mod_lfo2_wid", 0.5f },
        { "mod_env_dly", 0.3f },
        { "mod_lfo1_mrph", 0.4f },
        { "keylock", 0.8f },
        { "keyAuto", 1.0f },
        { "keyglide", 0.5f },
        { "tailplay", 0.6f },
        { "revmix", 0.5f },
        { "revsrc", 1.0f },
        { "sync", 1.0f },
        { "speedGears", 1.0f },
        { "speedRangeSync", 1.0f },
        { "eq1Dyn", 3.0f },
        { "eq2Type", 3.0f },
        { "monofreq", 2.0f },
        { "shuffler", 2.0f },
        { "stereomode", 2.0f },
        { "revside", 1.0f },
        { "limit", 1.0f },
        { "locut", 120.0f },
        { "hicut", 9000.0f },
    };

    for (const auto& s : settings)
        setPlain (p, s.first, s.second);
}

void publishSomeLanes (TavrinAudioProcessor& p)
{
    // 1025 points varying between 0.1 and 0.9 (0.5 plus or minus 0.4).
    std::vector<float> curve (1025);

    for (int k = 0; k < 1025; ++k)
        curve[(size_t) k] = 0.5f + 0.4f * (float) std::sin (k * 0.01);

    // The lane lock stays held through every upload below and is released when the function
    // returns.
    const vesk::SpinLock::ScopedLock lanes (ProcessorAccess::laneLock (p));

    for (auto lane : vesk::slottedLanes)
        p.laneUploadTarget().publishLaneCurve (lane, curve.data());

    // Both delay sides, 0 and 1, receive the same curve.
    p.laneUploadTarget().uploadDelaySide (0, curve.data());
    p.laneUploadTarget().uploadDelaySide (1, curve.data());
}
} // namespace

TEST (NoAllocation, ProcessBlockNeverAllocatesWithEveryFeatureOn)
{
    struct Arrangement
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
    };

    // fftSize choice 3 is Multi-Res, 1 is 1024 points and 2 is 512 points. The other settings vary
    // clipping, oversampling and latency mode.
    const Arrangement arrangements[] = {
        { "Multi-Res, Limiter, 4x", { { "fftSize", 3.0f }, { "clipmode", 1.0f }, { "osmode", 1.0f } } },
        { "1024, low latency", { { "fftSize", 1.0f }, { "latmode", 1.0f } } },
        { "512, Clip", { { "fftSize", 2.0f } } },
    };

    for (const auto& arrangement : arrangements)
    {
        auto pOwner = std::make_unique<TavrinAudioProcessor>();
        auto& p = *pOwner;
        // Two stereo input buses and one stereo output, so the buffer below has four channels to
        // fill both inputs.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (p.setBusesLayout (layout));

        switchEverythingOn (p);

        for (const auto& s : arrangement.settings)
            setPlain (p, s.first, s.second);

        const int block = 256;
        p.prepareToPlay (48000.0, block);
        p.timerCallback();
        publishSomeLanes (p);

        // Drawn lanes through the lane model, and a playing storyboard of two steps.
        auto& lanes = p.laneDocument().getLaneModel();

        for (auto lane : { vesk::Lane::pan, vesk::Lane::width, vesk::Lane::speed, vesk::Lane::feedback, vesk::Lane::mod })
            lanes.markLaneDirty (lane);

        p.timerCallback();
        lanes.flushDirtyLanes();
        // Two storyboard steps are needed for the storyboard to play.
        ASSERT_GE (p.getStoryboard().addStep(), 0);
        ASSERT_GE (p.getStoryboard().addStep(), 0);
        p.getStoryboard().setStoryPlaying (true);
        ASSERT_TRUE (p.getStoryboard().isPlaying()) << arrangement.name;
        p.audioControls().editorOpened();

        vesk::test::FakePlayHead head;
        head.playing = true;
        head.bpm = 128.0;
        p.setPlayHead (&head);

        // Sized for the longest block, 384 samples, before any block runs. The setSize calls below
        // pass avoidReallocating, so shrinking and regrowing keeps this storage.
        juce::AudioBuffer<float> buffer (4, block * 3 / 2);
        juce::MidiBuffer midi;
        midi.ensureSize (64);
        int t = 0;
        long allocations = 0;

        for (int i = 0; i < 160; ++i)
        {
            // A long block now and then (sliced), bypass crossfades, a transport stop, MIDI notes and pads.
            const int n = (i % 37 == 5) ? block * 3 / 2 : block;
            buffer.setSize (4, n, false, false, true);

            // Channels 2 and 3, the second input bus, get the same left and right signal at 0.8
            // gain.
            for (int c = 0; c < 4; ++c)
                for (int j = 0; j < n; ++j)
                    buffer.setSample (c, j, testSignal (t + j, c % 2, 48000.0) * (c < 2 ? 1.0f : 0.8f));

            midi.clear();

            // Note 24 is pad 0, which becomes a pad note once the pad is captured at block 30.
            // Note 64 is an ordinary note.
            if (i % 20 == 3)
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, 24, (juce::uint8) 90), 0);
                midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 1);
            }

            if (i % 20 == 9)
            {
                midi.addEvent (juce::MidiMessage::noteOff (1, 24), 0);
                midi.addEvent (juce::MidiMessage::noteOff (1, 64), 2);
            }

            if (i == 70)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);

            if (i == 30)
                p.audioControls().captureFreezePad (0);

            if (i == 50)
                setPlain (p, "bypass", 1.0f);

            if (i == 60)
                setPlain (p, "bypass", 0.0f);

            if (i == 80)
                setPlain (p, "freeze", 1.0f);

            if (i == 100)
                setPlain (p, "freeze", 0.0f);

            // The transport stops for blocks 110 to 114.
            head.playing = ! (i >= 110 && i < 115);
            // Quarter notes elapsed at 128 bpm: seconds times 128 / 60.
            head.ppq = t / 48000.0 * 128.0 / 60.0;

            if (i == 120)
                p.audioControls().requestEngineReset();

            // The message-thread timer runs every fourth block, outside the counted scope.
            if (i % 4 == 0)
                p.timerCallback();

            {
                // Only processBlock is counted. Filling the buffer and MIDI, setting parameters
                // and the timer are not.
                const vesk::test::ScopedAllocationCount count;
                p.processBlock (buffer, midi);
                allocations += count.allocations();
            }

            t += n;
        }

        p.setPlayHead (nullptr);
        EXPECT_EQ (allocations, 0) << arrangement.name;

        // The last block's left output must be finite at every sample.
        for (int j = 0; j < buffer.getNumSamples(); ++j)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, j))) << arrangement.name;
    }
}

TEST (NoAllocation, ProcessBlockNeverWaitsForTheProcessorsLocks)
{
    // Real time takes no lock at all; offline rendering only tries each of them once.
    for (bool offline : { false, true })
    {
        auto p = vesk::test::makePrepared (44100.0, 512);
        vesk::test::setPlain (*p, "fftSize", 3.0f);
        // The processor starts in Multi-Res, so the change to 1024 points below is a real
        // reconfiguration.
        vesk::test::tickUntilReconfigured (*p);
        p->setNonRealtime (offline);

        // Offline, the blocks find work for every lock: a new FFT size, a new EQ, a moved morph amount.
        vesk::test::setPlain (*p, "fftSize", 1.0f);
        vesk::test::setPlain (*p, "eq1Gain", 6.0f);
        vesk::test::setPlain (*p, "morphFb", 0.5f);

        std::atomic<bool> done { false };

        {
            // This thread holds all four locks for as long as the audio thread runs its 20 blocks.
            const vesk::SpinLock::ScopedLock a (ProcessorAccess::reconfigurationLock (*p));
            const vesk::SpinLock::ScopedLock b (ProcessorAccess::engineSettingsLock (*p));
            const vesk::SpinLock::ScopedLock c (ProcessorAccess::laneLock (*p));
            const vesk::SpinLock::ScopedLock d (ProcessorAccess::storyLock (*p));

            std::thread audio (
                [&]
                {
                    juce::AudioBuffer<float> buffer (2, 512);
                    juce::MidiBuffer midi;

                    for (int i = 0; i < 20; ++i)
                    {
                        buffer.clear();
                        p->processBlock (buffer, midi);
                    }

                    done.store (true);
                });

            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

            // If the audio thread is still blocked after 20 seconds, it is reported below instead
            // of hanging the test.
            while (! done.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            EXPECT_TRUE (done.load()) << "processBlock waited for a lock the message thread held";

            // Let a stuck audio thread finish before the locks go out of scope.
            if (! done.load())
            {
                // Releasing the locks lets a blocked processBlock finish. Re-entering them
                // afterwards gives the ScopedLock destructors a held lock to exit.
                ProcessorAccess::storyLock (*p).exit();
                ProcessorAccess::laneLock (*p).exit();
                ProcessorAccess::engineSettingsLock (*p).exit();
                ProcessorAccess::reconfigurationLock (*p).exit();
                audio.join();
                ProcessorAccess::storyLock (*p).enter();
                ProcessorAccess::laneLock (*p).enter();
                ProcessorAccess::engineSettingsLock (*p).enter();
                ProcessorAccess::reconfigurationLock (*p).enter();
            }
            else
            {
                audio.join();
            }
        }

        // Order 11 is still the Multi-Res arrangement led by the 2048-point engines. Order 10,
        // reached once the locks are free, is 1024 points.
        EXPECT_EQ (p->displayFeed().getActiveOrder(), 11) << "the busy reconfiguration lock postponed the change";
        vesk::test::tickUntilReconfigured (*p);
        EXPECT_EQ (p->displayFeed().getActiveOrder(), 10);
    }
}

TEST (NoAllocation, HistoriesForANewFftSizeAreAllocatedOutsideTheCallbackLock)
{
    auto p = vesk::test::makePrepared (48000.0, 512);
    std::vector<float> l, r;
    // 2048 samples in blocks of 512 before any size change.
    vesk::test::runSignal (*p, 2048, 512, l, r, 48000.0);
    p->timerCallback();

    // Resets the counters, watches the callback lock on this thread while the action runs, then
    // removes the observer.
    auto watch = [&] (auto&& action)
    {
        allocationsUnderLock.store (0);
        allocationsWatched.store (0);
        largestWatched.store (0);
        watchingThread.store (std::this_thread::get_id());
        watchedLock.store (&p->getCallbackLock());
        vesk::test::setAllocationObserver (watchAllocation);
        action();
        vesk::test::setAllocationObserver (nullptr);
        watchedLock.store (nullptr);
    };

    // The probe itself sees an allocation made while the lock is held.
    watch (
        [&]
        {
            // An allocation of 16 floats made while holding the lock must count once. This proves
            // the probe can see the lock held.
            const juce::ScopedLock held (p->getCallbackLock());
            std::vector<float> v (16);
            juce::ignoreUnused (v);
        });
    ASSERT_EQ (allocationsUnderLock.load(), 1);

    // 2048 -> Multi-Res sizes the 512-point histories; Multi-Res -> 1024 sizes the 1024-point ones. They
    // are built on a thread of their own: the message thread allocates nothing of their size.
    for (float fftSize : { 3.0f, 1.0f })
    {
        vesk::test::setPlain (*p, "fftSize", fftSize);
        watch ([&]
               { vesk::test::tickUntilReconfigured (*p); });
        EXPECT_EQ (allocationsUnderLock.load(), 0) << fftSize;
        // No single allocation made on the message thread reaches 65536 bytes.
        EXPECT_LT (largestWatched.load(), (std::size_t) 65536) << fftSize;
    }

    // After the final change to 1024 points, only the 1024-point pair holds histories; the
    // 512-point pair does not.
    EXPECT_TRUE (vesk::test::holdsHistories (ProcessorAccess::arrangement (*p).engines.pair1024, 0));
    EXPECT_FALSE (vesk::test::holdsHistories (ProcessorAccess::arrangement (*p).engines.pair512, 0));

    // Freeze pads take the lock but allocate nothing under it.
    watch (
        [&]
        {
            p->audioControls().captureFreezePad (1);
            p->audioControls().clearFreezePad (1);
            p->audioControls().clearAllFreezePads();
        });
    EXPECT_EQ (allocationsUnderLock.load(), 0);
}

TEST (NoAllocation, AnOfflineBlockThatDropsAWaitingChangeOfFftSizeAllocatesNothing)
{
    // A change of size ordered in real time and set back before it landed: the host now renders
    // offline, and the block that finds nothing to change lets the built storage go without
    // allocating or freeing it there.
    auto p = vesk::test::makePrepared (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int round = 0; round < 3; ++round)
    {
        // Asking for Multi-Res leaves a reconfiguration pending after one timer tick.
        setPlain (*p, "fftSize", 3.0f);
        p->timerCallback();
        ASSERT_TRUE (ProcessorAccess::isReconfigurationPending (*p));

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        // Waits up to 20 seconds for the storage for the new size to finish building.
        while (ProcessorAccess::isEngineStorageBusy (*p) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        ASSERT_FALSE (ProcessorAccess::isEngineStorageBusy (*p));

        // Choice 0 takes the size back to 2048 points before the change lands. The offline block
        // then finds nothing to change.
        setPlain (*p, "fftSize", 0.0f);
        p->setNonRealtime (true);
        buffer.clear();
        long allocations = 0;
        {
            const vesk::test::ScopedAllocationCount count;
            p->processBlock (buffer, midi);
            allocations = count.allocations();
        }
        p->setNonRealtime (false);

        EXPECT_EQ (allocations, 0) << round;
        // The waiting change is dropped and Multi-Res never starts, for each of the three rounds.
        EXPECT_FALSE (ProcessorAccess::isReconfigurationPending (*p));
        EXPECT_FALSE (ProcessorAccess::arrangement (*p).isMultiResRunning());
    }
}

TEST (NoAllocation, AChangeWhileAHostsProgramSelectionIsHeldAllocatesNothing)
{
    // Automation reaches the processor on the audio thread; while a selection is held, each change is
    // also kept for when the program lands.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto p = std::make_unique<TavrinAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    p->prepareToPlay (48000.0, 256);
    // The host selects program 3, and the selection is held until applyHeldProgram.
    p->setCurrentProgram (3);
    ASSERT_EQ (p->getCurrentProgram(), 3);

    auto* mix = vesk::test::parameter (*p, "mix");
    long allocations = -1;

    // A separate thread plays the audio thread and makes 100 changes, from 0.005 up to 100 / 200 =
    // 0.5.
    std::thread audio ([&]
                       {
                           const vesk::test::ScopedAllocationCount count;

                           for (int i = 1; i <= 100; ++i)
                               mix->setValueNotifyingHost ((float) i / 200.0f);

                           allocations = count.allocations(); });
    audio.join();

    EXPECT_EQ (allocations, 0);
    // Applying the held program keeps the last automated value, 0.5.
    p->applyHeldProgram();
    EXPECT_FLOAT_EQ (mix->getValue(), 0.5f);
}
