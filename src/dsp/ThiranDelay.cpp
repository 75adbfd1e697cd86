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
    for (auto& l : line)
        l.fill (0.0f);

    writePos = {};
    readPos = {};
    state = {};
}

namespace
{
/** The ring of nine holds the newest inputs, slot w + j the one j samples old; both positions step
    down by one a sample, so the two samples each output reads are always as old as they were at the
    block's start: lag1 and lag2 (0 is the sample just written). The ring is laid out straight here,
    its nine samples before each chunk of new ones, and written back at the end. Channels run side by
    side, each its own chain of steps. */
template <size_t Channels>
void runThiran (std::array<std::array<float, 9>, 2>& rings,
                std::array<int, 2>& writePos,
                std::array<int, 2>& readPos,
                std::array<float, 2>& state,
                int whole,
                float fraction,
                float alpha,
                float* const* samples,
                int n) noexcept
{
    constexpr int size = 9, chunkLength = 64;
    int w0[Channels], r0[Channels], lag1[Channels], lag2[Channels];
    float v[Channels];
    float straight[Channels][size + chunkLength];
    const int wholeSteps = juce::jlimit (0, size - 1, whole);
    const bool wholeDelay = fraction == 0.0f;
    const float a = alpha;

    for (size_t k = 0; k < Channels; ++k)
    {
        w0[k] = juce::jlimit (0, size - 1, writePos[k]);
        r0[k] = juce::jlimit (0, size - 1, readPos[k]);
        v[k] = state[k];
        lag1[k] = (r0[k] - w0[k] + wholeSteps + 2 * size) % size;
        lag2[k] = (lag1[k] + 1) % size;

        for (int j = 1; j <= size; ++j)
            straight[k][size - j] = rings[k][(size_t) ((w0[k] + j) % size)];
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
                    x[i] = straight[k][size + i - lag1[k]];

                v[k] = x[length - 1];
            }
        }
        else
        {
            for (int i = 0; i < length; ++i)
            {
                for (size_t k = 0; k < Channels; ++k)
                {
                    const float y = straight[k][size + i - lag2[k]] + a * (straight[k][size + i - lag1[k]] - v[k]);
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
        const int w = ((w0[k] - n) % size + size) % size;
        const int r = ((r0[k] - n) % size + size) % size;

        for (int j = 1; j <= size; ++j)
            rings[k][(size_t) ((w + j) % size)] = straight[k][size - j];

        writePos[k] = w;
        readPos[k] = r;
        state[k] = v[k];
    }
}
} // namespace

void ThiranDelay::process (float* const* samples, int numChannels, int n) noexcept
{
    if (numChannels >= 2)
        runThiran<2> (line, writePos, readPos, state, whole, fraction, alpha, samples, n);
    else if (numChannels == 1)
        runThiran<1> (line, writePos, readPos, state, whole, fraction, alpha, samples, n);
}

int ThiranDelay::lag (int channel) const noexcept
{
    const auto c = (size_t) channel;
    const int w = juce::jlimit (0, size - 1, writePos[c]);
    const int r = juce::jlimit (0, size - 1, readPos[c]);
    return (r - w + juce::jlimit (0, size - 1, whole) + 2 * size) % size;
}

void ThiranDelay::layOut (int channel, float* straight, int stride) const noexcept
{
    const auto c = (size_t) channel;
    const int w = juce::jlimit (0, size - 1, writePos[c]);

    for (int j = 1; j <= size; ++j)
        straight[(size - j) * stride] = line[c][(size_t) ((w + j) % size)];
}

void ThiranDelay::advance (int channel, const float* newest, int stride, int n, float lastOutput) noexcept
{
    const auto c = (size_t) channel;
    const int w0 = juce::jlimit (0, size - 1, writePos[c]);
    const int r0 = juce::jlimit (0, size - 1, readPos[c]);
    const int w = ((w0 - n) % size + size) % size;

    for (int j = 1; j <= size; ++j)
        line[c][(size_t) ((w + j) % size)] = newest[(size - j) * stride];

    writePos[c] = w;
    readPos[c] = ((r0 - n) % size + size) % size;
    state[c] = lastOutput;
}


} // namespace vesk
