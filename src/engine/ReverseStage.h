#pragma once

#include "SpectralHistoryRead.h"
#include "WideVectors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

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

    /** The reverse read of one hop (readAll writes it before mixInto reads it; kept for no later hop). */
    struct Work
    {
        std::array<float, (size_t) numBins> reverseRe {}, reverseIm {};
        std::array<int32_t, (size_t) numBins> offsetA {}, offsetB {}; // readAll's scratch
    };

    /** A stage with work arrays of its own. */
    ReverseStage()
        : ownWork (std::make_unique<Work>()), work (*ownWork)
    {
    }

    /** A stage working in shared, which must outlive it and serve no other hop at the same time. */
    explicit ReverseStage (Work& shared)
        : work (shared)
    {
    }

    ReverseStage (const ReverseStage&) = delete;
    ReverseStage& operator= (const ReverseStage&) = delete;

    /** The reverse read of the last readAll. */
    const float* reverseRe() const noexcept { return work.reverseRe.data(); }
    const float* reverseIm() const noexcept { return work.reverseIm.data(); }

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
        Total reads two whole rows straight through; curve works out every bin's two history offsets in
        one pass, then reads them, prefetching the rows of a bin a few bins ahead (the reads land all over
        the history). */
    void readAll (const float* binDelay, bool total, const ReverseHead& a, const ReverseHead& b, const SpectralHistoryView& source, int bins = numBins) noexcept
    {
        const int addA = a.forward ? revLengthFrames - 1 : 2 * a.offset;
        const int addB = b.forward ? revLengthFrames - 1 : 2 * b.offset;
        const float signA = a.forward ? 1.0f : -1.0f, signB = b.forward ? 1.0f : -1.0f;
        const int last = source.frames - 1;

        if (total)
        {
            const float* rowA = source.data + source.at (std::min (1 + addA, last), 0);
            const float* rowB = source.data + source.at (std::min (1 + addB, last), 0);
            mixHeads (rowA, rowB, nullptr, nullptr, a.weight, b.weight, signA, signB, bins);
            return;
        }

        headOffsets (binDelay, addA, addB, source, bins);
        mixHeads (source.data, source.data, work.offsetA.data(), work.offsetB.data(), a.weight, b.weight, signA, signB, bins);
    }

    /** Each bin's index of its real part in the history for both heads: min (delay + add, last) hops back. */
    VESK_WIDE_CLONES void headOffsets (const float* __restrict binDelay, int addA, int addB, const SpectralHistoryView& source, int bins) noexcept
    {
        const SpectralHistoryView rows = source;
        const int last = rows.frames - 1, stride = rows.bins;
        int32_t* __restrict oa = work.offsetA.data();
        int32_t* __restrict ob = work.offsetB.data();

        for (int k = 0; k < bins; ++k)
        {
            const int base = (int) binDelay[k];
            const int ra = rows.rowAt (std::min (base + addA, last)), rb = rows.rowAt (std::min (base + addB, last));
            oa[k] = (ra * stride + k) * 2;
            ob[k] = (rb * stride + k) * 2;
        }
    }

    /** The weighted sum of both heads into reverseRe / reverseIm. With offsets, bin k of head A sits at
        srcA + offA[k] (likewise B); without, srcA and srcB are whole rows. */
    VESK_WIDE_CLONES void mixHeads (const float* srcA, const float* srcB, const int32_t* offA, const int32_t* offB, float weightA, float weightB, float signA, float signB, int bins) noexcept
    {
        float* __restrict outRe = work.reverseRe.data();
        float* __restrict outIm = work.reverseIm.data();

        // The sums start from 0 as a bin-at-a-time sum does (0 + -0 is +0).
        if (offA == nullptr)
        {
            const float* __restrict rowA = srcA;
            const float* __restrict rowB = srcB;

            for (int k = 0; k < bins; ++k)
            {
                outRe[k] = (0.0f + weightA * rowA[2 * k]) + weightB * rowB[2 * k];
                outIm[k] = (0.0f + weightA * (signA * rowA[2 * k + 1])) + weightB * (signB * rowB[2 * k + 1]);
            }

            return;
        }

        const float* data = srcA;
        const int ahead = std::max (0, bins - prefetchDistance);

        for (int k = 0; k < bins; ++k)
        {
            if (k < ahead)
            {
                __builtin_prefetch (data + offA[k + prefetchDistance]);
                __builtin_prefetch (data + offB[k + prefetchDistance]);
            }

            const float* xa = data + offA[k];
            const float* xb = data + offB[k];
            outRe[k] = (0.0f + weightA * xa[0]) + weightB * xb[0];
            outIm[k] = (0.0f + weightA * (signA * xa[1])) + weightB * (signB * xb[1]);
        }
    }

    /** Output chain: Blend (revLaw 0) crossfades to the reverse read, Layer (1) adds it. */
    void mixInto (int k, float& re, float& im, float smoothRevMix, int revLaw) const noexcept
    {
        const auto uk = (size_t) k;
        const float r = applySplit ? splitWeights[uk] * smoothRevMix : smoothRevMix;
        const float g = revLaw == 1 ? 1.0f : 1.0f - r;
        re = r * work.reverseRe[uk] + g * re;
        im = r * work.reverseIm[uk] + g * im;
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
    std::unique_ptr<Work> ownWork; // none when the work arrays are shared
    Work& work;
};

} // namespace vesk
