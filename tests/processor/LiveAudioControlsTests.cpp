/*
 * Tests LiveAudioControls through its AudioControls interface, against a real EngineSet,
 * MidiKeyInput, DisplayBlock and an OutputStage's meters. ControlsFixture makes and prepares both
 * engine pairs and sets the arrangement the tests run under. Most tests play a tone into every
 * engine, then capture, clear or audition freeze pads and check each engine's slot level and the
 * pad levels the key input reports. The rest check that a capture waits on the host's callback
 * lock, that reset requests collapse into one flag, that the DSP peak can be reset, and that the
 * editor count stays at zero or above.
 */
#include "FreezeSlotPlayer.h"

#include "dsp/OutputStage.h"
#include "processor/LiveAudioControls.h"

#include "support/EngineAccess.h"
#include "support/TreeHostProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <climits>
#include <memory>
#include <thread>

namespace vesk::test
{

namespace
{
/** The controls over a plain processor standing for the framework's (its callback lock), the 2048- and
    512-point pairs made and prepared with the 512-point pair running, the key input, the display block
    and an output stage's meters. */
struct ControlsFixture
{
    // Every pair's two engines are prepared at 44.1 kHz before setArrangement picks the
    // arrangement the tests run under.
    ControlsFixture()
    {
        engines.makePairsFor (true, 11, [] (auto* pair)
                              {
                                  for (int i = 0; i < 2; ++i)
                                      pair[i].prepare (44100.0, 0.5); });
        engines.setArrangement (false, 9);
        midiKey.prepare (44100.0);
    }

    /** Every made engine with a tone in its delayed spectrum, as a capture finds it after playing. */
    void playToneEverywhere()
    {
        engines.forEach ([] (auto& e)
                         { playTone (e); });
    }

    // The key input's level for each of the six pads; zero means the pad is not playing.
    std::array<float, 6> padLevels()
    {
        std::array<float, 6> levels {};
        midiKey.getFreezePadLevels (levels.data());
        return levels;
    }

    // Passes raw MIDI bytes to the key input, as a message from the host would arrive.
    void note (bool on, int note)
    {
        const auto message = on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, note);
        midiKey.handleMessage (message.getRawData(), message.getRawDataSize());
    }

    TreeHostProcessor host { juce::AudioProcessorValueTreeState::ParameterLayout {} };
    EngineSet engines;
    MidiKeyInput midiKey;
    DisplayBlock display;
    OutputStage output;
    // controls takes references to host, engines, midiKey, display and the meters, which are
    // declared above it so they exist first; audio is the same object seen through AudioControls.
    LiveAudioControls controls { host, engines, midiKey, display, output.meters };
    AudioControls& audio = controls;
};
} // namespace

TEST (LiveAudioControls, ACaptureFillsThePadInTheRunningEnginesOnly)
{
    auto f = std::make_unique<ControlsFixture>();
    f->playToneEverywhere();
    f->audio.captureFreezePad (2);
    EXPECT_TRUE (f->audio.isFreezePadFilled (2));

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i == 0 ? "left" : "right");
        EXPECT_GT (freezeSlotLevel (f->engines.pair512[i], 2), 0.01);
        EXPECT_EQ (freezeSlotLevel (f->engines.pair512[i], 3), 0.0) << "other slots stay empty";
        // A capture reaches only the running pair; the idle 2048-point pair gets neither a slot
        // level nor freeze storage.
        EXPECT_EQ (freezeSlotLevel (f->engines.pair2048[i], 2), 0.0) << "the 2048-point pair does not run";
        EXPECT_EQ (EngineAccess::freezeSpectra (f->engines.pair2048[i]).load(), nullptr) << "nor gets storage";
    }

    // Pads outside 0..5: nothing filled, captured, cleared or auditioned.
    for (int pad : { -1, 6, INT_MIN, INT_MAX })
    {
        f->audio.captureFreezePad (pad);
        f->audio.clearFreezePad (pad);
        f->audio.setPadAuditioned (pad, true);
        EXPECT_FALSE (f->audio.isFreezePadFilled (pad)) << pad;
    }

    EXPECT_TRUE (f->audio.isFreezePadFilled (2));
    // No audition started: every pad level is still zero.
    EXPECT_EQ (f->padLevels(), (std::array<float, 6> {}));
    EXPECT_EQ (EngineAccess::freezeSpectra (f->engines.pair2048[0]).load(), nullptr);
    // Out-of-range clears in the engines leave pad 2's captured slot as it was.
    f->controls.clearFreezeSlotInEngines (-1);
    f->controls.clearFreezeSlotInEngines (6);
    EXPECT_GT (freezeSlotLevel (f->engines.pair512[0], 2), 0.01);
}

TEST (LiveAudioControls, AClearedPadFallsSilentEverywhereAndStopsTheNoteThatPlaysIt)
{
    auto f = std::make_unique<ControlsFixture>();
    f->playToneEverywhere();
    f->audio.captureFreezePad (1);
    f->audio.captureFreezePad (4);
    // A capture that reached the 2048-point pair while it ran.
    f->engines.pair2048[1].captureFreezeSlot (1);

    f->note (true, MidiKeyInput::firstPadNote + 1);
    EXPECT_GT (f->padLevels()[1], 0.0f);

    f->audio.clearFreezePad (1);
    EXPECT_FALSE (f->audio.isFreezePadFilled (1));
    EXPECT_TRUE (f->audio.isFreezePadFilled (4));
    // Clearing the pad also silences the note still held on it.
    EXPECT_EQ (f->padLevels()[1], 0.0f) << "the note still held no longer plays the pad";
    EXPECT_EQ (freezeSlotLevel (f->engines.pair512[0], 1), 0.0);
    // Slot 1 was filled directly in the idle pair above, so this shows the clear also reaches
    // engines that do not run.
    EXPECT_EQ (freezeSlotLevel (f->engines.pair2048[1], 1), 0.0) << "engines that do not run are cleared too";
    EXPECT_GT (freezeSlotLevel (f->engines.pair512[1], 4), 0.01);

    // Captured again, the pad waits for a new note: the old one does not bring it back.
    f->playToneEverywhere();
    f->audio.captureFreezePad (1);
    // Capturing the pad again does not bring back the held note; it needs a note-off and a new
    // note-on.
    EXPECT_EQ (f->padLevels()[1], 0.0f);
    f->note (false, MidiKeyInput::firstPadNote + 1);
    f->note (true, MidiKeyInput::firstPadNote + 1);
    EXPECT_GT (f->padLevels()[1], 0.0f);
}

TEST (LiveAudioControls, ClearingAllPadsSilencesEveryPadAndNote)
{
    auto f = std::make_unique<ControlsFixture>();
    f->playToneEverywhere();

    for (int pad : { 0, 3, 5 })
    {
        f->audio.captureFreezePad (pad);
        f->note (true, MidiKeyInput::firstPadNote + pad);
    }

    // Slot 5 is filled directly in an idle engine, so clearing all pads must reach it too.
    f->engines.pair2048[0].captureFreezeSlot (5);
    f->audio.clearAllFreezePads();

    EXPECT_EQ (f->padLevels(), (std::array<float, 6> {}));

    for (int pad = 0; pad < AudioControls::numFreezePads; ++pad)
        EXPECT_FALSE (f->audio.isFreezePadFilled (pad)) << pad;

    // Covers every made engine in both pairs, not only the running ones.
    f->engines.forEachWithIndex ([] (auto& e, int index)
                                 {
                                     for (int pad : { 0, 3, 5 })
                                         EXPECT_EQ (freezeSlotLevel (e, pad), 0.0) << "engine " << index << ", pad " << pad; });

    // The editor's audition plays a pad while the mouse holds it, filled or not, and stops on release.
    f->audio.setPadAuditioned (3, true);
    // Pad 3 is empty after the clear, which shows audition plays a pad whether or not it is
    // filled.
    EXPECT_GT (f->padLevels()[3], 0.0f);
    f->audio.setPadAuditioned (3, false);
    EXPECT_EQ (f->padLevels()[3], 0.0f);
}

TEST (LiveAudioControls, ACaptureWaitsForTheBlockInProgressWithItsStorageMadeBefore)
{
    auto f = std::make_unique<ControlsFixture>();
    f->playToneEverywhere();
    auto& left = f->engines.pair512[0];
    std::unique_ptr<std::thread> capture;

    {
        // The audio callback holds the lock while a block runs.
        const juce::ScopedLock block (f->host.getCallbackLock());
        // The capture thread starts while the test holds the callback lock; the loop below waits
        // up to about 5 s for its storage to appear.
        capture = std::make_unique<std::thread> ([&f]
                                                 { f->audio.captureFreezePad (0); });

        for (int i = 0; i < 5000 && EngineAccess::freezeSpectra (left).load() == nullptr; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        EXPECT_NE (EngineAccess::freezeSpectra (left).load(), nullptr) << "the storage is made before the lock";
        // 20 ms gives the thread time to capture if it were not waiting on the lock.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        EXPECT_FALSE (f->audio.isFreezePadFilled (0)) << "nothing is captured while a block runs";
    }

    // The lock is released at the end of the scope above, so the capture can finish; join waits
    // for it before the checks.
    capture->join();
    EXPECT_TRUE (f->audio.isFreezePadFilled (0));
    EXPECT_GT (freezeSlotLevel (left, 0), 0.01);
}

TEST (LiveAudioControls, PanicIsOneRequestAndTouchesNoPad)
{
    auto f = std::make_unique<ControlsFixture>();
    f->playToneEverywhere();
    f->audio.captureFreezePad (2);

    f->audio.requestEngineReset();
    f->audio.requestEngineReset();
    // exchange (0) takes the flag as a block would; it reads 1 after two requests.
    EXPECT_EQ (f->display.resetRequested.exchange (0), 1) << "two presses before a block are one reset";
    EXPECT_EQ (f->display.resetRequested.load(), 0);
    f->audio.requestEngineReset();
    EXPECT_EQ (f->display.resetRequested.load(), 1) << "a press after the block took one is a new one";

    EXPECT_TRUE (f->audio.isFreezePadFilled (2));
    EXPECT_GT (freezeSlotLevel (f->engines.pair512[0], 2), 0.01);
}

TEST (LiveAudioControls, TheDspPeakHoldsUntilResetAndStartsAfresh)
{
    auto f = std::make_unique<ControlsFixture>();
    // 441 samples at 44.1 kHz are 10 ms per block.
    f->output.prepare (44100.0, 441, 2, false, false, false, 0.0f);
    const auto& meters = f->output.meters;

    // 441 samples are 10 ms: 5 ms of work is a load of 50 %.
    f->output.updateDspLoad (0.005, 441);
    // The later 2 ms block (20 %) leaves the peak at the earlier 50 %.
    f->output.updateDspLoad (0.002, 441);
    EXPECT_FLOAT_EQ (meters.dspPeak.load(), 50.0f);

    f->audio.resetDspPeak();
    EXPECT_EQ (meters.dspPeak.load(), 0.0f);
    f->output.updateDspLoad (0.002, 441);
    // After the reset, 2 ms of work in 10 ms sets the peak to 20 %.
    EXPECT_FLOAT_EQ (meters.dspPeak.load(), 20.0f);
    EXPECT_GT (meters.dspLoad.load(), 0.0f) << "the reset leaves the running load";
}

TEST (LiveAudioControls, TheOpenEditorCountFollowsOpensAndClosesAndNeverGoesBelowZero)
{
    auto f = std::make_unique<ControlsFixture>();
    const auto& open = f->display.openEditorCount;

    f->audio.editorOpened();
    f->audio.editorOpened();
    f->audio.editorClosed();
    // Two opens and one close leave the count at 1.
    EXPECT_EQ (open.load(), 1);
    f->audio.editorClosed();
    EXPECT_EQ (open.load(), 0);

    // A close without an open (a host closing a window twice) must not hide the next editor's display.
    f->audio.editorClosed();
    f->audio.editorClosed();
    // Closes beyond zero leave the count at 0, so the next open counts as one open editor.
    EXPECT_EQ (open.load(), 0);
    f->audio.editorOpened();
    EXPECT_EQ (open.load(), 1);
}

} // namespace vesk::test
