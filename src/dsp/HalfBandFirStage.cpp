/*
 * Doubles a signal's sample rate and halves it back through two half-band lowpass filters, keeping
 * per-channel history so consecutive blocks join. prepare designs both filters, keeps every second
 * coefficient up to the middle plus the centre tap, and sizes each line for at most
 * maxInputSamples per block; channels at or above numChannels get empty lines. up writes 2n
 * samples into the channel's output buffer, and down reads 2n samples from that same buffer and
 * writes n. up must therefore run before down for each block.
 */
#include "HalfBandFirStage.h"

#include "engine/WideVectors.h"

#include <juce_dsp/juce_dsp.h>

#include <cstring>

namespace vesk
{

namespace
{
// Each chunk holds sixteen outputs as two 8-float vectors.
constexpr int chunk = 16; // outputs computed side by side

/** out[i] = (sum over t of (line[i + t] + line[i + span - t]) x taps[t], in order of t) + centre term,
    for i = 0 .. n-1. Every output adds its terms in the framework's order, so results are bit-equal;
    the outputs of a chunk run side by side, one vector lane each. */
VESK_WIDE_CLONES
void halfBandSums (const float* __restrict line, const float* __restrict taps, int numTaps, int span, const float* __restrict centreLine, float centre, float* __restrict out, int outStride, int n) noexcept
{
    int i = 0;

#if defined(__GNUC__)
    typedef float Lanes8 __attribute__ ((vector_size (32)));

    // Whole chunks take the vector path and the scalar loop finishes the rest. For n = 37, chunks
    // cover outputs 0-15 and 16-31, and 32-36 run one by one; without GCC-style vectors, every
    // output runs in the scalar loop.
    for (; i + chunk <= n; i += chunk)
    {
        Lanes8 acc0 = {}, acc1 = {};

        for (int t = 0; t < numTaps; ++t)
        {
            const float c = taps[t];
            const float* a = line + i + t;
            const float* b = line + i + span - t;
            Lanes8 a0, a1, b0, b1;
            // memcpy loads 8 floats from any address, since line + i + t has no guaranteed
            // alignment.
            std::memcpy (&a0, a, sizeof (a0));
            std::memcpy (&a1, a + 8, sizeof (a1));
            std::memcpy (&b0, b, sizeof (b0));
            std::memcpy (&b1, b + 8, sizeof (b1));
            acc0 += (a0 + b0) * c;
            acc1 += (a1 + b1) * c;
        }

        float acc[chunk];
        std::memcpy (acc, &acc0, sizeof (acc0));
        std::memcpy (acc + 8, &acc1, sizeof (acc1));

        for (int j = 0; j < chunk; ++j)
            out[(i + j) * outStride] = centreLine != nullptr ? acc[j] + centreLine[i + j] * centre : acc[j];
    }
#endif

    for (; i < n; ++i)
    {
        float acc = 0.0f;

        for (int t = 0; t < numTaps; ++t)
            acc += (line[i + t] + line[i + span - t]) * taps[t];

        out[i * outStride] = centreLine != nullptr ? acc + centreLine[i] * centre : acc;
    }
}
} // namespace

void HalfBandFirStage::prepare (float transitionUp, float stopbandUp, float transitionDown, float stopbandDown, int numChannels, int maxInputSamples)
{
    using Design = juce::dsp::FilterDesign<float>;

    auto evenTaps = [] (const juce::dsp::FIR::Coefficients<float>& c, std::vector<float>& taps, float& centre)
    {
        // half = n / 2 is the middle index. The even-indexed coefficients before it are stored,
        // and their mirrors past the middle are reached through the symmetric span in halfBandSums
        // rather than stored.
        const int n = (int) c.getFilterOrder() + 1;
        const int half = n / 2;
        const float* raw = c.getRawCoefficients();
        taps.clear();

        for (int k = 0; k < half; k += 2)
            taps.push_back (raw[k]);

        centre = raw[half];
        return half;
    };

    upHistory = evenTaps (*Design::designFIRLowpassHalfBandEquirippleMethod (transitionUp, stopbandUp), upTaps, upCentre);
    downHistory = evenTaps (*Design::designFIRLowpassHalfBandEquirippleMethod (transitionDown, stopbandDown), downTaps, downCentre);
    // The odd phase in down is delayed by downHistory / 2 + 1 samples; a history of 11 gives 6.
    downOddDelay = downHistory / 2 + 1;
    maxInput = maxInputSamples;

    for (int c = 0; c < maxChannels; ++c)
    {
        const bool used = c < numChannels;
        // Each line holds its history followed by room for one block, so n must not exceed
        // maxInputSamples.
        upLine[(size_t) c].assign (used ? (size_t) (upHistory + maxInput) : 0, 0.0f);
        downEvenLine[(size_t) c].assign (used ? (size_t) (downHistory + maxInput) : 0, 0.0f);
        downOddLine[(size_t) c].assign (used ? (size_t) (downOddDelay + maxInput) : 0, 0.0f);
        output[(size_t) c].assign (used ? (size_t) (2 * maxInput) : 0, 0.0f);
    }
}

void HalfBandFirStage::reset() noexcept
{
    // This clears samples but keeps every size, so prepare need not run again.
    for (auto* lines : { &upLine, &downEvenLine, &downOddLine, &output })
        for (auto& l : *lines)
            std::fill (l.begin(), l.end(), 0.0f);
}

void HalfBandFirStage::up (const float* input, int channel, int n) noexcept
{
    float* line = upLine[(size_t) channel].data();
    float* out = output[(size_t) channel].data();
    float* fresh = line + upHistory;

    // Doubling makes up for the zeros implied between input samples, which would otherwise halve
    // the output level.
    for (int i = 0; i < n; ++i)
        fresh[i] = 2.0f * input[i];

    // Even outputs: the symmetric pairs; odd outputs: the centre tap alone.
    halfBandSums (line, upTaps.data(), (int) upTaps.size(), upHistory, nullptr, 0.0f, out, 2, n);

    // Odd outputs apply the centre tap alone to a delayed input; with upHistory 11, centreLine[i]
    // is line[i + 6].
    const float* centreLine = line + upHistory - (upHistory - 1) / 2;

    for (int i = 0; i < n; ++i)
        out[2 * i + 1] = centreLine[i] * upCentre;

    // The newest upHistory samples move to the front as history for the next block.
    std::memmove (line, line + n, sizeof (float) * (size_t) upHistory);
}

void HalfBandFirStage::down (float* out, int channel, int n) noexcept
{
    const float* in = output[(size_t) channel].data();
    float* even = downEvenLine[(size_t) channel].data();
    float* odd = downOddLine[(size_t) channel].data();

    // The 2n upsampled samples split into even and odd phases, each appended after its own
    // history.
    for (int i = 0; i < n; ++i)
    {
        even[downHistory + i] = in[2 * i];
        odd[downOddDelay + i] = in[2 * i + 1];
    }

    // Each output adds the even phase's symmetric taps to the odd phase's centre term.
    halfBandSums (even, downTaps.data(), (int) downTaps.size(), downHistory, odd, downCentre, out, 1, n);

    std::memmove (even, even + n, sizeof (float) * (size_t) downHistory);
    std::memmove (odd, odd + n, sizeof (float) * (size_t) downOddDelay);
}

} // namespace vesk
