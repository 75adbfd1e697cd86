#include "LiveDisplayFeed.h"

#include <algorithm>

namespace vesk
{

double LiveDisplayFeed::currentRate() const noexcept
{
    if (getSampleRate() > 0.0)
        return getSampleRate();

    return preparedRate > 0.0 ? preparedRate : 44100.0;
}

double LiveDisplayFeed::getBinWidthHz() const
{
    const double rate = currentRate();
    return rate / (double) (1 << getActiveOrder());
}

float LiveDisplayFeed::delayMsAt (float x) const
{
    const double rate = currentRate();
    const double hop = (double) (1 << getActiveOrder()) / 4.0;
    const float hopMs = (float) (hop * 1000.0 / rate);
    return juce::jmax (hopMs, juce::jmax (hopMs, display.currentDelayMs.load (std::memory_order_relaxed)) * x);
}

bool LiveDisplayFeed::copyActiveInputSpectrum (float* out128) const
{
    if (out128 == nullptr)
        return false;

    std::fill (out128, out128 + 128, 0.0f);
    engines.withLeadPair ([out128] (const auto* pair)
                          { pair[0].getInputSpectrum().copyTo (out128); });

    return true;
}

bool LiveDisplayFeed::copyActiveOutputSpectrum (float* out128) const
{
    if (out128 == nullptr)
        return false;

    std::fill (out128, out128 + 128, 0.0f);
    engines.withLeadPair ([out128] (const auto* pair)
                          { pair[0].getOutputSpectrum().copyTo (out128); });

    // Under Multi-Res the band the 2048-point engines leave out comes from the 512-point engine,
    // brought to the 2048-point scale: a point sums four times as many bins, each sqrt (4) times
    // larger for broadband material.
    if (engines.isMultiResRunning() && engines.pair2048.exists() && engines.pair512.exists())
    {
        constexpr float scaleTo2048 = 8.0f;
        const int from = juce::jlimit (0, 128, engines.pair2048[0].getFirstSkippedDisplayPoint());

        for (int i = from; i < 128; ++i)
            out128[i] = scaleTo2048 * engines.pair512[0].getOutputSpectrum().get (i);
    }

    return true;
}

} // namespace vesk
