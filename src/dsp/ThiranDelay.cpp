#include "ThiranDelay.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>

namespace vesk
{

void ThiranDelay::setDelay (float newDelay) noexcept
{
    const float d = juce::jlimit (0.0f, 8.0f, newDelay);
    whole = (int) std::floor (d);
    fraction = d - (float) whole;

    if (fraction < 0.618f && whole >= 1)
    {
        fraction++;
        whole--;
    }

    alpha = (1.0f - fraction) / (1.0f + fraction);
}

void ThiranDelay::reset() noexcept
{
    lines.fill (0.0f);
    state = {};
}

namespace
{
/** Each output reads two inputs of fixed age, lag1 and lag2 samples older than the one just taken
    (0 is that one). The last nine inputs are laid out before each chunk of new ones, and the last nine
    of all kept at the end. Channels run side by side, each its own chain of steps. */
template <size_t Channels, size_t LineFloats>
void runThiran (std::array<float, LineFloats>& lines,
                std::array<float, ThiranDelay::maxChannels>& state,
                int lag1,
                float fraction,
                float alpha,
                float* const* samples,
                int n) noexcept
{
    constexpr int size = ThiranDelay::size, lanes = ThiranDelay::laneCount, chunkLength = 64;
    const int lag2 = (lag1 + 1) % size;
    float v[Channels];
    float straight[Channels][size + chunkLength];
    const bool wholeDelay = fraction == 0.0f;
    const float a = alpha;

    for (size_t k = 0; k < Channels; ++k)
    {
        v[k] = state[k];

        for (int i = 0; i < size; ++i)
            straight[k][i] = lines[(size_t) (lanes * i) + 2 * k];
    }

    for (int done = 0; done < n;)
    {
        const int length = juce::jmin (chunkLength, n - done);

        for (size_t k = 0; k < Channels; ++k)
            std::memcpy (straight[k] + size, samples[k] + done, sizeof (float) * (size_t) length);

        if (wholeDelay)
        {
            for (size_t k = 0; k < Channels; ++k)
            {
                float* x = samples[k] + done;

                for (int i = 0; i < length; ++i)
                    x[i] = straight[k][size + i - lag1];

                v[k] = x[length - 1];
            }
        }
        else
        {
            for (int i = 0; i < length; ++i)
            {
                for (size_t k = 0; k < Channels; ++k)
                {
                    const float y = straight[k][size + i - lag2] + a * (straight[k][size + i - lag1] - v[k]);
                    v[k] = y;
                    samples[k][done + i] = y;
                }
            }
        }

        for (size_t k = 0; k < Channels; ++k)
            std::memmove (straight[k], straight[k] + length, sizeof (float) * (size_t) size);

        done += length;
    }

    for (size_t k = 0; k < Channels; ++k)
    {
        for (int i = 0; i < size; ++i)
            lines[(size_t) (lanes * i) + 2 * k] = straight[k][i];

        state[k] = v[k];
    }
}
} // namespace

void ThiranDelay::process (float* const* samples, int numChannels, int n) noexcept
{
    if (n <= 0)
        return;

    if (numChannels >= 2)
        runThiran<2> (lines, state, lag(), fraction, alpha, samples, n);
    else if (numChannels == 1)
        runThiran<1> (lines, state, lag(), fraction, alpha, samples, n);
}

} // namespace vesk
