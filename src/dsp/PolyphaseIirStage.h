#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace vesk
{

class ThiranDelay;

/** The framework's 2x polyphase allpass half-band IIR, up and down, over whole blocks. Four lanes run
    side by side in one vector: the direct and the delayed path of each channel (lanes 0 and 1 for
    channel 0, 2 and 3 for channel 1), each lane with the framework's operations in its order, so the
    results are the framework's bit for bit.

    prepare() allocates; every other call never allocates or locks. */
class PolyphaseIirStage
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int lanes = 4;
    using Lanes = std::array<float, lanes>;

    /** Designs both directions (transition width and stopband in dB, as the framework takes them) and
        sizes the blocks for up to maxInputSamples input samples. */
    void prepare (float transitionUp, float stopbandUp, float transitionDown, float stopbandDown, int numChannels, int maxInputSamples);
    void reset() noexcept;

    /** Up-samples numChannels (1 or 2) x n samples into the up-sampled blocks (2 x n samples each). */
    void up (const float* const* input, int numChannels, int n) noexcept;
    /** Down-samples the up-sampled blocks (2 x n samples each) into out (numChannels x n samples). */
    void down (float* const* out, int numChannels, int n) noexcept;

    /** Up- and down-samples both channels of io in place in one pass, with the delay compensation in
        the same pass where compensation is not null (its fraction not 0, both channels at the same
        lag). Returns false and changes nothing where an up-sampled sample lies beyond
        +-untouchedWithin, where the block is longer than prepared for two channels, and where the
        filters are not of the framework's size at maximum quality. */
    bool upDown (float* const* io, int n, float untouchedWithin, ThiranDelay* compensation) noexcept;

    /** A channel's up-sampled block: up() writes it, down() reads it. */
    float* upsampled (int channel) noexcept { return output[(size_t) channel].data(); }

    /** One direction's allpass sections with their states. */
    struct Direction
    {
        std::vector<Lanes> coefficients; // per shared stage: both paths' coefficients, twice
        std::vector<float> extraDirect; // direct-path stages beyond the delayed path's count
        std::vector<Lanes> state;
        std::vector<std::array<float, maxChannels>> extraState;

        /** The second channel's state, kept aside while a one-channel block runs. */
        struct Held
        {
            std::array<std::array<float, 2>, 16> shared {};
            std::array<float, 16> extra {};
        };

        void design (float transition, float stopband);
        void reset() noexcept;
        Held holdSecondChannel() const noexcept;
        void finishBlock (const Held& held, int numChannels) noexcept;
    };

private:
    Direction upward, downward;
    std::array<float, maxChannels> downDelay {};
    std::array<std::vector<float>, maxChannels> output; // the up-sampled block (2 x input)
    std::vector<float> passLanes; // upDown's lanes: the delay's input (its last nine first) and its output
    int passCapacity = 0;
};

} // namespace vesk
