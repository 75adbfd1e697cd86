#pragma once

#include "SpectralHistoryRead.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk
{

/** One reverse read head of a hop. */
struct ReverseHead
{
    int offset = 0;
    float weight = 0.0f;
    bool forward = false;
};

/** Places the two reverse heads for a position in beats: period 2 len, heads half a length apart
    with complementary raised-cosine weights; Reflect (revMode 1) plays the second half forward. */
inline void computeReverseHeads (double posBeats, float lenBeats, int revMode, int revLengthFrames, int revLengthFramesRaw, ReverseHead& a, ReverseHead& b) noexcept
{
    const double len = (double) lenBeats;
    const double period = 2.0 * len;

    auto place = [&] (double u, ReverseHead& head)
    {
        const int seg = u >= len ? 1 : 0;
        const double f = (u - (double) seg * len) / len;
        head.offset = std::min (revLengthFrames - 1, (int) ((double) revLengthFramesRaw * f));
        head.weight = (float) (0.5 - 0.5 * std::cos (6.283185307179586 * f));
        head.forward = revMode == 1 && seg == 1;
    };

    const double u = posBeats - std::floor (posBeats / period) * period;
    double ub = u + 0.5 * len;
    ub -= std::floor (ub / period) * period;
    place (u, a);
    place (ub, b);
}

/** The reverse effect: the split weights that glide toward the split table, the per-bin read of the
    two heads and the mix into the wet bin. */
template <int Order>
class ReverseStage
{
public:
    static constexpr int fftSize = 1 << Order;
    static constexpr int numBins = fftSize / 2 + 1;

    void reset() noexcept
    {
        splitSmoothing = false;
        applySplit = false;
    }

    /** Per hop (before the bins). splitTable is the current reverse split table or nullptr. */
    void prepareHop (bool reverseOn, const float* splitTable, float smoothCoef) noexcept
    {
        if (! reverseOn)
        {
            splitSmoothing = false;
            applySplit = false;
            return;
        }

        if (splitTable != nullptr || splitSmoothing)
        {
            if (! splitSmoothing)
            {
                for (int k = 0; k < numBins; ++k)
                    splitWeights[(size_t) k] = tableValue (splitTable, k);

                splitSmoothing = true;
            }
            else
            {
                bool settled = true;

                for (int k = 0; k < numBins; ++k)
                {
                    const float t = tableValue (splitTable, k);
                    float& w = splitWeights[(size_t) k];
                    w += (t - w) * smoothCoef;
                    settled = settled && std::abs (w - 1.0f) <= 1.0e-4f;
                }

                if (splitTable == nullptr && settled)
                    splitSmoothing = false;
            }
        }

        applySplit = splitSmoothing;
    }

    /** First pass: the reverse read of the first `bins` bins, the two heads weighted, a backward head
        conjugated. Each head counts from base, which is 1 (total) or the bin's whole delay in binDelay (curve).
        The rows of a bin a few bins ahead are prefetched, as the reads land all over the history. */
    void readAll (const float* binDelay, bool total, const ReverseHead& a, const ReverseHead& b, const SpectralHistoryView& source, int bins = numBins) noexcept
    {
        const int addA = a.forward ? revLengthFrames - 1 : 2 * a.offset;
        const int addB = b.forward ? revLengthFrames - 1 : 2 * b.offset;
        const float signA = a.forward ? 1.0f : -1.0f, signB = b.forward ? 1.0f : -1.0f;
        const float weightA = a.weight, weightB = b.weight;
        const int last = source.frames - 1;
        const float* data = source.data;

        const auto index = [&] (int k, int add)
        {
            const int base = total ? 1 : (int) binDelay[k];
            return source.at (std::min (base + add, last), k);
        };

        for (int k = 0; k < bins; ++k)
        {
            if (k + prefetchDistance < bins)
            {
                const auto pa = index (k + prefetchDistance, addA), pb = index (k + prefetchDistance, addB);
                __builtin_prefetch (data + pa);
                __builtin_prefetch (data + pb);
            }

            const auto ia = index (k, addA), ib = index (k, addB);
            float sumRe = 0.0f, sumIm = 0.0f;
            sumRe += weightA * data[ia];
            sumIm += weightA * (signA * data[ia + 1]);
            sumRe += weightB * data[ib];
            sumIm += weightB * (signB * data[ib + 1]);
            reverseRe[(size_t) k] = sumRe;
            reverseIm[(size_t) k] = sumIm;
        }
    }

    /** Output chain: Blend (revLaw 0) crossfades to the reverse read, Layer (1) adds it. */
    void mixInto (int k, float& re, float& im, float smoothRevMix, int revLaw) const noexcept
    {
        const auto uk = (size_t) k;
        const float r = applySplit ? splitWeights[uk] * smoothRevMix : smoothRevMix;
        const float g = revLaw == 1 ? 1.0f : 1.0f - r;
        re = r * reverseRe[uk] + g * re;
        im = r * reverseIm[uk] + g * im;
    }

    static float tableValue (const float* table, int k) noexcept
    {
        return table != nullptr && std::isfinite (table[k]) ? table[k] : 1.0f;
    }

    static constexpr int prefetchDistance = 32;
    int revLengthFrames = 2;
    bool splitSmoothing = false;
    bool applySplit = false;
    std::array<float, (size_t) numBins> splitWeights {};
    std::array<float, (size_t) numBins> reverseRe {};
    std::array<float, (size_t) numBins> reverseIm {};
};

} // namespace vesk
