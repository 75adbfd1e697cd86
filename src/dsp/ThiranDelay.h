#pragma once

#include <array>
#include <cstddef>

namespace vesk
{

/** The framework's fractional-delay compensation (a first-order Thiran allpass) that makes an
    oversampler's latency whole: each output reads two inputs at fixed ages out of the last nine, kept
    per channel in order (the framework's ring, whose read and write positions move together). No call
    allocates or locks. */
class ThiranDelay
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int size = 9; // the ring's length

    /** Sets the delay (clamped to 0..8 samples) as the framework splits it into whole and fraction. */
    void setDelay (float delay) noexcept;
    void reset() noexcept;

    /** Whether the oversampler runs it at all (its latency is not whole without it). */
    bool active = false;

    float getFraction() const noexcept { return fraction; }
    float getAlpha() const noexcept { return alpha; }
    /** A channel's last output. */
    float getState (int channel) const noexcept { return state[(size_t) channel]; }

    /** The first numChannels channels (at most two), in place, side by side. */
    void process (float* const* samples, int numChannels, int n) noexcept;

    /** How old (0: the newest) the newer of the two inputs is that an output reads; the other is one
        sample older (modulo nine). */
    int lag() const noexcept;
    /** Writes a channel's last nine inputs, oldest first, to straight[0], straight[stride], ... */
    void layOut (int channel, float* straight, int stride) const noexcept;
    /** Takes over a block run elsewhere: the channel's last nine inputs are now at newest[0],
        newest[stride], ... (oldest first) and its last output was lastOutput. */
    void advance (int channel, const float* newest, int stride, float lastOutput) noexcept;

private:
    float fraction = 0.0f, alpha = 0.0f;
    int whole = 0;
    std::array<std::array<float, size>, maxChannels> line {}; // the last nine inputs, oldest first
    std::array<float, maxChannels> state {};
};

} // namespace vesk
