#pragma once

#include "HalfBandFirStage.h"
#include "PolyphaseIirStage.h"
#include "ThiranDelay.h"

#include <array>

namespace vesk
{

/** The output stage's oversampler: the framework's 2x half-band polyphase IIR filter (one stage) or its
    4x half-band equiripple FIR filters (two stages), both at maximum quality with integer latency, with
    the same coefficients, latency and roundings as juce::dsp::Oversampling, but computed over whole
    blocks (HalfBandFirStage, PolyphaseIirStage), and the fractional-delay compensation that makes the
    latency whole (ThiranDelay).

    prepare() allocates; reset(), processUp() and processDown() never allocate or lock. */
class HalfBandOversampler
{
public:
    enum class Kind
    {
        iir2x,
        fir4x
    };

    static constexpr int maxChannels = 2;

    /** Designs the filters and sizes every buffer for blocks of up to maxBlock samples. */
    void prepare (Kind kind, int numChannels, int maxBlock);

    /** The latency prepare would give, without designing or sizing anything (allocates). */
    static float latencyOf (Kind kind, int numChannels);
    void reset() noexcept;

    bool isPrepared() const noexcept { return maxInput > 0; }
    int getFactor() const noexcept { return kind == Kind::fir4x ? 4 : 2; }
    int getNumChannels() const noexcept { return channels; }

    /** The framework's integer latency of this arrangement, in samples at the base rate. */
    float getLatencyInSamples() const noexcept { return latency; }

    /** Up-samples channels x n samples (channels <= getNumChannels(), n <= maxBlock). Returns one
        pointer per channel to factor x n samples, which may be changed in place before processDown. */
    float* const* processUp (const float* const* input, int numChannels, int n) noexcept;

    /** Down-samples the up-sampled block of the last processUp into output (channels x n samples). */
    void processDown (float* const* output, int numChannels, int n) noexcept;

    /** Up- and down-samples io in place in one pass: the same as processUp followed by processDown
        with the up-sampled block left as it is, where every up-sampled sample lies within
        +-untouchedWithin (the range in which the caller would change nothing). Returns false and
        changes nothing where one lies beyond it, and where no one-pass form exists (4x, one channel):
        the caller then runs the two steps. */
    bool processUpDown (float* const* io, int numChannels, int n, float untouchedWithin) noexcept;

private:
    /** The framework's latency of the arrangement made whole, and the fraction added for it. */
    static float compensatedLatency (Kind kind, int numChannels, float& fractional);

    Kind kind = Kind::iir2x;
    int channels = 1;
    int maxInput = 0;
    float latency = 0.0f;
    HalfBandFirStage fir1, fir2;
    PolyphaseIirStage iir;
    ThiranDelay delay;
    bool onePass = false; // processUpDown has a one-pass form
    bool delayInPass = false; // the one pass runs the delay compensation
    std::array<float*, maxChannels> upPointers {};
};

} // namespace vesk
