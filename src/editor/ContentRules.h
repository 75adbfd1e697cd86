#pragma once

#include "model/LaneTypes.h"
#include "model/ParameterIds.h"
#include "uicommon/KeyAndScale.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace vesk
{

//==============================================================================
// Typed value entry

/** Reads what the user typed into a knob's read-out. The text is trimmed, lower-cased and
    every ',' becomes '.'; without a decimal digit it fails and leaves value alone. The leading
    number is read, then scaled by the unit letters against the read-out the knob showed
    (currentValueText): "k" on a hertz read-out multiplies by 1000, exactly "s" on a
    millisecond read-out multiplies by 1000, and any number on a percent read-out is taken
    as percent (x 0.01). The caller clamps the result to the parameter's range. */
bool parseValueText (const juce::String& text, const juce::String& currentValueText, double& value);

//==============================================================================
// Parameter choices the content makes

/** The morph parameter of a lane: "morph" for Delay, "morphFb" ... "morphSpeed" for the others. */
ParamId laneParameterId (Lane lane) noexcept;

/** "envTarget" as a destination index: rounded to the nearest integer and clamped to 0..3
    (0 for a value that is not a number). */
int envTargetIndexFromRaw (float raw) noexcept;

/** The ENV DEPTH knob's parameter for a destination index 0..3 (clamped):
    "mod_env_dly", "mod_env_fb", "mod_env_shim", "mod_env_lvl". */
ParamId envDepthParameterId (int index) noexcept;

/** The nine intervals of the shimmer interval menu, in semitones; a separator sits before
    and after the 0. */
constexpr std::array<int, 9> shimmerMenuIntervals { -24, -12, -7, -5, 0, 5, 7, 12, 24 };

//==============================================================================
// Display texts

/** The key read-out under the KEY section title: "MIDI C Minor" while MIDI steers the key,
    "A min · High" while the key is detected, else empty. detectedKey 0..11 are minor keys,
    12..23 major; a negative key gives no read-out. */
juce::String keyReadoutText (bool midiActive, bool keyAuto, int detectedKey, int effectiveScaleIndex, float keyConfidence);

/** The copy chip's text for the active compare slot: "1→2" for slot 0, else "2→1". */
juce::String compareCopyText (int activeSlot);

//==============================================================================
// Display timer arithmetic

/** Read-out alpha of a knob: 0.65 inactive; 1.0 for hero and hand-bound knobs; 0.45 at the
    parameter's default; else 1.0. Without a parameter the current alpha stays. */
float knobValueLabelAlpha (bool active, bool heroOrHandBound, bool hasParameter, bool atDefault, float currentAlpha) noexcept;

/** Gain-reduction display: falls 0.9 dB and its hold 0.12 dB per tick toward the current
    reduction of the limiter gain (at least 0.001, so at most 60 dB); both 0 with the limiter
    off. A limiter gain that is not a finite number counts as no reduction. */
struct GainReductionDisplay
{
    float displayDb = 0.0f;
    float holdDb = 0.0f;
};

GainReductionDisplay stepGainReduction (GainReductionDisplay previous, bool limiterOn, float limiterGain) noexcept;

/** Seconds since the previous tick (1/30 on the first one, lastMs <= 0), clamped to 0..0.1. */
double tickSeconds (double nowMs, double lastMs) noexcept;

/** The canvas animation phase advanced by rateHz for dt seconds and kept below 2 pi.
    A rate or result that is not a finite number leaves the phase as it was. */
float advanceAnimationPhase (float phase, float rateHz, double dt) noexcept;

/** Copies the newest 512 samples of both 2048-sample scope rings, oldest first, ending at
    writeIndex (the processor's next write position). Returns the largest magnitude copied,
    at least 0.0001. */
float copyScopeWindow (const std::array<std::atomic<float>, 2048>& ringLeft,
                       const std::array<std::atomic<float>, 2048>& ringRight,
                       int writeIndex,
                       float* outLeft,
                       float* outRight) noexcept;

/** The scope level after one tick: half-way up to a louder peak, 5 % of the way down. */
float smoothScopeLevel (float level, float peak) noexcept;

/** The scope correlation after one tick: a quarter of the way to the published value
    (unchanged when that value is not a finite number). */
float smoothScopeCorrelation (float shown, float published) noexcept;

} // namespace vesk
