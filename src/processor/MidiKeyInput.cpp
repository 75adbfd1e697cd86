/*
 * Turns raw MIDI into per-pitch-class and per-pad hold state on the audio thread, and picks each
 * block's key from MIDI, from a chroma vector through KeyEstimator, or from the parameters.
 * handleMidi takes pending pad clears, then routes each note to a filled pad or to its pitch
 * class; updateHeldClassMask, called once per block, runs the release hangs down and publishes the
 * held mask. The editor thread writes pad filled and audition state through atomics, and the audio
 * thread applies a pad clear before it next reads that pad's count. selectKey republishes the
 * detected and effective key every block.
 */
#include "MidiKeyInput.h"
#include "ParameterValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesk
{

namespace
{
// Krumhansl-Kessler profiles by interval above the tonic.
constexpr std::array<double, 12> majorProfile { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
constexpr std::array<double, 12> minorProfile { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };
// The means are the averages of their profiles (the major row sums to 41.79, and 41.79 / 12 =
// 3.4825), so each profile is centred before the dot product; the norms enter only as 1 / sqrt
// scales that put major and minor scores on one footing.
constexpr double majorMean = 3.4825;
constexpr double minorMean = 3.709167;
constexpr double majorNorm = 19.146225;
constexpr double minorNorm = 16.007092;

// Level floors keep a very soft note audible: velocity 1 gives 1 / 127 ≈ 0.008, raised to 0.05 for
// a note and 0.1 for a pad.
constexpr float noteLevelFloor = 0.05f;
constexpr float padLevelFloor = 0.1f;
constexpr float auditionLevel = 0.8f;
// Caps every hold counter, so repeated note-ons without note-offs cannot overflow it.
constexpr int maxCount = 127;

bool isValidPad (int pad) noexcept
{
    return pad >= 0 && pad < MidiKeyInput::numPads;
}
} // namespace

bool midiInputReadsController (int controllerNumber) noexcept
{
    return controllerNumber == 120 || controllerNumber == 123;
}

//==============================================================================
std::array<float, 12> KeyEstimator::suppressHarmonics (const float* c) noexcept
{
    std::array<float, 12> out {};

    for (int k = 0; k < 12; ++k)
        out[(size_t) k] = juce::jmax (0.0f, c[k] - 0.33f * c[(k + 5) % 12] - 0.2f * c[(k + 8) % 12]);

    return out;
}

KeyEstimator::Candidate KeyEstimator::bestCandidate (const float* chroma) const noexcept
{
    const auto c = suppressHarmonics (chroma);
    const double majorScale = 1.0 / std::sqrt (majorNorm);
    const double minorScale = 1.0 / std::sqrt (minorNorm);

    // Any finite score beats -1e9, so the first root's major score always replaces the initial
    // candidate.
    double best = -1.0e9;
    Candidate candidate { root, major };

    for (int r = 0; r < 12; ++r)
    {
        double majorScore = 0.0, minorScore = 0.0;

        for (int i = 0; i < 12; ++i)
        {
            // Rotates the chroma so that index i is the class i semitones above root r, matching
            // the profiles' layout.
            const double v = c[(size_t) ((r + i) % 12)];
            majorScore += (majorProfile[(size_t) i] - majorMean) * v;
            minorScore += (minorProfile[(size_t) i] - minorMean) * v;
        }

        majorScore *= majorScale;
        minorScore *= minorScale;

        // Comparisons are strict, so on a tie the lower root wins, and major wins over minor at
        // the same root.
        if (majorScore > best)
        {
            best = majorScore;
            candidate = { r, true };
        }

        if (minorScore > best)
        {
            best = minorScore;
            candidate = { r, false };
        }
    }

    return candidate;
}

void KeyEstimator::update (const float* chroma) noexcept
{
    if (chroma == nullptr)
        return;

    float sum = 0.0f;

    for (int k = 0; k < 12; ++k)
        sum += chroma[k];

    // Silence (or a non-finite chroma) leaves the key and the confidence alone.
    if (! (sum > 1.0e-6f) || ! std::isfinite (sum))
        return;

    const auto candidate = bestCandidate (chroma);

    // Agreement with the current key builds confidence by 0.05 per block, capped at 1.
    if (candidate.root == root && candidate.major == major)
    {
        confidence = juce::jmin (confidence + 0.05f, 1.0f);
        return;
    }

    // Disagreement wears confidence down by 0.07 per block, and the key switches only once it
    // reaches 0; from 1.0 that takes about 15 disagreeing blocks, while from 0 the first one
    // switches. A new key starts with confidence 0.
    confidence -= 0.07f;

    if (confidence <= 0.0f)
    {
        root = candidate.root;
        major = candidate.major;
        confidence = 0.0f;
    }
}

//==============================================================================
MidiKeyInput::MidiKeyInput()
{
    // Each flag is set false explicitly before the editor can call setPadFilled.
    for (auto& f : padFilled)
        f.store (false, std::memory_order_relaxed);
}

void MidiKeyInput::prepare (double sampleRate) noexcept
{
    // A rate of 48000 gives 48000 samples; a zero or negative rate gives 0, so a released class
    // leaves the mask on the very next update.
    hangLength = juce::jmax (0, juce::roundToInt (sampleRate));
    hangCounters.fill (0);
}

void MidiKeyInput::handleMidi (const juce::MidiBuffer& midi) noexcept
{
    // Clears the editor requested are taken before this buffer's notes, so a note-on that follows
    // a clear counts from 0.
    applyPendingPadClears();

    for (const auto metadata : midi)
        handleMessage (metadata.data, metadata.numBytes);
}

void MidiKeyInput::handleMessage (const juce::uint8* data, int numBytes) noexcept
{
    // Messages shorter than three bytes, such as program change, are ignored.
    if (data == nullptr || numBytes < 3)
        return;

    // The channel nibble is dropped, so notes on every channel count alike.
    const int status = data[0] & 0xF0;
    const int data1 = data[1] & 0x7F;
    const int data2 = data[2] & 0x7F;

    // A note-on with velocity 0 is a note-off by MIDI convention and takes the next branch.
    if (status == 0x90 && data2 > 0)
        noteOn (data1, data2);
    else if (status == 0x80 || status == 0x90)
        noteOff (data1);
    else if (status == 0xB0 && midiInputReadsController (data1))
        clearNoteState();
}

void MidiKeyInput::noteOn (int note, int velocity) noexcept
{
    // Notes 24..29 map to pads 0..5, but only a filled pad takes its note; an empty pad's note is
    // handled below as an ordinary pitch class.
    const int pad = note - firstPadNote;

    if (isValidPad (pad) && isPadFilled (pad))
    {
        padCounts[(size_t) pad] = juce::jmin (padCounts[(size_t) pad] + 1, maxCount);
        padsQuiet = false;
        padLevels[(size_t) pad] = juce::jmax ((float) velocity / 127.0f, padLevelFloor);
        padNotesHeld[(size_t) pad] = juce::jmin (padNotesHeld[(size_t) pad] + 1, maxCount);
        return;
    }

    // Note 60 gives class 0 and note 69 gives class 9.
    const int c = note % 12;
    notesQuiet = false;
    lastMidiPitchClass.store (c, std::memory_order_relaxed);
    noteCounts[(size_t) c] = juce::jmin (noteCounts[(size_t) c] + 1, maxCount);
    noteLevels[(size_t) c] = juce::jmax ((float) velocity / 127.0f, noteLevelFloor);
}

void MidiKeyInput::noteOff (int note) noexcept
{
    const int pad = note - firstPadNote;

    // The pad path is taken only while that pad note has unmatched note-ons, so a note-off whose
    // note-on went to a pitch class (the pad was empty then) releases that pitch class instead.
    if (isValidPad (pad) && padNotesHeld[(size_t) pad] > 0)
    {
        --padNotesHeld[(size_t) pad];
        auto& count = padCounts[(size_t) pad];
        count = count >= 2 ? count - 1 : 0;
        return;
    }

    const int c = note % 12;
    auto& count = noteCounts[(size_t) c];
    // Clears the quiet flag so that the next updateHeldClassMask processes the hang started below.
    notesQuiet = false;

    if (count >= 2)
    {
        --count;
    }
    else
    {
        count = 0;
        // Releasing the last held note of a class starts its hang, which keeps the class in the
        // mask for hangLength more samples.
        hangCounters[(size_t) c] = hangLength;
    }
}

void MidiKeyInput::clearNoteState() noexcept
{
    noteCounts.fill (0);
    hangCounters.fill (0);
    padCounts.fill (0);
    padNotesHeld.fill (0);
    notesQuiet = true;
    padsQuiet = true;
}

void MidiKeyInput::applyPendingPadClears() noexcept
{
    // Takes every pending bit and zeroes the word in one step; acquire pairs with the release in
    // setPadFilled.
    const int pending = padClearPending.exchange (0, std::memory_order_acquire);

    if (pending == 0)
        return;

    for (int k = 0; k < numPads; ++k)
        if ((pending & (1 << k)) != 0)
            padCounts[(size_t) k] = 0;
}

void MidiKeyInput::updateHeldClassMask (int n) noexcept
{
    if (notesQuiet)
    {
        heldClassMask.store (0, std::memory_order_relaxed);
        return;
    }

    // A negative block length counts as 0 and leaves the hangs unchanged.
    n = juce::jmax (0, n);
    int mask = 0;

    for (int c = 0; c < 12; ++c)
    {
        auto& hang = hangCounters[(size_t) c];

        if (noteCounts[(size_t) c] >= 1)
        {
            // A held class has no hang running; its next full release starts a fresh one.
            hang = 0;
            mask |= 1 << c;
        }
        else if (hang > 0)
        {
            // With a hang of 48000 and 512-sample blocks the class stays in the mask for 93
            // updates (48000 − 93 × 512 = 384) and drops out on the 94th.
            hang = juce::jmax (0, hang - n);

            if (hang > 0)
                mask |= 1 << c;
        }
    }

    heldClassMask.store (mask, std::memory_order_relaxed);
    notesQuiet = mask == 0; // no count of 1 or more and no hang left
}

void MidiKeyInput::getHeldNoteLevels (float* levels) const noexcept
{
    if (notesQuiet)
    {
        std::fill (levels, levels + 12, 0.0f);
        return;
    }

    for (int c = 0; c < 12; ++c)
        levels[c] = noteCounts[(size_t) c] >= 1 ? noteLevels[(size_t) c] : 0.0f;
}

void MidiKeyInput::getFreezePadLevels (float* levels) noexcept
{
    const int audition = padAuditionMask.load (std::memory_order_relaxed);

    // No pad count to clear or read: a clear still pending is taken before the next note-on.
    if (padsQuiet && audition == 0)
    {
        std::fill (levels, levels + numPads, 0.0f);
        return;
    }

    // Pending clears are taken before the counts are read, so a pad just cleared reads 0 now
    // rather than after the next note-on.
    applyPendingPadClears();
    bool quiet = true;

    for (int k = 0; k < numPads; ++k)
    {
        quiet = quiet && padCounts[(size_t) k] == 0;

        // A played pad shows its note level ahead of an audition from the editor.
        if (padCounts[(size_t) k] >= 1)
            levels[k] = padLevels[(size_t) k];
        else if ((audition & (1 << k)) != 0)
            levels[k] = auditionLevel;
        else
            levels[k] = 0.0f;
    }

    padsQuiet = quiet;
}

int MidiKeyInput::getNoteCount (int pitchClass) const noexcept
{
    return pitchClass >= 0 && pitchClass < 12 ? noteCounts[(size_t) pitchClass] : 0;
}

int MidiKeyInput::getPadCount (int pad) const noexcept
{
    // A pad with a clear still pending reads 0 before the audio thread has zeroed its count.
    if (! isValidPad (pad) || (padClearPending.load (std::memory_order_acquire) & (1 << pad)) != 0)
        return 0;

    return padCounts[(size_t) pad];
}

int MidiKeyInput::getHangCounter (int pitchClass) const noexcept
{
    return pitchClass >= 0 && pitchClass < 12 ? hangCounters[(size_t) pitchClass] : 0;
}

//==============================================================================
void MidiKeyInput::setPadFilled (int pad, bool filled) noexcept
{
    if (! isValidPad (pad))
        return;

    padFilled[(size_t) pad].store (filled, std::memory_order_relaxed);

    // The audio thread zeroes the count before it next reads it, so a cleared pad never
    // keeps sounding when it is captured again.
    if (! filled)
        padClearPending.fetch_or (1 << pad, std::memory_order_release);
}

bool MidiKeyInput::isPadFilled (int pad) const noexcept
{
    return isValidPad (pad) && padFilled[(size_t) pad].load (std::memory_order_relaxed);
}

void MidiKeyInput::setPadAuditioned (int pad, bool held) noexcept
{
    if (! isValidPad (pad))
        return;

    if (held)
        padAuditionMask.fetch_or (1 << pad, std::memory_order_relaxed);
    else
        padAuditionMask.fetch_and (~(1 << pad), std::memory_order_relaxed);
}

//==============================================================================
MidiKeyInput::KeyMode MidiKeyInput::chooseKeyMode (const KeyParameters& params) const noexcept
{
    // MIDI mode needs at least one note-on since start, since the pitch class starts at -1; until
    // then the automatic or manual mode applies.
    if (params.midiKeyOn && getLastMidiPitchClass() >= 0)
        return KeyMode::midi;

    if (params.autoKeyOn)
        return KeyMode::automatic;

    return KeyMode::manual;
}

MidiKeyInput::KeySelection MidiKeyInput::selectKey (const KeyParameters& params, const float* chroma) noexcept
{
    // The indexes are worked out again only for values of other bits.
    if (std::memcmp (&params.keyRoot, &lastKeyRootValue, sizeof (float)) != 0)
    {
        lastKeyRootValue = params.keyRoot;
        lastKeyRootIndex = choiceIndex (params.keyRoot, 0, 11);
    }

    if (std::memcmp (&params.scale, &lastScaleValue, sizeof (float)) != 0)
    {
        lastScaleValue = params.scale;
        lastScaleIndex = choiceIndex (params.scale, 0, 14);
    }

    KeySelection key { lastKeyRootIndex, lastScaleIndex };

    switch (chooseKeyMode (params))
    {
        case KeyMode::midi:
            // The root comes from the last MIDI note while the scale stays the parameter's; class
            // 9 with scale index 1 publishes 21.
            key.keyRoot = getLastMidiPitchClass();
            detectedKey.exchange (key.keyRoot + (key.scaleIndex != 0 ? 12 : 0), std::memory_order_relaxed);
            break;

        case KeyMode::automatic:
            estimator.update (chroma);
            detectedKey.exchange (estimator.getKeyCode(), std::memory_order_relaxed);
            keyConfidence.store (estimator.getConfidence(), std::memory_order_relaxed);

            // Only with key lock on does the estimate replace the parameters' key, as scale index
            // 1 for major and 0 for minor; otherwise it is only published.
            if (params.keyLock > 0.0f)
                key = { estimator.getRoot(), estimator.isMajor() ? 1 : 0 };
            break;

        case KeyMode::manual:
            detectedKey.exchange (-1, std::memory_order_relaxed);
            break;
    }

    // Published in every mode, so readers always see the key this block used.
    effectiveKeyRoot.store (key.keyRoot, std::memory_order_relaxed);
    effectiveScaleIndex.store (key.scaleIndex, std::memory_order_relaxed);
    return key;
}

} // namespace vesk
