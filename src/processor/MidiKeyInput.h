#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk
{

/** Estimates a key from a 12-class chroma vector by correlating it with major and minor key
    profiles, with hysteresis: a different candidate has to win for several blocks in a row. */
class KeyEstimator
{
public:
    /** Feeds one block's chroma (12 values, C..B). A silent chroma changes nothing. */
    void update (const float* chroma) noexcept;

    /** The candidate of one chroma without touching the state: root 0..11 and major flag. */
    struct Candidate
    {
        int root = 0;
        bool major = false;
    };
    Candidate bestCandidate (const float* chroma) const noexcept;

    /** Harmonic suppression of the chroma before correlation. */
    static std::array<float, 12> suppressHarmonics (const float* chroma) noexcept;

    int getRoot() const noexcept { return root; }
    bool isMajor() const noexcept { return major; }
    float getConfidence() const noexcept { return confidence; }

    /** The published form: root, plus 12 for a major key. */
    int getKeyCode() const noexcept { return root + (major ? 12 : 0); }

private:
    int root = 0;
    bool major = false;
    float confidence = 0.0f;
};

/** True for the controller numbers the processor reads: 120 (all sound off) and 123 (all notes off).
    The VST3 module lists host parameters for these alone (cmake/Vst3Wrapper.cmake). */
bool midiInputReadsController (int controllerNumber) noexcept;

/** Everything the processor takes from MIDI input and how it chooses the key of a block:
    freeze-pad notes 24..29, held notes per pitch class with a one-second release hang, the MIDI
    key and controllers 120/123; then the key from MIDI, from the audio's chroma or from the
    parameters, in that order of precedence.

    Audio-thread calls never allocate or lock. Values other threads read are atomics. */
class MidiKeyInput
{
public:
    static constexpr int numPads = 6;
    static constexpr int firstPadNote = 24;

    enum class KeyMode
    {
        midi,
        automatic,
        manual
    };

    /** Parameter values the key selection reads, in plain units. */
    struct KeyParameters
    {
        bool midiKeyOn = false; // "keyMidi" (false when missing)
        bool autoKeyOn = false; // "keyAuto"
        float keyLock = 0.0f; // "keylock"
        float keyRoot = 0.0f; // "keyRoot" choice index
        float scale = 0.0f; // "scale" choice index
    };

    struct KeySelection
    {
        int keyRoot = 0;
        int scaleIndex = 0;
    };

    MidiKeyInput();

    /** Hang length = one second of samples; zeroes the hang counters. */
    void prepare (double sampleRate) noexcept;

    //==============================================================================
    /** Handles every event of the buffer in order; sample positions are not used. */
    void handleMidi (const juce::MidiBuffer& midi) noexcept;
    /** Handles one raw MIDI message. */
    void handleMessage (const juce::uint8* data, int numBytes) noexcept;

    /** Releases every held note and pad (counts and hangs to 0); levels and the MIDI key stay. */
    void clearNoteState() noexcept;

    /** Once per block: runs the hang counters down by n and stores the held-class mask. */
    void updateHeldClassMask (int n) noexcept;

    /** Bit c set while pitch class c is held or hanging. */
    int getHeldClassMask() const noexcept { return heldClassMask.load (std::memory_order_relaxed); }

    /** Per pitch class: the level of its last note-on while held, else 0 (12 entries). */
    void getHeldNoteLevels (float* levels) const noexcept;
    /** Per pad: its note level while played, 0.8 while auditioned from the editor, else 0 (6 entries). */
    void getFreezePadLevels (float* levels) noexcept;

    int getNoteCount (int pitchClass) const noexcept;
    int getPadCount (int pad) const noexcept;
    int getHangCounter (int pitchClass) const noexcept;
    int getLastMidiPitchClass() const noexcept { return lastMidiPitchClass.load (std::memory_order_relaxed); }

    //==============================================================================
    /** Pad k holds a captured spectrum. Clearing a pad also releases whatever still plays it. */
    void setPadFilled (int pad, bool filled) noexcept;
    bool isPadFilled (int pad) const noexcept;

    /** Written by the editor while the mouse holds pad k. */
    void setPadAuditioned (int pad, bool held) noexcept;
    int getPadAuditionMask() const noexcept { return padAuditionMask.load (std::memory_order_relaxed); }

    //==============================================================================
    /** Which key source applies to this block. */
    KeyMode chooseKeyMode (const KeyParameters& params) const noexcept;

    /** Decides the key of the block. In automatic mode the estimator first takes the chroma
        (12 values, may be null when there is none). Publishes detectedKey, keyConfidence and the
        effective key. */
    KeySelection selectKey (const KeyParameters& params, const float* chroma) noexcept;

    const KeyEstimator& getEstimator() const noexcept { return estimator; }

    /** Published for the editor: root + 12 unless minor, -1 when neither MIDI nor automatic key is used. */
    std::atomic<int> detectedKey { -1 };
    std::atomic<float> keyConfidence { 0.0f };
    /** The key used by the last block, read by the engine-table timer and the canvas. */
    std::atomic<int> effectiveKeyRoot { 0 };
    std::atomic<int> effectiveScaleIndex { 0 };

private:
    void noteOn (int note, int velocity) noexcept;
    void noteOff (int note) noexcept;
    void applyPendingPadClears() noexcept;

    std::array<int, 12> noteCounts {};
    std::array<float, 12> noteLevels {};
    std::array<int, 12> hangCounters {};
    // True only while every note count and hang counter is 0, so the per-block calls have nothing to do.
    bool notesQuiet = true;
    int hangLength = 44100;

    std::array<int, numPads> padCounts {};
    std::array<float, numPads> padLevels {};
    // Note-ons of each pad note that went to its pad and are still held, so that every
    // note-off releases what its note-on raised.
    std::array<int, numPads> padNotesHeld {};
    // True only while every pad count is 0.
    bool padsQuiet = true;

    std::array<std::atomic<bool>, numPads> padFilled {};
    std::atomic<int> padClearPending { 0 };
    std::atomic<int> padAuditionMask { 0 };
    std::atomic<int> heldClassMask { 0 };
    std::atomic<int> lastMidiPitchClass { -1 };

    KeyEstimator estimator;

    // The key parameters' last values (bits) and the choice indexes they gave.
    float lastKeyRootValue = 0.0f, lastScaleValue = 0.0f;
    int lastKeyRootIndex = 0, lastScaleIndex = 0;
};

} // namespace vesk
