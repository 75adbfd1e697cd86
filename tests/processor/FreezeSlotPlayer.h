#pragma once

#include "engine/EngineParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vesk::test
{

/** The block an engine plays on its own in the freeze-slot tests: wet only, no feedback, every
    bin four hops late, the freeze pads at padLevels. */
template <typename Engine>
EngineParams soloBlock (double rate, std::array<float, 6> padLevels = {})
{
    EngineParams p;
    p.mix = 1.0f;
    p.feedback = 0.0f;
    p.dlyShift = 1.0f;
    p.delayMs = (float) (4.0 * Engine::hopSize * 1000.0 / rate);

    for (size_t i = 0; i < padLevels.size(); ++i)
        p.freezePadLevel[i] = padLevels[i];

    return p;
}

/** Runs one engine on its own from a restart over samples (in place), setting p before every 512. */
template <typename Engine>
void runSolo (Engine& e, const EngineParams& p, std::vector<float>& samples)
{
    juce::ScopedNoDenormals noDenormals;

    if (! e.historiesReady())
        e.resizeHistories();

    e.setParams (p);
    e.reset();

    for (size_t start = 0; start < samples.size(); start += 512)
    {
        e.setParams (p);
        e.processBlock (samples.data() + start, (int) std::min ((size_t) 512, samples.size() - start));
    }
}

/** Plays two steady tones (110 Hz and 4 kHz, one on each side of every crossover) through an engine,
    so that its last hop's delayed spectrum (what a capture copies) holds them. */
template <typename Engine>
void playTone (Engine& e, double rate = 44100.0)
{
    std::vector<float> tone ((size_t) (8 * Engine::fftSize));
    const double w = 2.0 * juce::MathConstants<double>::pi / rate;

    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float) (0.3 * std::sin (w * 110.0 * (double) i) + 0.3 * std::sin (w * 4000.0 * (double) i));

    runSolo (e, soloBlock<Engine> (rate), tone);
}

/** The level (RMS over its second half) of what an engine plays from one freeze slot alone over a
    second of silence: 0 for an empty slot. */
template <typename Engine>
double freezeSlotLevel (Engine& e, int slot, double rate = 44100.0)
{
    std::array<float, 6> pads {};
    pads[(size_t) slot] = 1.0f;
    std::vector<float> out ((size_t) rate, 0.0f);
    runSolo (e, soloBlock<Engine> (rate, pads), out);
    double sum = 0.0;

    for (size_t i = out.size() / 2; i < out.size(); ++i)
        sum += (double) out[i] * (double) out[i];

    return std::sqrt (sum / (double) (out.size() - out.size() / 2));
}

} // namespace vesk::test
