#pragma once

#include <array>
#include <cstddef>
#include <cstring>

namespace vesk
{

/** The framework's fractional-delay compensation (a first-order Thiran allpass) that makes an
    oversampler's latency whole: each output reads two inputs at fixed ages out of the last nine, kept
    in order (the framework's ring, whose read and write positions move together) in the layout of the
    oversampler's one pass. No call allocates or locks. */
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
    int lag() const noexcept { return whole < 0 ? 0 : (whole > size - 1 ? size - 1 : whole); }

    /** Four floats a sample, as the oversampler's one pass keeps them: channel 0 in lane 0, channel 1
        in lane 2 (lanes 1 and 3 are not read). */
    static constexpr int laneCount = 4;

    /** The last nine inputs, oldest first, four lanes a sample: laneCount * size floats. */
    const float* inputLanes() const noexcept { return lines.data(); }
    /** Takes over a block run elsewhere: its last nine inputs (laneCount * size floats, oldest
        first, four lanes a sample) and its last outputs (lanes 0 and 2 of lastOutputs). */
    void advance (const float* lastInputs, const float* lastOutputs) noexcept
    {
        std::memcpy (lines.data(), lastInputs, sizeof (lines));
        state = { lastOutputs[0], lastOutputs[2] };
    }

private:
    float fraction = 0.0f, alpha = 0.0f;
    int whole = 0;
    // The last nine inputs, oldest first, four lanes a sample (channel c's in lane 2c).
    alignas (16) std::array<float, (size_t) (laneCount * size)> lines {};
    std::array<float, maxChannels> state {};
};

} // namespace vesk
