/*
 * Small decision rules for the editor's content: reading typed values, picking parameters by lane
 * or destination, building key and compare texts, and the per-tick arithmetic of the meters, scope
 * and animation. None of the functions keeps state. The timer-driven ones take the previous value
 * and return the next, so the caller stores the result and passes it back on the next tick, with
 * tickSeconds giving the dt the others use.
 */
#include "ContentRules.h"

#include "model/LaneModel.h"
#include "model/ParameterIds.h"

#include <cmath>

namespace vesk
{

bool parseValueText (const juce::String& text, const juce::String& currentValueText, double& value)
{
    // Normalised first, so "1,5 kHz" and "1.5khz" read the same.
    const auto s = text.trim().toLowerCase().replaceCharacter (',', '.');

    if (! s.containsAnyOf ("0123456789"))
        return false;

    auto number = s.getDoubleValue();

    juce::String unit;
    // Every letter and '%' anywhere in the text is collected, not only those after the number:
    // "1,5 kHz" gives unit "khz".
    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if ((c >= 'a' && c <= 'z') || c == '%')
            unit += juce::String::charToString (c);
    }

    const auto current = currentValueText.toLowerCase();

    // The read-out the knob showed decides the scaling. "1.5 k" against "440 Hz" gives 1500; "2 s"
    // against "350 ms" gives 2000; "50" against "25 %" gives 0.5.
    if (current.contains ("hz"))
    {
        if (unit.containsChar ('k'))
            number *= 1000.0;
    }
    else if (current.contains ("ms"))
    {
        if (unit == "s")
            number *= 1000.0;
    }
    else if (current.containsChar ('%'))
    {
        number *= 0.01;
    }

    value = number;
    return true;
}

ParamId laneParameterId (Lane lane) noexcept
{
    return laneMorphParameterId (lane);
}

int envTargetIndexFromRaw (float raw) noexcept
{
    if (! std::isfinite (raw))
        return 0;

    // Clamped to ±10 before lround so that huge raw values cannot leave lround's range; 2.6 gives
    // 3, and -1 gives 0.
    return juce::jlimit (0, 3, static_cast<int> (std::lround (juce::jlimit (-10.0f, 10.0f, raw))));
}

ParamId envDepthParameterId (int index) noexcept
{
    static constexpr ParamId ids[] = { ParamId::modEnvDly, ParamId::modEnvFb, ParamId::modEnvShim, ParamId::modEnvLvl };
    // An index out of 0..3 is clamped rather than read out of bounds.
    return ids[juce::jlimit (0, 3, index)];
}

juce::String keyReadoutText (bool midiActive, bool keyAuto, int detectedKey, int effectiveScaleIndex, float keyConfidence)
{
    // A negative detected key gives no read-out, whatever the mode.
    if (detectedKey < 0)
        return {};

    if (midiActive)
        return juce::String ("MIDI ") + noteName (detectedKey) + " " + scaleDisplayName (effectiveScaleIndex);

    if (keyAuto)
    {
        // Confidence bands: 0.66 and up High, 0.33 and up Med, below that Low.
        const char* confidence = keyConfidence >= 0.66f ? "High" : (keyConfidence >= 0.33f ? "Med" : "Low");
        return juce::String (noteName (detectedKey)) + (detectedKey < 12 ? " min" : " maj")
               + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + confidence;
    }

    return {};
}

juce::String compareCopyText (int activeSlot)
{
    return juce::String (juce::CharPointer_UTF8 (activeSlot != 0 ? "2\xe2\x86\x92"
                                                                   "1"
                                                                 : "1\xe2\x86\x92"
                                                                   "2"));
}

float knobValueLabelAlpha (bool active, bool heroOrHandBound, bool hasParameter, bool atDefault, float currentAlpha) noexcept
{
    // The checks go in order, so an inactive knob is dimmed even when it is a hero or hand-bound.
    if (! active)
        return 0.65f;
    if (heroOrHandBound)
        return 1.0f;
    if (! hasParameter)
        return currentAlpha;
    return atDefault ? 0.45f : 1.0f;
}

GainReductionDisplay stepGainReduction (GainReductionDisplay previous, bool limiterOn, float limiterGain) noexcept
{
    if (! limiterOn)
        return {};

    // The 0.001 floor keeps log10 away from zero and caps the reduction at 60 dB.
    const auto gain = std::isfinite (limiterGain) ? std::max (limiterGain, 0.001f) : 1.0f;
    const auto db = -20.0f * std::log10 (gain);

    GainReductionDisplay next;
    // For example, gain 0.5 is 6.02 dB of reduction. A previous display of 10 falls only to 9.1,
    // and a hold of 12 to 11.88.
    next.displayDb = std::max (previous.displayDb - 0.9f, db);
    next.holdDb = std::max (previous.holdDb - 0.12f, next.displayDb);
    return next;
}

double tickSeconds (double nowMs, double lastMs) noexcept
{
    // Without a previous tick, one frame at 30 Hz is assumed.
    const auto dt = lastMs > 0.0 ? (nowMs - lastMs) * 0.001 : 1.0 / 30.0;
    // A stall of 500 ms is cut to 0.1 s, and a clock running backwards gives 0.
    return std::isfinite (dt) ? juce::jlimit (0.0, 0.1, dt) : 0.0;
}

float advanceAnimationPhase (float phase, float rateHz, double dt) noexcept
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    // For example, phase 6.0 at 1 Hz for 0.1 s reaches 6.628, which wraps to 0.345.
    const auto next = std::fmod (static_cast<double> (phase) + static_cast<double> (rateHz) * twoPi * dt, twoPi);
    return std::isfinite (next) ? static_cast<float> (next) : phase;
}

float copyScopeWindow (const std::array<std::atomic<float>, 2048>& ringLeft,
                       const std::array<std::atomic<float>, 2048>& ringRight,
                       int writeIndex,
                       float* outLeft,
                       float* outRight) noexcept
{
    // Adding 1536 and masking by 2047 is the same as starting 512 slots before writeIndex. With
    // writeIndex 100 the reads run from slot 1636 to slot 99.
    const auto start = writeIndex + 1536;
    // The floor keeps the peak above zero for a caller that divides by it.
    float peak = 0.0001f;

    for (int k = 0; k < 512; ++k)
    {
        const auto j = static_cast<size_t> ((start + k) & 2047);
        const auto l = ringLeft[j].load (std::memory_order_relaxed);
        const auto r = ringRight[j].load (std::memory_order_relaxed);
        outLeft[k] = l;
        outRight[k] = r;
        peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
    }

    return peak;
}

float smoothScopeLevel (float level, float peak) noexcept
{
    // Fast rise, slow fall: 0.2 toward 0.6 becomes 0.4, while 0.6 toward 0.2 becomes 0.58.
    return level + (peak - level) * (peak > level ? 0.5f : 0.05f);
}

float smoothScopeCorrelation (float shown, float published) noexcept
{
    // For example, a shown value of 0 and a published value of 1 give 0.25.
    return std::isfinite (published) ? shown + (published - shown) * 0.25f : shown;
}

} // namespace vesk
