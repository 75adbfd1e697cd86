// Runs the audio callback on its own thread, as a host does, while this (the message) thread
// runs the processor's timer, parameter gestures, undo and redo, program changes, state and
// preset loads, story edits, lane edits, morph targets, A/B switches and freeze pads. Stretches
// of offline rendering (the host switches it per block) make the callback do the timer's table
// and morph work itself while the message thread keeps editing. Built for
// ThreadSanitizer, which reports every data race between the two; the program itself checks
// that the output stays finite. Usage: vesk_processor_stress [seconds]

#include "model/ParameterLookup.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/ProcessorAccess.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
// The host rate passed to prepareToPlay; the sine test signal's pitch follows from it, as worked
// out for the input loop below.
constexpr double sampleRate = 48000.0;
// Both the size given to prepareToPlay and the length of every block the audio thread sends, so
// each block is exactly the prepared maximum.
constexpr int blockSize = 256;

using vesk::ParamId;

/** A parameter of the processor; one it lacks ends the program, naming it (a run that skipped it
    would report nothing wrong). */
juce::RangedAudioParameter& parameterOf (TavrinAudioProcessor& p, ParamId id)
{
    // Looks the id up in the processor's own tree; a null result means this build has no such
    // parameter.
    auto* parameter = vesk::findParameter (p.getParameterTree(), id);

    // Exit status 2 keeps a missing parameter apart from the status 1 that main returns when its
    // own checks fail.
    if (parameter == nullptr)
    {
        std::fprintf (stderr, "no parameter \"%s\"\n", vesk::idText (id));
        std::fflush (stderr);
        std::exit (2);
    }

    return *parameter;
}

// Holds the callback loop that plays the host. The message thread writes only stop; blocks and
// nonFinite are written here and read by main, so all three are atomics.
struct AudioThread
{
    explicit AudioThread (TavrinAudioProcessor& p)
        : processor (p) {}

    void run()
    {
        // Allocated with four channels up front so the per-block setSize below, which asks to keep
        // existing memory, has room for any layout up to four channels without reallocating.
        juce::AudioBuffer<float> buffer (4, blockSize); // input, sidechain
        juce::MidiBuffer midi;
        // A fixed seed, distinct from the message thread's, so the same notes and automation
        // values come out on every run, though how they interleave with the other thread does not.
        juce::Random random (7);
        // Running sample position, so the sine carries on without a jump from one block to the
        // next.
        int64_t t = 0;
        int blockIndex = 0;

        auto* automated = &parameterOf (processor, ParamId::fbAmt);
        juce::AudioProcessorParameter* morphs[] = { &parameterOf (processor, ParamId::morphFb), &parameterOf (processor, ParamId::morphPan), &parameterOf (processor, ParamId::morphSpeed) };

        while (! stop.load())
        {
            // Follows the processor's current input channel count each block, because a state or
            // program load on the other thread may change the layout; data is not kept, and the
            // loop below refills it.
            buffer.setSize (processor.getTotalNumInputChannels(), blockSize, false, false, true);

            // Each channel gets its own sine of amplitude 0.3 advancing 0.01 * (1 + 0.3c) radians
            // per sample: at 48 kHz channel 0 sits near 76 Hz and channel 1 near 99 Hz.
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.3f * (float) std::sin (0.01 * (double) (t + i) * (1.0 + 0.3 * c)));

            // Cleared each block so that no event from an earlier block, nor anything processBlock
            // left in the buffer, is sent again.
            midi.clear();

            // Every 50th block a note from 24 to 29 at a random offset from 0 to 255. Block 0 also
            // matches the next two tests, so it carries all three kinds of event.
            if (blockIndex % 50 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 24 + random.nextInt (6), (juce::uint8) 100), random.nextInt (blockSize));

            // Every 37th block a note from 48 to 71 at the block's first sample.
            if (blockIndex % 37 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + random.nextInt (24), (juce::uint8) 90), 0);

            // Every 41st block all notes end on the last sample, after any note the same block
            // started.
            if (blockIndex % 41 == 0)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), blockSize - 1);

            // Host automation arrives on the audio thread.
            if (blockIndex % 9 == 0)
            {
                // setValue alone changes no listener; the explicit notification makes the
                // processor's listeners run here on the audio thread, as they would under host
                // automation.
                automated->setValue (random.nextFloat());
                automated->sendValueChangedMessageToListeners (automated->getValue());
            }

            // Morph automation: an offline block re-uploads the lanes with a morph target.
            if (blockIndex % 3 == 0)
            {
                // One of the three morph amounts, chosen at random, every third block.
                auto* morph = morphs[random.nextInt (3)];
                morph->setValue (random.nextFloat());
                morph->sendValueChangedMessageToListeners (morph->getValue());
            }

            {
                // Holds the callback lock around the mode switch and the block, as a plugin
                // wrapper does, so whatever else takes that lock waits for the whole block.
                const juce::ScopedLock lock (processor.getCallbackLock());
                // Offline for a quarter of the time, in stretches, as a host's render would be.
                processor.setNonRealtime ((blockIndex / 200) % 4 == 1);
                processor.processBlock (buffer, midi);
            }

            // Checks at most the first two channels, the output pair; jmin covers a one-channel
            // layout.
            for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        nonFinite.fetch_add (1);

            t += blockSize;
            ++blockIndex;
            // Counted only once a block has been processed and checked; main uses it for the
            // minimum-work check.
            blocks.fetch_add (1);
        }
    }

    TavrinAudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<int64_t> blocks { 0 }, nonFinite { 0 };
};

// With gesture true the change is bracketed as an editor drag brackets it; setValueNotifyingHost
// runs the listeners on the calling thread, here the message thread.
void setParameter (TavrinAudioProcessor& p, ParamId id, float normalised, bool gesture)
{
    auto& param = parameterOf (p, id);

    if (gesture)
        param.beginChangeGesture();

    param.setValueNotifyingHost (normalised);

    if (gesture)
        param.endChangeGesture();
}

// Adds every value read into sink, which main prints at the end, so each read has a use.
void readDisplay (TavrinAudioProcessor& p, float& sink)
{
    // As the editor reads them: through the display feed.
    const vesk::DisplayFeed& feed = p.displayFeed();
    const auto& meters = feed.getOutputMeters();
    sink += meters.dspLoad.load() + meters.outputPeak.load() + meters.inputRms.load() + meters.correlation.load() + feed.getStoryPosition()
            + feed.delayMsAt (1.0f) + feed.getModulationSourceValue (0) + meters.limiterGain.load() + (float) feed.getDetectedKey();

    for (int i = 0; i < 8; ++i)
        sink += meters.scopeLeft[(size_t) i].load() + meters.scopeRight[(size_t) i].load();

    // One buffer of 385 points, the count each lane is rendered at below.
    float lane[385];

    for (auto l : vesk::allLanes)
    {
        p.laneDocument().getLaneModel().renderLane (l, lane, 385);
        // Keeps one rendered point per lane, at the lane's own index, which has to stay below 385.
        sink += lane[vesk::toIndex (l)];
    }
}
} // namespace

int main (int argc, char** argv)
{
    // Twenty seconds by default; an argument atof cannot read gives 0, the loop never runs, and
    // the minimum-work check then reports the run as failed.
    const auto seconds = argc > 1 ? std::atof (argv[1]) : 20.0;

    // Never touch the real user folder.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-stress-home-", {}, false);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    // Counts failed checks; main returns 1 if there is any.
    int failures = 0;

    {
        // The initialiser lives inside this block, so the processor is released and destroyed
        // while JUCE is still running, and the folder is deleted only after both.
        juce::ScopedJuceInitialiser_GUI juce;
        auto processor = std::make_unique<TavrinAudioProcessor>();
        auto& p = *processor;
        p.prepareToPlay (sampleRate, blockSize);
        p.stopTimer(); // its work is called below, on this thread, at the same pace
        p.audioControls().editorOpened(); // display values are computed

        // A few whole states to switch between.
        std::vector<juce::MemoryBlock> states;

        // Five states captured before the audio thread starts, so case 1 switches between known,
        // complete states. The processor is left on program 120.
        for (const int program : { 0, 20, 55, 90, 120 })
        {
            p.setCurrentProgram (program);
            states.emplace_back();
            p.getStateInformation (states.back());
        }

        // Started only once all setup is done, so the preparation and the state captures above run
        // on one thread alone.
        AudioThread audio (p);
        std::thread audioThread ([&audio]
                                 { audio.run(); });

        // The message thread's own fixed seed, so its sequence of operations repeats from run to
        // run.
        juce::Random random (11);
        float sink = 0.0f;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto nextTick = start;
        int step = 0;
        const ParamId fftChoices[] = { ParamId::fftSize, ParamId::latmode, ParamId::clipmode, ParamId::osmode };

        while (juce::Time::getMillisecondCounterHiRes() - start < seconds * 1000.0)
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();

            // About every 16 ms, near 60 Hz, this thread does what the stopped timer and an open
            // editor would do. The next due time counts from now, so a slow operation delays later
            // ticks rather than causing a run of them back to back.
            if (now >= nextTick)
            {
                p.timerCallback();
                p.laneDocument().getLaneModel().flushDirtyLanes(); // the editor's tick
                readDisplay (p, sink);
                nextTick = now + 16.0;
            }

            // A lane for this pass, drawn from the first numCurveLanes entries of allLanes.
            const auto lane = vesk::allLanes[(size_t) random.nextInt (vesk::numCurveLanes)];

            // nextInt (18) gives 0 to 17, one of the cases below, so the default branch is never
            // taken.
            switch (random.nextInt (18))
            {
                case 0:
                    p.setCurrentProgram (random.nextInt (p.getNumPrograms()));
                    break;
                case 1:
                {
                    const auto& block = states[(size_t) random.nextInt ((int) states.size())];
                    p.setStateInformation (block.getData(), (int) block.getSize());
                    break;
                }
                case 2:
                    // A snapshot before each lane edit gives case 5 something to undo; marking the
                    // lane dirty leaves it for the next flushDirtyLanes call in the tick above.
                    p.laneDocument().getUndoHistory().pushUndoSnapshot();
                    p.laneDocument().getLaneModel().brushLane (lane, random.nextInt (128), random.nextFloat(), 0.8f);
                    p.laneDocument().getLaneModel().markLaneDirty (lane);
                    break;
                case 3:
                    p.laneDocument().getUndoHistory().pushUndoSnapshot();
                    p.laneDocument().getLaneModel().generateLane (lane, random.nextInt (12));
                    break;
                case 4:
                    p.laneDocument().getUndoHistory().pushUndoSnapshot();
                    p.laneDocument().getLaneModel().insertNode (lane, random.nextFloat(), random.nextFloat());
                    p.laneDocument().getLaneModel().setNodesMode (lane, random.nextBool());
                    break;
                case 5:
                    // Undo and redo are equally likely, whatever the history holds at the time.
                    random.nextBool() ? p.laneDocument().getUndoHistory().undo() : p.laneDocument().getUndoHistory().redo();
                    break;
                case 6:
                    setParameter (p, ParamId::mix, random.nextFloat(), true);
                    setParameter (p, ParamId::glide, random.nextFloat(), true);
                    setParameter (p, ParamId::tilt, random.nextFloat(), true);
                    break;
                case 7:
                    // Case 7 comes up once in 18 passes and acts only when step is a multiple of
                    // 8, so about once in 144 passes.
                    if (step % 8 == 0) // reconfigurations are slow; not too many
                        setParameter (p, fftChoices[random.nextInt (4)], random.nextFloat(), true);
                    break;
                case 8:
                    p.getStoryboard().addStep();
                    p.getStoryboard().setStoryPlaying (random.nextInt (3) != 0);
                    break;
                case 9:
                    // Deletes or moves only when there are at least two steps, so a deletion
                    // leaves one behind; every index drawn is below the count.
                    if (p.getStoryboard().getStoryStepCount() > 1)
                        random.nextBool() ? p.getStoryboard().deleteStep (random.nextInt (p.getStoryboard().getStoryStepCount()))
                                          : p.getStoryboard().moveStep (random.nextInt (p.getStoryboard().getStoryStepCount()), random.nextInt (p.getStoryboard().getStoryStepCount()));
                    break;
                case 10:
                    if (p.getStoryboard().getStoryStepCount() > 0)
                    {
                        // Opens a random step for editing and then brushes the delay lane, so the
                        // story edit and the lane upload happen together.
                        p.getStoryboard().beginStepEdit (random.nextInt (p.getStoryboard().getStoryStepCount()));
                        p.laneDocument().getLaneModel().brushLane (vesk::Lane::delay, random.nextInt (128), random.nextFloat(), 1.0f);
                        p.laneDocument().getLaneModel().markLaneDirty (vesk::Lane::delay);
                    }
                    break;
                case 11:
                    // The casts give both branches of the conditional the type void, whatever the
                    // calls return; the results are not used.
                    random.nextBool() ? (void) p.storyFiles().saveStory ("stress") : (void) p.storyFiles().loadStory ("stress");
                    break;
                case 12:
                    random.nextBool() ? (void) p.library().saveUserPreset ("Stress") : (void) p.library().loadUserPreset ("Stress");
                    break;
                case 13:
                    // A random choice between slots 0 and 1.
                    p.library().selectAbSlot (random.nextInt (2));
                    break;
                case 14:
                    // Capture or clear, each on a random pad from 0 to 5.
                    random.nextBool() ? p.audioControls().captureFreezePad (random.nextInt (6)) : p.audioControls().clearFreezePad (random.nextInt (6));
                    break;
                case 15:
                    p.laneDocument().getLaneModel().setDelaySplit (random.nextBool());
                    // Writes the display's reset flag through ProcessorAccess, as no public call
                    // does: 1 about one time in four, 0 otherwise.
                    vesk::test::ProcessorAccess::display (p).resetRequested.store (random.nextInt (4) == 0 ? 1 : 0);
                    break;
                case 16:
                    // Captures a morph target two times in three and clears it otherwise.
                    random.nextInt (3) != 0 ? p.laneDocument().getLaneModel().captureMorphTarget (lane) : p.laneDocument().getLaneModel().clearMorphTarget (lane);
                    break;
                case 17:
                    p.laneDocument().getUndoHistory().pushUndoSnapshot();
                    p.laneDocument().getUndoHistory().resetLane (lane);
                    break;
                default:
                    break;
            }

            ++step;
            // Keeps the message thread from busy-looping; with the work in each pass, there are at
            // most about 5000 passes a second.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        // The audio thread sees stop on its next loop test and finishes its current block; the
        // join comes before any counter is read or any resource released.
        audio.stop.store (true);
        audioThread.join();

        std::printf ("%d message-thread operations, %lld audio blocks, display sum %g\n", step, (long long) audio.blocks.load(), (double) sink);

        if (audio.nonFinite.load() != 0)
        {
            std::printf ("FAILED: %lld non-finite output samples\n", (long long) audio.nonFinite.load());
            ++failures;
        }

        // Under 100 blocks or 100 operations counts as a failed run, as happens when the argument
        // gives no time at all.
        if (audio.blocks.load() < 100 || step < 100)
        {
            std::printf ("FAILED: too little work was done to mean anything\n");
            ++failures;
        }

        // Released and destroyed only after the audio thread has been joined, so no block can
        // still be running.
        p.releaseResources();
        processor.reset();
    }

    // Runs after the JUCE block has closed, so nothing created there still has files open in the
    // folder.
    home.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
