#pragma once

#include <algorithm>
#include <cmath>

namespace vesk
{

/** Sum of re[k]^2 + im[k]^2 over n bins, in double precision. Eight partial sums side by side, so
    that the additions do not wait for each other (they differ from one running sum only in double rounding). */
inline float sumOfSquares (const float* re, const float* im, int n) noexcept
{
    constexpr int lanes = 8;
    double partial[lanes] = {};
    int k = 0;

    for (; k + lanes <= n; k += lanes)
        for (int j = 0; j < lanes; ++j)
            partial[j] += (double) re[k + j] * re[k + j] + (double) im[k + j] * im[k + j];

    double sum = ((partial[0] + partial[1]) + (partial[2] + partial[3])) + ((partial[4] + partial[5]) + (partial[6] + partial[7]));

    for (; k < n; ++k)
        sum += (double) re[k] * re[k] + (double) im[k] * im[k];

    return (float) sum;
}

/** Keeps the feedback loop from running away while the shimmer gives it more than unity gain.

    A pitch shift up stretches the spectrum, so with much shimmer and high feedback every pass
    through the loop can carry more energy than the last (two octaves up at feedback 0.95 gains
    several dB per pass). The bound holds the energy of a tail row below a ceiling: a fixed headroom
    over the energy that entered the loop, peak-held and then falling as fast as an ordinary loop at
    the running feedback decays (held while frozen). When the row would go above it, the part fed
    back is scaled down for that hop. An ordinary loop never reaches the ceiling: even a steady tone
    adding up in phase stays 26 dB above its input at feedback 0.95, 4 dB under the headroom. So the
    bound acts only on a loop that gains energy, and a tail that gained decays once its input stops.

    Energies are sums of squared bin magnitudes of one hop. Audio thread, once per hop. */
class LoopEnergyBound
{
public:
    /** The ceiling's headroom over the peak-held input energy: +30 dB. */
    static constexpr float headroom = 1000.0f;

    void reset() noexcept
    {
        inputPeak = 0.0f;
        lastScale = 1.0f;
    }

    /** The energy entering the loop this hop (input and freeze slots), and how much an ordinary
        loop's energy falls per hop: feedback^2 per pass of the longest delay (1 while frozen). */
    void noteInput (float inputEnergy, float decayPerHop) noexcept
    {
        const float held = inputPeak * std::clamp (decayPerHop, 0.0f, 1.0f);
        inputPeak = std::isfinite (inputEnergy) ? std::max (inputEnergy, held) : held;
    }

    /** Energy fed back per hop of an ordinary loop with this feedback gain and longest delay in hops. */
    static float decayPerHop (float feedbackGain, float longestDelayHops) noexcept
    {
        const float g = std::clamp (feedbackGain, 0.0f, 1.0f);
        return std::pow (g * g, 1.0f / std::max (longestDelayHops, 1.0f));
    }

    /** The factor for the fed-back part of this hop's tail row: 1 while input plus loop stay under
        the ceiling, else the factor that brings them back to it. */
    float loopScale (float inputEnergy, float loopEnergy) noexcept
    {
        const float ceiling = headroom * inputPeak;
        const float total = inputEnergy + loopEnergy;
        lastScale = 1.0f;

        if (std::isfinite (total) && total <= ceiling)
            return lastScale;

        if (loopEnergy > 0.0f && std::isfinite (loopEnergy))
            lastScale = std::sqrt (std::max (0.0f, ceiling - inputEnergy) / loopEnergy);
        else
            lastScale = 0.0f;

        ++limitedHops;
        return lastScale;
    }

    float inputPeak = 0.0f; // peak-held input energy
    float lastScale = 1.0f; // the last hop's factor
    long long limitedHops = 0; // hops in which the bound scaled the loop (never reset; for tests)
};

} // namespace vesk
