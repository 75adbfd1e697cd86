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
    several dB per pass). Two ceilings bound the part fed back in a hop:
      - input plus loop stay below a fixed headroom over the energy that entered the loop, peak-held
        and then falling as fast as an ordinary loop at the running feedback decays (held while
        frozen). An ordinary loop never reaches it: even a steady tone adding up in phase stays 26 dB
        above its input at feedback 0.95, 4 dB under the headroom;
      - once the input has fallen far below the tail (inputShare), the loop stays within tailHeadroom
        of the tail energy the input brought it to, peak-held and falling the same way. A tail decays
        from there on, so a loop that gains energy on its own cannot swell after its input stops.
    When the part fed back would go above a ceiling, it is scaled down for that hop. Both ceilings
    fall per hop by what an ordinary loop loses over one hop's share of its longest delay, which is
    the same in seconds at every sample rate and FFT size.

    A frozen ordinary loop loses nothing, so while frozen the ceilings would hold for ever and a loop
    that gains on its own would sit on them for as long as the freeze lasts (where the shift loses
    little above the top bin, as at the highest rates). Once the bound has had to scale a frozen
    loop, the ceilings therefore fall by the frozen fall per hop (60 dB in frozenFallSeconds) until
    the freeze ends. A frozen loop that never reaches a ceiling is never touched.

    Energies are sums of squared bin magnitudes of one hop. Audio thread, once per hop. */
class LoopEnergyBound
{
public:
    /** The ceiling's headroom over the peak-held input energy: +30 dB. */
    static constexpr float headroom = 1000.0f;

    /** The headroom of the loop over the tail energy held from hops with input: +3 dB. */
    static constexpr float tailHeadroom = 2.0f;

    /** A hop's tail counts as brought by its input while the input carries at least this share of
        it (-30 dB); below that the tail is on its own. */
    static constexpr float inputShare = 1.0e-3f;

    /** How long the ceilings of a frozen loop that gains on its own take to fall by 60 dB. */
    static constexpr double frozenFallSeconds = 10.0;

    void reset() noexcept
    {
        inputPeak = 0.0f;
        tailPeak = -1.0f;
        lastScale = 1.0f;
        frozenFall = 1.0f;
        frozenHeld = false;
    }

    /** The energy entering the loop this hop (input and freeze slots), how much an ordinary loop's
        energy falls per hop (feedback^2 per pass of the longest delay; 1 while frozen) and the frozen
        fall per hop: while frozen, frozenFallPerHop (hop seconds); otherwise 1. */
    void noteInput (float inputEnergy, float decayPerHop, float frozenFallPerHop = 1.0f) noexcept
    {
        frozenFall = std::clamp (frozenFallPerHop, 0.0f, 1.0f);
        frozenHeld = frozenHeld && frozenFall < 1.0f;

        float decay = std::clamp (decayPerHop, 0.0f, 1.0f);

        if (frozenHeld)
            decay = std::min (decay, frozenFall);

        const float held = inputPeak * decay;
        inputPeak = std::isfinite (inputEnergy) ? std::max (inputEnergy, held) : held;

        if (tailPeak > 0.0f)
            tailPeak *= decay;
    }

    /** A hop whose loop is not bounded (the shimmer is off): the tail is followed afresh from the
        next bounded hop. */
    void forgetTail() noexcept
    {
        tailPeak = -1.0f;
        frozenHeld = false;
    }

    /** The frozen fall per hop of hopSeconds: 60 dB of energy over frozenFallSeconds. */
    static float frozenFallPerHop (double hopSeconds) noexcept
    {
        return (float) std::pow (1.0e-6, std::max (hopSeconds, 0.0) / frozenFallSeconds);
    }

    /** Energy fed back per hop of an ordinary loop with this feedback gain and longest delay in hops. */
    static float decayPerHop (float feedbackGain, float longestDelayHops) noexcept
    {
        const float g = std::clamp (feedbackGain, 0.0f, 1.0f);
        return std::pow (g * g, 1.0f / std::max (longestDelayHops, 1.0f));
    }

    /** The factor for the fed-back part of this hop's tail row: 1 while it stays under both ceilings,
        else the factor that brings it down to the lower one. */
    float loopScale (float inputEnergy, float loopEnergy) noexcept
    {
        const float ceiling = headroom * inputPeak;
        const float total = inputEnergy + loopEnergy;
        lastScale = 1.0f;

        if (! (std::isfinite (total) && total <= ceiling))
        {
            if (loopEnergy > 0.0f && std::isfinite (loopEnergy))
                lastScale = std::sqrt (std::max (0.0f, ceiling - inputEnergy) / loopEnergy);
            else
                lastScale = 0.0f;
        }

        if (tailPeak >= 0.0f && loopEnergy > 0.0f && std::isfinite (loopEnergy))
        {
            const float allowed = tailHeadroom * tailPeak;

            if (loopEnergy * lastScale * lastScale > allowed)
                lastScale = std::sqrt (allowed / loopEnergy);
        }

        if (lastScale < 1.0f)
        {
            ++limitedHops;
            frozenHeld = frozenHeld || frozenFall < 1.0f;
        }

        followTail (inputEnergy, inputEnergy + (std::isfinite (loopEnergy) ? loopEnergy * lastScale * lastScale : 0.0f));
        return lastScale;
    }

    float inputPeak = 0.0f; // peak-held input energy
    float tailPeak = -1.0f; // peak-held tail energy of hops with input (negative: not followed yet)
    float lastScale = 1.0f; // the last hop's factor
    bool frozenHeld = false; // frozen, and the bound has scaled the loop since the freeze began
    long long limitedHops = 0; // hops in which the bound scaled the loop (never reset; for tests)

private:
    float frozenFall = 1.0f; // this hop's frozen fall (1: not frozen)

    void followTail (float inputEnergy, float written) noexcept
    {
        if (! std::isfinite (written))
            return;

        if (tailPeak < 0.0f)
            tailPeak = written;
        else if (inputEnergy >= inputShare * written)
            tailPeak = std::max (tailPeak, written);
    }
};

} // namespace vesk
