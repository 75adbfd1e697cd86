#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace vesk
{

/** One 2x stage of the framework's equiripple half-band FIR, up and down, over whole blocks: every
    second tap is zero and the centre tap is the only odd one, so each output is a sum over pairs of
    inputs; the outputs of a block are worked out several at once, each adding its terms in the
    framework's order (the results are the framework's bit for bit).

    prepare() allocates; reset(), up() and down() never allocate or lock. */
class HalfBandFirStage
{
public:
    static constexpr int maxChannels = 2;

    /** Designs both filters (transition width and stopband in dB, as the framework takes them) and
        sizes the lines for blocks of up to maxInputSamples input samples. */
    void prepare (float transitionUp, float stopbandUp, float transitionDown, float stopbandDown, int numChannels, int maxInputSamples);
    void reset() noexcept;

    /** Up-samples n samples of a channel into its up-sampled block (2 x n samples). */
    void up (const float* input, int channel, int n) noexcept;
    /** Down-samples the channel's up-sampled block (2 x n samples) into out (n samples). */
    void down (float* out, int channel, int n) noexcept;

    /** A channel's up-sampled block: up() writes it, down() reads it. */
    float* upsampled (int channel) noexcept { return output[(size_t) channel].data(); }

private:
    std::vector<float> upTaps, downTaps; // the even-indexed taps below the centre
    float upCentre = 0.0f, downCentre = 0.0f;
    int upHistory = 0, downHistory = 0, downOddDelay = 0;
    std::array<std::vector<float>, maxChannels> upLine, downEvenLine, downOddLine;
    std::array<std::vector<float>, maxChannels> output; // the up-sampled block (2 x input)
    int maxInput = 0;
};

} // namespace vesk
