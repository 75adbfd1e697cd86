#pragma once

#include "DiffusionCoefficients.h"
#include "MathConstants.h"
#include "PageVector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace vesk
{

/** Spectral diffusion: three modulated allpass delay lines per bin (21, 32 and 53 ms), damped toward high
    frequencies, applied to the write-back value and faded in above about 120 Hz. The lines are stored
    frame-major (position x bins), so a hop touches one contiguous row per line. */
template <int Order>
class SpectralDiffusion
{
public:
    static constexpr int fftSize = 1 << Order;
    static constexpr int numBins = fftSize / 2 + 1;
    static constexpr int hop = fftSize / 4;
    static constexpr int numLines = 3;

    using Coefficients = DiffusionCoefficients<numBins>;

    /** The copy of one applyAll's input the lines run over (kept for no later call). */
    struct Work
    {
        std::array<float, (size_t) numBins> xRe {}, xIm {};
    };

    /** A stage with work arrays of its own. */
    SpectralDiffusion()
        : ownWork (std::make_unique<Work>()), work (*ownWork)
    {
        length = { 2, 3, 5 };
    }

    /** A stage working in shared, which must outlive it and serve no other call at the same time. */
    explicit SpectralDiffusion (Work& shared)
        : work (shared)
    {
        length = { 2, 3, 5 };
    }

    SpectralDiffusion (const SpectralDiffusion&) = delete;
    SpectralDiffusion& operator= (const SpectralDiffusion&) = delete;

    /** Allocates the lines (withLines) or frees them (an engine not in use keeps none; the lengths are
        still worked out); call only where allocation is allowed. shared holds the coefficients for
        sampleRate and must outlive every later call (the engine's maps do). */
    void prepare (double sampleRate, const Coefficients& shared, bool withLines = true)
    {
        constexpr double delaysMs[numLines] = { 21.0, 32.0, 53.0 };
        constexpr double ratesHz[numLines] = { 0.36, 0.52, 0.68 };

        const double hopMs = std::max ((double) hop * 1000.0 / sampleRate, 1.0e-6);
        int previous = 0;

        for (int l = 0; l < numLines; ++l)
        {
            const auto ul = (size_t) l;
            length[ul] = std::max ((int) std::lround (delaysMs[l] / hopMs), previous + 1);
            previous = length[ul];
            lfoStep[ul] = (float) (ratesHz[l] * 2.0 * pi * (double) hop / sampleRate);
            if (withLines)
            {
                linesRe[ul].assign ((size_t) length[ul] * numBins, 0.0f);
                linesIm[ul].assign ((size_t) length[ul] * numBins, 0.0f);
            }
            else
            {
                PageVector().swap (linesRe[ul]);
                PageVector().swap (linesIm[ul]);
            }

            writePos[ul] = 0;
            lfoPhase[ul] = 0.0f;
        }

        coefficients = &shared;
    }

    /** prepare with coefficients of its own, worked out from the seeded random curves randomCurveA/B
        (numBins values each). */
    void prepare (double sampleRate, const float* randomCurveA, const float* randomCurveB, bool withLines = true)
    {
        if (ownCoefficients == nullptr)
            ownCoefficients = std::make_unique<Coefficients>();

        ownCoefficients->compute (sampleRate, randomCurveA, randomCurveB);
        prepare (sampleRate, *ownCoefficients, withLines);
    }

    /** The coefficients in use (zeros before the first prepare). */
    const Coefficients& getCoefficients() const noexcept { return *coefficients; }

    void reset() noexcept
    {
        for (int l = 0; l < numLines; ++l)
        {
            std::fill (linesRe[(size_t) l].begin(), linesRe[(size_t) l].end(), 0.0f);
            std::fill (linesIm[(size_t) l].begin(), linesIm[(size_t) l].end(), 0.0f);
        }

        resetPositions();
    }

    /** The reset without zeroing the lines (for a reset that zeroes them in pieces). */
    void resetPositions() noexcept
    {
        writePos.fill (0);
        lfoPhase.fill (0.0f);
    }

    /** The line storage, 2 x numLines vectors (real parts of every line, then imaginary parts). */
    PageVector& lineStorage (int index) noexcept
    {
        return index < numLines ? linesRe[(size_t) index] : linesIm[(size_t) (index - numLines)];
    }

    /** Values line storage index holds while the engine runs (the prepared length); 0 out of range. */
    size_t lineFloats (int index) const noexcept
    {
        if (index < 0 || index >= 2 * numLines)
            return 0;

        return (size_t) length[(size_t) (index % numLines)] * numBins;
    }

    bool isPrepared() const noexcept
    {
        for (int l = 0; l < numLines; ++l)
            if (linesRe[(size_t) l].size() != (size_t) length[(size_t) l] * numBins)
                return false;

        return true;
    }

    /** Per hop, only while the diffusion is on: advances the positions and oscillators. */
    void advance (float diffMotion) noexcept
    {

        for (int l = 0; l < numLines; ++l)
        {
            const auto ul = (size_t) l;
            writePos[ul] = (writePos[ul] + 1) % length[ul];
            lfoPhase[ul] += lfoStep[ul];

            if (lfoPhase[ul] >= twoPiF)
                lfoPhase[ul] -= twoPiF;

            oscillator[ul] = std::sin (lfoPhase[ul]) * 0.16f * diffMotion;
        }
    }

    /** The diffusion of a write-back spectrum through the three allpass lines, one line at a time over
        bins 0 .. n - 1 (a loop the compiler can vectorise); each bin is mixed in by lowRise[k] x diffuse.
        Bins from n on are left as they are and their lines hold still; when n falls, the lines of the bins
        it leaves are cleared, so a bin that comes back starts from silence. */
    void applyAll (float* __restrict re, float* __restrict im, const float* __restrict lowRise, float diffuse, int n = numBins) noexcept
    {
        n = std::clamp (n, 0, numBins);

        if (n < binsRun)
            clearBins (n, binsRun);

        binsRun = n;

        std::copy (re, re + n, work.xRe.begin());
        std::copy (im, im + n, work.xIm.begin());

        for (int l = 0; l < numLines; ++l)
        {
            const auto ul = (size_t) l;
            const float osc = oscillator[ul];
            const float* c = coefficients->coef[ul].data();
            const float* damp = coefficients->damp.data();
            float* lineRe = linesRe[ul].data() + (size_t) writePos[ul] * numBins;
            float* lineIm = linesIm[ul].data() + (size_t) writePos[ul] * numBins;

            for (int k = 0; k < n; ++k)
            {
                const auto uk = (size_t) k;
                const float a0 = osc + c[k];
                const float a = a0 < -0.84f ? -0.84f : (a0 > 0.84f ? 0.84f : a0);
                const float dr = damp[k] * lineRe[k];
                const float di = damp[k] * lineIm[k];
                const float vr = work.xRe[uk] - a * dr;
                const float vi = work.xIm[uk] - a * di;
                lineRe[k] = (vr - vr) == 0.0f ? vr : 0.0f; // non-finite parts become 0
                lineIm[k] = (vi - vi) == 0.0f ? vi : 0.0f;
                work.xRe[uk] = a * vr + dr;
                work.xIm[uk] = a * vi + di;
            }
        }

        for (int k = 0; k < n; ++k)
        {
            const float mixAmount = lowRise[k] * diffuse;
            re[k] += (work.xRe[(size_t) k] - re[k]) * mixAmount;
            im[k] += (work.xIm[(size_t) k] - im[k]) * mixAmount;
        }
    }

    /** Zeroes bins from .. to - 1 in every row of every line. */
    void clearBins (int from, int to) noexcept
    {
        for (int l = 0; l < numLines; ++l)
            for (auto* lines : { &linesRe[(size_t) l], &linesIm[(size_t) l] })
                for (size_t row = 0; row + numBins <= lines->size(); row += numBins)
                    std::fill (lines->begin() + (std::ptrdiff_t) (row + (size_t) from), lines->begin() + (std::ptrdiff_t) (row + (size_t) to), 0.0f);
    }

    std::array<int, (size_t) numLines> length {};
    std::array<int, (size_t) numLines> writePos {};
    std::array<float, (size_t) numLines> lfoPhase {};
    std::array<float, (size_t) numLines> lfoStep {};
    std::array<float, (size_t) numLines> oscillator {};
    std::array<PageVector, (size_t) numLines> linesRe;
    std::array<PageVector, (size_t) numLines> linesIm;

private:
    static const Coefficients& noCoefficients() noexcept
    {
        static const Coefficients zeros {};
        return zeros;
    }

    const Coefficients* coefficients = &noCoefficients();
    std::unique_ptr<Coefficients> ownCoefficients; // prepare from random curves
    std::unique_ptr<Work> ownWork; // none when the work arrays are shared
    Work& work;
    int binsRun = numBins; // the n of the last applyAll
};

} // namespace vesk
