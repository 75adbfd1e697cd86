#pragma once

#include <array>
#include <cstddef>

namespace vesk
{

/** The framework's fractional-delay compensation (a first-order Thiran allpass) that makes an
    oversampler's latency whole: a ring of the last nine inputs per channel, read at two fixed lags.
    No call allocates or locks. */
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

    /** How old (0: the newest) the older of the two inputs is that a channel's next output reads. */
    int lag (int channel) const noexcept;
    /** Writes a channel's last nine inputs, oldest first, to straight[0], straight[stride], ... */
    void layOut (int channel, float* straight, int stride) const noexcept;
    /** Takes n new samples: the channel's last nine inputs are now at newest[0], newest[stride], ...
        (oldest first) and its last output was lastOutput. */
    void advance (int channel, const float* newest, int stride, int n, float lastOutput) noexcept;

private:
    float fraction = 0.0f, alpha = 0.0f;
    int whole = 0;
    std::array<std::array<float, size>, maxChannels> line {};
    std::array<int, maxChannels> writePos {}, readPos {};
    std::array<float, maxChannels> state {};
};

} // namespace vesk
