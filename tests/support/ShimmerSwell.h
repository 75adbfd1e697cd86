#pragma once

// The shimmer loop that gains energy on every pass, for the processor's tests and the shimmer soak:
// two octaves up at the highest feedback, output stage off, on the start program, optionally with the
// Freeze on from the start; one second of noise, then silence, in 512-sample blocks with the timer
// every fourth block.

#include "processor/TavrinAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace vesk::test
{

struct ShimmerSwell
{
    double burstRms = 0.0; // the second of noise
    double loudestAfter = 0.0; // the loudest quarter second after it (RMS)
    double loudestAt = 0.0; // where that quarter second ends, in seconds
    double lastRms = 0.0; // the last five seconds (the whole run after the burst when shorter)
    bool finite = true; // every output sample after the burst

    /** How far the loudest quarter second after the burst lies above the burst. */
    double overBurstDb() const { return 20.0 * std::log10 ((loudestAfter + 1.0e-30) / burstRms); }

    /** The last five seconds in dBFS. */
    double lastDb() const { return 20.0 * std::log10 (lastRms + 1.0e-30); }
};

/** Plays seconds of audio through the loop at an FFT size (the "fftSize" choice) and rate, with the
    Freeze on or off. setPlain (processor, id, plain) sets a parameter the caller's way (a test fails
    on a missing ID, a benchmark ends). */
template <typename SetPlain>
ShimmerSwell measureShimmerSwell (SetPlain&& setPlain, int fftSize, double sampleRate, double seconds, bool freeze = false)
{
    auto owner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *owner;
    setPlain (p, "shimmer", 1.0f);
    setPlain (p, "shimSemis", 24.0f);
    setPlain (p, "shimFine", 0.0f);
    setPlain (p, "feedback", 0.95f);
    setPlain (p, "limit", 0.0f);
    setPlain (p, "fftSize", (float) fftSize);
    setPlain (p, "freeze", freeze ? 1.0f : 0.0f);
    constexpr int block = 512;
    p.prepareToPlay (sampleRate, block);
    p.timerCallback();

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    uint32_t seed = 5u;
    const auto burst = (long) sampleRate, total = (long) (seconds * sampleRate), window = (long) (0.25 * sampleRate);
    const auto lastStart = std::max (burst, total - (long) (5.0 * sampleRate));
    double burstSum = 0.0, sum = 0.0, lastSum = 0.0;
    long inWindow = 0, inLast = 0;
    ShimmerSwell result;

    for (long t = 0; t < total; t += block)
    {
        if ((t / block) % 4 == 0)
            p.timerCallback();

        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < block; ++j)
            {
                seed = seed * 1664525u + 1013904223u;
                const float x = t + j < burst ? 0.5f * ((float) (seed >> 8) / 8388608.0f - 1.0f) : 0.0f;
                buffer.setSample (c, j, x);
                burstSum += (double) x * x;
            }

        p.processBlock (buffer, midi);

        if (t < burst)
            continue;

        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < block; ++j)
            {
                const double y = buffer.getSample (c, j);
                result.finite = result.finite && std::isfinite (y);
                sum += y * y;
            }

        if (t >= lastStart)
        {
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < block; ++j)
                    lastSum += (double) buffer.getSample (c, j) * buffer.getSample (c, j);

            inLast += block;
        }

        if ((inWindow += block) >= window)
        {
            const double rms = std::sqrt (sum / (2.0 * (double) inWindow));

            if (rms > result.loudestAfter)
            {
                result.loudestAfter = rms;
                result.loudestAt = (double) (t + block) / sampleRate;
            }

            sum = 0.0;
            inWindow = 0;
        }
    }

    result.burstRms = std::sqrt (burstSum / (2.0 * (double) burst));
    result.lastRms = inLast > 0 ? std::sqrt (lastSum / (2.0 * (double) inLast)) : 0.0;
    return result;
}

} // namespace vesk::test
