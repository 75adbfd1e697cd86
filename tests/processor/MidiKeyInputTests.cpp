/*
 * Exercises MIDI note routing, held-class hangs, key estimation and key-source choice for the
 * processor's MIDI key input. Every message goes through the small helpers below, which wrap one
 * event at sample 0 in a buffer and pass it to handleMidi, the same path a block takes. Notes 24
 * to 29 land on freeze pads 0 to 5 when a pad is filled; any other note, or a note on an empty
 * pad, raises its pitch-class count. updateHeldClassMask must be called once per block with the
 * block's length, because it both publishes the held mask and counts down the one-second hang a
 * released class keeps. KeyEstimator and selectKey are fed with chroma vectors built by chromaOf.
 */
#include "processor/MidiKeyInput.h"
#include "support/ProcessorAccess.h"

#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using vesk::KeyEstimator;
using vesk::MidiKeyInput;
using vesk::test::ProcessorAccess;

namespace
{
// Sends one note-on at sample 0, so each call is a block of its own.
void noteOn (MidiKeyInput& m, int note, int velocity, int channel = 1)
{
    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity), 0);
    m.handleMidi (b);
}

// The channel defaults to 1, as in noteOn, so the helper pairs match unless a test picks another
// channel.
void noteOff (MidiKeyInput& m, int note, int channel = 1)
{
    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::noteOff (channel, note), 0);
    m.handleMidi (b);
}

// Always sends on channel 1. The value defaults to 0, which is what all-notes-off and
// all-sound-off carry.
void controller (MidiKeyInput& m, int number, int value = 0)
{
    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
    m.handleMidi (b);
}

// Reads the twelve per-class levels into an array that starts at zero.
std::array<float, 12> heldLevels (const MidiKeyInput& m)
{
    std::array<float, 12> l {};
    m.getHeldNoteLevels (l.data());
    return l;
}

// Reads the six freeze-pad levels the same way.
std::array<float, 6> padLevels (MidiKeyInput& m)
{
    std::array<float, 6> l {};
    m.getFreezePadLevels (l.data());
    return l;
}

// Builds a chroma vector with 1.0 at each listed pitch class and 0 elsewhere. Classes must be in 0
// to 11, because the index is not checked.
std::array<float, 12> chromaOf (std::initializer_list<int> classes)
{
    std::array<float, 12> c {};

    for (auto k : classes)
        c[(size_t) k] = 1.0f;

    return c;
}
} // namespace

//==============================================================================
TEST (MidiKeyInput, NoteOnRoutingAndLevels)
{
    struct Case
    {
        const char* name;
        int note, velocity;
        bool padFilled;
        // Pads and classes are checked in separate branches, so expectedClass only matters when
        // this is -1.
        int expectedPad; // -1: the note goes to its pitch class
        float expectedLevel; // pad level or class level
        int expectedClass;
    };

    // Note 24 reaching pad 0 and note 29 reaching pad 5 shows that the pads are notes 24 to 29.
    // Notes 23 and 30 fall outside and go to classes 11 and 6. A velocity of 64 gives a level of
    // 64/127, about 0.504. Velocity 1 would give about 0.008, but it is floored at 0.1 for a pad
    // and at 0.05 for a normal note.
    const Case cases[] = {
        { "pad 0 velocity 64", 24, 64, true, 0, 64.0f / 127.0f, -1 },
        { "pad 0 velocity 1 floors at 0.1", 24, 1, true, 0, 0.1f, -1 },
        { "pad 5 full velocity", 29, 127, true, 5, 1.0f, -1 },
        { "empty pad plays its class", 24, 64, false, -1, 64.0f / 127.0f, 0 },
        { "normal note velocity 1 floors at 0.05", 60, 1, false, -1, 0.05f, 0 },
        { "note 30 is no pad", 30, 100, true, -1, 100.0f / 127.0f, 6 },
        { "note 23 is no pad", 23, 100, true, -1, 100.0f / 127.0f, 11 },
    };

    for (const auto& c : cases)
    {
        // A fresh input for each case, so no count carries over.
        MidiKeyInput m;
        m.prepare (44100.0);

        // Either all six pads are filled or none are, so a pad note only reaches its class in the
        // empty-pad case.
        for (int k = 0; k < 6; ++k)
            m.setPadFilled (k, c.padFilled);

        noteOn (m, c.note, c.velocity);
        const auto held = heldLevels (m);
        const auto pads = padLevels (m);

        if (c.expectedPad >= 0)
        {
            EXPECT_EQ (m.getPadCount (c.expectedPad), 1) << c.name;
            EXPECT_NEAR (pads[(size_t) c.expectedPad], c.expectedLevel, 1.0e-6f) << c.name;
            // note % 12 is the class the note would have raised without a pad: 0 for note 24, 5
            // for note 29.
            EXPECT_EQ (m.getNoteCount (c.note % 12), 0) << c.name;
            EXPECT_EQ (m.getLastMidiPitchClass(), -1) << c.name << ": a pad note does not set the MIDI key";

            for (float level : held)
                EXPECT_EQ (level, 0.0f) << c.name;
        }
        else
        {
            EXPECT_EQ (m.getNoteCount (c.expectedClass), 1) << c.name;
            EXPECT_NEAR (held[(size_t) c.expectedClass], c.expectedLevel, 1.0e-6f) << c.name;
            EXPECT_EQ (m.getLastMidiPitchClass(), c.expectedClass) << c.name;

            for (float level : pads)
                EXPECT_EQ (level, 0.0f) << c.name;
        }
    }
}

TEST (MidiKeyInput, PadNoteOffReleasesThePadEvenAfterAClear)
{
    MidiKeyInput m;
    m.prepare (44100.0);
    m.setPadFilled (0, true);

    noteOn (m, 24, 64);
    ASSERT_EQ (m.getPadCount (0), 1);

    // The pad is emptied while its note is still down. The note-off that follows must still be
    // taken as the pad's, not as class C's, so no hang starts for class 0.
    m.setPadFilled (0, false);
    noteOff (m, 24);

    EXPECT_EQ (m.getPadCount (0), 0);
    EXPECT_EQ (m.getNoteCount (0), 0);
    EXPECT_EQ (m.getHangCounter (0), 0) << "the pad's note-off is not a note-off of class C";
}

TEST (MidiKeyInput, ClearedPadNeverSticks)
{
    // A pad is played, cleared while held, the same note is played again (now as class C),
    // both notes are released and the pad is captured again: it must stay silent.
    MidiKeyInput m;
    m.prepare (44100.0);
    m.setPadFilled (0, true);

    noteOn (m, 24, 100);
    m.setPadFilled (0, false);
    // The second note-on of 24 meets an empty pad and so counts for class C instead.
    EXPECT_EQ (m.getPadCount (0), 0) << "clearing a pad zeroes its count";

    noteOn (m, 24, 100);
    EXPECT_EQ (m.getNoteCount (0), 1);

    // The first note-off takes class C from 1 to 0. The second finds nothing raised, because
    // clearing already zeroed the pad's count, and stops at zero. Refilling the pad then must not
    // bring back a stale count or level.
    noteOff (m, 24);
    noteOff (m, 24);
    m.setPadFilled (0, true);

    EXPECT_EQ (m.getPadCount (0), 0);
    EXPECT_EQ (m.getNoteCount (0), 0);
    EXPECT_EQ (padLevels (m)[0], 0.0f);
    EXPECT_EQ (heldLevels (m)[0], 0.0f);
}

TEST (MidiKeyInput, NoteOffReleasesWhatItsNoteOnRaised)
{
    // The first note-on of 24 goes to class C (empty pad), the second to the captured pad.
    MidiKeyInput m;
    m.prepare (44100.0);

    // The pad is filled only between the two note-ons, so the same note raises a different target
    // each time.
    noteOn (m, 24, 90);
    m.setPadFilled (0, true);
    noteOn (m, 24, 90);
    ASSERT_EQ (m.getNoteCount (0), 1);
    ASSERT_EQ (m.getPadCount (0), 1);

    // Two note-offs of the same note release both targets, leaving class C and pad 0 at 0.
    noteOff (m, 24);
    noteOff (m, 24);
    EXPECT_EQ (m.getNoteCount (0), 0);
    EXPECT_EQ (m.getPadCount (0), 0);
}

TEST (MidiKeyInput, PadCountsAndAudition)
{
    MidiKeyInput m;
    m.prepare (44100.0);
    m.setPadFilled (2, true);

    // Two note-ons and one note-off leave the pad's count at 1, with the level set by the later
    // velocity, 50.
    noteOn (m, 26, 127);
    noteOn (m, 26, 50);
    noteOff (m, 26);
    EXPECT_EQ (m.getPadCount (2), 1);
    EXPECT_NEAR (padLevels (m)[2], 50.0f / 127.0f, 1.0e-6f) << "the last note-on sets the level";

    // Pad 4 was never played, so auditioning it alone gives it the fixed level 0.8, while the
    // played pad 2 keeps its note level.
    m.setPadAuditioned (2, true);
    m.setPadAuditioned (4, true);
    auto levels = padLevels (m);
    EXPECT_NEAR (levels[2], 50.0f / 127.0f, 1.0e-6f) << "a played pad keeps its note level";
    EXPECT_EQ (levels[4], 0.8f);

    // Once pad 2's note is fully released, its audition level 0.8 shows through. The mask keeps
    // one bit per pad, so only bit 2 (value 4) remains.
    noteOff (m, 26);
    m.setPadAuditioned (4, false);
    levels = padLevels (m);
    EXPECT_EQ (levels[2], 0.8f);
    EXPECT_EQ (levels[4], 0.0f);
    EXPECT_EQ (m.getPadAuditionMask(), 1 << 2);

    // The indices 7 and -1 are outside the six pads and change nothing: pad 7 does not read as
    // filled and the mask is unchanged.
    m.setPadFilled (7, true);
    m.setPadAuditioned (-1, true);
    EXPECT_FALSE (m.isPadFilled (7));
    EXPECT_EQ (m.getPadAuditionMask(), 1 << 2);
}

TEST (MidiKeyInput, CountsSaturateAndSurplusNoteOffsStopAtZero)
{
    MidiKeyInput m;
    m.prepare (44100.0);
    m.setPadFilled (1, true);

    // Note 64 raises class 4 and note 25 raises pad 1. 200 note-ons each saturate both counts at
    // 127.
    for (int i = 0; i < 200; ++i)
    {
        noteOn (m, 64, 80);
        noteOn (m, 25, 80);
    }

    EXPECT_EQ (m.getNoteCount (4), 127);
    EXPECT_EQ (m.getPadCount (1), 127);

    // 300 note-offs are more than 127, and the counts stop at zero instead of going negative.
    for (int i = 0; i < 300; ++i)
    {
        noteOff (m, 64);
        noteOff (m, 25);
    }

    EXPECT_EQ (m.getNoteCount (4), 0);
    EXPECT_EQ (m.getPadCount (1), 0);
}

TEST (MidiKeyInput, HeldNotesHangForOneSecond)
{
    MidiKeyInput m;
    m.prepare (44100.0);

    // Notes 60 and 72 are both class 0, so one note-off leaves the class held with a count of 1.
    noteOn (m, 60, 100);
    noteOn (m, 72, 100); // same class
    noteOff (m, 60);
    m.updateHeldClassMask (512);
    EXPECT_EQ (m.getHeldClassMask(), 1);
    EXPECT_GT (heldLevels (m)[0], 0.0f);

    noteOff (m, 72);
    // The level follows the count, which is now 0, while the mask keeps bit 0 for the hang.
    EXPECT_EQ (heldLevels (m)[0], 0.0f) << "the level goes at once";

    // 86 blocks of 512 are 44032 samples, still inside the second; the 87th passes it.
    for (int b = 1; b <= 87; ++b)
    {
        // Each call subtracts the block's length from the running hang, which starts at 44100
        // samples at 44.1 kHz. After 86 calls 68 samples remain, and the 87th takes the hang past
        // zero and drops the bit.
        m.updateHeldClassMask (512);
        EXPECT_EQ (m.getHeldClassMask(), b <= 86 ? 1 : 0) << "block " << b;
    }

    // A new note-on of the class cancels a running hang.
    noteOff (m, 67);
    m.updateHeldClassMask (100);
    noteOn (m, 67, 10);
    m.updateHeldClassMask (100);
    EXPECT_EQ (m.getHangCounter (7), 0);
    EXPECT_EQ (m.getHeldClassMask(), 1 << 7);
}

TEST (MidiKeyInput, NotesAfterEverythingWentQuietAreHeldAndHangAgain)
{
    MidiKeyInput m;
    m.prepare (44100.0);
    m.updateHeldClassMask (512);
    EXPECT_EQ (m.getHeldClassMask(), 0);

    // A note-off of a class never held starts its hang, from a quiet state too.
    noteOff (m, 64);
    // One block of 512 already counts off the new hang: 44100 - 512 = 43588.
    m.updateHeldClassMask (512);
    EXPECT_EQ (m.getHeldClassMask(), 1 << 4);
    EXPECT_EQ (m.getHangCounter (4), 44100 - 512);

    // 87 more blocks are 44544 samples, more than the 43588 remaining, so the input is quiet
    // again.
    for (int b = 0; b < 87; ++b)
        m.updateHeldClassMask (512);

    ASSERT_EQ (m.getHeldClassMask(), 0);

    // Velocity 127 gives level 1.0 at once. The mask waits for the next update.
    noteOn (m, 62, 127);
    EXPECT_EQ (heldLevels (m)[2], 1.0f) << "held before the next block's mask";
    m.updateHeldClassMask (512);
    EXPECT_EQ (m.getHeldClassMask(), 1 << 2);

    // Controller 123 clears the counts and levels of every class, and the next update clears the
    // mask.
    controller (m, 123);
    m.updateHeldClassMask (512);
    EXPECT_EQ (m.getHeldClassMask(), 0);
    EXPECT_EQ (heldLevels (m)[2], 0.0f);

    // Notes after a clear are held as usual, so the clear does not leave the input stuck.
    noteOn (m, 61, 127);
    m.updateHeldClassMask (512);
    EXPECT_EQ (m.getHeldClassMask(), 1 << 1);
    EXPECT_EQ (heldLevels (m)[1], 1.0f);
}

TEST (MidiKeyInput, VelocityZeroNoteOnIsANoteOffOnEveryChannel)
{
    MidiKeyInput m;
    m.prepare (48000.0);
    noteOn (m, 62, 100, 9);

    juce::MidiBuffer b;
    const juce::uint8 zeroVelocityOn[] = { 0x93, 62, 0 };
    // A note-on with velocity 0 on a different channel from the note's channel 9 still releases
    // note 62. Channels are not matched.
    b.addEvent (zeroVelocityOn, 3, 0);
    m.handleMidi (b);

    EXPECT_EQ (m.getNoteCount (2), 0);
    // No block has run since the release, so the hang is the full second: 48000 samples at 48 kHz.
    EXPECT_EQ (m.getHangCounter (2), 48000);
}

TEST (MidiKeyInput, ControllersThatClearTheNoteState)
{
    struct Case
    {
        int number;
        bool clears;
    };

    // Controllers 120 and 123 clear the state. 121, 64 and 7 must leave it alone.
    for (auto c : { Case { 120, true }, Case { 123, true }, Case { 121, false }, Case { 64, false }, Case { 7, false } })
    {
        MidiKeyInput m;
        m.prepare (44100.0);
        m.setPadFilled (3, true);
        // Note 67 holds class 7, note 27 holds pad 3 (24 + 3), and note 64 is released at once so
        // class 4 hangs.
        noteOn (m, 67, 100);
        noteOn (m, 27, 100);
        noteOn (m, 64, 100);
        noteOff (m, 64); // class E hangs

        controller (m, c.number, 0);
        // A one-sample update is enough to publish the mask after the controller.
        m.updateHeldClassMask (1);

        if (c.clears)
        {
            EXPECT_EQ (m.getNoteCount (7), 0) << c.number;
            EXPECT_EQ (m.getPadCount (3), 0) << c.number;
            EXPECT_EQ (m.getHangCounter (4), 0) << c.number;
            EXPECT_EQ (m.getHeldClassMask(), 0) << c.number;
        }
        else
        {
            EXPECT_EQ (m.getNoteCount (7), 1) << c.number;
            EXPECT_EQ (m.getPadCount (3), 1) << c.number;
            // Bits 7 and 4 give 128 + 16 = 144: class 7 held, class 4 still hanging.
            EXPECT_EQ (m.getHeldClassMask(), (1 << 7) | (1 << 4)) << c.number;
        }

        // Note 64 was the last class-raising note, and no controller resets the last pitch class.
        EXPECT_EQ (m.getLastMidiPitchClass(), 4) << "the MIDI key survives " << c.number;
    }
}

TEST (MidiKeyInput, MalformedMessagesAreIgnored)
{
    MidiKeyInput m;
    const juce::uint8 shortNote[] = { 0x90, 60 };
    // A two-byte note-on and a null pointer are both dropped. The count of 1 below comes only from
    // the third message, since note 60 is class 0.
    m.handleMessage (shortNote, 2);
    m.handleMessage (nullptr, 3);

    // Data bytes are masked to 7 bits: 0xBC is note 60.
    const juce::uint8 highBit[] = { 0x90, 0xBC, 0xFF };
    m.handleMessage (highBit, 3);
    EXPECT_EQ (m.getNoteCount (0), 1);
    // The velocity 0xFF is masked to 127 as well, so the level is exactly 1.0.
    EXPECT_NEAR (heldLevels (m)[0], 1.0f, 1.0e-6f);
}

//==============================================================================
TEST (KeyEstimator, HarmonicSuppression)
{
    const auto c = chromaOf ({ 0, 4, 7 });
    // The root C keeps 1.0, while E drops to 0.8 and G to 0.67. Classes that were 0 stay 0.
    const auto s = KeyEstimator::suppressHarmonics (c.data());
    EXPECT_NEAR (s[0], 1.0f, 1.0e-6f);
    EXPECT_NEAR (s[4], 0.8f, 1.0e-6f);
    EXPECT_NEAR (s[7], 0.67f, 1.0e-6f);

    for (int k : { 1, 2, 3, 5, 6, 8, 9, 10, 11 })
        EXPECT_EQ (s[(size_t) k], 0.0f) << k;
}

TEST (KeyEstimator, EstimatesTriadsAndScales)
{
    struct Case
    {
        const char* name;
        std::array<float, 12> chroma;
        int keyCode;
    };

    // A key code is the root plus 12 for major: 12 is C major, 9 is A minor, 19 is G major, 2 is D
    // minor and 16 is E major.
    const Case cases[] = {
        { "C E G", chromaOf ({ 0, 4, 7 }), 12 },
        { "A C E", chromaOf ({ 9, 0, 4 }), 9 },
        { "G B D", chromaOf ({ 7, 11, 2 }), 12 + 7 },
        { "D F A", chromaOf ({ 2, 5, 9 }), 2 },
        { "E major scale", chromaOf ({ 4, 6, 8, 9, 11, 1, 3 }), 12 + 4 },
    };

    for (const auto& c : cases)
    {
        KeyEstimator e;
        const auto candidate = e.bestCandidate (c.chroma.data());
        EXPECT_EQ (candidate.root + (candidate.major ? 12 : 0), c.keyCode) << c.name;

        // From the starting key (C minor, confidence 0) the first block already switches.
        e.update (c.chroma.data());
        EXPECT_EQ (e.getKeyCode(), c.keyCode) << c.name;
        EXPECT_EQ (e.getConfidence(), 0.0f) << c.name;
    }
}

TEST (KeyEstimator, HysteresisNeedsTheConfidenceToRunDown)
{
    KeyEstimator e;
    const auto cMajor = chromaOf ({ 0, 4, 7 });
    const auto aMinor = chromaOf ({ 9, 0, 4 });

    e.update (cMajor.data());
    ASSERT_EQ (e.getKeyCode(), 12);

    // After the switch to C major at confidence 0, each matching block adds 0.05, so 10 blocks
    // reach 0.5.
    for (int b = 1; b <= 10; ++b)
    {
        e.update (cMajor.data());
        EXPECT_NEAR (e.getConfidence(), 0.05f * (float) b, 1.0e-5f);
    }

    // 0.5 falls by 0.07 a block: still C major after 7 blocks (0.01), A minor on the 8th.
    for (int b = 1; b <= 8; ++b)
    {
        e.update (aMinor.data());

        if (b < 8)
        {
            EXPECT_EQ (e.getKeyCode(), 12) << b;
            EXPECT_NEAR (e.getConfidence(), 0.5f - 0.07f * (float) b, 1.0e-5f) << b;
        }
    }

    // Switching keys resets the confidence to 0.
    EXPECT_EQ (e.getKeyCode(), 9);
    EXPECT_EQ (e.getConfidence(), 0.0f);

    // 40 blocks at 0.05 would reach 2.0 without the cap.
    for (int b = 0; b < 40; ++b)
        e.update (aMinor.data());

    EXPECT_EQ (e.getConfidence(), 1.0f) << "capped at 1";
}

TEST (KeyEstimator, SilentOrBrokenChromaChangesNothing)
{
    KeyEstimator e;
    const auto cMajor = chromaOf ({ 0, 4, 7 });
    e.update (cMajor.data());
    e.update (cMajor.data());
    // Two C major blocks leave the confidence at 0.05: the first switches at 0, the second adds
    // 0.05.
    const float confidence = e.getConfidence();

    std::array<float, 12> silent {};
    std::array<float, 12> tiny {};
    // 1e-7 in a single class is treated like silence. The NaN makes an otherwise clear A minor
    // chroma count as broken.
    tiny[3] = 1.0e-7f;
    std::array<float, 12> broken = chromaOf ({ 9, 0, 4 });
    broken[2] = std::numeric_limits<float>::quiet_NaN();

    const float* inputs[] = { silent.data(), tiny.data(), broken.data(), nullptr };

    for (const auto* c : inputs)
    {
        e.update (c);
        EXPECT_EQ (e.getKeyCode(), 12);
        EXPECT_EQ (e.getConfidence(), confidence);
    }
}

//==============================================================================
TEST (MidiKeyInput, KeySourcePrecedence)
{
    using Mode = MidiKeyInput::KeyMode;

    struct Case
    {
        const char* name;
        int midiNote; // -1: none received
        MidiKeyInput::KeyParameters params;
        Mode mode;
        int root, scale, detectedKey;
    };

    // The case names show the fields' order: MIDI key switch, automatic switch, key lock amount,
    // and root and scale as raw choice values. Scales 1 and 3 add 12 to the published key and
    // scale 0 does not. Without a received note, the MIDI key falls back to automatic or manual
    // depending on the second switch. Manual mode publishes -1, clamps the root to 11 and the
    // scale to 14, and rounds 3.6 to 4 and 1.4 to 1.
    const Case cases[] = {
        { "MIDI key, major scale", 67, { true, false, 0.0f, 2.0f, 1.0f }, Mode::midi, 7, 1, 19 },
        { "MIDI key, minor scale", 67, { true, false, 0.0f, 2.0f, 0.0f }, Mode::midi, 7, 0, 7 },
        { "MIDI key, dorian counts as +12", 61, { true, true, 1.0f, 2.0f, 3.0f }, Mode::midi, 1, 3, 13 },
        { "MIDI key without a note: automatic", -1, { true, true, 0.0f, 2.0f, 5.0f }, Mode::automatic, 2, 5, 12 },
        { "MIDI key without a note: manual", -1, { true, false, 0.0f, 2.0f, 5.0f }, Mode::manual, 2, 5, -1 },
        { "MIDI key off ignores notes", 67, { false, false, 0.0f, 9.0f, 1.0f }, Mode::manual, 9, 1, -1 },
        { "automatic, key lock off keeps the parameters", 67, { false, true, 0.0f, 2.0f, 5.0f }, Mode::automatic, 2, 5, 12 },
        { "automatic, key lock on follows the detected key", 67, { false, true, 0.3f, 2.0f, 5.0f }, Mode::automatic, 0, 1, 12 },
        { "manual clamps root and scale", -1, { false, false, 0.0f, 13.7f, 20.0f }, Mode::manual, 11, 14, -1 },
        { "manual rounds choice values", -1, { false, false, 0.0f, 3.6f, 1.4f }, Mode::manual, 4, 1, -1 },
    };

    const auto cMajor = chromaOf ({ 0, 4, 7 });

    for (const auto& c : cases)
    {
        MidiKeyInput m;
        m.prepare (44100.0);

        if (c.midiNote >= 0)
            noteOn (m, c.midiNote, 100);

        EXPECT_EQ (m.chooseKeyMode (c.params), c.mode) << c.name;
        // Every case passes the C major chroma. Automatic cases therefore publish 12, and with key
        // lock above 0 they take root 0 and scale 1 from it.
        const auto key = m.selectKey (c.params, cMajor.data());
        EXPECT_EQ (key.keyRoot, c.root) << c.name;
        EXPECT_EQ (key.scaleIndex, c.scale) << c.name;
        EXPECT_EQ (m.detectedKey.load(), c.detectedKey) << c.name;
        EXPECT_EQ (m.effectiveKeyRoot.load(), c.root) << c.name;
        EXPECT_EQ (m.effectiveScaleIndex.load(), c.scale) << c.name;
    }
}

TEST (MidiKeyInput, MidiKeyLeavesTheConfidenceAndSurvivesAllNotesOff)
{
    MidiKeyInput m;
    m.prepare (44100.0);
    const auto cMajor = chromaOf ({ 0, 4, 7 });
    MidiKeyInput::KeyParameters automatic { false, true, 0.0f, 0.0f, 0.0f };

    // Five automatic blocks build up some confidence in C major.
    for (int b = 0; b < 5; ++b)
        m.selectKey (automatic, cMajor.data());

    const float confidence = m.keyConfidence.load();
    ASSERT_GT (confidence, 0.0f);

    noteOn (m, 69, 100);
    // All-notes-off comes after the A (class 9), yet the MIDI key still uses it: with scale 1 it
    // publishes 9 + 12 = 21.
    controller (m, 123);

    MidiKeyInput::KeyParameters midi { true, true, 0.0f, 0.0f, 1.0f };
    const auto key = m.selectKey (midi, cMajor.data());
    EXPECT_EQ (key.keyRoot, 9);
    EXPECT_EQ (m.detectedKey.load(), 21);
    EXPECT_EQ (m.keyConfidence.load(), confidence);
    EXPECT_EQ (m.getEstimator().getConfidence(), confidence) << "the estimator does not run under the MIDI key";
}

TEST (MidiKeyInput, AutomaticKeyRepublishesOnSilence)
{
    MidiKeyInput m;
    const auto aMinor = chromaOf ({ 9, 0, 4 });
    std::array<float, 12> silent {};
    MidiKeyInput::KeyParameters automatic { false, true, 1.0f, 0.0f, 0.0f };

    // prepare is not called here. Key lock 1.0 follows the detected key, which is A minor, code 9.
    m.selectKey (automatic, aMinor.data());
    ASSERT_EQ (m.detectedKey.load(), 9);

    MidiKeyInput::KeyParameters manual { false, false, 1.0f, 0.0f, 0.0f };
    // A manual block publishes -1 and does not feed the estimator.
    m.selectKey (manual, silent.data());
    ASSERT_EQ (m.detectedKey.load(), -1);

    // Silence leaves the estimator's A minor in place, so returning to automatic publishes it
    // again along with its root and scale.
    const auto key = m.selectKey (automatic, silent.data());
    EXPECT_EQ (m.detectedKey.load(), 9);
    EXPECT_EQ (key.keyRoot, 9);
    EXPECT_EQ (key.scaleIndex, 0);
}

//==============================================================================

TEST (MidiKeyInput, ProcessorTakesItsKeyAndPadsFromMidi)
{
    using vesk::test::setPlain;
    auto p = vesk::test::makePrepared (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);

    // Each block clears the buffer and puts every message at sample 0 before processBlock.
    auto block = [&] (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;

        for (const auto& m : messages)
            midi.addEvent (m, 0);

        buffer.clear();
        p->processBlock (buffer, midi);
    };

    setPlain (*p, "keyRoot", 2.0f);
    setPlain (*p, "scale", 1.0f);
    // The MIDI key is off, so note 67 only marks class 7 held, while the manual root 2 stays in
    // effect.
    block ({ juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100) });
    EXPECT_EQ (p->displayFeed().getDetectedKey(), -1) << "MIDI key off: manual key";
    EXPECT_EQ (p->displayFeed().getEffectiveKeyRoot(), 2);
    EXPECT_EQ (ProcessorAccess::midiKey (*p).getHeldClassMask(), 1 << 7);

    setPlain (*p, "keyMidi", 1.0f);
    // The MIDI key now takes class 7 from the earlier note. With scale 1 it publishes 7 + 12.
    block ({});
    EXPECT_EQ (p->displayFeed().getDetectedKey(), 7 + 12);
    EXPECT_EQ (p->displayFeed().getEffectiveKeyRoot(), 7);
    EXPECT_EQ (p->displayFeed().getEffectiveScaleIndex(), 1);

    // A captured pad is played by its note; all-notes-off releases notes and pads but keeps the key.
    p->audioControls().captureFreezePad (1);
    // Note 25 is pad 1 once that pad is captured, so class 1 is not raised.
    block ({ juce::MidiMessage::noteOn (1, 25, (juce::uint8) 127) });
    EXPECT_EQ (ProcessorAccess::midiKey (*p).getPadCount (1), 1);
    EXPECT_EQ (ProcessorAccess::midiKey (*p).getNoteCount (1), 0);

    block ({ juce::MidiMessage::controllerEvent (1, 123, 0) });
    EXPECT_EQ (ProcessorAccess::midiKey (*p).getPadCount (1), 0);
    EXPECT_EQ (ProcessorAccess::midiKey (*p).getHeldClassMask(), 0);
    EXPECT_EQ (p->displayFeed().getDetectedKey(), 7 + 12);

    // Clearing a held pad zeroes its count at once for the next block.
    block ({ juce::MidiMessage::noteOn (1, 25, (juce::uint8) 127) });
    // The pad is cleared while its note is held and before any note-off.
    p->audioControls().clearFreezePad (1);
    block ({});
    EXPECT_EQ (ProcessorAccess::midiKey (*p).getPadCount (1), 0);
    EXPECT_FALSE (p->audioControls().isFreezePadFilled (1));
}
