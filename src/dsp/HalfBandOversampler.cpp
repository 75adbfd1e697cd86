/*
 * Builds the output oversampler from block-wise stages: either one 2x polyphase IIR stage, or two
 * chained 2x FIR stages for 4x, followed by a Thiran fractional delay that brings the total
 * latency to a whole number of base-rate samples. prepare() reads the latency from a
 * juce::dsp::Oversampling object built with the same settings, then designs the stages and resets
 * them. processUp and processDown must run in that order for each block, because down-sampling
 * reads the up-sampled blocks that the stages keep. processUpDown handles the stereo 2x case in
 * one pass, and returns false when the caller must run the two steps instead.
 */
#include "HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace vesk
{

namespace
{
// The framework's first and second stage at maximum quality: transition width and stopband, upwards
// and downwards (its constructor passes exactly these values).
constexpr float firstTransitionUp = 0.10f * 0.5f, firstTransitionDown = 0.12f * 0.5f;
constexpr float firstStopbandUp = -90.0f, firstStopbandDown = -75.0f;
constexpr float secondTransitionUp = 0.10f, secondTransitionDown = 0.12f;
constexpr float secondStopbandUp = -80.0f, secondStopbandDown = -65.0f;
} // namespace

// Builds a framework object only to read its latency, so this allocates; it must not run on the
// audio thread.
float HalfBandOversampler::compensatedLatency (Kind kind, int numChannels, float& fractional)
{
    // The framework's own object gives the latency, with and without the fractional compensation.
    using OS = juce::dsp::Oversampling<float>;
    // The factor argument is a power of two (2 gives 4x, 1 gives 2x). Maximum quality is on and
    // integer latency is off, so the reported latency may be fractional, and the compensation is
    // worked out below.
    OS reference ((size_t) juce::jlimit (1, maxChannels, numChannels), kind == Kind::fir4x ? 2 : 1, kind == Kind::fir4x ? OS::filterHalfBandFIREquiripple : OS::filterHalfBandPolyphaseIIR, true, false);
    const float uncompensated = reference.getLatencyInSamples();

    // Worked examples: an uncompensated 3.3 gives 0.7, for a total of 4.0; 3.7 gives about 0.3,
    // which the next step raises to 1.3, for a total of 5.0.
    fractional = 1.0f - (uncompensated - std::floor (uncompensated));

    // A whole-number latency gives 1.0 here; it becomes 0, and no delay is needed. Any other added
    // delay lies in [0.618, 1.618).
    if (fractional == 1.0f)
        fractional = 0.0f;
    else if (fractional < 0.618f)
        fractional += 1.0f;

    return uncompensated + fractional;
}

float HalfBandOversampler::latencyOf (Kind kind, int numChannels)
{
    float fractional = 0.0f;
    return compensatedLatency (kind, numChannels, fractional);
}

// Must run before any processing; every later call clamps its channels and block length to what is
// set here.
void HalfBandOversampler::prepare (Kind newKind, int numChannels, int maxBlock)
{
    kind = newKind;
    channels = juce::jlimit (1, maxChannels, numChannels);
    maxInput = juce::jmax (1, maxBlock);

    float fractional = 0.0f;
    latency = compensatedLatency (kind, channels, fractional);
    // The delay runs only when a fraction is added; a whole-number latency leaves it out.
    delay.active = fractional > 0.0f;
    delay.setDelay (fractional);

    // The one pass: the 2x IIR with two channels; the delay compensation runs in it unless its fraction
    // is 0 (a plain delay then).
    onePass = kind == Kind::iir2x && channels >= 2;
    // A fraction of exactly 0 makes the delay a plain sample delay, which processUpDown then runs
    // after the pass instead of inside it.
    delayInPass = delay.active && delay.getFraction() != 0.0f;

    if (kind == Kind::fir4x)
    {
        fir1.prepare (firstTransitionUp, firstStopbandUp, firstTransitionDown, firstStopbandDown, channels, maxInput);
        // The second stage receives the first stage's doubled block, so it is sized for twice the
        // input.
        fir2.prepare (secondTransitionUp, secondStopbandUp, secondTransitionDown, secondStopbandDown, channels, 2 * maxInput);
    }
    else
    {
        iir.prepare (firstTransitionUp, firstStopbandUp, firstTransitionDown, firstStopbandDown, channels, maxInput);
    }

    // Clears every stage, including those the chosen kind does not use, so a later switch starts
    // from silence.
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    fir1.reset();
    fir2.reset();
    iir.reset();
    delay.reset();
}

float* const* HalfBandOversampler::processUp (const float* const* input, int numChannels, int n) noexcept
{
    // More channels than were prepared are dropped, and longer blocks are cut to the prepared
    // maximum.
    numChannels = juce::jlimit (0, channels, numChannels);
    n = juce::jlimit (0, maxInput, n);

    if (kind == Kind::fir4x)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            fir1.up (input[c], c, n);
            // Chains the two 2x stages per channel: the second stage up-samples the first stage's
            // block again, giving 4 x n samples.
            fir2.up (fir1.upsampled (c), c, 2 * n);
            upPointers[(size_t) c] = fir2.upsampled (c);
        }
    }
    else
    {
        if (numChannels > 0)
            iir.up (input, numChannels, n);

        for (int c = 0; c < numChannels; ++c)
            upPointers[(size_t) c] = iir.upsampled (c);
    }

    // Entries past numChannels keep the pointers of an earlier call.
    return upPointers.data();
}

void HalfBandOversampler::processDown (float* const* output, int numChannels, int n) noexcept
{
    numChannels = juce::jlimit (0, channels, numChannels);
    n = juce::jlimit (0, maxInput, n);

    if (kind == Kind::fir4x)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            // Runs in the reverse order of up(): the second stage writes its halved result into
            // the first stage's up-sampled block, which fir1.down then reads.
            fir2.down (fir1.upsampled (c), c, 2 * n);
            fir1.down (output[c], c, n);
        }
    }
    else if (numChannels > 0)
    {
        iir.down (output, numChannels, n);
    }

    // The compensation runs at the base rate, after down-sampling, on the channels written here.
    if (delay.active)
        delay.process (output, numChannels, n);
}

bool HalfBandOversampler::processUpDown (float* const* io, int numChannels, int n, float untouchedWithin) noexcept
{
    // No one-pass form exists for 4x or mono, so the caller falls back to processUp and
    // processDown.
    if (! onePass || numChannels != 2)
        return false;

    n = juce::jlimit (0, maxInput, n);

    // The pass may decline when a sample lies beyond untouchedWithin. The delay goes in only when
    // its fraction is not zero.
    if (! iir.upDown (io, n, untouchedWithin, delayInPass ? &delay : nullptr))
        return false;

    // The whole-sample delay left out of the pass runs here, after it.
    if (delay.active && ! delayInPass)
        delay.process (io, numChannels, n);

    return true;
}

} // namespace vesk
